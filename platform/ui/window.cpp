/*
 * Wraps top-level QWidgets as Windows whose frames are given in screen coordinates and converted
 * with screenRectToQt and screenRectFromQt. WindowRegistry, an application-wide event filter,
 * keeps the front-to-back order of visible windows and the key window; Show, Hide, Destroy and
 * activation events feed it, and so do Window's own order calls. Child windows are listed by a
 * ChildWindowFollower object owned by the parent, which moves them by the parent's moves and
 * brings them forward when the parent shows, while transient parents keep them stacked above it in
 * the window manager. The mask and an optional shadow window are recomputed on resize, show,
 * shadow and opacity changes, and alpha is set or animated through the Animator.
 */
#include "platform/ui/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/ui/view_geometry.h"
#include "platform/ui/window_shadow.h"
#include "platform/ui/window_translucency.h"

namespace platform {

namespace {
// The offscreen platform (tests, the screenshot tool) cannot raise windows and says so on every call.
bool offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }
void raiseWindow(QWidget* w) {
  if (!offscreen()) w->raise();
}
// Offscreen windows have no opacity (and say so on every call); the alpha value is kept all the same.
void applyOpacity(QWidget* w, double alpha) {
  if (!offscreen()) w->setWindowOpacity(alpha);
}
}  // namespace

// Decides which widgets take part in the order: top-level widgets other than shadows, popups,
// tooltips, splash screens and the desktop; null gives false.
bool isRealWindow(const QWidget* w) {
  if (!w || !w->isWindow() || isWindowShadow(w)) return false;
  switch (w->windowType()) {
    case Qt::Popup:    // menus, combo-box lists, completers
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
      return false;
    default:
      return true;
  }
}

// Keeps the front-to-back order of visible top-level widgets and the key window, from show, hide and
// activation events of the whole application and from our own order calls.
class WindowRegistry : public QObject {
 public:
  static WindowRegistry& shared() {
    // Created on first use and never deleted.
    static WindowRegistry* r = new WindowRegistry();
    return *r;
  }

  void install() {
    // Does nothing before a QApplication exists, so a later call still installs the filter; after
    // that, calls return at once.
    if (installed_ || !qApp) return;
    qApp->installEventFilter(this);
    installed_ = true;
    // Windows shown before we started watching go behind, in Qt's order.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible()) add(w, false);
    }
  }

  // Puts w first, then each visible child window in front of it, then any visible window whose
  // transient parent is w's handle, so what belongs to w ends up above it.
  void toFront(QWidget* w) {
    add(w, true);
    for (Window* child : childWindowsOf(w)) {
      if (child->isVisible()) toFront(child);
    }
    // A window manager keeps a window's transients (its alerts) above it.
    const QWindow* handle = w->windowHandle();
    if (!handle) return;
    // A copy, because the recursive toFront calls rearrange order_ during the loop.
    const std::vector<QPointer<QWidget>> order = order_;
    for (const QPointer<QWidget>& p : order) {
      if (p && p != w && p->isVisible() && p->windowHandle() && p->windowHandle()->transientParent() == handle)
        toFront(p);
    }
  }

  void remove(QWidget* w) {
    // Dead pointers are dropped along the way.
    order_.erase(std::remove_if(order_.begin(), order_.end(),
                                [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; }),
                 order_.end());
    // Clearing the key emits didResignKey on the removed window.
    if (key_ == w) setKey(nullptr);
  }

  std::vector<QWidget*> ordered() {
    std::vector<QWidget*> out;
    for (const auto& p : order_) {
      // Index 0 is the frontmost window; hidden ones are left out.
      if (p && p->isVisible()) out.push_back(p);
    }
    return out;
  }

  Window* key() const { return key_.data(); }

  void setKey(Window* w) {
    if (key_ == w) return;
    // Held by QPointer so that an old key window already deleted emits nothing; the resign signal
    // is always emitted before the become signal.
    QPointer<Window> old = key_;
    key_ = w;
    if (old) emit old->didResignKey();
    if (w) emit w->didBecomeKey();
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    // Only widgets' events concern the registry. Events for other receivers (the main queue's wake-ups among them)
    // may have been made on another thread and handed over by Qt's own queue; they are not looked into at all.
    if (!obj->isWidgetType()) return false;
    switch (e->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowActivate:
      case QEvent::Destroy:
        break;
      default:
        return false;
    }
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w || !w->isWindow()) return false;
    if (e->type() == QEvent::Show) {
      // An already listed window keeps its place when shown again.
      if (!contains(w)) add(w, true);
    } else if (e->type() == QEvent::Hide || e->type() == QEvent::Destroy) {
      remove(w);
    } else if (e->type() == QEvent::WindowActivate) {
      toFront(w);
      // An activated window counts as key only if it allows it; otherwise the old key stays.
      if (auto* win = qobject_cast<Window*>(w); win && win->canBecomeKeyWindow()) setKey(win);
    }
    // Never consumes an event.
    return false;
  }

 private:
  bool contains(QWidget* w) const {
    return std::any_of(order_.begin(), order_.end(), [w](const QPointer<QWidget>& p) { return p == w; });
  }
  void add(QWidget* w, bool front) {
    if (!isRealWindow(w)) return;
    // Removes w and any dead pointers first, so each window appears at most once.
    order_.erase(std::remove_if(order_.begin(), order_.end(),
                                [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; }),
                 order_.end());
    if (front) order_.insert(order_.begin(), w);
    else order_.push_back(w);
  }

  bool installed_ = false;
  std::vector<QPointer<QWidget>> order_;
  QPointer<Window> key_;
};

Window::Window(bool borderless) : QWidget(nullptr) {
  WindowRegistry::shared().install();
  Qt::WindowFlags flags = Qt::Window;
  // Borderless windows turn off the system shadow; invalidateShape draws a WindowShadow instead
  // when one is wanted.
  if (borderless) flags = Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
  setWindowFlags(flags);
  // Closing only hides the window; it is not deleted on close.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* content = new QWidget(this);
  setContentView(content);
}

Window::~Window() {
  // The shadow goes first, before the window's handle and children are taken apart.
  shadow_.reset();
  if (parent_) platform::removeChildWindow(parent_, this);
  // Child windows that outlive this one are left with no parent.
  for (Window* c : childWindows()) c->parent_ = nullptr;
  if (alphaAnimation_) Animator::shared().cancel(alphaAnimation_);
  WindowRegistry::shared().remove(this);
}

void Window::setContentView(QWidget* view) {
  if (view == content_) return;
  if (content_) {
    content_->hide();
    // The old content view is deleted by the event loop later, so callers must not keep using it.
    content_->deleteLater();
  }
  content_ = view;
  if (view) {
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
  }
}

void Window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The content view always covers the whole window.
  if (content_) content_->setGeometry(rect());
  invalidateShape();
}

QPainterPath Window::windowShape() const {
  QPainterPath p;
  // The frame's full size, so shapes include the window manager's frame.
  p.addRect(QRectF(QPointF(0, 0), QSizeF(frameGeometry().size())));
  return p;
}

void Window::invalidateShape() {
  const bool translucent = translucentWindowsAvailable();
  const QPainterPath shape = windowShape();
  // An opaque window's mask is left alone here; setOpaque clears it.
  if (!opaque_) {
    if (translucent) {
      clearMask();
    } else {
      // The client area's offset inside the frame: a frame at (100,70) with geometry at (100,100)
      // gives (0,30), and the shape moves up by 30 into widget coordinates.
      const QPoint inFrame = geometry().topLeft() - frameGeometry().topLeft();
      setMask(QRegion(shape.translated(-inFrame).toFillPolygon().toPolygon()));
    }
  }
  // The shadow exists only for a visible, translucent-capable window that wants one, and is
  // created lazily.
  if (hasShadow_ && translucent && isVisible()) {
    if (!shadow_) shadow_ = std::make_unique<WindowShadow>(this);
    shadow_->follow(shape);
    if (!shadow_->isVisible()) {
      // Kept with what the window belongs to (above that, below the window itself).
      if (!shadow_->windowHandle()) shadow_->winId();
      QWindow* owner = windowHandle() ? windowHandle()->transientParent() : nullptr;
      if (shadow_->windowHandle()) shadow_->windowHandle()->setTransientParent(owner);
      shadow_->show();
      raiseWindow(this);  // the shadow stays just behind its window
    }
    // The shadow fades along with the window.
    applyOpacity(shadow_.get(), alpha_);
  } else if (shadow_) {
    shadow_->hide();
  }
}

void Window::setHasShadow(bool s) {
  hasShadow_ = s;
  invalidateShape();
}

void Window::applyAlpha() {
  applyOpacity(this, alpha_);
  if (shadow_) applyOpacity(shadow_.get(), alpha_);
}

void Window::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The shadow hides with the window, and invalidateShape shows it again on the next show.
  if (shadow_) shadow_->hide();
}

// The client geometry, without the window manager's frame.
Rect Window::frame() const { return screenRectFromQt(QRectF(geometry())); }

void Window::setFrame(const Rect& frame, bool display) {
  const QRectF q = screenRectToQt(frame);
  setGeometry(QRect(int(std::lround(q.x())), int(std::lround(q.y())), int(std::lround(q.width())),
                    int(std::lround(q.height()))));
  // A hidden window gets its resize events only when shown: lay the content view out now, and let it lay out
  // its own subviews (whose y-up frames depend on its height).
  if (content_) {
    const QSize old = content_->size();
    content_->setGeometry(rect());
    // A visible content view gets Qt's own resize event, so the synthetic one is sent only when it
    // is hidden and its size changed.
    if (!content_->isVisible() && old != content_->size()) {
      QResizeEvent resize(content_->size(), old);
      QCoreApplication::sendEvent(content_, &resize);
    }
  }
  // Repainted at once only when asked to and visible.
  if (display && isVisible()) repaint();
}

void Window::setFrameOrigin(Point origin) {
  const Rect f = frame();
  setFrame({origin, f.size}, false);
}

void Window::setContentSize(Size size) {
  const Rect f = frame();
  // Keep the top-left corner where it is, as resizing a window does.
  setFrame({f.x(), f.maxY() - size.height, size.width, size.height}, false);
}

void Window::setMinSize(Size size) {
  minSize_ = size;
  applyMinSize();
}

// Only the platform window gets the minimum: it bounds what the window manager lets the user do, while the
// widget's own minimum would also refuse the program's smaller frames.
void Window::applyMinSize() {
  // There is no handle until the window is first shown, so showEvent applies the minimum again;
  // fractions round up.
  if (QWindow* handle = windowHandle()) {
    handle->setMinimumSize(QSize(int(std::ceil(minSize_.width)), int(std::ceil(minSize_.height))));
  }
}

void Window::closeEvent(QCloseEvent* event) {
  // A handler that returns false keeps the window open.
  if (closeRequestHandler_ && !closeRequestHandler_()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void Window::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyMinSize();
  invalidateShape();
}

void Window::setAlphaValue(double alpha) {
  // A running fade is cancelled first, so its later steps cannot overwrite the new value.
  if (alphaAnimation_) {
    const Animator::Id id = alphaAnimation_;
    alphaAnimation_ = 0;
    Animator::shared().cancel(id);
  }
  // Kept within 0…1; it is applied to the window and its shadow.
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  applyAlpha();
}

void Window::animateAlphaValue(double to, double duration, std::function<void(bool)> didStop) {
  if (alphaAnimation_) {
    const Animator::Id id = alphaAnimation_;
    alphaAnimation_ = 0;
    Animator::shared().cancel(id);
  }
  const double from = alpha_;
  to = std::clamp(to, 0.0, 1.0);
  QPointer<Window> self(this);
  Animator::Plan plan;
  plan.duration = duration;
  plan.timing = TimingFunction::Default;
  plan.step = [self, from, to](double p) {
    if (!self) return;
    self->alpha_ = from + (to - from) * p;
    self->applyAlpha();
  };
  // The done callback must know its own id, which only exists after start returns, so the id is
  // shared through this holder.
  auto idHolder = std::make_shared<Animator::Id>(0);
  plan.done = [self, idHolder, didStop = std::move(didStop)](bool finished) {
    // Only this animation's own id is cleared, so a fade started later stays recorded.
    if (self && self->alphaAnimation_ == *idHolder) self->alphaAnimation_ = 0;
    if (didStop) didStop(finished);
  };
  AnimationContext* ctx = AnimationContext::current();
  *idHolder = ctx ? ctx->start(std::move(plan)) : Animator::shared().start(std::move(plan));
  // Recorded only while the Animator reports it running; an animation that has already ended
  // leaves alphaAnimation_ at 0.
  if (Animator::shared().isRunning(*idHolder)) alphaAnimation_ = *idHolder;
}

bool Window::isAnimatingAlpha() const { return alphaAnimation_ != 0; }

void Window::setLevel(int level) {
  if (level == level_) return;
  level_ = level;
  const bool visible = isVisible();
  // Changing a window flag hides the widget in Qt, so a window that was visible is shown again.
  setWindowFlag(Qt::WindowStaysOnTopHint, level > NormalLevel);
  if (visible) show();
}

void Window::setOpaque(bool opaque) {
  opaque_ = opaque;
  // The content view also gets the attribute, so it does not paint over a translucent background.
  setAttribute(Qt::WA_TranslucentBackground, !opaque);
  if (content_) content_->setAttribute(Qt::WA_TranslucentBackground, !opaque);
  if (opaque) clearMask();
  invalidateShape();
}

void Window::addChildWindow(Window* child) { platform::addChildWindow(this, child); }
void Window::removeChildWindow(Window* child) { platform::removeChildWindow(this, child); }
std::vector<Window*> Window::childWindows() const { return childWindowsOf(this); }

void Window::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (shadow_) shadow_->followPosition();
  emit didMove();
}

// Keeps a parent's child windows with it: installed on the parent, moves them by the parent's moves.
class ChildWindowFollower : public QObject {
 public:
  // A QObject child of the parent, so it is destroyed with the parent and found again by scanning
  // the parent's children.
  explicit ChildWindowFollower(QWidget* parent) : QObject(parent), parent_(parent), lastPos_(parent->pos()) {
    parent->installEventFilter(this);
  }
  std::vector<QPointer<Window>> children;

  static ChildWindowFollower* of(const QWidget* parent, bool create) {
    for (QObject* o : parent->children()) {
      if (auto* f = dynamic_cast<ChildWindowFollower*>(o)) return f;
    }
    return create ? new ChildWindowFollower(const_cast<QWidget*>(parent)) : nullptr;
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (obj == parent_ && e->type() == QEvent::Move) {
      const QPoint now = parent_->pos();
      // Moves are applied as deltas: a parent going from (100,100) to (130,90) moves each child by
      // (30,−10).
      const QPoint delta = now - lastPos_;
      lastPos_ = now;
      if (!delta.isNull()) {
        for (const auto& c : children) {
          if (c) c->move(c->pos() + delta);
        }
      }
    } else if (obj == parent_ && e->type() == QEvent::Show) {
      for (const auto& c : children) {
        // When the parent shows, each child that is not hidden goes in front of it in the order.
        if (c && !c->isHidden()) WindowRegistry::shared().toFront(c);
      }
    }
    return false;
  }

 private:
  QWidget* parent_;
  QPoint lastPos_;
};

void addChildWindow(QWidget* parent, Window* child) {
  // Null arguments and a window made its own child are refused; a child of another parent is moved
  // over first.
  if (!parent || !child || parent == child) return;
  if (child->parent_ && child->parent_ != parent) removeChildWindow(child->parent_, child);
  child->parent_ = parent;
  ChildWindowFollower* f = ChildWindowFollower::of(parent, true);
  if (std::none_of(f->children.begin(), f->children.end(), [child](const QPointer<Window>& c) { return c == child; })) {
    f->children.push_back(child);
  }
  // Both windows need native handles before the transient parent can be set.
  if (!parent->windowHandle()) parent->winId();
  if (!child->windowHandle()) child->winId();
  if (child->windowHandle() && parent->windowHandle()) child->windowHandle()->setTransientParent(parent->windowHandle());
  // A child added to a hidden parent is not shown here.
  if (parent->isVisible()) {
    child->show();
    raiseWindow(child);
    WindowRegistry::shared().toFront(child);
  }
}

void removeChildWindow(QWidget* parent, Window* child) {
  if (!parent) return;
  // Dead pointers are pruned while the child is removed.
  if (ChildWindowFollower* f = ChildWindowFollower::of(parent, false)) {
    f->children.erase(std::remove_if(f->children.begin(), f->children.end(),
                                     [child](const QPointer<Window>& c) { return c.isNull() || c == child; }),
                      f->children.end());
  }
  // Only a child that belongs to this parent loses its parent and transient parent.
  if (child && child->parent_ == parent) {
    child->parent_ = nullptr;
    if (child->windowHandle()) child->windowHandle()->setTransientParent(nullptr);
  }
}

std::vector<Window*> childWindowsOf(const QWidget* parent) {
  std::vector<Window*> out;
  if (!parent) return out;
  if (ChildWindowFollower* f = ChildWindowFollower::of(parent, false)) {
    for (const auto& c : f->children) {
      if (c) out.push_back(c);
    }
  }
  return out;
}

Point convertPointToScreen(const QWidget* window, Point p) {
  if (!window) return p;
  const Rect f = screenRectFromQt(QRectF(window->geometry()));
  // Offsets by the window's client origin in screen coordinates: a window at (50,80) maps (10,20)
  // to (60,100); a null window leaves the point unchanged.
  return {f.x() + p.x, f.y() + p.y};
}

Point convertPointFromScreen(const QWidget* window, Point p) {
  if (!window) return p;
  const Rect f = screenRectFromQt(QRectF(window->geometry()));
  return {p.x - f.x(), p.y - f.y()};
}

void Window::orderFront() {
  show();
  raiseWindow(this);
  WindowRegistry::shared().toFront(this);
  // The children are ordered after the window, so they end in front of it.
  for (Window* child : childWindows()) child->orderFront();
}

void Window::orderOut() {
  hide();
  // Removed from the order at once, without waiting for the Hide event.
  WindowRegistry::shared().remove(this);
}

void Window::makeKeyWindow() {
  if (!canBecomeKeyWindow()) return;
  activateWindow();
  // The registry is set directly as well as through activation, so isKeyWindow holds right away.
  WindowRegistry::shared().setKey(this);
}

void Window::makeKeyAndOrderFront() {
  orderFront();
  makeKeyWindow();
}

bool Window::isKeyWindow() const { return WindowRegistry::shared().key() == this; }

Point Window::convertPointToScreen(Point p) const { return platform::convertPointToScreen(this, p); }
Point Window::convertPointFromScreen(Point p) const { return platform::convertPointFromScreen(this, p); }

std::vector<QWidget*> Window::orderedWindows() {
  // Installs the registry even when no Window has been constructed yet.
  WindowRegistry::shared().install();
  return WindowRegistry::shared().ordered();
}

Window* Window::keyWindow() { return WindowRegistry::shared().key(); }

}  // namespace platform
