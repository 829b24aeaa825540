// What a run knows of its session with each body: when it began on the body's own clock, and which pictures joined
// it, told by what they are.
#include <gtest/gtest.h>

#include <cstring>

#include "session/camera_run_session.h"

namespace {

using std::chrono::seconds;

// A host time at a whole second, and the camera date of a body whose clock runs `offset` seconds off the host's.
constexpr int64_t kStart = 1'700'000'000;
HostTime hostAt(int64_t secondsSinceEpoch, int64_t millis = 0) {
  return HostTime(seconds(secondsSinceEpoch)) + std::chrono::milliseconds(millis);
}

PtpObjectInfoStruct cameraObject(uint32_t handle, const char* name, uint32_t size, uint64_t date, uint32_t mark = 0) {
  PtpObjectInfoStruct r{};
  r.objectId = handle;
  std::strncpy(r.fileName, name, sizeof r.fileName - 1);
  r.fileNameLength = static_cast<uint16_t>(std::strlen(r.fileName) + 1);
  r.objectCompressedSize = size;
  r.captureDate = date;
  r.contentMark = mark;
  return r;
}

PtpObjectInfoStruct cardFile(const char* name, uint32_t size, uint64_t date = 0, uint32_t mark = 0) {
  return cameraObject(kObjectIdByName, name, size, date, mark);
}

TEST(CameraRunSessionTest, APictureCountsAsTakenSinceByItsDateOnTheBodysClock) {
  // Each row: how the body's clock came to be known, and the verdicts for pictures taken around the session's start
  // (the start at kStart + 0.4 s on the host; the body's clock runs `offset` seconds off the host's).
  struct Case {
    const char* name;
    int64_t offset;
    bool read;                // the clock read at the start (else a picture announced told it)
  };
  const Case cases[] = {
      {"the body's clock agrees with the computer's", 0, true},
      {"the body's clock is two hours behind", -7200, true},
      {"the body's clock is a year ahead", 365 * 86400, true},
      {"told by a picture announced, clock behind", -7200, false},
      {"told by a picture announced, clock ahead", 3600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRunSession session("S1", hostAt(kStart, 400), 1);
    if (c.read) {
      // Read 0.3 s after the start; the body's clock reads the second it is in.
      session.noteClockRead(static_cast<uint64_t>(kStart + c.offset), hostAt(kStart, 700));
    } else {
      // A picture taken at the host's kStart + 5.2 s, announced 1.5 s later.
      EXPECT_FALSE(session.notePictureAnnounced(static_cast<uint64_t>(kStart + 5 + c.offset), hostAt(kStart + 6, 700)));
    }
    const auto onBody = [&c](int64_t hostSecond) { return static_cast<uint64_t>(hostSecond + c.offset); };
    // Taken in the second the session began, and later: since.
    EXPECT_EQ(session.taken(onBody(kStart)), TakenWhen::Since);
    EXPECT_EQ(session.taken(onBody(kStart + 30)), TakenWhen::Since);
    EXPECT_EQ(session.taken(onBody(kStart + 86400)), TakenWhen::Since);
    // Taken while no program was connected, long before: before. A picture a second before the start may count as
    // either, as the clocks tell whole seconds; one estimated from an announcement may count a little more as since.
    if (c.read) EXPECT_EQ(session.taken(onBody(kStart - 2)), TakenWhen::Before);
    EXPECT_EQ(session.taken(onBody(kStart - 3600)), TakenWhen::Before);
    EXPECT_EQ(session.taken(onBody(kStart - 86400 * 30)), TakenWhen::Before);
    // No date: nothing tells.
    EXPECT_EQ(session.taken(0), TakenWhen::Unknown);
  }
}

TEST(CameraRunSessionTest, WithoutTheBodysClockNothingIsDecidedUnlessAssumed) {
  CameraRunSession session("S1", hostAt(kStart), 1);
  EXPECT_FALSE(session.clockOffset());
  EXPECT_EQ(session.taken(kStart + 10), TakenWhen::Unknown);
  // Assumed to agree with the computer's, with a margin toward "since".
  EXPECT_EQ(session.takenOrAssumed(kStart + 10), TakenWhen::Since);
  EXPECT_EQ(session.takenOrAssumed(kStart - 300), TakenWhen::Since);
  EXPECT_EQ(session.takenOrAssumed(kStart - 3600), TakenWhen::Before);
  EXPECT_EQ(session.takenOrAssumed(0), TakenWhen::Unknown);
  // Dates no clock gives are no dates.
  EXPECT_EQ(session.takenOrAssumed(UINT64_MAX), TakenWhen::Unknown);
}

TEST(CameraRunSessionTest, AClockSetBackOnTheBodyShowsInTheNextPictureOrRead) {
  CameraRunSession session("S1", hostAt(kStart), 1);
  session.notePictureAnnounced(kStart + 10, hostAt(kStart + 11));
  ASSERT_TRUE(session.clockOffset());
  // The body's clock set back an hour: its next picture is dated an hour earlier. Taken after the start, it counts
  // as since once announced; the estimate moved down, which the caller learns (to look again).
  EXPECT_EQ(session.taken(kStart + 20 - 3600), TakenWhen::Before);
  EXPECT_TRUE(session.notePictureAnnounced(kStart + 20 - 3600, hostAt(kStart + 21)));
  EXPECT_EQ(session.taken(kStart + 20 - 3600), TakenWhen::Since);
  // A read replaces whatever pictures told, and pictures no longer move it: one announced late (its announcement
  // held up by a dropped link) would make the clock look behind.
  session.noteClockRead(kStart + 100, hostAt(kStart + 100));
  EXPECT_TRUE(session.clockRead());
  EXPECT_FALSE(session.notePictureAnnounced(kStart + 40, hostAt(kStart + 200)));
  EXPECT_EQ(session.taken(kStart - 100), TakenWhen::Before);
  // A read that tells a clock set back replaces it as well.
  session.noteClockRead(kStart + 200 - 7200, hostAt(kStart + 200));
  EXPECT_EQ(session.taken(kStart + 150 - 7200), TakenWhen::Since);
}

TEST(CameraRunSessionTest, APictureThatJoinedIsKnownByWhatItIsNotByItsHandleOrName) {
  CameraRunSession session("S1", hostAt(kStart), 1);
  const PtpObjectInfoStruct joined = cameraObject(0x1001, "IMG_0001.JPG", 5000, kStart + 10, 0xAB);
  const PtpObjectInfoStruct card = cardFile("DSC00001.JPG", 7000, kStart + 20, 0xCD);
  session.join(joined);
  session.join(card);
  struct Case {
    const char* name;
    PtpObjectInfoStruct record;
    bool joined;
  };
  const Case cases[] = {
      {"the camera object as listed again", cameraObject(0x1001, "IMG_0001.JPG", 5000, kStart + 10), true},
      {"its record without a name", cameraObject(0x1001, "", 5000, kStart + 10), true},
      {"the handle given to another picture (another date)", cameraObject(0x1001, "IMG_0001.JPG", 5000, kStart + 99),
       false},
      {"the handle given to another file", cameraObject(0x1001, "IMG_0007.JPG", 5000, kStart + 10), false},
      {"the handle at another size", cameraObject(0x1001, "IMG_0001.JPG", 5100, kStart + 10), false},
      {"another handle", cameraObject(0x1002, "IMG_0001.JPG", 5000, kStart + 10), false},
      {"the card file by name and size", cardFile("DSC00001.JPG", 7000), true},
      {"the card file in other letter case", cardFile("dsc00001.jpg", 7000, kStart + 20), true},
      {"the card file's name on a formatted card (same size, another date)", cardFile("DSC00001.JPG", 7000, kStart + 50),
       false},
      {"the card file's name, same size and date, other first bytes", cardFile("DSC00001.JPG", 7000, kStart + 20, 0xEE),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(session.hasJoined(c.record), c.joined);
  }
  EXPECT_TRUE(session.joinedUnder(cardFile("DSC00001.JPG", 1)));
  EXPECT_FALSE(session.joinedUnder(cardFile("DSC00002.JPG", 7000)));
}

TEST(CameraRunSessionTest, TwoCardsPicturesOfOneNameBothJoinAndADeletionTakesOnlyItsOwn) {
  CameraRunSession session("S1", hostAt(kStart), 1);
  const PtpObjectInfoStruct first = cardFile("DSC00001.JPG", 7000, kStart + 20, 0x11);
  const PtpObjectInfoStruct second = cardFile("DSC00001.JPG", 7000, kStart + 90, 0x22);
  session.join(first);
  session.join(second);
  // Joined again with more told of it: still one picture.
  session.join(cardFile("DSC00001.JPG", 7000, kStart + 20, 0));
  EXPECT_EQ(session.joinedCount(), 2u);
  EXPECT_TRUE(session.hasJoined(first));
  EXPECT_TRUE(session.hasJoined(second));
  session.leave(second);
  EXPECT_TRUE(session.hasJoined(first));
  EXPECT_FALSE(session.hasJoined(second));
  session.leave(first);
  EXPECT_FALSE(session.joinedUnder(first));
  EXPECT_EQ(session.joinedCount(), 0u);
}

TEST(CameraRunSessionsTest, EachBodyKeepsWhereItsSessionBeganThroughAnotherBodysSession) {
  CameraRunSessions sessions;
  CameraRunSession& first = sessions.begin("S1", hostAt(kStart), 2);
  first.join(cameraObject(0x1001, "IMG_0001.JPG", 5000, kStart + 10));
  // Another body between: a session of its own, begun later.
  CameraRunSession& other = sessions.begin("S2", hostAt(kStart + 600), 3);
  other.join(cameraObject(0x1001, "IMG_0001.JPG", 9000, kStart + 610));
  // The first body back: its session began when it first did, and what joined it is still known.
  const CameraRunSession& again = sessions.begin("S1", hostAt(kStart + 1200), 4);
  EXPECT_EQ(again.beganIn(), 2u);
  EXPECT_EQ(again.began(), hostAt(kStart));
  EXPECT_TRUE(again.hasJoined(cameraObject(0x1001, "IMG_0001.JPG", 5000, kStart + 10)));
  EXPECT_FALSE(again.hasJoined(cameraObject(0x1001, "IMG_0001.JPG", 9000, kStart + 610)));
  ASSERT_NE(sessions.find("S2"), nullptr);
  EXPECT_EQ(sessions.find("S3"), nullptr);
}

}  // namespace
