// End to end: sequences that the stand-in device runs by itself, started, followed through its automation
// feedback (0xF7) and cancelled through the session controller; the report of a sequence's end only informs, and
// holds up no picture's download while it is on screen.
#include <gtest/gtest.h>

#include <QPointer>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <mutex>
#include <string>

#include "devicesim/automation_device.h"
#include "engine/store/object_cache.h"
#include "engine/timing.h"
#include "platform/foundation/localized_strings.h"
#include "session/camera_controller.h"
#include "session/camera_controller_test_fixture.h"
#include "session/camera_event_pump.h"
#include "session/ptp_errors.h"
#include "session/session_pump_test_fixture.h"
#include "session/command.h"

namespace {

using session_testing::NotificationLog;

class AutomationSessionTest : public SessionDeviceTest {
 protected:
  void SetUp() override {
    SessionDeviceTest::SetUp();
    // The main queue's first use comes from this thread, not from a worker of the runner (see ShootingTest).
    drainMainQueue();
    automation.install(device);
    automation.setShotTime(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    automation.stop();
    // A cancel the device took may not have been answered yet (its feedback comes first): with the link gone it
    // ends now, and its answer (an alert) comes up in this test, not as the next test's first message.
    linkDisconnect();
    EXPECT_TRUE(waitFor([] { return Command::batchesUnfinished() == 0; })) << "a command never ended";
    SessionDeviceTest::TearDown();
  }

  void startSession() {
    NotificationLog started({kSessionStartedNotification});
    CameraController::instance().connectToVorlaxent();
    ASSERT_TRUE(waitFor([&] { return started.count(kSessionStartedNotification) == 1; }));
    ASSERT_TRUE(waitFor([&] { return receivedCount("cmd 0x82") > 0; }));
  }

  static AutomationSequence hdrOfShutterSpeed(uint16_t shots) {
    AutomationSequence s;
    s.hdrProperty = 0xD102;  // the Canon shutter speed
    s.hdrStartValue = 0x68;
    s.hdrStep = 3;
    s.hdrShots = shots;
    s.hdrDelay = 0.5f;
    return s;
  }

  static AutomationSequenceProgress progress() { return CameraController::instance().automationProgress(); }

  devicesim::AutomationDevice automation;
};

TEST_F(AutomationSessionTest, AnHdrSequenceIsFollowedToItsCompletionWithoutAnAlert) {
  startSession();
  NotificationLog log({kHdrFeedbackNotification, kIntervalometerFeedbackNotification,
                       kAutomateRemoveFeedbackNotification});
  CameraController::instance().startAutomationSequence(hdrOfShutterSpeed(5));
  ASSERT_TRUE(waitFor([&] { return log.count(kAutomateRemoveFeedbackNotification) == 1; }));

  const AutomationSequenceProgress p = progress();
  EXPECT_EQ(p.state, AutomationSequenceState::Completed);
  EXPECT_EQ(p.status, 0xFF43);
  EXPECT_EQ(p.flags, 0x02);
  EXPECT_EQ(p.hdrTotal, 5);
  EXPECT_EQ(p.hdrTaken, 5);
  EXPECT_EQ(log.count(kHdrFeedbackNotification), 5u);  // one per shot
  EXPECT_EQ(log.count(kIntervalometerFeedbackNotification), 0u);

  // What the device was asked for: the HDR section alone, the delay as given.
  const std::vector<devicesim::SequenceRequest> requests = automation.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw.size(), 28u);
  EXPECT_EQ(requests[0].flag, 1);
  EXPECT_EQ(requests[0].hdrProperty, 0xD102u);
  EXPECT_EQ(requests[0].hdrStart, 0x68u);
  EXPECT_EQ(requests[0].hdrStep, 3u);
  EXPECT_EQ(requests[0].hdrShots, 5);
  EXPECT_FLOAT_EQ(requests[0].hdrDelay, 0.5f);
  drainMainQueue();
  EXPECT_EQ(presenter.count(), 0u);  // an HDR completion is silent
}

TEST_F(AutomationSessionTest, ACancelledTimeLapseEndsCancelledWithTheDevicesWarning) {
  startSession();
  automation.setShotTime(std::chrono::milliseconds(40));
  NotificationLog log({kIntervalometerFeedbackNotification, kAutomateRemoveFeedbackNotification});
  AutomationSequence s;
  s.timeLapseShots = 200;
  s.interval = 12.75f;
  CameraController::instance().startAutomationSequence(s);
  ASSERT_TRUE(waitFor([&] { return log.count(kIntervalometerFeedbackNotification) >= 2; }));
  AutomationSequenceProgress running = progress();
  EXPECT_EQ(running.state, AutomationSequenceState::Running);
  EXPECT_EQ(running.timeLapseTotal, 200);
  EXPECT_GE(running.timeLapseTaken, 2);
  EXPECT_EQ(running.intervalSeconds, 12u);  // whole seconds

  CameraController::instance().cancelAutomationSequence();
  ASSERT_TRUE(waitFor([&] { return log.count(kAutomateRemoveFeedbackNotification) == 1; }));
  const AutomationSequenceProgress p = progress();
  EXPECT_EQ(p.state, AutomationSequenceState::Cancelled);
  EXPECT_TRUE(p.cancelRequested);
  EXPECT_LT(p.timeLapseTaken, 200);
  EXPECT_EQ(automation.cancels(), 1);
  ASSERT_TRUE(waitFor([&] { return presenter.count() == 1; }));
  // The device's shots make no picture here: none of them is saved.
  const std::string shots = std::to_string(automation.shotsTaken());
  EXPECT_EQ(presenter.shown()[0].message, "Automation Cancelled. Pictures not saved yet: " + shots + " of " + shots + ".");
}

TEST_F(AutomationSessionTest, AStartWhileASequenceRunsIsRefusedAndTheRunningOneIsStillFollowed) {
  startSession();
  automation.setShotTime(std::chrono::milliseconds(40));
  NotificationLog log({kHdrFeedbackNotification, kAutomateRemoveFeedbackNotification});
  CameraController::instance().startAutomationSequence(hdrOfShutterSpeed(30));
  ASSERT_TRUE(waitFor([&] { return log.count(kHdrFeedbackNotification) >= 1; }));

  CameraController::instance().startAutomationSequence(hdrOfShutterSpeed(3));
  ASSERT_TRUE(waitFor([&] { return presenter.count() == 1; }));
  EXPECT_EQ(presenter.shown()[0].message,
            PtpErrors::appendString(platform::localizedString("AutomationStartFailed"), 0xFF41));
  EXPECT_EQ(automation.busyAnswers(), 1);
  const AutomationSequenceProgress p = progress();
  EXPECT_EQ(p.state, AutomationSequenceState::Running);
  EXPECT_EQ(p.hdrTotal, 30);  // still the first sequence's

  CameraController::instance().cancelAutomationSequence();
  ASSERT_TRUE(waitFor([&] { return log.count(kAutomateRemoveFeedbackNotification) == 1; }));
  EXPECT_EQ(progress().state, AutomationSequenceState::Cancelled);
}

TEST_F(AutomationSessionTest, ASequenceTheDeviceCannotFinishEndsFailedWithItsCode) {
  startSession();
  automation.setFailureStatus(0x2019);
  NotificationLog log({kAutomateRemoveFeedbackNotification});
  AutomationSequence s;
  s.timeLapseShots = 10;
  s.interval = 2;
  s.hdrProperty = 0xD102;
  s.hdrStartValue = 0x68;
  s.hdrStep = 3;
  s.hdrShots = 3;
  CameraController::instance().startAutomationSequence(s);
  ASSERT_TRUE(waitFor([&] { return log.count(kAutomateRemoveFeedbackNotification) == 1; }));
  const AutomationSequenceProgress p = progress();
  EXPECT_EQ(p.state, AutomationSequenceState::Failed);
  EXPECT_EQ(p.status, 0x2019);
  EXPECT_EQ(p.flags, 0x03);
  EXPECT_EQ(p.hdrTaken, 1);  // the device failed after its first shot
  ASSERT_TRUE(waitFor([&] { return presenter.count() == 1; }));
  EXPECT_EQ(presenter.shown()[0].style, 2u);
  ASSERT_EQ(automation.requests().size(), 1u);
  EXPECT_EQ(automation.requests()[0].raw.size(), 45u);  // both sections
}

TEST_F(AutomationSessionTest, ATimedBulbGoesOutAsOneBulbShotWithFlagZero) {
  startSession();
  NotificationLog log({kAutomateRemoveFeedbackNotification});
  CameraController::instance().startAutomationSequence(AutomationSequence::timedBulb(30));
  ASSERT_TRUE(waitFor([&] { return log.count(kAutomateRemoveFeedbackNotification) == 1; }));
  EXPECT_EQ(progress().state, AutomationSequenceState::Completed);
  const std::vector<devicesim::SequenceRequest> requests = automation.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw.size(), 23u);
  EXPECT_EQ(requests[0].flag, 0);
  EXPECT_EQ(requests[0].timeLapseShots, 1);
  EXPECT_FLOAT_EQ(requests[0].bulbTime, 30.0f);
  // A time-lapse completion is announced.
  ASSERT_TRUE(waitFor([&] { return presenter.count() == 1; }));
  EXPECT_EQ(presenter.shown()[0].style, 1u);
}

TEST_F(AutomationSessionTest, ASequenceWithoutShotsIsRefusedWithoutReachingTheDevice) {
  startSession();
  CameraController::instance().startAutomationSequence(AutomationSequence{});
  ASSERT_TRUE(waitFor([&] { return presenter.count() == 1; }));
  EXPECT_EQ(presenter.shown()[0].message,
            PtpErrors::appendString(platform::localizedString("AutomationStartFailed"), 0xFF15));
  EXPECT_EQ(progress().state, AutomationSequenceState::Failed);
  EXPECT_EQ(receivedCount("cmd 0xD3"), 0u);
}

// The device's report of a sequence's end (completed, cancelled, failed) only informs: a picture taken on the body
// while the message is on screen lands in the save folder while it is still up.
class AutomationEndMessageTest : public SessionPumpTest {
 protected:
  void SetUp() override {
    SessionPumpTest::SetUp();
    // The main queue's first use comes from this thread, not from a worker of the runner.
    drainMainQueue();
    automation.install(device);
    automation.setPaced(true);
  }
  void TearDown() override {
    presenter.restoreOwnAnswers();
    automation.stop();
    SessionPumpTest::TearDown();
  }

  // The save folder holds a file of exactly these bytes under a name of its own. A download's temporary file (a name
  // that begins with a dot) holds them whole before it is renamed: taken for the picture, it let the wait end on it,
  // and the wait's last look, reading the folder as the file was renamed, found neither name.
  bool saveFolderHolds(const std::vector<uint8_t>& bytes) const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(save, ec))
      if (e.path().filename().string().rfind('.', 0) != 0 && e.is_regular_file(ec) && readFile(e.path()) == bytes)
        return true;
    return false;
  }

  // A session whose every new picture is downloaded into the save folder, the camera's events followed.
  void startDownloadingSession() {
    defaults().setInteger(3, "AutoViewImages");
    downloadImages = true;
    NotificationLog log({kSessionStartedNotification});
    startSession(log);
    platform::mainQueue().sync([] {
      CameraController::instance().checkSession();
      startCameraEventDispatch();
    });
  }

  // Starts a time-lapse of `shots` (paced: each waits for releaseShots); true once the device has the request.
  bool startTimeLapse(uint16_t shots) {
    AutomationSequence timeLapse;
    timeLapse.timeLapseShots = shots;
    timeLapse.interval = 3;
    const size_t requests = automation.requests().size();
    CameraController::instance().startAutomationSequence(timeLapse);
    return waitFor([&] { return automation.requests().size() == requests + 1; });
  }

  // One shot of a time-lapse whose shots make no picture by themselves: its report handled, then its picture taken.
  // A picture read before its shot's report is the shot's only within a window that the test scale shrinks to a
  // time a loaded machine can exceed: the tests that count a run's pictures take them in this order.
  bool shootForRun(uint16_t shot) {
    automation.releaseShots(1);
    if (!waitFor([&] { return CameraController::instance().automationProgress().timeLapseTaken >= shot; })) return false;
    canon->shootOnCamera(1);
    return true;
  }

  // The first message shown that begins with `start`, if any.
  std::optional<std::string> messageStartingWith(const std::string& start) const {
    for (const session_testing::ShownAlert& shown : presenter.shown())
      if (shown.message.rfind(start, 0) == 0) return shown.message;
    return std::nullopt;
  }

  devicesim::AutomationDevice automation;
};

TEST_F(AutomationEndMessageTest, APictureTakenOnTheBodyLandsWhileTheEndOfASequenceIsOnScreen) {
  AutomationSequence timeLapse;
  timeLapse.timeLapseShots = 3;
  timeLapse.interval = 3;
  AutomationSequence bracket;
  bracket.hdrProperty = 0xD102;  // the Canon shutter speed
  bracket.hdrStartValue = 0x68;
  bracket.hdrStep = 3;
  bracket.hdrShots = 5;
  struct Case {
    const char* what;
    AutomationSequence sequence;
    int shots;             // the device's shots before the end
    bool cancel;           // then the user's cancel
    uint16_t failure;      // or the device fails after its first shot with this status (0: none)
    uint64_t style;
    std::string message;
  };
  // The device's shots make no picture here: each end says that none of its pictures is saved.
  const Case cases[] = {
      {"a time-lapse of 3 completed", timeLapse, 3, false, 0, 1,
       platform::localizedString("SuccessfullyCompleted") + " intervalometer. Pictures not saved yet: 3 of 3."},
      {"an HDR bracket cancelled", bracket, 1, true, 0, 0, "Automation Cancelled. Pictures not saved yet: 1 of 1."},
      {"a time-lapse failed", timeLapse, 1, false, 0x2019, 2,
       PtpErrors::appendString(platform::localizedString("FailedToComplete") + " intervalometer. ", 0x2019) +
           " Pictures not saved yet: 1 of 1."},
  };

  startDownloadingSession();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    automation.setFailureStatus(c.failure);
    const size_t requests = automation.requests().size();
    // While the message is up: a picture taken on the body, and whether it landed with the message still on
    // screen. Then the user closes it.
    bool answered = false, landed = false, upAfter = false;
    size_t taken = 0;
    presenter.answer = [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.message == c.message && !answered) {
        const size_t before = canon->captured().size();
        canon->shootOnCamera(1);
        const std::vector<uint32_t> captured = canon->captured();
        taken = captured.size() - before;
        landed = taken == 1 && waitFor([&] { return saveFolderHolds(*canon->object(captured.back())->bytes); });
        upAfter = shown.window && shown.window->isVisible();
        answered = true;
      }
      alert.okAction(alert.oOkButton);
    };
    CameraController::instance().startAutomationSequence(c.sequence);
    ASSERT_TRUE(waitFor([&] { return automation.requests().size() == requests + 1; }));
    automation.releaseShots(c.shots);
    if (c.cancel) {
      ASSERT_TRUE(waitFor([&] { return automation.shotsTaken() == c.shots; }));
      CameraController::instance().cancelAutomationSequence();
    }
    ASSERT_TRUE(waitFor([&] { return answered; })) << "no message \"" << c.message << "\"";
    presenter.restoreOwnAnswers();
    EXPECT_EQ(presenter.shown().back().style, c.style);
    EXPECT_EQ(taken, 1u) << "the body's picture";
    EXPECT_TRUE(landed) << "the picture waited in the camera for the message to be closed";
    EXPECT_TRUE(upAfter) << "the message left the screen before the user closed it";
    // Whatever was still on its way lands before the next case.
    ASSERT_TRUE(waitFor([&] { return downloadsDone + downloadsFailed == downloadsStarted; }));
    ASSERT_TRUE(automation.waitUntilIdle(std::chrono::seconds(20)));
    waitForSessionWork();
  }
}

// A run whose pictures all landed ends saying nothing more: the pictures saved are told from those still to come.
TEST_F(AutomationEndMessageTest, TheEndOfARunWhosePicturesLandedSaysNothingMore) {
  startDownloadingSession();
  ASSERT_TRUE(startTimeLapse(5));
  for (uint16_t shot = 1; shot <= 2; ++shot) {
    ASSERT_TRUE(shootForRun(shot));
    ASSERT_TRUE(waitFor([&] { return automation.shotsTaken() == shot && canon->captured().size() == size_t(shot); }));
    const std::vector<uint8_t> bytes = *canon->object(canon->captured().back())->bytes;
    ASSERT_TRUE(waitFor([&] { return saveFolderHolds(bytes); })) << "picture " << shot;
  }
  ASSERT_TRUE(waitFor([] { return CameraController::instance().pendingObjects().empty(); }));
  CameraController::instance().cancelAutomationSequence();
  ASSERT_TRUE(waitFor([&] { return presenter.sawMessage("Automation Cancelled."); }))
      << (presenter.shown().empty() ? std::string() : presenter.shown().back().message);
  ASSERT_TRUE(automation.waitUntilIdle(std::chrono::seconds(20)));
  waitForSessionWork();
}

// A time-lapse into a full folder: its end says how many of its pictures are not saved (none of them is), and opens
// beside the notice that pictures were not saved, never over it.
TEST_F(AutomationEndMessageTest, TheEndOfARunIntoAFullFolderCountsItsPicturesNotSavedBesideTheNotice) {
  startDownloadingSession();
  const auto full = failCacheWritesUnder(save, ENOSPC);
  automation.setShutter([this] { canon->shootOnCamera(1); });  // each shot a picture on the body
  presenter.answer = [](JW_Alert&, const session_testing::ShownAlert&) {};  // the user leaves the messages up
  const auto shownStartingWith = [this](const std::string& start) -> std::optional<session_testing::ShownAlert> {
    for (const session_testing::ShownAlert& shown : presenter.shown())
      if (shown.message.rfind(start, 0) == 0) return shown;
    return std::nullopt;
  };

  ASSERT_TRUE(startTimeLapse(4));
  // The first picture is not saved, and the user is told.
  automation.releaseShots(1);
  ASSERT_TRUE(waitFor([&] { return shownStartingWith("Pictures could not be saved").has_value(); }));
  automation.releaseShots(3);
  const std::string end = platform::localizedString("SuccessfullyCompleted") + " intervalometer.";
  ASSERT_TRUE(waitFor([&] { return shownStartingWith(end).has_value(); }));
  const session_testing::ShownAlert endShown = *shownStartingWith(end);
  EXPECT_EQ(endShown.message, end + " Pictures not saved yet: 4 of 4.");
  const session_testing::ShownAlert notice = *shownStartingWith("Pictures could not be saved");
  ASSERT_FALSE(notice.window.isNull());
  ASSERT_FALSE(endShown.window.isNull());
  EXPECT_TRUE(notice.window->isVisible()) << "the notice is still up";
  EXPECT_TRUE(endShown.window->isVisible());
  EXPECT_FALSE(endShown.window->frameGeometry().intersects(notice.window->frameGeometry()))
      << "the end of the run covers the notice";
  auto* noticeAlert = qobject_cast<JW_Alert*>(notice.window->windowController());
  ASSERT_NE(noticeAlert, nullptr);
  EXPECT_EQ(noticeAlert->oInformationTextField->text().toStdString(), notice.message) << "the notice says its own text";
  ASSERT_TRUE(automation.waitUntilIdle(std::chrono::seconds(20)));
  presenter.restoreOwnAnswers();
  waitForSessionWork();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(save, ec))
    EXPECT_TRUE(e.path().filename().string().rfind('.', 0) == 0) << "saved in a full folder: " << e.path();
}

// The folder takes the picture taken on the body during a time-lapse, and none of the run's own: the end counts the
// run's three pictures as not saved, and the body's, saved, makes up for none of them.
TEST_F(AutomationEndMessageTest, TheEndCountsTheRunsOwnPicturesNotOneTakenOnTheBody) {
  startDownloadingSession();
  struct Taken {
    std::mutex mutex;
    std::set<std::string> names;
  };
  auto onTheBody = std::make_shared<Taken>();
  objCacheSetWriteHook([inside = save + "/", onTheBody](const std::string& path) {
    if (path.compare(0, inside.size(), inside) != 0) return 0;
    std::lock_guard<std::mutex> lock(onTheBody->mutex);
    return onTheBody->names.count(std::filesystem::path(path).filename().string()) ? 0 : ENOSPC;
  });
  ASSERT_TRUE(startTimeLapse(3));
  ASSERT_TRUE(shootForRun(1));
  ASSERT_TRUE(waitFor([] { return CameraController::instance().imagesNotSaved().size() == 1; }));

  // Between the run's shots, one on the body; the run's next report comes well after it.
  canon->shootOnCamera(1);
  const std::optional<devicesim::SimObject> body = canon->object(canon->captured().back());
  ASSERT_TRUE(body);
  {
    std::lock_guard<std::mutex> lock(onTheBody->mutex);
    onTheBody->names.insert(body->name);
  }
  ASSERT_TRUE(waitFor([&] { return saveFolderHolds(*body->bytes); }));
  const auto later = std::chrono::steady_clock::now() + engineWait(kRunPictureBeforeReport);
  ASSERT_TRUE(waitFor([&] { return std::chrono::steady_clock::now() > later; }));
  ASSERT_TRUE(shootForRun(2));
  ASSERT_TRUE(shootForRun(3));

  const std::string end = platform::localizedString("SuccessfullyCompleted") + " intervalometer.";
  ASSERT_TRUE(waitFor([&] { return messageStartingWith(end).has_value(); }));
  EXPECT_EQ(*messageStartingWith(end), end + " Pictures not saved yet: 3 of 3.");
  ASSERT_TRUE(automation.waitUntilIdle(std::chrono::seconds(20)));
  waitForSessionWork();
}

// The run's last picture is announced only after the device reported the end (the camera stored it late): the end
// waits for it, and says nothing more once it landed. Counted at the end's report, it named as not saved the last
// picture and the others still on their way.
TEST_F(AutomationEndMessageTest, TheEndWaitsForTheLastPictureAnnouncedAfterIt) {
  NotificationLog log({kAutomateRemoveFeedbackNotification});
  startDownloadingSession();
  ASSERT_TRUE(startTimeLapse(3));
  ASSERT_TRUE(shootForRun(1));
  ASSERT_TRUE(shootForRun(2));
  automation.releaseShots(1);
  ASSERT_TRUE(waitFor([&] { return log.count(kAutomateRemoveFeedbackNotification) == 1; }));
  canon->shootOnCamera(1);  // the last shot's picture

  const std::string end = platform::localizedString("SuccessfullyCompleted") + " intervalometer.";
  ASSERT_TRUE(waitFor([&] { return messageStartingWith(end).has_value(); }));
  EXPECT_EQ(*messageStartingWith(end), end);
  for (uint32_t handle : canon->captured())
    EXPECT_TRUE(saveFolderHolds(*canon->object(handle)->bytes)) << "picture " << handle;
  ASSERT_TRUE(automation.waitUntilIdle(std::chrono::seconds(20)));
  waitForSessionWork();
}

}  // namespace
