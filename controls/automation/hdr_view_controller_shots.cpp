// Window-shot states of the HDR panel, shown in the widget-kit popover as the capture panel shows it: set up for a
// five-shot bracket, in the camera's bulb setting, covered by the overlay that asks for manual exposure, while a
// bracket runs, and with its shots picker open.
#include "guitest/shot_registry.h"
#include "controls/automation/hdr_popover_host.h"
#include "controls/automation/hdr_view_controller.h"
#include "controls/property_button_host.h"
#include "devicesim/canon_camera.h"
#include "engine/automation/automation_checks.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "guitest/user_actions.h"
#include "platform/foundation/user_defaults.h"

namespace {

using window_shots::ShotContext;

// A bracket of five shots of the shutter speed, two list steps apart, around the camera's current value.
void saveFiveShotBracket() {
  // When the body gives no copy of the property, the saved start value is 0 while the property
  // code, step and shot count are still saved.
  PropertyCopy shutter = propCopyValues(camVendorPropertyCodes().shutterSpeed);
  // Callers run this before openHdrPanel, so the panel that opens afterwards finds these four keys
  // under "HdrValues".
  platform::UserDefaults::standardUserDefaults().setDictionary(
      {{"PropertyCode", platform::Value(int64_t{camVendorPropertyCodes().shutterSpeed})},
       {"StepSize", platform::Value(int64_t{2})},
       {"NumberShots", platform::Value(int64_t{5})},
       {"PropertyValue", platform::Value(int64_t{shutter ? shutter->value : 0})}},
      "HdrValues");
}

// The host that shows the panel in its popover, and the panel itself, both as openForShot hands
// them back.
struct HdrOpened {
  automation_testing::PanelHost* host = nullptr;
  HdrViewController* panel = nullptr;
};

// Opens a session and waits until the camera's settings have been read before the host builds the
// panel, so the panel starts from a body whose values are known.
HdrOpened openHdrPanel(ShotContext& shot) {
  controls_testing::openSessionForSettings();
  shot.harness().waitUntil(controls_testing::settingsTaken);
  auto [host, panel] = automation_testing::PanelHost::openForShot<HdrViewController>(shot);
  return {host, panel};
}

// The popover's window is what a shot captures, not the panel's own view.
QWidget* hdrWindowOf(const HdrOpened& o) { return o.host->popoverWindow(); }

[[maybe_unused]] const bool hdrShotsRegistered = [] {
  window_shots::registerShot({"hdr-panel-canon", "canon", "the HDR panel set up for five shots with a Canon body",
                              [](ShotContext& shot) -> QWidget* {
                                controls_testing::openSessionForSettings();
                                shot.harness().waitUntil(controls_testing::settingsTaken);
                                saveFiveShotBracket();
                                return hdrWindowOf(openHdrPanel(shot));
                              }});
  window_shots::registerShot({"hdr-panel-bulb-canon", "canon",
                              "the HDR panel with a Canon body in its bulb setting: a bracket of bulb times",
                              [](ShotContext& shot) -> QWidget* {
                                controls_testing::openSessionForSettings();
                                shot.harness().waitUntil(controls_testing::settingsTaken);
                                // Changes the property on the body itself, as if the user did it
                                // there. camIsBulbMode then confirms the result, and the shot
                                // fails when it stays false.
                                shot.rig()->cameraAs<devicesim::CanonCamera>()->changeOnCamera(0xD102, 0x0C);
                                if (!shot.harness().waitUntil([] { return camIsBulbMode(); }))
                                  shot.fail("the body did not go to bulb");
                                HdrOpened o = openHdrPanel(shot);
                                return hdrWindowOf(o);
                              }});
  // No bracket is saved and no setting is changed, so the Nikon body keeps the exposure mode it
  // starts in and the panel shows its overlay.
  window_shots::registerShot({"hdr-panel-overlay-nikon", "nikon",
                              "the HDR panel with a Nikon body in aperture priority: manual exposure asked for",
                              [](ShotContext& shot) -> QWidget* { return hdrWindowOf(openHdrPanel(shot)); }});
  window_shots::registerShot({"hdr-panel-running-canon", "canon",
                              "the HDR panel while the device brackets: two of five shots taken",
                              [](ShotContext& shot) -> QWidget* {
                                controls_testing::openSessionForSettings();
                                shot.harness().waitUntil(controls_testing::settingsTaken);
                                saveFiveShotBracket();
                                // With pacing on, the device releases shots only when told to, so
                                // the bracket can be stopped at two of five.
                                shot.rig()->automation().setPaced(true);
                                HdrOpened o = openHdrPanel(shot);
                                // Start is clicked only after the paced device is set up, because
                                // shots are released only once the device has the request.
                                guitest::click(o.panel->oStartButton);
                                // Shots are released once the device has the request (each start begins with none).
                                if (!shot.harness().waitUntil([&] { return shot.rig()->automation().running(); }))
                                  shot.fail("the bracket did not start");
                                // Two shots are released; the other three stay held, so the
                                // progress view stays up.
                                shot.rig()->automation().releaseShots(2);
                                if (!shot.harness().waitUntil([&] {
                                      return o.panel->isFeedbackShown() && shot.rig()->automation().shotsTaken() == 2;
                                    }))
                                  shot.fail("the bracket did not run");
                                // The progress bar counts to 1000, so two of five shots read 1000
                                // × 2 / 5 = 400. The shot waits until the bar has caught up with
                                // the label.
                                shot.harness().waitUntil([&] { return o.panel->oProgressView->value() == 400; });
                                // Waits for any overlay still on screen to settle before the
                                // capture.
                                guitest::Harness::waitForOverlays();
                                return hdrWindowOf(o);
                              }});
  window_shots::registerShot({"hdr-picker-shots-canon", "canon", "the HDR panel's shots picker (around the middle)",
                              [](ShotContext& shot) -> QWidget* {
                                controls_testing::openSessionForSettings();
                                shot.harness().waitUntil(controls_testing::settingsTaken);
                                saveFiveShotBracket();
                                HdrOpened o = openHdrPanel(shot);
                                guitest::click(o.panel->oNumShotsButton);
                                // The click opens the picker's popover asynchronously, so the shot
                                // waits until that popover also has its window.
                                shot.harness().waitUntil([&] {
                                  return o.panel->pickerPopover() && o.panel->pickerPopover()->popoverWindow();
                                });
                                // Lets the opening animation finish, so the picker is captured
                                // fully drawn.
                                automation_testing::PanelHost::letAnimationsEnd();
                                // Captures the picker's window rather than the panel's, or returns
                                // null when the picker has already gone.
                                return o.panel->pickerPopover() ? o.panel->pickerPopover()->popoverWindow() : nullptr;
                              }});
  window_shots::registerShot({"hdr-panel-shots-chosen-sony", "sony",
                              "the HDR panel with a Sony body once a number of shots is chosen: the picker has gone",
                              [](ShotContext& shot) -> QWidget* {
                                // No bracket is saved for the Sony body, so the panel starts from
                                // its own defaults.
                                HdrOpened o = openHdrPanel(shot);
                                guitest::click(o.panel->oNumShotsButton);
                                shot.harness().waitUntil([&] { return o.panel->valuesViewController() != nullptr; });
                                PropertyValuesViewController* picker = o.panel->valuesViewController();
                                // Takes the second entry, which is why the picker must offer at
                                // least two.
                                if (!picker || picker->buttons().size() < 2) shot.fail("no shots picker");
                                else guitest::click(picker->buttons()[1]);
                                // A choice closes the picker, after which pickerPopover reads
                                // null; the shot fails when it stays.
                                if (!shot.harness().waitUntil([&] { return o.panel->pickerPopover() == nullptr; }))
                                  shot.fail("the picker stayed open");
                                automation_testing::PanelHost::letAnimationsEnd();
                                return hdrWindowOf(o);
                              }});
  return true;
}();

}  // namespace
