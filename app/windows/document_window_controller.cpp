/*
 * Builds and sizes the document windows and provides helpers for the camera window. makeWindow and
 * installContentViewController put the application's main menu bar above the content and grow the
 * window so the interface file's size stays below the bar. CameraWindowWatch hangs off the camera
 * window and reports its loading, first paint and hiding to the CameraController singleton.
 * embedView fills a parent with a panel and keeps it fitted.
 */
#include "app/windows/document_window_controller.h"

#include <QEvent>

#include "session/camera_controller.h"

#include <QLayout>
#include <QMenuBar>
#include <QResizeEvent>

#include "app/windows/app_delegate.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application_shell.h"
#include "platform/ui/autoresizing.h"
#include "platform/ui/menu.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "session/camera_event_pump.h"

DocumentWindowController::DocumentWindowController(QString windowNibName)
    : platform::WindowController(std::move(windowNibName)) {}

platform::Window* DocumentWindowController::makeWindow() {
  platform::Window* window = platform::WindowController::makeWindow();
  QWidget* content = window->contentView();
  // The interface file gave the content its size; the menu bar comes on top of it.
  const QSize formSize = content->size();
  addMainMenuBar(content);
  // Zero when there is no layout or no menu bar. For example, an 800x600 form with a 24-pixel bar
  // gives an 800x624 content size.
  int barHeight = 0;
  if (content->layout() && content->layout()->menuBar()) barHeight = content->layout()->menuBar()->sizeHint().height();
  window->setContentSize(platform::Size{double(formSize.width()), double(formSize.height() + barHeight)});
  // Without a layout the window keeps whatever minimum size it already had.
  if (content->layout()) {
    const QSize least = content->layout()->minimumSize();
    window->setMinSize(platform::Size{double(least.width()), double(least.height())});
  }
  return window;
}

void DocumentWindowController::installContentViewController(platform::ViewController* controller, QSize least) {
  platform::Window* w = window();
  w->setWindowTitle(QStringLiteral("Vorlaxent 2"));
  // The size the interface file gives the view, under the menu bar.
  const QSize formSize = controller->view()->size();
  setContentViewController(controller);
  addMainMenuBar(w->contentView());
  QLayout* layout = w->contentView()->layout();
  const int barHeight = layout->menuBar() ? layout->menuBar()->sizeHint().height() : 0;
  // expandedTo takes the larger value in each dimension. A 700x500 hint, a 640x480 least and an
  // 800x600 form with a 24-pixel bar give 800x624.
  const QSize size = layout->sizeHint().expandedTo(least).expandedTo(formSize + QSize(0, barHeight));
  w->setContentSize(platform::Size{double(size.width()), double(size.height())});
}

void DocumentWindowController::close() {
  // Does nothing when the window has not been loaded.
  if (isWindowLoaded()) window()->close();
}

QString DocumentWindowController::titleWithDeviceAddress() {
  const platform::Value address = platform::UserDefaults::standardUserDefaults().objectForKey("ipAddress");
  // Returns an empty string when "ipAddress" is missing or not a string.
  if (address.type() != platform::Value::Type::String) return {};
  return QStringLiteral("Vorlaxent 2: %1").arg(QString::fromStdString(address.toString()));
}

void DocumentWindowController::showAndAdopt() {
  showWindow();
  window()->makeKeyAndOrderFront();
  // The window is adopted only when a shared delegate exists.
  if (AppDelegate* delegate = AppDelegate::shared()) delegate->adoptWindowController(this);
}

void openCameraEventGate() {
  // Returns at once; dispatch starts later on the global queue.
  platform::globalQueue().async([] { startCameraEventDispatch(); });
}

namespace {

// Tells the session controller when its window is first painted, and when it goes.
class CameraWindowWatch : public QObject {
 public:
  // Parented to the window, so it is destroyed with it. The destructor then reports the window as
  // not shown.
  explicit CameraWindowWatch(QWidget* window) : QObject(window) {
    window->installEventFilter(this);
    CameraController::instance().cameraWindowLoaded();
  }
  ~CameraWindowWatch() override { CameraController::instance().cameraWindowShown(false); }
  bool eventFilter(QObject*, QEvent* event) override {
    // Reports only the first paint; later paints are ignored until a close or hide resets the
    // flag.
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      platform::systemLogf(platform::LogLevel::Debug, "Camera window painted");
      CameraController::instance().cameraWindowShown(true);
    } else if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
      // A hide before any paint reports nothing, because nothing was reported shown.
      if (painted_) CameraController::instance().cameraWindowShown(false);
      painted_ = false;
    }
    // The event still reaches the window.
    return false;
  }

 private:
  bool painted_ = false;
};

}  // namespace

void reportCameraWindowShown(QWidget* window) {
  // The window owns the watcher through its QObject parent.
  if (window != nullptr) new CameraWindowWatch(window);
}

void addMainMenuBar(QWidget* contentView) {
  platform::Application* application = platform::Application::shared();
  // With no content view, layout, application or main menu, no bar is added.
  if (!contentView || !contentView->layout() || !application || !application->mainMenu()) return;
  QMenuBar* bar = application->makeMainMenuBar(contentView);
  bar->setObjectName(QStringLiteral("oMainMenuBar"));
  contentView->layout()->setMenuBar(bar);
}

namespace {

// A parent laid out while hidden gets its size in one resize that reports no earlier size, which autoresizing
// takes for no change: the panel then takes the parent's bounds as it would have at first.
class FitOnFirstSize : public QObject {
 public:
  // Owned by the view, but it filters the parent's events, so `watched` is the parent.
  FitOnFirstSize(QWidget* view, QWidget* parent) : QObject(view), view_(view) { parent->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the first resize carries an invalid old size.
    if (event->type() == QEvent::Resize && !static_cast<QResizeEvent*>(event)->oldSize().isValid())
      view_->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QWidget* view_;
};

}  // namespace

void embedView(QWidget* parent, QWidget* view) {
  if (!parent || !view) return;
  view->setParent(parent);
  // Fits the panel now; autoresizing keeps it fitted on later resizes.
  view->setGeometry(parent->rect());
  platform::setAutoresizingMask(view, platform::ViewWidthSizable | platform::ViewHeightSizable);
  new FitOnFirstSize(view, parent);
  view->show();
}
