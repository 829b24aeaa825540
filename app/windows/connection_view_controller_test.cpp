// The connection window: its state machine row by row (statuses posted as the session controller posts them, the
// session's steps recorded), the tripod offer, the missing-camera report asked of the device off the main thread,
// and whole connections against the stand-in device: Connect pressed, a session, a lost link reconnected.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <thread>

#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/connection_state_machine.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/status_bar_view_controller.h"
#include "app/windows/tether_window_controller.h"
#include "app/windows/tripod_window_controller.h"
#include "app/windows/window_test_support.h"
#include "app/windows/window_timing.h"
#include "guitest/gui_test.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/testing/manual_time_source.h"
#include "platform/ui/time_source.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "session/utilities.h"
#include "widgets/jw_alert.h"
#include "widgets/sy_flat_button.h"

namespace {

using platform::defaults;

// A status as the session posts it on its own (a lost link), or as the answer to a step of attempt `attempt`.
void postStatus(int32_t status, uint64_t attempt = 0) {
  platform::ValueDictionary info;
  if (attempt != 0) info[kConnectionAttemptKey] = platform::Value(attempt);
  platform::NotificationCenter::defaultCenter().postNotificationName(kVorlaxentConnectionStatusNotification,
                                                                     platform::Value(status), info);
}

// The session controller and the device as the state machine sees them: every step recorded with the attempt that
// asked for it, the device's answers as the test sets them.
class RecordingSession : public ConnectionSession {
 public:
  std::atomic<int> dialled{0}, askedForCamera{0}, sessionsStarted{0}, linksClosed{0};
  std::atomic<uint64_t> lastAttempt{0}, droppedUpTo{0};
  std::atomic<bool> tripodHead{false};
  // While set, the device takes its time over the USB port report (the worker waits).
  std::atomic<bool> holdReport{false};
  std::atomic<int> reportsAsked{0};
  std::optional<std::string> usbReport;
  void connectToVorlaxent(uint64_t attempt) override {
    lastAttempt = attempt;
    ++dialled;
  }
  void connectToCamera(uint64_t attempt) override {
    lastAttempt = attempt;
    ++askedForCamera;
  }
  void startSession(uint64_t attempt) override {
    lastAttempt = attempt;
    ++sessionsStarted;
  }
  void dropAttempts(uint64_t attempt) override { droppedUpTo = attempt; }
  void toggleHostMode(bool) override {}
  bool tripodHeadAnswers() override { return tripodHead; }
  std::optional<std::string> usbPortReport() override {
    ++reportsAsked;
    while (holdReport) std::this_thread::yield();
    ++reportsDone;
    return usbReport;
  }
  ~RecordingSession() override {
    holdReport = false;
    while (reportsDone != reportsAsked) std::this_thread::yield();
  }
  std::atomic<int> reportsDone{0};
  bool isKnownModel(const std::string& model) override { return model == "Canon EOS R5"; }
  void closeLink() override { ++linksClosed; }
  // The answer to the last step asked for.
  void answer(int32_t status) const { postStatus(status, lastAttempt); }
};

class ConnectionViewTest : public guitest::GuiTest {
 protected:
  // The program's alerts shown so far (the presenter also sees windows and the help popover go up).
  std::vector<session_testing::ShownAlert> shownAlerts() { return window_testing::programAlerts(alerts()); }
  size_t alertCount() { return shownAlerts().size(); }

  void SetUp() override {
    GuiTest::SetUp();
    // Help texts are read as a user would: the help button pressed before OK.
    alerts().answer = [this](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (alert.oHelpButton && !alert.oHelpButton->isHidden()) {
        alert.helpAction(alert.oHelpButton);
        helps_.push_back(alert.oHelpTextField->text().toStdString());
      } else {
        helps_.push_back("");
      }
      if (shown.cancelText == "Exit" && declineOffer_) {
        alert.cancelAction(alert.oCancelButton);
      } else {
        alert.okAction(alert.oOkButton);
      }
    };
  }
  std::vector<std::string> helps_;
  bool declineOffer_ = false;
};

TEST_F(ConnectionViewTest, EveryStatusMovesTheStateAsTheTableSays) {
  enum Step { Press = -1 };
  struct Row {
    const char* name;
    std::vector<int> before;  // statuses posted (or Press: the Connect button) to reach the state
    int32_t status;
    bool autoReconnect;
    bool tripodHead;
    std::optional<std::string> usbReport;
    std::string message;  // empty: none
    std::string help;
    bool modal;
    int32_t state;
    int askedForCamera, sessionsStarted;
    bool reconnect;
  };
  const std::string wifi = connection_texts::wifiHelp(), camera = connection_texts::cameraHelp();
  const std::string unable = "Unable to connect to Vorlaxent. Please join the Vorlaxent WiFi network in your "
                             "computer's network settings";
  const std::string firmware = "Camera may be supported, but a Vorlaxent firmware update may be required. This can be "
                               "done in the System section of the Vorlaxent 2 app settings.";
  const std::vector<Row> rows = {
      // A failed session start: the device and its camera were there, and the fault passes. The session controller
      // has said why; reconnecting, the view adds nothing and tries again.
      {"0: a start failed, reconnecting", {5}, 0, true, false, {}, "", "", false, 0, 0, 0, true},
      {"0: a first Connect's start failed, reconnecting", {Press, 3, 5}, 0, true, false, {}, "", "", false, 0, 0, 0, true},
      {"0: the camera found again, its start failed", {5, 3, 5}, 0, true, false, {}, "", "", false, 0, 0, 0, true},
      {"0: a start failed, no reconnecting", {5}, 0, false, false, {}, "Unknown Connection Status", "", true, 0, 0, 0, false},
      {"2 after Connect: never retried", {Press}, 2, true, false, {}, unable, wifi, true, 2, 0, 0, false},
      {"2 again in 2: nothing", {}, 2, true, false, {}, "", "", false, 2, 0, 0, false},
      {"2 in a session, reconnecting", {5}, 2, true, false, {}, "Connection to Vorlaxent lost.", "", false, 2, 0, 0, true},
      {"2 in a session, no reconnecting", {5}, 2, false, false, {}, "Connection to Vorlaxent lost.", "", true, 2, 0, 0, false},
      {"3: the camera asked for", {}, 3, true, false, {}, "", "", false, 4, 1, 0, false},
      {"3 in a session: looked for again", {5}, 3, true, false, {}, "", "", false, 4, 1, 0, false},
      {"no camera, a known model", {Press, 3}, 3, true, false, "Canon EOS R5", firmware, "", true, 3, 0, 0, false},
      {"no camera, an unknown model", {Press, 3}, 3, true, false, "Leica M11", "Camera not connected.", camera, true, 3, 0, 0, false},
      {"no camera, the report fails", {Press, 3}, 3, true, false, {}, "Camera not connected.", camera, true, 3, 0, 0, false},
      {"camera lost, reconnecting", {5, 3}, 3, true, true, {}, "Camera not connected.", "", false, 3, 0, 0, true},
      {"camera lost, no reconnecting", {5, 3}, 3, false, true, {}, "Camera not connected.", camera, true, 3, 0, 0, false},
      {"5: the session started", {}, 5, true, false, {}, "", "", false, 5, 0, 1, false},
      {"4: the view's own state", {}, 4, true, false, {}, "", "", false, 4, 0, 0, false},
      {"7: kept as it is", {}, 7, true, false, {}, "", "", false, 7, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingSession session;
    ScopedConnectionSession recording(session);
    session.tripodHead = row.tripodHead;
    session.usbReport = row.usbReport;
    defaults().setBool(row.autoReconnect, "AutoReconnect");
    Utilities::setCurrentConnectionStatus(0);
    ConnectionViewController view(nullptr);
    view.view();
    for (int step : row.before) {
      if (step == Press) {
        view.connectAction();
      } else {
        postStatus(step);
      }
    }
    settle();
    const size_t shownBefore = alertCount();
    helps_.clear();
    const int asked = session.askedForCamera, started = session.sessionsStarted;

    postStatus(row.status);
    if (!row.message.empty()) {
      ASSERT_TRUE(waitUntil([&] { return alertCount() > shownBefore; }));
    }
    settle();

    const std::vector<session_testing::ShownAlert> shown = shownAlerts();
    if (row.message.empty()) {
      EXPECT_EQ(shown.size(), shownBefore) << shown.back().message;
    } else {
      ASSERT_EQ(shown.size(), shownBefore + 1);
      EXPECT_EQ(shown.back().title, "Error");
      EXPECT_EQ(shown.back().message, row.message);
      EXPECT_EQ(shown.back().modal, row.modal);
      if (row.modal) {
        EXPECT_EQ(helps_, std::vector<std::string>{row.help});
      }
    }
    EXPECT_EQ(view.currentConnectionStatus(), row.state);
    EXPECT_EQ(Utilities::currentConnectionStatus(), row.state);
    EXPECT_EQ(session.askedForCamera - asked, row.askedForCamera);
    EXPECT_EQ(session.sessionsStarted - started, row.sessionsStarted);
    EXPECT_EQ(view.isReconnectPending(), row.reconnect);
    EXPECT_EQ(view.runsAutoReconnect(), row.reconnect);
    harness().closeWindows();
  }
}

TEST_F(ConnectionViewTest, AScheduledReconnectionDialsOnceAndNotAfterConnectIsPressed) {
  // The window's clock stands still until the test moves it: "nothing more is dialled" is checked past the time
  // another attempt would have taken, however slow the machine.
  auto clock = std::make_shared<platform::testing::ManualTimeSource>();
  platform::ScopedTimeSource timers(clock);
  RecordingSession session;
  ScopedConnectionSession recording(session);
  ConnectionViewController view(nullptr);
  view.view();
  postStatus(5);
  postStatus(2);  // lost: shown for a while, the device called again 6 s later
  postStatus(0);  // a second message while the first attempt waits
  EXPECT_TRUE(view.isReconnectPending());
  clock->advance(reconnectDelayAfter(0));
  EXPECT_EQ(session.dialled, 1);
  clock->advance(4 * reconnectDelayAfter(1));
  settle();
  EXPECT_EQ(session.dialled, 1) << "two messages dialled twice";

  // Connect pressed while an attempt waits: the attempt does nothing.
  postStatus(5, session.lastAttempt);
  postStatus(2);
  ASSERT_TRUE(view.isReconnectPending());
  view.connectAction();
  EXPECT_EQ(session.dialled, 2);
  clock->advance(4 * reconnectDelayAfter(1));
  settle();
  EXPECT_EQ(session.dialled, 2);
}

TEST_F(ConnectionViewTest, AutomaticReconnectionGoesOnBackingOffUntilStopped) {
  // The waits: the first few at the message's pace, then doubling up to half a minute.
  const std::pair<int, double> waits[] = {{0, 6}, {1, 6}, {3, 6}, {4, 12}, {5, 24}, {6, 30}, {40, 30}};
  for (const auto& [made, seconds] : waits) EXPECT_DOUBLE_EQ(reconnectDelayAfter(made), seconds) << made;

  auto clock = std::make_shared<platform::testing::ManualTimeSource>();
  platform::ScopedTimeSource timers(clock);
  RecordingSession session;
  ScopedConnectionSession recording(session);
  ConnectionViewController view(nullptr);
  view.view();
  QLabel* status = view.oReconnectStatusLabel;
  QPushButton* stop = view.oStopReconnectButton;
  ASSERT_NE(status, nullptr);
  ASSERT_NE(stop, nullptr);
  EXPECT_TRUE(status->isHidden());
  EXPECT_TRUE(stop->isHidden());
  // What earlier tests of this program left owed counts too (every camera's pictures are counted).
  const size_t before = CameraController::instance().imagesNotSaved().size();
  const auto waiting = [&](size_t owed) {
    const size_t count = before + owed;
    if (count == 0) return QString();
    return QString::fromUtf8(" \u00b7 %1 not saved yet").arg(count);
  };
  postStatus(5);
  postStatus(2);  // lost
  EXPECT_FALSE(status->isHidden());
  EXPECT_FALSE(stop->isHidden());
  EXPECT_EQ(status->text(), QString::fromUtf8("Reconnecting\u2026 (attempt 1)") + waiting(0));
  // Each attempt whose link fails again (the device still away), or whose session start fails, leads to the next;
  // the line says, beside the attempt, how many pictures are not saved yet.
  const auto owe = [&](uint32_t handle) {
    window_testing::owePicture(handle, ENOSPC, harness().saveFolder());
    settle();
  };
  for (int attempt = 1; attempt <= 3; ++attempt) {
    clock->advance(reconnectDelayAfter(attempt - 1));
    ASSERT_EQ(session.dialled, attempt);
    EXPECT_EQ(view.reconnectAttempts(), attempt);
    if (attempt == 2) {
      session.answer(3);
      session.answer(5);
      session.answer(0);  // the session start failed
    } else {
      session.answer(2);
    }
    EXPECT_TRUE(view.isReconnectPending()) << attempt;
    if (attempt < 3) owe(static_cast<uint32_t>(0x30000 + 4 * before + attempt));  // none of them owed before
    EXPECT_EQ(status->text(),
              QString::fromUtf8("Reconnecting\u2026 (attempt %1)%2").arg(attempt + 1).arg(waiting(attempt < 3 ? attempt : 2)));
  }
  // Stop: nothing more is dialled and the status goes.
  stop->click();  // the view is in no window here
  EXPECT_FALSE(view.isReconnectPending());
  EXPECT_FALSE(view.runsAutoReconnect());
  EXPECT_TRUE(status->isHidden());
  EXPECT_TRUE(stop->isHidden());
  clock->advance(4 * window_timing::kReconnectDelayLongest);  // past any further attempt
  settle();
  EXPECT_EQ(session.dialled, 3);
}

// While the program reconnects by itself, its status takes the place of the hint to join the device's network and
// press Connect; the hint is back once the reconnection ends, stopped or with a session.
TEST_F(ConnectionViewTest, TheJoinHintMakesWayForTheReconnectionStatus) {
  RecordingSession session;
  ScopedConnectionSession recording(session);
  ConnectionViewController view(nullptr);
  view.view();
  ASSERT_NE(view.oHintLabel, nullptr);
  EXPECT_TRUE(view.oHintLabel->text().startsWith("Join the Vorlaxent's WiFi network"));
  EXPECT_FALSE(view.oHintLabel->isHidden());
  for (bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "a session again");
    postStatus(5);
    postStatus(2);  // lost: reconnecting
    ASSERT_TRUE(view.runsAutoReconnect());
    EXPECT_TRUE(view.oHintLabel->isHidden());
    EXPECT_FALSE(view.oReconnectStatusLabel->isHidden());
    if (stopped) {
      view.oStopReconnectButton->click();
    } else {
      ASSERT_TRUE(waitUntil([&] { return session.dialled > 0 && !view.isReconnectPending(); }));
      EXPECT_TRUE(view.oHintLabel->isHidden()) << "while the attempt dials";
      const int started = session.sessionsStarted;
      postStatus(3);
      postStatus(5);
      view.sessionStartedNotification();
      EXPECT_EQ(session.sessionsStarted, started + 1);
    }
    EXPECT_FALSE(view.runsAutoReconnect());
    EXPECT_FALSE(view.oHintLabel->isHidden());
    EXPECT_TRUE(view.oReconnectStatusLabel->isHidden());
    EXPECT_TRUE(view.oStopReconnectButton->isHidden());
  }
  harness().closeWindows();
}

// With "AutoReconnect" turned off while an automatic attempt runs, the failure it reports is shown as an error and
// ends the reconnection: no "Reconnecting…" and Stop left up with nothing to come.
TEST_F(ConnectionViewTest, AFailureOfAnAttemptWithTheSettingOffEndsTheReconnection) {
  auto clock = std::make_shared<platform::testing::ManualTimeSource>();
  platform::ScopedTimeSource timers(clock);
  RecordingSession session;
  ScopedConnectionSession recording(session);
  ConnectionViewController view(nullptr);
  view.view();
  postStatus(5);
  postStatus(2);  // lost: shown for a while and called again
  clock->advance(reconnectDelayAfter(0));
  ASSERT_EQ(session.dialled, 1);
  defaults().setBool(false, "AutoReconnect");
  const size_t before = alertCount();
  session.answer(0);
  ASSERT_TRUE(waitUntil([&] { return alertCount() > before; }));
  EXPECT_EQ(shownAlerts().back().message, "Unknown Connection Status");
  EXPECT_TRUE(shownAlerts().back().modal);
  EXPECT_FALSE(view.runsAutoReconnect());
  EXPECT_FALSE(view.isReconnectPending());
  EXPECT_TRUE(view.oReconnectStatusLabel->isHidden());
  EXPECT_TRUE(view.oStopReconnectButton->isHidden());
  EXPECT_FALSE(view.oHintLabel->isHidden());
  clock->advance(4 * window_timing::kReconnectDelayLongest);  // past any further attempt
  settle();
  EXPECT_EQ(session.dialled, 1);
}

// Stop pressed while an attempt is already on its way: the session is told the attempt is given up (it reports
// nothing more of it), a link the attempt has opened is closed at once (a session start on its way is let go by the
// session when it returns), nothing is reported, and the window is idle; the next Connect is handled as ever.
TEST_F(ConnectionViewTest, StopWinsOverAnAttemptAlreadyDialling) {
  const struct {
    const char* name;
    std::vector<int32_t> before;  // the attempt's statuses before Stop
    int askedForCamera, sessionsStarted, linksClosed;
  } rows[] = {
      {"the device is dialled", {}, 0, 0, 0},
      {"the camera is asked for", {3}, 1, 0, 1},
      {"the session is starting", {3, 5}, 1, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingSession session;
    ScopedConnectionSession recording(session);
    ConnectionViewController view(nullptr);
    view.view();
    postStatus(5);  // a session (its start asked for)
    postStatus(2);  // lost: called again after a while
    session.sessionsStarted = 0;
    ASSERT_TRUE(waitUntil([&] { return session.dialled == 1; }));
    for (int32_t status : row.before) session.answer(status);
    const size_t alertsBefore = alertCount();
    const uint64_t stopped = session.lastAttempt;
    view.oStopReconnectButton->click();
    EXPECT_EQ(session.droppedUpTo, stopped) << "the session is told the attempt was given up";
    settle();
    EXPECT_EQ(session.askedForCamera, row.askedForCamera);
    EXPECT_EQ(session.sessionsStarted, row.sessionsStarted);
    EXPECT_EQ(session.linksClosed, row.linksClosed);
    EXPECT_EQ(view.sessionWindowController(), nullptr);
    EXPECT_EQ(view.currentConnectionStatus(), kConnectionStatusLinkFailed);
    EXPECT_EQ(Utilities::currentConnectionStatus(), kConnectionStatusLinkFailed);
    EXPECT_FALSE(view.runsAutoReconnect());
    EXPECT_FALSE(view.oHintLabel->isHidden());
    EXPECT_TRUE(view.oReconnectStatusLabel->isHidden());
    EXPECT_EQ(alertCount(), alertsBefore) << shownAlerts().back().message;
    // The next status is the window's own again: a new Connect goes on as ever.
    view.connectAction();
    EXPECT_NE(session.lastAttempt, stopped);
    session.answer(3);
    EXPECT_EQ(session.askedForCamera, row.askedForCamera + 1);
    EXPECT_EQ(session.dialled, 2);
    harness().closeWindows();
  }
}

// Stop pressed while the device is asked why no camera answered: no answer is awaited any more, so the next status
// of the session's own (here an unknown one) is shown as ever, without a Connect first.
TEST_F(ConnectionViewTest, StopWhileTheMissingCameraIsAskedLeavesNoStatusSwallowed) {
  RecordingSession session;
  ScopedConnectionSession recording(session);
  session.holdReport = true;
  ConnectionViewController view(nullptr);
  view.view();
  postStatus(5);
  postStatus(2);  // lost: called again after a while
  ASSERT_TRUE(waitUntil([&] { return session.dialled == 1; }));
  session.answer(3);  // the device answers: the camera is asked for
  session.answer(3);  // no camera: the device is asked why, on a worker
  ASSERT_TRUE(waitUntil([&] { return session.reportsAsked == 1; }));
  const size_t alertsBefore = alertCount();
  view.oStopReconnectButton->click();
  EXPECT_EQ(session.linksClosed, 1);
  session.holdReport = false;  // the answer comes, too late to show
  ASSERT_TRUE(waitUntil([&] { return session.reportsDone == 1; }));
  settle();
  EXPECT_EQ(alertCount(), alertsBefore) << shownAlerts().back().message;
  EXPECT_FALSE(view.checksCameraStatus());

  defaults().setBool(false, "AutoReconnect");  // said as an error that stays, not in passing
  postStatus(0);
  ASSERT_TRUE(waitUntil([&] { return alertCount() > alertsBefore; })) << "the status was swallowed";
  EXPECT_EQ(shownAlerts().back().message, "Unknown Connection Status");
  EXPECT_EQ(view.currentConnectionStatus(), kConnectionStatusUnknown);
  harness().closeWindows();
}

TEST_F(ConnectionViewTest, TheTripodOfferOpensTheTripodWindowOrLeavesEverythingAsItWas) {
  RecordingSession session;
  ScopedConnectionSession recording(session);
  session.tripodHead = true;
  for (bool take : {true, false}) {
    SCOPED_TRACE(take ? "Use Tripod" : "Exit");
    declineOffer_ = !take;
    ConnectionViewController view(nullptr);
    view.view();
    view.connectAction();
    postStatus(3);
    const size_t before = alertCount();
    const int32_t applicationWide = Utilities::currentConnectionStatus();
    postStatus(3);
    ASSERT_TRUE(waitUntil([&] { return alertCount() > before; }));
    settle();
    // The offer is the first alert since; the tripod panel may follow it with its own (this session has no device).
    const session_testing::ShownAlert offer = shownAlerts().at(before);
    EXPECT_EQ(offer.style, 1u);
    EXPECT_EQ(offer.title, platform::localizedString("ShowTripodOnlyTitle"));
    EXPECT_EQ(offer.message, platform::localizedString("ShowTripodOnlyMessage"));
    EXPECT_EQ(offer.okText, "Use Tripod");
    EXPECT_EQ(offer.cancelText, "Exit");
    EXPECT_EQ(view.currentConnectionStatus(), 4);
    EXPECT_EQ(Utilities::currentConnectionStatus(), applicationWide) << "the application-wide status is left as it was";
    DocumentWindowController* opened = view.sessionWindowController();
    EXPECT_EQ(opened != nullptr && qobject_cast<TripodWindowController*>(opened) != nullptr, take);
    if (take) {
      EXPECT_TRUE(opened->window()->isVisible());
    }
    harness().closeWindows();
  }
}

TEST_F(ConnectionViewTest, TheMissingCameraIsAskedOfTheDeviceOffTheMainThread) {
  guitest::CameraRig& rig = harness().prepareCamera(std::shared_ptr<devicesim::Camera>());  // a device, no camera
  rig.commands().setUsbPortReport(std::string("Canon EOS R5"));
  // The device takes its time over the report.
  rig.device().setCommandDelay(0xD7, std::chrono::milliseconds(1500));
  rig.tripod().setAttached(false);
  harness().appDelegate().loadMainWindow();
  platform::Window* window = harness().appDelegate().window();
  harness().appDelegate().connectionWindowController()->showWindow();
  ASSERT_TRUE(guitest::showWindow(window));

  // The main loop's longest pause while the device is asked.
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  beat.start(5);
  ASSERT_TRUE(guitest::click(window, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] { return alertCount() > 0; }));
  beat.stop();
  EXPECT_EQ(shownAlerts().back().message,
            "Camera may be supported, but a Vorlaxent firmware update may be required. This can be done in the System "
            "section of the Vorlaxent 2 app settings.");
  EXPECT_EQ(rig.commandCount(0xD7), 1u);
  EXPECT_LT(longest, 700) << "the main loop waited for the device";
  EXPECT_EQ(rig.statuses(), (std::vector<int32_t>{kConnectionStatusDeviceConnected, kConnectionStatusDeviceConnected}));
}

std::vector<CameraWindowController*> cameraWindows(AppDelegate& delegate) {
  std::vector<CameraWindowController*> out;
  for (platform::WindowController* c : delegate.adoptedWindowControllers())
    if (auto* camera = qobject_cast<CameraWindowController*>(c); camera && camera->window()->isVisible()) out.push_back(camera);
  return out;
}

class ConnectionEndToEndTest : public ConnectionViewTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConnectionEndToEndTest, ConnectStartsTheSessionAndALostLinkIsReconnected) {
  guitest::CameraRig& rig = harness().prepareCamera(GetParam());
  ASSERT_EQ(rig.error(), "");
  AppDelegate& delegate = harness().appDelegate();
  platform::Window* main = window_testing::showConnectionWindow(delegate);
  ASSERT_NE(main, nullptr);
  session_testing::NotificationLog log({kSessionStartedNotification, kHostModeUpdateNotification});

  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 1));
  ASSERT_TRUE(waitUntil([&] { return cameraWindows(delegate).size() == 1; }));
  // Nikon and Fujifilm bodies get the host-mode setting as the window opens: that exchange ends first.
  const std::string vendor = GetParam();
  if (vendor == "nikon" || vendor == "fuji") {
    ASSERT_TRUE(waitForPosts(log, kHostModeUpdateNotification, 1));
  }
  EXPECT_EQ(rig.statuses(), (std::vector<int32_t>{3, 5}));
  EXPECT_FALSE(main->isVisible()) << "the connection window makes way for the camera window";
  EXPECT_EQ(cameraWindows(delegate).front()->window()->windowTitle().toStdString(), "Vorlaxent 2: 127.0.0.1");
  EXPECT_EQ(alertCount(), 0u) << shownAlerts().front().message;
  // The status bar's first look at the device's card has its answer: a link dropped while it waits fails that read
  // too, and its alert would come before the loss's.
  StatusBarViewController* bar = cameraWindows(delegate).front()->statusBarViewController();
  ASSERT_TRUE(waitUntil([&] { return !bar->oVorlaxentSdCardNumShotsTextField->text().isEmpty(); }));

  // The device drops the link: the camera window closes, the loss is shown for a while, the device is called
  // again and a new session opens a new camera window.
  ASSERT_TRUE(defaults().boolForKey("AutoReconnect"));
  rig.device().dropClient();
  ASSERT_TRUE(waitUntil([&] { return alertCount() > 0; }));
  EXPECT_EQ(shownAlerts().front().message, "Connection to Vorlaxent lost.");
  EXPECT_FALSE(shownAlerts().front().modal);
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] { return cameraWindows(delegate).size() == 1; }));
  EXPECT_EQ(rig.statuses(), (std::vector<int32_t>{3, 5, 2, 3, 5}));
  EXPECT_EQ(alertCount(), 1u) << shownAlerts().back().message;
}

// The device away for a minute: the application goes on calling it, says so, and once it is back tethering carries
// on and the pictures taken meanwhile land.
TEST_F(ConnectionViewTest, ADeviceAwayForAMinuteIsPickedUpAndWhatWasTakenMeanwhileLands) {
  defaults().setBool(true, "JWSetting_TetherOnlyMode");
  defaults().setBool(true, "LoadMissedImages");
  guitest::CameraRig& rig = harness().prepareCamera("canon");
  ASSERT_EQ(rig.error(), "");
  auto camera = rig.cameraAs<devicesim::CanonCamera>();
  AppDelegate& delegate = harness().appDelegate();
  platform::Window* main = window_testing::showConnectionWindow(delegate);
  ASSERT_NE(main, nullptr);
  ConnectionViewController* view = delegate.connectionWindowController()->connectionViewController();
  const auto tetherWindow = [&]() -> TetherWindowController* {
    for (platform::WindowController* c : delegate.adoptedWindowControllers())
      if (auto* t = qobject_cast<TetherWindowController*>(c); t && t->window()->isVisible()) return t;
    return nullptr;
  };
  const std::string& folder = harness().saveFolder();
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] { return tetherWindow() != nullptr; }));
  window_testing::captureOnCamera(rig, 1);
  ASSERT_TRUE(waitUntil([&] { return window_testing::filesIn(folder).size() == 1; }));

  // The device goes away (out of reach: every call refused) for a minute at the harness's pace.
  ASSERT_TRUE(defaults().boolForKey("AutoReconnect"));
  const uint16_t port = rig.device().port();
  rig.device().stop();
  QElapsedTimer away;
  away.start();
  ASSERT_TRUE(waitUntil([&] { return tetherWindow() == nullptr; }));
  camera->addJpegObject(150000, 1, "IMG_0100.JPG");
  camera->addJpegObject(150000, 1, "IMG_0101.JPG");
  // Attempts fail while it is away, each followed by the next, and are counted where the user sees them.
  ASSERT_TRUE(waitUntil([&] { return view->reconnectAttempts() >= 3; }));
  EXPECT_TRUE(view->oReconnectStatusLabel->isVisible());
  EXPECT_TRUE(view->oStopReconnectButton->isVisible());
  EXPECT_TRUE(view->oReconnectStatusLabel->text().startsWith(QString::fromUtf8("Reconnecting\u2026 (attempt ")));
  const auto minute = std::chrono::milliseconds(static_cast<int>(60000 * guitest::kTimeScale));
  ASSERT_TRUE(waitUntil([&] { return away.elapsed() >= minute.count(); }));
  EXPECT_TRUE(view->runsAutoReconnect()) << "still trying after a minute";
  ASSERT_TRUE(rig.device().start(port));

  // Back: the next attempt (at most half a minute later) finds it, and tethering carries on.
  ASSERT_TRUE(waitUntil([&] { return tetherWindow() != nullptr; }, std::chrono::milliseconds(30000)));
  ASSERT_TRUE(waitUntil([&] { return window_testing::filesIn(folder).size() == 3; }));
  EXPECT_EQ(window_testing::filesIn(folder).count("IMG_0100.JPG"), 1u);
  EXPECT_EQ(window_testing::filesIn(folder).count("IMG_0101.JPG"), 1u);
  EXPECT_EQ(view->reconnectAttempts(), 0);
  EXPECT_TRUE(view->oReconnectStatusLabel->isHidden());
}

// Stop pressed against the stand-in device and the program's own session controller: what the stopped attempt
// still brings (its ask for the camera cut short as Stop closes the link under it, a session start that fails
// after Stop) is neither reported nor taken for the attempt that Connect starts next.
class ConnectionStopTest : public ConnectionViewTest {
 protected:
  // Connect, a session with the stand-in's body and its camera window, then the device drops the link: "Connection
  // lost." shows for a while and the view calls the device again by itself. `beforeTheLoss` sets up the device for
  // the automatic attempt.
  void sessionThenLinkLost(const std::function<void(guitest::CameraRig&)>& beforeTheLoss) {
    rig_ = &harness().prepareCamera("canon");
    ASSERT_EQ(rig_->error(), "");
    AppDelegate& delegate = harness().appDelegate();
    main_ = window_testing::showConnectionWindow(delegate);
    ASSERT_NE(main_, nullptr);
    view_ = delegate.connectionWindowController()->connectionViewController();
    ASSERT_TRUE(guitest::click(main_, "oConnectButton"));
    ASSERT_TRUE(waitForPosts(log_, kSessionStartedNotification, 1));
    ASSERT_TRUE(waitUntil([&] { return cameraWindows(delegate).size() == 1; }));
    StatusBarViewController* bar = cameraWindows(delegate).front()->statusBarViewController();
    ASSERT_TRUE(waitUntil([&] { return !bar->oVorlaxentSdCardNumShotsTextField->text().isEmpty(); }));
    ASSERT_EQ(alertCount(), 0u) << shownAlerts().front().message;
    beforeTheLoss(*rig_);
    rig_->device().dropClient();
    ASSERT_TRUE(waitUntil([&] { return alertCount() > 0; }));
    ASSERT_EQ(shownAlerts().back().message, "Connection to Vorlaxent lost.");
    ASSERT_TRUE(waitUntil([&] { return main_->isVisible() && view_->runsAutoReconnect(); }));
  }

  guitest::CameraRig* rig_ = nullptr;
  platform::Window* main_ = nullptr;
  ConnectionViewController* view_ = nullptr;
  session_testing::NotificationLog log_{{kSessionStartedNotification}};
};

// Stop while the automatic attempt asks the device for the camera (the device slow to answer): the link is closed
// under the ask at once, on the main thread while the worker waits in it (the case for the thread sanitizer).
// Connect pressed right after starts a session of its own; the cut ask's failure is not taken for the new
// attempt's ("Unable to connect").
TEST_F(ConnectionStopTest, StopClosesTheLinkUnderAnAskOnItsWayAndConnectStartsAfresh) {
  size_t asked = 0;
  ASSERT_NO_FATAL_FAILURE(sessionThenLinkLost([&](guitest::CameraRig& rig) {
    asked = rig.commandCount(0x10);
    rig.device().setCommandDelay(0x10, std::chrono::milliseconds(static_cast<int>(20000 * guitest::kTimeScale)));
  }));
  ASSERT_TRUE(waitUntil([&] {
    return rig_->commandCount(0x10) > asked && view_->currentConnectionStatus() == kConnectionStatusConnectingCamera;
  }));
  const size_t alertsBefore = alertCount();
  rig_->device().setCommandDelay(0x10, std::chrono::milliseconds(0));  // the new attempt's ask is answered at once
  ASSERT_TRUE(guitest::click(main_, "oStopReconnectButton"));
  ASSERT_TRUE(guitest::click(main_, "oConnectButton"));

  ASSERT_TRUE(waitForPosts(log_, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] { return cameraWindows(harness().appDelegate()).size() == 1; }));
  settle();
  EXPECT_EQ(alertCount(), alertsBefore) << shownAlerts().back().message;
  EXPECT_EQ(view_->currentConnectionStatus(), kConnectionStatusCameraConnected);
  EXPECT_FALSE(view_->runsAutoReconnect());
}

// The automatic attempt's session start on its way, a start that fails (the device slow over its sharing check, the
// camera refusing its DeviceInfo), with Stop pressed meanwhile or not: runFailingStart returns once the start has
// ended (status 0 after its message; stopped, its batch has ended and posted nothing).
class ConnectionFailedStartTest : public ConnectionStopTest {
 protected:
  void runFailingStart(bool stop) {
    size_t asked = 0;
    ASSERT_NO_FATAL_FAILURE(sessionThenLinkLost([&](guitest::CameraRig& rig) {
      asked = rig.commandCount(0xD1);
      rig.device().setCommandDelay(0xD1, std::chrono::milliseconds(static_cast<int>(5000 * guitest::kTimeScale)));
      rig.device().setFaultSource([](const devicesim::Exchange& exchange) -> std::optional<devicesim::Fault> {
        if (exchange.ptpOperation == 0x1001 && exchange.answerBytes == 0) return devicesim::Fault::busy(0x2002);
        return std::nullopt;
      });
    }));
    ASSERT_TRUE(waitUntil([&] {
      return rig_->commandCount(0xD1) > asked && view_->currentConnectionStatus() == kConnectionStatusCameraConnected;
    }));
    alertsBefore_ = alertCount();
    const size_t statusesBefore = rig_->statuses().size();
    if (stop) {
      ASSERT_TRUE(guitest::click(main_, "oStopReconnectButton"));
      ASSERT_TRUE(waitUntil([&] { return rig_->commandCount(0xD1) > asked && Command::batchesUnfinished() == 0; }));
      EXPECT_EQ(rig_->statuses().size(), statusesBefore) << "a given-up start posts nothing";
    } else {
      ASSERT_TRUE(waitUntil([&] {
        const std::vector<int32_t> statuses = rig_->statuses();
        return statuses.size() > statusesBefore && statuses.back() == kConnectionStatusUnknown;
      }));
    }
    settle();
    rig_->device().setFaultSource(nullptr);
  }
  size_t alertsBefore_ = 0;
};

// Not stopped, the start reports its failure: the device's fault does fail the start. It is one more failed attempt
// of the reconnection: said for a while (no message waits for a click), the reconnection goes on, and the next
// attempt, the fault passed, opens the session.
TEST_F(ConnectionFailedStartTest, ASessionStartThatFailsIsOneMoreAttemptAndTheNextFollows) {
  ASSERT_NO_FATAL_FAILURE(runFailingStart(false));
  ASSERT_GT(alertCount(), alertsBefore_);
  EXPECT_EQ(shownAlerts().at(alertsBefore_).message, platform::localizedString("FailedStartSession"));
  for (size_t i = alertsBefore_; i < alertCount(); ++i)
    EXPECT_FALSE(shownAlerts().at(i).modal) << shownAlerts().at(i).message;
  EXPECT_TRUE(view_->runsAutoReconnect());
  EXPECT_TRUE(view_->isReconnectPending());
  EXPECT_TRUE(view_->oReconnectStatusLabel->isVisible());
  rig_->device().setCommandDelay(0xD1, std::chrono::milliseconds(0));
  ASSERT_TRUE(waitForPosts(log_, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] { return cameraWindows(harness().appDelegate()).size() == 1; }));
  EXPECT_FALSE(view_->runsAutoReconnect());
}

// A first Connect that reaches the device and its camera but whose session start fails: the camera is there and
// the fault passes, so it is retried as a lost link is, without a message that waits for a click; the next attempt
// opens the session.
TEST_F(ConnectionStopTest, AFirstConnectWhoseStartFailsIsRetried) {
  rig_ = &harness().prepareCamera("sony");
  ASSERT_EQ(rig_->error(), "");
  std::atomic<bool> refuse{true};
  rig_->device().setFaultSource([&refuse](const devicesim::Exchange& exchange) -> std::optional<devicesim::Fault> {
    if (refuse && exchange.ptpOperation == 0x1001 && exchange.answerBytes == 0) return devicesim::Fault::busy(0x2002);
    return std::nullopt;
  });
  // Pictures an earlier session owes: the reconnecting line counts them, on one line that the window shows whole.
  for (uint32_t i = 0; i < 12; ++i) window_testing::owePicture(0x40000 + i, ENOSPC, harness().saveFolder());
  AppDelegate& delegate = harness().appDelegate();
  main_ = window_testing::showConnectionWindow(delegate);
  ASSERT_NE(main_, nullptr);
  view_ = delegate.connectionWindowController()->connectionViewController();
  ASSERT_TRUE(guitest::click(main_, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<int32_t> statuses = rig_->statuses();
    return !statuses.empty() && statuses.back() == kConnectionStatusUnknown;
  }));
  ASSERT_TRUE(waitUntil([&] { return view_->runsAutoReconnect(); }));
  settle();
  ASSERT_GT(alertCount(), 0u);
  EXPECT_EQ(shownAlerts().front().message, platform::localizedString("FailedStartSession"));
  for (const session_testing::ShownAlert& shown : shownAlerts()) EXPECT_FALSE(shown.modal) << shown.message;
  QLabel* line = view_->oReconnectStatusLabel;
  EXPECT_TRUE(line->isVisible());
  const size_t owed = CameraController::instance().imagesNotSaved().size();
  ASSERT_GE(owed, 12u);
  EXPECT_TRUE(line->text().endsWith(QString::fromUtf8(" \u00b7 %1 not saved yet").arg(owed))) << line->text().toStdString();
  EXPECT_FALSE(line->wordWrap());
  EXPECT_GE(line->width(), line->sizeHint().width()) << "the line is cut";
  refuse = false;
  ASSERT_TRUE(waitForPosts(log_, kSessionStartedNotification, 1));
  ASSERT_TRUE(waitUntil([&] { return cameraWindows(delegate).size() == 1; }));
  EXPECT_FALSE(view_->runsAutoReconnect());
  rig_->device().setFaultSource(nullptr);
}

// Stop pressed while the session start is on its way: its failure reports nothing and the window stays idle.
TEST_F(ConnectionFailedStartTest, ASessionStartThatFailsAfterStopReportsNothing) {
  ASSERT_NO_FATAL_FAILURE(runFailingStart(true));
  EXPECT_EQ(alertCount(), alertsBefore_) << shownAlerts().back().message;
  EXPECT_EQ(view_->currentConnectionStatus(), kConnectionStatusLinkFailed);
  EXPECT_FALSE(view_->runsAutoReconnect());
  EXPECT_TRUE(cameraWindows(harness().appDelegate()).empty());
  EXPECT_FALSE(view_->oHintLabel->isHidden());
}

// Stop while the automatic attempt's session start waits on the device, and Connect pressed at once: the stopped
// start ends only once the new attempt has taken the link. Its end (a failure, or a session) is the stopped
// attempt's: nothing is reported, no window opens for it, and the new attempt's own session is the one taken up.
TEST_F(ConnectionStopTest, ConnectRightAfterStopIsNotTakenForTheStoppedSessionStart) {
  size_t asked = 0;
  ASSERT_NO_FATAL_FAILURE(sessionThenLinkLost([&](guitest::CameraRig& rig) {
    asked = rig.commandCount(0xD1);
    rig.device().setCommandDelay(0xD1, std::chrono::milliseconds(static_cast<int>(20000 * guitest::kTimeScale)));
  }));
  ASSERT_TRUE(waitUntil([&] {
    return rig_->commandCount(0xD1) > asked && view_->currentConnectionStatus() == kConnectionStatusCameraConnected;
  }));
  const size_t alertsBefore = alertCount();
  const size_t statusesBefore = rig_->statuses().size();
  rig_->device().setCommandDelay(0xD1, std::chrono::milliseconds(0));  // the new attempt's start goes through
  ASSERT_TRUE(guitest::click(main_, "oStopReconnectButton"));
  ASSERT_TRUE(guitest::click(main_, "oConnectButton"));

  // The new attempt: the device, the camera, a session. The stopped start ends on the way, and posts nothing.
  ASSERT_TRUE(waitForPosts(log_, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] { return cameraWindows(harness().appDelegate()).size() == 1; }));
  ASSERT_TRUE(waitUntil([] { return Command::batchesUnfinished() == 0; }));
  settle();
  const std::vector<int32_t> statuses = rig_->statuses();
  EXPECT_EQ(std::vector<int32_t>(statuses.begin() + static_cast<long>(statusesBefore), statuses.end()),
            (std::vector<int32_t>{kConnectionStatusDeviceConnected, kConnectionStatusCameraConnected}))
      << "the new attempt's device and camera, and nothing of the stopped start";
  EXPECT_EQ(alertCount(), alertsBefore) << shownAlerts().back().message;
  EXPECT_EQ(log_.count(kSessionStartedNotification), 2u);
  EXPECT_EQ(view_->currentConnectionStatus(), kConnectionStatusCameraConnected);
  EXPECT_FALSE(view_->runsAutoReconnect());
}

INSTANTIATE_TEST_SUITE_P(EveryVendor, ConnectionEndToEndTest, ::testing::Values("canon", "nikon", "sony", "fuji"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(ConnectionViewTest, ADeviceWithATripodHeadAndNoCameraOffersTheTripodWindow) {
  guitest::CameraRig& rig = harness().prepareCamera(std::shared_ptr<devicesim::Camera>());
  // A charged head: the tripod panel has no warning to show over its window.
  rig.tripod().setBatteryLevel(4600);
  AppDelegate& delegate = harness().appDelegate();
  platform::Window* main = window_testing::showConnectionWindow(delegate);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitUntil([&] {
    for (platform::WindowController* c : delegate.adoptedWindowControllers())
      if (qobject_cast<TripodWindowController*>(c)) return true;
    return false;
  }));
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(rig.commandCount(0xD7), 0u) << "the head answered: no report is asked for";
  ASSERT_EQ(alertCount(), 1u);
  EXPECT_EQ(shownAlerts().front().okText, "Use Tripod");

  // Closed: the connection window is back, and nothing quits.
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_W, Qt::ControlModifier));
  ASSERT_TRUE(waitUntil([&] { return main->isVisible(); }));
  EXPECT_EQ(harness().exitStatus(), std::nullopt);
}

}  // namespace
