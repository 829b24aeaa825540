// The capture control panel's popovers: the exposure picker, the automation panels and the factories that make
// them, the style they share, and their retirement once their fade has ended.
#include <QPointer>
#include <map>

#include "controls/automation/focus_stack_view_controller.h"
#include "controls/automation/hdr_view_controller.h"
#include "controls/automation/timer_view_controller.h"
#include "controls/automation/tripod_view_controller.h"
#include "controls/camera_controls_movie_mode.h"
#include "controls/camera_controls_view_controller.h"
#include "controls/exposure_comp_view.h"
#include "controls/property_set_texts.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/dispatch.h"
#include "platform/ui/view.h"
#include "platform/ui/view_geometry.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/utilities.h"
#include "widgets/sfb_popover.h"

using platform::Color;
using platform::Point;
using platform::Rect;
using controls::inMovieMode;
using controls::kNikonMovieExposureComp;

namespace {

// The program's own panel of a kind, handed the popover it shows in.
template <class Panel>
AutomationPanelFactory productPanel() {
  // Each call of the returned factory makes a new panel; the panel itself moves into the result
  // while the hand-over keeps its raw pointer, which stays valid as long as whoever takes the
  // controller keeps it.
  return [] {
    auto panel = std::make_unique<Panel>();
    Panel* raw = panel.get();
    return AutomationPanelController{std::move(panel), [raw](SFBPopover* popover) { raw->setPopover(popover); }};
  };
}

// Builds a new map with the four product panels each time it is called; it seeds the registry and
// is what a reset restores.
std::map<AutomationPanel, AutomationPanelFactory> productPanels() {
  return {{AutomationPanel::FocusStack, productPanel<FocusStackViewController>()},
          {AutomationPanel::Hdr, productPanel<HdrViewController>()},
          {AutomationPanel::Timer, productPanel<TimerViewController>()},
          {AutomationPanel::Tripod, productPanel<QY_TripodViewController>()}};
}

// A function-local static made on first use and shared by every CameraControlsViewController; the
// setter and the reset below change it in place.
std::map<AutomationPanel, AutomationPanelFactory>& factories() {
  static std::map<AutomationPanel, AutomationPanelFactory> registry = productPanels();
  return registry;
}

// The centre of a view's bounds in its window's coordinates (y-up).
Point centreInWindow(const QWidget* view) {
  // Half the bounds' width and height give the centre in the view's own coordinates, e.g. (50, 20)
  // for a 100 by 40 view, which is then converted to the window's.
  const Rect b = platform::boundsOf(view);
  return platform::convertPoint(Point{b.size.width / 2, b.size.height / 2}, view, nullptr);
}

}  // namespace

// An empty factory removes the kind, so openAutomationPanel opens nothing for it from then on;
// only panels not yet made are affected, since a made controller is reused without asking the
// factory again.
void CameraControlsViewController::setAutomationPanelFactory(AutomationPanel panel, AutomationPanelFactory factory) {
  if (factory)
    factories()[panel] = std::move(factory);
  else
    factories().erase(panel);
}

// Panels already made keep their controllers; only later first openings use the restored
// factories.
void CameraControlsViewController::resetAutomationPanelFactories() { factories() = productPanels(); }

void CameraControlsViewController::applyCommonPopoverStyle(SFBPopover* popover) {
  // A null popover is ignored.
  if (!popover) return;
  popover->setBorderColor(Color::clear());
  popover->setBorderWidth(0);
  popover->setDistance(12);
  popover->setBackgroundColor(Color::rgb(0, 0, 0, 0.2));
  popover->setAnimates(true);
}

// --- the exposure picker ---

uint32_t CameraControlsViewController::exposureCompCode() const {
  // The Nikon movie code is chosen only when all three hold: a Nikon body, a live view status of 2
  // or 3, and the property present; otherwise the vendor's usual code.
  if (camIsNikon() && inMovieMode() && propExists(kNikonMovieExposureComp)) return kNikonMovieExposureComp;
  return camVendorPropertyCodes().exposureCompensation;
}

void CameraControlsViewController::showExposurePopup(SYFlatButton*) {
  const uint32_t code = exposureCompCode();
  // The movie compensation gets no bracketing; a bracketing property the camera lacks is passed as
  // 0 too.
  const uint32_t bracketing = code == kNikonMovieExposureComp ? 0 : camVendorPropertyCodes().bracketing;
  if (code == 0 || !propExists(code)) return;
  // Pressing again while the picker is open closes it instead of opening a second one.
  if (mExposureCompPopover) {
    closeExposureCompView(mExposureCompViewController.get());
    return;
  }
  std::unique_ptr<AdjustExposureCompViewController> picker =
      AdjustExposureCompViewController::initWithExposureCompensation(code, propExists(bracketing) ? bracketing : 0);
  if (!picker) return;  // nothing to pick (no steps per stop)
  picker->setDelegate(this);
  // The popover is parented to this controller, while the picker stays owned by the member it is
  // moved into below.
  auto* popover = new SFBPopover(picker.get());
  popover->setParent(this);
  applyCommonPopoverStyle(popover);
  popover->setPosition(SFBPopoverPositionBottom);
  mExposureCompViewController = std::move(picker);
  mExposureCompPopover = popover;
  // Falls back to the whole view when the compensation view is absent.
  QWidget* anchor = oExposureCompensationView ? static_cast<QWidget*>(oExposureCompensationView) : view();
  popover->displayPopoverInWindow(view()->window(), centreInWindow(anchor));
}

void CameraControlsViewController::closeExposureCompView(AdjustExposureCompViewController*) {
  // The members are emptied before the popover closes, so a showExposurePopup during the close
  // finds no open picker.
  SFBPopover* popover = mExposureCompPopover;
  mExposureCompPopover = nullptr;
  std::unique_ptr<platform::ViewController> picker = std::move(mExposureCompViewController);
  // Detached first so the picker cannot call back into this controller after this point.
  if (picker) static_cast<AdjustExposureCompViewController*>(picker.get())->setDelegate(nullptr);
  if (popover) popover->closePopover();
  // Not from inside the picker's own action: the picker goes once the popover's fade has ended.
  retirePopover(popover, std::move(picker));
}

void CameraControlsViewController::retirePopover(SFBPopover* popover, std::unique_ptr<platform::ViewController> content) {
  // The content stays alive in retired_ until a purge; each retirement restarts the half-second
  // timer.
  retired_.push_back({popover, std::move(content)});
  retireTimer_.invalidate();
  retireTimer_.start(0.5, false, [this] { purgeRetiredPopovers(false); });
}

void CameraControlsViewController::purgeRetiredPopovers(bool force) {
  // Entries whose popover is still visible are kept unless forced; one whose popover is already
  // gone (null pointer) is simply dropped, deleting null being a no-op.
  for (auto it = retired_.begin(); it != retired_.end();) {
    SFBPopover* popover = it->popover.data();
    const bool fading = popover && popover->isVisible();
    if (fading && !force) {
      ++it;
      continue;
    }
    // A fade still running is ended first (the window jumps to its end), so that nothing of it outlives the
    // popover.
    if (fading) popover->popoverWindow()->setAlphaValue(0);
    delete popover;
    it = retired_.erase(it);  // the content after the popover that showed it
  }
  // Keeps checking every half second while anything is still fading; a forced purge schedules
  // nothing.
  if (!retired_.empty() && !force) retireTimer_.start(0.5, false, [this] { purgeRetiredPopovers(false); });
}

void CameraControlsViewController::exposureCompValueSet(AdjustExposureCompViewController* picker) {
  if (!picker) return;
  // The code is looked up again at set time, so a switch into or out of movie mode after opening
  // writes to the code now in force.
  CameraController::setProperty(exposureCompCode(), picker->selectedValue());
}

void CameraControlsViewController::exposureBracketingValueSet(AdjustExposureCompViewController* picker) {
  if (!picker) return;
  // The command runs through runPropertyCommand; only a result that propertySetSucceeded rejects
  // shows an error with that result.
  const std::string name = controls::propertyDisplayName(camVendorPropertyCodes().bracketing);
  const uint32_t value = camExposureCompStep(picker->selectedBracketing());
  controls::runPropertyCommand(
      name, [value] { return int32_t{camSetBracketing(value)}; },
      [name](uint16_t result) {
        if (!controls::propertySetSucceeded(result))
          Utilities::showErrorMessage(controls::propertySetErrorText(name), result);
      });
}

// --- automation panels ---

platform::ViewController* CameraControlsViewController::automationPanelController(AutomationPanel panel) const {
  // A non-owning pointer, null for a kind whose panel has not been made yet.
  switch (panel) {
    case AutomationPanel::FocusStack: return mFocusStackViewController.get();
    case AutomationPanel::Hdr: return mHdrViewController.get();
    case AutomationPanel::Timer: return mTimerViewController.get();
    case AutomationPanel::Tripod: return mTripodViewController.get();
  }
  return nullptr;
}

void CameraControlsViewController::openAutomationPanel(AutomationPanel panel, SYFlatButton* sender) {
  // Focus stacking has its own slot; HDR, Timer and Tripod share one, so while one of those three
  // shows, opening another of them does nothing.
  QPointer<SFBPopover>& slot = panel == AutomationPanel::FocusStack ? mFocusPopover : mTabPopover;
  // One panel per slot at a time; a slot whose popover has closed is emptied.
  if (slot && slot->isVisible()) return;
  // The closed popover goes with no content, because the panel's controller stays in its member
  // for reuse.
  if (slot) {
    retirePopover(slot.data(), nullptr);
    slot = nullptr;
  }
  std::unique_ptr<platform::ViewController>* controller = nullptr;
  switch (panel) {
    case AutomationPanel::FocusStack: controller = &mFocusStackViewController; break;
    case AutomationPanel::Hdr: controller = &mHdrViewController; break;
    case AutomationPanel::Timer: controller = &mTimerViewController; break;
    case AutomationPanel::Tripod: controller = &mTripodViewController; break;
  }
  if (!*controller) {
    // Made once, by the panel's factory (the program's own unless a test put another in place); a kind with no
    // factory opens nothing.
    auto factory = factories().find(panel);
    if (factory == factories().end() || !factory->second) return;
    AutomationPanelController made = factory->second();
    *controller = std::move(made.controller);
    // The hand-over is kept per kind so each later popover of that kind reaches the panel.
    mPopoverHandOver[panel] = std::move(made.setPopover);
  }
  // A factory may yield no controller; then nothing opens.
  if (!*controller) return;
  auto* popover = new SFBPopover(controller->get());
  popover->setParent(this);
  slot = popover;
  // The panel learns its popover before it is styled and shown.
  if (const auto& handOver = mPopoverHandOver[panel]) handOver(popover);
  applyCommonPopoverStyle(popover);
  popover->setPosition(SFBPopoverPositionBottomLeft);
  QWidget* anchor = sender ? static_cast<QWidget*>(sender) : view();
  popover->displayPopoverInWindow(view()->window(), centreInWindow(anchor));
}

// The four button actions differ only in the kind they pass on.
void CameraControlsViewController::focusStackAction(SYFlatButton* sender) {
  openAutomationPanel(AutomationPanel::FocusStack, sender);
}
void CameraControlsViewController::hdrAction(SYFlatButton* sender) { openAutomationPanel(AutomationPanel::Hdr, sender); }
void CameraControlsViewController::timerAction(SYFlatButton* sender) {
  openAutomationPanel(AutomationPanel::Timer, sender);
}
void CameraControlsViewController::tripodAction(SYFlatButton* sender) {
  openAutomationPanel(AutomationPanel::Tripod, sender);
}
