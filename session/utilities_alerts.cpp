// The alerts of Utilities.
#include <QString>
#include <functional>
#include <set>
#include <string>

#include "platform/foundation/dispatch.h"
#include "session/ptp_errors.h"
#include "session/utilities.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "widgets/jw_alert.h"
#include "widgets/sy_flat_button.h"

namespace {

enum AlertStyle : uint64_t { kWarningStyle = 0, kInfoStyle = 1, kErrorStyle = 2 };

// How long a self-dismissing information stays up: long enough to read a line, as the connection view's
// self-dismissing errors do.
constexpr double kInfoAutoDismissSeconds = 3.0;

std::shared_ptr<JW_Alert> makeAlert(AlertStyle style, const std::string& title, const std::string& message) {
  auto alert = JW_Alert::jwAlertWithStyle(style);
  alert->setTitleText(QString::fromStdString(title));
  alert->setInformationText(QString::fromStdString(message));
  return alert;
}

// Off the main thread: queues `call` on the main queue and answers true, so the caller returns at once.
template <class F>
bool handedToMainQueue(F call) {
  if (platform::isMainThread()) return false;
  platform::mainQueue().async(std::move(call));
  return true;
}

// The errors on screen, by text (main thread only): modal ones from the call until their session is over (one
// handed over waits for those before it), those shown without waiting while their window is up. The same error while it is on screen says nothing new: a dropped link fails
// every queued thumbnail, and an alert each held the main thread (and the reconnect) for minutes.
std::set<std::string>& modalErrorsOnScreen() {
  static std::set<std::string> texts;
  return texts;
}

// The one window of each kind (warning, information, error) shown without waiting, while it is up. One at a time
// per kind: a dropped link fails every queued download, each under its own file name, and a window each would pile
// up on the user (and in memory) during a storm. Kinds apart: an information never takes the place of an error the
// user still has to read, nor an error that of the end of a run.
std::shared_ptr<JW_Alert>& shownWithoutWaiting(AlertStyle style) {
  static std::shared_ptr<JW_Alert> alerts[3];
  return alerts[style];
}

// The window of that kind shown without waiting, when it is still on screen.
JW_Alert* windowUpWithoutWaiting(AlertStyle style) {
  auto& up = shownWithoutWaiting(style);
  if (!up) return nullptr;
  // A window hidden without its button (closed with the rest at the end) is no longer on screen.
  if (up->isWindowLoaded() && up->window()->isVisible()) return up.get();
  up.reset();
  return nullptr;
}

bool upWithoutWaitingSaying(AlertStyle style, const std::string& title, const std::string& message) {
  JW_Alert* up = windowUpWithoutWaiting(style);
  return up && up->oInformationTextField && up->oInformationTextField->text().toStdString() == message &&
         up->oTitleTextField && up->oTitleTextField->text().toStdString() == title;
}

// Shows the message in the window of its kind that is shown without waiting (main thread). While one is up, it says
// the newest message, brought forward, instead of a second window opening beside it; the same message says nothing
// new. The window leaves the keyboard and the clicks with the window in front, and the call returns at once.
void showWithoutWaiting(AlertStyle style, const std::string& title, const std::string& message) {
  if (upWithoutWaitingSaying(style, title, message)) return;
  if (JW_Alert* up = windowUpWithoutWaiting(style)) {
    up->setTitleText(QString::fromStdString(title));
    up->setInformationText(QString::fromStdString(message));
    platform::currentPresenter().present(*up->window(), false);
    return;
  }
  auto alert = makeAlert(style, title, message);
  // Held while up; its button (or closing the window, which answers with it) lets it go.
  std::weak_ptr<JW_Alert> weak = alert;
  alert->setOkButtonText(QStringLiteral("OK"), [weak, style](QObject*) {
    auto& up = shownWithoutWaiting(style);
    if (up && up == weak.lock()) up.reset();
  });
  shownWithoutWaiting(style) = alert;
  alert->showNonModal(false);
}

bool errorOnScreen(const std::string& message) {
  return modalErrorsOnScreen().count(message) || upWithoutWaitingSaying(kErrorStyle, "Error", message);
}

}  // namespace

void Utilities::showWarningMessage(const std::string& message) {
  if (handedToMainQueue([message] { showWarningMessage(message); })) return;
  makeAlert(kWarningStyle, "Warning", message)->showOutsideQueueBlocks();
}

void Utilities::showInfoMessage(const std::string& message, const std::string& title) {
  showInfoMessage(message, title, false);
}

void Utilities::showInfoMessage(const std::string& message, const std::string& title, bool autoDismiss) {
  if (handedToMainQueue([message, title, autoDismiss] { showInfoMessage(message, title, autoDismiss); })) return;
  auto alert = makeAlert(kInfoStyle, title, message);
  // A self-dismissing note must not hold the main thread in a modal session the user did not ask to end.
  if (autoDismiss) alert->showAndDismiss(kInfoAutoDismissSeconds);
  else alert->showOutsideQueueBlocks();
}

void Utilities::showErrorMessage(const std::string& message) { showErrorMessage(message, std::string()); }

void Utilities::showErrorMessage(const std::string& message, const std::string& helpMessage) {
  if (handedToMainQueue([message, helpMessage] { showErrorMessage(message, helpMessage); })) return;
  if (errorOnScreen(message)) return;
  modalErrorsOnScreen().insert(message);
  auto alert = makeAlert(kErrorStyle, "Error", message);
  if (!helpMessage.empty()) alert->setHelpText(QString::fromStdString(helpMessage));
  // Modal: back once it is closed, or at once from a main-queue block (it comes up from an event of its own).
  alert->showOutsideQueueBlocks([message] { modalErrorsOnScreen().erase(message); });
}

void Utilities::showErrorMessage(const std::string& message, std::function<void()> then) {
  if (handedToMainQueue([message, then] { showErrorMessage(message, then); })) return;
  if (errorOnScreen(message)) {
    if (then) then();
    return;
  }
  modalErrorsOnScreen().insert(message);
  makeAlert(kErrorStyle, "Error", message)->showOutsideQueueBlocks([message, then] {
    modalErrorsOnScreen().erase(message);
    if (then) then();
  });
}

void Utilities::showErrorMessage(const std::string& message, uint16_t errorCode) {
  showErrorMessage(PtpErrors::appendString(message + " ", errorCode));
}

void Utilities::showErrorMessageWithoutWaiting(const std::string& message) {
  if (handedToMainQueue([message] { showErrorMessageWithoutWaiting(message); })) return;
  if (errorOnScreen(message)) return;
  showWithoutWaiting(kErrorStyle, "Error", message);
}

void Utilities::showErrorMessageWithoutWaiting(const std::string& message, uint16_t errorCode) {
  showErrorMessageWithoutWaiting(PtpErrors::appendString(message + " ", errorCode));
}

void Utilities::showInfoMessageWithoutWaiting(const std::string& message, const std::string& title) {
  if (handedToMainQueue([message, title] { showInfoMessageWithoutWaiting(message, title); })) return;
  showWithoutWaiting(kInfoStyle, title, message);
}

void Utilities::showWarningMessageWithoutWaiting(const std::string& message) {
  if (handedToMainQueue([message] { showWarningMessageWithoutWaiting(message); })) return;
  showWithoutWaiting(kWarningStyle, "Warning", message);
}

void Utilities::closeErrorsShownWithoutWaiting() {
  for (AlertStyle style : {kWarningStyle, kInfoStyle, kErrorStyle}) {
    // Taken out first: its button's block looks it up.
    std::shared_ptr<JW_Alert> up;
    up.swap(shownWithoutWaiting(style));
    if (up && up->isWindowLoaded() && up->window()->isVisible()) up->okAction(up->oOkButton);
  }
}

void Utilities::showAndDismissErrorMessage(const std::string& message, double delay) {
  // Widgets live on the main thread; a caller elsewhere is handed over rather than allowed to touch them.
  if (handedToMainQueue([message, delay] { showAndDismissErrorMessage(message, delay); })) return;
  makeAlert(kErrorStyle, "Error", message)->showAndDismiss(delay);
}
