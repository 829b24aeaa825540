// What a run knows of its session with each body: when it began, and the body's clock, read or bounded from below by
// the pictures it announces.
#include <gtest/gtest.h>

#include "session/camera_run_session.h"

namespace {

using std::chrono::seconds;

constexpr int64_t kStart = 1'700'000'000;
HostTime hostAt(int64_t secondsSinceEpoch, int64_t millis = 0) {
  return HostTime(seconds(secondsSinceEpoch)) + std::chrono::milliseconds(millis);
}

// The offset known is the body's clock minus the computer's, never more than it is (a moment of the computer's
// turned into the body's falls early, so more pictures count as this run's, never fewer), and close to it.
TEST(CameraRunSessionTest, TheBodysClockIsKnownFromAReadOrBoundedByAnnouncedPictures) {
  struct Case {
    const char* name;
    int64_t offset;
    bool read;  // the clock read 0.3 s after the start (else a picture taken 5.2 s in and announced 1.5 s later)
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
    EXPECT_FALSE(session.clockOffset());
    if (c.read)
      session.noteClockRead(static_cast<uint64_t>(kStart + c.offset), hostAt(kStart, 700));
    else
      EXPECT_FALSE(session.notePictureAnnounced(static_cast<uint64_t>(kStart + 5 + c.offset), hostAt(kStart + 6, 700)));
    ASSERT_TRUE(session.clockOffset());
    EXPECT_LE(*session.clockOffset(), c.offset);
    EXPECT_GE(*session.clockOffset(), c.offset - 3);
    EXPECT_EQ(session.clockRead(), c.read);
  }
  // Dates no clock gives are no dates.
  CameraRunSession session("S1", hostAt(kStart), 1);
  session.noteClockRead(UINT64_MAX, hostAt(kStart));
  session.notePictureAnnounced(0, hostAt(kStart));
  EXPECT_FALSE(session.clockOffset());
}

TEST(CameraRunSessionTest, AClockSetBackOnTheBodyShowsInTheNextPictureOrRead) {
  CameraRunSession session("S1", hostAt(kStart), 1);
  session.notePictureAnnounced(kStart + 10, hostAt(kStart + 11));
  ASSERT_EQ(session.clockOffset(), std::optional<int64_t>(-1));
  // The body's clock set back an hour: its next picture is dated an hour earlier, and the estimate moves down (the
  // caller learns it).
  EXPECT_TRUE(session.notePictureAnnounced(kStart + 20 - 3600, hostAt(kStart + 21)));
  EXPECT_EQ(session.clockOffset(), std::optional<int64_t>(-3601));
  // A read replaces whatever pictures told, and pictures no longer move it: one announced late (its announcement
  // held up by a dropped link) would make the clock look behind.
  session.noteClockRead(kStart + 100, hostAt(kStart + 100));
  EXPECT_TRUE(session.clockRead());
  EXPECT_FALSE(session.notePictureAnnounced(kStart + 40, hostAt(kStart + 200)));
  EXPECT_EQ(session.clockOffset(), std::optional<int64_t>(0));
  // A read that tells a clock set back replaces it as well.
  session.noteClockRead(kStart + 200 - 7200, hostAt(kStart + 200));
  EXPECT_EQ(session.clockOffset(), std::optional<int64_t>(-7200));
}

TEST(CameraRunSessionsTest, EachBodyKeepsWhereItsSessionBeganThroughAnotherBodysSession) {
  CameraRunSessions sessions;
  sessions.begin("S1", hostAt(kStart), 2).noteClockRead(kStart - 60, hostAt(kStart));
  // Another body between: a session of its own, begun later.
  sessions.begin("S2", hostAt(kStart + 600), 3);
  // The first body back: its session began when it first did, and its clock is still known.
  const CameraRunSession& again = sessions.begin("S1", hostAt(kStart + 1200), 4);
  EXPECT_EQ(again.beganIn(), 2u);
  EXPECT_EQ(again.began(), hostAt(kStart));
  EXPECT_EQ(again.clockOffset(), std::optional<int64_t>(-60));
  ASSERT_NE(sessions.find("S2"), nullptr);
  EXPECT_EQ(sessions.find("S3"), nullptr);
}

}  // namespace
