// Deletions on the camera and through the program leave the save folder as it was.
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// --- deletions ---

TEST_P(DataSafetyTest, DeletionsLeaveTheSaveFolderByteForByte) {
  // The camera window's part: an object the camera reports deleted leaves the cache.
  auto windowDeletes = platform::NotificationCenter::defaultCenter().addObserverForName(
      kObjectDeletedNotification, nullptr, [](const platform::Notification& n) {
        auto object = n.object.object<PtpObjectInfoClass>();
        if (!object) return;
        std::lock_guard<std::mutex> lock(objCacheMutex());
        objCacheRemoveEntry(object->origObjectInfo());
      });
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification,
                       kObjectDeletedNotification});
  startSession(log);
  openWindow();
  body.shoot(3);
  ASSERT_TRUE(waitFor([&] { return log.count(kThumbnailDownloadedNotification) == 3; }));
  const std::vector<PtpObjectInfoStruct> shots = records(log, kNewObjectNotification);
  ASSERT_EQ(shots.size(), 3u);
  // Two are downloaded, one with the user's edit beside it; the third never is, and an unrelated earlier picture
  // of its name lies in the save folder.
  for (size_t i : {0u, 1u}) ASSERT_TRUE(downloadOnWorker(shots[i]).has_value());
  const std::string edited = objCacheGetImagePath(&shots[0]);
  ASSERT_FALSE(edited.empty());
  std::ofstream(edited + ".mod.jpg", std::ios::binary) << "the user's edit";
  std::ofstream(save + "/" + shots[2].fileName, std::ios::binary) << "an earlier picture of that name";
  const Files before = saveFolderFiles();
  ASSERT_EQ(before.size(), 4u);

  // Through the prompt, without it, and (for camera objects) by the camera's own removal event.
  presenter.answer = [](JW_Alert& alert, const session_testing::ShownAlert&) { alert.okAction(alert.oOkButton); };
  std::atomic<int> results{0};
  platform::globalQueue().async([&] {
    results += Utilities::deleteObject(&shots[0], true) == PTP_RC_OK;
    results += Utilities::deleteObject(&shots[2], false) == PTP_RC_OK;
  });
  ASSERT_TRUE(waitFor([&] { return results == 2; }));
  if (body.byName) {
    std::atomic<bool> done{false};
    platform::globalQueue().async([&] { done = Utilities::deleteObject(&shots[1], false) == PTP_RC_OK; });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
  } else {
    body.removeOnCamera(shots[1].objectId);
    const auto reported = [&] {
      const std::vector<uint32_t> gone = handlesOf(records(log, kObjectDeletedNotification));
      return std::find(gone.begin(), gone.end(), shots[1].objectId) != gone.end();
    };
    ASSERT_TRUE(waitFor(reported)) << "event thread running: " << camEventThreadRunning()
                                   << ", events queued: " << camEventCount();
  }
  // Each leaves the session too, in memory and on disk: its name or handle may come back as another picture.
  const SessionFileContents stored = readSessionFile(sessionFilePath()).contents;
  for (const PtpObjectInfoStruct& r : shots) {
    EXPECT_FALSE(objCacheLookup(&r, false)) << r.fileName;
    EXPECT_FALSE(CameraController::instance().doesSessionContainObject(&r)) << r.fileName;
    EXPECT_EQ(std::count(stored.fileNames.begin(), stored.fileNames.end(), std::string(r.fileName)), 0) << r.fileName;
    if (!body.byName) {
      EXPECT_EQ(std::count(stored.handles.begin(), stored.handles.end(), r.objectId), 0);
    }
  }
  EXPECT_EQ(saveFolderFiles(), before);
  platform::NotificationCenter::defaultCenter().removeObserver(windowDeletes);
}

// A picture the user deleted through the program once it had landed: its file stays, and the next card's picture
// of its name is still a new picture, downloaded under a free name.
TEST_P(DataSafetyTest, ANameWhosePictureTheProgramDeletedIsFetchedFromTheNextCard) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 2);
  const auto older = announced(first);
  ASSERT_EQ(older.size(), 2u);
  std::atomic<int> deleted{-1};
  platform::globalQueue().async([&] { deleted = Utilities::deleteObject(&older[0].first, false); });
  ASSERT_TRUE(waitFor([&] { return deleted >= 0; }));
  ASSERT_EQ(deleted, PTP_RC_OK);
  waitForSessionWork();
  const Files before = saveFolderFiles();
  ASSERT_EQ(before.size(), 2u);

  dropLink();
  body.swapCard();
  NotificationLog second({kSessionStartedNotification, kThumbnailDownloadedNotification,
                          kDownloadImageInBackgroundNotification});
  reconnect(second);
  openWindow();
  shootTwoMoreAndExpectThemBeside(second, kThumbnailDownloadedNotification, before);
}

// The cache forgot the session's card files (the user cleared it, or it was pruned): the next card's pictures of
// their names are still new pictures, each fetched under a free name, whether found by the reload (taken while
// away) or announced, and the older files stay as they are.
TEST_P(DataSafetyTest, ACardNameWhoseRecordTheCacheLostIsFetchedFromTheNextCard) {
  if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 2);
  const Files before = saveFolderFiles();
  ASSERT_EQ(before.size(), 2u);
  const PtpObjectInfoStruct older = records(first, kNewObjectNotification).at(1);

  dropLink();
  objCacheReset();
  for (const auto& e : std::filesystem::directory_iterator(cache)) std::filesystem::remove(e.path());
  objCacheOpen(cache, save);
  body.swapCard();
  ASSERT_TRUE(card()->addJpeg(older.fileName, older.objectCompressedSize + 4096, 1, 99));
  NotificationLog second({kSessionStartedNotification, kThumbnailDownloadedNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 3; }))
      << downloadsDone << " downloaded, " << second.count(kThumbnailDownloadedNotification) << " shown";
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 4; }))
      << downloadsDone << " downloaded, " << second.count(kThumbnailDownloadedNotification) << " shown";
  waitForSessionWork();
  const std::vector<PtpObjectInfoStruct> fresh = records(second, kThumbnailDownloadedNotification);
  ASSERT_EQ(fresh.size(), 2u);
  expectFreshLandedBeside(fresh, before, 4);
}

}  // namespace
