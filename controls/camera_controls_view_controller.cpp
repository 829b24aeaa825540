/*
 * Runs a camera control panel: outlet buttons for shutter, half press, live view, movie, AF and
 * flash, plus setting buttons, each driven by a PropertyController made for one property code.
 * Changes arrive as notifications, named ones or "JW_<code>" per property, on any thread. They are
 * forwarded to the main thread under a shared token that the destructor clears, so queued work
 * never touches a dead panel. A property change is read on a background queue and comes back as a
 * step applied on the main thread. The exposure-compensation scale is redrawn through generation
 * counters so that only the newest request lands. A session's end drops the controllers, and the
 * next session start rebuilds them.
 */
#include "controls/camera_controls_view_controller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "controls/camera_controls_movie_mode.h"
#include "controls/exposure_comp_image_view.h"
#include "controls/exposure_comp_view.h"
#include "controls/interface_actions.h"
#include "controls/property_controller.h"
#include "controls/property_set_texts.h"
#include "engine/automation/automation_checks.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/canon/canon_exposure.h"
#include "engine/vendors/canon/canon_operations.h"
#include "engine/vendors/dispatch.h"
#include "engine/vendors/nikon/nikon_models.h"
#include "engine/vendors/nikon/nikon_properties.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/graphics/font.h"
#include "platform/graphics/named_images.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/view.h"
#include "platform/ui/view_geometry.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "session/ptp_errors.h"
#include "session/utilities.h"
#include "ui_CameraControlsView.h"
#include "widgets/sfb_popover.h"
#include "widgets/toggle_button.h"

// Ties the name "CameraControlsView" to the generated Ui class; the constructor passes the same
// name to ViewController.
VX_INTERFACE_FILE("CameraControlsView", Ui::CameraControlsView);

using platform::Color;
using platform::Notification;
using platform::Rect;
using platform::Size;
using controls::inMovieMode;
using controls::kNikonMovieExposureComp;

namespace {

// Nikon's codes the panel uses besides the roles.
constexpr uint32_t kNikonExposureIndicator = 0xD1B1;
constexpr uint32_t kNikonBracketingOn = 0xD0C0;
constexpr uint32_t kNikonBracketingProgram = 0xD0C2;
constexpr uint32_t kNikonMovieShutter = 0xD1A8, kNikonMovieAperture = 0xD1A9, kNikonMovieIso = 0xD1AA;
// While automatic ISO reports nonzero, the ISO button is handed from the ISO role to this code,
// and back when it reads zero.
constexpr uint32_t kNikonAutoIsoValue = 0xD0B5;
constexpr uint32_t kNikonAutoIsoOn = 0xD054, kNikonAutoIsoSensitivity = 0xD16A;
constexpr uint32_t kCanonMovieFocusMode = 0xD179;
// A Canon reading of exactly plus or minus this value is drawn as an overflow arrow on a ±12 scale
// instead of as a position.
constexpr int32_t kOlcOverflow = 99999;
// More shots than this around the centre are not marked (the marks would run into each other).
constexpr int kMostBracketMarks = 9;
// A Nikon body reports its exposure indicator and automatic ISO a moment after the session opens.
constexpr double kNikonStartDelay = 1.0;

// Looks up the localized text for a key; all button titles and error messages go through it.
std::string text(const char* key) { return platform::localizedString(key); }
// The notification name each property posts under, with the code in decimal: 0xD1B1 gives
// "JW_53681".
std::string propertyName(uint32_t code) { return "JW_" + std::to_string(code); }

// The value and enabled flag of a record, read under its lock; none without a record.
struct Reading {
  // Copied out of the record so callers can use it after the record's lock is released.
  uint32_t value = 0;
  bool enabled = false;
};
// Code 0 is a role this vendor lacks and gives no reading without touching the store; a nonzero
// enabled field becomes true.
std::optional<Reading> readRecord(uint32_t code) {
  if (code == 0) return std::nullopt;
  const PropertyCopy copy = propCopyValues(code);
  if (!copy) return std::nullopt;
  return Reading{copy->value, copy->enabled != 0};
}

// Matches by typed text, so any key producing a space counts; spaceUp also accepts Qt::Key_Space,
// so a release whose text is not a space still matches.
bool isSpace(const QKeyEvent& event) { return event.text() == QStringLiteral(" "); }

// Runs `f` with the panel on the main thread while its token says it lives: at once there, else queued. Called
// from observers on any thread, it touches nothing of the panel before it is on the main thread.
template <class Panel, class F>
void toPanel(const std::shared_ptr<bool>& alive, Panel* self, F f) {
  if (platform::isMainThread()) {
    if (*alive) f(*self);
    return;
  }
  // The token is captured by value, so the queued block keeps the flag alive after the panel is
  // destroyed and reads false instead of reaching a freed panel.
  platform::mainQueue().async([alive, self, f = std::move(f)] {
    if (*alive) f(*self);
  });
}

}  // namespace

// The interface name must match the one bound by VX_INTERFACE_FILE above.
CameraControlsViewController::CameraControlsViewController() : ViewController("CameraControlsView") {}

// Clearing the token comes first: every queued block, key monitor and observer still in flight
// checks it and skips the panel from then on.
CameraControlsViewController::~CameraControlsViewController() {
  *alive_ = false;
  // Removes every observer the panel added, both the per-property ones and the session ones.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (mKeyDownMonitor) platform::removeMonitor(mKeyDownMonitor);
  if (mKeyUpMonitor) platform::removeMonitor(mKeyUpMonitor);
  // A shutter the space bar still holds is let go with the panel.
  releaseSpaceShutter();
  // The popovers go before the controllers whose views they show.
  for (QPointer<SFBPopover>* slot : {&mFocusPopover, &mTabPopover, &mExposureCompPopover}) {
    // Each open popover is retired with no controller, the slot is emptied, and the retired ones
    // are purged before the exposure-compensation controller is reset.
    if (*slot) retirePopover(slot->data(), nullptr);
    *slot = nullptr;
  }
  purgeRetiredPopovers(true);
  mExposureCompViewController.reset();
  // As in endSession, each controller first gives up its button, so none keeps drawing on a button
  // after it is destroyed.
  for (const auto& c : mPropertiesArray) c->setButton(nullptr);
  mPropertiesArray.clear();
}

// --- threads ---

void CameraControlsViewController::onMain(std::function<void(CameraControlsViewController&)> f) {
  // The same path as toPanel for member code: run at once on the main thread, otherwise queue a
  // copy of the token and skip the work if the panel has died.
  if (platform::isMainThread()) {
    if (*alive_) f(*this);
    return;
  }
  platform::mainQueue().async([alive = alive_, self = this, f = std::move(f)] {
    if (*alive) f(*self);
  });
}

template <class R>
void CameraControlsViewController::inBackground(std::function<R()> work,
                                                std::function<void(CameraControlsViewController&, R)> then) {
  // Counts requests in flight; it is raised on the calling thread and lowered on the main thread
  // after `then`, and stays raised for a request whose panel died.
  ++pending_;
  readQueue_->async([alive = alive_, self = this, work = std::move(work), then = std::move(then)] {
    // `work` runs on the read queue whether or not the panel lives, so it must not touch the
    // panel; only `then` gets the panel.
    R result = work();
    platform::mainQueue().async([alive, self, then, result = std::move(result)] {
      // The result hops back to the main thread and is dropped if the panel has gone meanwhile.
      if (!*alive) return;
      then(*self, result);
      --self->pending_;
    });
  });
}

// --- loading ---

void CameraControlsViewController::viewDidLoad() {
  // Outlets are found by name and any of them may be missing, which is why every later use checks
  // for null.
  oCaptureButton = outlet<SYFlatButton>("oCaptureButton");
  oHalfPressButton = outlet<SYFlatButton>("oHalfPressButton");
  oLiveViewToggleButton = outlet<ToggleButton>("oLiveViewToggleButton");
  oAfToggleButton = outlet<ToggleButton>("oAfToggleButton");
  oVideoToggleButton = outlet<ToggleButton>("oVideoToggleButton");
  oFlashToggleButton = outlet<ToggleButton>("oFlashToggleButton");
  oFocusIndicatorView = outlet<platform::View>("oFocusIndicatorView");
  oApertureButton = outlet<SYFlatButton>("oApertureButton");
  oShutterSpeedButton = outlet<SYFlatButton>("oShutterSpeedButton");
  oIsoButton = outlet<SYFlatButton>("oIsoButton");
  oFocusModeButton = outlet<SYFlatButton>("oFocusModeButton");
  oMeteringModeButton = outlet<SYFlatButton>("oMeteringModeButton");
  oImageFormatButton = outlet<SYFlatButton>("oImageFormatButton");
  oDriveModeButton = outlet<SYFlatButton>("oDriveModeButton");
  oWhiteBalanceButton = outlet<SYFlatButton>("oWhiteBalanceButton");
  oExposureModeButton = outlet<SYFlatButton>("oExposureModeButton");
  oExposureCompButton = outlet<SYFlatButton>("oExposureCompButton");
  oSonyExposureCompButton = outlet<SYFlatButton>("oSonyExposureCompButton");
  oSonyFocusAreaButton = outlet<SYFlatButton>("oSonyFocusAreaButton");
  oExposureCompensationView = outlet<ExposureCompView>("oExposureCompensationView");
  oFocusStackButton = outlet<SYFlatButton>("oFocusStackButton");
  oHdrButton = outlet<SYFlatButton>("oHdrButton");
  oTimerButton = outlet<SYFlatButton>("oTimerButton");
  oTripodButton = outlet<SYFlatButton>("oTripodButton");

  // Only a root view of the platform type gets the dark background; any other root is left as the
  // interface file made it.
  if (auto* root = dynamic_cast<platform::View*>(view())) root->layer().setBackgroundColor(Color::white(0.14));
  // 1. The shutter and half-press buttons report their presses to the panel.
  if (oCaptureButton) oCaptureButton->setDelegate(this);
  // The delegate gets buttonDown/buttonUp, which the panel maps to shutter press and release or
  // half press and release.
  if (oHalfPressButton) oHalfPressButton->setDelegate(this);
  if (oCaptureButton) oCaptureButton->setTitle(QString::fromStdString(text("Capture")));
  // Faces the interface file cannot give: the fonts of the titles and the setting buttons.
  const platform::Font settingFont = platform::Font::named(QStringLiteral("AvenirNext-Regular"), 15);
  // One font for all setting buttons; a missing outlet in the list is skipped.
  for (SYFlatButton* b : {oApertureButton, oShutterSpeedButton, oIsoButton, oFocusModeButton, oMeteringModeButton,
                          oImageFormatButton, oDriveModeButton, oWhiteBalanceButton, oExposureModeButton,
                          oSonyExposureCompButton, oSonyFocusAreaButton})
    if (b) b->setFont(settingFont);
  if (oCaptureButton) oCaptureButton->setFont(platform::Font::named(QStringLiteral("AvenirNext-DemiBold"), 17));
  if (oHalfPressButton) oHalfPressButton->setFont(platform::Font::named(QStringLiteral("AvenirNext-DemiBold"), 13));

  // 2. The focus dot: round and green.
  if (oFocusIndicatorView) {
    // Half the width as corner radius makes a square view a circle.
    oFocusIndicatorView->layer().setCornerRadius(oFocusIndicatorView->width() / 2.0);
    oFocusIndicatorView->layer().setBackgroundColor(Color::rgb(0, 1, 0));
  }
  // 3. The AF/MF toggle's faces (and those of the live-view and movie toggles).
  if (oAfToggleButton) oAfToggleButton->setOnImage(platform::imageNamed("AFIcon"), platform::imageNamed("MFIcon"));
  // The icon is 70% of the button: a 40×30 button gets a 28×21 icon, once per load.
  if (oLiveViewToggleButton) {
    const Size s = platform::boundsOf(oLiveViewToggleButton).size;
    const Size icon{0.7 * s.width, 0.7 * s.height};
    oLiveViewToggleButton->setOnImage(VorlaxentStyleKit::imageOfLiveViewIconWithSize(icon, true),
                                      VorlaxentStyleKit::imageOfLiveViewIconWithSize(icon, false));
  }
  if (oVideoToggleButton) {
    const Size s = platform::boundsOf(oVideoToggleButton).size;
    // The same image for both states, so the movie toggle's face does not change with its state.
    const platform::Image movie =
        VorlaxentStyleKit::imageOfVideoTogglePushButtonWithSize(Size{s.width, s.height}, true, false, false);
    oVideoToggleButton->setOnImage(movie, movie);
  }
  if (oExposureCompButton) {
    // 80% of the button: a 36×36 button gets a 28.8×28.8 image.
    const Size s = platform::boundsOf(oExposureCompButton).size;
    oExposureCompButton->setImage(VorlaxentStyleKit::imageOfAdjustExposureWithSize(Size{0.8 * s.width, 0.8 * s.height}));
  }
  // 4. Observers; 5. the property buttons; 6. the focus state.
  observe();
  // Builds one controller per available role and seeds the scale; focusUpdated then sets the AF
  // toggle from the camera.
  loadProperties();
  focusUpdated();
  // 7. Focus stacking needs the device's host mode.
  if (oFocusStackButton && !camHostModeAvailable()) oFocusStackButton->hide();
  // 8. The automation buttons.
  checkTripodButton();
  // Fixed frames 36 wide at y 469, starting 42 apart (36 plus a gap of 6): x 11, 53 and 95.
  const struct {
    SYFlatButton* button;
    double x;
  } row[] = {{oFocusStackButton, 11}, {oHdrButton, 53}, {oTimerButton, 95}};
  for (const auto& r : row)
    if (r.button) platform::setFrame(r.button, Rect{r.x, 469, 36, 36});
  // 9. The flash toggle.
  checkFlashStatus();
  // 10. The space bar.
  mKeyDownMonitor = platform::addLocalMonitorForEvents(
      platform::KeyDownMask, [alive = alive_, self = this](const QKeyEvent& e) {
        // Each monitor holds the token, so after the panel dies every key passes on untouched.
        return *alive ? self->spaceDown(e) : platform::EventDisposition::Pass;
      });
  // Key-up is watched on its own so that a held space bar releases the shutter even if the press
  // came while another condition was checked.
  mKeyUpMonitor = platform::addLocalMonitorForEvents(
      platform::KeyUpMask, [alive = alive_, self = this](const QKeyEvent& e) {
        return *alive ? self->spaceUp(e) : platform::EventDisposition::Pass;
      });
  // The application losing the keyboard lets go of a shutter the space bar holds.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Connected with the panel as context, so Qt drops the connection when the panel goes.
    if (state != Qt::ApplicationActive) releaseSpaceShutter();
  });
  // Connects the view's interface actions; their names reach performAction below.
  controls::connectInterfaceActions(view());
}

void CameraControlsViewController::checkTripodButton() {
  // Shows the tripod button whenever it exists; nothing here ever hides it.
  if (oTripodButton) oTripodButton->show();
}

bool CameraControlsViewController::performAction(const platform::Action& action) {
  // Maps selector-style action names to handlers; a sender of the wrong type comes through as null
  // and each handler falls back to its own outlet.
  const std::string& a = action.name;
  if (a == "focusStackAction:") focusStackAction(action.sender<SYFlatButton>());
  else if (a == "hdrAction:") hdrAction(action.sender<SYFlatButton>());
  else if (a == "timerAction:") timerAction(action.sender<SYFlatButton>());
  else if (a == "tripodAction:") tripodAction(action.sender<SYFlatButton>());
  else if (a == "showExposurePopup:") showExposurePopup(action.sender<SYFlatButton>());
  else if (a == "liveViewButtonAction:") liveViewButtonAction(action.sender<ToggleButton>());
  else if (a == "afButtonAction:") afButtonAction(action.sender<ToggleButton>());
  else if (a == "videoButtonAction:") videoButtonAction(action.sender<ToggleButton>());
  else if (a == "flashButtonAction:") flashButtonAction(action.sender<ToggleButton>());
  else return ViewController::performAction(action);
  // True only for names handled here; any other name goes to ViewController, whose answer is
  // returned as is.
  return true;
}

void CameraControlsViewController::observeNamed(const std::string& name,
                                                void (CameraControlsViewController::*handler)(const Notification&)) {
  // Handlers are called on the posting thread (the event thread for camera changes): off the main thread they
  // only queue the handler, holding the panel's token, not the panel.
  platform::NotificationCenter::defaultCenter().addObserver(
      this,
      [alive = alive_, self = this, handler](const Notification& n) {
        if (platform::isMainThread()) {
          if (*alive) (self->*handler)(n);
          return;
        }
        // The notification is copied into the block so it outlives the posting call.
        platform::mainQueue().async([alive, self, handler, n] {
          if (*alive) (self->*handler)(n);
        });
      },
      name);
}

void CameraControlsViewController::observeProperty(uint32_t code,
                                                   void (CameraControlsViewController::*handler)(const Notification&)) {
  // Roles missing for this vendor come as 0 and are not observed.
  if (code != 0) observeNamed(propertyName(code), handler);
}

void CameraControlsViewController::observePropertyPlain(uint32_t code, void (CameraControlsViewController::*handler)()) {
  // The handler takes no notification; only the property's name is used to subscribe.
  if (code == 0) return;
  platform::NotificationCenter::defaultCenter().addObserver(
      this,
      [alive = alive_, self = this, handler](const Notification&) {
        if (platform::isMainThread()) {
          if (*alive) (self->*handler)();
          return;
        }
        platform::mainQueue().async([alive, self, handler] {
          if (*alive) (self->*handler)();
        });
      },
      propertyName(code));
}

void CameraControlsViewController::observe() {
  using P = CameraControlsViewController;
  // The role codes are read once for the session; each role observer below is skipped when its
  // code is 0.
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  observeNamed(kBulbCaptureToggledNotification, &P::bulbCaptureToggledNotification);
  observeNamed(kLiveViewToggledNotification, &P::liveViewToggledNotification);
  observeNamed(kMovieModeToggledNotification, &P::movieModeToggledNotification);
  observeNamed(kMovieRecordingToggledNotification, &P::movieRecordingToggledNotification);
  // These two codes also go through propertyUpdated's flash branch; here they call
  // checkFlashStatus directly on any change.
  observePropertyPlain(0x500C, &P::checkFlashStatus);
  observePropertyPlain(0xD120, &P::checkFlashStatus);
  observePropertyPlain(roles.focusMode, &P::focusUpdated);
  // The vendor rows, tested in this order.
  if (camIsCanon()) {
    observeProperty(0xD1BF, &P::mirrorUpPropertyNotification);
    observeNamed("JW_Olc_64", &P::olcExposureInfoUpdated);
  } else if (camIsSony()) {
    observeProperty(0xD213, &P::hasFocusNotification);
    observeProperty(0xD22C, &P::propertyUpdatedNotification);
  } else if (camIsNikon()) {
    observeProperty(kNikonBracketingOn, &P::propertyUpdatedNotification);
    // Bracketing on/off feeds both the scale and the flash check, through two separate observers
    // on the same name.
    observePropertyPlain(kNikonBracketingOn, &P::checkFlashStatus);
    observeProperty(kNikonBracketingProgram, &P::propertyUpdatedNotification);
    observeProperty(kNikonExposureIndicator, &P::propertyUpdatedNotification);
    observePropertyPlain(0xD061, &P::focusUpdated);
    // The automatic-ISO rows exist only where nikonPropertyVisible says so, the same test
    // loadProperties uses for the auto-ISO controller.
    if (nikonPropertyVisible()) {
      observeProperty(kNikonAutoIsoOn, &P::propertyUpdatedNotification);
      observeProperty(kNikonAutoIsoSensitivity, &P::propertyUpdatedNotification);
    }
    // Observed only on bodies whose store has the movie compensation property.
    if (propExists(kNikonMovieExposureComp)) observeProperty(kNikonMovieExposureComp, &P::propertyUpdatedNotification);
  } else if (camIsFuji()) {
    observeNamed(kHostModeUpdateNotification, &P::connectionHostModeChanged);
    observeProperty(0xD209, &P::hasFocusNotification);
  }
  // Observed for every vendor; propertyUpdated sends each code to its own branch.
  observeProperty(roles.exposureCompensation, &P::propertyUpdatedNotification);
  observeProperty(roles.bracketing, &P::propertyUpdatedNotification);
  observeProperty(roles.exposureMode, &P::propertyUpdatedNotification);

  // The session's end ends the controllers of its properties; the next session makes them again.
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  // Every connection-status notification ends the session; endSession itself returns at once if it
  // has already ended.
  center.addObserver(
      this, [self = this, alive = alive_](const Notification&) { toPanel(alive, self, [](P& p) { p.endSession(); }); },
      kVorlaxentConnectionStatusNotification);
  center.addObserver(
      this,
      [self = this, alive = alive_](const Notification&) {
        toPanel(alive, self, [](P& p) {
          // Rebuilds only after an end: addController never checks for an existing controller, so
          // loading twice would give two controllers per code.
          if (!p.sessionEnded_) return;
          p.sessionEnded_ = false;
          p.loadProperties();
          p.focusUpdated();
        });
      },
      kSessionStartedNotification);
}

// --- property buttons ---

void CameraControlsViewController::addController(uint32_t code, SYFlatButton* button) {
  // Code 0 means the role is absent and makes no controller; a null button makes a controller that
  // takes a button later.
  if (code == 0) return;
  // initWithPropertyCode may give nothing, for instance for a property the camera lacks; nothing
  // is stored then.
  if (auto controller = PropertyController::initWithPropertyCode(code, button, this))
    mPropertiesArray.push_back(std::move(controller));
}

void CameraControlsViewController::loadProperties() {
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  // True when a controller was actually made for the code, which decides whether optional buttons
  // show.
  const auto made = [this](uint32_t code) { return propertyControllerForPropertyCode(code) != nullptr; };
  addController(roles.aperture, oApertureButton);
  addController(roles.shutterSpeed, oShutterSpeedButton);
  addController(roles.iso, oIsoButton);
  addController(roles.focusMode, oFocusModeButton);
  addController(roles.metering, oMeteringModeButton);
  // Shown only when metering got a controller; this method never hides it otherwise.
  if (oMeteringModeButton && made(roles.metering)) oMeteringModeButton->show();
  // Fuji bodies hide the drive button and get no drive controller.
  if (camIsFuji()) {
    if (oDriveModeButton) oDriveModeButton->hide();
  } else {
    if (oDriveModeButton) oDriveModeButton->show();
    addController(roles.driveMode, oDriveModeButton);
  }
  addController(roles.imageFormat, oImageFormatButton);
  addController(roles.whiteBalance, oWhiteBalanceButton);
  addController(roles.exposureMode, oExposureModeButton);
  // Sony bodies use their own compensation and focus-area buttons instead of the scale and its
  // button, and the focus-area button hides again when its controller could not be made.
  if (camIsSony()) {
    for (QWidget* w : std::initializer_list<QWidget*>{oSonyExposureCompButton, oSonyFocusAreaButton})
      if (w) w->show();
    for (QWidget* w : std::initializer_list<QWidget*>{oExposureCompensationView, oExposureCompButton})
      if (w) w->hide();
    addController(roles.exposureCompensation, oSonyExposureCompButton);
    addController(0xD22C, oSonyFocusAreaButton);
    if (oSonyFocusAreaButton && !made(0xD22C)) oSonyFocusAreaButton->hide();
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{oSonyExposureCompButton, oSonyFocusAreaButton})
      if (w) w->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{oExposureCompensationView, oExposureCompButton})
      if (w) w->show();
  }
  // Controllers without a button: they take one in movie mode or while ISO is automatic.
  if (camIsNikon()) {
    for (uint32_t code : {kNikonMovieShutter, kNikonMovieAperture, kNikonMovieIso})
      if (propExists(code)) addController(code, nullptr);
    // The focus code gets a controller only when it exists and the model test is false.
    if (propExists(0xD061) && !camModelFeatureTest()) addController(0xD061, nullptr);
    if (propExists(0xD1A1)) addController(0xD1A1, nullptr);
    if (nikonPropertyVisible()) addController(kNikonAutoIsoValue, nullptr);
  } else if (camIsCanon() && canonHasPropertyD179()) {
    addController(kCanonMovieFocusMode, nullptr);
  }
  // The scale starts empty and is filled from the camera's current values.
  if (oExposureCompensationView) {
    oExposureCompensationView->initialize();
    oExposureCompensationView->setMaxExposureComp(0);
    oExposureCompensationView->setMinExposureComp(0);
    oExposureCompensationView->setMinExposureBracket(0);
    oExposureCompensationView->setMaxExposureBracket(0);
    oExposureCompensationView->setExposureOffset(0);
  }
  // Each of these only queues a background read, so the scale fills in after loadProperties has
  // returned.
  propertyUpdated(roles.exposureMode);
  propertyUpdated(roles.exposureCompensation);
  propertyUpdated(roles.bracketing);
  if (camIsNikon()) {
    // One shot after kNikonStartDelay, and it is stopped by endSession if the session ends first.
    mNikonStartTimer.start(kNikonStartDelay, false, [this] {
      propertyUpdated(kNikonExposureIndicator);
      if (!nikonPropertyVisible()) return;
      uint32_t code = 0;
      if (PropertyStruct* record = nikonPropertyEnabled()) {
        // The record's code is read under its lock, like readRecord's copies; a code of 0 asks for
        // nothing.
        propLock(record);
        code = record->code.load();
        propUnlock(record);
      }
      if (code != 0) propertyUpdated(code);
    });
  }
}

void CameraControlsViewController::endSession() {
  // Ends once per session and only with a loaded view, so repeated status notifications do nothing
  // more.
  if (sessionEnded_ || !isViewLoaded()) return;
  sessionEnded_ = true;
  // Both timers are stopped so that neither calls into the scale or propertyUpdated after the
  // controllers are gone.
  mNikonStartTimer.invalidate();
  mOlcClearTimer.invalidate();
  // An open compensation popover is closed through its controller before the controllers are
  // dropped.
  if (mExposureCompPopover) closeExposureCompView(mExposureCompViewController.get());
  for (const auto& c : mPropertiesArray) c->setButton(nullptr);
  mPropertiesArray.clear();
}

// Linear search that returns the first controller with the code; null when none was made, for
// example for code 0.
PropertyController* CameraControlsViewController::propertyControllerForPropertyCode(uint32_t propertyCode) const {
  for (const auto& c : mPropertiesArray)
    if (c->propertyCode() == propertyCode) return c.get();
  return nullptr;
}

bool CameraControlsViewController::setPropertyButton(SYFlatButton* button, uint32_t propertyCode) {
  PropertyController* controller = propertyControllerForPropertyCode(propertyCode);
  // With no controller for the code, nothing changes and false is returned.
  if (!controller) return false;
  // One controller per button: one that still holds it (another code took it meanwhile) lets it go, so that two
  // controllers never draw on one button.
  if (button)
    for (const auto& other : mPropertiesArray)
      if (other.get() != controller && other->button() == button) other->setButton(nullptr);
  // A null button only detaches; callers swap codes by first detaching the outgoing code and then
  // handing the button to the incoming one.
  controller->setButton(button);
  return true;
}

// --- layout ---

void CameraControlsViewController::viewDidLayout() {
  // Checked on every layout pass, so the half-press button hides once remote release is reported
  // unsupported.
  if (oHalfPressButton && !camSupportsRemoteRelease()) oHalfPressButton->hide();
  const struct {
    SYFlatButton* button;
    platform::Image (*icon)(const Size&, bool);
  } icons[] = {{oFocusStackButton, &VorlaxentStyleKit::imageOfFocusStackWithSize},
               {oHdrButton, &VorlaxentStyleKit::imageOfHDRWithSize},
               {oTimerButton, &VorlaxentStyleKit::imageOfTimerWithSize},
               {oTripodButton, &VorlaxentStyleKit::imageOfTripodWithSize}};
  for (const auto& i : icons) {
    // Only buttons still without an image get one, so each icon is set once.
    if (!i.button || !i.button->image().isNull()) continue;
    const Size b = platform::boundsOf(i.button).size;
    // The icon waits for a nonzero size and is then always drawn at 32×32, whatever the button's
    // bounds.
    if (b.width > 0 && b.height > 0) i.button->setImage(i.icon(Size{32, 32}, false));
  }
}

// --- shutter, half press and the space bar ---

void CameraControlsViewController::buttonDown(SYFlatButton* button) {
  // Buttons other than capture and half press are ignored.
  if (button == nullptr) return;
  if (button == oCaptureButton) CameraController::instance().shutterPress();
  else if (button == oHalfPressButton) CameraController::instance().initiateHalfPress();
}

void CameraControlsViewController::buttonUp(SYFlatButton* button) {
  if (button == nullptr) return;
  // Mirrors buttonDown: capture releases the shutter and half press ends the half press.
  if (button == oCaptureButton) CameraController::instance().shutterRelease();
  else if (button == oHalfPressButton) CameraController::instance().halfPressRelease();
}

bool CameraControlsViewController::panelWindowIsKey() const {
  if (!isViewLoaded()) return false;
  // view() is not const, hence the cast; the platform window's own key state wins, and any other
  // window falls back to Qt's active-window test.
  QWidget* window = const_cast<CameraControlsViewController*>(this)->view()->window();
  if (auto* ours = qobject_cast<platform::Window*>(window)) return ours->isKeyWindow();
  return window && window->isActiveWindow();
}

platform::EventDisposition CameraControlsViewController::spaceDown(const QKeyEvent& event) {
  if (!isSpace(event)) return platform::EventDisposition::Pass;
  // A held key repeats (on X11 as release-press pairs): the repeats of the key that holds the shutter are not
  // presses; those of a space the panel did not take go on to where they were typed.
  if (event.isAutoRepeat()) return spaceHeld_ ? platform::EventDisposition::Swallow : platform::EventDisposition::Pass;
  // A press is taken only when the capture button exists, is enabled and the panel's window has
  // the keyboard; otherwise the space goes on to its target.
  if (!oCaptureButton || !oCaptureButton->isEnabled() || !panelWindowIsKey()) return platform::EventDisposition::Pass;
  // The lock stays held until releaseSpaceShutter, so a second press before the release sends no
  // second shutterPress.
  if (mSpacebarLock.try_lock()) {
    spaceHeld_ = true;
    // Losing the keyboard with the space bar down lets the shutter go: a key-up would go elsewhere.
    watchedWindow_ = view()->window();
    // The filter catches deactivation or hiding of this window, which would keep the key-up away
    // from the panel.
    if (watchedWindow_) watchedWindow_->installEventFilter(this);
    if (auto* ours = qobject_cast<platform::Window*>(watchedWindow_.data()))
      connect(ours, &platform::Window::didResignKey, this, &CameraControlsViewController::releaseSpaceShutter,
              Qt::UniqueConnection);
    buttonDown(oCaptureButton);
  }
  // Swallowed even when the lock was already held, so the space never types into a field while the
  // shutter is down.
  return platform::EventDisposition::Swallow;
}

platform::EventDisposition CameraControlsViewController::spaceUp(const QKeyEvent& event) {
  if (!isSpace(event) && event.key() != Qt::Key_Space) return platform::EventDisposition::Pass;
  if (event.isAutoRepeat()) return spaceHeld_ ? platform::EventDisposition::Swallow : platform::EventDisposition::Pass;
  // What the key-down pressed is released, whatever the window or the button's state is now.
  if (spaceHeld_) {
    releaseSpaceShutter();
    return platform::EventDisposition::Swallow;
  }
  // A space not held is swallowed by the same test as a press, so a press and its release go to
  // the same place.
  const bool ours = oCaptureButton && oCaptureButton->isEnabled() && panelWindowIsKey();
  return ours ? platform::EventDisposition::Swallow : platform::EventDisposition::Pass;
}

void CameraControlsViewController::releaseSpaceShutter() {
  // Several paths can call this (key-up, deactivation, hide, resign-key, app state, destructor);
  // only the first while held does anything.
  if (!spaceHeld_) return;
  spaceHeld_ = false;
  if (watchedWindow_) {
    watchedWindow_->removeEventFilter(this);
    if (auto* ours = qobject_cast<platform::Window*>(watchedWindow_.data()))
      disconnect(ours, &platform::Window::didResignKey, this, &CameraControlsViewController::releaseSpaceShutter);
  }
  watchedWindow_ = nullptr;
  // Without a capture button the controller is told directly, so the shutter is let go in any
  // case.
  if (oCaptureButton) buttonUp(oCaptureButton);
  else CameraController::instance().shutterRelease();
  // Unlocks the mutex that spaceDown locked when it set spaceHeld_, so lock and unlock always
  // pair.
  mSpacebarLock.unlock();
}

bool CameraControlsViewController::eventFilter(QObject* watched, QEvent* event) {
  // Observes only and never consumes: every event still goes on to the base filter, whose result
  // is returned.
  if (watched == watchedWindow_.data() && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide))
    releaseSpaceShutter();
  return ViewController::eventFilter(watched, event);
}

// --- bulb clock and capture title ---

void CameraControlsViewController::setCaptureTitle(const char* key) {
  // Titles come from localization keys, as in the rest of the panel.
  if (oCaptureButton) oCaptureButton->setTitle(QString::fromStdString(text(key)));
}

void CameraControlsViewController::bulbCaptureToggledNotification(const Notification& notification) {
  const bool on = notification.object.toBool();
  if (on) {
    // The bulb clock starts at 00:00 and a repeating one-second timer counts up.
    if (oCaptureButton) oCaptureButton->setTitle(QStringLiteral("00:00"));
    mBulbSeconds = 0;
    mBulbTimer.start(1.0, true, [this] { bulbCount(); });
  } else {
    setCaptureTitle("Capture");
    mBulbTimer.invalidate();
  }
  // Half press is disabled while a bulb exposure runs and enabled again when it ends.
  if (oHalfPressButton) oHalfPressButton->setEnabled(!on);
}

void CameraControlsViewController::bulbCount() {
  ++mBulbSeconds;
  char clock[32];
  // Minutes and seconds from the count: 75 gives "01:15", 6000 gives "100:00", which still fits
  // the buffer.
  std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(mBulbSeconds / 60), static_cast<int>(mBulbSeconds % 60));
  if (oCaptureButton) oCaptureButton->setTitle(QString::fromLatin1(clock));
}

void CameraControlsViewController::mirrorUpPropertyNotification(const Notification&) {
  // Canon only: the title follows the mirror-up state on every change of its property.
  setCaptureTitle(camMirrorUp() ? "MirrorUp" : "Capture");
}

// --- focus ---

void CameraControlsViewController::focusUpdated() {
  if (!oAfToggleButton) return;
  if (camIsAutoFocus()) {
    // With autofocus on, the toggle shows AF except when a Canon also reports manual focus, which
    // shows MF.
    oAfToggleButton->setState(camIsCanon() && camIsManualFocus() ? 0 : 1);
    if (camIsFuji() && oHalfPressButton) oHalfPressButton->show();
  } else {
    oAfToggleButton->setState(0);
    if (camIsFuji() && oHalfPressButton) oHalfPressButton->hide();
  }
  // Enabled only while camFocusUpdated is true, whatever state was just set.
  oAfToggleButton->setEnabled(camFocusUpdated());
}

void CameraControlsViewController::setAfToggleButtonState(int state) {
  if (!oAfToggleButton) return;
  // State 1 is AF, any other is MF.
  oAfToggleButton->setTitle(state == 1 ? QStringLiteral("AF") : QStringLiteral("MF"));
  oAfToggleButton->setState(state);
}

void CameraControlsViewController::afButtonAction(ToggleButton* sender) {
  ToggleButton* toggle = sender ? sender : oAfToggleButton;
  if (!toggle) return;
  // Manual is asked for when the toggle now reads off and is enabled; a disabled toggle always
  // asks for autofocus.
  const uint32_t manual = toggle->state() == 0 && toggle->isEnabled() ? 1 : 0;
  CommandBlockArray commands;
  commands.push_back(CommandBlock::initWithBlock([manual] { return int32_t{camSetManualFocus(manual, true)}; },
                                                 text("SetFocusMode")));
  Command::runCommands(std::move(commands), [alive = alive_, self = this](int32_t result) {
    // The low 16 bits of the command result are the PTP response code.
    const auto code = static_cast<uint16_t>(result);
    if (code != PTP_RC_OK) {
      // The error needs no panel, so it shows even after the panel is gone; the toggle below is
      // touched only while the token lives.
      Utilities::showErrorMessage(PtpErrors::appendString(text("FocusModeFailure"), code));
      return;
    }
    // On success the toggle follows the camera's reported focus mode, not the click.
    if (*alive && self->oAfToggleButton) self->oAfToggleButton->setState(camIsManualFocus() ? 0 : 1);
  });
}

void CameraControlsViewController::hasFocusNotification(const Notification&) {
  if (!oFocusIndicatorView) return;
  const bool focused = camHasFocus();
  // The dot follows camHasFocus; any earlier hide timer is stopped, so a new focus event restarts
  // the delay.
  oFocusIndicatorView->setVisible(focused);
  mFocusDotTimer.invalidate();
  // Only Fuji bodies get the timed hide; on others the dot stays until the next notification.
  if (focused && camIsFuji()) mFocusDotTimer.start(kFocusDotDelay, false, [this] { hideFocusDot(); });
}

void CameraControlsViewController::hideFocusDot() {
  if (oFocusIndicatorView) oFocusIndicatorView->hide();
}

// --- live view, movie mode, recording, flash ---

void CameraControlsViewController::liveViewButtonAction(ToggleButton* sender) {
  ToggleButton* toggle = sender ? sender : oLiveViewToggleButton;
  // State 1 asks for live view on and any other state for off.
  if (toggle) CameraController::instance().toggleLiveView(toggle->state() == 1, nullptr);
}

void CameraControlsViewController::videoButtonAction(ToggleButton* sender) {
  ToggleButton* toggle = sender ? sender : oVideoToggleButton;
  if (!toggle) return;
  const bool on = toggle->state() == 1;
  toggle->setState(on ? 1 : 0);
  // Asks the controller to switch movie mode to the toggle's state; the panel's own display
  // follows movieModeToggledNotification.
  CameraController::instance().toggleMovieMode(on, nullptr);
}

void CameraControlsViewController::flashButtonAction(ToggleButton* sender) {
  ToggleButton* toggle = sender ? sender : oFlashToggleButton;
  if (!toggle) return;
  const bool on = toggle->state() == 1;
  toggle->setState(on ? 1 : 0);
  // The request goes out even though checkFlashStatus keeps the toggle hidden.
  CameraController::instance().toggleFlash(on);
}

void CameraControlsViewController::checkFlashStatus() {
  // The flash cannot be switched from the computer: its toggle never shows.
  if (oFlashToggleButton) oFlashToggleButton->hide();
}

void CameraControlsViewController::liveViewToggledNotification(const Notification& notification) {
  const bool on = notification.object.toBool();
  // The observer already runs this on the main thread, so onMain calls liveViewToggled at once.
  onMain([on](CameraControlsViewController& p) { p.liveViewToggled(on); });
}

void CameraControlsViewController::liveViewToggled(bool on) {
  // The toggle follows live view only while camMovieToggleAvailable is true.
  if (oLiveViewToggleButton && camMovieToggleAvailable()) oLiveViewToggleButton->setState(on ? 1 : 0);
}

void CameraControlsViewController::movieModeToggledNotification(const Notification& notification) {
  const bool movie = notification.object.toBool();
  // Entering movie mode disables half press and turns the capture title to "start recording".
  if (oVideoToggleButton) oVideoToggleButton->setState(movie ? 1 : 0);
  if (oHalfPressButton) oHalfPressButton->setEnabled(!movie);
  setCaptureTitle(movie ? "RecordingStart" : "Capture");
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  if (movie) {
    if (camIsNikon()) {
      // A Nikon swaps to the movie controllers only when the exposure-mode record can be read.
      if (const std::optional<Reading> mode = readRecord(roles.exposureMode)) setNikonMovieProperties(true, mode->value);
    } else if (camIsCanon()) {
      setCanonMovieProperties();
    }
  } else {
    if (camIsNikon()) {
      setNikonMovieProperties(false, 0);
    } else if (camIsCanon()) {
      // Canon hands the focus button back from the movie focus mode to the role's focus mode, in
      // detach-then-attach order.
      setPropertyButton(nullptr, kCanonMovieFocusMode);
      setPropertyButton(oFocusModeButton, roles.focusMode);
    }
  }
}

void CameraControlsViewController::movieRecordingToggledNotification(const Notification& notification) {
  const bool recording = notification.object.toBool();
  // While recording, neither live view nor movie mode can be switched.
  if (oLiveViewToggleButton) oLiveViewToggleButton->setEnabled(!recording);
  if (oVideoToggleButton) oVideoToggleButton->setEnabled(!recording);
  setCaptureTitle(recording ? "RecordingStop" : "RecordingStart");
}

void CameraControlsViewController::setCanonMovieProperties() {
  // The role's focus controller lets go first, then the movie focus mode takes the button.
  setPropertyButton(nullptr, camVendorPropertyCodes().focusMode);
  setPropertyButton(oFocusModeButton, kCanonMovieFocusMode);
}

void CameraControlsViewController::setNikonMovieProperties(bool movieMode, uint32_t) {
  const VendorPropertyCodes roles = camVendorPropertyCodes();
  const struct {
    uint32_t movieCode, roleCode;
    SYFlatButton* button;
  } pairs[] = {{kNikonMovieIso, roles.iso, oIsoButton},
               {kNikonMovieAperture, roles.aperture, oApertureButton},
               {kNikonMovieShutter, roles.shutterSpeed, oShutterSpeedButton}};
  // Pairs whose movie code the camera lacks are skipped, so their buttons stay with the role.
  for (const auto& pair : pairs) {
    if (!propExists(pair.movieCode)) continue;
    // Going into movie mode detaches the role and attaches the movie code; leaving does the
    // reverse.
    setPropertyButton(nullptr, movieMode ? pair.roleCode : pair.movieCode);
    setPropertyButton(pair.button, movieMode ? pair.movieCode : pair.roleCode);
  }
  if (movieMode) {
    // In movie mode the scale shows the movie compensation, and both compensation controls follow
    // its enabled flag.
    if (const std::optional<Reading> comp = readRecord(kNikonMovieExposureComp)) {
      exposureAdjusted(camExposureCompGet(comp->value));
      if (oExposureCompButton) oExposureCompButton->setEnabled(comp->enabled);
      if (oExposureCompensationView) oExposureCompensationView->setEnabled(comp->enabled);
    }
  } else if (propExists(kNikonMovieExposureComp)) {
    // Leaving movie mode shows the still compensation again, but only on bodies that have a movie
    // compensation.
    if (const std::optional<Reading> comp = readRecord(0x5010)) exposureAdjusted(camExposureCompGet(comp->value));
  }
}

// --- camera changes ---

void CameraControlsViewController::propertyUpdatedNotification(const Notification& notification) {
  // The code is recovered from the notification's name and goes through the same path as direct
  // calls.
  propertyUpdated(Utilities::propertyCodeFromNotification(notification.name));
}

void CameraControlsViewController::propertyUpdated(uint32_t propertyCode) {
  // Code 0 (a missing role) does nothing.
  if (propertyCode == 0) return;
  using Step = std::function<void(CameraControlsViewController&)>;
  // Read off the main thread from copies of the records; what is to change on the main thread comes back as a step.
  std::function<Step()> work = [propertyCode]() -> Step {
    // A code without a record gives an empty step, so nothing changes on the main thread.
    const std::optional<Reading> record = readRecord(propertyCode);
    if (!record) return {};
    const VendorPropertyCodes roles = camVendorPropertyCodes();
    const bool movie = inMovieMode();
    const uint32_t value = record->value;
    // Every controller is told the new mode; a Nikon in movie mode swaps its buttons again, and a
    // Canon reading on the scale gives way to the stored compensation.
    if (propertyCode == roles.exposureMode) {
      const bool nikonMovie = camIsNikon() && movie;
      // The camera's reading belongs to the mode it was shown in: the scale goes back to the compensation set.
      const std::optional<Reading> comp = roles.exposureCompensation ? readRecord(roles.exposureCompensation)
                                                                     : std::nullopt;
      const float stops = comp ? camExposureCompGet(comp->value) : 0.0f;
      return [value, nikonMovie, stops](CameraControlsViewController& p) {
        for (const auto& c : p.mPropertiesArray) c->autoExposureModeChanged(platform::Value(value));
        if (nikonMovie) p.setNikonMovieProperties(true, value);
        if (p.mDisplayingOlcInfo.load()) p.clearOlcReading(stops);
      };
    }
    // Used only outside movie mode and only while the exposure mode is manual.
    if (propertyCode == kNikonExposureIndicator) {
      if (movie) return {};
      const std::optional<Reading> mode = readRecord(roles.exposureMode);
      if (!mode || !camIsManualExposure(mode->value)) return {};
      // Signed sixths of a stop in the value's low byte.
      const float stops = static_cast<float>(static_cast<int8_t>(value & 0xFF)) / 6.0f;
      return [stops](CameraControlsViewController& p) { p.exposureAdjusted(stops); };
    }
    if (propertyCode == kNikonMovieExposureComp || propertyCode == roles.exposureCompensation) {
      // Each compensation code is used only in its own mode: the still code in still mode, the
      // movie code in movie mode.
      if (movie && propertyCode == roles.exposureCompensation) return {};
      if (!movie && propertyCode == kNikonMovieExposureComp) return {};
      const float stops = camExposureCompGet(value);
      // Enabled when the record says so or when camPropertyUpdated is true.
      const bool enabled = record->enabled || camPropertyUpdated();
      // Compensation offered again: the camera's own reading, shown while there was none, has had its time.
      const bool offered = camExposureCompMax(movie) != 0.0f;
      return [stops, enabled, offered](CameraControlsViewController& p) {
        p.mOrigExposureAdjustmentStop = stops;
        // When a range is offered again, a Canon reading still on the scale is cleared to these
        // stops; otherwise the scale simply moves.
        if (offered && p.mDisplayingOlcInfo.load())
          p.clearOlcReading(stops);
        else
          p.exposureAdjusted(stops);
        if (p.oExposureCompButton) p.oExposureCompButton->setEnabled(enabled);
        if (p.oExposureCompensationView) p.oExposureCompensationView->setEnabled(enabled);
      };
    }
    if ((roles.bracketing != 0 && propertyCode == roles.bracketing) || propertyCode == kNikonBracketingOn) {
      // For the on/off code the bracketing role is read separately; with no bracketing role the
      // read gives nothing and the step is empty.
      const std::optional<Reading> bracket =
          propertyCode == roles.bracketing ? record : readRecord(roles.bracketing);
      if (!bracket) return {};
      const float stops = camExposureCompCode(bracket->value);
      return [stops](CameraControlsViewController& p) {
        // Kept so that a program change can redraw the marks without reading the camera again.
        p.mOrigExposureBracketingStop = stops;
        p.bracketAdjusted(stops);
      };
    }
    if (propertyCode == kNikonBracketingProgram)
      return [](CameraControlsViewController& p) { p.bracketAdjusted(p.mOrigExposureBracketingStop); };
    if (propertyCode == 0x500C || propertyCode == 0xD120)
      return [](CameraControlsViewController& p) { p.checkFlashStatus(); };
    if (propertyCode == kNikonAutoIsoOn || propertyCode == kNikonAutoIsoSensitivity) {
      const bool automatic = value != 0;
      const uint32_t iso = roles.iso;
      return [automatic, iso](CameraControlsViewController& p) {
        // In movie mode the ISO button holds the movie ISO (and leaving movie mode hands it back): a report of
        // automatic ISO then, such as the panel's own first look a moment after it starts, leaves it there.
        if (inMovieMode() && propExists(kNikonMovieIso)) return;
        // Automatic ISO gives the ISO button to the auto-ISO value; otherwise it goes back to the
        // ISO role, again detaching before attaching.
        p.setPropertyButton(nullptr, automatic ? iso : kNikonAutoIsoValue);
        p.setPropertyButton(p.oIsoButton, automatic ? kNikonAutoIsoValue : iso);
      };
    }
    return {};
  };
  // An empty step from `work` is skipped.
  const auto apply = [](CameraControlsViewController& p, Step step) {
    if (step) step(p);
  };
  // Called from another thread the panel is reached through the main thread first.
  onMain([work = std::move(work), apply](CameraControlsViewController& p) {
    // Through onMain first so that pending_ and readQueue_ are used only on the main thread.
    p.inBackground<Step>(work, apply);
  });
}

// --- the scale ---

void CameraControlsViewController::exposureAdjusted(float stops) {
  struct Range {
    float max = 0, min = 0, bracket = 0;
    int32_t spacing = 0;
  };
  onMain([stops](CameraControlsViewController& p) {
    // The generation is raised on the main thread; only the newest request's result is applied.
    const uint64_t generation = ++p.scaleGeneration_;
    const bool movie = inMovieMode();
    p.inBackground<Range>(
        [movie] {
          // Range, bracket limit and spacing are read on the read queue for the current mode.
          return Range{camExposureCompMax(movie), camExposureCompMin(movie), camBracketMax(), camExposureCompCount()};
        },
        [stops, generation](CameraControlsViewController& q, Range r) {
          // A newer request, or the camera's own reading on the scale meanwhile: this one is dropped.
          if (generation != q.scaleGeneration_.load() || q.mDisplayingOlcInfo.load()) return;
          ExposureCompView* scale = q.oExposureCompensationView;
          if (!scale) return;
          scale->setExposureOffset(stops);
          scale->setMaxExposureComp(r.max);
          scale->setMinExposureComp(r.min);
          scale->setMaxExposureBracket(r.bracket);
          // The bracket range is symmetric: a limit of 3 gives −3 to 3.
          scale->setMinExposureBracket(-r.bracket);
          scale->setSpacing(r.spacing);
        });
  });
}

void CameraControlsViewController::bracketAdjusted(float stops) {
  onMain([stops](CameraControlsViewController& p) {
    const uint64_t generation = ++p.bracketGeneration_;
    // Old marks go at once, so a zero bracket or a result dropped below leaves the scale without
    // marks.
    if (p.oExposureCompensationView) p.oExposureCompensationView->clearBrackets(true);
    if (stops == 0) return;
    p.inBackground<std::vector<float>>(
        [stops] {
          // The engine writes one value per shot; the buffer holds more than any camera brackets.
          std::array<float, 512> buffer{};
          const int count = camBracketValues(buffer.data(), false, stops);
          // Counts outside 1 to kMostBracketMarks give no marks at all: 11 shots are not drawn.
          if (count < 1 || count > kMostBracketMarks) return std::vector<float>{};
          return std::vector<float>(buffer.begin(), buffer.begin() + count);
        },
        [generation](CameraControlsViewController& q, std::vector<float> values) {
          // Drawn only when no newer bracket request has come and there are values.
          if (generation != q.bracketGeneration_.load() || values.empty() || !q.oExposureCompensationView) return;
          q.oExposureCompensationView->replaceBrackets(std::move(values));
        });
  });
}

// --- Canon's own exposure reading ---

void CameraControlsViewController::olcExposureInfoUpdated(const Notification& notification) {
  const auto value = static_cast<uint32_t>(notification.object.toInteger());
  onMain([value](CameraControlsViewController& p) {
    // Canon's reading is shown only while the still-mode compensation maximum reads 0.
    p.inBackground<bool>([] { return camExposureCompMax(0) == 0.0f; },
                         [value](CameraControlsViewController& q, bool shown) {
                           if (shown) q.showOlcReading(value);
                         });
  });
}

void CameraControlsViewController::showOlcReading(uint32_t value) {
  ExposureCompView* scale = oExposureCompensationView;
  const auto reading = static_cast<int32_t>(value);
  // An overflow puts the scale at ±12 with the offset centred and lights the arrow on the side of
  // the sign.
  if (reading == kOlcOverflow || reading == -kOlcOverflow) {
    mDisplayingOlcInfo = true;
    if (!scale) return;
    scale->setExposureOffset(0);
    scale->setMaxExposureComp(12);
    scale->setMinExposureComp(-12);
    if (reading > 0) scale->setRightOverflow(true);
    else scale->setLeftOverflow(true);
    return;
  }
  const float stops = canonEvCodeToFloat(value);
  const uint8_t model = camModelIndex();
  // Two model indices handled apart: for them a zero reading removes the display, and no clear
  // timer runs.
  const bool latest = model == 229 || model == 251;
  if (latest && value == 0) {
    removeOlcExposureInfo();
    return;
  }
  // While set, exposureAdjusted results are dropped, so the reading stays on the scale.
  mDisplayingOlcInfo = true;
  if (scale) {
    scale->setExposureOffset(stops);
    scale->setMaxExposureComp(12);
    scale->setMinExposureComp(-12);
  }
  if (latest) {
    if (scale) scale->setLeftOverflow(false);  // both arrows off
  } else {
    // Cleared 3.5 s after the last reading.
    mOlcClearTimer.invalidate();
    // Restarted with each reading, so the display stays up while readings keep coming.
    mOlcClearTimer.start(kOlcClearDelay, false, [this] { removeOlcExposureInfo(); });
  }
}

// Clears to zero stops, not to the stored compensation.
void CameraControlsViewController::removeOlcExposureInfo() { clearOlcReading(0); }

void CameraControlsViewController::clearOlcReading(float stops) {
  mOlcClearTimer.invalidate();
  // The flag goes down before exposureAdjusted, which would otherwise drop its own result.
  mDisplayingOlcInfo = false;
  if (oExposureCompensationView) oExposureCompensationView->setLeftOverflow(false);
  exposureAdjusted(stops);
}

// --- host mode (Fujifilm) ---

void CameraControlsViewController::connectionHostModeChanged(const Notification& notification) {
  // In host mode the shutter controls get their host-mode colours and the others are enabled by
  // their own capability tests; out of it they are greyed or disabled.
  const bool host = notification.object.toBool();
  const auto enable = [](QWidget* w, bool on) {
    if (w) w->setEnabled(on);
  };
  if (host) {
    enable(oCaptureButton, true);
    if (oCaptureButton) oCaptureButton->setBackgroundNormalColor(Color::rgb(1.0, 0.23, 0.19, 1.0));
    enable(oHalfPressButton, true);
    if (oHalfPressButton) oHalfPressButton->setBackgroundNormalColor(Color::rgb(1.0, 0.8, 0.0, 1.0));
    enable(oFocusStackButton, camHostModeAvailable());
    enable(oTimerButton, true);
    enable(oHdrButton, Utilities::isHdrAvailable());
    enable(oVideoToggleButton, camMovieRecordingSupported());
    enable(oLiveViewToggleButton, camMovieToggleAvailable());
    // The AF toggle is not forced on but re-evaluated from the camera's focus state.
    focusUpdated();
  } else {
    // Out of host mode both shutter buttons are disabled and greyed; the flash and tripod buttons
    // are not touched here.
    for (SYFlatButton* b : {oCaptureButton, oHalfPressButton}) {
      enable(b, false);
      if (b) b->setBackgroundNormalColor(Color::rgb(0.6, 0.6, 0.6, 1.0));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{oLiveViewToggleButton, oVideoToggleButton, oAfToggleButton,
                                                      oFocusStackButton, oTimerButton, oHdrButton})
      enable(w, false);
  }
}
