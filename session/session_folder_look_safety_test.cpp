// Owed pictures and the look at the save folder: while the folder cannot take them (a full disk, its drive pulled)
// nothing is downloaded for nothing, and once it can they land within a few seconds, however long it could not. A
// drive pulled from under the folder is never written under; a name the folder cannot take is said as such and not
// tried again on the timer; a picture served from the cache starts no round of the owed ones.
#include <cerrno>

#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// From room made (or the drive back), the looks at the folder that find it taking files before the owed pictures
// are asked for again, at most: the look that asks, and the round's own look before its first download. Counted in
// looks, not in time, so that a loaded machine cannot cross it and a look that never asks always does.
constexpr int kLooksWithRoomBeforeAsked = 2;
// How long the folder stays unable to take the pictures, in looks (of 2 s each): long enough that a wait doubled
// after each failed try would have grown past any few looks.
constexpr int kLooksWhileRefused = 20;
constexpr std::chrono::milliseconds kLookPeriod{2000};

// The save folder as the look sees it, set by the test: its drive and its room. Counts the looks, and those that
// found the folder able to take the pictures while the downloads asked for (`asked`, the fixture's count) still
// stood at `askedBefore`.
struct SeenFolder {
  std::atomic<uint64_t> drive{7};
  std::atomic<uint64_t> freeBytes{uint64_t(1) << 40};
  std::atomic<int> looks{0};
  const std::atomic<int>* asked = nullptr;
  std::atomic<int> askedBefore{-1};
  std::atomic<int> roomLooksBeforeAsked{0};
};

enum class FolderFault { Full, DrivePulled, NameTooLong };

struct FolderFaultCase {
  const char* what;
  FolderFault fault;
  const char* message;  // what the user reads
  bool landsOnceAllowed;
};

class FolderLookTest : public DataSafetyTest {
 protected:
  void SetUp() override {
    DataSafetyTest::SetUp();
    seen = std::make_shared<SeenFolder>();
    // The fixture outlives every look: its TearDown awaits the downloads and the session's work before the probe
    // is taken away.
    seen->asked = &downloadsStarted;
    objCacheSetFolderProbe([seen = seen](const std::string&) {
      ++seen->looks;
      ObjCacheFolderLook look;
      look.drive = seen->drive;
      look.freeBytes = seen->freeBytes;
      if (look.drive == 7 && look.freeBytes > 0 && seen->asked->load() == seen->askedBefore)
        ++seen->roomLooksBeforeAsked;
      return look;
    });
    // The folder as chosen: on drive 7.
    objCacheSetSaveFolderDrive(save, 7);
  }
  void TearDown() override {
    DataSafetyTest::TearDown();
    objCacheSetFolderProbe(nullptr);
    objCacheSetSaveFolderDrive({}, 0);
  }

  void refuse(FolderFault fault) {
    switch (fault) {
      case FolderFault::Full:
        seen->freeBytes = 0;
        failing = StoreTest::failWritesUnder(save, ENOSPC);
        break;
      case FolderFault::DrivePulled: seen->drive = 8; break;  // its mount point, on the computer's own disk
      case FolderFault::NameTooLong: failing = StoreTest::failWritesUnder(save, ENAMETOOLONG); break;
    }
  }
  void allow() {
    if (failing) failing->store(0);
    seen->freeBytes = uint64_t(1) << 40;
    seen->drive = 7;
  }
  // A while that many looks of the folder would take, the main queue running: for a picture nothing looks for.
  static void idleForLooks(int count) {
    platform::runMainUntil([] { return false; }, engineWait(kLookPeriod * count));
  }
  bool awaitLooks(int count) {
    const int until = seen->looks + count;
    return waitFor([&] { return seen->looks >= until; });
  }
  size_t said(const std::string& message) const {
    size_t n = 0;
    for (const session_testing::ShownAlert& a : presenter.shown()) n += a.message == message;
    return n;
  }
  std::string messageFor(const char* text) const {
    return std::string("Pictures could not be saved in \u201C") + save + "\u201D: " + text;
  }
  // Every file of the save folder, temporaries included.
  size_t filesInFolder() const {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(save, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
      ++n;
    return n;
  }
  size_t owedInLog() const {
    const SessionFileContents owed = readImagesWanted(imagesWantedPath(sessionFilePath()));
    return owed.handles.size() + owed.fileNames.size();
  }

  std::shared_ptr<SeenFolder> seen;
  std::shared_ptr<std::atomic<int>> failing;
};

TEST_P(FolderLookTest, OwedPicturesWaitWithoutDownloadsWhileTheFolderCannotTakeThemAndLandSoonAfter) {
  const FolderFaultCase cases[] = {
      {"a full disk", FolderFault::Full,
       "the disk is full. The pictures not saved will be fetched once the folder takes files again.", true},
      {"the drive pulled from under the folder", FolderFault::DrivePulled,
       "the folder is no longer there. The pictures not saved will be fetched once the folder takes files again.",
       true},
      {"a name the folder cannot take", FolderFault::NameTooLong,
       "the picture's name is too long for the folder. They are not fetched again by themselves: they stay on the "
       "camera's card.",
       false},
  };
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  startSession(log);
  openWindow();
  int landed = 0;
  for (const FolderFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t announcedBefore = log.count(kNewObjectNotification);
    const size_t filesBefore = filesInFolder();
    const int failedBefore = downloadsFailed;
    refuse(c.fault);
    body.shoot(2);
    ASSERT_TRUE(waitFor([&] { return log.count(kNewObjectNotification) == announcedBefore + 2; }));
    ASSERT_TRUE(waitFor([&] { return downloadsFailed >= failedBefore + 2; })) << downloadsFailed;
    waitForSessionWork();
    // Each asked for once; then, while the folder still cannot take them, never again (the look asks nothing of
    // the camera), however long that lasts.
    const int asked = downloadsStarted;
    if (c.landsOnceAllowed)
      ASSERT_TRUE(awaitLooks(kLooksWhileRefused));
    else
      idleForLooks(kLooksWhileRefused);
    waitForSessionWork();
    EXPECT_EQ(downloadsStarted, asked) << "downloads asked while the folder could not take them";
    EXPECT_EQ(downloadsFailed, failedBefore + 2);
    EXPECT_EQ(filesInFolder(), filesBefore) << "nothing written into the folder, not even a temporary";
    EXPECT_EQ(CameraController::instance().pendingObjects().size(), 2u);
    EXPECT_EQ(owedInLog(), 2u);
    EXPECT_EQ(said(messageFor(c.message)), 1u) << presenter.count() << " alerts, the last: "
                                               << (presenter.count() ? presenter.shown().back().message : "");

    seen->roomLooksBeforeAsked = 0;
    seen->askedBefore = asked;
    allow();
    if (!c.landsOnceAllowed) {
      // Left owed for the next connection: not tried on the timer.
      idleForLooks(kLooksWhileRefused);
      waitForSessionWork();
      EXPECT_EQ(downloadsStarted, asked);
      EXPECT_EQ(CameraController::instance().pendingObjects().size(), 2u);
      EXPECT_EQ(owedInLog(), 2u);
      continue;
    }
    // Asked for again at the first look that finds room, however long that look and the downloads take: a look
    // that does not ask lets the looks with room run past the bound (or none come at all).
    ASSERT_TRUE(waitFor(
        [&] { return downloadsStarted > asked || seen->roomLooksBeforeAsked > kLooksWithRoomBeforeAsked; }));
    EXPECT_LE(seen->roomLooksBeforeAsked, kLooksWithRoomBeforeAsked) << "looks that found room before one asked";
    ASSERT_TRUE(waitFor([&] { return downloadsDone == landed + 2; }))
        << downloadsDone << " done, " << downloadsFailed << " failed";
    waitForSessionWork();
    const std::vector<PtpObjectInfoStruct> all = records(log, kNewObjectNotification);
    for (auto r = all.begin() + long(announcedBefore); r != all.end(); ++r)
      EXPECT_EQ(readFile(objCacheGetImagePath(&*r)), body.bytes(*r)) << r->fileName;
    landed += 2;
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
    EXPECT_EQ(owedInLog(), 0u);
  }
}

// Only a file written starts a round of the owed pictures: a picture served from the cache (a saved thumbnail
// clicked) writes nothing, and asks neither the camera for its pictures nor for the owed ones.
TEST_P(FolderLookTest, APictureServedFromTheCacheStartsNoRoundOfTheOwedOnes) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  startSession(log);
  openWindow();
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; }));
  waitForSessionWork();
  const PtpObjectInfoStruct saved = records(log, kNewObjectNotification).at(0);

  refuse(FolderFault::Full);
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsFailed == 1; }));
  waitForSessionWork();
  const int asked = downloadsStarted;
  // A round of the owed pictures first asks what the camera (or the device's card) still holds.
  const char* listing = body.byName ? "cmd 0xF0" : "ptp 0x1007";
  const size_t listedBefore = receivedCount(listing);
  for (int click = 0; click < 3; ++click)
    EXPECT_TRUE(CameraController::instance().doDownloadImage(PtpObjectInfoClass(saved), false, false, false));
  ASSERT_TRUE(awaitLooks(2));
  waitForSessionWork();
  EXPECT_EQ(downloadsStarted, asked);
  EXPECT_EQ(receivedCount(listing), listedBefore) << "a round of the owed pictures";

  allow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; }));
  waitForSessionWork();
}

// A cause of the cache folder (its record files not written: the picture's file is taken away again) is said once
// while it lasts, and again when it comes back after the cache folder took files.
TEST_P(FolderLookTest, ACacheFolderCauseIsSaidAgainOnlyAfterTheCacheFolderTookAFile) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  startSession(log);
  openWindow();
  const std::string message = "Pictures could not be saved in \u201C" + cache +
                              "\u201D: the disk is full. The pictures not saved will be fetched once the folder "
                              "takes files again.";
  int landed = 0;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const int failedBefore = downloadsFailed;
    failing = StoreTest::failWritesUnder(cache, ENOSPC);
    body.shoot(1);
    ASSERT_TRUE(waitFor([&] { return downloadsFailed >= failedBefore + 2; })) << "tried once more on the timer";
    EXPECT_EQ(said(message), size_t(round)) << presenter.count() << " alerts, the last: "
                                            << (presenter.count() ? presenter.shown().back().message : "");
    failing->store(0);
    ASSERT_TRUE(waitFor([&] { return downloadsDone == landed + 1; }));
    waitForSessionWork();
    ++landed;
  }
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, FolderLookTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace
