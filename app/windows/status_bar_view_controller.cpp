/*
 * Shows camera and device status in a strip of labels and images, fed by notifications, timers and
 * worker-thread device queries. viewDidLoad binds the outlets, registers observers and starts the
 * first reads. Each query runs on the global queue and hands its result to the main queue, where
 * the shared mAlive flag is checked before any view is touched. The latches mSdCardInserted and
 * mCameraSdCardWarningShown keep each card warning to once until the condition clears. The
 * destructor clears mAlive, so results still queued afterwards do nothing.
 */
#include "app/windows/status_bar_view_controller.h"

#include <QLabel>
#include <cstdio>

#include "app/windows/pictures_not_saved.h"
#include "app/windows/window_timing.h"
#include "engine/automation/automation_checks.h"
#include "engine/link/device_commands.h"
#include "engine/ptp/response_code.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_state.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/ui/image_view.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/view_geometry.h"
#include "session/camera_controller.h"
#include "session/notification_names.h"
#include "session/utilities.h"
#include "ui_StatusBarView.h"

// Uses the same interface name that the constructor passes to the base class.
VX_INTERFACE_FILE("StatusBarView", Ui::StatusBarView);

namespace {

// A camera that draws this much current (mA) or more from the device is powered by it.
constexpr int16_t kPowerDrawCurrent = -1351;
// Above this many free bytes the device card's space is shown as normal, else as a warning.
constexpr uint64_t kLowSpaceBytes = 500000000;
// Up to this many shots left the camera's count is shown as a warning.
constexpr int kFewShots = 5;

// A null label is skipped, so an outlet that failed to bind is harmless. The palette is copied,
// changed and set back because QLabel offers no direct setter.
void setTextColour(QLabel* label, const QColor& colour) {
  if (!label) return;
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

// Searching resumes after the inserted text, so text equal to `what` inside `with` is not matched
// again. With an empty `with` the search restarts at the same spot.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// A null view gives 0×0 rather than dereferencing.
platform::Size boundsSize(const QWidget* view) {
  return view ? platform::Size{double(view->width()), double(view->height())} : platform::Size{0, 0};
}

}  // namespace

StatusBarViewController::StatusBarViewController() : platform::ViewController(QStringLiteral("StatusBarView")) {}

// Teardown order: the watcher and observer guard go first, then the flag is cleared so pending
// main-queue blocks become no-ops, then the observers are removed from the centre.
StatusBarViewController::~StatusBarViewController() {
  mNotSavedWatcher.reset();
  mObserverGuard.close();
  *mAlive = false;
  for (const platform::ObserverToken& token : mObservers) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// A function-local static is built once on first use, so the returned reference stays valid.
const QColor& StatusBarViewController::normalTextColour() {
  static const QColor c = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
  return c;
}

const QColor& StatusBarViewController::warningTextColour() {
  static const QColor c = platform::Color::redColor().toQColor();
  return c;
}

// The unit is GB only strictly above 1: 1,100,000,000 gives "Space: 1.1 GB", 1,000,000,000 gives
// "Space: 1000 MB", and 999,999 truncates to "Space: 0 MB".
std::string StatusBarViewController::sdSpaceText(uint64_t freeBytes) {
  char text[64];
  const double gigabytes = double(freeBytes) / 1e9;
  if (gigabytes > 1)
    std::snprintf(text, sizeof text, "Space: %.1f GB", gigabytes);
  else
    std::snprintf(text, sizeof text, "Space: %d MB", int(double(freeBytes) / 1e6));
  return text;
}

// The threshold is strict: 500,000,000 bytes is a warning and 500,000,001 is normal.
QColor StatusBarViewController::sdSpaceColour(uint64_t freeBytes) {
  return freeBytes > kLowSpaceBytes ? normalTextColour() : warningTextColour();
}

// The dashed prefix is stripped before the plain one, so "Canon EOS-1D X Mark III" becomes "1D X
// Mark III", and "Canon EOS R5" becomes " R5" with its space kept. Rebel names skip both prefix
// strips, so "Canon EOS Rebel T7i" only loses "Canon" and becomes " EOS Rebel T7i".
std::string StatusBarViewController::cleanedCameraName(std::string name) {
  if (name.find("EOS Rebel") == std::string::npos) {
    replaceAll(name, "Canon EOS-", "");
    replaceAll(name, "Canon EOS", "");
  }
  for (const char* word : {"Canon", "DIGITAL", "PowerShot"}) replaceAll(name, word, "");
  replaceAll(name, "MODEL-NAME", "ILCE-1");
  return name;
}

// The lambda holds its own copy of the shared flag, so a block queued before destruction still
// finds the flag and skips its body.
void StatusBarViewController::onMain(std::function<void()> block) {
  platform::mainQueue().async([alive = mAlive, block = std::move(block)] {
    if (*alive) block();
  });
}

// Every outlet may come back null, and each later use checks it.
void StatusBarViewController::viewDidLoad() {
  oCameraIconImageView = outlet<platform::ImageView>("oCameraIconImageView");
  oCameraBatteryImageView = outlet<platform::ImageView>("oCameraBatteryImageView");
  oCameraNameTextField = outlet<QLabel>("oCameraNameTextField");
  oCameraNumShotsTextField = outlet<QLabel>("oCameraNumShotsTextField");
  oVorlaxentIconImageView = outlet<platform::ImageView>("oVorlaxentIconImageView");
  oVorlaxentBatteryImageView = outlet<platform::ImageView>("oVorlaxentBatteryImageView");
  oVorlaxentBatteryTextField = outlet<QLabel>("oVorlaxentBatteryTextField");
  oVorlaxentSdCardImageView = outlet<platform::ImageView>("oVorlaxentSdCardImageView");
  oVorlaxentSdCardNumShotsTextField = outlet<QLabel>("oVorlaxentSdCardNumShotsTextField");
  oPicturesNotSavedTextField = outlet<QLabel>("oPicturesNotSavedTextField");
  // The vendor is read once per load; mSony decides both the shots observer and the visibility of
  // the shots label.
  mSony = camIsSony();
  mSonyOrFuji = camIsSony() || camIsFuji();

  // Icons, drawn at the views' sizes (the card at its own proportions).
  if (oCameraIconImageView)
    oCameraIconImageView->setImage(VorlaxentStyleKit::imageOfLightCameraWithSize(boundsSize(oCameraIconImageView)));
  // The card icon gets a fixed size instead of its view's bounds.
  if (oVorlaxentSdCardImageView) oVorlaxentSdCardImageView->setImage(VorlaxentStyleKit::imageOfSDCardWithSize({180, 225}));
  if (oVorlaxentIconImageView)
    oVorlaxentIconImageView->setImage(VorlaxentStyleKit::imageOfVorlaxentDeviceWithSize(boundsSize(oVorlaxentIconImageView)));
  // The texts stay empty until the first reads arrive.
  for (QLabel* field : {oCameraNumShotsTextField, oVorlaxentSdCardNumShotsTextField, oCameraNameTextField})
    if (field) field->clear();
  setTextColour(oCameraNameTextField, normalTextColour());
  setTextColour(oVorlaxentBatteryTextField, normalTextColour());
  if (oVorlaxentBatteryTextField) oVorlaxentBatteryTextField->clear();

  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  mObservers.push_back(center.addObserverForName(kCameraBatteryPercentageNotification, nullptr,
                                                 mObserverGuard.wrap([this](const platform::Notification& n) { cameraBatteryUpdateNotification(n); })));
  mObservers.push_back(center.addObserverForName(kUpdateSdCardSpaceNotification, nullptr,
                                                 mObserverGuard.wrap([this](const platform::Notification&) { updateVorlaxentSdShotsAvailableNotification(); })));
  mObservers.push_back(center.addObserverForName(kSdCardStatusNotification, nullptr,
                                                 mObserverGuard.wrap([this](const platform::Notification& n) { sdCardNotification(n); })));
  // A code of 0 means no shots property, so no observer is added. Otherwise the name is "JW_" plus
  // the decimal code, for example "JW_100" for 100.
  const uint32_t shotsCode = camVendorPropertyCodes().shotsAvailable;
  if (!mSony && shotsCode != 0)
    mObservers.push_back(center.addObserverForName("JW_" + std::to_string(shotsCode), nullptr,
                                                   mObserverGuard.wrap([this](const platform::Notification&) { availableShotsPropertyNotification(); })));
  // Hidden for the same vendor that gets no shots observer, so a stale count never shows.
  if (oCameraNumShotsTextField) oCameraNumShotsTextField->setHidden(mSony);
  if (oPicturesNotSavedTextField) {
    setTextColour(oPicturesNotSavedTextField, warningTextColour());
    oPicturesNotSavedTextField->setToolTip(QString::fromStdString(platform::localizedString("PicturesNotSavedCountTip")));
  }
  // Only the size of the reported list reaches the bar.
  mNotSavedWatcher = std::make_unique<pictures_not_saved::Watcher>(
      [this](const std::vector<CameraController::ImageNotSaved>& pictures) { showPicturesNotSaved(pictures.size()); });

  // Reads once now so the battery is drawn without waiting for the first tick.
  updateVorlaxentBattery();
  mVorlaxentBatteryTimer.start(window_timing::kDeviceBatteryInterval, true, [this] { updateVorlaxentBattery(); });

  // The model name may have to be read from the camera: never on the main thread.
  platform::globalQueue().async([this, alive = mAlive] {
    const std::optional<std::string> model = camModelName();
    // With no model name the field stays empty.
    if (!model) return;
    platform::mainQueue().async([this, alive, name = cleanedCameraName(*model)] {
      if (*alive && oCameraNameTextField) oCameraNameTextField->setText(QString::fromStdString(name));
    });
  });

  // Arms the missing-card latch, so a card absent at load is warned about once.
  mSdCardInserted = true;
  mCameraSdCardWarningShown = false;
  updateVorlaxentSdShotsAvailable();
  CameraController::instance().checkBattery();

  if (camStatusFeatureAvailable()) {
    platform::globalQueue().async([] {
      DeviceBatteryStatus status;
      // The power-draw check runs once per load, and only when the status feature is available. A
      // failed read shows nothing.
      if (linkGetStatus(&status) == PTP_RC_OK && status.current <= kPowerDrawCurrent)
        Utilities::showWarningMessageWithoutWaiting(
            "It appears that your camera is set to draw power from the Vorlaxent. This should be turned off within "
            "the camera's menu.");
    });
  }
}

// The count is stored even without a label, so setShowsPicturesNotSaved can redraw it later.
void StatusBarViewController::showPicturesNotSaved(size_t count) {
  mPicturesNotSaved = count;
  if (!oPicturesNotSavedTextField) return;
  oPicturesNotSavedTextField->setText(QString::fromStdString(pictures_not_saved::countText(count)));
  // Visible only when showing is enabled and the count is non-zero.
  oPicturesNotSavedTextField->setVisible(mShowsPicturesNotSaved && count > 0);
}

void StatusBarViewController::setShowsPicturesNotSaved(bool shows) {
  mShowsPicturesNotSaved = shows;
  showPicturesNotSaved(mPicturesNotSaved);
}

// Only the timers stop here; the observers stay registered until destruction.
void StatusBarViewController::viewDidDisappear() {
  mVorlaxentBatteryTimer.invalidate();
  mCardRefreshTimer.invalidate();
}

void StatusBarViewController::updateVorlaxentSdShotsAvailableNotification() {
  // Posted on the main thread by the windows and on the event thread by the session for a file new on the card;
  // either way a burst of notices within the delay ends in one query, made from the main thread.
  if (!platform::isMainThread()) {
    // Re-enters on the main thread, so the timer is started only from there.
    onMain([this] { updateVorlaxentSdShotsAvailableNotification(); });
    return;
  }
  mCardRefreshTimer.start(window_timing::kCardRefreshDelay, false, [this] { updateVorlaxentSdShotsAvailable(); });
}

// The result code travels with the values, so showCardState can tell a failed read from an absent
// card.
void StatusBarViewController::updateVorlaxentSdShotsAvailable() {
  platform::globalQueue().async([this, alive = mAlive] {
    uint64_t present = 0, freeBytes = 0;
    const uint16_t result = linkGetSdShotsAvailable(&present, &freeBytes);
    platform::mainQueue().async([this, alive, result, present, freeBytes] {
      if (*alive) showCardState(result, present != 0, freeBytes);
    });
  });
}

// Each message only informs, and is shown without waiting: pictures keep coming in while it is up. It stays the
// last thing each case does (a modal one outlived the bar, whose window closes when the link drops).
void StatusBarViewController::showCardState(uint16_t result, bool present, uint64_t freeBytes) {
  // On failure the icon is dimmed and the last space text is left as it was.
  if (result != PTP_RC_OK) {
    if (oVorlaxentSdCardImageView) platform::setAlphaValue(oVorlaxentSdCardImageView, 0.25);
    Utilities::showErrorMessageWithoutWaiting("Unable to determine Vorlaxent SD card status.");
    return;
  }
  // A present card resets the colour on every read, so recovered space turns the text back to
  // normal.
  if (present) {
    if (oVorlaxentSdCardImageView) platform::setAlphaValue(oVorlaxentSdCardImageView, 1.0);
    setTextColour(oVorlaxentSdCardNumShotsTextField, sdSpaceColour(freeBytes));
    if (oVorlaxentSdCardNumShotsTextField)
      oVorlaxentSdCardNumShotsTextField->setText(QString::fromStdString(sdSpaceText(freeBytes)));
    return;
  }
  if (oVorlaxentSdCardImageView) platform::setAlphaValue(oVorlaxentSdCardImageView, 0.25);
  if (oVorlaxentSdCardNumShotsTextField) oVorlaxentSdCardNumShotsTextField->clear();
  // The latch makes the warning fire once per removal. It is re-armed by an insert notice or by
  // viewDidLoad, and further reads of an absent card stay silent.
  if (mSdCardInserted) {
    mSdCardInserted = false;
    // Sony and Fujifilm pictures go through the device's card: without one nothing can be taken.
    if (mSonyOrFuji)
      Utilities::showErrorMessageWithoutWaiting(
          "No SD card detected in the Vorlaxent! An SD card is required to capture images.");
  }
}

void StatusBarViewController::sdCardNotification(const platform::Notification& notification) {
  if (!platform::isMainThread()) {
    onMain([this, notification] { sdCardNotification(notification); });
    return;
  }
  // A false object does not clear the latch; only showCardState does that, after the query
  // confirms the card is gone.
  const bool inserted = notification.object.toBool();
  if (inserted) mSdCardInserted = true;
  updateVorlaxentSdShotsAvailable();
  // Only informs, while pictures may be arriving: shown without waiting (and last, as above).
  if (inserted) Utilities::showInfoMessageWithoutWaiting("SD card inserted in the Vorlaxent", "");
}

void StatusBarViewController::availableShotsPropertyNotification() {
  // Guards the direct call; no observer is registered for this vendor anyway.
  if (mSony) return;
  // The count comes from the engine's records; read off the main thread like every other device value.
  platform::globalQueue().async([this, alive = mAlive] {
    const int shots = camParseShotsAvailable();
    platform::mainQueue().async([this, alive, shots] {
      if (*alive) showShots(shots);
    });
  });
}

void StatusBarViewController::showShots(int shots) {
  // Above 5 the colour turns normal and the warning latch re-arms. 5 or fewer is red, for example
  // 5 is red and 6 is normal.
  if (shots > kFewShots) {
    setTextColour(oCameraNumShotsTextField, normalTextColour());
    mCameraSdCardWarningShown = false;
  } else {
    setTextColour(oCameraNumShotsTextField, warningTextColour());
  }
  if (oCameraNumShotsTextField) oCameraNumShotsTextField->setText(QStringLiteral("Shots: %1").arg(shots));
  // Fires only at exactly 0, and again only after a count above 5 has re-armed it.
  if (shots == 0 && !mCameraSdCardWarningShown) {
    mCameraSdCardWarningShown = true;
    Utilities::showErrorMessageWithoutWaiting("The camera's SD card may be full or missing.");
  }
}

void StatusBarViewController::cameraBatteryUpdateNotification(const platform::Notification& notification) {
  if (!platform::isMainThread()) {
    onMain([this, notification] { cameraBatteryUpdateNotification(notification); });
    return;
  }
  int percentage = int(notification.object.toInteger());
  // Values under 10 are drawn as empty: 7 becomes 0, while 10 is drawn as 10.
  if (percentage < 10) percentage = 0;
  // Records what was drawn, so shownCameraBattery reports 0 for an input of 7.
  mShownCameraBattery = percentage;
  if (oCameraBatteryImageView)
    oCameraBatteryImageView->setImage(VorlaxentStyleKit::imageOfBatteryWithSize({120, 120}, percentage, false));
}

void StatusBarViewController::updateVorlaxentBattery() {
  platform::globalQueue().async([this, alive = mAlive] {
    DeviceBatteryStatus status;
    if (linkGetStatus(&status) != PTP_RC_OK) return;  // a failed read changes nothing
    platform::mainQueue().async([this, alive, status] {
      if (!*alive) return;
      // Set only after a successful read, so it stays -1 until the device first answers.
      mShownDeviceBattery = status.remainingPercentage;
      if (oVorlaxentBatteryImageView)
        oVorlaxentBatteryImageView->setImage(VorlaxentStyleKit::imageOfBatteryWithSize(
            {120, 120}, status.remainingPercentage, status.remainingTime == 0xFFFF));
      if (oVorlaxentBatteryTextField)
        oVorlaxentBatteryTextField->setText(QStringLiteral("%1%").arg(status.remainingPercentage));
    });
  });
}
