#include "app/windows/tether_window_controller.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <cstring>

#include "app/windows/app_delegate.h"
#include "app/windows/app_notifications.h"
#include "app/windows/pictures_not_saved.h"
#include "app/windows/status_bar_view_controller.h"
#include "app/windows/window_notifications.h"
#include "engine/ptp/vendor_state.h"
#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/color_controls.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/notification_names.h"
#include "session/ptp_object_info_class.h"
#include "session/utilities.h"
#include "session/object_record_values.h"
#include "ui_TetherWindow.h"
#include "widgets/jw_alert.h"
#include "widgets/sy_flat_button.h"
#include "widgets/yrk_spinning_progress_indicator.h"

VX_INTERFACE_FILE("TetherWindow", Ui::TetherWindow);

namespace {

using window_notifications::kNikonShotsAvailable;

// Whether a download-error alert is up, and that alert while it is up. Main thread only. Held apart from the
// program's statics, which would destroy its window after the application has gone (and take the program down
// with it): its button lets it go, and so does the application's end.
bool g_downloadErrorShown = false;
std::shared_ptr<JW_Alert>& downloadErrorAlert() {
  static auto* const alert = new std::shared_ptr<JW_Alert>();
  return *alert;
}

void letDownloadErrorGo() {
  g_downloadErrorShown = false;
  downloadErrorAlert().reset();
}

using window_notifications::post;

}  // namespace

// --- the view --------------------------------------------------------------------------------------------------

TetherViewController::TetherViewController(TetherWindowController* parentWindowController)
    : platform::ViewController(QStringLiteral("TetherWindow")), oParentWindowController(parentWindowController) {}

TetherViewController::~TetherViewController() {
  mNotSavedWatcher.reset();
  mObserverGuard.close();
  *mAlive = false;
  for (const platform::ObserverToken& token : mObservers) platform::NotificationCenter::defaultCenter().removeObserver(token);
  mStatusBarViewController.reset();
}

void TetherViewController::onMain(std::function<void()> block) {
  platform::mainQueue().async([alive = mAlive, block = std::move(block)] {
    if (*alive) block();
  });
}

void TetherViewController::viewDidLoad() {
  oStatusBarParentView = outlet<QWidget>("oStatusBarParentView");
  oTransferingLabel = outlet<QLabel>("oTransferingLabel");
  oProgressIndicator = outlet<YRKSpinningProgressIndicator>("oProgressIndicator");
  oSettingsButton = outlet<SYFlatButton>("oSettingsButton");
  if (oSettingsButton) {
    oSettingsButton->setImage(VorlaxentStyleKit::imageOfGearWithSize(platform::Size{24, 24}));
    oSettingsButton->setAction([this](SYFlatButton*) {
      if (oParentWindowController) oParentWindowController->settingsAction();
    });
  }
  if (oProgressIndicator) oProgressIndicator->hide();
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  mObservers.push_back(center.addObserverForName(kVorlaxentConnectionStatusNotification, nullptr,
                                                 mObserverGuard.wrap([this](const platform::Notification& n) { connectionStatusChangedNotification(n); })));
  mObservers.push_back(center.addObserverForName(kNewObjectNotification, nullptr,
                                                 mObserverGuard.wrap([this](const platform::Notification& n) { newObjectNotification(n); })));
  // A picture whose image is still owed (refused by a busy camera, or left by a dropped link or an earlier run) is
  // asked for again by the session under this name.
  mObservers.push_back(center.addObserverForName(kDownloadImageInBackgroundNotification, nullptr,
                                                 mObserverGuard.wrap([this](const platform::Notification& n) { newObjectNotification(n); })));
  // An object whose download a dropped link cut is asked for again (it is announced once).
  mObservers.push_back(center.addObserverForName(kObjectAskedAgainNotification, nullptr,
                                                 mObserverGuard.wrap([this](const platform::Notification& n) { newObjectNotification(n); })));
  mStatusBarViewController = std::make_unique<StatusBarViewController>();
  embedView(oStatusBarParentView, mStatusBarViewController->view());
  // The window's own line says how many pictures wait to be saved, larger than the bar would.
  mStatusBarViewController->setShowsPicturesNotSaved(false);
  mNotSavedWatcher = std::make_unique<pictures_not_saved::Watcher>(
      [this](const std::vector<CameraController::ImageNotSaved>& pictures) {
        mPicturesNotSaved = pictures.size();
        if (mDownloadsRunning == 0) showIdle();
      });
  if (oProgressIndicator) {
    // The indicator draws at full brightness on the dark window.
    platform::ColorControls controls;
    controls.brightness = 1;
    oProgressIndicator->setGraphicsEffect(new platform::ColorControlsEffect(controls));
  }
  sessionStarted();
}

void TetherViewController::sessionStarted() {
  post(kSdCardWebEnabledToggledNotification, platform::Value(false));
  openCameraEventGate();
  if (camIsNikon()) post("JW_" + std::to_string(kNikonShotsAvailable));
}

void TetherViewController::connectionStatusChangedNotification(const platform::Notification& notification) {
  if (Utilities::connectionStatusForInteger(notification.object.toInteger()) == kConnectionStatusCameraConnected) return;
  onMain([this] {
    if (oParentWindowController) oParentWindowController->close();
  });
}

void TetherViewController::newObjectNotification(const platform::Notification& notification) {
  downloadObject(notification.object.object<PtpObjectInfoClass>());
}

void TetherViewController::downloadObject(std::shared_ptr<const PtpObjectInfoClass> object) {
  if (!object || formatIsMovie(object->objectFormat())) return;
  // The label and the count change on the main queue; the download itself needs nothing from it and starts at
  // once, so that a burst does not leave the link idle while the main loop gets round to each picture. The
  // count's hop is queued before the download can end, so it is up before the end takes it down.
  if (platform::isMainThread()) showTransferring(object);
  else onMain([this, object] { showTransferring(object); });
  startDownload(object);
}

void TetherViewController::showTransferring(const std::shared_ptr<const PtpObjectInfoClass>& object) {
  const PtpObjectInfoStruct& record = *object->origObjectInfo();
  const std::string name = object_record::fileNameOf(record);
  if (oTransferingLabel) oTransferingLabel->setText(QStringLiteral("Transferring %1").arg(QString::fromStdString(name)));
  if (oProgressIndicator) {
    oProgressIndicator->show();
    oProgressIndicator->startAnimation();
  }
  ++mDownloadsRunning;
}

void TetherViewController::startDownload(std::shared_ptr<const PtpObjectInfoClass> object) {
  const PtpObjectInfoStruct record = *object->origObjectInfo();
  const std::string name = object_record::fileNameOf(record);
  platform::globalQueue().async([this, alive = mAlive, object, record, name] {
    // Owed from here on: a refusal is asked again in this connection, a failure after the next reconnect.
    CameraController::instance().imageWanted(record);
    ObjCacheWriteFailure notWritten;
    const bool saved =
        CameraController::instance().downloadImageToSaveFolder(*object, false, false, false, &notWritten);
    // Only a picture that reached the save folder belongs to the session: a failed one stays owed. One whose file
    // was not written is said by the session, once for its cause, and lands once the folder takes files again.
    if (saved) CameraController::instance().addObjectToSession(&record);
    else if (notWritten.error == 0) showDownloadError("Failed to download image: " + name);
    platform::mainQueue().async([this, alive] {
      if (!*alive) return;
      if (--mDownloadsRunning > 0) return;
      showIdle();
      if (oProgressIndicator) {
        oProgressIndicator->stopAnimation();
        oProgressIndicator->hide();
      }
    });
  });
}

void TetherViewController::showIdle() {
  if (!oTransferingLabel) return;
  oTransferingLabel->setText(mPicturesNotSaved > 0
                                 ? QString::fromStdString(pictures_not_saved::waitingText(mPicturesNotSaved))
                                 : QStringLiteral("Idle"));
}

void TetherViewController::showDownloadError(const std::string& message) {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([message] { showDownloadError(message); });
    return;
  }
  // While failures go by themselves (the program reconnects by itself), this one does too, with the others.
  if (Utilities::failuresPassNow()) {
    Utilities::showAndDismissErrorMessage(message, Utilities::kPassingErrorSeconds);
    return;
  }
  if (g_downloadErrorShown) return;
  g_downloadErrorShown = true;
  std::shared_ptr<JW_Alert> alert = JW_Alert::jwAlertWithStyle(2);
  alert->setTitleText(QStringLiteral("Error"));
  alert->setInformationText(QString::fromStdString(message));
  alert->setOkButtonText(QStringLiteral("OK"), [](QObject*) { letDownloadErrorGo(); });
  downloadErrorAlert() = alert;
  static const bool goesWithTheApplication = (qAddPostRoutine(letDownloadErrorGo), true);
  (void)goesWithTheApplication;
  alert->showNonModal();
}

bool TetherViewController::isDownloadErrorShown() { return g_downloadErrorShown; }

// --- the window ------------------------------------------------------------------------------------------------

TetherWindowController::TetherWindowController() : DocumentWindowController(QString()) {
  setFrameAutosaveName(QStringLiteral("TetherWindow"));
}

TetherWindowController* TetherWindowController::createAndShowWindow() {
  return createAndShow<TetherWindowController>(true);
}

TetherViewController* TetherWindowController::tetherViewController() const {
  return qobject_cast<TetherViewController*>(contentViewController());
}

void TetherWindowController::windowDidLoad() {
  reportCameraWindowShown(window());
  installContentViewController(new TetherViewController(this), QSize(620, 0));
  CameraController::instance().continueSession();
}

void TetherWindowController::settingsAction() { AppDelegate::showSettingsWindow(); }

void TetherWindowController::sessionRestarted() { openCameraEventGate(); }
