/*
 * Runs the focus-stacking panel on the main thread. It loads its controls from the FocusWindow
 * interface, dispatches their actions by name, and shows or removes three overlays: a full one
 * when live view or manual focus is missing, a stack one for an unsupported or unsuitable exposure
 * mode, and a configuration-shot button when a Canon has no focal length. Notifications and
 * setting changes may arrive on any thread. They reach the panel only through onPanel on a
 * QPointer, so a released panel is skipped. checkEnabled picks the overlay in a fixed order and
 * usually ends in checkFocalLength. The State made in the constructor is what the worker drives
 * and runs hold.
 */
#include "controls/automation/focus_stack_view_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "controls/automation/focus_stack_state.h"
#include "controls/interface_actions.h"
#include "engine/automation/focus_stack.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/dispatch.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/font.h"
#include "platform/graphics/named_images.h"
#include "platform/ui/control_binding.h"
#include "platform/ui/image_view.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/view.h"
#include "platform/ui/view_geometry.h"
#include "session/camera_controller.h"
#include "session/notification_names.h"
#include "session/utilities.h"
#include "ui_FocusWindow.h"
#include "widgets/color_view.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

VX_INTERFACE_FILE("FocusWindow", Ui::FocusWindow);

namespace {

using platform::defaults;

// The overlay's label gets this object name so that overlayText can find it again among the
// overlay's children.
constexpr const char* kOverlayTextName = "oOverlayText";
// Overlays leave the title row (the top 35 points) usable; the stack overlay also leaves the nudges usable.
constexpr double kFullOverlayLessHigh = 35;
constexpr double kStackOverlayLessHigh = 125;
constexpr double kConfigurationShotHeight = 110;
// A message longer than this takes a second line.
constexpr size_t kOneLineLength = 29;

// The property code goes into the name in decimal, for example 0x5008 becomes "JW_20488".
std::string propertyNotificationName(uint32_t code) { return "JW_" + std::to_string(code); }

}  // namespace

// The shared state is made once per panel. Work that holds its shared pointer keeps it alive after
// the panel is gone.
FocusStackViewController::FocusStackViewController()
    : ViewController("FocusWindow"), mState(std::make_shared<focus_stack::State>()) {
  setup();
}

// Every notification token and the defaults observer registered under this are removed here.
// Handlers already queued by onPanel are then dropped by its QPointer check, not by this
// destructor.
FocusStackViewController::~FocusStackViewController() {
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const platform::ObserverToken& token : mObservers) center.removeObserver(token);
  defaults().removeObserver(this);
}

// --- set-up and loading ---

void FocusStackViewController::setup() {
  // mCanon is fixed at construction. The reset setting is forced off for any other body, and only
  // a Canon panel observes it (see observeSettings).
  mCanon = camIsCanon();
  if (!mCanon) defaults().setBool(false, "FocusStackingDoReset");
  mIsAdvancedShown = false;
  clearFocusStacking();
  mFocalLength = 0;

  auto& center = platform::NotificationCenter::defaultCenter();
  const QPointer<FocusStackViewController> self(this);
  // The handler is copied into the observer. Its call is queued through onPanel with the QPointer
  // self, so it never reaches a destroyed panel.
  auto observe = [&](const std::string& name, std::function<void(FocusStackViewController&, const std::string&)> handler) {
    mObservers.push_back(center.addObserverForName(name, nullptr, [self, handler](const platform::Notification& n) {
      // Posted on any thread: the panel reacts on the main queue, while it lives.
      focus_stack::onPanel(self, [handler, name = n.name](FocusStackViewController& panel) { handler(panel, name); });
    }));
  };
  observe(kLiveViewToggledNotification, [](FocusStackViewController& p, const std::string&) { p.checkEnabled(); });
  const VendorPropertyCodes codes = camVendorPropertyCodes();
  // The property whose change re-checks the focal length, plus aperture and exposure mode. Focus
  // mode is added only where checkEnabled looks at it (Sony, Fuji). Sorting and unique drop a code
  // two roles share, so one notification is not observed twice.
  std::vector<uint32_t> watched{0x5008, codes.aperture, codes.exposureMode};
  if (camIsSony() || camIsFuji()) watched.push_back(codes.focusMode);
  std::sort(watched.begin(), watched.end());
  watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
  for (uint32_t code : watched) {
    // A code of 0 is never observed. This matches the 0 check in propertyUpdatedNotification.
    if (code == 0) continue;
    observe(propertyNotificationName(code),
            [](FocusStackViewController& p, const std::string& name) { p.propertyUpdatedNotification(name); });
  }
  observe(kCanonFocalLengthUpdatedNotification, [](FocusStackViewController& p, const std::string&) { p.checkFocalLength(); });
  // A focus change elsewhere or a new session no longer matches the positions counted from this
  // panel's drives, so the points are cleared.
  observe(kFocusChangedNotification, [](FocusStackViewController& p, const std::string&) { p.clearFocusStacking(); });
  observe(kSessionStartedNotification, [](FocusStackViewController& p, const std::string&) { p.clearFocusStacking(); });
  observeSettings();
}

// Each setting observer queues its work through onPanel with a QPointer, so a change after the
// panel is gone does nothing. removeObserver(this) in the destructor ends these observers.
void FocusStackViewController::observeSettings() {
  const QPointer<FocusStackViewController> self(this);
  defaults().addObserver(this, "ClassicFocusStacking", [self](const std::string&, const platform::Value&) {
    focus_stack::onPanel(self, [](FocusStackViewController& p) { p.classicSettingChanged(); });
  });
  defaults().addObserver(this, "FocusStackCorrectionFactor", [self](const std::string&, const platform::Value&) {
    focus_stack::onPanel(self, [](FocusStackViewController& p) { p.updateAutoStackParameters(false); });
  });
  if (mCanon) {
    // Positions are shown from the near end while the lens is reset before each positioning.
    defaults().addObserver(this, "FocusStackingDoReset", [self](const std::string&, const platform::Value&) {
      focus_stack::onPanel(self, [](FocusStackViewController& p) { p.updateStepsGui(); });
    });
  }
}

void FocusStackViewController::viewDidLoad() {
  oSmallCloserChangeButton = outlet<SYFlatButton>("oSmallCloserChangeButton");
  oMediumCloserChangeButton = outlet<SYFlatButton>("oMediumCloserChangeButton");
  oLargeCloserChangeButton = outlet<SYFlatButton>("oLargeCloserChangeButton");
  oSmallFartherChangeButton = outlet<SYFlatButton>("oSmallFartherChangeButton");
  oMediumFartherChangeButton = outlet<SYFlatButton>("oMediumFartherChangeButton");
  oLargeFartherChangeButton = outlet<SYFlatButton>("oLargeFartherChangeButton");
  oSetStartButton = outlet<SYFlatButton>("oSetStartButton");
  oSetEndButton = outlet<SYFlatButton>("oSetEndButton");
  oStartButton = outlet<SYFlatButton>("oStartButton");
  oStartImageView = outlet<platform::ImageView>("oStartImageView");
  oEndImageView = outlet<platform::ImageView>("oEndImageView");
  oGotoOneButton = outlet<SYFlatButton>("oGotoOneButton");
  oGotoTwoButton = outlet<SYFlatButton>("oGotoTwoButton");
  oCloseButton = outlet<SYFlatButton>("oCloseButton");
  oFocusStackingLabel = outlet<QLabel>("oFocusStackingLabel");
  oStepsLabel = outlet<QLabel>("oStepsLabel");
  oShowAdvancedButton = outlet<SYFlatButton>("oShowAdvancedButton");
  oFocalLengthTextField = outlet<QLineEdit>("oFocalLengthTextField");
  oAdjustmentFactorTextField = outlet<QLineEdit>("oAdjustmentFactorTextField");
  oNumShotsTextField = outlet<QLineEdit>("oNumShotsTextField");
  oStepSizeTextField = outlet<QLineEdit>("oStepSizeTextField");
  oClassicStackView = outlet<ColorView>("oClassicStackView");
  oClassicNumShotsTextField = outlet<QLineEdit>("oClassicNumShotsTextField");
  oClassicStepSizeComboBox = outlet<QComboBox>("oClassicStepSizeComboBox");
  oFeedbackView = outlet<ColorView>("oFeedbackView");
  oFeedbackTextField = outlet<QLabel>("oFeedbackTextField");
  oFeedbackProgressIndicator = outlet<QProgressBar>("oFeedbackProgressIndicator");
  controls::connectInterfaceActions(view());

  checkFocusStackStartEnabled(nullptr);
  oShowAdvancedButton->setImage(VorlaxentStyleKit::imageOfPlusWithSize(platform::boundsOf(oShowAdvancedButton).size));
  // The correction factor is the setting itself.
  platform::bindValue(oAdjustmentFactorTextField,
                      {platform::UserDefaultsController::sharedUserDefaultsController(), "values.FocusStackCorrectionFactor"});
  // The classic controls lie over the end-point controls, at the panel's bottom edge.
  const platform::Rect classicFrame = platform::frameOf(oClassicStackView);
  platform::setFrame(oClassicStackView, {{0, 0}, classicFrame.size});
  oClassicStackView->raise();
  oClassicStackView->setVisible(defaults().boolForKey("ClassicFocusStacking"));
  // The default of 5 shots and combo index 1 are paired here with mClassicStepSize 2 by hand.
  // Changing one without the others makes the stored step differ from the one shown.
  oClassicNumShotsTextField->setText("5");
  oClassicStepSizeComboBox->setCurrentIndex(1);
  mClassicStepSize = 2;
  // The feedback view stays hidden until a run shows it.
  oFeedbackView->hide();
}

void FocusStackViewController::viewWillLayout() {
  // Arrow images are made on the first layout, once the buttons have their sizes. The null-image
  // test keeps later layouts from rebuilding them, while checkEnabled runs on every layout.
  if (oSmallCloserChangeButton && oSmallCloserChangeButton->image().isNull()) {
    const auto arrow = [](SYFlatButton* button, double scale, bool closer) {
      const platform::Size full = platform::boundsOf(button).size;
      // Scales 0.5, 0.75 and 1.0 give the three nudge sizes. A 40×40 button, for example, gets a
      // 20×20, 30×30 or 40×40 arrow.
      const platform::Size size{full.width * scale, full.height * scale};
      button->setImage(closer ? VorlaxentStyleKit::imageOfFocusArrowDownWithSize(size, false, true)
                              : VorlaxentStyleKit::imageOfFocusArrowUpWithSize(size, false, true));
    };
    arrow(oSmallCloserChangeButton, 0.5, true);
    arrow(oMediumCloserChangeButton, 0.75, true);
    arrow(oLargeCloserChangeButton, 1.0, true);
    arrow(oSmallFartherChangeButton, 0.5, false);
    arrow(oMediumFartherChangeButton, 0.75, false);
    arrow(oLargeFartherChangeButton, 1.0, false);
    const platform::Size close = platform::boundsOf(oCloseButton).size;
    // The X mark is 4 points smaller each way, for example 20×20 on a 24×24 button.
    oCloseButton->setImage(VorlaxentStyleKit::imageOfXMarkWithSize({close.width - 4, close.height - 4}));
  }
  checkEnabled();
}

void FocusStackViewController::viewDidAppear() { checkFocalLength(); }

// Returns true for every name matched here, even when nothing is done. Unknown names go to the
// base class.
bool FocusStackViewController::performAction(const platform::Action& action) {
  const std::string& a = action.name;
  if (a == "driveLens:") {
    // The button's tag alone tells driveLens the size and direction. A sender that is not an
    // SYFlatButton drives nothing.
    if (auto* button = action.sender<SYFlatButton>()) driveLens(button->tag());
  } else if (a == "dismiss:") {
    dismiss();
  } else if (a == "toggleAdvanced:") {
    toggleAdvanced();
  } else if (a == "configurationShotAction:") {
    configurationShotAction();
  } else if (a == "setStartPoint:") {
    setStartPoint();
  } else if (a == "setEndPoint:") {
    setEndPoint();
  } else if (a == "moveToPointOne:") {
    moveToPointOne();
  } else if (a == "moveToPointTwo:") {
    moveToPointTwo();
  } else if (a == "startFocusStack:") {
    startFocusStack();
  } else if (a == "cancelFocusStack:") {
    cancelFocusStack();
  } else {
    return ViewController::performAction(action);
  }
  return true;
}

// Runs at once on the main thread. Otherwise the call is queued through onPanel, so it is skipped
// if the panel is released first.
void FocusStackViewController::onMain(void (FocusStackViewController::*work)()) {
  if (platform::isMainThread()) {
    (this->*work)();
    return;
  }
  focus_stack::onPanel(focus_stack::PanelRef(this), [work](FocusStackViewController& p) { (p.*work)(); });
}

// --- popover and advanced section ---

void FocusStackViewController::setPopover(SFBPopover* popover) { mParentPopover = popover; }

void FocusStackViewController::dismiss() {
  // mParentPopover is a QPointer, so a destroyed popover is skipped here.
  if (mParentPopover) mParentPopover->closePopover();
}

void FocusStackViewController::setPanelHeight(double height) {
  const platform::Rect frame = platform::frameOf(view());
  // Only the height changes; the width stays kWidth.
  const platform::Rect resized{frame.origin, {kWidth, height}};
  platform::setFrame(view(), resized);
  setPreferredContentSize({kWidth, height});
  if (SFBPopover* popover = mParentPopover.data()) {
    popover->popoverWindow()->setContentSize({kWidth, height});
    // The popover's frame keeps its content view where it was placed: it is placed again at its new size.
    popover->popoverWindow()->popoverWindowFrame()->placeContentView(view(), resized);
  }
}

void FocusStackViewController::toggleAdvanced() {
  // The height is chosen from the flag before it flips: shown goes to kCollapsedHeight, hidden
  // goes to kExpandedHeight.
  setPanelHeight(mIsAdvancedShown ? kCollapsedHeight : kExpandedHeight);
  mIsAdvancedShown = !mIsAdvancedShown;
  if (mIsAdvancedShown)
    oShowAdvancedButton->setImage(platform::imageNamed("ArrowUp"));
  else
    oShowAdvancedButton->setImage(VorlaxentStyleKit::imageOfPlusWithSize(platform::boundsOf(oShowAdvancedButton).size));
}

// Overlays are sized from the view's bounds when made, so callers fold the panel before making
// one.
void FocusStackViewController::collapseAdvanced() {
  if (mIsAdvancedShown) toggleAdvanced();
}

// --- availability and overlays ---

void FocusStackViewController::checkEnabled() {
  // Checks run in this order: live view (not needed on Fuji), then manual focus on Fuji or Sony,
  // then the stack checks. A full overlay returns early and leaves the focal length unchecked. For
  // example, a Canon with live view off gets LiveViewOnRequired, and a Fuji in autofocus gets the
  // manual-focus message.
  if (!platform::isMainThread()) return onMain(&FocusStackViewController::checkEnabled);
  if (!isViewLoaded()) return;
  if (!camIsFuji() && CameraController::instance().liveViewStatus() == 0) {
    addDisabledView(platform::localizedString("LiveViewOnRequired"));
    return;
  }
  if ((camIsFuji() || camIsSony()) && camIsAutoFocus()) {
    addDisabledView(platform::localizedString("FocusChangeMustBeManualFocus"));
    return;
  }
  if (mDisabledView) {
    mDisabledView->deleteLater();
    mDisabledView = nullptr;
  }
  // Four cases follow. Unsupported: a stack overlay is added, but an existing one keeps its text.
  // Check passes: the overlay goes and the focal length is checked. Check fails with no overlay:
  // the panel folds and the overlay is added. Check fails with an overlay already shown: only the
  // focal length is checked.
  if (!focusStackEnabled()) {
    addStackDisabledView(platform::localizedString("FocusStackingUnsupported"));
  } else if (focusStackCheck()) {
    if (mStackDisabledView) {
      mStackDisabledView->deleteLater();
      mStackDisabledView = nullptr;
    }
    checkFocalLength();
  } else if (!mStackDisabledView) {
    // Folded first, so that the overlay is made for the panel's folded size.
    collapseAdvanced();
    addStackDisabledView(platform::localizedString("ExposureModeNotAperture"));
  } else {
    checkFocalLength();
  }
}

// The overlay starts at the origin and is lessHigh shorter than the panel. For example, a panel
// 400 high with lessHigh 35 gives an overlay 365 high, with the label at y 157.5 and 45 high. A
// message over 29 characters moves up 8 to y 149.5 and grows by growWhenLong, so 61 high with 16.
QWidget* FocusStackViewController::makeOverlay(const std::string& text, double lessHigh, double growWhenLong) {
  const platform::Rect panel = platform::boundsOf(view());
  auto* overlay = new platform::View(view());
  platform::setFrame(overlay, {{0, 0}, {panel.size.width, panel.size.height - lessHigh}});
  const platform::Rect bounds = platform::boundsOf(overlay);

  auto* veil = new ColorView(overlay);
  veil->setBackgroundColor(platform::Color::blackColor());
  veil->layer().setOpacity(0.65);
  platform::setFrame(veil, bounds);

  auto* field = new QLabel(QString::fromStdString(text), overlay);
  field->setObjectName(kOverlayTextName);
  field->setAlignment(Qt::AlignCenter);
  field->setWordWrap(true);
  field->setFont(platform::Font::named("AvenirNext-Medium", 18).qfont());
  field->setStyleSheet("color: white; background-color: rgba(255, 59, 48, 255); border-radius: 4px;");
  // The label is at most 250 wide and is centred across the overlay.
  const double width = std::floor(std::min(bounds.size.width, 250.0));
  double y = bounds.size.height / 2 - 25;
  double height = 45;
  if (text.size() > kOneLineLength) {
    y -= 8;
    height += growWhenLong;
  }
  platform::setFrame(field, {{std::floor((bounds.size.width - width) / 2), y}, {width, height}});
  overlay->show();
  overlay->raise();
  return overlay;
}

// A new full overlay replaces any earlier one and removes the stack overlay, which it covers.
// deleteLater defers the deletion, so the members are reset at once.
void FocusStackViewController::addDisabledView(const std::string& text) {
  if (!isViewLoaded()) return;
  if (mDisabledView) mDisabledView->deleteLater();
  mDisabledView = makeOverlay(text, kFullOverlayLessHigh, 16);
  mDisabledView->setObjectName("oDisabledView");
  if (mStackDisabledView) {
    mStackDisabledView->deleteLater();
    mStackDisabledView = nullptr;
  }
}

void FocusStackViewController::addStackDisabledView(const std::string& text) {
  // The first stack overlay is kept. A second call does nothing while one exists, even with other
  // text.
  if (!isViewLoaded() || mStackDisabledView) return;
  mStackDisabledView = makeOverlay(text, kStackOverlayLessHigh, 30);
  mStackDisabledView->setObjectName("oStackDisabledView");
}

// Returns an empty string for a null overlay or one without the named label.
std::string FocusStackViewController::overlayText(const QWidget* overlay) {
  if (!overlay) return {};
  const auto* field = overlay->findChild<QLabel*>(kOverlayTextName);
  return field ? field->text().toStdString() : std::string();
}

void FocusStackViewController::showInstructions() {
  Utilities::showInfoMessage(platform::localizedString("FocusStackingInstructions"),
                             platform::localizedString("FocusStacking"));
}

// --- focal length and the configuration shot ---

void FocusStackViewController::checkFocalLength() {
  // Only Canon, Nikon and Fuji use a focal length. A Canon at 0 mm in the end-point way gets the
  // configuration-shot overlay, and its field is left unchanged. Otherwise the field shows the
  // length, for example "50mm", and any configuration overlay goes.
  if (!platform::isMainThread()) return onMain(&FocusStackViewController::checkFocalLength);
  if (!camIsCanon() && !camIsNikon() && !camIsFuji()) return;
  mFocalLength = CameraController::focalLength();
  if (camIsCanon() && mFocalLength == 0 && !defaults().boolForKey("ClassicFocusStacking")) {
    showConfigurationShotButton();
    return;
  }
  if (isViewLoaded()) oFocalLengthTextField->setText(QString("%1mm").arg(mFocalLength));
  removeConfigurationShotButton();
}

void FocusStackViewController::showConfigurationShotButton() {
  // Not shown over a full overlay, and not twice. The panel is folded first, and the button is
  // centred: on a 400-wide panel it sits at x 90.
  if (!isViewLoaded() || mDisabledView || mConfigurationShotView) return;
  collapseAdvanced();
  const double width = platform::boundsOf(view()).size.width;
  auto* overlay = new platform::View(view());
  overlay->setObjectName("oConfigurationShotView");
  platform::setFrame(overlay, {{0, 0}, {width, kConfigurationShotHeight}});
  auto* veil = new ColorView(overlay);
  veil->setBackgroundColor(platform::Color::blackColor());
  veil->layer().setOpacity(0.75);
  platform::setFrame(veil, platform::boundsOf(overlay));
  // Made at its size: a title set on a smaller button would have shrunk its font for good.
  auto* button = new SYFlatButton({{(width - 220) / 2, 45}, {220, 40}}, overlay);
  button->setObjectName("oConfigurationShotButton");
  button->setTitle("Take Configuration Shot");
  button->setMomentary(true);
  button->setCornerRadius(6);
  button->setBackgroundNormalColor(platform::Color::rgb(0.55, 0.25, 0.75));
  button->setBackgroundHighlightColor(platform::Color::rgb(0.65, 0.35, 0.85));
  button->setTitleNormalColor(platform::Color::whiteColor());
  button->setTitleHighlightColor(platform::Color::whiteColor());
  // This action name reaches performAction through connectInterfaceActions, just like the
  // interface file's controls.
  button->setProperty("action", "configurationShotAction:");
  controls::connectInterfaceActions(overlay);
  // The end point row lies under the button, veiled: it cannot be used before the shot, and half of it showing
  // beside the button only confuses.
  setEndPointRowHidden(true);
  overlay->show();
  overlay->raise();
  mConfigurationShotView = overlay;
}

void FocusStackViewController::setEndPointRowHidden(bool hidden) {
  if (!isViewLoaded()) return;
  // Controls are found by object name; any that are absent are skipped.
  for (const char* name : {"oEndImageView", "oEndPointLabel", "oSetEndButton", "oGotoTwoButton"})
    if (QWidget* w = view()->findChild<QWidget*>(QString::fromLatin1(name))) w->setHidden(hidden);
}

void FocusStackViewController::removeConfigurationShotButton() {
  // Shows the end-point row again, undoing showConfigurationShotButton.
  if (!mConfigurationShotView) return;
  setEndPointRowHidden(false);
  mConfigurationShotView->deleteLater();
  mConfigurationShotView = nullptr;
}

// The controller takes the shot. Its canon focal-length notification, observed in setup, then runs
// checkFocalLength, which removes the overlay once the length is not 0.
void FocusStackViewController::configurationShotAction() { CameraController::instance().takeImageForFocalLength(); }

// --- property and setting changes ---

void FocusStackViewController::liveViewToggledNotification() { checkEnabled(); }

void FocusStackViewController::canonFocalLengthUpdated() { checkFocalLength(); }

// Separate ifs rather than else: if two roles share a code, each reaction runs. An unknown code or
// a property the camera lacks is ignored.
void FocusStackViewController::propertyUpdatedNotification(const std::string& name) {
  if (!platform::isMainThread()) {
    focus_stack::onPanel(focus_stack::PanelRef(this),
                         [name](FocusStackViewController& p) { p.propertyUpdatedNotification(name); });
    return;
  }
  const uint32_t code = Utilities::propertyCodeFromNotification(name);
  if (code == 0 || !propExists(code)) return;
  const VendorPropertyCodes codes = camVendorPropertyCodes();
  if (code == 0x5008) checkFocalLength();
  if (code == codes.aperture) updateAutoStackParameters(false);
  if (code == codes.exposureMode) {
    updateAutoStackParameters(false);
    checkEnabled();
  }
  if (code == codes.focusMode && (camIsSony() || camIsFuji())) checkEnabled();
}

// For example, a Canon at 0 mm: turning classic on removes the configuration overlay and shows
// "0mm", and turning it off brings the overlay back.
void FocusStackViewController::classicSettingChanged() {
  if (isViewLoaded()) oClassicStackView->setVisible(defaults().boolForKey("ClassicFocusStacking"));
  // The configuration shot serves the end-point way only.
  checkFocalLength();
}
