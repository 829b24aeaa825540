/*
 * Shows a controller's view in a bubble window beside a rectangle of another view, and closes it
 * again. showRelativeToRect records the positioning view, rectangle and edge, makes the
 * PopoverWindow on first use, installs an application-wide event filter and fades the window in.
 * close fades it out, and finishClose removes the filter and the child-window link and dismisses
 * the window. place turns the rectangle into screen coordinates, picks the side and the arrow's
 * tip, and hands them to the window's layout. The state runs Closed, Showing, Shown, Closing, and
 * fade callbacks, delegate calls and event handling all check it.
 */
#include "platform/ui/popover.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "platform/ui/presenter.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/view_geometry.h"
#include "platform/ui/window.h"
#include "platform/ui/window_placement.h"

namespace platform {

namespace {

// The arrow's depth is added only across the edge: 200 x 100 content below a rectangle makes a 200
// x 110 frame.
constexpr double kArrowDepth = 10;
constexpr double kArrowWidth = 20;
constexpr double kCornerRadius = 6;

bool isVerticalEdge(RectEdge e) { return e == RectEdge::MinY || e == RectEdge::MaxY; }

// Used to flip the bubble to the rectangle's other side when the preferred side does not fit on
// the screen.
RectEdge opposite(RectEdge e) {
  switch (e) {
    case RectEdge::MinX: return RectEdge::MaxX;
    case RectEdge::MaxX: return RectEdge::MinX;
    case RectEdge::MinY: return RectEdge::MaxY;
    case RectEdge::MaxY: return RectEdge::MinY;
  }
  return e;
}

}  // namespace

// The bubble: a rounded rectangle with an arrow on the side that faces the positioning rectangle, holding the
// content view. Sizes and the arrow's place are in Qt coordinates of the window (y down).
class PopoverWindow : public Window {
 public:
  PopoverWindow() : Window(true) {
    // Not opaque and with a translucent background, so only the bubble that the frame view paints
    // is seen.
    setOpaque(false);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* frame = new Frame(this);
    setContentView(frame);
  }

  // Lays the bubble out for content of `size` with the arrow on `edge` of the positioning rectangle (so on
  // the opposite side of the bubble), its tip `tip` along that side.
  void layout(Size size, RectEdge edge, double tip) {
    // Edge, tip and size feed contentRect and bubble, so they are stored before the content is
    // placed and the shape is invalidated.
    edge_ = edge;
    tip_ = tip;
    contentSize_ = size;
    if (QWidget* content = contentWidget()) content->setGeometry(contentRect());
    invalidateShape();
    contentView()->update();
  }
  Size frameSize() const {
    // Matches the sizes frameFor computes in Popover::place, so the window's frame and its layout
    // agree.
    return isVerticalEdge(edge_) ? Size{contentSize_.width, contentSize_.height + kArrowDepth}
                                 : Size{contentSize_.width + kArrowDepth, contentSize_.height};
  }
  QRect contentRect() const {
    // The arrow's depth lies on the side facing the rectangle: 200 x 100 content with edge MinY
    // gives (0, 10, 200, 100), and with MaxY gives (0, 0, 200, 100) with the arrow past its
    // bottom.
    const int w = int(contentSize_.width), h = int(contentSize_.height), d = int(kArrowDepth);
    switch (edge_) {
      case RectEdge::MinY: return QRect(0, d, w, h);  // below the rectangle: arrow on top
      case RectEdge::MaxY: return QRect(0, 0, w, h);
      case RectEdge::MinX: return QRect(0, 0, w, h);  // left of the rectangle: arrow on the right
      case RectEdge::MaxX: return QRect(d, 0, w, h);
    }
    return QRect(0, 0, w, h);
  }
  void setContentWidget(QWidget* content) {
    if (content_ == content) return;
    content_ = content;
    if (content) {
      // Placed by the next layout: its own size may be what the popover is to take.
      const QSize size = content->size();
      content->setParent(contentView());
      content->resize(size);
      content->show();
    }
  }
  QWidget* contentWidget() const { return content_.data(); }

  QPainterPath windowShape() const override { return bubble(); }

  QPainterPath bubble() const {
    // The arrow's base points sit one pixel inside the body, so the union has no seam; for MinY
    // with tip 50 and the body starting at y 10, the triangle is (40, 11), (50, 0), (60, 11).
    const QRectF body(contentRect());
    QPainterPath path;
    path.addRoundedRect(body, kCornerRadius, kCornerRadius);
    QPolygonF arrow;
    const double half = kArrowWidth / 2;
    switch (edge_) {
      case RectEdge::MinY:
        arrow << QPointF(tip_ - half, body.top() + 1) << QPointF(tip_, 0) << QPointF(tip_ + half, body.top() + 1);
        break;
      case RectEdge::MaxY:
        arrow << QPointF(tip_ - half, body.bottom() - 1) << QPointF(tip_, body.bottom() + kArrowDepth)
              << QPointF(tip_ + half, body.bottom() - 1);
        break;
      case RectEdge::MinX:
        arrow << QPointF(body.right() - 1, tip_ - half) << QPointF(body.right() + kArrowDepth, tip_)
              << QPointF(body.right() - 1, tip_ + half);
        break;
      case RectEdge::MaxX:
        arrow << QPointF(body.left() + 1, tip_ - half) << QPointF(0, tip_) << QPointF(body.left() + 1, tip_ + half);
        break;
    }
    QPainterPath arrowPath;
    arrowPath.addPolygon(arrow);
    arrowPath.closeSubpath();
    return path.united(arrowPath);
  }

 private:
  class Frame : public QWidget {
   public:
    explicit Frame(PopoverWindow* window) : QWidget(window), window_(window) {}

   protected:
    void paintEvent(QPaintEvent*) override {
      // The same path is filled dark and stroked with a faint white line, and it is also the
      // window's shape, so outline and mask match.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.fillPath(window_->bubble(), QColor(44, 44, 46));
      p.setPen(QPen(QColor(255, 255, 255, 40), 1));
      p.drawPath(window_->bubble());
    }

   private:
    PopoverWindow* window_;
  };

  RectEdge edge_ = RectEdge::MinY;
  double tip_ = 0;
  Size contentSize_{0, 0};
  QPointer<QWidget> content_;
};

Popover::Popover(QObject* parent) : QObject(parent) {}

Popover::~Popover() {
  // Undoes what a show left in place; the content is unparented before window_ goes, since Qt
  // destroys a widget's children with it.
  if (filtering_ && qApp) qApp->removeEventFilter(this);
  if (window_) {
    if (QWidget* parent = window_->parentWindow()) removeChildWindow(parent, window_.get());
    // The controller keeps its view.
    if (QWidget* content = window_->contentWidget()) {
      content->hide();
      content->setParent(nullptr);
    }
  }
}

void Popover::setContentViewController(ViewController* controller) {
  if (controller_ == controller) return;
  // While the popover is shown, the old controller gets a complete disappearing transition and the
  // new one a complete appearing one around place; while it is closed, the new view goes in at the
  // next show.
  if (controller_ && state_ != State::Closed) {
    // The one shown goes without ceremony.
    controller_->beginAppearanceTransition(false);
    controller_->endAppearanceTransition();
  }
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
  if (window_) {
    if (QWidget* old = window_->contentWidget()) {
      old->hide();
      old->setParent(nullptr);
    }
    window_->setContentWidget(nullptr);
  }
  controller_ = controller;
  if (!controller) return;
  // A size change from the controller moves the bubble only while it is on screen; once it is
  // closed, the next show reads the size afresh.
  connect(controller, &ViewController::preferredContentSizeChanged, this, [this] {
    if (state_ != State::Closed) place();
  });
  if (state_ != State::Closed) {
    window_->setContentWidget(controller->view());
    controller->beginAppearanceTransition(true);
    place();
    controller->endAppearanceTransition();
  }
}

Size Popover::contentSize() const {
  // An explicit size wins only with both sides positive; otherwise the controller's size is used,
  // and only once its view is loaded, so asking never loads it.
  if (contentSize_.width > 0 && contentSize_.height > 0) return contentSize_;
  if (!controller_ || !controller_->isViewLoaded()) return {0, 0};
  return controller_->contentSizeForContainer();
}

void Popover::setContentSize(Size size) {
  contentSize_ = size;
  if (state_ != State::Closed) place();
}

// window_ survives between shows, but a closed popover reports no window.
Window* Popover::popoverWindow() const { return state_ == State::Closed ? nullptr : window_.get(); }

void Popover::showRelativeToRect(const Rect& rect, QWidget* view, RectEdge preferredEdge) {
  if (!controller_ || !view) return;
  positioningView_ = view;
  positioningWindow_ = view->window();
  positioningRect_ = rect;
  preferredEdge_ = preferredEdge;
  QWidget* content = controller_->view();
  // Asked again while showing or shown, it only moves the bubble to the new rectangle and edge.
  if (state_ == State::Shown || state_ == State::Showing) {
    place();
    return;
  }
  // Reopening during a fade-out keeps the current alpha, so the fade-in starts where the fade-out
  // had got to rather than from zero.
  const bool reopening = state_ == State::Closing;
  if (!window_) window_ = std::make_unique<PopoverWindow>();
  window_->setContentWidget(content);
  if (delegate_) delegate_->popoverWillShow(this);
  controller_->beginAppearanceTransition(true);
  state_ = State::Showing;
  // filtering_ keeps the application filter from being installed twice across reopenings.
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  place();
  if (animates_ && !reopening) window_->setAlphaValue(0);
  addChildWindow(positioningWindow_, window_.get());
  currentPresenter().present(*window_, false);
  // Without animation the show completes before this call returns.
  if (!animates_) {
    window_->setAlphaValue(1);
    finishShow();
    return;
  }
  // finishShow runs only if the state is still Showing when the fade-in ends.
  fadeTo(1.0, State::Showing, &Popover::finishShow);
}

void Popover::finishShow() {
  state_ = State::Shown;
  if (controller_) controller_->endAppearanceTransition();
  if (delegate_) delegate_->popoverDidShow(this);
}

void Popover::close() {
  // A second call while fading out does nothing, so the delegate hears willClose once per close.
  if (state_ == State::Closed || state_ == State::Closing) return;
  state_ = State::Closing;
  if (delegate_) delegate_->popoverWillClose(this);
  if (controller_) controller_->beginAppearanceTransition(false);
  // Without animation, or with the window not visible, the close finishes at once.
  if (!animates_ || !window_->isVisible()) {
    finishClose();
    return;
  }
  fadeTo(0.0, State::Closing, &Popover::finishClose);
}

void Popover::fadeTo(double alpha, State during, void (Popover::*then)()) {
  // A fade that another replaces, or that ends after the state moved on, finishes nothing.
  QPointer<Popover> self(this);
  // For example, a fade-out cut short by showRelativeToRect ends with the state Showing, so
  // finishClose is not called.
  window_->animateAlphaValue(alpha, kFadeDuration, [self, during, then](bool finished) {
    if (self && finished && self->state_ == during) (self.data()->*then)();
  });
}

void Popover::finishClose() {
  // The filter goes first, so nothing the delegate does from here is filtered by a popover that is
  // closing.
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  if (QWidget* parent = window_->parentWindow()) removeChildWindow(parent, window_.get());
  currentPresenter().dismiss(*window_);
  // Alpha goes back to 1 after dismissal, so a later show without animation is fully visible.
  window_->setAlphaValue(1);
  // The state is Closed before the controller and the delegate hear of it, so a reopen from their
  // handlers does a full show.
  state_ = State::Closed;
  if (controller_) controller_->endAppearanceTransition();
  // The delegate may delete the popover: nothing of it is touched afterwards.
  QPointer<Popover> self(this);
  emit didClose();
  if (self && delegate_) delegate_->popoverDidClose(this);
}

void Popover::place() {
  if (!window_ || !controller_) return;
  const Size size = contentSize();
  QWidget* view = positioningView_;
  QWidget* host = positioningWindow_;
  if (!view || !host) return;
  // The positioning rectangle on the y-up screen.
  const Point a = convertPointToScreen(host, convertPoint(positioningRect_.origin, view, nullptr));
  const Point b = convertPointToScreen(host, convertPoint({positioningRect_.maxX(), positioningRect_.maxY()}, view, nullptr));
  // min and abs normalise the two corners, whose order can swap between Qt's y-down and the y-up
  // screen.
  const Rect anchor{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  const QScreen* screen = host->screen() ? host->screen() : QGuiApplication::primaryScreen();
  // With no screen the available rectangle is empty; fitsAcross then accepts any side.
  const Rect available = screen ? screenRectFromQt(QRectF(screen->availableGeometry())) : Rect{};

  auto frameFor = [&](RectEdge edge) {
    const Size fs = isVerticalEdge(edge) ? Size{size.width, size.height + kArrowDepth}
                                         : Size{size.width + kArrowDepth, size.height};
    switch (edge) {
      // For example, an anchor at (300, 500, 100, 30) with 200 x 100 content and edge MinY gives
      // (250, 390, 200, 110), whose top meets the anchor's bottom at y 500.
      case RectEdge::MinY: return Rect{anchor.midX() - fs.width / 2, anchor.minY() - fs.height, fs.width, fs.height};
      case RectEdge::MaxY: return Rect{anchor.midX() - fs.width / 2, anchor.maxY(), fs.width, fs.height};
      case RectEdge::MinX: return Rect{anchor.minX() - fs.width, anchor.midY() - fs.height / 2, fs.width, fs.height};
      case RectEdge::MaxX: return Rect{anchor.maxX(), anchor.midY() - fs.height / 2, fs.width, fs.height};
    }
    return Rect{};
  };
  auto fitsAcross = [&](const Rect& f, RectEdge edge) {
    if (available.isEmpty()) return true;
    return isVerticalEdge(edge) ? f.minY() >= available.minY() && f.maxY() <= available.maxY()
                                : f.minX() >= available.minX() && f.maxX() <= available.maxX();
  };
  edge_ = preferredEdge_;
  Rect frame = frameFor(edge_);
  // It flips only when the opposite side fits; if neither side fits, the preferred side stays.
  if (!fitsAcross(frame, edge_) && fitsAcross(frameFor(opposite(edge_)), opposite(edge_))) {
    edge_ = opposite(edge_);
    frame = frameFor(edge_);
  }
  // Along the edge: kept on the screen, the arrow still pointing at the rectangle's middle.
  if (!available.isEmpty())
    frame = pullOntoScreen(frame, available, isVerticalEdge(edge_) ? Qt::Horizontal : Qt::Vertical);
  double tip;
  if (isVerticalEdge(edge_)) {
    // With radius 6 and arrow width 20, the tip is kept within 16 and width minus 16, clear of the
    // rounded corners; a frame narrower than 32 pins it at 16.
    tip = anchor.midX() - frame.x();
    tip = std::clamp(tip, kCornerRadius + kArrowWidth / 2, std::max(kCornerRadius + kArrowWidth / 2, frame.width() - kCornerRadius - kArrowWidth / 2));
  } else {
    // Qt's y runs down from the window's top.
    tip = frame.maxY() - anchor.midY();
    tip = std::clamp(tip, kCornerRadius + kArrowWidth / 2, std::max(kCornerRadius + kArrowWidth / 2, frame.height() - kCornerRadius - kArrowWidth / 2));
  }
  // The frame is set before layout, which places the content and reshapes the bubble inside it.
  window_->setFrame(frame, false);
  window_->layout(size, edge_, tip);
}

bool Popover::isOurs(const QWidget* widget) const {
  if (!window_) return false;
  // Walks up from the widget; at each ancestor the popover's child windows are searched
  // depth-first, so a window opened from a window opened from the popover also counts.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == window_.get()) return true;
    // Windows opened from inside the popover (nested popovers, lists of its combo boxes) count as inside it.
    std::vector<const QWidget*> stack{window_.get()};
    while (!stack.empty()) {
      const QWidget* top = stack.back();
      stack.pop_back();
      for (Window* child : childWindowsOf(top)) {
        if (child == w) return true;
        stack.push_back(child);
      }
    }
  }
  return false;
}

bool Popover::closesOnPressIn(QWidget* window) const {
  // An outside press never closes ApplicationDefined, closes SemiTransient only in the positioning
  // window, and closes Transient anywhere.
  switch (behavior_) {
    case PopoverBehavior::ApplicationDefined: return false;
    case PopoverBehavior::SemiTransient: return window == positioningWindow_;
    case PopoverBehavior::Transient: return true;
  }
  return false;
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees every object's events; it ignores them while the popover is closing or closed.
  if (state_ != State::Shown && state_ != State::Showing) return false;
  if (event->type() == QEvent::ApplicationDeactivate) {
    if (behavior_ == PopoverBehavior::Transient) close();
    return false;
  }
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (!isOurs(widget) && closesOnPressIn(widget->window())) close();
      return false;  // the press goes on to what was pressed
    case QEvent::KeyPress: {
      if (behavior_ == PopoverBehavior::ApplicationDefined) return false;
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
      // Escape counts from the popover or its positioning window, or from anywhere for Transient,
      // and is then consumed.
      const bool inReach = isOurs(widget) || widget->window() == positioningWindow_ ||
                           behavior_ == PopoverBehavior::Transient;
      if (!inReach) return false;
      close();
      return true;  // Escape was for the popover
    }
    case QEvent::Hide:
      // The window it points into went away: so does the popover, at once.
      if (widget == positioningWindow_) {
        // Animation is switched off for this single close and then restored, so finishClose runs
        // at once.
        const bool animated = animates_;
        animates_ = false;
        close();
        animates_ = animated;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace platform
