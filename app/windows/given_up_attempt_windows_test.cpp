// A connection attempt given up while its dial took its time, through the real windows against the stand-in device:
// the automatic attempt after a lost link dials slowly, Stop and Connect start another that opens its session, and
// then the slow dial completes. The windows of the new session stay open and working; nothing of the given-up
// attempt reaches them.
#include <QApplication>
#include <atomic>

#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/card_contents_window_controller.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/status_bar_view_controller.h"
#include "app/windows/tether_window_controller.h"
#include "app/windows/window_test_support.h"
#include "guitest/gui_test.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "session/command.h"
#include "session/comms_manager.h"
#include "session/notification_names.h"
#include "session/worker_hold.h"

namespace {

using platform::defaults;

// The dial of the next attempt, once armed, waits on its worker until the test lets it through.
class SlowDial {
 public:
  SlowDial() {
    CommsEnvironment environment = CommsManager::environment();
    environment.dial = [this, dial = environment.dial](const char* host, uint16_t port) {
      const bool held = armed_.exchange(false);
      if (held) hold_.pass();
      const int socket = dial(host, port);
      if (held) returned_ = true;
      return socket;
    };
    CommsManager::setEnvironment(environment);
  }
  ~SlowDial() { release(); }
  void arm() { armed_ = true; }
  void release() { hold_.open(); }
  bool reached() { return hold_.reached(); }
  bool returned() const { return returned_; }

 private:
  std::atomic<bool> armed_{false}, returned_{false};
  session_testing::WorkerHold hold_;
};

// The session's window (the camera window or the tether-only window) that is open now.
template <class Controller>
Controller* openSessionWindow(AppDelegate& delegate) {
  for (platform::WindowController* c : delegate.adoptedWindowControllers())
    if (auto* w = qobject_cast<Controller*>(c); w && w->window()->isVisible()) return w;
  return nullptr;
}

// A settings picker of the capture control panel shown now.
QWidget* shownSettingPicker() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* window = dynamic_cast<platform::Window*>(w);
    if (!window || !window->isVisible()) continue;
    if (QWidget* picker = w->findChild<QWidget*>(QStringLiteral("PropertyValuesView")); picker && picker->isVisible())
      return picker;
  }
  return nullptr;
}

class GivenUpDialWindowsTest : public guitest::GuiTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::vector<session_testing::ShownAlert> programAlerts() { return window_testing::programAlerts(alerts()); }
};

TEST_P(GivenUpDialWindowsTest, TheNewSessionsWindowsStayOpenAndWorkingWhenTheSlowDialCompletes) {
  const bool tetherOnly = GetParam();
  defaults().setBool(tetherOnly, "JWSetting_TetherOnlyMode");
  guitest::CameraRig& rig = harness().prepareCamera("canon");
  ASSERT_EQ(rig.error(), "");
  SlowDial slowDial;
  AppDelegate& delegate = harness().appDelegate();
  platform::Window* main = window_testing::showConnectionWindow(delegate);
  ASSERT_NE(main, nullptr);
  ConnectionViewController* view = delegate.connectionWindowController()->connectionViewController();
  session_testing::NotificationLog log({kSessionStartedNotification});
  const auto sessionWindow = [&]() -> DocumentWindowController* {
    if (tetherOnly) return openSessionWindow<TetherWindowController>(delegate);
    return openSessionWindow<CameraWindowController>(delegate);
  };
  // The status bar's first look at the device's card has its answer: a read still on its way when the link drops
  // fails too, and its alert would stand among the ones the test counts.
  const auto cardSpaceShown = [&] {
    StatusBarViewController* bar = nullptr;
    if (auto* tether = openSessionWindow<TetherWindowController>(delegate); tether && tetherOnly)
      bar = tether->tetherViewController()->statusBarViewController();
    else if (auto* camera = openSessionWindow<CameraWindowController>(delegate); camera && !tetherOnly)
      bar = camera->statusBarViewController();
    return bar && !bar->oVorlaxentSdCardNumShotsTextField->text().isEmpty();
  };

  // A session; then the device drops the link, and the automatic attempt's dial takes its time.
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 1));
  ASSERT_TRUE(waitUntil([&] { return sessionWindow() != nullptr; }));
  ASSERT_TRUE(waitUntil(cardSpaceShown));
  slowDial.arm();
  rig.device().dropClient();
  ASSERT_TRUE(waitUntil([&] { return slowDial.reached(); }));
  ASSERT_TRUE(waitUntil([&] { return main->isVisible() && view->runsAutoReconnect(); }));

  // Given up; Connect opens a session of its own.
  const size_t alertsBefore = programAlerts().size();
  ASSERT_TRUE(guitest::click(main, "oStopReconnectButton"));
  const size_t statusesAtStop = rig.statuses().size();
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] { return sessionWindow() != nullptr; }));
  DocumentWindowController* window = sessionWindow();
  ASSERT_TRUE(waitUntil(cardSpaceShown));
  CardContentsWindowController* card = nullptr;
  if (!tetherOnly) {
    delegate.showCardContents();
    card = delegate.cardContentsWindowController();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(guitest::showWindow(card->window()));
    ASSERT_TRUE(waitForOverlays());
  }

  // The slow dial completes.
  slowDial.release();
  ASSERT_TRUE(waitUntil([&] { return slowDial.returned(); }));
  ASSERT_TRUE(waitUntil([] { return Command::batchesUnfinished() == 0; }));
  settle();

  EXPECT_EQ(sessionWindow(), window) << "the session's window closed";
  EXPECT_FALSE(main->isVisible()) << "the connection window came back";
  EXPECT_EQ(programAlerts().size(), alertsBefore) << programAlerts().back().message;
  const std::vector<int32_t> statuses = rig.statuses();
  EXPECT_EQ(std::vector<int32_t>(statuses.begin() + static_cast<long>(statusesAtStop), statuses.end()),
            (std::vector<int32_t>{kConnectionStatusDeviceConnected, kConnectionStatusCameraConnected}))
      << "the new attempt's statuses, and nothing of the slow dial's";
  if (card) {
    EXPECT_TRUE(card->window()->isVisible()) << "the card window closed";
    // The control panel's settings still belong to the session: a setting's button opens its picker.
    QWidget* iso = window->window()->findChild<QWidget*>(QStringLiteral("oIsoButton"));
    ASSERT_NE(iso, nullptr);
    ASSERT_TRUE(guitest::click(iso));
    EXPECT_TRUE(waitUntil([] { return shownSettingPicker() != nullptr; })) << "the panel's settings were let go";
    ASSERT_TRUE(waitForOverlays());
    ASSERT_TRUE(guitest::click(iso));
    EXPECT_TRUE(waitUntil([] { return shownSettingPicker() == nullptr; }));
  }

  // The session still runs on the new attempt's link: a picture taken now lands.
  const std::vector<std::vector<uint8_t>> taken = window_testing::captureOnCamera(rig, 1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(waitUntil([&] { return window_testing::folderHolds(harness().saveFolder(), taken[0]); }));
  EXPECT_EQ(sessionWindow(), window);
}

INSTANTIATE_TEST_SUITE_P(CameraOrTetherOnly, GivenUpDialWindowsTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "TetherOnlyWindow" : "CameraWindow"); });

}  // namespace
