// A restart with a custom file name, and pictures still owed when the program quits.
#include "session/session_data_safety_fixture.h"

namespace {

using namespace data_safety;

// --- a restart with a custom file name ---

TEST_P(DataSafetyTest, ARestartWithACustomFileNameDownloadsNothingTwice) {
  defaults().setInteger(3, "AutoViewImages");
  downloadImages = true;
  objCacheSetFileNamePrefix("Trip", false);
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification});
  startSession(first);
  openWindow();
  body.shoot(2);
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; }));
  const auto shots = announced(first);
  const Files before = saveFolderFiles();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before.count("Trip_1.JPG") + before.count("Trip_2.JPG"), 2u);

  // The application ends and starts again: the cache is opened anew from its folders and settings.
  dropLink();
  objCacheReset();
  objCacheOpen(cache, save);
  objCacheSetSaveFolder(save);
  objCacheSetFileNamePrefix("Trip", false);
  CameraController::resetClassWideState();
  NotificationLog second({kSessionStartedNotification, kThumbnailDownloadedNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return second.count(kThumbnailDownloadedNotification) == 2; }));
  waitForSessionWork();

  // The user looks at each picture again: it comes from the save folder, not from the camera.
  const size_t reads = imageReads();
  for (const auto& [record, bytes] : shots) {
    const std::optional<std::vector<uint8_t>> image = downloadOnWorker(record);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, bytes);
  }
  EXPECT_EQ(imageReads(), reads);
  EXPECT_EQ(saveFolderFiles(), before);
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

// The program quits while pictures it showed still wait for their image (the downloads queued behind a slow link):
// the next start fetches each once, byte for byte, and a third start owes nothing.
TEST_P(DataSafetyTest, PicturesOwedWhenTheProgramQuitsAreFetchedAtItsNextStart) {
  defaults().setInteger(3, "AutoViewImages");
  NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
  startSession(first);
  openWindow();
  body.shoot(3);
  // Each picture is announced and its download asked for. The announcement of the last may reach this log after
  // its download was asked (the window's observer hears of it first and fetches its thumbnail at once): both are
  // awaited.
  ASSERT_TRUE(waitFor([&] {
    return first.count(kDownloadImageInBackgroundNotification) >= 3 && first.count(kNewObjectNotification) >= 3;
  })) << first.count(kNewObjectNotification) << " announced, " << first.count(kDownloadImageInBackgroundNotification)
      << " asked for";
  const auto shots = announced(first, kDownloadImageInBackgroundNotification);
  ASSERT_EQ(shots.size(), 3u);
  std::map<std::string, int> everyOnce;
  for (const auto& shot : shots) everyOnce[keyOf(shot.first)] = 1;
  EXPECT_EQ(tally(first, kNewObjectNotification), everyOnce) << "each picture asked for was announced, once";
  // One lands before the quit; the other two are still owed.
  ASSERT_TRUE(downloadOnWorker(shots[0].first).has_value());
  waitForSessionWork();
  const SessionFileContents owed = readImagesWanted(imagesWantedPath(sessionFilePath()));
  EXPECT_EQ(owed.handles.size() + owed.fileNames.size(), 2u);

  restart();
  downloadImages = true;
  NotificationLog second({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
  reconnect(second);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return downloadsDone == 2; })) << downloadsDone << " done, " << downloadsFailed << " failed";
  waitForSessionWork();
  for (const auto& [record, bytes] : shots)
    EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
  EXPECT_EQ(tally(second, kDownloadImageInBackgroundNotification),
            (std::map<std::string, int>{{keyOf(shots[1].first), 1}, {keyOf(shots[2].first), 1}}));
  EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
  EXPECT_EQ(readImagesWanted(imagesWantedPath(sessionFilePath())), SessionFileContents{});
  EXPECT_EQ(saveFolderFiles().size(), 3u);

  restart();
  const size_t reads = imageReads();
  NotificationLog third({kSessionStartedNotification, kThumbnailDownloadedNotification,
                         kDownloadImageInBackgroundNotification});
  reconnect(third, 3);
  openWindow();
  ASSERT_TRUE(waitFor([&] { return third.count(kThumbnailDownloadedNotification) == 3; }));
  waitForSessionWork();
  EXPECT_EQ(third.count(kDownloadImageInBackgroundNotification), 0u);
  // Nothing is downloaded again; a card file's first bytes are read once, to tell the saved picture from a later
  // one of its name and size, and the look at the card reads one picture's first bytes at most to tell the card.
  EXPECT_GE(imageReads(), reads + (body.byName ? shots.size() : 0));
  EXPECT_LE(imageReads(), reads + (body.byName ? shots.size() : 0) + 1);
  EXPECT_EQ(downloadsStarted, 2);
}

// The same with the tether-only window at the next start (see owedFetchedByATetherOnlyStart).
TEST_P(DataSafetyTest, PicturesOwedWhenTheProgramQuitsAreFetchedByATetherOnlyStart) {
  owedFetchedByATetherOnlyStart(true);
}

TEST_P(DataSafetyTest, PicturesOwedWhenTheProgramQuitsAreFetchedByATetherOnlyStartOfACameraWithoutSerialNumber) {
  owedFetchedByATetherOnlyStart(false);
}

// What a camera owes stays its own until it lands, whatever the next start does with the stored session: the offer
// to load it declined or left unanswered, a start too late to carry it on, or another body's session in between
// (another serial number after a quit or in the same run, or a body that tells none: in the camera window in the
// same run, or in the tether-only window after a quit). The pictures are asked for once their camera is ready, and from no other: the other body's
// own picture lands as its own, and the owed ones stay in the log and in what a quit says is not saved yet.
enum class NextStart {
  OfferDeclined,
  OfferLeftUp,
  SevenHoursLater,
  AnotherCameraAfterAQuit,
  AnotherCameraInTheSameRun,
  ABodyWithoutASerialNumberInTheSameRun,
  ABodyWithoutASerialNumberInTheTetherOnlyWindow,
};

class OwedAcrossStartsTest : public DataSafetyTest {
 protected:
  void owedLandAfter(NextStart next) {
    defaults().setInteger(3, "AutoViewImages");
    NotificationLog first({kSessionStartedNotification, kNewObjectNotification, kDownloadImageInBackgroundNotification});
    startSession(first);
    openWindow();
    // Shown and asked for, and not landed yet (nothing serves the downloads) when the program quits.
    body.shoot(2);
    ASSERT_TRUE(waitFor([&] { return first.count(kDownloadImageInBackgroundNotification) >= 2; }));
    waitForSessionWork();
    const auto shots = announced(first, kDownloadImageInBackgroundNotification);
    ASSERT_EQ(shots.size(), 2u);
    ASSERT_EQ(owedInLog(), 2u);
    EXPECT_EQ(CameraController::instance().owedImageCount(), 2u);
    const std::string serial = body.camera->config().serialNumber;
    ASSERT_FALSE(serial.empty());
    size_t round = 2;
    int othersOwn = 0;
    std::string othersKey;

    const bool noSerial = next == NextStart::ABodyWithoutASerialNumberInTheSameRun ||
                          next == NextStart::ABodyWithoutASerialNumberInTheTetherOnlyWindow;
    if (noSerial || next == NextStart::AnotherCameraAfterAQuit || next == NextStart::AnotherCameraInTheSameRun) {
      if (next == NextStart::AnotherCameraInTheSameRun || next == NextStart::ABodyWithoutASerialNumberInTheSameRun)
        dropLink();
      else
        restart();
      // A second body (another serial number, or none) is connected and left: it is asked for none of them, and
      // they stay owed. It is the same stand-in, whose handles and names would give the first body's pictures if
      // asked.
      tellSerial(noSerial ? std::string() : serial + "-B");
      // Without the pick-up: a body that tells no serial number takes every file of the device's card its session
      // lacks for one it took while away (nothing tells where its session began), the owed ones among them, as
      // themselves.
      if (next == NextStart::ABodyWithoutASerialNumberInTheTetherOnlyWindow)
        defaults().setBool(false, "LoadMissedImages");
      downloadImages = true;
      NotificationLog other({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
      reconnect(other, round++);
      if (next == NextStart::ABodyWithoutASerialNumberInTheTetherOnlyWindow) {
        platform::mainQueue().sync([] {
          CameraController::instance().continueSession();
          startCameraEventDispatch();
        });
      } else {
        openWindow();
      }
      waitForSessionWork();
      EXPECT_EQ(other.count(kDownloadImageInBackgroundNotification), 0u);
      EXPECT_EQ(downloadsStarted, 0);
      // Its own picture lands as its own, and leaves the first body's owed where they were.
      body.shoot(1);
      othersOwn = 1;
      ASSERT_TRUE(waitFor([&] { return downloadsDone == 1; })) << downloadsDone << " done, " << downloadsFailed
                                                               << " failed";
      waitForSessionWork();
      const std::vector<PtpObjectInfoStruct> own = records(other, kDownloadImageInBackgroundNotification);
      ASSERT_EQ(own.size(), 1u);
      othersKey = keyOf(own[0]);
      for (const auto& [record, bytes] : shots) EXPECT_NE(keyOf(own[0]), keyOf(record)) << "an owed picture asked for";
      EXPECT_EQ(readFile(objCacheGetImagePath(&own[0])), body.bytes(own[0]));
      EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
      EXPECT_EQ(owedInLog(), 2u);
      EXPECT_EQ(CameraController::instance().owedImageCount(), 2u) << "what a quit now says is not saved yet";
      dropLink();
      tellSerial(serial);
      defaults().setBool(true, "LoadMissedImages");
    } else {
      restart();
      if (next == NextStart::SevenHoursLater)
        defaults().setDate(std::chrono::system_clock::now() - std::chrono::hours(7), "LastSessionTime");
      if (next == NextStart::OfferDeclined || next == NextStart::OfferLeftUp) {
        defaults().setBool(false, "AutoReloadSession");
        const bool decline = next == NextStart::OfferDeclined;
        presenter.answer = [decline](JW_Alert& alert, const session_testing::ShownAlert& shown) {
          if (shown.title != "Load Session") alert.okAction(alert.oOkButton);
          else if (decline) alert.cancelAction(alert.oCancelButton);
        };
      }
    }

    downloadImages = true;
    NotificationLog back({kSessionStartedNotification, kDownloadImageInBackgroundNotification});
    reconnect(back, round);
    openWindow();
    ASSERT_TRUE(waitFor([&] { return downloadsDone >= 2 + othersOwn; }))
        << downloadsDone << " done, " << downloadsFailed << " failed";
    if (next == NextStart::OfferLeftUp) {
      bool up = false;
      platform::mainQueue().sync([&up] { up = CameraController::instance().sessionQuestionUp(); });
      EXPECT_TRUE(up) << "landed while the offer is still up";
      platform::mainQueue().sync([] { CameraController::instance().closeSessionQuestion(); });
    }
    waitForSessionWork();
    ASSERT_TRUE(waitFor([&] { return downloadsDone + downloadsFailed == downloadsStarted; }));
    waitForSessionWork();
    for (const auto& [record, bytes] : shots)
      EXPECT_EQ(readFile(objCacheGetImagePath(&record)), bytes) << record.fileName;
    std::map<std::string, int> asked = tally(back, kDownloadImageInBackgroundNotification);
    // The first body's reload takes the picture of a body that told no serial number, which joined no session it
    // can tell apart, for one taken while away: asked for again, it is found in the save folder.
    if (next == NextStart::ABodyWithoutASerialNumberInTheSameRun) asked.erase(othersKey);
    EXPECT_EQ(asked, (std::map<std::string, int>{{keyOf(shots[0].first), 1}, {keyOf(shots[1].first), 1}}));
    EXPECT_EQ(saveFolderFiles().size(), 2u + othersOwn);
    EXPECT_TRUE(CameraController::instance().pendingObjects().empty());
    EXPECT_EQ(owedInLog(), 0u);
    EXPECT_EQ(CameraController::instance().owedImageCount(), 0u);
  }
};

TEST_P(OwedAcrossStartsTest, PicturesOwedLandAfterTheOfferToLoadTheSessionWasDeclined) {
  owedLandAfter(NextStart::OfferDeclined);
}
TEST_P(OwedAcrossStartsTest, PicturesOwedLandWhileTheOfferToLoadTheSessionIsStillUp) {
  owedLandAfter(NextStart::OfferLeftUp);
}
TEST_P(OwedAcrossStartsTest, PicturesOwedLandAtAStartMoreThanSixHoursLater) {
  owedLandAfter(NextStart::SevenHoursLater);
}
TEST_P(OwedAcrossStartsTest, PicturesOwedLandWhenTheirCameraComesBackAfterAnotherCamerasSession) {
  owedLandAfter(NextStart::AnotherCameraAfterAQuit);
}
TEST_P(OwedAcrossStartsTest, PicturesOwedInThisRunLandWhenTheirCameraComesBackAfterAnotherCamera) {
  owedLandAfter(NextStart::AnotherCameraInTheSameRun);
}
TEST_P(OwedAcrossStartsTest, PicturesOwedInThisRunLandWhenTheirCameraComesBackAfterABodyWithoutASerialNumber) {
  owedLandAfter(NextStart::ABodyWithoutASerialNumberInTheSameRun);
}
TEST_P(OwedAcrossStartsTest, PicturesOwedLandWhenTheirCameraComesBackAfterABodyWithoutASerialNumberInTheTetherOnlyWindow) {
  owedLandAfter(NextStart::ABodyWithoutASerialNumberInTheTetherOnlyWindow);
}

INSTANTIATE_TEST_SUITE_P(OneBodyEach, OwedAcrossStartsTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace
