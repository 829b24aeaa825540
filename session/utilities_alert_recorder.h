#pragma once
// For tests (header only): a presenter that notes every alert that reaches the screen (thread, style, texts,
// modal or not) and answers a modal one once its session runs, and a non-modal one that does not take the keyboard
// or asks a question once it shows: the program's own alerts by pressing OK, or as
// `answer` decides; the platform's plain alerts by pressing their first (default) button, or as
// `answerPlatformAlert` decides. Other windows (popovers, panels) go to the screen unnoted.
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <QtWidgets/qtestsupport_widgets.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "platform/foundation/dispatch.h"
#include "session/utilities.h"
#include "widgets/jw_alert.h"
#include "widgets/sy_flat_button.h"

namespace session_testing {

struct ShownAlert {
  std::thread::id thread;
  uint64_t style = 0;
  std::string title;
  std::string message;
  std::string okText;
  std::string cancelText;  // empty when the alert has no cancel button
  bool helpButton = false;
  bool modal = false;
  bool passing = false;  // closes by itself after its time: nobody answers it
  bool whileReconnecting = false;  // shown while the program reconnected by itself (Utilities::reconnecting)
  QPointer<platform::Window> window;  // alerts let go of their windows once closed
};

class AlertRecorder : public platform::Presenter {
 public:
  // The test is over: an error shown without waiting that its answer left up goes with it, so that the next test
  // finds no window of this one (and says its own errors, which the same text still up would hold back).
  ~AlertRecorder() override {
    if (platform::isMainThread()) Utilities::closeErrorsShownWithoutWaiting();
  }

  // Answers a modal alert on the main thread inside its session; null presses OK.
  std::function<void(JW_Alert& alert, const ShownAlert& shown)> answer;
  // Answers a platform alert (platform/ui/alert.h) on the main thread inside its session, once its window is
  // active (so that keys typed into its field, Return and Escape reach it); null presses its first button.
  std::function<void(platform::Alert& alert, const ShownAlert& shown)> answerPlatformAlert;

  int runModal(platform::Window& window) override {
    if (!isAlert(window)) return Presenter::runModal(window);
    const ShownAlert shown = note(window, true);
    QTimer::singleShot(0, [this, &window, shown] {
      if (auto* alert = qobject_cast<JW_Alert*>(window.windowController())) {
        answerProgramAlert(*alert, shown);
      } else if (platform::Alert* plain = platform::Alert::alertOfWindow(&window)) {
        if (answerPlatformAlert) {
          // Until its own window has the focus: a window that belongs to another (its transient) counts as active
          // while that one has it, and keys would not reach the alert's shortcuts. An answer that finds it without
          // the focus fails by itself.
          (void)QTest::qWaitFor([&window] { return QGuiApplication::focusWindow() == window.windowHandle(); });
          answerPlatformAlert(*plain, shown);
        }
        else if (!plain->buttons().empty()) plain->buttons().front()->click();
      }
    });
    return Presenter::runModal(window);
  }

  // A non-modal alert that leaves the keyboard where it is (an error that only informs), or that asks a question
  // without waiting for its answer (one with a cancel button: the offer to load the previous session), is answered
  // as a modal one, a moment after it shows: a user reads it and closes it; left up, it would outlive the test. One
  // that closes by itself after its time is left to go so.
  void present(platform::Window& window, bool makeKey) override {
    if (isAlert(window)) {
      const ShownAlert shown = note(window, false);
      if ((!makeKey || !shown.cancelText.empty()) && !shown.passing)
        QTimer::singleShot(0, [this, target = QPointer<platform::Window>(&window), shown] {
          if (!target || !target->isVisible()) return;
          auto* alert = qobject_cast<JW_Alert*>(target->windowController());
          // A window that says a newer message by now (one window per kind) is answered for that one.
          if (!alert || (alert->oInformationTextField && alert->oInformationTextField->text().toStdString() != shown.message))
            return;
          answerProgramAlert(*alert, shown);
        });
    }
    Presenter::present(window, makeKey);
  }

  // Windows leave the screen here, a window that goes by itself among them: what it said by then is noted (the
  // window of the errors that go by themselves gathers a line per failure while it is up).
  void dismiss(platform::Window& window) override {
    auto* alert = qobject_cast<JW_Alert*>(window.windowController());
    if (alert && alert->dismissesItself() && alert->oInformationTextField) {
      std::lock_guard<std::mutex> lock(mutex_);
      dismissed_.push_back(alert->oInformationTextField->text().toStdString());
    }
    Presenter::dismiss(window);
  }

  std::vector<ShownAlert> shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }
  // What each window that went by itself said last, in the order they went.
  std::vector<std::string> dismissed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dismissed_;
  }
  size_t count() const { return count_.load(); }
  bool sawMessage(const std::string& message) const {
    for (const ShownAlert& a : shown())
      if (a.message == message) return true;
    return false;
  }

 private:
  void answerProgramAlert(JW_Alert& alert, const ShownAlert& shown) {
    if (answer) answer(alert, shown);
    else alert.okAction(alert.oOkButton);
  }

  static bool isAlert(platform::Window& window) {
    return qobject_cast<JW_Alert*>(window.windowController()) != nullptr || platform::Alert::alertOfWindow(&window) != nullptr;
  }

  ShownAlert note(platform::Window& window, bool modal) {
    ShownAlert a;
    a.thread = std::this_thread::get_id();
    a.modal = modal;
    a.window = &window;
    a.whileReconnecting = Utilities::reconnecting();
    if (auto* alert = qobject_cast<JW_Alert*>(window.windowController())) {
      a.style = alert->alertStyle();
      a.title = alert->oTitleTextField ? alert->oTitleTextField->text().toStdString() : std::string();
      a.message = alert->oInformationTextField ? alert->oInformationTextField->text().toStdString() : std::string();
      a.helpButton = alert->oHelpButton && !alert->oHelpButton->isHidden();
      a.passing = alert->dismissesItself();
      if (alert->oOkButton) a.okText = alert->oOkButton->title().toStdString();
      if (alert->oCancelButton && !alert->oCancelButton->isHidden())
        a.cancelText = alert->oCancelButton->title().toStdString();
    } else if (platform::Alert* plain = platform::Alert::alertOfWindow(&window)) {
      a.title = plain->messageText().toStdString();
      a.message = plain->informativeText().toStdString();
      const std::vector<QPushButton*>& buttons = plain->buttons();
      if (!buttons.empty()) a.okText = buttons.front()->text().toStdString();
      if (buttons.size() > 1) a.cancelText = buttons[1]->text().toStdString();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(a);
    count_ = shown_.size();
    return a;
  }

  mutable std::mutex mutex_;
  std::vector<ShownAlert> shown_;
  std::vector<std::string> dismissed_;
  std::atomic<size_t> count_{0};
};

}  // namespace session_testing
