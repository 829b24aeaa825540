/*
 * Drives a panel for setting up and running an exposure bracket: the user picks a property
 * (aperture, shutter speed or ISO), a start value, a step size and a shot count, and the panel
 * sends them to the device as one sequence. The settings persist as one dictionary in user
 * defaults, saved when the panel disappears and read back when it loads. Camera notifications
 * switch the panel between timed and bulb brackets and lay a veil over it when the exposure mode
 * or movie mode rules it out. startHdr runs a chain of checks; a check that needs the camera or
 * the user re-enters startHdr once it is done. After that, sendStart sends the sequence, and
 * feedback reports move a progress view. A shared Run object carries the live-view lock between
 * the panel, the command thread and a timeout that gives the lock back.
 */
#include "controls/automation/hdr_view_controller.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "controls/automation/hdr_panel_support.h"
#include "controls/automation/hdr_settings.h"
#include "controls/interface_actions.h"
#include "engine/automation/automation_checks.h"
#include "engine/automation/automation_request.h"
#include "engine/link/device_commands.h"
#include "engine/ptp/property_access.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/property_values.h"
#include "engine/ptp/response_code.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/dispatch.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/wait_clock.h"
#include "platform/graphics/font.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_geometry.h"
#include "session/camera_controller.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "session/utilities.h"
#include "ui_HdrWindow.h"
#include "widgets/color_view.h"
#include "widgets/jw_alert.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

// The name registered here is the one the constructor hands to ViewController.
VX_INTERFACE_FILE("HdrWindow", Ui::HdrWindow);

using automation_panels::changedName;
using automation_panels::observeOnMainQueue;
using automation_panels::onMainQueue;
using platform::Rect;
using platform::Size;

namespace {

// The key of the one defaults dictionary that holds the four settings keyed below.
// viewDidDisappear writes it, and bulb switches drop it.
constexpr const char* kHdrValues = "HdrValues";
// The start-point setting itself is kept apart from the HdrValues dictionary and is re-read each
// time the panel appears.
constexpr const char* kStartPointSetting = "HdrStartPoint";
constexpr const char* kPropertyCodeKey = "PropertyCode";
constexpr const char* kStepSizeKey = "StepSize";
constexpr const char* kNumberShotsKey = "NumberShots";
constexpr const char* kPropertyValueKey = "PropertyValue";

// The feedback's fields: total shots and shots taken, unsigned 16-bit little-endian.
constexpr size_t kHdrFeedbackTotalAt = 12;
// Read as the shots taken, the first argument to updateHdrActiveViewWithShotsTaken, although it
// sits after the total.
constexpr size_t kHdrFeedbackTakenAt = 19;
// Shorter reports are dropped before either field is read. Both two-byte fields end inside this
// length, the later one at byte 20.
constexpr size_t kHdrFeedbackMinimum = 22;
// The progress bar's steps for the fraction 0..1.
constexpr int kProgressSteps = 1000;
// Bulb brackets start around a midpoint of one second.
constexpr int64_t kDefaultBulbMidpointMs = 1000;

using platform::defaults;

// Reads one entry of the saved dictionary and gives 0 when nothing is saved or the key is missing.
// The integer is cut to 32 unsigned bits, so a saved -1 (an unset value) comes back as 4294967295.
uint32_t savedValue(const char* key) {
  const platform::Value saved = defaults().objectForKey(kHdrValues);
  if (saved.isNull()) return 0;
  const platform::ValueDictionary& dictionary = saved.toDictionary();
  const auto it = dictionary.find(key);
  return it == dictionary.end() ? 0 : static_cast<uint32_t>(it->second.toInteger());
}

// Any stored number other than kHi or kLow falls back to kMid, so a missing or damaged setting
// still yields a usable start point.
unsigned startPointSetting() {
  const int64_t value = defaults().integerForKey(kStartPointSetting);
  return value == hdr::kHi || value == hdr::kLow ? static_cast<unsigned>(value) : hdr::kMid;
}

// Outlets can be null when the interface lacks them, so every label write goes through this check.
void setLabel(QLabel* label, const std::string& text) {
  if (label) label->setText(QString::fromStdString(text));
}

}  // namespace

// exchange makes the unlock happen at most once per lock. The destructor, the timeout, the start
// command and the end report may all call this, and only the first caller that sees true unlocks.
void HdrViewController::Run::releaseLiveViewLock() {
  if (hasLiveViewLock.exchange(false)) Utilities::unlockLiveView();
}

// Observers are registered here, before the view loads, so a notification can arrive while outlets
// are still null; setLabel and the outlet checks cover that.
HdrViewController::HdrViewController() : ViewController("HdrWindow") { setup(); }

// Observers go first, so no handler runs on a half-destroyed panel. Then the picker is torn down.
HdrViewController::~HdrViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  cleanupPopover();
  // Nobody is left to hear the end of a running bracket: live view gets its lock back now.
  mRun->panelGone = true;
  // panelGone also tells a start command still in flight to hand the lock back itself once the
  // device answers, since no end report will reach a panel any more.
  mRun->releaseLiveViewLock();
}

void HdrViewController::setup() {
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  // The exposure mode decides whether the panel can be used (and, on Canon, whether the camera is in bulb);
  // elsewhere the shutter speed says whether the camera is in bulb.
  if (roles.exposureMode != 0) {
    observeOnMainQueue<HdrViewController>(this, changedName(roles.exposureMode),
                                          [](HdrViewController& c, const platform::Notification&) {
                                            c.autoExposureModeChanged();
                                            if (camIsCanon()) c.checkBulbChanged();
                                          });
  }
  if (!camIsCanon() && roles.shutterSpeed != 0)
    observeOnMainQueue<HdrViewController>(
        this, changedName(roles.shutterSpeed),
        [](HdrViewController& c, const platform::Notification&) { c.checkBulbChanged(); });
  observeOnMainQueue<HdrViewController>(
      this, kHdrFeedbackNotification,
      [](HdrViewController& c, const platform::Notification& n) { c.hdrFeedbackNotificationRecieved(n); });
  observeOnMainQueue<HdrViewController>(
      this, kAutomateRemoveFeedbackNotification,
      [](HdrViewController& c, const platform::Notification&) { c.hdrCompleteNotification(); });
  observeOnMainQueue<HdrViewController>(
      this, kMovieModeToggledNotification,
      [](HdrViewController& c, const platform::Notification& n) { c.movieModeNotificationRecieved(n); });
  // A new session means any bracket from the old one can no longer report its end, so its lock and
  // progress are cleared.
  observeOnMainQueue<HdrViewController>(this, kSessionStartedNotification,
                                        [](HdrViewController& c, const platform::Notification&) { c.bracketLost(); });
  observeOnMainQueue<HdrViewController>(
      this, kVorlaxentConnectionStatusNotification, [](HdrViewController& c, const platform::Notification& n) {
        // 0: the session failed; 2: the link failed or was lost.
        const int64_t status = n.object.toInteger();
        if (status == 0 || status == 2) c.bracketLost();
      });
}

// Not owned; it is used only by dismiss, which does nothing while it is null.
void HdrViewController::setPopover(SFBPopover* popover) { mParentPopover = popover; }

// --- loading, appearing, disappearing ---

void HdrViewController::viewDidLoad() {
  // outlet may return null for a missing name; each later use checks for that.
  oPropertyImageView = outlet<platform::ImageView>("oPropertyImageView");
  oNumShotsImageView = outlet<platform::ImageView>("oNumShotsImageView");
  oStartValueImageView = outlet<platform::ImageView>("oStartValueImageView");
  oStepSizeImageView = outlet<platform::ImageView>("oStepSizeImageView");
  oArrowsImageView = outlet<platform::ImageView>("oArrowsImageView");
  oPropertyLabel = outlet<QLabel>("oPropertyLabel");
  oPropertyValueLabel = outlet<QLabel>("oPropertyValueLabel");
  oStepSizeLabel = outlet<QLabel>("oStepSizeLabel");
  oNumShotsLabel = outlet<QLabel>("oNumShotsLabel");
  oStartValueLabel = outlet<QLabel>("oStartValueLabel");
  oEndValueLabel = outlet<QLabel>("oEndValueLabel");
  oHdrDirectionLabel = outlet<QLabel>("oHdrDirectionLabel");
  oPropertyButton = outlet<SYFlatButton>("oPropertyButton");
  oStartValueButton = outlet<SYFlatButton>("oStartValueButton");
  oStepSizeButton = outlet<SYFlatButton>("oStepSizeButton");
  oNumShotsButton = outlet<SYFlatButton>("oNumShotsButton");
  oCameraCopyButton = outlet<SYFlatButton>("oCameraCopyButton");
  oStartButton = outlet<SYFlatButton>("oStartButton");
  oCloseButton = outlet<SYFlatButton>("oCloseButton");
  oFeedbackView = outlet<QWidget>("oFeedbackView");
  oShotsRemainingLabel = outlet<QLabel>("oShotsRemainingLabel");
  oProgressView = outlet<QProgressBar>("oProgressView");
  controls::connectInterfaceActions(view());

  // The setting labels sit on their buttons: a press on the text is a press of the button.
  for (QLabel* label : {oPropertyLabel, oPropertyValueLabel, oStepSizeLabel, oNumShotsLabel})
    if (label) label->setAttribute(Qt::WA_TransparentForMouseEvents);

  using automation_panels::setIcon;
  setIcon(oPropertyImageView, &VorlaxentStyleKit::imageOfHDRPropertyWithSize);
  setIcon(oNumShotsImageView, &VorlaxentStyleKit::imageOfNumberWithSize);
  setIcon(oStartValueImageView, &VorlaxentStyleKit::imageOfStartMiddleWithSize);
  setIcon(oStepSizeImageView, &VorlaxentStyleKit::imageOfStairsWithSize);
  automation_panels::setCloseImage(oCloseButton);
  automation_panels::setCloseImage(outlet<SYFlatButton>("oFeedbackCloseButton"));
  if (oFeedbackView) oFeedbackView->hide();
  if (oProgressView) oProgressView->setRange(0, kProgressSteps);

  // Defaults before the saved settings load: shutter speed, a step of 1 (shown as 1/3) and the
  // first shot-count entry, shown as 1.
  mIgnoreDriveMode = false;
  mEnabledMovieMode = true;
  mSelectedPropertyCode = camVendorPropertyCodes().shutterSpeed;
  setSelectedPropertyValue();
  mSelectedStepSize = 1;
  mSelectedNumShotsIndex = 0;
  setLabel(oStepSizeLabel, "1/3");
  setLabel(oNumShotsLabel, "1");
  setLabel(oPropertyLabel, "Shutter Speed");
  mStartPoint = startPointSetting();
  mEnabled = true;
  // Zero makes the first checkStepSizeField reset the step, unless hdrStepSize also gives 0.
  mCurrentStepsInStop = 0;

  // This runs before the saved settings load, so a step reset from checkStepSizeField on this call
  // cannot overwrite the saved step size.
  autoExposureModeChanged();
  const platform::Value saved = defaults().objectForKey(kHdrValues);
  loadStateDictionary(saved.isNull() ? nullptr : &saved.toDictionary());
}

// The start point may have changed in the settings while the panel was hidden. It is re-read here,
// and the shot count is clamped again against the new maximum.
void HdrViewController::viewWillAppear() {
  mStartPoint = startPointSetting();
  setLabel(oHdrDirectionLabel, hdr::startPointText(mStartPoint));
  refreshNumShots();
  checkBulbChanged();
}

// Saves the current settings for the next load. If the view never loaded, the outlets hold nothing
// worth saving, so any older saved dictionary is dropped instead.
void HdrViewController::viewDidDisappear() {
  // The live-view lock of a running bracket stays held: the device still brackets, and the end it reports gives
  // the lock back whether the popover shows or not.
  if (!isViewLoaded() || !oPropertyValueLabel) {
    defaults().removeObjectForKey(kHdrValues);
    return;
  }
  defaults().setDictionary(saveStateToDictionary(), kHdrValues);
}

// The arrows are drawn once, at the first layout, when the image view's bounds are known.
void HdrViewController::viewDidLayout() {
  if (mArrowsDrawn || !oArrowsImageView) return;
  mArrowsDrawn = true;
  oArrowsImageView->setImage(
      VorlaxentStyleKit::imageOfArrowsPointingOutWithSize(platform::boundsOf(oArrowsImageView).size));
}

// Action names keep their trailing colon. Names this panel handles return true; any other name
// goes to ViewController.
bool HdrViewController::performAction(const platform::Action& action) {
  const std::string& name = action.name;
  if (name == "propertyButtonPressed:")
    propertyButtonPressed();
  else if (name == "propertyValueButtonPressed:")
    propertyValueButtonPressed();
  else if (name == "stepSizeButtonPressed:")
    stepSizeButtonPressed();
  else if (name == "numShotsButtonPressed:")
    numShotsButtonPressed();
  else if (name == "copyFromCamera:")
    copyFromCamera();
  else if (name == "startHdr:")
    startHdr();
  else if (name == "cancelHdr:")
    cancelHdr();
  else if (name == "dismiss:")
    dismiss();
  else
    return ViewController::performAction(action);
  return true;
}

void HdrViewController::dismiss() {
  if (mParentPopover) mParentPopover->closePopover();
}

// --- the saved bracket ---

uint32_t HdrViewController::propertyCode() { return savedValue(kPropertyCodeKey); }
// These read what viewDidDisappear last saved, not the live panel fields, and each gives 0 when
// nothing is saved.
uint32_t HdrViewController::stepSize() { return savedValue(kStepSizeKey); }
uint32_t HdrViewController::numberShots() { return savedValue(kNumberShotsKey); }
uint32_t HdrViewController::initialPropertyValue() { return savedValue(kPropertyValueKey); }

// The shot count is stored rather than its index, so loading can map it back with shotIndex under
// whatever start point applies then. The value passes through int32_t, so an unset -1 round-trips
// as -1.
platform::ValueDictionary HdrViewController::saveStateToDictionary() const {
  return {{kPropertyCodeKey, platform::Value(int64_t{mSelectedPropertyCode})},
          {kStepSizeKey, platform::Value(int64_t{mSelectedStepSize})},
          {kNumberShotsKey, platform::Value(int64_t{hdr::shotCount(mSelectedNumShotsIndex, mStartPoint)})},
          {kPropertyValueKey, platform::Value(int64_t{static_cast<int32_t>(mSelectedPropertyValue)})}};
}

// A null dictionary leaves every setting as it is. number() cuts each stored integer to 32 signed
// bits, which matches how saveStateToDictionary wrote them.
void HdrViewController::loadStateDictionary(const platform::ValueDictionary* dictionary) {
  if (!dictionary) return;
  const auto number = [dictionary](const char* key) -> int64_t {
    const auto it = dictionary->find(key);
    return it == dictionary->end() ? 0 : static_cast<int32_t>(it->second.toInteger());
  };
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  uint32_t code = static_cast<uint32_t>(number(kPropertyCodeKey));
  // A code the camera no longer has, or any code other than aperture or ISO (below), becomes
  // shutter speed.
  if (!propExists(code)) code = roles.shutterSpeed;
  const int64_t step = number(kStepSizeKey);
  // A missing or zero shot count loads as one shot.
  const int64_t shots = std::max<int64_t>(1, number(kNumberShotsKey));
  const int64_t value = number(kPropertyValueKey);

  if (code == roles.aperture) {
    setLabel(oPropertyLabel, platform::localizedString("Aperture"));
  } else if (code == roles.iso) {
    setLabel(oPropertyLabel, "ISO");
  } else {
    code = roles.shutterSpeed;
    setLabel(oPropertyLabel, "Shutter Speed");
  }
  mSelectedPropertyCode = code;

  // A zero value counts as unset, and so does one that propFormatValue cannot format; either way
  // the camera's current value is read instead.
  const std::optional<std::string> text =
      value != 0 ? propFormatValue(code, static_cast<uint32_t>(value)) : std::nullopt;
  if (text) {
    mSelectedPropertyValue = static_cast<uint32_t>(value);
    setLabel(oPropertyValueLabel, *text);
  } else {
    setSelectedPropertyValue();
  }

  // A step size the list does not have (a damaged setting) leaves the step as it was.
  const std::vector<std::string> steps = hdr::stepList(hdrStepSize(code));
  if (step >= 1 && step <= static_cast<int64_t>(steps.size())) {
    mSelectedStepSize = static_cast<unsigned>(step);
    setLabel(oStepSizeLabel, steps[static_cast<size_t>(step - 1)]);
  }

  // The index comes from the count under the current start point. refreshNumShots then clamps it
  // to what the start value and step allow.
  mSelectedNumShotsIndex = hdr::shotIndex(shots, mStartPoint);
  setLabel(oNumShotsLabel, std::to_string(shots));
  refreshNumShots();
  checkBulbChanged();
}

// --- the settings ---

void HdrViewController::setSelectedPropertyValue() {
  // In bulb mode the value is a midpoint in milliseconds, not a camera value, so it is left alone.
  // If the store has no copy of the property, the value and its label stay as they were.
  if (mBulbMode) return;
  PropertyCopy record = propCopyValues(mSelectedPropertyCode);
  if (!record) return;
  mSelectedPropertyValue = record->value;
  setLabel(oPropertyValueLabel, record->valueText);
}

// Zero or less means no maximum is known. In bulb mode the step goes over as stops (a step of 2
// gives 0.667). Otherwise an unset value (-1) gives 0.
int HdrViewController::maxShots() const {
  if (mBulbMode)
    return hdrNumShots(static_cast<double>(mSelectedPropertyValue), static_cast<int>(startPointSetting()),
                       mSelectedStepSize / 3.0);
  if (mSelectedPropertyValue < 0) return 0;
  return hdrStepCount(mSelectedPropertyCode, static_cast<uint32_t>(mSelectedPropertyValue), mSelectedStepSize,
                      static_cast<int>(mStartPoint));
}

void HdrViewController::refreshNumShots() {
  const int max = maxShots();
  // With no known maximum, the index is kept rather than clamped to nothing.
  if (max > 0) mSelectedNumShotsIndex = std::min(mSelectedNumShotsIndex, hdr::largestShotIndex(max, mStartPoint));
  const unsigned shots = hdr::shotCount(mSelectedNumShotsIndex, mStartPoint);
  setLabel(oNumShotsLabel, std::to_string(shots));
  calculateEndPoints(shots);
}

// One shot has no range, so both end labels are blanked.
void HdrViewController::calculateEndPoints(unsigned shots) {
  if (shots == 1) {
    setLabel(oStartValueLabel, "");
    setLabel(oEndValueLabel, "");
    return;
  }
  if (mBulbMode) {
    const std::vector<uint32_t> times = hdrEndPoints(
        static_cast<uint32_t>(std::max<int64_t>(0, mSelectedPropertyValue)), shots, mSelectedStepSize / 3.0);
    if (times.empty()) return;
    setLabel(oStartValueLabel, hdr::bulbTimeText(times.front()));
    setLabel(oEndValueLabel, hdr::bulbTimeText(times.back()));
    return;
  }
  // An unset value, or no text from hdrCalculateEndPoints, blanks the label rather than leaving a
  // stale range shown.
  const auto end = [&](int direction) {
    if (mSelectedPropertyValue < 0) return std::string();
    return hdrCalculateEndPoints(mSelectedPropertyCode, static_cast<uint32_t>(mSelectedPropertyValue),
                                 mSelectedStepSize, shots, static_cast<int>(mStartPoint), direction)
        .value_or(std::string());
  };
  setLabel(oStartValueLabel, end(2));
  setLabel(oEndValueLabel, end(1));
}

// The step is kept while the property's steps per stop stay the same. When they change, the old
// step index could name a different step or fall off the list, so it goes back to the first entry.
void HdrViewController::checkStepSizeField() {
  const int steps = hdrStepSize(mSelectedPropertyCode);
  if (steps == mCurrentStepsInStop) return;
  mSelectedStepSize = 1;
  setLabel(oStepSizeLabel, hdr::stepList(steps).front());
  mCurrentStepsInStop = steps;
}

// Acts only on a change between bulb and timed. Repeated calls in the same mode only refresh the
// copy button, the step field and the enabled state.
void HdrViewController::checkBulbChanged() {
  if (!platform::isMainThread()) {
    onMainQueue<HdrViewController>(this, [](HdrViewController& c) { c.checkBulbChanged(); });
    return;
  }
  const bool bulb = camIsBulbMode();
  if (bulb && !mBulbMode) {
    // Bulb brackets vary shutter time only, so the property is fixed and its button disabled. The
    // midpoint starts at 1000 ms, shown as 00:01. Saved timed settings no longer apply, so they
    // are dropped.
    mBulbMode = true;
    mSelectedPropertyCode = camVendorPropertyCodes().shutterSpeed;
    if (oPropertyButton) oPropertyButton->setEnabled(false);
    mSelectedPropertyValue = kDefaultBulbMidpointMs;
    // A bulb camera counts as usable even when its exposure mode is not manual.
    mEnabledAutoExposureMode = true;
    defaults().removeObjectForKey(kHdrValues);
    refreshNumShots();
    setLabel(oPropertyLabel, "Shutter Speed");
    setLabel(oPropertyValueLabel, "00:01");
  } else if (!bulb && mBulbMode) {
    mBulbMode = false;
    if (oPropertyButton) oPropertyButton->setEnabled(true);
    // -1 marks the value unset. If the camera's value cannot be read, it stays -1, and startHdr
    // refuses with InvalidStartValue.
    mSelectedPropertyValue = -1;
    setSelectedPropertyValue();
    defaults().removeObjectForKey(kHdrValues);
  }
  // Copying from the camera has no meaning for a bulb midpoint.
  if (oCameraCopyButton) oCameraCopyButton->setEnabled(!bulb);
  if (!bulb) checkStepSizeField();
  updateEnabled();
}

// Hops to the main queue first, because this also runs from notifications and from viewDidLoad.
void HdrViewController::autoExposureModeChanged() {
  if (!platform::isMainThread()) {
    onMainQueue<HdrViewController>(this, [](HdrViewController& c) { c.autoExposureModeChanged(); });
    return;
  }
  const uint32_t modeCode = camVendorPropertyCodes().exposureMode;
  PropertyCopy mode = propCopyValues(modeCode);
  // Nikon's scene-like programs change the exposure settings behind the store: they are read again first, off the
  // main thread, and the change is taken up once they are in.
  if (camIsNikon() && mode && mode->value >= 0x8050 && mode->value <= 0x8052) {
    // QPointer lets the reply skip finishAutoExposureModeChanged when the panel has been destroyed
    // during the refresh.
    QPointer<HdrViewController> self(this);
    platform::globalQueue().async([self] {
      const VendorPropertyCodes roles = camVendorPropertyCodes();
      camRefreshProperty(roles.shutterSpeed);
      camRefreshProperty(roles.aperture);
      platform::mainQueue().async([self] {
        if (self) self->finishAutoExposureModeChanged();
      });
    });
    return;
  }
  finishAutoExposureModeChanged();
}

// The panel stays usable only in a manual exposure mode or in bulb. The bulb check runs after the
// mode is read on Canon, where the exposure mode carries bulb. Elsewhere it runs only in manual.
void HdrViewController::finishAutoExposureModeChanged() {
  mEnabledAutoExposureMode = true;
  PropertyCopy mode = propCopyValues(camVendorPropertyCodes().exposureMode);
  const bool manual = mode && camIsManualExposure(mode->value);
  if (!manual && !camIsBulbMode()) mEnabledAutoExposureMode = false;
  if (manual && !camIsCanon()) checkBulbChanged();
  if (!camIsBulbMode()) checkStepSizeField();
  if (camIsCanon()) checkBulbChanged();
  updateEnabled();
}

void HdrViewController::movieModeNotificationRecieved(const platform::Notification& notification) {
  // A true object means movie mode is on, which disables the panel.
  mEnabledMovieMode = !notification.object.toBool();
  updateEnabled();
}

// Re-reads the camera's current value. In bulb, setSelectedPropertyValue returns at once and only
// the shot count is refreshed.
void HdrViewController::copyFromCamera() {
  setSelectedPropertyValue();
  refreshNumShots();
}

// --- the overlay ---

void HdrViewController::updateEnabled() {
  // Both conditions must hold for the panel to be usable. When both fail, the manual-mode message
  // wins.
  if (mEnabledAutoExposureMode && mEnabledMovieMode) {
    // The veil is removed only on a change from disabled to enabled. deleteLater defers the
    // deletion out of the current event.
    if (!mEnabled && mDisabledView) {
      mDisabledView->hide();
      mDisabledView->deleteLater();
      mDisabledView = nullptr;
      mDisabledTextView = nullptr;
    }
    mEnabled = true;
    return;
  }
  const QString message = QString::fromStdString(
      platform::localizedString(!mEnabledAutoExposureMode ? "ManualModeRequired" : "MovieModeOffRequired"));
  // A change to disabled, or a missing veil, builds a new veil; an existing veil only gets its
  // text changed.
  if (mEnabled || !mDisabledView)
    buildDisabledView(message);
  else if (mDisabledTextView)
    mDisabledTextView->setText(message);
  mEnabled = false;
}

// Replaces any older veil, so at most one is on screen.
void HdrViewController::buildDisabledView(const QString& message) {
  QWidget* root = view();
  if (!root) return;
  if (mDisabledView) mDisabledView->deleteLater();
  // Over the panel but for its top 35 points, where the close button stays usable.
  const int width = root->width(), height = std::max(0, root->height() - 35);
  auto* overlay = new QWidget(root);
  overlay->setObjectName("oDisabledView");
  overlay->setGeometry(0, 35, width, height);
  auto* veil = new ColorView(overlay);
  veil->setGeometry(0, 0, width, height);
  veil->setBackgroundColor(platform::Color::blackColor());
  veil->layer().setOpacity(0.65);
  auto* text = new QLabel(overlay);
  text->setObjectName("oDisabledTextView");
  const int textWidth = std::min(width, 250);
  // y-up (x, h / 2 - 25) for a field 80 high.
  text->setGeometry((width - textWidth) / 2, height - (height / 2 - 25) - 80, textWidth, 80);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::NoTextInteraction);
  text->setFont(platform::Font::named("AvenirNext-Medium", 18).qfont());
  text->setStyleSheet("color: white; background: transparent; border-radius: 4px;");
  text->setText(message);
  overlay->show();
  overlay->raise();
  mDisabledView = overlay;
  mDisabledTextView = text;
}

// --- pickers ---

std::vector<std::string> HdrViewController::propertyNames() const {
  if (camIsSony()) return {"Shutter Speed", "ISO"};
  return {platform::localizedString("Aperture"), "Shutter Speed", "ISO"};
}

// Delegates are cleared before close, so closing cannot call back into this panel. A second call
// finds nothing left to tear down and only resets mPicker.
void HdrViewController::cleanupPopover() {
  if (mValuesViewController) mValuesViewController->setDelegate(nullptr);
  if (mPopover) {
    mPopover->setDelegate(nullptr);
    mPopover->close();
    mPopover->setContentViewController(nullptr);
    // It may be telling us from inside its own close.
    mPopover.release()->deleteLater();
  }
  if (mValuesViewController) mValuesViewController.release()->deleteLater();
  mPicker = Picker::None;
}

// Closes of any other popover are ignored.
void HdrViewController::popoverDidClose(platform::Popover* popover) {
  if (popover == mPopover.get()) cleanupPopover();
}

namespace {

std::vector<controls::Visual> faces(const std::vector<std::string>& texts) {
  std::vector<controls::Visual> out;
  for (const std::string& t : texts) out.emplace_back(QString::fromStdString(t));
  return out;
}

// The tag of each entry is its index, so a string picker reports the chosen index to
// buttonSelected.
std::vector<int64_t> positions(size_t count) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(static_cast<int64_t>(i));
  return out;
}

}  // namespace

// Expects the caller to have made mPopover already. The value picker loads with no preselected
// button; the others highlight the selected one.
void HdrViewController::openPicker(Picker kind, SYFlatButton* anchor,
                                   std::unique_ptr<PropertyValuesViewController> picker, double aspectRatio,
                                   int64_t selected) {
  if (!anchor || !picker) return;
  mValuesViewController = std::move(picker);
  mValuesViewController->setDelegate(this);
  // The list is capped to the room on screen beside its button.
  mValuesViewController->setMaximumHeight(PropertyValuesViewController::roomOnScreenBeside(anchor));
  if (kind == Picker::Value)
    mValuesViewController->loadButtonsWithAspectRatio(aspectRatio);
  else
    mValuesViewController->loadButtonsWithAspectRatio(aspectRatio, selected);
  mPicker = kind;
  mPopover->setContentViewController(mValuesViewController.get());
  mPopover->setContentSize(platform::boundsOf(mValuesViewController->view()).size);
  mPopover->setAnimates(true);
  mPopover->setBehavior(platform::PopoverBehavior::SemiTransient);
  mPopover->setDelegate(this);
  mPopover->showRelativeToRect(platform::boundsOf(anchor), anchor, platform::RectEdge::MinY);
}

// The selected index follows the order in propertyNames. Outside Sony, any code that is neither
// shutter speed nor ISO selects aperture (0).
void HdrViewController::propertyButtonPressed() {
  cleanupPopover();
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  int selected = 0;
  if (camIsSony())
    selected = mSelectedPropertyCode == roles.iso ? 1 : 0;
  else if (mSelectedPropertyCode == roles.shutterSpeed)
    selected = 1;
  else if (mSelectedPropertyCode == roles.iso)
    selected = 2;
  const std::vector<std::string> names = propertyNames();
  mPopover = std::make_unique<platform::Popover>();
  openPicker(Picker::Property, oPropertyButton,
             PropertyValuesViewController::initWithStringArray(faces(names), positions(names.size()),
                                                               "Property to Adjust", selected, mPopover.get()),
             4.0, selected);
}

void HdrViewController::propertyValueButtonPressed() {
  // A press while another picker is open only closes that one.
  if (mPopover) {
    cleanupPopover();
    return;
  }
  if (mBulbMode) {
    askForBulbMidpoint();
    return;
  }
  if (!propExists(mSelectedPropertyCode)) return;
  mPopover = std::make_unique<platform::Popover>();
  const double ratio = mSelectedPropertyCode == camVendorPropertyCodes().iso ? 3.0 : 1.5;
  openPicker(Picker::Value, oStartValueButton,
             PropertyValuesViewController::initWithProperty(mSelectedPropertyCode, mPopover.get()), ratio, 0);
}

void HdrViewController::stepSizeButtonPressed() {
  cleanupPopover();
  const std::vector<std::string> steps = hdr::stepList(hdrStepSize(mSelectedPropertyCode));
  // Step sizes are 1-based and list positions 0-based, so step 1 selects the first entry.
  const int selected = static_cast<int>(mSelectedStepSize) - 1;
  mPopover = std::make_unique<platform::Popover>();
  openPicker(Picker::StepSize, oStepSizeButton,
             PropertyValuesViewController::initWithStringArray(faces(steps), positions(steps.size()), "Step Size",
                                                               selected, mPopover.get()),
             1.6, selected);
}

// A shot count cannot be offered until a maximum is known, which needs a start value and a step.
void HdrViewController::numShotsButtonPressed() {
  cleanupPopover();
  const int max = maxShots();
  if (max <= 0) {
    Utilities::showErrorMessage("Failed to calculate max HDR shots.");
    return;
  }
  const std::vector<int64_t> counts = hdr::shotChoices(max, mStartPoint);
  std::vector<std::string> texts;
  for (int64_t n : counts) texts.push_back(std::to_string(n));
  const int selected = static_cast<int>(std::min(mSelectedNumShotsIndex, hdr::largestShotIndex(max, mStartPoint)));
  mPopover = std::make_unique<platform::Popover>();
  // Here the tags are the shot counts themselves, not positions, so buttonSelected gets a count
  // and maps it back with shotIndex.
  openPicker(Picker::Shots, oNumShotsButton,
             PropertyValuesViewController::initWithStringArray(faces(texts), counts, "Number of Shots", selected,
                                                               mPopover.get()),
             1.1, selected);
}

// Choices from a picker that has already been replaced are ignored. The label's new text is read
// back from the picker at the chosen position.
void HdrViewController::buttonSelected(int64_t value, PropertyValuesViewController* picker) {
  if (!picker || picker != mValuesViewController.get()) return;
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  QLabel* label = nullptr;
  int position = 0;
  switch (mPicker) {
    case Picker::Property:
      // On Sony, tag 1 means ISO and anything else shutter speed. Elsewhere 0 is aperture, 2 is
      // ISO and anything else shutter speed.
      if (camIsSony())
        mSelectedPropertyCode = value == 1 ? roles.iso : roles.shutterSpeed;
      else
        mSelectedPropertyCode = value == 0 ? roles.aperture : value == 2 ? roles.iso : roles.shutterSpeed;
      setSelectedPropertyValue();
      label = oPropertyLabel;
      position = static_cast<int>(value);
      break;
    case Picker::Value:
      // The tag is the property value itself, so its list position has to be looked up to get the
      // label text.
      mSelectedPropertyValue = static_cast<uint32_t>(value);
      label = oPropertyValueLabel;
      position = static_cast<int>(picker->buttonIndexForTag(value));
      break;
    case Picker::StepSize:
      // Index 0 becomes step 1. A negative tag is clamped to step 1 as well.
      mSelectedStepSize = static_cast<unsigned>(std::max<int64_t>(0, value)) + 1;
      label = oStepSizeLabel;
      position = static_cast<int>(value);
      break;
    case Picker::Shots:
      mSelectedNumShotsIndex = hdr::shotIndex(value, mStartPoint);
      label = oNumShotsLabel;
      position = static_cast<int>(mSelectedNumShotsIndex);
      break;
    case Picker::None:
      return;
  }
  picker->buttonSelected(value);
  if (label) label->setText(picker->stringAtIndex(position));
  refreshNumShots();
  // The choice is made: the picker goes, as the capture panel's pickers do. Left open, it covered the panel's Start.
  cleanupPopover();
}

// The field is prefilled with the current midpoint in seconds (1000 ms shows as 1.0), and a
// cancelled prompt changes nothing.
void HdrViewController::askForBulbMidpoint() {
  const double seconds = static_cast<double>(mSelectedPropertyValue) / 1000.0;
  const std::optional<QString> typed = platform::runTextInputAlert(
      QStringLiteral("Please enter the bulb duration midpoint, in seconds."), QString::asprintf("%.1f", seconds));
  if (!typed) return;
  // Anything but a finite time from 0.1 s to 24 h is refused, and the midpoint stays as it was.
  const std::optional<double> accepted = hdr::bulbSecondsFromText(*typed);
  if (!accepted) {
    Utilities::showErrorMessage(platform::localizedString("BulbSecondsOutOfRange"));
    return;
  }
  // Stored in milliseconds: 2.5 s becomes 2500.
  mSelectedPropertyValue = std::llround(*accepted * 1000.0);
  setLabel(oPropertyValueLabel, QString::asprintf("%.1f", *accepted).toStdString());
  refreshNumShots();
}

// --- starting and following a bracket ---

void HdrViewController::startHdr() {
  // Each check that needs the camera or the user ends this call and re-enters startHdr once it is
  // done. The flags below keep each such step to once per start.
  if (!platform::isMainThread()) {
    onMainQueue<HdrViewController>(this, [](HdrViewController& c) { c.startHdr(); });
    return;
  }
  if (mBulbMode && !camBulbAvailable()) {
    Utilities::showErrorMessageWithoutWaiting(platform::localizedString("BulbNotAvailable"));
    return;
  }
  // A true camHdrPrepare sends the start through disableInCameraBracketing, which re-enters here.
  // mBracketingDisableTried limits that to one attempt.
  if (camHdrPrepare()) {
    // Switched off once already for this start and still on: the camera keeps it, and asking again would only
    // go round in circles.
    if (mBracketingDisableTried) {
      mBracketingDisableTried = false;
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("BracketingDisableFailed"));
      return;
    }
    disableInCameraBracketing();
    return;
  }
  // Cleared so the next press may try to switch it off again.
  mBracketingDisableTried = false;
  if (camIsSony() && sonyIsBracketDrive()) {
    Utilities::showErrorMessageWithoutWaiting(platform::localizedString("SonyHdrDriveModeBracketed"));
    return;
  }
  const char* invalid = nullptr;
  // The first failing check names the message. An unset value, step 0 and auto ISO each refuse the
  // start.
  if (mSelectedPropertyValue < 0)
    invalid = "InvalidStartValue";
  else if (mSelectedStepSize == 0)
    invalid = "InvalidStepSize";
  else if (camIsAutoIso())
    invalid = "InvalidIsoAuto";
  if (invalid) {
    Utilities::showErrorMessageWithoutWaiting(
        platform::withValues("%@: %@", {platform::localizedString("InvalidValue"), platform::localizedString(invalid)}));
    return;
  }
  // The drive-mode question is asked once per start. askForSingleDrive sets mIgnoreDriveMode
  // before it re-enters.
  if (hdrPrepareCapture() && !mIgnoreDriveMode) {
    askForSingleDrive();
    return;
  }
  // Reset so the next start asks about the drive again.
  mIgnoreDriveMode = false;
  // A delay below 10 ms (or none that reads as a number) is sent as 10 ms.
  float delay = defaults().floatForKey("SequenceDelay");
  if (!(delay >= 0.01f)) delay = 0.01f;
  sendStart(hdr::shotCount(mSelectedNumShotsIndex, mStartPoint), delay);
}

// The flag is set before the command runs, so the re-entered startHdr can tell a second failure
// apart from the first.
void HdrViewController::disableInCameraBracketing() {
  mBracketingDisableTried = true;
  CommandBlockArray commands;
  commands.push_back(CommandBlock::initWithBlock(
      [] {
        const ResponseCode result = camDisableBracketing();
        // The camera reports the switch-off a moment later (the next event poll): the start goes on once the
        // store shows it, or finds it still on after the wait.
        for (double waited = 0; result == PTP_RC_OK && camHdrPrepare() && waited < kBracketingOffWait; waited += 0.1)
          platform::waitFor(0.1);
        return int32_t{result};
      },
      platform::localizedString("HDRPreparing")));
  QPointer<HdrViewController> self(this);
  Command::runCommands(std::move(commands), [self](int32_t result) {
    if (static_cast<uint16_t>(result) != PTP_RC_OK) {
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("BracketingDisableFailed"),
                                                static_cast<uint16_t>(result));
      // Cleared after a failed switch-off so a later press tries again.
      if (self) self->mBracketingDisableTried = false;
      return;
    }
    if (self) self->startHdr();
  });
}

// blockingShow waits for an answer, so it runs on a background queue. The alert itself is built
// synchronously on the main queue.
void HdrViewController::askForSingleDrive() {
  QPointer<HdrViewController> self(this);
  platform::globalQueue(platform::QueuePriority::Background).async([self] {
    std::shared_ptr<JW_Alert> alert;
    platform::mainQueue().sync([&alert] {
      alert = JW_Alert::jwAlertWithStyle(1);
      alert->setOkButtonText(QString::fromStdString(platform::localizedString("Yes")), nullptr);
      alert->setCancelButtonText(QString::fromStdString(platform::localizedString("No")), nullptr);
      alert->setThirdButtonText(QString::fromStdString(platform::localizedString("Cancel")), nullptr);
      alert->setTitleText(QString::fromStdString(platform::localizedString("ContinuousShootingTitle")));
      alert->setInformationText(QString::fromStdString(
          platform::localizedString(camIsNikon() ? "ContinuousShootingNikonMsg" : "ContinuousShootingMsg")));
    });
    const int64_t answer = alert->blockingShow();
    alert.reset();
    // Cancel ends the start with mIgnoreDriveMode unset, so the next press asks again.
    if (answer == JW_Alert::kThirdResponse) return;
    // Yes switches the camera to single shots; No (or a switch that fails) starts with the drive as it is.
    if (answer == JW_Alert::kOkResponse) (void)camDriveModeSingle();
    // The drive is asked about once per start: the next pass goes on whatever the camera reports now.
    platform::mainQueue().async([self] {
      if (!self) return;
      self->mIgnoreDriveMode = true;
      self->startHdr();
    });
  });
}

// The settings are copied into the command when it is made, so changes on the panel after the
// press do not alter the sequence sent. The shared Run outlives the panel if the panel goes first.
void HdrViewController::sendStart(unsigned shots, float delay) {
  const bool bulb = mBulbMode;
  const uint32_t code = bulb ? kHdrBulbProperty : mSelectedPropertyCode;
  const uint32_t start = static_cast<uint32_t>(mSelectedPropertyValue);
  const uint32_t step = mSelectedStepSize;
  const uint8_t order = static_cast<uint8_t>(mStartPoint);
  const std::shared_ptr<Run> run = mRun;
  // Cleared before sending, so an end report that arrives before the command's answer can be seen
  // when the answer comes.
  mRunEnded = false;
  CommandBlockArray commands;
  commands.push_back(CommandBlock::initWithBlock(
      [run, code, start, step, shots, order, delay] {
        // On Fuji, or with automatic image viewing, live view is switched off for the bracket.
        // Otherwise it is locked and the lock recorded in Run.
        if (CameraController::instance().isLiveViewOn(false)) {
          if (camIsFuji() || defaults().boolForKey("AutoViewImages")) {
            Utilities::blockForLiveViewOff();
          } else {
            // Held until the device reports the end: no frame is fetched while the device brackets.
            Utilities::lockLiveView();
            run->hasLiveViewLock = true;
          }
        }
        const ResponseCode result =
            linkStartSequence(0, code, start, step, static_cast<uint16_t>(shots), order, 0, 0, 0, delay, 1);
        // A failed start never reports its end, and a closed panel will not hear it, so either
        // case gives the lock back here.
        if (result != PTP_RC_OK || run->panelGone) run->releaseLiveViewLock();
        return int32_t{result};
      },
      platform::localizedString("HDRStarting")));
  QPointer<HdrViewController> self(this);
  mRunDelay = delay;
  // The exposure used for the timeout defaults to the longest timed exposure. A bulb bracket uses
  // the longer of its first and last times in seconds: times of 500 and 2000 ms give 2.0.
  mRunExposure = kLongestTimedExposure;
  if (bulb) {
    const std::vector<uint32_t> times =
        hdrEndPoints(static_cast<uint32_t>(std::max<int64_t>(0, mSelectedPropertyValue)), shots, step / 3.0);
    if (!times.empty()) mRunExposure = std::max(times.front(), times.back()) / 1000.0;
  }
  // On success, unless the end is already in, the timeout is armed for all shots and the progress
  // view shows 0 of them.
  Command::runCommands(std::move(commands), [self, shots](int32_t rc) {
    const uint16_t result = static_cast<uint16_t>(rc);
    if (result == PTP_RC_OK) {
      // The device may have reported the end before this answer came round.
      if (self && !self->mRunEnded) {
        self->armLiveViewBound(static_cast<int>(shots));
        self->updateHdrActiveViewWithShotsTaken(0, static_cast<int>(shots));
      }
    } else if (result == AUTOMATION_BUSY) {
      // Answers on the main queue: a modal message here would hold the downloads of pictures taken meanwhile.
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("HDRBusy"));
    } else {
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("HDRError"), result);
    }
  });
}

// Only a failure is shown here. The progress view stays up until hdrCompleteNotification or
// bracketLost clears it.
void HdrViewController::cancelHdr() {
  CommandBlockArray commands;
  commands.push_back(CommandBlock::initWithBlock([] { return int32_t{linkCancelSequence()}; },
                                                 platform::localizedString("HDRCancelling")));
  Command::runCommands(std::move(commands), [](int32_t rc) {
    const uint16_t result = static_cast<uint16_t>(rc);
    // The bracket goes on, and its pictures with it: said without holding their downloads.
    if (result != PTP_RC_OK)
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("HdrCanceledFailed"), result);
  });
}

// Both counts are read little-endian. Note the argument order: taken comes first, total second.
void HdrViewController::hdrFeedbackNotificationRecieved(const platform::Notification& notification) {
  const platform::Data data = notification.object.toData();
  if (data.size() < kHdrFeedbackMinimum) return;
  updateHdrActiveViewWithShotsTaken(automation_panels::readLe16(data, kHdrFeedbackTakenAt),
                                    automation_panels::readLe16(data, kHdrFeedbackTotalAt));
}

void HdrViewController::updateHdrActiveViewWithShotsTaken(int taken, int total) {
  if (!platform::isMainThread()) {
    onMainQueue<HdrViewController>(
        this, [taken, total](HdrViewController& c) { c.updateHdrActiveViewWithShotsTaken(taken, total); });
    return;
  }
  // taken reaching total is the end. A total of 0 also ends here, before the division below.
  if (taken >= total) {
    hdrCompleteNotification();
    return;
  }
  // The device is alive and bracketing: the bound counts from its latest report.
  if (mLiveViewBound.isValid()) armLiveViewBound(total - taken);
  automation_panels::showCovering(oFeedbackView, view());
  setLabel(oShotsRemainingLabel,
           platform::localizedStringWithValues("HdrShotsCompleted", {std::to_string(taken), std::to_string(total)}));
  if (oProgressView) oProgressView->setValue(static_cast<int>(std::lround(double(taken) / total * kProgressSteps)));
}

// Can be called more than once: the flag, the timer, the lock release and the hiding all tolerate
// repeats.
void HdrViewController::hdrCompleteNotification() {
  if (!platform::isMainThread()) {
    onMainQueue<HdrViewController>(this, [](HdrViewController& c) { c.hdrCompleteNotification(); });
    return;
  }
  mRunEnded = true;
  mLiveViewBound.invalidate();
  mRun->releaseLiveViewLock();
  automation_panels::hideCovering(oFeedbackView);
}

// Each remaining shot gets its delay, its exposure and kShotAllowance, and kEndGrace is added
// once. With 5 shots left, a 0.5 s delay and a 2 s exposure, this is 5 × (2.5 + kShotAllowance) +
// kEndGrace. Negative inputs count as 0.
double HdrViewController::liveViewBound(int shotsLeft, double delay, double exposure) {
  const double perShot = std::max(0.0, delay) + std::max(0.0, exposure) + kShotAllowance;
  return std::max(0, shotsLeft) * perShot + kEndGrace;
}

// Only a held lock needs a bound. The callback captures Run rather than the panel, so it still
// works after the panel is gone.
void HdrViewController::armLiveViewBound(int shotsLeft) {
  if (!mRun->hasLiveViewLock.load()) return;
  const std::shared_ptr<Run> run = mRun;
  mLiveViewBound.start(liveViewBound(shotsLeft, mRunDelay, mRunExposure), false, [run] {
    // Long past the bracket's own length without an end report: live view gets its lock back. The progress stays
    // for any report still to come, and the device's end removes it.
    run->releaseLiveViewLock();
  });
}

// With no lock and no progress view shown, nothing is left to clear.
void HdrViewController::bracketLost() {
  if (!mRun->hasLiveViewLock.load() && !isFeedbackShown()) return;
  hdrCompleteNotification();
}

// The progress view counts as shown while it covers the panel.
bool HdrViewController::isFeedbackShown() const { return automation_panels::isCovering(oFeedbackView); }
