// The camera window's shutter while an error is on screen, with the program's own panels against the stand-in
// body: presses made while a failed download's alert is up, or a refused capture's, each take a picture; a capture
// the body refuses is said; a press whose release a modal window swallowed still takes its picture.
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>

#include "app/windows/camera_window_controller.h"
#include "app/windows/window_test_support.h"
#include "devicesim/canon_camera.h"
#include "devicesim/sony_camera.h"
#include "guitest/gui_test.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "session/ptp_errors.h"
#include "session/utilities.h"
#include "widgets/sy_flat_button.h"

namespace {

using session_testing::ShownAlert;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class CameraWindowShutterTest : public guitest::GuiTest {
 protected:
  // The camera window with its real control panel, over a session with a body of `vendor`.
  void openWindow(const std::string& vendor) {
    ASSERT_TRUE(connect(vendor));
    window_ = CameraWindowController::createAndShowWindow();
    ASSERT_TRUE(guitest::showWindow(window_->window()));
    capture_ = guitest::find<SYFlatButton>(window_->window(), QStringLiteral("oCaptureButton"));
    ASSERT_NE(capture_, nullptr);
    ASSERT_TRUE(waitUntil([&] { return capture_->isVisible() && capture_->isEnabled(); }));
    settle();
  }

  // Pictures the body has taken.
  int shots() {
    if (auto canon = rig().cameraAs<devicesim::CanonCamera>()) return canon->shots();
    if (auto sony = rig().cameraAs<devicesim::SonyCamera>()) return sony->shots();
    ADD_FAILURE() << "a body this test does not count";
    return 0;
  }

  // A stroke of the space bar as the window system hands it to the application: down, then up.
  void space() {
    QWindow* handle = window_->window()->windowHandle();
    QTest::simulateEvent(handle, true, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
    QTest::simulateEvent(handle, false, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
  }

  // `n` strokes of the space bar, then `n` clicks on Capture, made while `alert` is on screen; true when it was.
  bool pressWhileUp(const ShownAlert& alert, int n) {
    if (!alert.window || !alert.window->isVisible()) return false;
    for (int i = 0; i < n; ++i) space();
    for (int i = 0; i < n; ++i) {
      // The runner's overlay of the last press's work is over: a click is a click on the button.
      waitForOverlays();
      guitest::click(capture_);
    }
    return alert.window && alert.window->isVisible();
  }

  // Answers the first alert whose text starts with `prefix` by pressing the shutter `n` times each way while it
  // is up, then OK; every other alert with OK.
  void pressWhileFirstAlertIsUp(const std::string& prefix, int n, bool* pressedWhileUp) {
    alerts().answer = [this, prefix, n, pressedWhileUp, done = false](JW_Alert& alert, const ShownAlert& shown) mutable {
      if (!done && startsWith(shown.message, prefix)) {
        done = true;
        *pressedWhileUp = pressWhileUp(shown, n);
      }
      alert.okAction(alert.oOkButton);
    };
  }

  std::vector<ShownAlert> alertsStartingWith(const std::string& prefix) {
    std::vector<ShownAlert> out;
    for (const ShownAlert& a : alerts().shown())
      if (startsWith(a.message, prefix)) out.push_back(a);
    return out;
  }

  CameraWindowController* window_ = nullptr;
  SYFlatButton* capture_ = nullptr;
};

// A picture whose image the body fails to send is said; while that is on screen the user goes on shooting with the
// space bar and the Capture button: every press takes its picture.
TEST_F(CameraWindowShutterTest, PressesWhileADownloadErrorIsUpEachTakeAPicture) {
  openWindow("canon");
  platform::UserDefaults::standardUserDefaults().setInteger(3, "AutoViewImages");  // each picture downloaded
  auto camera = rig().cameraAs<devicesim::CanonCamera>();
  constexpr int kPresses = 3;
  bool pressedWhileUp = false;
  pressWhileFirstAlertIsUp("Unable to download ", kPresses, &pressedWhileUp);
  camera->failOperation(0x1009, std::nullopt, 0x2002);  // the first image read fails, the link up
  const int before = shots();
  camera->shootOnCamera(1);
  ASSERT_TRUE(waitUntil([&] { return !alertsStartingWith("Unable to download ").empty(); }));
  ASSERT_TRUE(waitUntil([&] { return shots() >= before + 1 + 2 * kPresses; }))
      << shots() - before - 1 << " pictures for " << 2 * kPresses << " presses";
  settle();
  EXPECT_TRUE(pressedWhileUp) << "the alert was not on screen while the presses were made";
  EXPECT_EQ(shots(), before + 1 + 2 * kPresses);
  EXPECT_TRUE(waitUntil([&] { return !camera->fullPressed() && !camera->halfPressed(); })) << "the shutter was left down";
}

// A capture the body refuses is said; the presses made while it is said each take a picture, on a body
// that takes its pictures on press (Canon) and on one that takes them as its full button goes down (Sony).
class RefusedCaptureTest : public CameraWindowShutterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedCaptureTest, IsSaidAndPressesWhileItIsUpEachTakeAPicture) {
  openWindow(GetParam());
  const std::string failed = platform::localizedString("CaptureFailed");
  // Refused outright: a busy answer the engine asks again for until the body takes it.
  constexpr uint16_t kRefused = 0x2002;
  constexpr int kPresses = 2;
  bool pressedWhileUp = false;
  pressWhileFirstAlertIsUp(failed, kPresses, &pressedWhileUp);
  if (auto canon = rig().cameraAs<devicesim::CanonCamera>()) canon->failOperation(0x9128, std::nullopt, kRefused);
  if (auto sony = rig().cameraAs<devicesim::SonyCamera>()) sony->failNextPress(0xD2C2, kRefused);
  const int before = shots();
  ASSERT_TRUE(guitest::click(capture_));
  ASSERT_TRUE(waitUntil([&] { return !alertsStartingWith(failed).empty(); })) << "the refused capture was not said";
  ASSERT_TRUE(waitUntil([&] { return shots() >= before + 2 * kPresses; }))
      << shots() - before << " pictures for " << 2 * kPresses << " presses";
  settle();
  EXPECT_TRUE(pressedWhileUp) << "the alert was not on screen while the presses were made";
  EXPECT_EQ(shots(), before + 2 * kPresses) << "the refused press took no picture, each other press one";
  const std::vector<ShownAlert> said = alertsStartingWith(failed);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].message, PtpErrors::appendString(failed, kRefused));
}

INSTANTIATE_TEST_SUITE_P(Bodies, RefusedCaptureTest, ::testing::Values("canon", "sony"));

// A modal window that comes up between the press and the release of Capture takes the button's mouse-up: the body
// was left with its shutter held. The next click still takes a picture: on Sony it was answered as done and took
// none, without a word.
TEST_F(CameraWindowShutterTest, AClickAfterAReleaseAModalAlertSwallowedStillTakesAPicture) {
  openWindow("sony");
  auto camera = rig().cameraAs<devicesim::SonyCamera>();
  alerts().answer = [this](JW_Alert& alert, const ShownAlert& shown) {
    if (shown.modal) guitest::release(capture_);  // made while the modal alert is up: it never reaches the button
    alert.okAction(alert.oOkButton);
  };
  const int before = shots();
  ASSERT_TRUE(guitest::press(capture_));
  ASSERT_TRUE(waitUntil([&] { return shots() == before + 1; }));
  const std::string warning = "A warning that comes up while the button is held.";
  Utilities::showWarningMessage(warning);
  // Awaited by its text: whatever else the held button brings up is answered the same way and counts for nothing here.
  ASSERT_TRUE(waitUntil([&] { return alerts().sawMessage(warning); })) << alerts().count() << " alerts";
  ASSERT_TRUE(waitForOverlays());
  ASSERT_TRUE(guitest::click(capture_));
  ASSERT_TRUE(waitUntil([&] { return shots() == before + 2; })) << shots() - before << " pictures for 2 presses";
  settle();
  EXPECT_EQ(shots(), before + 2);
  EXPECT_TRUE(waitUntil([&] { return !camera->buttonDown(0xD2C2) && !camera->buttonDown(0xD2C1); }))
      << "the shutter was left down";
}

}  // namespace
