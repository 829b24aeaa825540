// Pictures left half way by a dropped link, or refused as busy, land after all.
#include "devicesim/canon_event_data.h"
#include "engine/timing.h"
#include "session/card_file_bytes.h"
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// --- pictures left half way by a dropped link ---

// Two pictures' thumbnails and two others' image downloads are cut by the link; after the reconnect all four are
// fetched (for Sony and Fujifilm from the device's card listing), each once, and reach the save folder byte for
// byte. The dropped link is said once for the thumbnails and once for the images, not once per transfer queued
// behind it: a burst's worth of modal alerts held the main thread, and the reconnect behind it, for minutes.
TEST_P(DataSafetyTest, PicturesLeftHalfWayAreFetchedAfterTheReconnect) {
  defaults().setInteger(3, "AutoViewImages");
  fetchThumbnails = false;
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification,
                       kDownloadImageInBackgroundNotification});
  startSession(log);
  openWindow();
  body.shoot(4);
  ASSERT_TRUE(waitFor([&] { return log.count(kNewObjectNotification) == 4; }));
  const auto shots = announced(log);
  const std::vector<PtpObjectInfoStruct> shown = {shots[0].first, shots[1].first};
  const std::vector<PtpObjectInfoStruct> unshown = {shots[2].first, shots[3].first};
  for (const PtpObjectInfoStruct& r : shown)
    platform::mainQueue().sync([&] { CameraController::instance().downloadThumbnail(r, false); });
  ASSERT_TRUE(waitFor([&] { return log.count(kDownloadImageInBackgroundNotification) == 2; }));

  dropLink();
  // Nothing read whole is at hand (as for files larger than one range): the image reads are the link's.
  cardFileBytesReset();
  for (const PtpObjectInfoStruct& r : unshown)
    platform::mainQueue().sync([&] { CameraController::instance().downloadThumbnail(r, false); });
  ASSERT_TRUE(waitFor([&] { return presenter.count() >= 1; }));  // "ThumbnailDownloadFail"
  for (const PtpObjectInfoStruct& r : shown) EXPECT_FALSE(downloadOnWorker(r).has_value());
  EXPECT_EQ(CameraController::instance().pendingObjects().size(), 4u);

  fetchThumbnails = true;
  downloadImages = true;
  NotificationLog again({kSessionStartedNotification, kNewObjectNotification, kObjectAskedAgainNotification,
                         kThumbnailDownloadedNotification, kDownloadImageInBackgroundNotification});
  reconnect(again);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 4; })) << downloadsDone << " " << downloadsFailed;
  waitForSessionWork();
  for (const auto& [record, bytes] : shots)
    EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
  // Announced once, before the drop (a second announcement put a second entry in the strip): asked for again.
  EXPECT_EQ(again.count(kNewObjectNotification), 0u);
  EXPECT_EQ(tally(again, kObjectAskedAgainNotification),
            (std::map<std::string, int>{{keyOf(unshown[0]), 1}, {keyOf(unshown[1]), 1}}));
  std::map<std::string, int> everyOnce;
  for (const auto& shot : shots) everyOnce[keyOf(shot.first)] = 1;
  EXPECT_EQ(tally(again, kDownloadImageInBackgroundNotification), everyOnce);
  EXPECT_EQ(again.count(kThumbnailDownloadedNotification), 4u);  // the stored ones by the reload, the others anew
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  // The thumbnails queued behind the dropped link failed after every one before them had: all were said by now.
  const auto said = presenter.shown();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].message, platform::localizedString("ThumbnailDownloadFail"));
  EXPECT_EQ(said[1].message.rfind("Unable to download ", 0), 0u) << said[1].message;
}

// A picture whose announcement the link lost: the device cuts the event poll's answer that hands out its event
// and closes the link; the camera has let go of the event and never gives it again. The camera window closes with the
// link and the next session's window starts as at a first start: the session check (its offer of the stored session
// accepted or declined) and the gate, with a new user's settings (no reload without asking, no pick-up of pictures
// taken while away). The picture was taken while this program was connected: it is found all the same, on the camera
// (Canon, Nikon: by handle) or on the device's card (Sony, Fujifilm: by name), and lands once, byte for byte, beside
// a picture taken after the reconnect; a later reconnect, with it below the newest picture the session has, fetches
// nothing again.
class LostAnnouncementTest : public DataSafetyTest {
 protected:
  void SetUp() override {
    DataSafetyTest::SetUp();
    defaults().setBool(false, "AutoReloadSession");
    defaults().setBool(false, "LoadMissedImages");
  }

  // `first`: the lost picture is the session's first (nothing joined it before, so nothing is offered), else one
  // landed before it; `declined`: the offer of the stored session is answered Cancel, else Load Session.
  void lostAnnouncementLands(bool first, bool declined) {
    auto offers = std::make_shared<std::atomic<int>>(0);
    presenter.answer = [offers, declined](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.title == "Load Session") {
        ++*offers;
        if (declined) {
          alert.cancelAction(alert.oCancelButton);
          return;
        }
      }
      alert.okAction(alert.oOkButton);
    };
    NotificationLog start({kSessionStartedNotification, kNewObjectNotification});
    if (first) {
      defaults().setInteger(3, "AutoViewImages");
      downloadImages = true;
      startSession(start);
      openWindow();
      waitForSessionWork();
    } else {
      startWithLandedPictures(start);
    }
    const int before = first ? 0 : 1;
    // A picture taken on the body: its key (handle or name) and its bytes.
    int taken = 0;
    const auto takeOne = [&]() -> std::pair<std::string, std::vector<uint8_t>> {
      ++taken;
      if (body.byName) {
        const std::string name = (camIsSony() ? "DSC0" : "DSCF") + std::to_string(9100 + taken) + ".JPG";
        EXPECT_TRUE(card()->addJpeg(name, uint32_t(120 + 10 * taken) * 1024, 1, uint32_t(40 + taken), bodyNow()));
        body.announce(uint32_t(card()->file(name)->bytes->size()), name);
        return {name, *card()->file(name)->bytes};
      }
      const std::vector<uint32_t> had = body.camera->handles();
      body.shoot(1);
      std::vector<uint32_t> added;
      for (uint32_t h : body.camera->handles())
        if (std::find(had.begin(), had.end(), h) == had.end()) added.push_back(h);
      EXPECT_EQ(added.size(), 1u);
      if (added.empty()) return {};
      return {std::to_string(added[0]), *body.camera->object(added[0])->bytes};
    };

    auto cut = std::make_shared<std::atomic<int>>(0);
    device.setFaultSource([cut](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes == 0 || !e.announcesObject || cut->load() > 0) return std::nullopt;
      ++*cut;
      return devicesim::Fault::closeWithin(0.5);
    });
    const auto linkFailures = [this] {
      const std::vector<int32_t> s = statuses();
      return std::count(s.begin(), s.end(), kConnectionStatusLinkFailed);
    };
    const auto lost = takeOne();
    ASSERT_TRUE(waitFor([&] { return linkFailures() == 1; }));
    ASSERT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
    device.setFaultSource(nullptr);
    ASSERT_EQ(cut->load(), 1);

    // The window closed with the link: the next one starts as at a first start.
    NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
    reconnect(second);
    openWindow();
    const auto later = takeOne();
    ASSERT_TRUE(waitFor([&] { return downloadsDone == before + 2; }))
        << downloadsDone << " done, " << downloadsFailed << " failed, pending "
        << CameraController::instance().pendingObjects().size();
    waitForSessionWork();
    EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification),
              (std::map<std::string, int>{{lost.first, 1}, {later.first, 1}}));
    std::multiset<std::vector<uint8_t>> saved;
    for (const auto& [name, bytes] : saveFolderFiles()) saved.insert(bytes);
    EXPECT_EQ(saved.count(lost.second), 1u) << "the picture whose announcement was cut";
    EXPECT_EQ(saved.count(later.second), 1u);
    EXPECT_EQ(saved.size(), size_t(before + 2));

    // Another reconnect, and a look at the camera besides: nothing is fetched twice.
    dropLink();
    NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    reconnect(third, 3);
    openWindow();
    waitForSessionWork();
    platform::mainQueue().sync([] { CameraController::instance().loadMissedImages(2); });
    waitForSessionWork();
    EXPECT_EQ(third.count(kDownloadImageInBackgroundNotification), 0u);
    EXPECT_EQ(downloadsStarted, before + 2);
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
    // Asked once in the run for the body and its card, at the first reconnect that found something stored (nothing is
    // before the first picture lands); the later reconnect to the same card applies that answer without asking.
    EXPECT_EQ(offers->load(), 1);
  }
};

TEST_P(LostAnnouncementTest, APictureAfterOneThatLandedLandsWhenTheStoredSessionIsLoaded) {
  lostAnnouncementLands(false, false);
}

// Declined, the stored session is forgotten: the pictures fetched before the cut are not taken for missed ones.
TEST_P(LostAnnouncementTest, APictureAfterOneThatLandedLandsWhenTheStoredSessionIsDeclined) {
  lostAnnouncementLands(false, true);
}

// Nothing had joined the session when its first picture's announcement was lost: no stored picture marks where the
// session began, and the look after the reconnect still tells it from the pictures the camera held before.
TEST_P(LostAnnouncementTest, TheSessionsFirstPictureLandsAfterTheReconnect) { lostAnnouncementLands(true, false); }

INSTANTIATE_TEST_SUITE_P(OneBodyEach, LostAnnouncementTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

// The session's first picture is shown with a new user's settings, and the link drops at the next read of it,
// whatever that read is (its record, its image, a file read on the device's card): nothing but what the announcement
// told is known of it. The picture and its bytes, as announced.
class FirstPictureCutTest : public DataSafetyTest {
 protected:
  std::vector<std::pair<PtpObjectInfoStruct, std::vector<uint8_t>>> showTheFirstPictureAndCutItsRead() {
    newUsersSettings(Answer::LoadSession);
    NotificationLog start({kSessionStartedNotification, kNewObjectNotification});
    startSession(start);
    openWindow();
    waitForSessionWork();
    auto shown = std::make_shared<std::atomic<bool>>(false);
    auto cut = std::make_shared<std::atomic<int>>(0);
    device.setFaultSource([shown, cut](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes != 0 || cut->load() > 0) return std::nullopt;
      // The thumbnail's read: the standard one, Canon's own, the device card's.
      if (e.ptpOperation == 0x100A || e.ptpOperation == 0x910A || e.command == 0xF2) {
        shown->store(true);
        // Nothing read whole is at hand (as for a file larger than one range): its image is read from the device.
        cardFileBytesReset();
        return std::nullopt;
      }
      if (!shown->load()) return std::nullopt;
      bool read = false;
      for (uint16_t op : {0x1008, 0x9170, 0x1009, 0x101B, 0x9107}) read = read || e.ptpOperation == op;
      for (uint8_t command : {0x41, 0xB1, 0xF3, 0xF8, 0xF9}) read = read || e.command == command;
      if (!read) return std::nullopt;
      ++*cut;
      return devicesim::Fault::closeMidPacket(8);
    });
    body.shoot(1);
    EXPECT_TRUE(waitFor([&] { return cut->load() == 1; }));
    EXPECT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
    device.setFaultSource(nullptr);
    return announced(start);
  }

  // The reconnect, its window open, with the link dropping at the first exchange that transfers an image (a read of
  // a picture's first bytes aside), until one download landed: those exchanges, counted.
  int reconnectCuttingTheFirstImageTransfer() {
    auto transfers = std::make_shared<std::atomic<int>>(0);
    device.setFaultSource([transfers](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes != 0) return std::nullopt;
      bool transfer = false;
      for (uint16_t op : {0x1009, 0x101B, 0x9107}) transfer = transfer || e.ptpOperation == op;
      for (uint8_t command : {0xB1, 0xF9}) transfer = transfer || e.command == command;
      if (!transfer || ++*transfers > 1) return std::nullopt;
      return devicesim::Fault::closeMidPacket(8);
    });
    NotificationLog again({kSessionStartedNotification});
    reconnect(again);
    openWindow();
    EXPECT_TRUE(waitFor([&] { return downloadsDone == 1; }))
        << downloadsDone << " done, " << downloadsFailed << " failed, owed "
        << CameraController::instance().owedImageCount() << ", transfers " << transfers->load();
    waitForSessionWork();
    device.setFaultSource(nullptr);
    return transfers->load();
  }
};

INSTANTIATE_TEST_SUITE_P(OneBodyEach, FirstPictureCutTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

// After the reconnect it lands once, byte for byte, as the picture taken while connected that it is: neither owed to
// a card it is said to wait for nor taken for a picture the card held before.
TEST_P(FirstPictureCutTest, TheSessionsFirstPictureShownAndCutBeforeItsImageLandsAfterTheReconnect) {
  const auto shots = showTheFirstPictureAndCutItsRead();
  ASSERT_EQ(shots.size(), 1u);

  NotificationLog again({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(again);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; }))
      << downloadsDone << " done, " << downloadsFailed << " failed, owed "
      << CameraController::instance().owedImageCount();
  waitForSessionWork();
  EXPECT_EQ(readFile(objCacheGetImagePath(&shots[0].first)), shots[0].second);
  EXPECT_EQ(saveFolderFiles().size(), 1u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
  for (const auto& said : presenter.shown()) EXPECT_EQ(said.message.find("card"), std::string::npos) << said.message;
}

// The first picture shown and owed (its image read cut), and after the reconnect a session that lives for its check
// alone: the link drops at the first exchange that would transfer its image, after the read of its first bytes that
// tells it is still the owed picture. That read was the whole picture (one range holds it): it lands from it, byte
// for byte, without another reconnect. Read for its mark alone, then asked for again, it waited for a session that
// outlived both reads, and over a link that dropped every few dozen exchanges sessions seldom did.
TEST_P(FirstPictureCutTest, AnOwedPictureLandsFromTheReadThatToldItWhenTheLinkDropsRightAfter) {
  const auto shots = showTheFirstPictureAndCutItsRead();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(objCacheGetImagePath(&shots[0].first).empty());

  // The next session: the link drops at the first transfer of an image, a read of its first bytes aside.
  const int transfers = reconnectCuttingTheFirstImageTransfer();
  EXPECT_EQ(readFile(objCacheGetImagePath(&shots[0].first)), shots[0].second);
  EXPECT_EQ(saveFolderFiles().size(), 1u);
  EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
  EXPECT_EQ(transfers, 0) << "the image was asked for again";
}

// A picture the body took while the link was down, its announcement lost, is found by the reconnect's look at the
// card, and the link drops at the first exchange that would transfer its image: the look's read of its first bytes
// was the whole picture, and it lands from that read without another reconnect.
TEST_P(FirstPictureCutTest, APictureFoundByTheReconnectsLookLandsFromItsReadWhenTheLinkDropsRightAfter) {
  if (std::string(GetParam().name) != "Nikon") GTEST_SKIP() << "a Nikon body loses an announcement on demand";
  newUsersSettings(Answer::LoadSession);
  NotificationLog start({kSessionStartedNotification});
  startSession(start);
  openWindow();
  waitForSessionWork();
  dropLink();
  auto nikon = std::static_pointer_cast<devicesim::NikonCamera>(body.camera);
  const uint32_t lost = nikon->shootUnannounced();
  const std::vector<uint8_t> bytes = *nikon->object(lost)->bytes;
  const int transfers = reconnectCuttingTheFirstImageTransfer();
  const auto saved = saveFolderFiles();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.begin()->second, bytes);
  EXPECT_EQ(transfers, 0) << "the image was asked for again";
}

// A camera that answers a new picture's thumbnail busy leaves the link up: no reconnect comes to ask again, so the
// picture is asked for again in the same connection, and lands once.
TEST_P(DataSafetyTest, APictureWhoseThumbnailTheCameraRefusedAsBusyLandsWithoutAReconnect) {
  landsAfterBusyRefusals([](const devicesim::Exchange& e) {
    // The thumbnail reads: the standard one, Canon's own, the device card's.
    return e.ptpOperation == 0x100A || e.ptpOperation == 0x910A || e.command == 0xF2;
  });
}

// The same for a shown picture whose image the camera refused as busy: the download is asked for again.
TEST_P(DataSafetyTest, APictureWhoseImageTheCameraRefusedAsBusyLandsWithoutAReconnect) {
  landsAfterBusyRefusals([](const devicesim::Exchange& e) {
    // The image reads: the camera's object transfers and the device card's file reads.
    for (uint16_t op : {0x1009, 0x101B, 0x9107})
      if (e.ptpOperation == op) return true;
    for (uint8_t command : {0x41, 0xB1, 0xF8, 0xF9})
      if (e.command == command) return true;
    return false;
  });
}

// A Canon body tells again of a picture that landed (as it does of one a look at the card claimed before its event
// came), and the link drops while the claim of that announcement reads what the picture is: left unsettled, it is
// looked at again at the next connection, whose offer of the stored session is declined. It landed as itself: it is
// neither shown nor fetched again.
TEST_P(DataSafetyTest, APictureThatLandedIsNotFetchedAgainWhenItsLaterAnnouncementCouldNotBeToldApart) {
  if (std::string(GetParam().name) != "Canon") GTEST_SKIP() << "a Canon body's event names the picture";
  newUsersSettings(Answer::Cancel);
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startSession(first);
  openWindow();
  // Two: the pump takes the same name and size as the last one announced for that one again.
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  const auto shots = announced(first);
  ASSERT_EQ(shots.size(), 2u);
  const PtpObjectInfoStruct& landed = shots[0].first;

  // The claim's read of the picture's record takes the link with it.
  auto cut = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([cut](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || cut->load() > 0) return std::nullopt;
    if (e.ptpOperation != 0x1008 && e.ptpOperation != 0x9170) return std::nullopt;
    ++*cut;
    return devicesim::Fault::closeMidPacket(8);
  });
  canonCamera()->queueEvent(devicesim::canonObjectAddedExRecord(landed.objectId, devicesim::CanonCamera::kStorage,
                                                                landed.objectFormat, landed.objectCompressedSize,
                                                                devicesim::CanonCamera::kImageFolder, landed.fileName));
  ASSERT_TRUE(waitFor([&] { return cut->load() == 1; })) << "the announcement was not claimed";
  ASSERT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
  device.setFaultSource(nullptr);

  NotificationLog second({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  reconnect(second);
  openWindow();
  waitForSessionWork();
  platform::mainQueue().sync([] { CameraController::instance().loadMissedImages(2); });
  waitForSessionWork();
  EXPECT_EQ(offers.load(), 1) << "the stored session was offered";
  EXPECT_EQ(second.count(kNewObjectNotification), 0u);
  EXPECT_EQ(second.count(kDownloadImageInBackgroundNotification), 0u);
  EXPECT_EQ(downloadsStarted, 2);
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

// A card picture the session lacks is claimed by the reload, whose thumbnail read then fails; the link stays up
// (a busy device), and the card's listing the pick-up needs fails six times over, more than the pick-up's own tries.
// No reconnect follows, as at the end of a shoot: the picture lands all the same, once, byte for byte.
TEST_P(DataSafetyTest, AClaimedPictureLandsHoweverOftenItsPickUpFailsWhileTheLinkStaysUp) {
  if (!body.byName) GTEST_SKIP() << "the pick-up of camera objects has its own tests";
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification,
                       kDownloadImageInBackgroundNotification});
  startWithLandedPictures(log);

  dropLink();
  // Taken while away: no announcement will come for it.
  const std::string missedName = "DSCF9001.JPG";
  ASSERT_TRUE(card()->addJpeg(missedName, 150 * 1024, 1, 7));
  auto thumbnailFailed = std::make_shared<std::atomic<bool>>(false);
  auto listingsFailed = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([thumbnailFailed,
                         listingsFailed](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0) return std::nullopt;
    // The first thumbnail read after the reload's listing (which has claimed the picture by then) fails ...
    if (e.command == 0xF2 && !thumbnailFailed->exchange(true)) return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
    // ... and then the listings the pick-up asks for.
    if (e.command == 0xF0 && thumbnailFailed->load() && listingsFailed->load() < 6) {
      ++*listingsFailed;
      return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
    }
    return std::nullopt;
  });
  NotificationLog again({kSessionStartedNotification, kNewObjectNotification, kThumbnailDownloadedNotification,
                         kDownloadImageInBackgroundNotification});
  reconnect(again);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; }))
      << downloadsDone << " done, " << downloadsFailed << " failed, listings failed " << listingsFailed->load()
      << ", pending " << CameraController::instance().pendingObjects().size();
  device.setFaultSource(nullptr);
  waitForSessionWork();
  EXPECT_EQ(listingsFailed->load(), 6);
  std::map<std::string, int> asked = tally(again, kDownloadImageInBackgroundNotification);
  EXPECT_EQ(asked[missedName], 1);
  const std::vector<PtpObjectInfoStruct> landed = records(again, kDownloadImageInBackgroundNotification);
  const auto it = std::find_if(landed.begin(), landed.end(),
                               [&](const PtpObjectInfoStruct& r) { return missedName == r.fileName; });
  ASSERT_NE(it, landed.end());
  EXPECT_EQ(readFile(objCacheGetImagePath(&*it)), *card()->file(missedName)->bytes);
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
}

// Pictures taken while the link was down, found on the device's card after the reconnect, whose pick-up meets a
// device that refuses one read as busy (`refused` picks it, once) or a file gone since the listing: the link stays
// up all along, no reconnect follows (as at the end of a shoot), and each picture still on the card lands once, byte
// for byte, in this connection.
class CardPickUpTest : public DataSafetyTest {
 protected:
  // `away` pictures on the card while away; `refused` sees each exchange after the reconnect and may refuse it.
  void awayPicturesLand(int away, std::function<std::optional<devicesim::Fault>(const devicesim::Exchange&)> refused,
                        const std::set<std::string>& gone = {}) {
    NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
    startWithLandedPictures(first);
    dropLink();
    std::vector<std::string> names;
    for (int i = 0; i < away; ++i) {
      names.push_back("DSCF90" + std::to_string(10 + i) + ".JPG");
      ASSERT_TRUE(card()->addJpeg(names.back(), uint32_t(100 + 10 * i) * 1024, 1, uint32_t(20 + i)));
    }
    device.setFaultSource([refused](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes != 0) return std::nullopt;
      return refused(e);
    });
    NotificationLog again({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    reconnect(again);
    openWindow();
    const int landing = away - int(gone.size());
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 1 + landing; }))
        << downloadsDone << " done, " << downloadsFailed << " failed, pending "
        << CameraController::instance().pendingObjects().size();
    waitForSessionWork();
    device.setFaultSource(nullptr);
    std::map<std::string, int> expected;
    for (const std::string& name : names)
      if (!gone.count(name)) expected[name] = 1;
    EXPECT_EQ(tally(again, kDownloadImageInBackgroundNotification), expected);
    for (const auto& [name, count] : expected) EXPECT_EQ(saveFolderFiles().at(name), *card()->file(name)->bytes) << name;
    EXPECT_EQ(saveFolderFiles().size(), size_t(1 + landing));
    const std::vector<int32_t> seen = statuses();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kConnectionStatusLinkFailed), 1) << "the link was dropped again";
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  }

  // A device whose card listing meets `fault` (the link cut during it, a busy answer, an answer later than a read
  // time-out): the card is listed once as the tether opens, last in the start, and a busy or late listing holds no
  // start up; a listing that lost the link ends the start as a lost link, and the reconnect opens the session without
  // listing again. Two pictures are then taken while the link is down, before anything joined the session: both land
  // once after the reconnect, with a new user's settings, and a picture older than the session not at all.
  void aSessionStartsWhateverTheCardsListingDoes(const devicesim::Fault& fault, bool cutsTheLink = false) {
    defaults().setBool(false, "LoadMissedImages");
    defaults().setBool(false, "AutoReloadSession");
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = true;
    ASSERT_TRUE(card()->addJpeg("DSCF9040.JPG", 120 * 1024, 1, 40));
    auto met = std::make_shared<std::atomic<int>>(0);
    device.setFaultSource([met, fault](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes != 0 || e.command != 0xF0) return std::nullopt;
      ++*met;
      return fault;
    });
    NotificationLog first({kSessionStartedNotification});
    size_t round = 1;
    if (cutsTheLink) {
      CameraController::instance().connectToVorlaxent();
      ASSERT_TRUE(waitFor([this] { return linkLosses() == 1; })) << connectionTrace();
      EXPECT_EQ(first.count(kSessionStartedNotification), 0u) << "a session started on a link its listing lost";
      startsWithoutSession = 1;
      reconnect(first, ++round);
    } else {
      startSession(first);
    }
    EXPECT_EQ(met->load(), 1) << "the card listed other than once as the session opened";
    EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
    const auto lost = linkLosses();
    openWindow();
    waitForSessionWork();
    // A listing cut took the link with it (the look's, after the window opened), unless the failure is still to be
    // told; otherwise the test drops it.
    if (linkLosses() == lost) dropLink();
    ASSERT_TRUE(waitFor([] { return !camEventThreadRunning(); }));
    device.setFaultSource(nullptr);
    const std::vector<std::string> away{"DSCF9041.JPG", "DSCF9042.JPG"};
    for (size_t i = 0; i < away.size(); ++i)
      ASSERT_TRUE(card()->addJpeg(away[i], uint32_t(150 + 10 * i) * 1024, 1, 41, bodyNow()));

    NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    reconnect(second, ++round);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; }))
        << downloadsDone << " done, " << downloadsFailed << " failed";
    waitForSessionWork();
    EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification),
              (std::map<std::string, int>{{away[0], 1}, {away[1], 1}}));
    for (const std::string& name : away) EXPECT_EQ(saveFolderFiles().at(name), *card()->file(name)->bytes) << name;
    EXPECT_EQ(saveFolderFiles().size(), 2u);
  }

  // Refuses the `n`th exchange of `command` (counted after the first refusal of `first`, when given), once; counts
  // its refusals in `refusals`.
  static std::function<std::optional<devicesim::Fault>(const devicesim::Exchange&)> refuseNth(
      uint8_t command, int n, std::optional<uint8_t> first, std::shared_ptr<int> refusals) {
    auto seen = std::make_shared<int>(0);
    auto opened = std::make_shared<bool>(!first);
    return [=](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (!*opened && e.command == first) {
        *opened = true;
      } else if (!*opened || e.command != command || ++*seen != n) {
        return std::nullopt;
      }
      ++*refusals;
      return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
    };
  }
};

// The reload's listing is refused, so the tries look at the card; the first try claims two pictures and is refused
// the size of the third. What it claimed is fetched all the same (it was left marked as asked for, and waited for a
// reconnect).
TEST_P(CardPickUpTest, WhatAFailedTryClaimedIsFetched) {
  auto refusals = std::make_shared<int>(0);
  awayPicturesLand(3, refuseNth(0xF3, 3, 0xF0, refusals));
  EXPECT_EQ(*refusals, 2);
}

// The look at the card claims two pictures and the first is shown; the second's thumbnail is refused (the stored
// picture's comes from the cache). The refusal is said, and the second is fetched all the same (shown, the first took
// every other card file with it off the list of those left to fetch).
TEST_P(CardPickUpTest, AClaimedPictureWhoseThumbnailWasRefusedIsFetched) {
  auto refusals = std::make_shared<int>(0);
  awayPicturesLand(2, refuseNth(0xF2, 2, std::nullopt, refusals));
  EXPECT_EQ(*refusals, 1);
  ASSERT_GE(presenter.count(), 1u);
  EXPECT_EQ(presenter.shown().front().message, platform::localizedString("ThumbnailDownloadFail"));
}

// The link drops during the reload's checks of the stored picture, right after the two pictures taken while away
// were looked at: they were claimed before the checks, so the next connection fetches them, even when the user
// declines the earlier session there and no reload looks at the card again. (Claimed after the checks, the drop
// came before either was claimed, or between the two.)
TEST_P(CardPickUpTest, PicturesFoundBeforeTheStoredChecksLandWhenTheLinkDropsDuringThem) {
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startWithLandedPictures(first);
  dropLink();
  const std::vector<std::string> names{"DSCF9021.JPG", "DSCF9022.JPG"};
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(card()->addJpeg(names[i], uint32_t(130 + 10 * i) * 1024, 1, 30, bodyNow()));
  // The reload asks three file sizes: the two new pictures' and the stored one's. The third closes the link.
  auto sizesAsked = std::make_shared<std::atomic<int>>(0);
  device.setFaultSource([sizesAsked](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes != 0 || e.command != 0xF3 || ++*sizesAsked != 3) return std::nullopt;
    return devicesim::Fault::closeMidPacket(0);
  });
  NotificationLog second({kSessionStartedNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] {
    const std::vector<int32_t> s = statuses();
    return std::count(s.begin(), s.end(), kConnectionStatusLinkFailed) == 2;
  }));
  waitForSessionWork();
  device.setFaultSource(nullptr);
  EXPECT_EQ(sizesAsked->load(), 3);
  EXPECT_EQ(downloadsDone, 1) << "nothing new landed before the drop";

  // The user declines the earlier session this time: nothing looks at the card for pictures taken while away.
  defaults().setBool(false, "AutoReloadSession");
  presenter.answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title == "Load Session") alert.cancelAction(alert.oCancelButton);
    else alert.okAction(alert.oOkButton);
  };
  NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(third, 3);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 3; }))
      << downloadsDone << " done, " << downloadsFailed << " failed, pending "
      << CameraController::instance().pendingObjects().size();
  waitForSessionWork();
  EXPECT_EQ(tally(third, kDownloadImageInBackgroundNotification),
            (std::map<std::string, int>{{names[0], 1}, {names[1], 1}}));
  for (const std::string& name : names) EXPECT_EQ(saveFolderFiles().at(name), *card()->file(name)->bytes) << name;
}

// The session's first picture is taken while the link is down, before anything joined the session; the second,
// taken in the next connection, joins it. The reconnect's look finds the first although nothing stored marks where
// the session began: it was not on the card when the session began. A later reconnect, whose reload finds it in the
// session, fetches nothing again.
TEST_P(CardPickUpTest, AFirstPictureTakenBeforeAnythingJoinedIsFoundAfterTheReconnect) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  NotificationLog first({kSessionStartedNotification});
  startSession(first);
  openWindow();
  waitForSessionWork();
  dropLink();
  const std::string away = "DSCF9031.JPG";
  ASSERT_TRUE(card()->addJpeg(away, 140 * 1024, 1, 31, bodyNow()));

  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second);
  openWindow();
  body.shoot(1);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  const std::map<std::string, int> asked = tally(second, kDownloadImageInBackgroundNotification);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked.count(away) ? asked.at(away) : 0, 1);
  EXPECT_EQ(saveFolderFiles().at(away), *card()->file(away)->bytes);

  dropLink();
  NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(third, 3);
  openWindow();
  waitForSessionWork();
  platform::mainQueue().sync([] { CameraController::instance().loadMissedImages(2); });
  waitForSessionWork();
  EXPECT_EQ(third.count(kDownloadImageInBackgroundNotification), 0u);
  EXPECT_EQ(downloadsStarted, 2);
  EXPECT_EQ(saveFolderFiles().size(), 2u);
}

// The card's listing as the tether opens holds no session start up: answered busy, or slower than a read time-out (a
// card of many thousand pictures), the session starts without it; cut, the start ends as a lost link and the
// reconnect opens the session. See aSessionStartsWhateverTheCardsListingDoes.
TEST_P(CardPickUpTest, ASessionStartsWhenTheCardListingWouldBeCut) {
  aSessionStartsWhateverTheCardsListingDoes(devicesim::Fault::closeMidPacket(0), true);
}
TEST_P(CardPickUpTest, ASessionStartsWhenTheCardListingWouldBeBusy) {
  aSessionStartsWhateverTheCardsListingDoes(devicesim::Fault::busy(PTP_RC_DEVICE_BUSY));
}
TEST_P(CardPickUpTest, ASessionStartsWhenTheCardListingWouldComeLaterThanAReadTimeOut) {
  aSessionStartsWhateverTheCardsListingDoes(devicesim::Fault::delayed(engineWait(engine_timing::kReadTimeout) * 2));
}

// No card is in the device when the first connection starts the session: the session starts (live view, the remote
// shutter and the settings need no card). The card put in while the link is down holds pictures older than the
// session; a picture taken while the link is down after that lands once at the reconnect after, and the older ones
// not at all (with a new user's settings), whatever the start of the connection between saw on the card.
TEST_P(CardPickUpTest, ASessionStartsWithoutACardAndTheOlderPicturesOfACardPutInLaterStayWhereTheyAre) {
  defaults().setBool(false, "LoadMissedImages");
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  card()->setPresent(false);
  NotificationLog first({kSessionStartedNotification});
  startSession(first);
  EXPECT_LE(receivedCount("cmd 0xF0"), 1u) << "the card listed more than once as the session opened";
  openWindow();
  waitForSessionWork();
  dropLink();
  card()->setPresent(true);
  const std::vector<std::string> older{"DSCF9050.JPG", "DSCF9051.JPG"};
  for (size_t i = 0; i < older.size(); ++i)
    ASSERT_TRUE(card()->addJpeg(older[i], uint32_t(110 + 10 * i) * 1024, 1, 50));

  NotificationLog second({kSessionStartedNotification});
  reconnect(second);
  openWindow();
  waitForSessionWork();
  dropLink();
  const std::string away = "DSCF9052.JPG";
  ASSERT_TRUE(card()->addJpeg(away, 140 * 1024, 1, 52, bodyNow()));

  NotificationLog third({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(third, 3);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  EXPECT_EQ(tally(third, kDownloadImageInBackgroundNotification), (std::map<std::string, int>{{away, 1}}));
  EXPECT_EQ(downloadsStarted, 1);
  EXPECT_EQ(saveFolderFiles().size(), 1u);
  EXPECT_EQ(saveFolderFiles().at(away), *card()->file(away)->bytes);
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

// A listed file deleted before its size is asked (on the body, or through the program) is no failure of the device:
// the reload goes on, says nothing, and fetches the others.
TEST_P(CardPickUpTest, AFileGoneSinceTheListingDoesNotFailTheReload) {
  auto card = this->card();
  auto removed = std::make_shared<bool>(false);
  awayPicturesLand(
      3,
      [card, removed](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
        // Gone while its size is asked: the device answers that it has no such file.
        if (e.command == 0xF3 && !*removed) *removed = card->removeFile("DSCF9011.JPG");
        return std::nullopt;
      },
      {"DSCF9011.JPG"});
  EXPECT_TRUE(*removed);
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

INSTANTIATE_TEST_SUITE_P(CardBodies, CardPickUpTest, ::testing::ValuesIn(kCardMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace data_safety;

// Pictures taken while the link was down are found on the device's card after the reconnect, each read from the
// device once: the read of its first bytes that tells it from any other picture brings the file whole, and its
// download takes those bytes (over a link that drops every few dozen exchanges, a second read of each was the one
// the link took). Each lands once, byte for byte.
TEST_P(DataSafetyTest, ACardFileFoundAfterAReconnectIsReadFromTheDeviceOnce) {
  if (!body.byName) GTEST_SKIP() << "camera objects are known by handle";
  newUsersSettings(Answer::LoadSession);
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startSession(first);
  openWindow();
  waitForSessionWork();
  dropLink();
  // Taken while the link was down: on the card, announced by nothing.
  std::multiset<std::vector<uint8_t>> taken;
  for (int i = 1; i <= 3; ++i) {
    const std::string name = (camIsSony() ? "DSC0" : "DSCF") + std::to_string(9200 + i) + ".JPG";
    ASSERT_TRUE(card()->addJpeg(name, uint32_t(150 + 10 * i) * 1024, 1, uint32_t(60 + i), bodyNow()));
    taken.insert(*card()->file(name)->bytes);
  }
  const size_t reads = imageReads();
  NotificationLog again({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(again);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone >= 3; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  settle();
  std::multiset<std::vector<uint8_t>> saved;
  for (const auto& [name, bytes] : saveFolderFiles()) saved.insert(bytes);
  EXPECT_EQ(saved, taken);
  EXPECT_EQ(again.count(kDownloadImageInBackgroundNotification), 3u);
  EXPECT_EQ(imageReads(), reads + 3);
}

}  // namespace
