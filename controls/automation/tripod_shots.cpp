// Window-shot states of the tripod-head panel: in its popover with a full battery, with the pad's up-right arrow
// lit while the head moves, and as the tripod window hosts it (no close button, a low battery).

#include "guitest/shot_registry.h"
#include "controls/automation/tripod_view_controller.h"
#include "guitest/user_actions.h"
#include "platform/ui/window.h"
#include "widgets/sfb_popover.h"

namespace {

using guitest::Harness;
using window_shots::ShotContext;

// Opens a 420 by 420 window and shows a new panel in a popover anchored near its top middle;
// `shot.keep` holds the window, panel and popover for the shot's lifetime. Returns null if the
// window does not show or the battery is never read.
QY_TripodViewController* showInPopover(ShotContext& shot) {
  auto* window = shot.keep(std::make_unique<platform::Window>());
  window->setContentSize({420, 420});
  if (!guitest::showWindow(window)) return nullptr;
  auto* panel = shot.keep(std::make_unique<QY_TripodViewController>());
  auto* popover = shot.keep(std::make_unique<SFBPopover>(panel));
  // Set before the popover is displayed, so the panel's dismiss can close this popover.
  panel->setPopover(popover);
  popover->displayPopoverInWindow(window, {210, 380});
  // The battery read is queued and answered asynchronously, so the shot waits until the panel
  // reports an image rather than capturing the empty indicator.
  if (!Harness::waitUntil([&] { return !panel->batteryImage().empty(); })) return nullptr;
  window_shots::letSettle();
  return panel;
}

// Runs once during static initialization; the lambda registers all three shots and the bool only
// keeps it called.
[[maybe_unused]] const bool tripodShotsRegistered = [] {
  window_shots::registerShot({"tripod-head", "canon", "the tripod-head panel in its popover, battery full",
                              [](ShotContext& shot) -> QWidget* {
                                // 5100 is at least 5000, which picks the full indicator; the other
                                // shots use 4700 (at least 4600, the half indicator) and 4400 (at
                                // least 4300, the quarter indicator).
                                shot.rig()->tripod().setBatteryLevel(5100);
                                QY_TripodViewController* panel = showInPopover(shot);
                                if (!panel) shot.fail("the panel did not read the battery");
                                return panel ? panel->popover()->popoverWindow() : nullptr;
                              }});
  window_shots::registerShot(
      {"tripod-head-arrow-lit", "canon", "the tripod-head panel while the head moves up and to the right",
       [](ShotContext& shot) -> QWidget* {
         shot.rig()->tripod().setBatteryLevel(4700);
         QY_TripodViewController* panel = showInPopover(shot);
         if (!panel) {
           shot.fail("the panel did not read the battery");
           return nullptr;
         }
         // A press on the pad's upper right, held.
         QWidget* pad = panel->oTripodMoveView;
         // Fifty pixels right of and above the pad's centre; Qt's y grows downward, hence the
         // minus.
         const QPoint upRight(pad->width() / 2 + 50, pad->height() / 2 - 50);
         // The press is never released, so the shot captures the head still moving.
         if (!guitest::press(pad, upRight) || !Harness::waitUntil([&] { return panel->currentDirection() == 9; })) {
           shot.fail("the head did not move");
           return nullptr;
         }
         return panel->popover()->popoverWindow();
       }});
  window_shots::registerShot({"tripod-head-window", "canon", "the panel as the tripod window hosts it, battery low",
                              [](ShotContext& shot) -> QWidget* {
                                shot.rig()->tripod().setBatteryLevel(4400);
                                auto* panel = shot.keep(std::make_unique<QY_TripodViewController>());
                                panel->hideCloseButton();
                                auto* window = shot.keep(std::make_unique<platform::Window>());
                                // The panel's view is the window's content here, with no popover
                                // set.
                                window->setContentView(panel->view());
                                window->setContentSize({260, 300});
                                if (!guitest::showWindow(window) ||
                                    !Harness::waitUntil([&] { return !panel->batteryImage().empty(); })) {
                                  shot.fail("the panel did not read the battery");
                                  return nullptr;
                                }
                                window_shots::letSettle();
                                return window;
                              }});
  return true;
}();

}  // namespace
