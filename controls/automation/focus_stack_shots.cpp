// Window-shot states of the focus-stacking panel, in its popover: both end points set (Canon), the advanced
// section open (Nikon), the classic way (Sony), a run in progress, and each overlay (live view off, autofocus, an
// exposure mode that moves the aperture, the Canon configuration shot).
#include <functional>

#include "guitest/shot_registry.h"
#include "controls/automation/focus_stack_view_controller.h"
#include "devicesim/fuji_camera.h"
#include "devicesim/nikon_camera.h"
#include "devicesim/sony_camera.h"
#include "guitest/user_actions.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/camera_event_pump.h"
#include "widgets/sfb_popover.h"

namespace {

using window_shots::ShotContext;
using guitest::Harness;

// Asks the controller for live view and returns false if the harness wait for a non-zero status
// gives up.
bool liveViewOn() {
  CameraController::instance().toggleLiveView(true, nullptr);
  return Harness::waitUntil([] { return CameraController::instance().liveViewStatus() != 0; });
}

// The panel in the widget kit's popover over a window, as the capture control panel shows it.
FocusStackViewController* showFocusStackPanel(ShotContext& shot) {
  // Camera events are let through, as the camera window does, so the panel's property observers
  // see changes while the state is built.
  startCameraEventDispatch();
  // The shot context keeps the window, panel and popover. The raw pointers returned stay valid
  // while the shot is taken.
  auto* window = shot.keep(std::make_unique<platform::Window>());
  window->setContentSize({500, 460});
  // A window that fails to show yields null, and registerState then fails the shot.
  if (!guitest::showWindow(window)) return nullptr;
  auto* panel = shot.keep(std::make_unique<FocusStackViewController>());
  auto* popover = shot.keep(std::make_unique<SFBPopover>(panel));
  // The panel learns its popover before display, so dismiss and setPanelHeight can reach it.
  panel->setPopover(popover);
  popover->displayPopoverInWindow(window, {250, 430});
  // Appearing runs viewDidAppear, which checks the focal length and may add the configuration-shot
  // overlay before the shot settles.
  if (!Harness::waitUntil([&] { return panel->appearance() == platform::ViewController::Appearance::Appeared; }))
    return nullptr;
  window_shots::letSettle();
  return panel;
}

// A click on a control of the panel, once the progress overlay of the last one has gone.
bool press(FocusStackViewController* panel, const char* name) {
  // Waits before clicking because a progress overlay would take the click. The second wait lets
  // the clicked action's overlay come and go before the next press or the capture.
  if (!Harness::waitForOverlays() || !guitest::click(panel->view(), name)) return false;
  Harness::waitForOverlays();
  window_shots::letSettle();
  return true;
}

// Start point here, one large nudge toward the far end, end point there.
bool setPoints(FocusStackViewController* panel) {
  // Stops at the first failed press. The large nudge between the two sets keeps the end point away
  // from the start point.
  return press(panel, "oSetStartButton") && press(panel, "oLargeFartherChangeButton") &&
         press(panel, "oSetEndButton");
}

// The builder fills in the panel pointer and reports success. The capture is of the popover's
// window, not of the panel's view alone.
void registerState(const char* name, const char* vendor, const char* description,
                   std::function<bool(ShotContext&, FocusStackViewController*&)> build) {
  window_shots::registerShot({name, vendor, description, [build](ShotContext& shot) -> QWidget* {
                                FocusStackViewController* panel = nullptr;
                                // The overlay builders return the overlay pointer as their result,
                                // so an overlay that was not made fails the shot here.
                                if (!build(shot, panel) || !panel) {
                                  shot.fail("the panel did not reach its state");
                                  return nullptr;
                                }
                                window_shots::letSettle();
                                return panel->popover()->popoverWindow();
                              }});
}

// Runs once during static initialization to register every state; the bool has no other use.
[[maybe_unused]] const bool focusStackShotsRegistered = [] {
  registerState("focus-stack-points-canon", "canon", "focus stacking with both end points set, Canon",
                [](ShotContext& shot, FocusStackViewController*& panel) {
                  // A non-zero focal length keeps checkFocalLength from showing the
                  // configuration-shot overlay. The configuration-shot state below leaves this out
                  // to get that overlay.
                  CameraController::updateFocalLength(50);
                  return liveViewOn() && (panel = showFocusStackPanel(shot)) && setPoints(panel);
                });
  registerState("focus-stack-advanced-nikon", "nikon", "focus stacking with its advanced section open, Nikon",
                [](ShotContext& shot, FocusStackViewController*& panel) {
                  // The dial is set to a value other than the 2 used by the exposure-overlay
                  // state, so no stack overlay covers the advanced section.
                  shot.rig()->cameraAs<devicesim::NikonCamera>()->turnDial(0x500E, 3);
                  return liveViewOn() && (panel = showFocusStackPanel(shot)) && setPoints(panel) &&
                         press(panel, "oShowAdvancedButton");
                });
  registerState("focus-stack-classic-sony", "sony", "classic focus stacking, Sony in manual focus",
                [](ShotContext& shot, FocusStackViewController*& panel) {
                  // As the description says, the body is put in manual focus, so checkEnabled adds
                  // no manual-focus overlay.
                  shot.rig()->cameraAs<devicesim::SonyCamera>()->setPropertyValue(0x500A, 1);
                  return liveViewOn() && (panel = showFocusStackPanel(shot)) != nullptr;
                });
  registerState("focus-stack-running-canon", "canon", "a focus stack in progress: 3 of 9 pictures",
                [](ShotContext& shot, FocusStackViewController*& panel) {
                  CameraController::updateFocalLength(50);
                  if (!liveViewOn() || !(panel = showFocusStackPanel(shot))) return false;
                  // Only the feedback is set, with 9 shots and 3 taken. No run starts and no
                  // picture is taken.
                  panel->displayFocusStackFeedback(9);
                  panel->updateFocusStackFeedback(3);
                  return true;
                });
  registerState("focus-stack-overlay-live-view-canon", "canon", "the overlay asking for live view",
                [](ShotContext& shot, FocusStackViewController*& panel) {
                  CameraController::updateFocalLength(50);
                  // Live view is left off, so checkEnabled puts up the live-view overlay on this
                  // Canon.
                  return (panel = showFocusStackPanel(shot)) && panel->disabledView();
                });
  registerState("focus-stack-overlay-manual-focus-fuji", "fuji", "the overlay asking for manual focus, Fujifilm",
                [](ShotContext& shot, FocusStackViewController*& panel) {
                  return (panel = showFocusStackPanel(shot)) && panel->disabledView();
                });
  registerState("focus-stack-overlay-exposure-nikon", "nikon", "the stack overlay of an exposure mode that moves the "
                "aperture, Nikon in program mode",
                [](ShotContext& shot, FocusStackViewController*& panel) {
                  // The dial value 2 is the program mode named in the description, for which
                  // checkEnabled adds the exposure-mode stack overlay.
                  shot.rig()->cameraAs<devicesim::NikonCamera>()->turnDial(0x500E, 2);
                  return liveViewOn() && (panel = showFocusStackPanel(shot)) && panel->stackDisabledView();
                });
  registerState("focus-stack-configuration-shot-canon", "canon", "a Canon panel asking for its configuration shot",
                [](ShotContext& shot, FocusStackViewController*& panel) {
                  // No focal length is set, unlike the other Canon states, so checkFocalLength may
                  // find 0 and show the configuration-shot overlay.
                  return liveViewOn() && (panel = showFocusStackPanel(shot)) && panel->configurationShotView();
                });
  return true;
}();

}  // namespace
