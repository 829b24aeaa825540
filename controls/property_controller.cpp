/*
 * Ties one camera property, by its code, to a button: it keeps the button's face in step with the
 * property store and, on a press, opens a popover with a picker chosen from the record's form and
 * role. Engine notifications arrive on the posting thread and are moved to the main queue while
 * holding the controller only weakly, so a handler never runs on a controller that is gone. A
 * picker reports a choice through buttonSelected or buttonToggled, which close the popover and
 * send the value to the camera through updateProperty; a successful set can chain into a follow-up
 * popover. A controller must be made by initWithPropertyCode, because weakSelf needs it owned by a
 * shared_ptr. mDisplayingOlcInfo is shared state: while it is set, update leaves the face alone.
 */
#include "controls/property_controller.h"

#include <algorithm>
#include <functional>

#include "controls/nikon_auto_iso.h"
#include "controls/pickers/image_format_values_view_controller.h"
#include "controls/pickers/property_combo_box_view_controller.h"
#include "controls/pickers/up_down_view_controller.h"
#include "controls/property_set_texts.h"
#include "controls/visual.h"
#include "engine/automation/automation_checks.h"
#include "engine/ptp/property_access.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/dispatch.h"
#include "engine/vendors/fujifilm/fuji_image_format.h"
#include "engine/vendors/nikon/nikon_properties.h"
#include "engine/vendors/sony/sony_image_format.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/font.h"
#include "platform/ui/time_source.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/view_geometry.h"
#include "session/property_object.h"
#include "session/utilities.h"
#include "widgets/jw_alert.h"
#include "widgets/sy_flat_button.h"

using platform::Color;
using platform::Notification;
using platform::Rect;
using platform::Size;

namespace {

using controls::kNikonAutoIsoEntry;
// User-defaults key for the raw-only warning: while it reads false, checkImageFormat shows
// nothing, and the alert's "Don't remind me" button writes false to it.
constexpr const char* kNagSetting = "NagSonyFujiRaw";

// Runs `f` with the controller on the main thread: at once when called there, else queued on the main queue;
// never when the controller is gone by then.
void onMainQueueIfAlive(std::weak_ptr<PropertyController> weak, std::function<void(PropertyController&)> f) {
  // On the main thread f runs synchronously, before this function returns; a failed lock skips it
  // silently.
  if (platform::isMainThread()) {
    if (auto self = weak.lock()) f(*self);
    return;
  }
  // The weak pointer is locked only when the block runs, so queued work does not keep the
  // controller alive.
  platform::mainQueue().async([weak = std::move(weak), f = std::move(f)] {
    if (auto self = weak.lock()) f(*self);
  });
}

// Notification name for a code, with the code in decimal: 0x5004 (20484) gives "JW_20484".
std::string propertyChangedName(uint32_t code) { return "JW_" + std::to_string(code); }

// The engine's automatic-ISO record on a Nikon body: its code and value, read under its lock.
bool nikonAutoIsoRecord(uint32_t* code, uint32_t* value) {
  // A null record returns false and leaves both outputs untouched.
  PropertyStruct* record = nikonPropertyEnabled();
  if (!record) return false;
  propLock(record);
  *code = record->code.load();
  *value = record->value;
  propUnlock(record);
  // A record whose code reads 0 counts as absent, so callers may use *code only when this returns
  // true.
  return *code != 0;
}

// Width of a grid button per 35 points of height, by the property it shows.
double aspectRatioFor(uint32_t code) {
  // Example: on a Nikon body code 0xD1A9 gives 2.2, the image-format role gives 3.5, and any other
  // code falls through to 1.5.
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  if (code == 0x5003 || code == roles.iso || code == roles.shutterSpeed ||
      (camIsNikon() && code >= 0xD1A8 && code <= 0xD1AA))
    return 2.2;
  if (code == roles.imageFormat || code == roles.exposureMode) return 3.5;
  return 1.5;
}

void showRawOnlyWarning() {
  auto alert = JW_Alert::jwAlertWithStyle(1);
  alert->setTitleText(QStringLiteral("Image Format Warning"));
  alert->setInformationText(QStringLiteral(
      "For Sony and Fuji cameras it is strongly recommended to shoot RAW+JPG and not RAW only. Previewing images "
      "will be much faster."));
  alert->setOkButtonText(QStringLiteral("Dismiss"), nullptr);
  alert->setCancelButtonText(QString::fromStdString(platform::localizedString("Don't remind me")), [](QObject*) {
    platform::UserDefaults::standardUserDefaults().setBool(false, kNagSetting);
  });
  // Shown from a main-queue block: its session runs outside it, so that pictures keep coming in meanwhile.
  alert->showOutsideQueueBlocks();
}

}  // namespace

// Sets only the code; initWithPropertyCode fills in the rest and registers the observers.
PropertyController::PropertyController(uint32_t code) : mPropertyCode(code) {}

// Drops every observation that observe() registered under this pointer, so no handler is tied to a
// destroyed object.
PropertyController::~PropertyController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The popover lets go of the picker's view before either goes.
  if (mPopover) {
    mPopover->setDelegate(nullptr);
    mPopover->setContentViewController(nullptr);
  }
}

std::shared_ptr<PropertyController> PropertyController::initWithPropertyCode(
    uint32_t code, SYFlatButton* withButton, platform::ViewController* withPropertiesParentController) {
  // Null for a code with no record in the store, so callers must check the result.
  if (!propExists(code)) return nullptr;
  // Owned by a shared_ptr from the start, because observe() and setButton() call weakSelf(), which
  // relies on shared_from_this().
  std::shared_ptr<PropertyController> controller(new PropertyController(code));
  controller->mPropertiesParentViewController = withPropertiesParentController;
  controller->mDisplayingOlcInfo = false;
  controller->mPreviousImageCheckDate.reset();
  controller->mPropertyName = propNameEntry(code);
  // Observed before the button first shows the record: a change the body reports in between (a Fujifilm body makes
  // its format settable a moment after the session opens) would otherwise leave the button as it was read, until the
  // next change.
  controller->observe();
  if (withButton) controller->setButton(withButton);
  return controller;
}

std::weak_ptr<PropertyController> PropertyController::weakSelf() {
  // shared_from_this() yields the base type here, so the pointer is cast down to this class before
  // it is weakened.
  return std::static_pointer_cast<PropertyController>(shared_from_this());
}

void PropertyController::observe() {
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  const std::weak_ptr<PropertyController> weak = weakSelf();
  // The handlers run on the posting thread (the engine's event thread): they only hop, holding the controller
  // weakly.
  const auto changed = [weak](const Notification& n) {
    onMainQueueIfAlive(weak, [n](PropertyController& c) { c.propertyUpdatedNotification(n); });
  };
  const uint32_t code = mPropertyCode;
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  center.addObserver(this, changed, propertyChangedName(code));

  // Further codes whose change notifications redraw this same button, through the same handler;
  // for example, Nikon code 0x5004 also listens to 0x5003 and 0xD0B6.
  std::vector<uint32_t> alsoShown;
  if (camIsNikon() && code == 0x5004) alsoShown = {0x5003, 0xD0B6};
  else if (camIsSony() && code == roles.imageFormat) alsoShown = {0xD203, 0xD252};
  else if (camIsFuji() && code == roles.imageFormat) alsoShown = {0x5003, 0xD022};
  for (uint32_t other : alsoShown) center.addObserver(this, changed, propertyChangedName(other));

  // Canon only: the shutter-speed, aperture and ISO roles each listen to their own "JW_Olc_"
  // notification (items 2, 4 and 8), which feeds olcUpdated.
  if (camIsCanon()) {
    int item = 0;
    if (code == roles.shutterSpeed) item = 2;
    else if (code == roles.aperture) item = 4;
    else if (code == roles.iso) item = 8;
    if (item != 0) {
      center.addObserver(
          this,
          [weak](const Notification& n) { onMainQueueIfAlive(weak, [n](PropertyController& c) { c.olcUpdated(n); }); },
          "JW_Olc_" + std::to_string(item));
    }
  }

  // Every property except the exposure mode itself hears exposure-mode changes; these only clear
  // mDisplayingOlcInfo and do not redraw.
  if (roles.exposureMode != 0 && code != roles.exposureMode) {
    center.addObserver(
        this,
        [weak](const Notification& n) {
          onMainQueueIfAlive(weak, [n](PropertyController& c) { c.autoExposureModeChanged(n.object); });
        },
        propertyChangedName(roles.exposureMode));
  }
}

void PropertyController::setButton(SYFlatButton* button) {
  // Called off the main thread, it re-enters on the main queue. The QPointer notices a button
  // destroyed in the meantime, and `wanted` tells a deliberate null (detaching) apart from a
  // button that vanished.
  if (!platform::isMainThread()) {
    QPointer<SYFlatButton> later(button);
    onMainQueueIfAlive(weakSelf(), [later, wanted = button != nullptr](PropertyController& c) {
      if (wanted && !later) return;  // the button went meanwhile
      c.setButton(later);
    });
    return;
  }
  // Clears the action on both the incoming and the outgoing button, so neither keeps a callback
  // into a controller; the new action holds this one only weakly.
  if (button) button->setAction(nullptr);
  if (mButton) mButton->setAction(nullptr);
  mButton = button;
  if (!mButton) return;
  const std::weak_ptr<PropertyController> weak = weakSelf();
  mButton->setAction([weak](SYFlatButton* sender) {
    if (auto self = weak.lock()) self->pressedButton(sender);
  });
  // Draws the face at once from the store instead of waiting for the next change.
  update();
}

// An open picker is refreshed first, and only when its view is loaded and its window visible. The
// face is then redrawn, unless an Olc value is being shown, there is no button, or the code is
// 0x5003.
void PropertyController::update() {
  if (mPropertyValuesViewController && mPropertyValuesViewController->isViewLoaded() &&
      mPropertyValuesViewController->view()->window()->isVisible())
    mPropertyValuesViewController->valueUpdated();
  if (mDisplayingOlcInfo || !mButton || mPropertyCode == 0x5003) return;

  // Works on a copy of the record; with no record the face stays as it was.
  const PropertyCopy record = propCopyValues(mPropertyCode);
  if (!record) return;
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  uint32_t value = record->value;
  bool faceDisabled = record->enabled == 0;

  const Size bounds = platform::boundsOf(mButton).size;
  // The face is drawn at 90% of the button's bounds: a 60×30 button gives 54×27, or 27×27 for the
  // four properties drawn square.
  Size size{0.9 * bounds.width, 0.9 * bounds.height};
  if (mPropertyCode == 0xD22C || mPropertyCode == roles.whiteBalance || mPropertyCode == roles.driveMode ||
      mPropertyCode == roles.metering) {
    const double side = std::min(size.width, size.height);
    size = Size{side, side};
  }
  // A Canon exposure setting the camera offers no values for (the mode sets it) is drawn as its disabled 0.
  if (camIsCanon() && (mPropertyCode == 0xD101 || mPropertyCode == 0xD102) && record->valueCount == 0) {
    value = 0;
    faceDisabled = true;
  }
  // The combined Fujifilm format replaces the record's value only when the read returns PTP_RC_OK.
  if (camIsFuji() && mPropertyCode == 0xD018) {
    uint32_t combined = 0;
    if (fujiImageFormatValue(&combined) == PTP_RC_OK) value = combined;
  }

  const icons::PropertyVisual visual =
      VorlaxentStyleKit::visualForProperty(record.get(), value, size, false, faceDisabled);
  // An image face clears the title and a text face clears the image, so nothing of the other kind
  // is left behind.
  if (visual.isImage()) {
    mButton->setTitle(QString());
    mButton->setImage(visual.image);
  } else {
    mButton->setImage(platform::Image());
    mButton->setFont(platform::Font::named("AvenirNext-Regular", mButton->font().pointSize()));
    mButton->setTitle(visual.text);
  }

  // Whatever the record says, 0xD0B5 is always enabled and 0xD108 is always disabled.
  bool enabled = record->enabled != 0;
  if (mPropertyCode == 0xD0B5) enabled = true;
  if (mPropertyCode == 0xD108) enabled = false;
  mButton->setEnabled(enabled);
  mButton->setTitleNormalColor(enabled ? Color::whiteColor() : Color::white(0.7));
  mButton->setBackgroundNormalColor(enabled ? Color::white(0.38) : Color::white(0.28));

  // Runs after every redraw of the image-format button; checkImageFormat decides whether the
  // raw-only warning is due.
  if (mPropertyCode == roles.imageFormat) checkImageFormat();
}

void PropertyController::pressedButton(SYFlatButton*) { showPossibleValues(); }

void PropertyController::showPossibleValues() {
  if (!platform::isMainThread()) {
    onMainQueueIfAlive(weakSelf(), [](PropertyController& c) { c.showPossibleValues(); });
    return;
  }
  // Pressed again while the picker is open: it closes, nothing opens.
  if (mPopover) {
    mPopover->close();
    return;
  }
  if (!mButton) return;
  const PropertyCopy record = propCopyValues(mPropertyCode);
  if (!record) return;

  mPopover = std::make_unique<platform::Popover>();
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  // A range the camera does not list (any value between its bounds) is stepped rather than listed.
  const bool range = record->form == kPropFormRange && record->valueCount == 0;
  platform::ViewController* picker = nullptr;
  if (range || (mPropertyCode == 0x5010 && camModelIndex() != 183)) {
    mUpDownViewController = UpDownViewController::initWithPropertyCode(mPropertyCode);
    picker = mUpDownViewController.get();
  } else if (mPropertyCode == roles.imageFormat) {
    // That picker sets the format itself: the controller is not its delegate.
    mPropertyValuesViewController = ImageFormatValuesViewController::initWithProperty(mPropertyCode, mPopover.get());
    picker = mPropertyValuesViewController.get();
  } else {
    mPropertyValuesViewController = PropertyValuesViewController::initWithProperty(mPropertyCode, mPopover.get());
    mPropertyValuesViewController->setDelegate(this);
    picker = mPropertyValuesViewController.get();
  }
  // A long list scrolls rather than run off the screen.
  if (mPropertyValuesViewController)
    mPropertyValuesViewController->setMaximumHeight(PropertyValuesViewController::roomOnScreenBeside(mButton));
  // Filled before it shows, so that the popover opens on the finished grid.
  checkPropertyLoad();
  // present() sizes the popover from the picker's bounds at this point, which is why the picker is
  // filled before this call.
  present(picker);
}

// Gives the anchor rect in the parent controller's view when that view is loaded and contains the
// button; otherwise it gives the button's own bounds, with *inView set to match.
Rect PropertyController::buttonRectInParent(QWidget** inView) const {
  QWidget* parentView =
      mPropertiesParentViewController && mPropertiesParentViewController->isViewLoaded()
          ? mPropertiesParentViewController->view()
          : nullptr;
  if (parentView && parentView->isAncestorOf(mButton)) {
    *inView = parentView;
    const platform::Point origin = platform::convertPoint({0, 0}, mButton, parentView);
    return Rect{origin, platform::boundsOf(mButton).size};
  }
  *inView = mButton;
  return platform::boundsOf(mButton);
}

// Does nothing unless a popover, a picker and a button all exist. Becoming the delegate means
// popoverDidClose runs cleanupPopover when the popover closes.
void PropertyController::present(platform::ViewController* picker) {
  if (!mPopover || !picker || !mButton) return;
  mPopover->setContentViewController(picker);
  mPopover->setContentSize(platform::boundsOf(picker->view()).size);
  mPopover->setAnimates(true);
  mPopover->setBehavior(platform::PopoverBehavior::SemiTransient);
  mPopover->setDelegate(this);
  QWidget* anchorView = nullptr;
  const Rect anchor = buttonRectInParent(&anchorView);
  mPopover->showRelativeToRect(anchor, anchorView, platform::RectEdge::MinY);
}

// Nikon ISO while auto ISO is on: the picker shows the ON/OFF toggle of the engine's auto-ISO
// record instead of a grid. This happens only when that record exists and its value is nonzero;
// otherwise nothing is loaded.
void PropertyController::checkPropertyLoad() {
  PropertyValuesViewController* picker = mPropertyValuesViewController.get();
  if (!picker) return;
  if (camIsNikon() && mPropertyCode == 0xD0B5 && camIsAutoIso()) {
    uint32_t autoIsoCode = 0, value = 0;
    if (nikonAutoIsoRecord(&autoIsoCode, &value) && value != 0) picker->loadToggleSwitchWithProperty(autoIsoCode);
    return;
  }
  picker->loadButtonsWithAspectRatio(aspectRatioFor(mPropertyCode));
}

// Closes the popover first. On a Nikon body, the ISO grid's auto entry sets the auto-ISO record to
// 1 instead of sending an ISO value; when that record is missing, an error is shown and nothing is
// sent.
void PropertyController::buttonSelected(int64_t value, PropertyValuesViewController*) {
  if (mPopover) mPopover->close();
  if (camIsNikon() && mPropertyCode == camVendorPropertyCodes().iso && value == kNikonAutoIsoEntry) {
    uint32_t autoIsoCode = 0, current = 0;
    if (!nikonAutoIsoRecord(&autoIsoCode, &current)) {
      Utilities::showErrorMessage(controls::propertySetErrorText("Auto ISO"));
      return;
    }
    updateProperty(autoIsoCode, 1);
    return;
  }
  // The picker's 64-bit tag is narrowed to the 32-bit value the camera takes.
  updateProperty(mPropertyCode, static_cast<uint32_t>(value));
}

void PropertyController::buttonToggled(uint32_t code, int64_t value) {
  // Unlike buttonSelected, this sends the value before closing the popover.
  updateProperty(code, static_cast<uint32_t>(value));
  if (mPopover) mPopover->close();
}

void PropertyController::updateProperty(uint32_t code, uint32_t value) {
  const std::string name = controls::propertyDisplayName(code);
  const std::weak_ptr<PropertyController> weak = weakSelf();
  // The first closure performs the set; the second receives its result code and runs later.
  controls::runPropertyCommand(
      name, [code, value] { return int32_t{propSet(code, value, true)}; },
      [weak, code, value, name](uint16_t result) {
        // A refusal is reported even when the button has gone meanwhile; the face follows the camera's event.
        if (!controls::propertySetSucceeded(result)) {
          controls::showPropertySetError(name, result);
          return;
        }
        auto self = weak.lock();
        if (!self) return;
        // After a successful set, a follow-up can be chosen: a value matching
        // camWhiteBalanceValue's pair leads to the temperature read, and a Nikon still-capture
        // mode opens the shot-count popover. Each one cleans up the current popover first.
        uint32_t wbCode = 0, wbValue = 0;
        if (camWhiteBalanceValue(&wbCode, &wbValue) && code == wbCode && value == wbValue) {
          self->cleanupPopover();
          self->showWhiteBalanceTemperature();
        } else if (camIsNikon() && (code == 0xD1A1 || code == 0x5013) && camStillCaptureMode(code, value)) {
          self->cleanupPopover();
          self->showNikonNumShots();
        }
      });
}

void PropertyController::popoverDidClose(platform::Popover*) { cleanupPopover(); }

// Delegates are cut before anything is torn down, so neither the picker nor the popover can call
// back into this controller while it is cleaned up.
void PropertyController::cleanupPopover() {
  if (mPropertyValuesViewController) mPropertyValuesViewController->setDelegate(nullptr);
  if (mPopover) {
    mPopover->setDelegate(nullptr);
    mPopover->setContentViewController(nullptr);
    // It may be telling us from inside its own close.
    mPopover.release()->deleteLater();
  }
  mPropertyValuesViewController.reset();
  mComboBoxViewController.reset();
}

// Any change to a watched code ends the Olc display and redraws the face from the store.
void PropertyController::propertyUpdatedNotification(const Notification& notification) {
  if (!platform::isMainThread()) {
    onMainQueueIfAlive(weakSelf(),
                       [notification](PropertyController& c) { c.propertyUpdatedNotification(notification); });
    return;
  }
  mDisplayingOlcInfo = false;
  update();
}

// Only clears the flag; the face keeps showing the Olc value until the next update().
void PropertyController::autoExposureModeChanged(const platform::Value&) { mDisplayingOlcInfo = false; }

void PropertyController::olcUpdated(const Notification& notification) {
  if (!platform::isMainThread()) {
    onMainQueueIfAlive(weakSelf(), [notification](PropertyController& c) { c.olcUpdated(notification); });
    return;
  }
  // The Olc value travels in the notification's object.
  const uint32_t value = static_cast<uint32_t>(notification.object.toInteger());
  // On model index 234, code 0xD102 always goes through the delay, whatever its record holds.
  if (camModelIndex() == 234 && mPropertyCode == 0xD102) {
    showOlcInfoAfterDelay(value);
    return;
  }
  const PropertyCopy record = propCopyValues(mPropertyCode);
  // A missing or disabled record shows the value at once.
  if (!record || record->enabled == 0) {
    showOlcInfo(value);
    return;
  }
  // While the camera sets ISO itself (Auto), the ISO button shows what it chose.
  if (mPropertyCode == 0xD103 && record->value == 0) showOlcInfoAfterDelay(value);
}

// Waits kOlcDelay on the current time source; the weak capture drops the call if the controller is
// gone by then.
void PropertyController::showOlcInfoAfterDelay(uint32_t value) {
  const std::weak_ptr<PropertyController> weak = weakSelf();
  platform::currentTimeSource()->schedule(kOlcDelay, [weak, value] {
    if (auto self = weak.lock()) self->showOlcInfo(value);
  });
}

void PropertyController::showOlcInfo(uint32_t value) {
  if (!platform::isMainThread()) {
    onMainQueueIfAlive(weakSelf(), [value](PropertyController& c) { c.showOlcInfo(value); });
    return;
  }
  // Values 0 and 0xFFFF are ignored and leave mDisplayingOlcInfo as it was.
  if (value == 0 || value == 0xFFFF || !mButton) return;
  const PropertyCopy record = propCopyValues(mPropertyCode);
  if (!record) return;
  const icons::PropertyVisual visual = VorlaxentStyleKit::visualForProperty(
      record.get(), value, platform::boundsOf(mButton).size, false, record->enabled == 0);
  mButton->setFont(platform::Font::named("AvenirNext-Italic", mButton->font().pointSize()));
  controls::applyFace(mButton, controls::visualOf(visual));
  // While this flag is set, update() leaves the face alone; a property change, an exposure-mode
  // change or removeOlcInfo clears it.
  mDisplayingOlcInfo = true;
}

void PropertyController::removeOlcInfo() {
  mDisplayingOlcInfo = false;
  update();
}

void PropertyController::checkImageFormat() {
  // Three checks in order: the vendor (Sony only when sonyImageFormatCheck agrees), the user
  // setting, and a raw-only format.
  if (!(camIsFuji() || (camIsSony() && sonyImageFormatCheck()))) return;
  if (!platform::UserDefaults::standardUserDefaults().boolForKey(kNagSetting)) return;
  if (!camFormatIsRawOnly()) return;
  const double now = platform::currentTimeSource()->now();
  const bool due = !mPreviousImageCheckDate || now - *mPreviousImageCheckDate > kRawWarningInterval;
  mPreviousImageCheckDate = now;
  // Queued rather than called here, so the alert is shown from a main-queue block as
  // showRawOnlyWarning expects.
  if (due) platform::mainQueue().async(showRawOnlyWarning);
}

void PropertyController::showWhiteBalanceTemperature() {
  // The colour temperature is read again so that the panel has it; nothing is shown.
  const std::shared_ptr<PropertyObject> snapshot =
      PropertyObject::initWithPropertyCode(camVendorPropertyCodes().colourTemperature);
  (void)snapshot;
}

void PropertyController::showNikonNumShots() {
  const std::shared_ptr<PropertyObject> snapshot = PropertyObject::initWithPropertyCode(0x5018);
  // Needs the 0x5018 record; without it no popover opens.
  if (!snapshot || !snapshot->getProperty()) return;
  const uint8_t count = nikonNumShots();
  // A count of 0 reports the error but still opens the popover when a button exists.
  if (count == 0) Utilities::showErrorMessage("Camera cannot take any continuous shots");
  if (!mButton) return;
  // The current popover is cleaned up before a new one replaces it.
  cleanupPopover();
  mPopover = std::make_unique<platform::Popover>();
  mComboBoxViewController = PropertyComboBoxViewController::initWithProperty(snapshot.get(), count, mPopover.get());
  present(mComboBoxViewController.get());
}

std::string PropertyController::propertyName() const {
  const PropertyCopy record = propCopyValues(mPropertyCode);
  // Empty when there is no record or its name is null.
  return record && record->name ? record->name : "";
}

std::string PropertyController::propertyValue() const {
  const PropertyCopy record = propCopyValues(mPropertyCode);
  return record ? record->valueText : "";
}
