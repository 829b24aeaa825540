// Owed pictures and the look at the save folder: while the folder cannot take them (a full disk, its drive pulled)
// nothing is downloaded for nothing, and once it can they land within a few seconds, however long it could not. A
// drive pulled from under the folder is never written under, and the same drive back under another device number is
// written again, in the same run or after a quit; a name the folder cannot take is said as such and not tried again
// on the timer; a picture served from the cache starts no round of the owed ones; one refused when it is fetched is
// asked for again by the look; room the file system does not tell leaves the writes to decide; and a look at a
// folder that does not answer holds up no window.
#include <sys/statvfs.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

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

// The save folder as the look sees it, set by the test: whether its drive is attached (the drive's mount holds the
// folder, at the folder itself; pulled, the computer's own disk holds its mount point), the device number the
// drive has now, and its room, as the numbers its file system tells (not told: the numbers of one that tells no
// total). Counts the looks. A look may be held (a network share that stops answering) until the test lets it go, at
// most `holdAtMost`.
// Counts, too, the looks that found the folder able to take the pictures while the downloads asked for (`asked`, the
// fixture's count) still stood at `askedBefore`.
struct SeenFolder {
  std::atomic<bool> attached{true};
  std::atomic<uint64_t> drive{7};
  std::atomic<uint64_t> freeBytes{uint64_t(1) << 40};
  std::atomic<bool> roomTold{true};
  std::atomic<int> looks{0};
  const std::atomic<int>* asked = nullptr;
  std::atomic<int> askedBefore{-1};
  std::atomic<int> roomLooksBeforeAsked{0};

  std::mutex holdMutex;
  std::condition_variable holdChanged;
  bool holdNext = false;
  bool holding = false;
  bool letGo = false;
  std::chrono::milliseconds holdAtMost{0};

  ObjCacheFolderLook look(const std::string& mountPoint) {
    ++looks;
    {
      std::unique_lock<std::mutex> lock(holdMutex);
      if (holdNext) {
        holdNext = false;
        holding = true;
        holdChanged.wait_for(lock, holdAtMost, [this] { return letGo; });
        holding = false;
      }
    }
    ObjCacheFolderLook seen;
    seen.drive = attached ? drive.load() : 1;
    seen.mount = attached ? mountPoint : "/";
    if (attached && (!roomTold || freeBytes > 0) && asked != nullptr && asked->load() == askedBefore)
      ++roomLooksBeforeAsked;
    return seen;
  }
  // What statvfs answers for the folder. Told, in 4 KiB fragments of a terabytes-large disk. Not told, as a
  // network share or a FUSE file system without an answer of its own does (libfuse's for one): every count 0, and
  // the block sizes 512.
  int numbers(struct statvfs* out) const {
    *out = {};
    out->f_namemax = 255;
    if (!roomTold) {
      out->f_bsize = out->f_frsize = 512;
      return 0;
    }
    out->f_bsize = out->f_frsize = 4096;
    out->f_blocks = fsblkcnt_t(1) << 30;
    out->f_bfree = out->f_bavail = fsblkcnt_t(freeBytes.load() / 4096);
    out->f_files = 1 << 20;
    out->f_ffree = out->f_favail = 1 << 19;
    return 0;
  }
  bool isHolding() {
    std::lock_guard<std::mutex> lock(holdMutex);
    return holding;
  }
  void letHeldLookGo() {
    std::lock_guard<std::mutex> lock(holdMutex);
    letGo = true;
    holdChanged.notify_all();
  }
};

enum class FolderFault { Full, DrivePulled, NameTooLong };

struct FolderFaultCase {
  const char* what;
  FolderFault fault;
  const char* message;  // what the user reads
  bool landsOnceAllowed;
};

// A pulled drive's reason, as the user reads it: why the folder there is refused, and what to do.
constexpr const char* kDriveAwayReason =
    "its drive is not connected (what stands at its place is the empty folder the drive was mounted on, where "
    "nothing is saved); connect the drive again, or choose another folder in Settings";

class FolderLookTest : public DataSafetyTest {
 protected:
  void SetUp() override {
    DataSafetyTest::SetUp();
    seen = std::make_shared<SeenFolder>();
    // The fixture outlives every look: its TearDown awaits the downloads and the session's work before the probe
    // is taken away.
    seen->asked = &downloadsStarted;
    seeFolder();
    // The folder as chosen: the mount point of its drive.
    objCacheSetSaveFolderMount(save, save);
  }
  void TearDown() override {
    seen->letHeldLookGo();
    DataSafetyTest::TearDown();
    objCacheSetFolderProbe(nullptr);
    objCacheSetFileSystemNumbers(nullptr);
    objCacheSetSaveFolderMount({}, "");
    for (const char* key : {"SandboxBookmark", "SaveFolderPath", "SaveFolderMount", "SaveFolderDrive"})
      defaults().removeObjectForKey(key);
    if (startedThroughTheSettings) {
      std::error_code ec;
      std::filesystem::remove_all(Utilities::cacheFolderPath(), ec);
    }
  }
  // The looks at the folder see it as the test sets it (again after objCacheReset, which takes the seams away): the
  // folder, and the numbers its file system tells, which the look reads its room from.
  void seeFolder() {
    objCacheSetFolderProbe([seen = seen, mountPoint = save](const std::string&) { return seen->look(mountPoint); });
    objCacheSetFileSystemNumbers([seen = seen](const std::string&, struct statvfs* out) { return seen->numbers(out); });
  }

  void refuse(FolderFault fault) {
    switch (fault) {
      case FolderFault::Full:
        seen->freeBytes = 0;
        failing = StoreTest::failWritesUnder(save, ENOSPC);
        break;
      case FolderFault::DrivePulled: seen->attached = false; break;  // its mount point, on the computer's own disk
      case FolderFault::NameTooLong: failing = StoreTest::failWritesUnder(save, ENAMETOOLONG); break;
    }
  }
  // Room is made, or the drive is back: as a drive plugged in again is, under another device number.
  void allow() {
    if (failing) failing->store(0);
    seen->freeBytes = uint64_t(1) << 40;
    if (!seen->attached) seen->drive += 2;
    seen->attached = true;
  }
  // A start as the program makes it: the save folder kept in the settings reopened, the object cache set up with
  // it (its mount taken when none is kept, and kept, unless `mountTaken` says it is not to be), then opened again on
  // the test's own cache folder.
  void startWithTheKeptFolder(bool mountTaken = true) {
    startedThroughTheSettings = true;
    const std::string mountBefore = defaults().stringForKey("SaveFolderMount");
    defaults().setData(platform::Data(save.begin(), save.end()), "SandboxBookmark");
    Utilities::checkFolderAccess();
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard<std::mutex> lock(objCacheMutex());
      return objCacheState().loaded && objCacheState().cacheFolder == Utilities::cacheFolderPath();
    }));
    if (mountBefore.empty() && mountTaken) {
      ASSERT_TRUE(waitFor([&] { return !defaults().stringForKey("SaveFolderMount").empty(); }));
    }
    objCacheOpen(cache, save);
    objCacheSetSaveFolder(save);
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
  bool startedThroughTheSettings = false;
};

TEST_P(FolderLookTest, OwedPicturesWaitWithoutDownloadsWhileTheFolderCannotTakeThemAndLandSoonAfter) {
  const FolderFaultCase cases[] = {
      {"a full disk", FolderFault::Full,
       "the disk is full. The pictures not saved will be fetched once the folder takes files again.", true},
      {"the drive pulled from under the folder, back under another device number", FolderFault::DrivePulled,
       "its drive is not connected (what stands at its place is the empty folder the drive was mounted on, where "
       "nothing is saved); connect the drive again, or choose another folder in Settings. The pictures not saved "
       "will be fetched once the folder takes files again.",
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
    const auto madeRoom = std::chrono::steady_clock::now();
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
    const auto took = std::chrono::steady_clock::now() - madeRoom;
    if (c.fault == FolderFault::DrivePulled)
      RecordProperty("DriveBackToLandedMs", int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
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

// The program quits with the drive pulled and pictures owed; the drive is plugged in again and the system gives it
// another device number; the program starts (the next day): the folder kept is the same place, held by its drive's
// mount again, so the owed pictures land, and every new one after them.
TEST_P(FolderLookTest, AfterAQuitTheSameDriveBackUnderAnotherNumberTakesTheOwedAndTheNewPictures) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  objCacheSetSaveFolderMount({}, "");
  startWithTheKeptFolder();
  EXPECT_EQ(defaults().stringForKey("SaveFolderMount"), save) << "the mount that holds the folder is kept";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startSession(first);
  openWindow();
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; }));
  refuse(FolderFault::DrivePulled);
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return downloadsFailed >= 2; }));
  waitForSessionWork();
  const auto shots = announced(first);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(owedInLog(), 2u);
  EXPECT_EQ(filesInFolder(), 1u) << "written under the mount point";

  // Quit; the drive back under another number; started again.
  dropLink();
  objCacheReset();
  seeFolder();
  allow();
  startWithTheKeptFolder();
  CameraController::resetClassWideState();
  NotificationLog second({kSessionStartedNotification, kNewObjectNotification});
  const int doneBefore = downloadsDone;
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == doneBefore + 2; }))
      << downloadsDone << " done, " << downloadsFailed << " failed";
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == doneBefore + 3; }))
      << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  std::vector<PtpObjectInfoStruct> all = records(first, kNewObjectNotification);
  for (const PtpObjectInfoStruct& r : records(second, kNewObjectNotification)) all.push_back(r);
  for (const PtpObjectInfoStruct& r : all) EXPECT_EQ(readFile(objCacheGetImagePath(&r)), body.bytes(r)) << r.fileName;
  EXPECT_EQ(filesInFolder(), 4u);
  EXPECT_EQ(owedInLog(), 0u);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
}

// The first start of this version with the device number an earlier version kept for the folder, its drive pulled
// (the folder found on the computer's own disk, on another device): the pictures taken are owed, said as a pulled
// drive's are, and nothing is written under the mount point, however many looks pass. The drive back under the
// number kept, they land by themselves, and the mount that holds the folder is kept in place of the number.
TEST_P(FolderLookTest, AfterAnEarlierVersionTheDrivePulledAtTheFirstStartIsNeverWrittenUnderAndTheOwedLandOnItsReturn) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  objCacheSetSaveFolderMount({}, "");
  defaults().setInteger(int64_t(seen->drive.load()), "SaveFolderDrive");
  refuse(FolderFault::DrivePulled);
  startWithTheKeptFolder(false);
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  startSession(log);
  openWindow();
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return downloadsFailed >= 2; }));
  waitForSessionWork();
  ASSERT_TRUE(awaitLooks(3));
  waitForSessionWork();
  EXPECT_EQ(downloadsDone, 0);
  EXPECT_EQ(filesInFolder(), 0u) << "written under the mount point";
  EXPECT_EQ(owedInLog(), 2u);
  EXPECT_EQ(said(messageFor(kDriveAwayReason) + ". The pictures not saved will be fetched once the folder takes "
                                                "files again."),
            1u)
      << presenter.count() << " alerts, the last: " << (presenter.count() ? presenter.shown().back().message : "");
  EXPECT_EQ(defaults().stringForKey("SaveFolderMount"), "");

  seen->attached = true;  // back, under the number kept
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  for (const PtpObjectInfoStruct& r : records(log, kNewObjectNotification))
    EXPECT_EQ(readFile(objCacheGetImagePath(&r)), body.bytes(r)) << r.fileName;
  EXPECT_EQ(owedInLog(), 0u);
  EXPECT_EQ(defaults().stringForKey("SaveFolderMount"), save);
  EXPECT_TRUE(defaults().objectForKey("SaveFolderDrive").isNull()) << "the number kept before is let go";
}

// How the next fetch of what is owed comes.
enum class NextFetch { Reconnect, Restart };

// Pictures owed since the link dropped before their images were asked for are fetched when the link is back, or
// when the program starts again. One the folder refuses then (the disk full meanwhile, the drive pulled) is not
// downloaded for nothing, and the look at the folder asks for it again once the folder takes files: it lands soon
// after, with no further picture taken.
class OwedRefusedAtFetchTest : public FolderLookTest {
 public:
  void owedRefusedAtTheFetchLand(FolderFault fault, NextFetch next) {
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = false;  // the window asks for none: the images stay owed, and nothing was tried into the folder
    NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
    startSession(first);
    openWindow();
    body.shoot(2);
    ASSERT_TRUE(waitFor([&] { return owedInLog() == 2; }));
    waitForSessionWork();
    const auto shots = announced(first);
    ASSERT_EQ(shots.size(), 2u);

    dropLink();
    refuse(fault);
    downloadImages = true;
    if (next == NextFetch::Restart) {
      objCacheReset();
      seeFolder();
      if (failing) failing = StoreTest::failWritesUnder(save, int(failing->load()));
      objCacheOpen(cache, save);
      objCacheSetSaveFolder(save);
      objCacheSetSaveFolderMount(save, save);
      CameraController::resetClassWideState();
    }
    // The fetch of what is owed first asks what the camera (or the device's card) holds.
    const char* listing = body.byName ? "cmd 0xF0" : "ptp 0x1007";
    const size_t listedBefore = receivedCount(listing);
    const int asked = downloadsStarted;
    NotificationLog second({kSessionStartedNotification});
    reconnect(second);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return receivedCount(listing) > listedBefore; }));
    waitForSessionWork();
    ASSERT_TRUE(awaitLooks(3));
    waitForSessionWork();
    EXPECT_EQ(downloadsStarted, asked) << "downloaded for a folder that refuses them";
    EXPECT_EQ(owedInLog(), 2u);

    seen->roomLooksBeforeAsked = 0;
    seen->askedBefore = asked;
    allow();
    // Asked for at the first look that finds room: counted in looks, which load cannot stretch.
    ASSERT_TRUE(waitFor(
        [&] { return downloadsStarted > asked || seen->roomLooksBeforeAsked > kLooksWithRoomBeforeAsked; }));
    EXPECT_LE(seen->roomLooksBeforeAsked, kLooksWithRoomBeforeAsked) << "looks that found room before one asked";
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
    waitForSessionWork();
    for (const auto& [record, bytes] : shots) EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
    EXPECT_EQ(owedInLog(), 0u);
  }
};

TEST_P(OwedRefusedAtFetchTest, AtAReconnectWithTheDiskStillFull) {
  owedRefusedAtTheFetchLand(FolderFault::Full, NextFetch::Reconnect);
}
TEST_P(OwedRefusedAtFetchTest, AtTheNextStartWithTheDriveStillPulled) {
  owedRefusedAtTheFetchLand(FolderFault::DrivePulled, NextFetch::Restart);
}

// Where the file system does not tell its room (it answers with counts of 0, a total of 0 among them), the writes
// decide: pictures a full disk did not take are tried again on the timer, not at every look (which cannot see room
// made), and land once room is made; a look that read those counts as a full disk refused them for good. Where it tells of
// none while files are written all the same (room kept for another user, a count that lags), a file written clears
// the look's refusal: the pictures owed are fetched with it, and land.
TEST_P(FolderLookTest, WhereTheRoomIsNotToldOrNotTrueTheWritesDecide) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  startSession(log);
  openWindow();

  seen->roomTold = false;
  failing = StoreTest::failWritesUnder(save, ENOSPC);
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return downloadsFailed >= 2; }));
  waitForSessionWork();
  const int asked = downloadsStarted;
  idleForLooks(kLooksWhileRefused);
  waitForSessionWork();
  // Tried at the first look (which cannot tell room made from none), then, failed again, after three looks, six
  // more, twelve: three or four rounds of the two in twenty looks, where one at every look would be twenty.
  EXPECT_LE(downloadsStarted - asked, 4 * 2) << "tried again at every look";
  EXPECT_GE(downloadsStarted - asked, 2) << "never tried again";
  failing->store(0);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();

  // The room told is none, and a file is written all the same.
  seen->roomTold = true;
  seen->freeBytes = 0;
  failing->store(ENOSPC);
  const int failedBefore = downloadsFailed;
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return downloadsFailed >= failedBefore + 2; }));
  waitForSessionWork();
  failing->store(0);  // files are written again; the room told stays none
  ASSERT_TRUE(awaitLooks(3));
  waitForSessionWork();
  EXPECT_EQ(downloadsDone, 2) << "the look refuses the owed ones";
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 5; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  for (const PtpObjectInfoStruct& r : records(log, kNewObjectNotification))
    EXPECT_EQ(readFile(objCacheGetImagePath(&r)), body.bytes(r)) << r.fileName;
  EXPECT_EQ(owedInLog(), 0u);
}

// The look at the save folder holds up no window: while a look waits on a folder that does not answer (a network
// share gone quiet), the main queue goes on running.
TEST_P(FolderLookTest, ALookAtAFolderThatDoesNotAnswerHoldsUpNoWindow) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  startSession(log);
  openWindow();
  refuse(FolderFault::Full);
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsFailed >= 1; }));
  waitForSessionWork();
  {
    std::lock_guard<std::mutex> lock(seen->holdMutex);
    seen->holdAtMost = kLimit;
    seen->holdNext = true;
  }
  // Run from the main thread: a look run there would hold this wait until it gave up.
  ASSERT_TRUE(waitFor([&] { return seen->isHolding(); }));
  bool ran = false;
  platform::mainQueue().async([&ran] { ran = true; });
  EXPECT_TRUE(waitFor([&] { return ran; }));
  EXPECT_TRUE(seen->isHolding()) << "the main queue waited for the look";
  seen->letHeldLookGo();
  allow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, OwedRefusedAtFetchTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(OneBodyEach, FolderLookTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace
