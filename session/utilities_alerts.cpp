// The alerts of Utilities.
#include <QCoreApplication>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <set>
#include <string>

#include "engine/link/link.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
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

// A message shown without waiting that the user has not read yet: `read` runs (main thread) once its window was
// closed by the user (true), or let go unread (false: the application ended, a test's teardown).
struct UnreadMessage {
  std::string title;
  std::string message;
  std::function<void(bool read)> read;
  // Asked when its turn comes: a message no longer true by then is not said (none: always true).
  std::function<bool()> stillTrue;
};

// The one window of each kind (warning, information, error) shown without waiting, while it is up, and the messages
// of its kind waiting their turn. One window at a time per kind: a dropped link fails every queued download, each
// under its own file name, and a window each would pile up on the user during a storm. A later message waits in
// line rather than taking the place of the one on screen (a notice that pictures were not saved, replaced unread,
// would never be read); the window's button says how many wait and shows the next. Kinds apart: an information
// never takes the place of an error the user still has to read, nor an error that of the end of a run.
struct ShownKind {
  std::shared_ptr<JW_Alert> alert;
  UnreadMessage onScreen;
  std::deque<UnreadMessage> waiting;
};

// Held apart from the program's statics, which would destroy the windows after the application has gone (and take
// the program down with them): the application's end lets them go (closeWithTheApplication).
ShownKind& shownWithoutWaiting(AlertStyle style) {
  static ShownKind* const kinds = new ShownKind[3];
  return kinds[style];
}

void letGoUnread(UnreadMessage& message) {
  auto read = std::move(message.read);
  message.read = nullptr;
  if (read) read(false);
}

// Every message of the kind let go unread, and its window closed (main thread).
void closeKind(AlertStyle style) {
  ShownKind& kind = shownWithoutWaiting(style);
  // Taken out first: its button's block looks it up.
  std::shared_ptr<JW_Alert> up;
  up.swap(kind.alert);
  UnreadMessage onScreen = std::move(kind.onScreen);
  kind.onScreen = {};
  std::deque<UnreadMessage> waiting;
  waiting.swap(kind.waiting);
  if (up && up->isWindowLoaded() && up->window()->isVisible()) up->okAction(up->oOkButton);
  letGoUnread(onScreen);
  for (UnreadMessage& message : waiting) letGoUnread(message);
}

// The windows are the application's: they go with it, before it is gone.
void closeWithTheApplication() {
  static const bool registered = (qAddPostRoutine(Utilities::closeErrorsShownWithoutWaiting), true);
  (void)registered;
}

// The window of that kind shown without waiting, when it is still on screen.
JW_Alert* windowUpWithoutWaiting(AlertStyle style) {
  ShownKind& kind = shownWithoutWaiting(style);
  if (!kind.alert) return nullptr;
  if (kind.alert->isWindowLoaded() && kind.alert->window()->isVisible()) return kind.alert.get();
  // A window hidden without its button is no longer on screen: its message was not read.
  kind.alert.reset();
  letGoUnread(kind.onScreen);
  kind.onScreen = {};
  return nullptr;
}

bool upWithoutWaitingSaying(AlertStyle style, const std::string& title, const std::string& message) {
  JW_Alert* up = windowUpWithoutWaiting(style);
  return up && up->oInformationTextField && up->oInformationTextField->text().toStdString() == message &&
         up->oTitleTextField && up->oTitleTextField->text().toStdString() == title;
}

// "OK" on the last message; "Next (2)" while two more wait.
QString buttonTextFor(size_t waiting) {
  return waiting ? QStringLiteral("Next (%1)").arg(waiting) : QStringLiteral("OK");
}

// `window` moved off the error window where they meet: below it where the screen has room, else above.
void moveClearOf(QWidget* window, QWidget* errorWindow) {
  const QRect errorFrame = errorWindow->frameGeometry();
  const QRect frame = window->frameGeometry();
  if (frame.intersects(errorFrame)) {
    constexpr int kGap = 8;
    const QRect screen = errorWindow->screen() ? errorWindow->screen()->availableGeometry() : QRect();
    int top = errorFrame.bottom() + 1 + kGap;
    if (!screen.isNull() && top + frame.height() > screen.bottom() + 1) top = errorFrame.top() - kGap - frame.height();
    window->move(frame.left(), top);
  }
}

// An information or a warning never covers an error shown without waiting (a notice of pictures not saved): it
// opens beside the error, below it where the screen has room, else above, and the error stays in front.
void keepClearOfError(AlertStyle style) {
  if (style == kErrorStyle) return;
  JW_Alert* error = windowUpWithoutWaiting(kErrorStyle);
  JW_Alert* opened = windowUpWithoutWaiting(style);
  if (!error || !opened) return;
  moveClearOf(opened->window(), error->window());
  error->window()->raise();
}

void showNextWithoutWaiting(AlertStyle style);

// Opens the kind's window on the first message in line that is still true (main thread, none up).
void openWithoutWaiting(AlertStyle style) {
  ShownKind& kind = shownWithoutWaiting(style);
  while (!kind.waiting.empty() && kind.waiting.front().stillTrue && !kind.waiting.front().stillTrue()) {
    UnreadMessage gone = std::move(kind.waiting.front());
    kind.waiting.pop_front();
    // Nothing to read any more: as good as read.
    if (gone.read) gone.read(true);
  }
  if (kind.waiting.empty()) return;
  kind.onScreen = std::move(kind.waiting.front());
  kind.waiting.pop_front();
  auto alert = makeAlert(style, kind.onScreen.title, kind.onScreen.message);
  // Held while up; its button (or closing the window, which answers with it) lets it go, counts its message read,
  // and brings up the next one in line once this window has closed.
  std::weak_ptr<JW_Alert> weak = alert;
  alert->setOkButtonText(buttonTextFor(kind.waiting.size()), [weak, style](QObject*) {
    ShownKind& shown = shownWithoutWaiting(style);
    if (!shown.alert || shown.alert != weak.lock()) return;
    shown.alert.reset();
    UnreadMessage read = std::move(shown.onScreen);
    shown.onScreen = {};
    if (read.read) read.read(true);
    if (!shown.waiting.empty())
      QTimer::singleShot(0, QCoreApplication::instance(), [style] { showNextWithoutWaiting(style); });
  });
  kind.alert = alert;
  closeWithTheApplication();
  alert->showNonModal(false);
  keepClearOfError(style);
}

void showNextWithoutWaiting(AlertStyle style) {
  if (!windowUpWithoutWaiting(style)) openWithoutWaiting(style);
}

// Shows the message in the window of its kind that is shown without waiting (main thread). While one is up, the
// message waits its turn behind it; the same message, up or waiting, says nothing new (`read` then runs with it).
// The window leaves the keyboard and the clicks with the window in front, and the call returns at once.
void showWithoutWaiting(AlertStyle style, const std::string& title, const std::string& message,
                        std::function<void(bool read)> read = nullptr, std::function<bool()> stillTrue = nullptr) {
  ShownKind& kind = shownWithoutWaiting(style);
  const auto same = [&](UnreadMessage& m) {
    if (m.title != title || m.message != message) return false;
    if (read) m.read = [first = std::move(m.read), read](bool r) {
      if (first) first(r);
      read(r);
    };
    return true;
  };
  if (upWithoutWaitingSaying(style, title, message) && same(kind.onScreen)) return;
  for (UnreadMessage& waiting : kind.waiting)
    if (same(waiting)) return;
  kind.waiting.push_back({title, message, std::move(read), std::move(stillTrue)});
  if (JW_Alert* up = windowUpWithoutWaiting(style)) {
    if (up->oOkButton) up->oOkButton->setTitle(buttonTextFor(kind.waiting.size()));
    return;
  }
  openWithoutWaiting(style);
}

bool errorOnScreen(const std::string& message) {
  return modalErrorsOnScreen().count(message) || upWithoutWaitingSaying(kErrorStyle, "Error", message);
}

// --- failures that go by themselves ---

std::atomic<bool>& reconnectingNow() {
  static std::atomic<bool> reconnecting{false};
  return reconnecting;
}

// The one window of the errors that go by themselves, while it is up, and the lines it says. Held by its dismissal
// (the time source keeps it until then), not here: gone from the screen, it is let go.
struct PassingWindow {
  std::weak_ptr<JW_Alert> alert;
  std::vector<std::string> lines;
};

PassingWindow& passingWindow() {
  static PassingWindow* const window = new PassingWindow;
  return *window;
}

// Lines it says at most: the first (what went first, as a rule the lost link) and the latest.
constexpr size_t kPassingLinesAtMost = 4;

JW_Alert* passingWindowUp() {
  PassingWindow& passing = passingWindow();
  const std::shared_ptr<JW_Alert> up = passing.alert.lock();
  if (up && up->isWindowLoaded() && up->window()->isVisible()) return up.get();
  passing.alert.reset();
  passing.lines.clear();
  return nullptr;
}

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Says `message` for `seconds` (main thread): in a window of its own when none is up, else as a line of the one up
// (the same line once), which then stays its time from now (a line said again has had its time). Never a line of
// windows: whatever one lost link broke is said together, and gone together, without a click. It leaves the keyboard
// with the window in front (the camera window of a session starting again takes the space bar), and opens clear of
// an error that stays.
void showPassing(const std::string& message, double seconds) {
  PassingWindow& passing = passingWindow();
  if (JW_Alert* up = passingWindowUp()) {
    // Said already: it has had its time.
    if (std::find(passing.lines.begin(), passing.lines.end(), message) != passing.lines.end()) return;
    if (passing.lines.size() == kPassingLinesAtMost) passing.lines.erase(passing.lines.begin() + 1);
    passing.lines.push_back(message);
    up->setInformationText(QString::fromStdString(joinedLines(passing.lines)));
    up->dismissAfter(seconds);
    return;
  }
  auto alert = makeAlert(kErrorStyle, "Error", message);
  passing.alert = alert;
  passing.lines = {message};
  closeWithTheApplication();
  alert->dismissAfter(seconds);
  alert->showNonModal(false);
  if (JW_Alert* error = windowUpWithoutWaiting(kErrorStyle)) moveClearOf(alert->window(), error->window());
}

void closePassingWindow() {
  if (JW_Alert* up = passingWindowUp()) up->okAction(up->oOkButton);
  passingWindow().alert.reset();
  passingWindow().lines.clear();
}

// An error shown without waiting, on the main thread: one that goes by itself while failures pass (unless whoever
// said it must hear that it was read), else in the window of the errors that stay.
void sayErrorWithoutWaiting(const std::string& message, std::function<void(bool read)> read,
                            std::function<bool()> stillTrue) {
  if (!read && Utilities::failuresPassNow()) {
    if (!stillTrue || stillTrue()) showPassing(message, Utilities::kPassingErrorSeconds);
    return;
  }
  // Up as a modal error: read there.
  if (modalErrorsOnScreen().count(message)) {
    if (read) read(true);
    return;
  }
  showWithoutWaiting(kErrorStyle, "Error", message, std::move(read), std::move(stillTrue));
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
  if (failuresPassNow()) {
    showPassing(message, kPassingErrorSeconds);
    return;
  }
  if (errorOnScreen(message)) return;
  modalErrorsOnScreen().insert(message);
  auto alert = makeAlert(kErrorStyle, "Error", message);
  if (!helpMessage.empty()) alert->setHelpText(QString::fromStdString(helpMessage));
  // Modal: back once it is closed, or at once from a main-queue block (it comes up from an event of its own).
  alert->showOutsideQueueBlocks([message] { modalErrorsOnScreen().erase(message); });
}

void Utilities::showErrorMessage(const std::string& message, std::function<void()> then) {
  if (handedToMainQueue([message, then] { showErrorMessage(message, then); })) return;
  // Said in passing: nothing to wait for.
  const bool passing = failuresPassNow();
  if (passing) showPassing(message, kPassingErrorSeconds);
  if (passing || errorOnScreen(message)) {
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
  showErrorMessageWithoutWaiting(message, std::function<void(bool)>());
}

void Utilities::showErrorMessageWithoutWaiting(const std::string& message, std::function<void(bool read)> read) {
  if (handedToMainQueue([message, read] { sayErrorWithoutWaiting(message, read, nullptr); })) return;
  sayErrorWithoutWaiting(message, std::move(read), nullptr);
}

void Utilities::showErrorMessageWithoutWaiting(const std::string& message, uint16_t errorCode) {
  showErrorMessageWithoutWaiting(PtpErrors::appendString(message + " ", errorCode));
}

void Utilities::showErrorMessageWithoutWaiting(const std::string& message, uint16_t errorCode,
                                               std::function<bool()> stillTrue) {
  const std::string text = PtpErrors::appendString(message + " ", errorCode);
  if (handedToMainQueue([text, stillTrue] { sayErrorWithoutWaiting(text, nullptr, stillTrue); })) return;
  sayErrorWithoutWaiting(text, nullptr, std::move(stillTrue));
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
  for (AlertStyle style : {kWarningStyle, kInfoStyle, kErrorStyle}) closeKind(style);
  closePassingWindow();
}

void Utilities::showAndDismissErrorMessage(const std::string& message, double delay) {
  // Widgets live on the main thread; a caller elsewhere is handed over rather than allowed to touch them.
  if (handedToMainQueue([message, delay] { showAndDismissErrorMessage(message, delay); })) return;
  showPassing(message, delay);
}

void Utilities::setReconnecting(bool reconnecting) { reconnectingNow() = reconnecting; }

bool Utilities::reconnecting() { return reconnectingNow(); }

bool Utilities::failuresPassNow() {
  if (!platform::defaults().boolForKey("AutoReconnect")) return false;
  if (reconnectingNow()) return true;
  // A read or write on the link of a session whose window is open (its gate was opened) has failed: the event poll's
  // failure is on its way to the connection view. A first connection's session start that fails is no lost link.
  return currentConnectionStatus() == kConnectionStatusCameraConnected && CameraController::eventGate() &&
         linkIsBroken();
}
