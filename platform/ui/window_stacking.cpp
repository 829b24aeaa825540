#include "platform/ui/window_stacking.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "platform/ui/window.h"

namespace platform {
namespace {

// Watches the whole application for program windows that open or come forward, and shows the windows kept above
// them again over them.
class AboveKeeper : public QObject {
 public:
  static AboveKeeper& shared() {
    // Never destroyed: it outlives the application object, whose filters it must not touch on the way out.
    static AboveKeeper* keeper = new AboveKeeper();
    return *keeper;
  }

  void keep(QWidget* window) {
    if (!window) return;
    if (!installed_ && qApp) {
      qApp->installEventFilter(this);
      installed_ = true;
    }
    prune();
    if (!isKept(window)) kept_.emplace_back(window);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::WindowActivate) return false;
    if (!watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!isProgramWindow(window) || isKept(window)) return false;
    const bool opened = event->type() == QEvent::Show;
    // Once the event is over: the window is on its way to the screen, and the kept ones follow it there, in that
    // order (the window manager stacks what it maps last on top).
    QTimer::singleShot(0, this, [this, over = QPointer<QWidget>(window), opened] {
      if (over && over->isVisible()) bringAbove(over, opened);
    });
    return false;
  }

 private:
  bool isKept(const QWidget* window) const {
    return std::any_of(kept_.begin(), kept_.end(), [window](const QPointer<QWidget>& k) { return k == window; });
  }

  void prune() {
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [](const QPointer<QWidget>& k) { return k.isNull(); }),
                kept_.end());
  }

  void bringAbove(QWidget* over, bool opened) {
    prune();
    QWindow* overHandle = over->windowHandle();
    if (!overHandle) return;
    const bool wasActive = QApplication::activeWindow() == over;
    // Back to front as they stand, the modal ones last: their order among themselves stays, and the one that takes
    // the input ends on top.
    std::vector<QWidget*> order = Window::orderedWindows();
    std::reverse(order.begin(), order.end());
    std::stable_partition(order.begin(), order.end(), [](QWidget* w) { return !w->isModal(); });
    bool shownAgain = false;
    for (QWidget* window : order) {
      if (!isKept(window) || !window->isVisible() || !window->windowHandle()) continue;
      // Its transient already: the window manager keeps it above.
      if (window->windowHandle()->transientParent() == overHandle) continue;
      showAgainAbove(window, overHandle, opened);
      shownAgain = true;
    }
    // Brought forward by the user, it keeps the keyboard (a window system that activates every window it shows
    // gave it to the one shown again).
    if (shownAgain && !opened && wasActive) over->activateWindow();
  }

  // Shown again: a window manager stacks a window it maps above the others, and keeps a transient above its window;
  // moving it up in the stack is a request that window managers are free to refuse (and do, for a window that
  // does not have the keyboard).
  static void showAgainAbove(QWidget* window, QWindow* over, bool opened) {
    const bool withoutActivating = window->testAttribute(Qt::WA_ShowWithoutActivating);
    if (!opened) window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->windowHandle()->setTransientParent(over);
    window->hide();
    window->show();
    if (!opened) window->setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
  }

  std::vector<QPointer<QWidget>> kept_;
  bool installed_ = false;
};

}  // namespace

void keepAboveProgramWindows(QWidget* window) { AboveKeeper::shared().keep(window); }

bool isProgramWindow(const QWidget* window) {
  return isRealWindow(window) && window->windowType() == Qt::Window &&
         !(window->windowFlags() & Qt::FramelessWindowHint);
}

}  // namespace platform
