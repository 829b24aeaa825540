/*
 * Runs the timer panel. It binds the panel's fields to properties, keeps them in the user defaults
 * under "TimerValues", and recomputes the duration estimate whenever a field, the HDR switch or
 * the bulb duration changes. A start runs in stages: doTimeLapse checks the settings on the main
 * thread, asks its questions on a background queue, and hands a Plan back to the main queue, where
 * sendTimeLapse sends it to the device as a command. Feedback notifications from the device then
 * show a covering progress view with a countdown driven by a timer, until the completion
 * notification hides it. Camera notifications re-check whether the bulb and HDR controls can be
 * used.
 */
#include "controls/automation/timer_view_controller.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "controls/automation/hdr_panel_support.h"
#include "controls/automation/hdr_settings.h"
#include "controls/automation/hdr_view_controller.h"
#include "controls/automation/qy_time_formatter.h"
#include "controls/automation/timer_estimates.h"
#include "controls/interface_actions.h"
#include "engine/automation/automation_checks.h"
#include "engine/automation/automation_request.h"
#include "engine/link/device_commands.h"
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
#include "platform/ui/alert.h"
#include "platform/ui/control_binding.h"
#include "platform/ui/formatter.h"
#include "platform/ui/image_view.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/view_geometry.h"
#include "session/camera_controller.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "session/utilities.h"
#include "ui_TimerWindow.h"
#include "widgets/it_switch.h"
#include "widgets/jw_alert.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

VX_INTERFACE_FILE("TimerWindow", Ui::TimerWindow);

using automation_panels::changedName;
using automation_panels::observeOnMainQueue;
using automation_panels::onMainQueue;
using platform::Size;

namespace {

// The user defaults key that viewDidDisappear writes the panel's state to and viewDidLoad reads it
// from.
constexpr const char* kTimerValues = "TimerValues";
// The largest shot count doTimeLapse accepts, because sendTimeLapse narrows the count to 16 bits.
constexpr int kMaxShots = 0xFFFF;
// The keys of "TimerValues", and the properties they keep.
constexpr std::pair<const char*, const char*> kSavedInts[] = {
    {"TimerInitialDelayMinutes", "initialDelayMinutes"},
    {"TimerInitialDelaySeconds", "initialDelaySeconds"},
    {"TimerShotDelayMinutes", "shotDelayMinutes"},
    {"TimerShotDelaySeconds", "shotDelaySeconds"},
    {"TimerNumberShots", "numberShots"},
    {"TimerBulbInitialDelayMinutes", "bulbInitialDelayMinutes"},
    {"TimerBulbInitialDelaySeconds", "bulbInitialDelaySeconds"},
};
// These three keys sit in the same "TimerValues" dictionary as kSavedInts, but are read and
// written by hand.
constexpr const char* kBulbSecondsKey = "TimerBulbDurationSeconds";
constexpr const char* kBulbStringKey = "TimerBulbDurationString";
constexpr const char* kHdrEnabledKey = "TimerHdrEnabled";

// The progress feedback's fields (little-endian): total shots, the interval and the shots taken.
constexpr size_t kFeedbackTotalAt = 0;
constexpr size_t kFeedbackIntervalAt = 6;
constexpr size_t kFeedbackTakenAt = 14;
// A feedback message shorter than this is ignored before any field is read.
constexpr size_t kFeedbackMinimum = 17;

// Fields bound to the properties of the same meaning; the minute and second fields read through the time
// formatter, the shots field through a number formatter.
constexpr std::pair<const char*, const char*> kTimeFields[] = {
    {"oInitialDelayMinutesField", "initialDelayMinutes"},
    {"oInitialDelaySecondsField", "initialDelaySeconds"},
    {"oShotDelayMinutesField", "shotDelayMinutes"},
    {"oShotDelaySecondsField", "shotDelaySeconds"},
    {"oBulbInitialDelayMinutesField", "bulbInitialDelayMinutes"},
    {"oBulbInitialDelaySecondsField", "bulbInitialDelaySeconds"},
};

// The other controls' bindings to the panel's properties.
struct Binding {
  // The object name of the widget to bind.
  const char* control;
  // The widget attribute that follows the property, such as value, enabled or hidden.
  const char* binding;
  // The property key on properties_.
  const char* key;
};
// A control may appear more than once, once for each attribute it binds.
constexpr Binding kBindings[] = {
    {"oNumShotsField", "value", "numberShots"},
    {"oNumShotsField", "enabled", "isTimeLapseEnabled"},
    {"oDurationLabel", "value", "durationStatusInfo"},
    {"oBulbDurationLabel", "value", "bulbDurationString"},
    {"oBulbDisabledLabel", "value", "bulbDisabledString"},
    {"oBulbDisabledLabel", "hidden", "isDisabledBulbViewHidden"},
    {"oBulbDurationButton", "enabled", "isBulbEnabled"},
    {"oStartBulbButton", "enabled", "isBulbEnabled"},
    {"oStartButton", "enabled", "isTimeLapseEnabled"},
    {"oFeedbackShotsLabel", "value", "feedbackShotsRemainingString"},
    {"oFeedbackTimeLabel", "value", "feedbackTimeRemainingString"},
    {"oFeedbackProgressIndicator", "value", "feedbackPercent"},
};

using platform::defaults;

// The number a field of the panel shows, read through its formatter; `fallback` when there is no such field or its
// text is nothing its formatter accepts (yet).
int64_t typedValue(QWidget* root, const char* name, int64_t fallback) {
  // root is null when the view is not loaded (refresh passes null then), and every field falls
  // back.
  const auto* field = root ? root->findChild<QLineEdit*>(QString::fromLatin1(name)) : nullptr;
  if (!field) return fallback;
  if (const std::shared_ptr<platform::Formatter> formatter = platform::formatterOf(field)) {
    platform::Value value;
    QString error;
    // A refusal or a null value falls back to the stored property, so half-typed text never drops
    // the estimate to zero.
    if (!formatter->getObjectValue(&value, field->text(), &error) || value.isNull()) return fallback;
    return value.toInteger();
  }
  // A field without a formatter is read as a plain whole number.
  bool ok = false;
  const qlonglong number = field->text().toLongLong(&ok);
  return ok ? number : fallback;
}

std::string minutesAndSeconds(int seconds) {
  // 125 gives "02:05". The callers pass delays already checked to be at most a day.
  return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60).toStdString();
}

// What each shot exposes with the camera's settings now.
timer::Exposure exposureNow(bool hdr) {
  // bulbSeconds stays 0 here, and the callers set it from mBulbDurationSeconds.
  timer::Exposure e;
  e.bulb = camIsBulbMode();
  e.hdr = hdr;
  e.hdrExposureMs = camShutterTimeMs(HdrViewController::initialPropertyValue());
  e.hdrShots = HdrViewController::numberShots();
  // Without a shutter speed value shutterMs stays empty, and withExposures then adds no shutter
  // time.
  if (PropertyCopy shutter = propCopyValues(camVendorPropertyCodes().shutterSpeed))
    e.shutterMs = camShutterTimeMs(shutter->value);
  return e;
}

// An info alert shown from a background thread, waited for: 1 for the first button, 0 for the second, -1001 for
// the third. Texts by key.
int64_t ask(const std::string& title, const std::string& text, const char* first, const char* second,
            const char* third = nullptr) {
  std::shared_ptr<JW_Alert> alert;
  // The alert is built on the main queue and waited for, so it exists before blockingShow is
  // called here.
  platform::mainQueue().sync([&] {
    alert = JW_Alert::jwAlertWithStyle(1);
    if (!title.empty()) alert->setTitleText(QString::fromStdString(title));
    alert->setInformationText(QString::fromStdString(text));
    alert->setOkButtonText(QString::fromStdString(platform::localizedString(first)), nullptr);
    alert->setCancelButtonText(QString::fromStdString(platform::localizedString(second)), nullptr);
    if (third) alert->setThirdButtonText(QString::fromStdString(platform::localizedString(third)), nullptr);
  });
  const int64_t answer = alert->blockingShow();
  alert.reset();
  return answer;
}

// Minutes and seconds as the fields hold them, in seconds (no int overflow whatever a damaged setting holds).
int64_t seconds(int minutes, int secs) { return int64_t{minutes} * 60 + secs; }
// A delay the device can be sent: none below 0 or beyond a day (the fields show at most 99:59).
bool delayInRange(int64_t s) { return s >= 0 && s <= 24 * 60 * 60; }

// Pins a 64-bit value to the int range rather than letting it wrap: 5000000000 becomes 2147483647.
int clampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

TimerViewController::TimerViewController() : ViewController("TimerWindow") {}

TimerViewController::~TimerViewController() {
  // The timer is stopped first, since its callback captures this, and then every observer that
  // refers to this is removed.
  mIntervalometerTimer.invalidate();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  for (const auto& [key, property] : kSavedInts) properties_->removeObserver(this, property);
}

// Kept for dismiss, which does nothing while none is set.
void TimerViewController::setPopover(SFBPopover* popover) { mParentPopover = popover; }

// --- loading, appearing, disappearing ---

void TimerViewController::viewDidLoad() {
  // Any outlet may come back null, and the code below checks each one before use.
  oInitialDelayImageView = outlet<platform::ImageView>("oInitialDelayImageView");
  oIntervalImageView = outlet<platform::ImageView>("oIntervalImageView");
  oNumShotsImageView = outlet<platform::ImageView>("oNumShotsImageView");
  oHdrImageView = outlet<platform::ImageView>("oHdrImageView");
  oStartButton = outlet<SYFlatButton>("oStartButton");
  oHdrSwitch = outlet<ITSwitch>("oHdrSwitch");
  oBulbInitialDelayImageView = outlet<platform::ImageView>("oBulbInitialDelayImageView");
  oBulbDurationImageView = outlet<platform::ImageView>("oBulbDurationImageView");
  oBulbInitialDelayLabel = outlet<QLabel>("oBulbInitialDelayLabel");
  oBulbDurationLabel = outlet<QLabel>("oBulbDurationLabel");
  oBulbDurationButton = outlet<SYFlatButton>("oBulbDurationButton");
  oStartBulbButton = outlet<SYFlatButton>("oStartBulbButton");
  oBulbDisabledLabel = outlet<QLabel>("oBulbDisabledLabel");
  oCloseButton = outlet<SYFlatButton>("oCloseButton");
  oFeedbackView = outlet<QWidget>("oFeedbackView");
  controls::connectInterfaceActions(view());
  // Clicks pass through the label to the widgets beneath it.
  if (oBulbDurationLabel) oBulbDurationLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

  using automation_panels::setIcon;
  setIcon(oInitialDelayImageView, &VorlaxentStyleKit::imageOfHourglassWithSize);
  setIcon(oBulbInitialDelayImageView, &VorlaxentStyleKit::imageOfHourglassWithSize);
  setIcon(oIntervalImageView, &VorlaxentStyleKit::imageOfIntervalWithSize);
  setIcon(oBulbDurationImageView, &VorlaxentStyleKit::imageOfIntervalWithSize);
  setIcon(oNumShotsImageView, &VorlaxentStyleKit::imageOfNumberWithSize);
  setIcon(oHdrImageView, &VorlaxentStyleKit::imageOfHDRColorWithSize);
  automation_panels::setCloseImage(oCloseButton);
  automation_panels::setCloseImage(outlet<SYFlatButton>("oFeedbackCloseButton"));
  // Hidden until the first progress report shows it.
  if (oFeedbackView) oFeedbackView->hide();
  // The HDR switch changes each shot's exposure, so the estimate is refreshed.
  if (oHdrSwitch) oHdrSwitch->setAction([this](ITSwitch*) { refresh(); });

  // Both questions are asked again after each load of the view.
  mQuestions->ignoreDriveMode = false;
  mQuestions->ignoreAutoFocus = false;
  // Defaults come before loading, because loadStateDictionary keeps the bulb duration only when
  // the saved one is valid. 0.1 s is the shortest duration bulbDurationButtonPressed accepts.
  bulbDurationString_.set("00:00.0");
  isTimeLapseEnabled_.set(true);
  mBulbDurationSeconds = 0.1f;
  // Binding comes first so that the values set while loading reach the fields, and the property
  // observers added here refresh the estimate.
  bindControls();
  const platform::Value saved = defaults().objectForKey(kTimerValues);
  // With nothing saved a null pointer is passed, and loadStateDictionary leaves the defaults
  // above.
  loadStateDictionary(saved.isNull() ? nullptr : &saved.toDictionary());

  const VendorPropertyCodes roles = camVendorPropertyCodes();
  // The property that can switch bulb on or off is the exposure mode on Canon and the shutter
  // speed otherwise. A code of 0 means there is nothing to observe.
  const uint32_t bulbCode = camIsCanon() ? roles.exposureMode : roles.shutterSpeed;
  if (bulbCode != 0)
    observeOnMainQueue<TimerViewController>(
        this, changedName(bulbCode),
        [](TimerViewController& c, const platform::Notification&) { c.checkBulbControls(); });
  // Live view and movie mode change whether bulb can be used, so both re-check the bulb controls.
  for (const char* name : {kLiveViewToggledNotification, kMovieModeToggledNotification})
    observeOnMainQueue<TimerViewController>(
        this, name, [](TimerViewController& c, const platform::Notification&) { c.liveViewToggledNotification(); });
  observeOnMainQueue<TimerViewController>(
      this, kIntervalometerFeedbackNotification,
      [](TimerViewController& c, const platform::Notification& n) { c.timeLapseNotificationRecieved(n); });
  observeOnMainQueue<TimerViewController>(
      this, kAutomateRemoveFeedbackNotification,
      [](TimerViewController& c, const platform::Notification&) { c.timeLapseCompleteNotification(); });
}

void TimerViewController::bindControls() {
  QWidget* root = view();
  // A name with no matching widget is skipped.
  const auto bindTo = [this, root](const char* name, const char* binding, const char* key) {
    if (QWidget* w = root->findChild<QWidget*>(QString::fromLatin1(name)))
      platform::bind(w, binding, {properties_, key});
  };
  for (const auto& [name, key] : kTimeFields) {
    QY_TimeFormatter::attachTo(root->findChild<QLineEdit*>(QString::fromLatin1(name)));
    bindTo(name, "value", key);
    // Fields with "Bulb" in their name follow isBulbEnabled, and the others follow
    // isTimeLapseEnabled.
    bindTo(name, "enabled",
           std::string(name).find("Bulb") != std::string::npos ? "isBulbEnabled" : "isTimeLapseEnabled");
  }
  if (auto* shots = root->findChild<QLineEdit*>(QStringLiteral("oNumShotsField"))) {
    // Whole shots within the field's bounds: the device counts them in 16 bits.
    auto formatter = std::make_shared<platform::NumberFormatter>();
    formatter->setAllowsFloats(false);
    // The bounds come from the field's own minValue and maxValue properties when it has them, else
    // 0 and 65535. doTimeLapse still refuses 0.
    formatter->setMinimum(shots->property("minValue").isValid() ? shots->property("minValue").toDouble() : 0.0);
    formatter->setMaximum(shots->property("maxValue").isValid() ? shots->property("maxValue").toDouble() : 65535.0);
    platform::setFormatter(shots, std::move(formatter));
  }
  for (const Binding& b : kBindings) bindTo(b.control, b.binding, b.key);
  // The estimate follows the fields as the user types, not only once an edit ends.
  for (const char* name : {"oNumShotsField", "oInitialDelayMinutesField", "oInitialDelaySecondsField",
                           "oShotDelayMinutesField", "oShotDelaySecondsField"})
    if (auto* field = root->findChild<QLineEdit*>(QString::fromLatin1(name)))
      QObject::connect(field, &QLineEdit::textEdited, this, [this] { refresh(); });

  // An edit of a field (its property changed) refreshes the estimate, as the end of an edit does.
  for (const auto& [key, property] : kSavedInts) {
    // The observer may run after the controller is gone, so it holds a guarded pointer and checks
    // it first.
    QPointer<TimerViewController> self(this);
    properties_->addObserver(this, property, [self](const platform::Value&) {
      // refresh touches widgets, so off the main thread the call is posted to the main queue.
      if (platform::isMainThread()) {
        if (self) self->controlTextDidEndEditing();
        return;
      }
      platform::mainQueue().async([self] {
        if (self) self->controlTextDidEndEditing();
      });
    });
  }
}

// The camera may have changed while the panel was hidden.
void TimerViewController::viewWillAppear() { checkBulbControls(); }

void TimerViewController::viewDidDisappear() {
  // If the view never loaded nothing is written, so the values saved earlier survive.
  if (std::optional<platform::ValueDictionary> state = saveStateToDictionary())
    defaults().setDictionary(*state, kTimerValues);
}

bool TimerViewController::performAction(const platform::Action& action) {
  const std::string& name = action.name;
  // The action names carry the trailing colon under which the interface file sends them.
  if (name == "startIntervalometer:")
    startIntervalometer();
  else if (name == "startBulb:")
    startBulb();
  else if (name == "cancel:")
    cancel();
  else if (name == "bulbDurationButtonPressed:")
    bulbDurationButtonPressed();
  else if (name == "dismiss:")
    dismiss();
  else
    return ViewController::performAction(action);
  // true marks the action as handled, and unknown names went to the base class above.
  return true;
}

void TimerViewController::dismiss() {
  if (mParentPopover) mParentPopover->closePopover();
}

void TimerViewController::controlTextDidEndEditing() { refresh(); }

// --- saved fields ---

std::optional<platform::ValueDictionary> TimerViewController::saveStateToDictionary() const {
  // Unloaded, the properties hold nothing the user saw, so there is nothing to save.
  if (!isViewLoaded()) return std::nullopt;
  platform::ValueDictionary d;
  for (const auto& [key, property] : kSavedInts)
    d[key] = platform::Value(int64_t{platform::valueAs<int>(properties_->valueForKeyPath(property))});
  d[kBulbSecondsKey] = platform::Value(mBulbDurationSeconds);
  d[kBulbStringKey] = platform::Value(bulbDurationString());
  d[kHdrEnabledKey] = platform::Value(hdrSwitchOn());
  return d;
}

void TimerViewController::loadStateDictionary(const platform::ValueDictionary* dictionary) {
  // Null means nothing was saved, and every default stays.
  if (!dictionary) return;
  const auto value = [dictionary](const char* key) {
    const auto it = dictionary->find(key);
    return it == dictionary->end() ? platform::Value() : it->second;
  };
  for (const auto& [key, property] : kSavedInts)
    properties_->set(property, platform::Value(int64_t{clampToInt(value(key).toInteger())}));
  // A duration the panel would never have stored (a damaged setting: not a number, negative, longer than a day)
  // leaves the panel's own default, so that no estimate or countdown is made of it.
  const double bulbSeconds = value(kBulbSecondsKey).toDouble();
  if (std::isfinite(bulbSeconds) && bulbSeconds >= 0 && bulbSeconds <= hdr::kBulbSecondsMax) {
    mBulbDurationSeconds = static_cast<float>(bulbSeconds);
    // The text is taken only along with a valid number, so the two always describe the same
    // duration.
    bulbDurationString_.set(value(kBulbStringKey).toString());
  }
  if (oHdrSwitch) oHdrSwitch->setChecked(value(kHdrEnabledKey).toBool());
  // Neither the switch nor the bulb duration is observed, so one refresh covers both.
  refresh();
}

bool TimerViewController::hdrSwitchOn() const { return oHdrSwitch && oHdrSwitch->checked(); }

// --- what the camera allows ---

void TimerViewController::checkBulbControls() {
  if (!platform::isMainThread()) {
    // Notifications may arrive off the main thread, and the check touches widgets, so it re-posts
    // itself.
    onMainQueue<TimerViewController>(this, [](TimerViewController& c) { c.checkBulbControls(); });
    return;
  }
  const char* reason = nullptr;
  // The first failing condition gives the message: availability, then bulb mode, then live view.
  if (!camBulbAvailable())
    reason = "BulbNotAvailable";
  else if (!camIsBulbMode())
    reason = "BulbNotInBulbMode";
  else if (CameraController::instance().isLiveViewOn(false))
    reason = "BulbNotLiveView";
  if (reason) {
    isBulbEnabled_.set(false);
    bulbDisabledString_.set(platform::localizedString(reason));
    // While bulb cannot be used the HDR switch is freed here, and checkHdrEnabled below may
    // disable it again.
    if (oHdrSwitch) oHdrSwitch->setEnabled(true);
    isDisabledBulbViewHidden_.set(false);
  } else {
    isBulbEnabled_.set(true);
    if (oHdrSwitch) {
      // When bulb can be used HDR is switched off and locked.
      oHdrSwitch->setChecked(false);
      oHdrSwitch->setEnabled(false);
    }
    isDisabledBulbViewHidden_.set(true);
  }
  // Runs last, so whether it enables or disables the switch overrides the setting above.
  checkHdrEnabled();
  refresh();
}

void TimerViewController::checkHdrEnabled() {
  if (!oHdrSwitch) return;
  const uint32_t hdrCode = HdrViewController::propertyCode();
  PropertyCopy mode = propCopyValues(camVendorPropertyCodes().exposureMode);
  // Without an HDR property the mode is not needed. With one but no exposure mode value, the
  // switch is left as it is, so the dereference below only runs when mode exists.
  if (hdrCode != 0 && !mode) return;
  // HDR is usable only with manual exposure or in bulb.
  const bool usable =
      hdrCode != 0 && Utilities::isHdrAvailable() && (camIsManualExposure(mode->value) || camIsBulbMode());
  if (usable) {
    oHdrSwitch->setEnabled(true);
    return;
  }
  oHdrSwitch->setChecked(false);
  oHdrSwitch->setEnabled(false);
}

void TimerViewController::liveViewToggledNotification() {
  if (CameraController::instance().liveViewStatus() == 3) return;  // recording a movie
  checkBulbControls();
}

void TimerViewController::refresh() {
  // What the fields show, also while the user is still typing in one (its edit has not ended yet).
  QWidget* root = isViewLoaded() ? view() : nullptr;
  // Each field falls back to its property, and seconds widens to int64 so large minute values
  // cannot overflow.
  const int64_t initialDelay = seconds(typedValue(root, "oInitialDelayMinutesField", initialDelayMinutes()),
                                       typedValue(root, "oInitialDelaySecondsField", initialDelaySeconds()));
  const int64_t interval = seconds(typedValue(root, "oShotDelayMinutesField", shotDelayMinutes()),
                                   typedValue(root, "oShotDelaySecondsField", shotDelaySeconds()));
  const int64_t shots = typedValue(root, "oNumShotsField", numberShots());
  timer::Exposure exposure = exposureNow(hdrSwitchOn());
  // The bulb duration is the panel's own, not a camera value.
  exposure.bulbSeconds = mBulbDurationSeconds;
  const int64_t total = timer::estimatedSeconds(initialDelay, interval, shots, exposure);
  durationStatusInfo_.set(timer::durationText(total, shots));
}

// --- starting ---

void TimerViewController::startIntervalometer() { doTimeLapse(); }

void TimerViewController::doTimeLapse() {
  // Ends the edit of a field, so that what was typed counts.
  if (QWidget* focus = QApplication::focusWidget(); focus && isViewLoaded() && view()->isAncestorOf(focus))
    focus->clearFocus();

  Plan plan;
  // These are the properties, not the field texts, read after clearing the focus above has
  // committed the edit.
  plan.shots = numberShots();
  const int64_t initialDelay = seconds(initialDelayMinutes(), initialDelaySeconds());
  const int64_t interval = seconds(shotDelayMinutes(), shotDelaySeconds());
  // The device counts shots in 16 bits: more (from a damaged "TimerValues") would wrap into another number.
  if (plan.shots <= 0 || plan.shots > kMaxShots) {
    Utilities::showErrorMessage(platform::localizedString("InvalidShotNumber"));
    return;
  }
  // An interval of 0 is allowed only for a single shot, and both delays must lie from 0 s to a
  // day.
  if ((interval == 0 && plan.shots > 1) || !delayInRange(interval) || !delayInRange(initialDelay)) {
    Utilities::showErrorMessage(platform::localizedString("InvalidShotDelay"));
    return;
  }
  // Both fit an int after the range checks above.
  plan.initialDelay = static_cast<int>(initialDelay);
  plan.interval = static_cast<int>(interval);
  if (hdrSwitchOn()) {
    if (camIsSony() && sonyIsBracketDrive()) {
      Utilities::showErrorMessage(platform::localizedString("SonyHdrDriveModeBracketed"));
      return;
    }
    if (camIsAutoIso()) {
      Utilities::showErrorMessage(platform::localizedString("InvalidIsoAuto"));
      return;
    }
    plan.hdr = true;
    plan.hdrCode = HdrViewController::propertyCode();
    plan.hdrStart = HdrViewController::initialPropertyValue();
    plan.hdrStep = HdrViewController::stepSize();
    plan.hdrShots = HdrViewController::numberShots();
    // A zero in any HDR setting refuses the start.
    if (plan.hdrCode == 0 || plan.hdrStart == 0 || plan.hdrStep == 0 || plan.hdrShots == 0) {
      Utilities::showErrorMessage(platform::localizedString("InvalidTimeLapseHdr"));
      return;
    }
  }
  if (camIsBulbMode()) {
    // Also refuses a duration that is no number at all.
    if (!(mBulbDurationSeconds > 0)) {
      Utilities::showErrorMessage(
          platform::localizedString(camBulbAvailable() ? "InvalidShotDuration" : "BulbNotAvailable"));
      return;
    }
    // bulbDurationInRange shows its own message.
    if (!bulbDurationInRange()) return;
    plan.bulb = true;
    plan.bulbSeconds = mBulbDurationSeconds;
    plan.bulbText = bulbDurationString();
  }
  // 65 s of delay shows as "01:05" in the confirmation.
  plan.initialDelayText = minutesAndSeconds(plan.initialDelay);
  plan.intervalText = minutesAndSeconds(plan.interval);
  // Cleared before the run so that only this run's completion can suppress its first progress view
  // in sendTimeLapse.
  mRunEnded = false;
  QPointer<TimerViewController> self(this);
  // The shared flags are captured by value, so the background block can set them even if the
  // controller is gone.
  const std::shared_ptr<Questions> questions = mQuestions;
  platform::globalQueue().async([self, questions, plan] {
    // The questions, in order; each waits for its answer. A cancel stops quietly.
    if (!questions->ignoreAutoFocus && !camIsManualFocus() && camIsAutoFocus()) {
      if (ask(platform::localizedString("TimeLapseFocusTitle"), platform::localizedString("TimeLapseFocusMessage"),
              "Yes", "Cancel") != JW_Alert::kOkResponse)
        return;
      // Once confirmed, the focus question is skipped until the view loads again.
      questions->ignoreAutoFocus = true;
    }
    // Counted in int64 so that 65535 shots times a bracket cannot overflow. Each HDR shot takes
    // hdrShots pictures.
    const int64_t needed = int64_t{plan.shots} * (plan.hdr ? plan.hdrShots : 1);
    if (!camIsSony() && camParseShotsAvailable() < needed) {
      if (ask(platform::localizedString("MemoryCardSpaceTitle"), platform::localizedString("MemoryCardSpacesMessage"),
              "Continue", "Cancel") != JW_Alert::kOkResponse)
        return;
    }
    // When the question is answered, the whole start is run again from the main queue with
    // ignoreDriveMode set. Its checks then repeat against the camera's current settings, and this
    // question is skipped.
    if (!camIsFuji() && !questions->ignoreDriveMode && hdrPrepareCapture()) {
      const int64_t answer =
          ask(platform::localizedString("ContinuousShootingTitle"),
              platform::localizedString(camIsNikon() ? "ContinuousShootingNikonMsg" : "ContinuousShootingMsg"), "Yes",
              "Cancel", "No");
      if (answer == JW_Alert::kCancelResponse) return;
      // Yes switches the camera to single shots, as the HDR panel does; No keeps the drive. Either way the drive
      // is not asked about again for this start, which begins anew with the camera as it is now.
      if (answer == JW_Alert::kOkResponse) (void)camDriveModeSingle();
      questions->ignoreDriveMode = true;
      platform::mainQueue().async([self] {
        if (self) self->doTimeLapse();
      });
      return;
    }
    // Reached only on the pass that skipped the drive question, so the next start asks again.
    questions->ignoreDriveMode = false;

    // A single shot starts without confirmation.
    if (plan.shots >= 2) {
      std::string message;
      const std::string shots = std::to_string(plan.shots);
      if (plan.hdr) {
        const char* name = propNameTableEntry(plan.hdrCode);
        if (!name) {
          Utilities::showErrorMessage(platform::localizedString("InvalidTimeLapseHdr"));
          return;
        }
        const std::string start =
            propFormatValue(plan.hdrCode, plan.hdrStart).value_or(std::to_string(static_cast<int32_t>(plan.hdrStart)));
        message = platform::localizedStringWithValues(
            "TimeLapseMessageHdr", {plan.initialDelayText, shots, plan.intervalText, std::to_string(plan.hdrShots),
                                    name, start, std::to_string(plan.hdrStep)});
      } else if (plan.bulb) {
        message = platform::localizedStringWithValues("TimeLapseMessageBulb",
                                           {plan.initialDelayText, shots, plan.bulbText, plan.intervalText});
      } else {
        message = platform::localizedStringWithValues("TimeLapseMessage", {plan.initialDelayText, shots, plan.intervalText});
      }
      if (ask(platform::localizedString("TimeLapseConfirmationTitle"), message, "Start", "Cancel") !=
          JW_Alert::kOkResponse)
        return;
    }
    // The device is reached from the main queue, and only while the controller still exists.
    platform::mainQueue().async([self, plan] {
      if (self) self->sendTimeLapse(plan);
    });
  });
}

void TimerViewController::sendTimeLapse(const Plan& plan) {
  // Pinned to 0 through 2 so that the value fits the uint8 order passed to the device.
  const uint8_t order = static_cast<uint8_t>(std::clamp<int64_t>(defaults().integerForKey("HdrStartPoint"), 0, 2));
  // Whole seconds only: the fraction of the setting is dropped (1.5 reaches the device as 1).
  const float sequenceDelay = static_cast<float>(std::max<int64_t>(0, defaults().integerForKey("SequenceDelay")));
  CommandBlockArray commands;
  commands.push_back(CommandBlock::initWithBlock(
      [plan, order, sequenceDelay] {
        CameraController& camera = CameraController::instance();
        // On Fuji, live view is switched off and waited for before the sequence starts.
        if (camIsFuji() && camera.isLiveViewOn(false)) {
          auto done = std::make_shared<platform::Semaphore>();
          camera.toggleLiveView(false, done);
          done->wait();
        }
        // The counts are narrowed to 16 bits. doTimeLapse limited shots to 65535 before this.
        return int32_t{linkStartSequence(static_cast<uint16_t>(plan.shots), plan.hdrCode, plan.hdrStart, plan.hdrStep,
                                         static_cast<uint16_t>(plan.hdrShots), order,
                                         static_cast<float>(plan.initialDelay), static_cast<float>(plan.interval),
                                         plan.bulb ? plan.bulbSeconds : 0.0f, sequenceDelay, 1)};
      },
      platform::localizedString("TimeLapseStart")));
  QPointer<TimerViewController> self(this);
  // Copied so the completion handler needs nothing from plan.
  const int shots = plan.shots, interval = plan.interval;
  Command::runCommands(std::move(commands), [self, shots, interval](int32_t rc) {
    // The low 16 bits of the block's result are the response code.
    const uint16_t result = static_cast<uint16_t>(rc);
    if (result == PTP_RC_OK) {
      // The device may have reported the end before this answer came round.
      if (self && !self->mRunEnded) self->updateTimeLapseActiveViewWithShotsTaken(0, shots, interval);
    } else if (result == AUTOMATION_BUSY) {
      // Answers on the main queue: a modal message here would hold the downloads of pictures taken meanwhile.
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("TimeLapseInitiatedBusy"));
    } else {
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("TimeLapseInitiatedFailed"), result);
    }
  });
}

void TimerViewController::startBulb() {
  // NaN also fails the comparison.
  if (!(mBulbDurationSeconds > 0)) {
    Utilities::showErrorMessage(platform::localizedString("InvalidShotDuration"));
    return;
  }
  if (!bulbDurationInRange()) return;
  const float duration = mBulbDurationSeconds;
  // A bulb shot uses its own delay fields, not the time-lapse's.
  const int64_t bulbDelay = seconds(bulbInitialDelayMinutes(), bulbInitialDelaySeconds());
  if (!delayInRange(bulbDelay)) {
    Utilities::showErrorMessage(platform::localizedString("InvalidShotDelay"));
    return;
  }
  const float delay = static_cast<float>(bulbDelay);
  CommandBlockArray commands;
  commands.push_back(CommandBlock::initWithBlock(
      [duration, delay] { return int32_t{linkStartSequence(1, 0, 0, 0, 0, 0, delay, 0, duration, 0, 0)}; },
      platform::localizedString("BulbSequenceStart")));
  Command::runCommands(std::move(commands), [](int32_t rc) {
    const uint16_t result = static_cast<uint16_t>(rc);
    if (result == PTP_RC_OK)
      Utilities::showInfoMessage(platform::localizedString("BulbInitiated"), "", true);
    else
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("BulbError"), result);
  });
}

bool TimerViewController::bulbDurationInRange() const {
  // A duration typed in is checked as it is typed; one from a damaged "TimerValues" is checked here.
  if (mBulbDurationSeconds <= hdr::kBulbSecondsMax) return true;
  Utilities::showErrorMessage(platform::localizedString("BulbSecondsOutOfRange"));
  return false;
}

void TimerViewController::bulbDurationButtonPressed() {
  const std::optional<QString> typed = platform::runTextInputAlert(
      QStringLiteral("Please enter the bulb duration, in seconds."), QString::asprintf("%.1f", mBulbDurationSeconds));
  if (!typed) return;
  // Anything but a finite time from 0.1 s to 24 h is refused, and the duration stays as it was.
  const std::optional<double> accepted = hdr::bulbSecondsFromText(*typed);
  if (!accepted) {
    Utilities::showErrorMessage(platform::localizedString("BulbSecondsOutOfRange"));
    return;
  }
  mBulbDurationSeconds = static_cast<float>(*accepted);
  // Both the number and its text change together, and then the estimate follows.
  bulbDurationString_.set(timer::bulbDurationText(*accepted));
  refresh();
}

void TimerViewController::cancel() {
  CommandBlockArray commands;
  commands.push_back(CommandBlock::initWithBlock(
      [] {
        ResponseCode result = linkCancelSequence();
        // A bulb exposure the device opened stays open until the camera is told to close it.
        if (result == PTP_RC_OK && camIsBulbMode()) result = camBulbStop();
        return int32_t{result};
      },
      platform::localizedString("TimeLapseCancel")));
  Command::runCommands(std::move(commands), [](int32_t rc) {
    const uint16_t result = static_cast<uint16_t>(rc);
    // The run goes on, and its pictures with it: said without holding their downloads.
    if (result != PTP_RC_OK)
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("TimeLapseCancelFailed"), result);
  });
}

// --- following a running time-lapse ---

void TimerViewController::timeLapseNotificationRecieved(const platform::Notification& notification) {
  const platform::Data data = notification.object.toData();
  // Shorter data is ignored without a message, leaving the view as it was.
  if (data.size() < kFeedbackMinimum) return;
  // Total and taken are 16-bit fields, and the interval is a float turned into whole seconds.
  updateTimeLapseActiveViewWithShotsTaken(
      automation_panels::readLe16(data, kFeedbackTakenAt), automation_panels::readLe16(data, kFeedbackTotalAt),
      timer::intervalFromDevice(automation_panels::readLeFloat(data, kFeedbackIntervalAt)));
}

void TimerViewController::updateTimeLapseActiveViewWithShotsTaken(int taken, int total, int interval) {
  if (!platform::isMainThread()) {
    // Widgets and the timer are touched only on the main thread, so the call is posted there.
    onMainQueue<TimerViewController>(
        this, [=](TimerViewController& c) { c.updateTimeLapseActiveViewWithShotsTaken(taken, total, interval); });
    return;
  }
  // Each report restarts the countdown from a freshly computed value, so drift does not build up.
  mIntervalometerTimer.invalidate();
  automation_panels::showCovering(oFeedbackView, view());
  if (total == 0) {
    // Zero total shots shows 0 remaining with no countdown started.
    setTimeLapseActiveViewSecondsRemaining(0);
    return;
  }
  feedbackShotsRemainingString_.set(
      platform::localizedStringWithValues("TimeLapseShotsCompleted", {std::to_string(taken), std::to_string(total)}));
  const int64_t initialDelay = seconds(initialDelayMinutes(), initialDelaySeconds());
  timer::Exposure exposure = exposureNow(hdrSwitchOn());
  exposure.bulbSeconds = mBulbDurationSeconds;
  // The interval is the device's, while the delay and exposures come from the panel as it is now.
  // The result is pinned to the int range.
  mTotalSeconds = clampToInt(timer::remainingSeconds(taken, total, interval, initialDelay, exposure));
  setTimeLapseActiveViewSecondsRemaining(mTotalSeconds);
  // taken out of total, so 3 of 120 shows 0.025.
  feedbackPercent_.set(static_cast<float>(taken) / static_cast<float>(total));
  setPreferredContentSize(preferredContentSize());
  // Started with 1.0. Each call of decrementIntervalomterTimer counts mTotalSeconds down until the
  // next report replaces it.
  mIntervalometerTimer.start(1.0, true, [this] { decrementIntervalomterTimer(); });
}

void TimerViewController::setTimeLapseActiveViewSecondsRemaining(int seconds) {
  // Below 0 the countdown ends and the view is hidden, so 0 itself is still shown for one tick.
  if (seconds < 0) {
    mIntervalometerTimer.invalidate();
    automation_panels::hideCovering(oFeedbackView);
    return;
  }
  feedbackTimeRemainingString_.set(timer::remainingText(seconds));
}

void TimerViewController::decrementIntervalomterTimer() {
  // Stops at the int minimum rather than wrapping around.
  if (mTotalSeconds > std::numeric_limits<int>::min()) --mTotalSeconds;
  setTimeLapseActiveViewSecondsRemaining(mTotalSeconds);
}

void TimerViewController::timeLapseCompleteNotification() {
  // Set so that a start answer arriving after the end does not show the progress view again.
  mRunEnded = true;
  mIntervalometerTimer.invalidate();
  automation_panels::hideCovering(oFeedbackView);
}

bool TimerViewController::isFeedbackShown() const { return automation_panels::isCovering(oFeedbackView); }
