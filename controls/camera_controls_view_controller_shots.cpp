// Window-shot states of the capture panel and its exposure scale and picker: the panel with each maker's body,
// Fujifilm's panel with host mode off, the bulb clock, the scale in its states, and the exposure picker.
#include <QLabel>
#include <QVBoxLayout>
#include <chrono>

#include "guitest/shot_registry.h"
#include "controls/camera_controls_view_controller_host.h"
#include "controls/exposure_comp_view.h"
#include "controls/property_button_host.h"
#include "guitest/user_actions.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/font.h"
#include "platform/ui/testing/manual_time_source.h"
#include "session/notification_names.h"
#include "widgets/sfb_popover.h"

namespace {

using controls_testing::CameraControlsHost;
using window_shots::ShotContext;

// Each maker listed gets one shot of the whole panel, named camera-controls- followed by the
// maker, whose name is also passed as the shot's body.
const char* const kControlsVendors[] = {"canon", "nikon", "sony", "fuji"};

// Lets the buttons' colour animations and the popovers' fades end, and the panel's reads of the camera come back.
void letItSettle(ShotContext& shot, CameraControlsViewController* panel) {
  // Waiting for idle first lets the queued reads of the camera finish and reach the buttons before
  // the fixed pause starts.
  shot.harness().waitUntil([panel] { return panel->isIdle(); });
  // The 200 ms pause is measured on the standard steady clock, so a time source a shot replaces
  // neither shortens nor stalls it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  shot.harness().waitUntil([end] { return std::chrono::steady_clock::now() >= end; });
  // A second wait for idle catches reads that notifications or animations queued during the pause.
  shot.harness().waitUntil([panel] { return panel->isIdle(); });
}

CameraControlsHost* showControlsPanel(ShotContext& shot) {
  // The session is opened and its settings awaited before the host is made, so the panel is built
  // against a session that already has them.
  controls_testing::openSessionForSettings();
  shot.harness().waitUntil(controls_testing::settingsTaken);
  // The shot keeps the host, so the panel and its window outlive this function until the shot is
  // done.
  auto* host = shot.keep(std::make_unique<CameraControlsHost>());
  guitest::showWindow(host->window());
  letItSettle(shot, host->panel());
  return host;
}

// A scale in a state, with a caption, for the sheet of scales.
void addScale(QWidget* sheet, QVBoxLayout* column, const QString& caption,
              const std::function<void(ExposureCompView*)>& state) {
  auto* label = new QLabel(caption, sheet);
  label->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
  label->setFont(platform::Font::named(QStringLiteral("AvenirNext-Regular"), 11).qfont());
  column->addWidget(label);
  auto* scale = new ExposureCompView(sheet);
  // The fixed 146 by 44 size gives every scale on the sheet the same width and height.
  scale->setFixedSize(146, 44);
  column->addWidget(scale);
  // The state is applied only after initialize, on a scale already placed in the column.
  scale->initialize();
  state(scale);
}

// Registration runs while this file's statics are initialized; the bool only carries the lambda's
// call and is never read.
[[maybe_unused]] const bool controlsShotsRegistered = [] {
  for (const char* vendor : kControlsVendors) {
    // A std::string copy lets the names be built with +, which two C strings cannot do.
    const std::string v = vendor;
    window_shots::registerShot({"camera-controls-" + v, v, "the capture panel with a " + v + " body",
                                [](ShotContext& shot) -> QWidget* { return showControlsPanel(shot)->window(); }});
  }
  window_shots::registerShot({"camera-controls-fuji-host-mode-off", "fuji",
                              "the capture panel of a Fujifilm body with host mode off",
                              [](ShotContext& shot) -> QWidget* {
                                CameraControlsHost* host = showControlsPanel(shot);
                                // The notification goes through the default centre, and the
                                // panel's handler hops to the main thread, so the settle below
                                // waits for its effect.
                                platform::NotificationCenter::defaultCenter().postNotificationName(
                                    kHostModeUpdateNotification, platform::Value(false));
                                letItSettle(shot, host->panel());
                                return host->window();
                              }});
  window_shots::registerShot({"camera-controls-bulb-clock", "canon", "the shutter button's clock after 61 s of bulb",
                              [](ShotContext& shot) -> QWidget* {
                                CameraControlsHost* host = showControlsPanel(shot);
                                CameraControlsViewController* panel = host->panel();
                                // The clock runs on a clock of the state's own, stopped at 61 s.
                                auto clock = std::make_shared<platform::testing::ManualTimeSource>();
                                // Keeping the scoped source in the shot leaves the manual clock in
                                // place for as long as the shot lives, including the capture.
                                shot.keep(std::make_unique<platform::ScopedTimeSource>(clock));
                                // The handler is called directly with true, which starts the bulb
                                // clock against the manual time source.
                                panel->bulbCaptureToggledNotification({kBulbCaptureToggledNotification, true, {}});
                                clock->advance(61);
                                // Settling lets the panel's timer fire on the advanced clock and
                                // update the shutter button before capture.
                                shot.harness().settle();
                                return host->window();
                              }});
  // Only Canon and Nikon bodies get a picker shot.
  for (const char* vendor : {"canon", "nikon"}) {
    const std::string v = vendor;
    window_shots::registerShot({"exposure-picker-" + v, v, "the exposure picker of a " + v + " body",
                                [](ShotContext& shot) -> QWidget* {
                                  CameraControlsViewController* panel = showControlsPanel(shot)->panel();
                                  panel->showExposurePopup(panel->oExposureCompButton);
                                  // waitUntil can give up, so the popover may still be missing
                                  // afterwards, which the check below turns into a failed shot.
                                  shot.harness().waitUntil([panel] {
                                    return panel->exposureCompPopover() && panel->exposureCompPopover()->isVisible();
                                  });
                                  if (!panel->exposureCompPopover()) {
                                    shot.fail("the picker did not open");
                                    return nullptr;
                                  }
                                  letItSettle(shot, panel);
                                  // The picker shows in the popover's own window, so that window
                                  // rather than the panel's is captured.
                                  return panel->exposureCompPopover()->popoverWindow();
                                }});
  }
  window_shots::registerShot(
      {"exposure-scale-states", "", "the exposure scale in its states", [](ShotContext& shot) -> QWidget* {
         auto* window = shot.keep(std::make_unique<platform::Window>());
         // The 640-point tall frame holds the eight captioned scales in one column.
         window->setFrame({100, 100, 170, 640});
         QWidget* sheet = window->contentView();
         sheet->setAutoFillBackground(true);
         QPalette palette = sheet->palette();
         // A dark grey filled background gives the light captions and the scales a fixed backdrop.
         palette.setColor(QPalette::Window, QColor(36, 36, 36));
         sheet->setPalette(palette);
         auto* column = new QVBoxLayout(sheet);
         column->setContentsMargins(12, 8, 12, 8);
         // Spacing 3 is what the captions call third stops, and the offset centres the scale, for
         // example -1.3333 for -1 1/3.
         const auto thirds = [](ExposureCompView* s, float offset) {
           s->setSpacing(3);
           s->setExposureOffset(offset);
         };
         addScale(sheet, column, QStringLiteral("third stops, centre 0"), [&](ExposureCompView* s) { thirds(s, 0); });
         addScale(sheet, column, QStringLiteral("centre -1 1/3, disabled"), [&](ExposureCompView* s) {
           thirds(s, -1.3333f);
           s->setEnabled(false);
           s->updateBrackets();
         });
         addScale(sheet, column, QStringLiteral("centre 0.5 (drawn at 2/3)"), [&](ExposureCompView* s) { thirds(s, 0.5f); });
         addScale(sheet, column, QStringLiteral("half stops, bracket +/-1"), [&](ExposureCompView* s) {
           s->setSpacing(2);
           s->replaceBrackets({-1.0f, 1.0f});
         });
         addScale(sheet, column, QStringLiteral("bracket +/-2, +4 beyond"), [&](ExposureCompView* s) {
           thirds(s, 0);
           s->replaceBrackets({-2.0f, 2.0f, 4.0f, -4.0f});
         });
         addScale(sheet, column, QStringLiteral("reading over the right end"), [&](ExposureCompView* s) {
           thirds(s, 0);
           s->setRightOverflow(true);
         });
         addScale(sheet, column, QStringLiteral("reading under the left end"), [&](ExposureCompView* s) {
           thirds(s, 0);
           s->setLeftOverflow(true);
         });
         // A spacing of zero is the state the caption says draws nothing.
         addScale(sheet, column, QStringLiteral("no spacing: nothing"), [&](ExposureCompView* s) { s->setSpacing(0); });
         column->addStretch();
         guitest::showWindow(window);
         shot.harness().settle();
         return window;
       }});
  // The true value is stored only after every shot above has been registered.
  return true;
}();

}  // namespace
