// The camera window, its panels and popovers, the settings and card-contents windows as a user meets them, with
// the layout checker (layout_check.h) over each: no control over another, none outside its window, no text cut,
// every window and popover whole on the screen with its title bar. scripts/xvfb-smoke runs it on the X11 platform
// under a window manager (which is where a title bar can end up above the screen); ctest runs it offscreen.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/viewing/still_image_view_controller.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/card_contents_window_controller.h"
#include "app/windows/settings_window_controller.h"
#include "devicesim/nikon_camera.h"
#include "engine/automation/automation_checks.h"
#include "guitest/gui_test.h"
#include "guitest/layout_check.h"
#include "platform/ui/alert.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "platform/ui/window_controller.h"
#include "session/camera_controller.h"
#include "widgets/jw_alert.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

namespace guitest {
namespace {

class RealWindowLayout : public GuiTest {
 protected:
  static void expectLaidOut(QWidget* root, const std::string& what) {
    for (const std::string& problem : layoutProblems(root)) ADD_FAILURE() << what << ": " << problem;
  }
  static void expectOnScreen(QWidget* window, const std::string& what) {
    // The offscreen platform's screen (800 x 800) is smaller than the camera and card windows: their place on a
    // screen that holds them is checked on the X11 platform (scripts/xvfb-smoke).
    const QSize room = window->screen()->availableGeometry().size();
    if (window->frameGeometry().width() > room.width() || window->frameGeometry().height() > room.height()) {
      EXPECT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen")) << what << " is larger than the screen";
      return;
    }
    for (const std::string& problem : windowPlacementProblems(window)) ADD_FAILURE() << what << ": " << problem;
  }
  // A camera setting's grid picker shown now and faded in, if any.
  static QWidget* shownPicker() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = dynamic_cast<platform::Window*>(w);
      if (!window || !window->isVisible() || window->alphaValue() < 1.0) continue;
      for (const char* name : {"PropertyValuesView", "ImageFormatValuesView"})
        if (QWidget* picker = w->findChild<QWidget*>(QString::fromLatin1(name)); picker && picker->isVisible())
          return picker;
    }
    return nullptr;
  }
  // The popover shown now, if any.
  static SFBPopoverWindow* shownPopover() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* popover = dynamic_cast<SFBPopoverWindow*>(w); popover && popover->isVisible()) return popover;
    return nullptr;
  }
  // The popover once shown and faded in.
  static SFBPopoverWindow* waitForPopover() {
    SFBPopoverWindow* popover = nullptr;
    waitUntil([&] { return (popover = shownPopover()) != nullptr && popover->alphaValue() >= 1.0; });
    Harness::settle();
    return popover;
  }
  // The whole screen into VX_LAYOUT_SHOTS/<name>.png when that names a folder: what a user sees.
  static void saveScreen(const std::string& name) {
    const QString folder = qEnvironmentVariable("VX_LAYOUT_SHOTS");
    if (folder.isEmpty()) return;
    Harness::settle();
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + QString::fromStdString(name) + ".png");
  }
  // Under a window manager the frame arrives after the window shows: waits until it did (a no-op offscreen).
  static void letFrameSettle(QWidget* window) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    waitUntil([window] { return window->frameGeometry() != window->geometry(); });
    Harness::settle();
  }
};

class RealWindowLayoutVendor : public RealWindowLayout, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealWindowLayoutVendor, TheCameraWindowItsPanelsAndPopoversLieWholeOnTheScreen) {
  const std::string vendor = GetParam();
  ASSERT_TRUE(connect(vendor));
  CameraController::instance().toggleLiveView(true, nullptr);
  ASSERT_TRUE(waitUntil([] { return CameraController::instance().liveViewStatus() != 0; }));
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(showWindow(camera->window()));
  letFrameSettle(camera->window());
  expectOnScreen(camera->window(), "the camera window");
  saveScreen("camera-window-" + vendor);

  // Each panel of the capture control panel and the exposure compensation carousel, in its popover; Escape closes
  // each one.
  for (const char* button : {"oFocusStackButton", "oHdrButton", "oTimerButton", "oTripodButton", "oExposureCompButton"}) {
    SCOPED_TRACE(button);
    QWidget* opener = camera->window()->findChild<QWidget*>(QString::fromLatin1(button));
    if (!opener || !opener->isVisible() || !opener->isEnabled()) continue;  // not offered for this body now
    ASSERT_TRUE(waitForOverlays());
    ASSERT_TRUE(click(opener));
    SFBPopoverWindow* popover = waitForPopover();
    ASSERT_NE(popover, nullptr);
    expectOnScreen(popover, button);
    expectLaidOut(popover->popoverContentView(), button);
    saveScreen(std::string(button).substr(1) + "-" + vendor);
    ASSERT_TRUE(keyClick(popover->popoverContentView(), Qt::Key_Escape));
    EXPECT_TRUE(waitUntil([&] { return shownPopover() == nullptr; })) << "Escape closes the popover";
  }

  // The camera settings' pickers, each below its button: on the screen, laid out, and opened with the current value
  // in view and no row under the title. Pressed again, the button closes its picker.
  for (const char* button : {"oShutterSpeedButton", "oApertureButton", "oIsoButton", "oExposureModeButton",
                             "oWhiteBalanceButton", "oImageFormatButton", "oDriveModeButton", "oMeteringModeButton",
                             "oFocusModeButton"}) {
    SCOPED_TRACE(button);
    QWidget* opener = camera->window()->findChild<QWidget*>(QString::fromLatin1(button));
    if (!opener || !opener->isVisible() || !opener->isEnabled()) continue;
    ASSERT_TRUE(waitForOverlays());
    ASSERT_TRUE(click(opener));
    QWidget* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = shownPicker()) != nullptr; })) << "no picker opened";
    Harness::settle();
    expectOnScreen(picker->window(), button);
    expectLaidOut(picker, button);
    saveScreen(std::string("picker-") + std::string(button).substr(1) + "-" + vendor);
    ASSERT_TRUE(waitForOverlays());
    ASSERT_TRUE(click(opener));
    EXPECT_TRUE(waitUntil([&] { return shownPicker() == nullptr; })) << "the button closes its picker";
  }

  // The histogram, above its button at the top of the image area: on the screen all the same, and Escape closes it.
  if (auto* viewer = dynamic_cast<StillImageViewController*>(platform::viewResponder(camera->imageArea()->view()))) {
    ASSERT_TRUE(waitForOverlays());
    camera->window()->move(camera->window()->x(), 0);  // its title bar at the top of the screen
    letFrameSettle(camera->window());
    ASSERT_TRUE(click(viewer->view(), "oHistogramButton"));
    SFBPopoverWindow* popover = waitForPopover();
    ASSERT_NE(popover, nullptr);
    expectOnScreen(popover, "the histogram");
    saveScreen("histogram-" + vendor);
    ASSERT_TRUE(keyClick(camera->window(), Qt::Key_Escape));
    EXPECT_TRUE(waitUntil([&] { return shownPopover() == nullptr; })) << "Escape closes the histogram";
  }
  camera->close();
}

// How far apart two colours are (sum of the channels' differences).
int colourDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The colour a widget shows near the middle of its left edge (inside a rounded corner, clear of its text), as
// rendered within `root`.
QColor leftEdgeColour(const QImage& rendered, QWidget* root, QWidget* widget) {
  const QPoint at = widget->mapTo(root, QPoint(5, widget->height() / 2));
  return rendered.pixelColor(at * rendered.devicePixelRatio());
}

// The bulb duration is asked in a box over the camera window, whole on the screen with its title bar, laid out, and
// in the colours of the program's own alerts: their dark panel and their orange default button.
TEST_F(RealWindowLayout, TheBulbDurationQuestionOpensOverTheCameraWindowInTheProgramsLook) {
  ASSERT_TRUE(connect("nikon"));
  rig().cameraAs<devicesim::NikonCamera>()->turnDial(0xD100, 0xFFFFFFFF);
  ASSERT_TRUE(waitUntil([] { return camIsBulbMode(); }));
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(showWindow(camera->window()));
  letFrameSettle(camera->window());
  ASSERT_TRUE(waitForOverlays());
  ASSERT_TRUE(click(camera->window(), "oTimerButton"));
  SFBPopoverWindow* panel = waitForPopover();
  ASSERT_NE(panel, nullptr);
  auto* bulbButton = panel->findChild<SYFlatButton*>(QStringLiteral("oBulbDurationButton"));
  ASSERT_NE(bulbButton, nullptr);
  ASSERT_TRUE(waitUntil([&] { return bulbButton->isVisible() && bulbButton->isEnabled(); }));

  bool asked = false;
  QRect frame;
  bool transientOfOurs = false;
  std::vector<std::string> problems;
  QImage look;
  QColor background, okColour;
  alerts().answerPlatformAlert = [&](platform::Alert& alert, const session_testing::ShownAlert& shown) {
    asked = true;
    EXPECT_EQ(shown.title, "Please enter the bulb duration, in seconds.");
    platform::Window* box = alert.window();
    letFrameSettle(box);
    frame = box->frameGeometry();
    const QWindow* parent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
    transientOfOurs = parent && (parent == camera->window()->windowHandle() || parent == panel->windowHandle());
    problems = windowPlacementProblems(box);
    for (const std::string& p : layoutProblems(box)) problems.push_back(p);
    saveScreen("bulb-duration-nikon");
    look = render(box->contentView());
    background = look.pixelColor(QPoint(3, 3) * look.devicePixelRatio());
    okColour = leftEdgeColour(look, box->contentView(), alert.buttons().front());
    alert.buttons().back()->click();  // Cancel
  };
  ASSERT_TRUE(click(bulbButton));
  ASSERT_TRUE(waitUntil([&] { return asked; }));
  for (const std::string& p : problems) ADD_FAILURE() << "the bulb duration question: " << p;
  EXPECT_TRUE(camera->window()->frameGeometry().contains(frame.center()))
      << "the question at " << frame.x() << "," << frame.y() << " is not over the camera window";
  EXPECT_TRUE(transientOfOurs) << "the question belongs to no window of the program";

  // The program's own alert, as it draws itself.
  std::shared_ptr<JW_Alert> reference = JW_Alert::jwAlertWithStyle(1);
  reference->setOkButtonText(QStringLiteral("OK"), nullptr);
  reference->setCancelButtonText(QStringLiteral("Cancel"), nullptr);
  QWidget* referenceView = reference->window()->contentView();
  const QImage referenceLook = render(referenceView);
  const QColor referenceBackground = referenceLook.pixelColor(QPoint(3, 3) * referenceLook.devicePixelRatio());
  const QColor referenceOk = leftEdgeColour(referenceLook, referenceView, reference->oOkButton);
  EXPECT_LE(colourDistance(background, referenceBackground), 12)
      << "background " << background.name().toStdString() << ", the program's alerts "
      << referenceBackground.name().toStdString();
  EXPECT_LE(colourDistance(okColour, referenceOk), 12)
      << "OK button " << okColour.name().toStdString() << ", the program's alerts " << referenceOk.name().toStdString();
  camera->close();
}

INSTANTIATE_TEST_SUITE_P(Vendors, RealWindowLayoutVendor, ::testing::Values("canon", "nikon", "sony", "fuji"));

// The settings and card-contents windows open on the screen beside the camera window, not under its corner; each
// opens again where the user left it.
TEST_F(RealWindowLayout, WindowsOpenOnTheScreenAndAgainAtTheirLastPlace) {
  ASSERT_TRUE(connect("nikon"));
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(showWindow(camera->window()));
  letFrameSettle(camera->window());
  std::vector<platform::WindowController*> others = {SettingsWindowController::showSettings(),
                                                     CardContentsWindowController::createAndShowWindow()};
  for (platform::WindowController* c : others) {
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(showWindow(c->window()));
    letFrameSettle(c->window());
    expectOnScreen(c->window(), c->window()->windowTitle().toStdString());
    expectLaidOut(c->window(), c->window()->windowTitle().toStdString());
    saveScreen("window-" + c->window()->windowTitle().toLower().replace(' ', '-').toStdString() + "-nikon");
    EXPECT_NE(c->window()->frameGeometry().topLeft(), camera->window()->frameGeometry().topLeft())
        << c->window()->windowTitle().toStdString() << " opened over the camera window's corner";
  }
  // The settings window moved by the user, closed and opened again.
  platform::WindowController* settings = others.front();
  const QRect available = settings->window()->screen()->availableGeometry();
  const QPoint place = available.topLeft() + QPoint(61, 47);
  settings->window()->move(place);
  ASSERT_TRUE(waitUntil([&] { return settings->window()->frameGeometry().topLeft() == place; }))
      << settings->window()->frameGeometry().x() << "," << settings->window()->frameGeometry().y();
  // Where the client area lies in the frame the window manager drew.
  const QPoint clientOffset = settings->window()->geometry().topLeft() - settings->window()->frameGeometry().topLeft();
  settings->close();
  ASSERT_TRUE(waitUntil([&] { return !settings->window()->isVisible(); }));
  settings->showWindow();
  ASSERT_TRUE(showWindow(settings->window()));
  Harness::settle();
  // The X11 platform does not always learn the frame of a window mapped again: then its client area tells where
  // the frame is.
  if (settings->window()->frameGeometry() != settings->window()->geometry())
    EXPECT_EQ(settings->window()->frameGeometry().topLeft(), place);
  else
    EXPECT_EQ(settings->window()->geometry().topLeft(), place + clientOffset);
  expectOnScreen(settings->window(), "the settings window shown again");
  for (platform::WindowController* c : others) c->close();
  camera->close();
}

// The HDR panel open in the camera window stays with it: the card window, brought forward over the panel, covers it
// on the screen. (Offscreen no window is drawn over another; the card browser's tests check there what keeps the
// panel with its window.)
TEST_F(RealWindowLayout, TheCardWindowBroughtForwardCoversAnOpenHdrPanel) {
  ASSERT_TRUE(connect("canon"));
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(showWindow(camera->window()));
  letFrameSettle(camera->window());
  ASSERT_TRUE(waitForOverlays());
  ASSERT_TRUE(click(camera->window(), "oHdrButton"));
  SFBPopoverWindow* panel = waitForPopover();
  ASSERT_NE(panel, nullptr);
  platform::WindowController* card = CardContentsWindowController::createAndShowWindow();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(showWindow(card->window()));
  letFrameSettle(card->window());
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    card->close();
    camera->close();
    return;
  }
  // Over the panel's middle, in front.
  const QPoint middle = panel->frameGeometry().center();
  card->window()->move(card->window()->pos() + middle - card->window()->geometry().center());
  ASSERT_TRUE(waitUntil([&] { return card->window()->geometry().contains(middle); }));
  card->window()->makeKeyAndOrderFront();
  Harness::settle();
  ASSERT_TRUE(panel->isVisible()) << "the panel stays open in its window";
  // A point of the panel's content where the two windows look apart: the screen shows the card window's colour
  // there.
  QWidget* content = panel->popoverContentView();
  ASSERT_NE(content, nullptr);
  const QImage cardLook = card->window()->grab().toImage();
  const QImage panelLook = content->grab().toImage();
  std::optional<QPoint> apart;
  for (int y = 4; y < content->height() - 4 && !apart; y += 4)
    for (int x = 4; x < content->width() - 4 && !apart; x += 4) {
      const QPoint global = content->mapToGlobal(QPoint(x, y));
      const QPoint inCard = card->window()->mapFromGlobal(global);
      if (!card->window()->rect().contains(inCard)) continue;
      if (colourDistance(cardLook.pixelColor(inCard * cardLook.devicePixelRatio()),
                         panelLook.pixelColor(QPoint(x, y) * panelLook.devicePixelRatio())) > 60)
        apart = global;
    }
  ASSERT_TRUE(apart.has_value()) << "no point where the panel and the card window differ";
  const QPoint inCard = card->window()->mapFromGlobal(*apart);
  const QColor expected = cardLook.pixelColor(inCard * cardLook.devicePixelRatio());
  QColor onScreen;
  EXPECT_TRUE(waitUntil([&] {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    onScreen = screen.pixelColor(*apart * screen.devicePixelRatio());
    return colourDistance(onScreen, expected) <= 12;
  })) << "at " << apart->x() << "," << apart->y() << " the screen shows " << onScreen.name().toStdString()
      << ", the card window " << expected.name().toStdString();
  saveScreen("hdr-panel-under-card-window-canon");
  card->close();
  camera->close();
}

}  // namespace
}  // namespace guitest
