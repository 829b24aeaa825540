// Window states of the connection, camera and tether-only windows and the status bar, for vorlaxent-window-shots.
#include <QLabel>
#include <QPainter>
#include <cerrno>
#include <memory>

#include "guitest/shot_registry.h"
#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/connection_state_machine.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/status_bar_view_controller.h"
#include "app/windows/tether_window_controller.h"
#include "app/windows/window_test_support.h"
#include "engine/store/object_cache.h"
#include "guitest/user_actions.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "session/camera_event_pump.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "widgets/jw_alert.h"

namespace {

using window_shots::ShotContext;

using platform::defaults;

// Builds the main window the way the application starts: it loads the window, asks the connection
// window controller to show itself, then maps the delegate's window on screen so it has real
// geometry. Every connection shot starts here, and the alert shots draw over the window this
// returns.
platform::Window* connectionWindow(ShotContext& shot) {
  AppDelegate& delegate = shot.harness().appDelegate();
  delegate.loadMainWindow();
  delegate.connectionWindowController()->showWindow();
  platform::Window* window = delegate.window();
  guitest::showWindow(window);
  return window;
}

// A window with an alert over its middle, as the screen shows them, in one picture.
QWidget* pictureOf(ShotContext& shot, const QImage& below, const QImage& above) {
  // The canvas takes the larger size in each dimension, so an alert wider or taller than the
  // window still fits. Any area that neither image covers keeps the dark grey fill.
  QImage both(below.size().expandedTo(above.size()), QImage::Format_ARGB32);
  both.fill(QColor(0x32, 0x32, 0x32));
  QPainter p(&both);
  p.drawImage(0, 0, below);
  // This is the centre offset. A 900x600 window under a 400x200 alert puts the alert at (250,
  // 200). When the alert is the larger one, the offset on that side is zero, because the canvas
  // grew to the alert's size.
  const QPoint at((both.width() - above.width()) / 2, (both.height() - above.height()) / 2);
  p.fillRect(QRect(at + QPoint(4, 6), above.size()), QColor(0, 0, 0, 90));  // the alert's shadow
  p.drawImage(at, above);
  p.end();
  // The label holds the combined pixmap at a fixed size, so the shot is exactly the canvas. The
  // shot context takes ownership of it, so it lives until the state ends.
  auto* picture = new QLabel;
  picture->setPixmap(QPixmap::fromImage(both));
  picture->setFixedSize(both.size());
  shot.keep(std::unique_ptr<QLabel>(picture));
  return picture;
}

// Shows the alert without blocking and renders the window and the alert apart. It joins the two
// with pictureOf, then closes the alert. The caller gets the composed label, not the live window.
QWidget* withAlert(ShotContext& shot, QWidget* window, std::shared_ptr<JW_Alert> alert) {
  // The harness answers a question shown without waiting as a user would; this one stays up to be pictured.
  shot.harness().alerts().answer = [shown = alert.get()](JW_Alert& answered, const session_testing::ShownAlert&) {
    if (&answered != shown) answered.okAction(answered.oOkButton);
  };
  alert->showNonModal();
  // The shot keeps a shared owner of the alert, so the alert outlives this function even after it
  // is closed below.
  shot.keep(alert);
  guitest::showWindow(alert->window());
  // Settling lets layout and painting finish before either render is taken.
  guitest::Harness::settle();
  QWidget* picture = pictureOf(shot, guitest::render(window), guitest::render(alert->window()));
  // The alert is closed only after both renders exist. From here on, the composed label stands in
  // for it.
  alert->close();
  return picture;
}

// Each element is the value registerShot returns. Building the array at static initialisation is
// what registers these shots.
const bool connectionShots[] = {
    window_shots::registerShot({"connection-window", "", "the connection window as the application starts",
                                [](ShotContext& shot) -> QWidget* { return connectionWindow(shot); }}),
    window_shots::registerShot(
        {"connection-window-failure", "", "the connection window with the alert of a failed first connection",
         [](ShotContext& shot) -> QWidget* {
           QWidget* window = connectionWindow(shot);
           // The alert uses style 2 and sets only a title, an information text and a help text.
           // The information text is the failed-connection message with an empty argument.
           auto alert = JW_Alert::jwAlertWithStyle(2);
           alert->setTitleText(QStringLiteral("Error"));
           alert->setInformationText(QString::fromStdString(connection_texts::unableToConnect("")));
           alert->setHelpText(QString::fromStdString(connection_texts::wifiHelp()));
           return withAlert(shot, window, alert);
         }}),
    window_shots::registerShot(
        {"connection-window-tripod-offer", "", "the connection window offering tripod-only use (no camera)",
         [](ShotContext& shot) -> QWidget* {
           QWidget* window = connectionWindow(shot);
           // The title and message are looked up by key in the localized strings, so the picture
           // shows whatever the current localization holds for them.
           auto alert = JW_Alert::jwAlertWithStyle(1);
           alert->setOkButtonText(QStringLiteral("Use Tripod"), nullptr);
           alert->setCancelButtonText(QStringLiteral("Exit"), nullptr);
           alert->setTitleText(QString::fromStdString(platform::localizedString("ShowTripodOnlyTitle")));
           alert->setInformationText(QString::fromStdString(platform::localizedString("ShowTripodOnlyMessage")));
           return withAlert(shot, window, alert);
         }}),
};

// The status bar of a connected camera in a window of the camera window's width, once it has read the device.
QWidget* statusBar(ShotContext& shot, const std::function<void(StatusBarViewController&)>& then = {}) {
  // The shot owns both the bar and its window, so they live until the state ends. The 900x40
  // content size gives the bar the camera window's width.
  auto* bar = shot.keep(std::make_unique<StatusBarViewController>());
  auto* window = shot.keep(std::make_unique<platform::Window>());
  window->setContentView(bar->view());
  window->setContentSize({900, 40});
  guitest::showWindow(window);
  // Dispatch must start before the wait, because the bar's fields fill from camera events. The
  // wait treats a battery below zero as not yet read, and it also needs card text and a camera
  // name.
  startCameraEventDispatch();
  shot.harness().waitUntil([bar] {
    return !bar->oVorlaxentSdCardNumShotsTextField->text().isEmpty() && bar->shownDeviceBattery() >= 0 &&
           !bar->oCameraNameTextField->text().isEmpty();
  });
  // The optional step runs after the first full read, so whatever it changes is drawn over a bar
  // that is already filled.
  if (then) then(*bar);
  // What the bar asked of the device has ended, and its wait (shown when a read takes long, as on a loaded machine)
  // is gone: the picture is of the bar alone.
  guitest::Harness::waitUntil([] { return Command::batchesUnfinished() == 0; });
  guitest::Harness::waitForOverlays();
  guitest::Harness::settle();
  return window;
}

// Posts on the default center, with an empty value unless one is given. The status bar shots use
// it to push changes the bar reacts to.
void post(const std::string& name, const platform::Value& object = {}) {
  platform::NotificationCenter::defaultCenter().postNotificationName(name, object);
}

const bool statusBarShots[] = {
    window_shots::registerShot({"status-bar-canon", "canon", "the status bar of a Canon body with a card in the device",
                                [](ShotContext& shot) -> QWidget* {
                                  return statusBar(shot, [&](StatusBarViewController& bar) {
                                    // std::to_string gives decimal digits, so the name posted is
                                    // "JW_53531". The shot then waits for the camera shot count to
                                    // appear.
                                    post("JW_" + std::to_string(0xD11B));
                                    shot.harness().waitUntil([&] { return !bar.oCameraNumShotsTextField->text().isEmpty(); });
                                  });
                                }}),
    window_shots::registerShot(
        {"status-bar-warnings", "nikon", "a Nikon body at 7 %, no shots left, the device card nearly full",
         [](ShotContext& shot) -> QWidget* {
           // The card capacity is set before the bar is built, so its first read already sees it.
           // The later wait expects this value to appear as "Space: 420 MB".
           shot.rig()->commands().card().setCapacity(420000000);
           auto camera = shot.rig()->cameraAs<devicesim::NikonCamera>();
           return statusBar(shot, [&](StatusBarViewController& bar) {
             // The battery level is posted directly as a notification rather than changed on the
             // simulated body. Each change is awaited in turn, so the final picture shows all
             // three.
             post(kCameraBatteryPercentageNotification, platform::Value(7));
             camera->turnDial(0xD1F1, 0);
             shot.harness().waitUntil([&] { return bar.oCameraNumShotsTextField->text() == "Shots: 0"; });
             // The card space update is requested only after the shot count reads "Shots: 0", and
             // its exact text is awaited.
             post(kUpdateSdCardSpaceNotification);
             shot.harness().waitUntil([&] { return bar.oVorlaxentSdCardNumShotsTextField->text() == "Space: 420 MB"; });
           });
         }}),
    window_shots::registerShot({"status-bar-no-card", "sony", "a Sony body with the device's card pulled out",
                                [](ShotContext& shot) -> QWidget* {
                                  return statusBar(shot, [&](StatusBarViewController& bar) {
                                    // Pulls the card from the rig's device. The wait ends when the
                                    // card text empties, which is the reverse of the condition
                                    // statusBar waited on first.
                                    shot.rig()->commands().setCardPresent(shot.rig()->device(), false);
                                    shot.harness().waitUntil([&] {
                                      return bar.oVorlaxentSdCardNumShotsTextField->text().isEmpty();
                                    });
                                  });
                                }}),
};

// Uses the same wait as statusBar, minus the camera name. It returns the camera window itself
// rather than a composite.
QWidget* cameraWindow(ShotContext& shot) {
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  guitest::showWindow(camera->window());
  StatusBarViewController* bar = camera->statusBarViewController();
  shot.harness().waitUntil([bar] {
    return !bar->oVorlaxentSdCardNumShotsTextField->text().isEmpty() && bar->shownDeviceBattery() >= 0;
  });
  return camera->window();
}

const bool cameraWindowShots[] = {
    window_shots::registerShot({"camera-window", "canon", "the camera window with every panel shown (empty parents)",
                                [](ShotContext& shot) -> QWidget* { return cameraWindow(shot); }}),
    window_shots::registerShot({"camera-window-no-controls", "canon", "the camera window with the control panel hidden",
                                [](ShotContext& shot) -> QWidget* {
                                  // The visibility default is written before the window is
                                  // created, so the controller sees it when it builds its panels.
                                  defaults().setBool(false, "ControlsVisibility");
                                  return cameraWindow(shot);
                                }}),
    window_shots::registerShot({"camera-window-no-strip", "fuji", "the camera window with the thumbnail strip hidden",
                                [](ShotContext& shot) -> QWidget* {
                                  // Same as above, for the thumbnail strip on a Fuji body.
                                  defaults().setBool(false, "ThumbnailStripVisibility");
                                  return cameraWindow(shot);
                                }}),
};

// Returns the view controller rather than the window, so the shots can poll its download count and
// label. Callers take view()->window() for the picture.
TetherViewController* tetherWindow(ShotContext& shot) {
  TetherWindowController* tether = TetherWindowController::createAndShowWindow();
  guitest::showWindow(tether->window());
  StatusBarViewController* bar = tether->tetherViewController()->statusBarViewController();
  shot.harness().waitUntil([bar] {
    return !bar->oVorlaxentSdCardNumShotsTextField->text().isEmpty() && bar->shownDeviceBattery() >= 0;
  });
  return tether->tetherViewController();
}

const bool tetherShots[] = {
    window_shots::registerShot({"tether-window-idle", "canon", "the tether-only window waiting for pictures",
                                [](ShotContext& shot) -> QWidget* { return tetherWindow(shot)->view()->window(); }}),
    window_shots::registerShot({"tether-window-transferring", "sony", "the tether-only window while a picture comes in",
                                [](ShotContext& shot) -> QWidget* {
                                  TetherViewController* view = tetherWindow(shot);
                                  // Slow reads of the card keep the transfer going while the picture is taken.
                                  shot.rig()->device().setCommandDelay(0xF8, std::chrono::milliseconds(3000));
                                  // Takes one picture on the simulated camera. The wait ends as
                                  // soon as a download is running, so the picture shows the
                                  // transfer in progress.
                                  window_testing::captureOnCamera(*shot.rig(), 1);
                                  shot.harness().waitUntil([view] { return view->downloadsRunning() > 0; });
                                  return view->view()->window();
                                }}),
    window_shots::registerShot({"tether-window-not-saved", "canon",
                                "the tether-only window with pictures a full disk refused, waiting to be saved",
                                [](ShotContext& shot) -> QWidget* {
                                  TetherViewController* view = tetherWindow(shot);
                                  // Every write whose path starts with the save folder plus a
                                  // slash fails with ENOSPC, and all other writes return 0. The
                                  // slash keeps sibling folders out: with a save folder of "/x/s",
                                  // "/x/s/a.jpg" fails but "/x/s2/a.jpg" does not.
                                  objCacheSetWriteHook([inside = shot.harness().saveFolder() + "/"](const std::string& path) {
                                    return path.compare(0, inside.size(), inside) == 0 ? ENOSPC : 0;
                                  });
                                  window_testing::captureOnCamera(*shot.rig(), 2);
                                  // Two pictures are taken. Once downloads are idle, the label
                                  // must start with "2 " for both to count as waiting. On timeout
                                  // the shot is marked failed, but the window is still returned.
                                  if (!shot.harness().waitUntil([view] {
                                        return view->downloadsRunning() == 0 &&
                                               view->oTransferingLabel->text().startsWith(QStringLiteral("2 "));
                                      }))
                                    shot.fail("the pictures waiting to be saved are not counted");
                                  return view->view()->window();
                                }}),
    window_shots::registerShot({"tether-window-alert", "canon", "the tether-only window with a failed download's alert",
                                [](ShotContext& shot) -> QWidget* {
                                  TetherViewController* view = tetherWindow(shot);
                                  auto camera = shot.rig()->cameraAs<devicesim::CanonCamera>();
                                  // The Canon body is set to fail an operation with the given
                                  // codes before the capture, so the download goes wrong and the
                                  // controller raises its error alert.
                                  camera->failOperation(0x1009, std::nullopt, 0x2002, 1);
                                  window_testing::captureOnCamera(*shot.rig(), 1);
                                  // Waits for the error flag first, then for downloads to drain,
                                  // then settles, so the alert is fully drawn before rendering.
                                  shot.harness().waitUntil([] { return TetherViewController::isDownloadErrorShown(); });
                                  shot.harness().waitUntil([view] { return view->downloadsRunning() == 0; });
                                  guitest::Harness::settle();
                                  // The alert is the window in front: shown over the tether window.
                                  platform::Window* front = platform::Window::keyWindow();
                                  // With no key window, an empty image is passed. The canvas then
                                  // keeps the tether window's size and nothing is drawn over it,
                                  // so the picture is the tether window alone.
                                  return pictureOf(shot, guitest::render(view->view()->window()),
                                                   front ? guitest::render(front) : QImage());
                                }}),
};

}  // namespace
