// Window-shot states of the timer panel, shown in the widget-kit popover as the capture panel shows it: a
// time-lapse set up with the bulb section covered by its reason, the camera in its bulb setting with a bulb
// duration of 75 s, an HDR bracket at each position, and a time-lapse that runs with its countdown.
#include "guitest/shot_registry.h"
#include "controls/automation/hdr_popover_host.h"
#include "controls/automation/timer_view_controller.h"
#include "controls/property_button_host.h"
#include "devicesim/canon_camera.h"
#include "engine/automation/automation_checks.h"
#include "platform/foundation/user_defaults.h"
#include "widgets/it_switch.h"

namespace {

using window_shots::ShotContext;

// 120 shots, 10 s apart, after 1 min 5 s; a bulb timer of 75 s after 3 s.
void saveTimeLapse() {
  // The whole time-lapse is written as one dictionary under "TimerValues", so every shot that
  // calls prepareTimer opens the panel on these same values. The bulb duration is stored twice, as
  // 75.0 seconds and as the string "01:15.0" (1 min 15 s = 75 s), and the two must stay in
  // agreement.
  platform::UserDefaults::standardUserDefaults().setDictionary(
      {{"TimerNumberShots", platform::Value(int64_t{120})},
       {"TimerInitialDelayMinutes", platform::Value(int64_t{1})},
       {"TimerInitialDelaySeconds", platform::Value(int64_t{5})},
       {"TimerShotDelayMinutes", platform::Value(int64_t{0})},
       {"TimerShotDelaySeconds", platform::Value(int64_t{10})},
       {"TimerBulbInitialDelayMinutes", platform::Value(int64_t{0})},
       {"TimerBulbInitialDelaySeconds", platform::Value(int64_t{3})},
       {"TimerBulbDurationSeconds", platform::Value(75.0)},
       {"TimerBulbDurationString", platform::Value("01:15.0")},
       {"TimerHdrEnabled", platform::Value(false)}},
      "TimerValues");
}

// Keeps the host, which owns the popover window that gets captured, next to the panel, which the
// HDR and running shots drive directly.
struct TimerOpened {
  automation_testing::PanelHost* host = nullptr;
  TimerViewController* panel = nullptr;
};

// Unpacks the pair that openForShot returns into a TimerOpened, so callers can reach both host and
// panel by name.
TimerOpened openTimerPanel(ShotContext& shot) {
  auto [host, panel] = automation_testing::PanelHost::openForShot<TimerViewController>(shot);
  return {host, panel};
}

// The session is opened and its settings waited for before the defaults are saved, and each
// builder calls this before opening the panel.
void prepareTimer(ShotContext& shot) {
  controls_testing::openSessionForSettings();
  shot.harness().waitUntil(controls_testing::settingsTaken);
  saveTimeLapse();
}

// The capture is the host's popover window, not the panel widget alone.
QWidget* timerWindowOf(const TimerOpened& o) { return o.host->popoverWindow(); }

// The lambda runs once during static initialisation to register all four shots; the bool exists
// only to hold its result and is never read.
[[maybe_unused]] const bool timerShotsRegistered = [] {
  // Each registration gives a shot name, the simulated camera kind, a description and a builder
  // that returns the widget to capture.
  window_shots::registerShot({"timer-panel-canon", "canon",
                              "the timer panel with a time-lapse set up; bulb waits for the camera's bulb setting",
                              [](ShotContext& shot) -> QWidget* {
                                prepareTimer(shot);
                                return timerWindowOf(openTimerPanel(shot));
                              }});
  window_shots::registerShot({"timer-panel-bulb-canon", "canon",
                              "the timer panel with a Canon body in its bulb setting: 75 s exposures",
                              [](ShotContext& shot) -> QWidget* {
                                prepareTimer(shot);
                                // The property is changed on the simulated Canon body itself, as
                                // if from the camera rather than from the app.
                                shot.rig()->cameraAs<devicesim::CanonCamera>()->changeOnCamera(0xD102, 0x0C);
                                // If the wait times out, the shot is marked failed, but the panel
                                // is still opened and its window returned.
                                if (!shot.harness().waitUntil([] { return camIsBulbMode(); }))
                                  shot.fail("the body did not go to bulb");
                                return timerWindowOf(openTimerPanel(shot));
                              }});
  window_shots::registerShot({"timer-panel-hdr-canon", "canon",
                              "the timer panel with an HDR bracket of three shots at each position",
                              [](ShotContext& shot) -> QWidget* {
                                prepareTimer(shot);
                                // The HDR bracket is saved under "HdrValues" before the panel
                                // opens: three shots with a step size of 1.
                                platform::UserDefaults::standardUserDefaults().setDictionary(
                                    {{"PropertyCode", platform::Value(int64_t{0xD102})},
                                     {"StepSize", platform::Value(int64_t{1})},
                                     {"NumberShots", platform::Value(int64_t{3})},
                                     {"PropertyValue", platform::Value(int64_t{0x60})}},
                                    "HdrValues");
                                TimerOpened o = openTimerPanel(shot);
                                // The null test comes first, so isEnabled is only called on an
                                // existing switch.
                                if (!o.panel->oHdrSwitch || !o.panel->oHdrSwitch->isEnabled())
                                  shot.fail("the HDR switch is not usable");
                                else
                                  o.panel->oHdrSwitch->setChecked(true);
                                // The panel is refreshed after the switch changes, and animations
                                // are left to end, so the capture shows the settled HDR layout.
                                o.panel->refresh();
                                automation_testing::PanelHost::letAnimationsEnd();
                                return timerWindowOf(o);
                              }});
  window_shots::registerShot(
      {"timer-panel-running-canon", "canon", "the timer panel while the device runs a time-lapse: 3 of 120 shots",
       [](ShotContext& shot) -> QWidget* {
         prepareTimer(shot);
         // With pacing on, the shot count advances only when shots are released, which lets the
         // capture stop at exactly 3.
         shot.rig()->automation().setPaced(true);
         shot.harness().alerts().answer = nullptr;  // every question answered with its first button
         TimerOpened o = openTimerPanel(shot);
         o.panel->startIntervalometer();
         if (!shot.harness().waitUntil([&] { return shot.rig()->automation().running(); }))
           shot.fail("the time-lapse did not start");
         shot.rig()->automation().releaseShots(3);
         // rfind from position 0 can only match at the start, so this checks that the
         // remaining-shots text begins with "3 ".
         if (!shot.harness().waitUntil([&] { return o.panel->feedbackShotsRemainingString().rfind("3 ", 0) == 0; }))
           shot.fail("no progress shown");
         // Overlays are waited for so the capture shows the settled window.
         guitest::Harness::waitForOverlays();
         return timerWindowOf(o);
       }});
  // The returned true becomes the value of timerShotsRegistered.
  return true;
}();

}  // namespace
