// Cards swapped, and names reused by later pictures: every new picture lands under a free name, the older files stay.
// The suite of every maker is instantiated here for all the data-safety files.
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// --- a card swapped between two sessions ---

TEST_P(DataSafetyTest, ACardSwappedBetweenSessionsLandsEveryNewPictureUnderAFreeNameAndKeepsTheOlderFiles) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 2);
  const auto older = announced(first);
  ASSERT_EQ(older.size(), 2u);
  const Files before = saveFolderFiles();
  ASSERT_EQ(before.size(), 2u);
  for (const auto& [record, bytes] : older) EXPECT_EQ(before.at(record.fileName), bytes) << record.fileName;

  dropLink();
  body.swapCard();
  shootAway(1);
  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification,
                          kDownloadImageInBackgroundNotification});
  reconnect(second);
  openWindow();
  body.shoot(body.shootWhileAway ? 1 : 2);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 4; })) << downloadsDone << " " << downloadsFailed;
  waitForSessionWork();
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;

  // The new pictures bear the older ones' names; each is in the save folder under a free name, byte for byte.
  const std::vector<PtpObjectInfoStruct> fresh = records(second, kThumbnailDownloadedNotification);
  std::string shown;
  for (const PtpObjectInfoStruct& r : fresh) shown += std::string(" ") + r.fileName + "/" + std::to_string(r.contentMark);
  ASSERT_EQ(fresh.size(), 2u) << "shown:" << shown;
  const Files after = saveFolderFiles();
  EXPECT_EQ(after.size(), 4u);
  std::set<std::string> freshNames, olderNames;
  for (size_t i = 0; i < fresh.size(); ++i) {
    freshNames.insert(fresh[i].fileName);
    olderNames.insert(older[i].first.fileName);
  }
  EXPECT_EQ(freshNames, olderNames);  // in whichever order the pictures reached the card
  for (size_t i = 0; i < fresh.size(); ++i) {
    SCOPED_TRACE(fresh[i].fileName);
    const std::string path = objCacheGetImagePath(&fresh[i]);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(before.count(std::filesystem::path(path).filename()), 0u) << path;
    EXPECT_EQ(readFile(path), body.bytes(fresh[i]));
  }
  for (const auto& [name, bytes] : before) EXPECT_EQ(after.at(name), bytes) << name;
}

// A body that numbers its objects per card: after a card change its new pictures bear the earlier ones' handles,
// names and sizes (its pictures have one size), and nothing of the announcement tells them apart. Each is fetched,
// byte for byte, under a free name beside the earlier file.
TEST_P(DataSafetyTest, PicturesUnderTheHandlesNamesAndSizesOfAnEarlierCardAllLand) {
  if (!body.swapCardHandlesAnew) GTEST_SKIP() << "the body gives each object a handle of its own";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first, 3);
  const auto older = announced(first);
  ASSERT_EQ(older.size(), 3u);
  const Files before = saveFolderFiles();
  ASSERT_EQ(before.size(), 3u);

  body.swapCardHandlesAnew();
  NotificationLog second({kNewObjectNotification, kDownloadImageInBackgroundNotification});
  body.shoot(3);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 6; })) << downloadsDone << " done, " << downloadsFailed
                                                           << " failed";
  waitForSessionWork();
  const std::vector<PtpObjectInfoStruct> fresh = records(second, kDownloadImageInBackgroundNotification);
  ASSERT_EQ(fresh.size(), 3u);
  std::set<uint32_t> freshHandles, olderHandles;
  for (size_t i = 0; i < fresh.size(); ++i) {
    freshHandles.insert(fresh[i].objectId);
    olderHandles.insert(older[i].first.objectId);
    EXPECT_NE(body.bytes(fresh[i]), older[i].second);
  }
  EXPECT_EQ(freshHandles, olderHandles) << "the handles are given again";
  expectFreshLandedBeside(fresh, before, 6);
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

// A card file the session saw, replaced while the link was down by another picture of the same name (the card
// formatted in the camera and used again), is not shown by the reload as the stored one, with the earlier
// picture's thumbnail: it is shown as the new picture it is, with its own.
TEST_P(DataSafetyTest, AReloadDoesNotShowAnotherPictureUnderAStoredCardFilesName) {
  if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  startSession(first);
  openWindow();
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return first.count(kThumbnailDownloadedNotification) == 1; }));
  const PtpObjectInfoStruct stored = records(first, kNewObjectNotification).at(0);

  dropLink();
  card()->erase();
  ASSERT_TRUE(card()->addJpeg(stored.fileName, stored.objectCompressedSize + 4096, 1, 99));
  const std::vector<uint8_t> newThumbnail = card()->file(stored.fileName)->thumbnail;
  NotificationLog again({kSessionStartedNotification, kThumbnailDownloadedNotification});
  reconnect(again);
  openWindow();
  waitForSessionWork();
  const std::vector<platform::Value> shown = again.objects(kThumbnailDownloadedNotification);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["thumbnailData"].toData(), newThumbnail);
  const std::vector<PtpObjectInfoStruct> shownRecords = records(again, kThumbnailDownloadedNotification);
  ASSERT_EQ(shownRecords.size(), 1u);
  EXPECT_EQ(shownRecords[0].objectCompressedSize, stored.objectCompressedSize + 4096);
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}


// A card picture the reload picked up (taken while the link was down: no announcement came with its size) is told
// apart from a later picture of its name: after a card swap the body numbers from 1 again, and the new picture of
// that name lands under a free name, byte for byte, beside the older file.
TEST_P(DataSafetyTest, APictureThePickUpFoundIsToldApartFromALaterPictureOfItsName) {
  if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first);
  // The name the body gives its second picture, taken while away and so found by the reload.
  std::string away = records(first, kNewObjectNotification).at(0).fileName;
  const size_t digit = away.find_last_of("0123456789");
  ASSERT_NE(digit, std::string::npos);
  ASSERT_NE(away[digit], '9');
  ++away[digit];
  dropLink();
  ASSERT_TRUE(card()->addJpeg(away, 150 * 1024, 1, 7));
  const std::vector<uint8_t> awayBytes = *card()->file(away)->bytes;
  NotificationLog second({kSessionStartedNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  const Files before = saveFolderFiles();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before.at(away), awayBytes);

  dropLink();
  body.swapCard();
  NotificationLog third({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  CameraController::instance().connectToVorlaxent();  // a second reconnect
  ASSERT_TRUE(waitFor([&] {
    const std::vector<int32_t> s = statuses();
    return std::count(s.begin(), s.end(), kConnectionStatusDeviceConnected) == 3;
  }));
  startSession(third, 3);
  openWindow();
  shootTwoMoreAndExpectThemBeside(third, kDownloadImageInBackgroundNotification, before);  // the same two names
}

// The card is swapped while the link is down, and the new card's picture has the name of one the session holds (the
// body numbering from 1 again): the reload fetches it, under a free name, and the earlier file stays as it was. Its
// size tells it apart, or, at the stored picture's very size (a body whose pictures all have one size), its first
// bytes: the program started again finds it as the reconnect does.
TEST_P(DataSafetyTest, ACardPictureReplacedWhileAwayByAnotherOfItsNameIsFetched) {
  replacedWhileAwayIsFetched(false, Away::Reconnect);
}
TEST_P(DataSafetyTest, ACardPictureReplacedWhileAwayByAnotherOfItsNameAndSizeIsFetched) {
  replacedWhileAwayIsFetched(true, Away::Reconnect);
}
TEST_P(DataSafetyTest, ACardPictureReplacedByAnotherOfItsNameAndSizeIsFetchedAfterARestart) {
  replacedWhileAwayIsFetched(true, Away::Restart);
}
TEST_P(DataSafetyTest, ACardPictureReplacedByAnotherOfItsNameAndSizeIsFetchedAfterTheCacheWasCleared) {
  replacedWhileAwayIsFetched(true, Away::CacheCleared);
}

// A card file announced while connected under the name and size of a picture the session saved (the card swapped or
// formatted in the camera, its numbering begun again, a body whose pictures all have one size) is another picture
// when its first bytes differ: it is shown and lands under a free name; the saved file stays as it was. The same
// picture announced again is not fetched again. A device too busy to give the first bytes at the announcement
// leaves the card to be looked at again while the link stays up, and the picture lands all the same.
TEST_P(DataSafetyTest, ANewCardPictureOfASavedNameAndSizeIsFetchedWhileConnected) {
  newPictureOfASavedNameAndSize(false);
}
TEST_P(DataSafetyTest, ANewCardPictureOfASavedNameAndSizeIsFetchedWhenItsFirstBytesWereRefused) {
  newPictureOfASavedNameAndSize(true);
}

// The card is swapped mid-session under a picture the session showed and never downloaded, whose first bytes the
// device refused each time they were asked for (when it was claimed, and when its thumbnail was shown): the cache
// keeps its record without a mark. The new card's picture bears its name and size; its first bytes, read now, are
// all that tells them apart, and nothing of the earlier picture agrees or disagrees with them: it is another
// picture, shown with its own thumbnail and fetched, byte for byte, never taken for the one in the session.
TEST_P(DataSafetyTest, ACardSwappedUnderAShownPictureWithoutAMarkLandsTheNewPictureOfItsNameAndSize) {
  if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
  defaults().setInteger(0, "AutoViewImages");
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification});
  startSession(first);
  openWindow();
  auto refusing = std::make_shared<std::atomic<bool>>(true);
  auto refusals = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([refusing, refusals](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || e.command != 0xF8 || !refusing->load()) return std::nullopt;
    ++*refusals;
    return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
  });
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return first.count(kThumbnailDownloadedNotification) == 1; }));
  waitForSessionWork();
  refusing->store(false);
  device.setFaultSource(nullptr);
  const PtpObjectInfoStruct shown = records(first, kThumbnailDownloadedNotification).at(0);
  const std::string name = shown.fileName;
  PtpObjectInfoStruct known{};
  ASSERT_TRUE(objCacheCopyObjectInfo(&shown, &known));
  ASSERT_EQ(known.contentMark, 0u) << "its first bytes were given after all (" << refusals->load() << " refused)";
  ASSERT_TRUE(CameraController::instance().doesSessionContainObject(&shown));
  ASSERT_TRUE(saveFolderFiles().empty());

  // Swapped: the new card's first picture, of the same name and size, is announced; its image is wanted now.
  card()->erase();
  ASSERT_TRUE(card()->addJpeg(name, shown.objectCompressedSize, 1, 7));
  const std::vector<uint8_t> newBytes = *card()->file(name)->bytes;
  const std::vector<uint8_t> newThumbnail = card()->file(name)->thumbnail;
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog second({kNewObjectNotification, kThumbnailDownloadedNotification,
                          kDownloadImageInBackgroundNotification});
  body.announce(shown.objectCompressedSize, name);
  const uint64_t cycles = camEventThreadCycles();
  ASSERT_TRUE(waitFor([&] { return camEventThreadCycles() >= cycles + 2; }));
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; }))
      << second.count(kNewObjectNotification) << " announced, " << downloadsFailed << " failed";
  waitForSessionWork();
  EXPECT_EQ(namesOf(records(second, kNewObjectNotification)), std::vector<std::string>{name});
  const std::vector<platform::Value> thumbnails = second.objects(kThumbnailDownloadedNotification);
  ASSERT_EQ(thumbnails.size(), 1u);
  EXPECT_EQ(thumbnails[0]["thumbnailData"].toData(), newThumbnail);
  const std::vector<PtpObjectInfoStruct> landed = records(second, kDownloadImageInBackgroundNotification);
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(readFile(objCacheGetImagePath(&landed[0])), newBytes);
  EXPECT_EQ(saveFolderFiles().size(), 1u);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

// The reload's listing of the device's card fails (a busy device): that is no empty card, whose reload passed for a
// success that showed none of the stored pictures and found none taken while away. The failure is said, the card is
// looked at again while the link stays up, however often it is busy, and the picture taken while away is fetched
// then, once.
TEST_P(DataSafetyTest, AReloadWhoseCardListingFailsIsNotTakenForAnEmptyCard) {
  if (!body.byName) GTEST_SKIP() << "camera objects are listed by the camera";
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first);

  dropLink();
  const std::string away = "DSCF9002.JPG";
  ASSERT_TRUE(card()->addJpeg(away, 120 * 1024, 1, 11));
  // Busy for longer than a few tries: the reload's listing and the next eight fail.
  auto listingsFailed = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([listingsFailed](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || e.command != 0xF0 || listingsFailed->load() >= 9) return std::nullopt;
    ++*listingsFailed;
    return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
  });
  // The link stays up: the picture taken while away is looked for again and fetched in this connection, not left
  // for a reconnect that a card swapped first would make too late.
  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return presenter.count() >= 1; }));
  EXPECT_EQ(presenter.shown().front().message, platform::localizedString("LoadSessionFailure"));
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  device.setFaultSource(nullptr);
  EXPECT_EQ(listingsFailed->load(), 9);
  // Said once in the connection: the reload's failure; the tries that fail after it the same way say nothing.
  EXPECT_EQ(presenter.count(), 1u);
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{away, 1}}));
  EXPECT_EQ(saveFolderFiles().at(away), *card()->file(away)->bytes);

  // The next connection's reload shows both and fetches neither again.
  dropLink();
  NotificationLog third({kSessionStartedNotification, kThumbnailDownloadedNotification,
                         kDownloadImageInBackgroundNotification});
  reconnect(third, 3);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return third.count(kThumbnailDownloadedNotification) == 2; }));
  waitForSessionWork();
  EXPECT_EQ(third.count(kDownloadImageInBackgroundNotification), 0u);
  EXPECT_EQ(downloadsDone, 2);
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, DataSafetyTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace
