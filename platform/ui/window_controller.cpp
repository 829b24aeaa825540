/*
 * Builds the window lazily: window() calls makeWindow, links the window back to this controller,
 * then runs windowDidLoad. showWindow places a window that is not yet visible (at its saved place,
 * else cascaded), starts saving its place, then presents it. setContentViewController deletes any
 * previous content controller and puts the new one's view into a margin-free layout of the content
 * view.
 */
#include "platform/ui/window_controller.h"

#include <QLayout>
#include <QVBoxLayout>

#include "platform/ui/view_controller.h"

#include "platform/ui/interface_file.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "platform/ui/window_placement.h"

namespace platform {

WindowController::WindowController(QString windowNibName)
    : nibName_(std::move(windowNibName)), autosaveName_(nibName_) {}

WindowController::~WindowController() {
  if (window_) {
    // The link is cleared first, so the window being deleted no longer points back at this
    // controller.
    window_->setWindowController(nullptr);
    delete window_;
  }
}

Window* WindowController::window() {
  // loading_ makes a call to window() made during makeWindow or awakeLoadedObjects return null
  // instead of building a second window.
  if (!window_ && !loading_) {
    loading_ = true;
    window_ = makeWindow();
    if (window_) window_->setWindowController(this);
    loading_ = false;
    // Runs only after loading_ is cleared, so window() returns the new window inside
    // windowDidLoad.
    if (window_) windowDidLoad();
  }
  return window_;
}

Window* WindowController::makeWindow() {
  auto* window = new Window(false);
  if (!nibName_.isEmpty() && hasInterfaceFile(nibName_)) {
    loadInterfaceFile(nibName_, window->contentView());
    // The controller owns the file, and is woken after what it loaded, before windowDidLoad.
    awakeLoadedObjects(this);
  }
  return window;
}

void WindowController::showWindow() {
  Window* w = window();
  if (!w) return;
  // A window already on screen stays where it is; keepWindowPlace adds no second keeper under the
  // same name.
  if (!w->isVisible()) {
    placeWindow(w, autosaveName_);
    keepWindowPlace(w, autosaveName_);
  }
  currentPresenter().present(*w, true);
}

ViewController* WindowController::contentViewController() const { return contentViewController_; }

void WindowController::setContentViewController(ViewController* controller) {
  if (controller == contentViewController_) return;
  Window* w = window();
  if (!w) return;
  QWidget* host = w->contentView();
  if (contentViewController_) {
    ViewController* old = contentViewController_;
    // Cleared before the delete, so contentViewController() already returns null while the old
    // controller is destroyed.
    contentViewController_ = nullptr;
    delete old;  // its view goes with it
  }
  contentViewController_ = controller;
  if (!controller) return;
  controller->setParent(this);
  QWidget* view = controller->view();
  QLayout* fill = host->layout();
  if (!fill) {
    fill = new QVBoxLayout(host);
    fill->setContentsMargins(0, 0, 0, 0);
  }
  const Size size = controller->contentSizeForContainer();
  fill->addWidget(view);
  view->show();
  w->setContentSize(size);
}

void WindowController::close() {
  if (window_) currentPresenter().dismiss(*window_);
}

}  // namespace platform
