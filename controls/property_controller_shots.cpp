// Window-shot states of the property buttons and their pickers: the buttons' faces per maker, and each picker as
// its popover shows it (the grid, the image-format picker, Nikon's burst count, Sony's stepper, the carousel
// picker with and without its dismiss button).
#include <QLabel>
#include <chrono>

#include "guitest/shot_registry.h"
#include "controls/carousel_view_controller.h"
#include "controls/pickers/property_combo_box_view_controller.h"
#include "controls/property_button_host.h"
#include "controls/property_controller.h"
#include "engine/ptp/session_open.h"
#include "guitest/user_actions.h"
#include "platform/ui/popover.h"
#include "platform/ui/window.h"
#include "session/property_object.h"

namespace {

using controls_testing::PropertyButtonHost;
using window_shots::ShotContext;

// Each vendor name gets three shots below, and it is both the shot's vendor field and part of its
// name; for example "canon" gives "property-buttons-canon", "picker-grid-canon" and
// "picker-image-format-canon".
const char* const kPropertyVendors[] = {"canon", "nikon", "sony", "fuji"};

// Lets the buttons' colour animations and the popover's fade end (a quarter second at most, at the harness's
// time scale well under that), so that the picture shows the colours at rest.
void letAnimationsEnd(ShotContext& shot) {
  // The deadline is fixed before the wait starts, so the predicate turns true after 150 ms of wall
  // time however often the harness checks it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
  shot.harness().waitUntil([end] { return std::chrono::steady_clock::now() >= end; });
}

// host points at the window the shot context keeps alive. controllers holds only the controllers
// initWithPropertyCode returned, in binding order, so that controllerOf can find them by code.
struct Prepared {
  PropertyButtonHost* host = nullptr;
  std::vector<std::shared_ptr<PropertyController>> controllers;
};

// The host window with one controller per role the body has, ready for settings.
Prepared preparePicker(ShotContext& shot) {
  Prepared p;
  // The session is opened and its settings read before any controller is made, because a property
  // with no record gets no controller.
  controls_testing::openSessionForSettings();
  shot.harness().waitUntil(controls_testing::settingsTaken);
  p.host = shot.keep(std::make_unique<PropertyButtonHost>());
  // A role the body lacks comes back as code 0, and the loop skips it, so that button stays
  // without a controller.
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  const std::pair<uint32_t, const char*> bindings[] = {
      {roles.aperture, "oApertureButton"},   {roles.shutterSpeed, "oShutterSpeedButton"},
      {roles.iso, "oIsoButton"},             {roles.exposureCompensation, "oExposureCompButton"},
      {roles.imageFormat, "oImageFormatButton"}, {roles.driveMode, "oDriveModeButton"},
      {roles.whiteBalance, "oWhiteBalanceButton"}};
  for (const auto& [code, name] : bindings) {
    if (code == 0) continue;
    // A null result is dropped. shot.keep holds each controller for the shot's lifetime, and
    // p.controllers holds it for lookup.
    if (auto c = PropertyController::initWithPropertyCode(code, p.host->button(name), p.host)) {
      shot.keep(c);
      p.controllers.push_back(c);
    }
  }
  // The window is shown only after every binding is done, and the animations are let end, so the
  // buttons' faces are captured at rest.
  guitest::showWindow(p.host->window());
  letAnimationsEnd(shot);
  return p;
}

// This is a linear search, and the first match wins. Without a match it returns nullptr, which
// openPicker turns into the shot's failure.
PropertyController* controllerOf(const Prepared& p, uint32_t code) {
  for (const auto& c : p.controllers)
    if (c->propertyCode() == code) return c.get();
  return nullptr;
}

// The window of a controller's open popover, once it shows.
QWidget* pickerWindow(ShotContext& shot, PropertyController* controller) {
  // The condition is checked again after the wait, so a wait that ends without the window fails
  // the shot instead of reaching into a null popover.
  shot.harness().waitUntil([&] { return controller->popover() && controller->popover()->popoverWindow(); });
  if (!controller->popover() || !controller->popover()->popoverWindow()) {
    shot.fail("the picker did not open");
    return nullptr;
  }
  // The popover's fade-in is let end before its window is handed back for the picture.
  letAnimationsEnd(shot);
  return controller->popover()->popoverWindow();
}

// Opens a controller's picker as a press does and returns the popover's window.
QWidget* openPicker(ShotContext& shot, PropertyController* controller) {
  if (!controller) {
    shot.fail("the body has no such property");
    return nullptr;
  }
  controller->showPossibleValues();
  return pickerWindow(shot, controller);
}

// The lambda runs once during static initialisation and registers 17 shots: three per vendor, the
// Canon white-balance grid, Nikon's burst count, Sony's stepper and two carousels. The bool exists
// only for that side effect.
[[maybe_unused]] const bool propertyShotsRegistered = [] {
  for (const char* vendor : kPropertyVendors) {
    // The shot bodies capture nothing, so the three are alike for every vendor. Only the name, the
    // vendor field and the description differ.
    const std::string v = vendor;
    window_shots::registerShot({"property-buttons-" + v, v, "the setting buttons' faces with a " + v + " body",
                                [](ShotContext& shot) -> QWidget* {
                                  Prepared p = preparePicker(shot);
                                  return p.host->window();
                                }});
    window_shots::registerShot({"picker-grid-" + v, v, "the ISO grid of a " + v + " body",
                                [](ShotContext& shot) -> QWidget* {
                                  Prepared p = preparePicker(shot);
                                  // Role codes are read when the shot runs, after preparePicker
                                  // opened the session. A body without an ISO role gives code 0,
                                  // controllerOf finds nothing, and the shot fails with "the body
                                  // has no such property".
                                  return openPicker(shot, controllerOf(p, camVendorPropertyCodes().iso));
                                }});
    window_shots::registerShot({"picker-image-format-" + v, v, "the image-format picker of a " + v + " body",
                                [](ShotContext& shot) -> QWidget* {
                                  Prepared p = preparePicker(shot);
                                  return openPicker(shot, controllerOf(p, camVendorPropertyCodes().imageFormat));
                                }});
  }
  window_shots::registerShot({"picker-grid-white-balance-canon", "canon", "the white-balance grid (icons) of a Canon body",
                              [](ShotContext& shot) -> QWidget* {
                                Prepared p = preparePicker(shot);
                                return openPicker(shot, controllerOf(p, camVendorPropertyCodes().whiteBalance));
                              }});
  window_shots::registerShot({"picker-combo-box-nikon", "nikon", "the burst count of a Nikon D850",
                              [](ShotContext& shot) -> QWidget* {
                                Prepared p = preparePicker(shot);
                                // The drive controller is looked up by the fixed code 0x5013
                                // rather than by a role. A body without it fails the shot here.
                                PropertyController* drive = controllerOf(p, 0x5013);
                                if (!drive) {
                                  shot.fail("no drive-mode button");
                                  return nullptr;
                                }
                                // showNikonNumShots opens a different picker than
                                // showPossibleValues does, so openPicker is bypassed and only its
                                // popover wait is reused.
                                drive->showNikonNumShots();
                                return pickerWindow(shot, drive);
                              }});
  window_shots::registerShot({"picker-stepper-sony", "sony", "the exposure-compensation stepper of a Sony body",
                              [](ShotContext& shot) -> QWidget* {
                                Prepared p = preparePicker(shot);
                                // Here too the code is fixed instead of taken from a role, and a
                                // missing controller fails inside openPicker.
                                return openPicker(shot, controllerOf(p, 0x5010));
                              }});
  // Two shots share one body and differ only in name, description and the cancel flag. Their
  // vendor field is empty, and no session is opened, because the picker is built on its own.
  for (bool cancel : {false, true}) {
    window_shots::registerShot(
        {cancel ? "picker-carousel-cancel" : "picker-carousel", "",
         cancel ? "the carousel picker with its dismiss button" : "the carousel picker",
         [cancel](ShotContext& shot) -> QWidget* {
           std::vector<controls::Visual> visuals;
           platform::ValueArray values;
           // There are seven values, 0 through 6, and value i is shown with texts[i].
           const char* texts[] = {"1/30", "1/60", "1/125", "1/250", "1/500", "1/1000", "1/2000"};
           for (int i = 0; i < 7; ++i) {
             values.push_back(i);
             visuals.emplace_back(QString::fromLatin1(texts[i]));
           }
           auto* picker = shot.keep(CarouselViewController::initWithValues(values, visuals, 3, cancel));
           auto* window = shot.keep(std::make_unique<platform::Window>());
           QWidget* v = picker->view();
           // The window is sized to the picker's view at 200,200, so the shot frames exactly that
           // view over the dark background set below.
           window->setFrame({200, 200, double(v->width()), double(v->height())});
           QPalette palette = window->contentView()->palette();
           palette.setColor(QPalette::Window, QColor(40, 40, 40));
           window->contentView()->setPalette(palette);
           window->contentView()->setAutoFillBackground(true);
           v->setParent(window->contentView());
           // The appearance transition brackets both the view's show and the window's show, and
           // the item width is set only after the transition ends.
           picker->beginAppearanceTransition(true);
           v->show();
           guitest::showWindow(window);
           picker->endAppearanceTransition();
           picker->setItemWidth(60);
           letAnimationsEnd(shot);
           return window;
         }});
  }
  // Only the side effect of registering counts; the value true is never read.
  return true;
}();

}  // namespace
