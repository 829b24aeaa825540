/*
 * Draws a floating bubble window whose arrow tip points at a spot in another window or on the
 * screen, and places it there. SFBPopoverWindowFrame turns the geometry settings (border, margin,
 * arrow size, distance, corner radius and one of twelve arrow positions) into content and frame
 * rectangles, the arrow's attachment point and the outline path, all in y-up coordinates. Its
 * painted outline also becomes the window's mask and shadow. SFBPopoverWindow hosts the frame view
 * and the content view, and its geometry setters resize or move the window so the arrow tip stays
 * on the same screen point. SFBPopover builds that window around a view or a view controller's
 * view, picks or flips the arrow position to fit the screen, and shows and closes it, optionally
 * with a fade that SFBPopoverAnimationDelegate completes.
 */
#include "widgets/sfb_popover.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScreen>

#include "platform/graphics/canvas.h"
#include "platform/ui/presenter.h"
#include "platform/ui/view_geometry.h"
#include "platform/ui/window_placement.h"

using platform::Color;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
// Used for both the fade-in and the fade-out.
constexpr double kPopoverFadeDuration = 0.25;  // the platform's default for window animations

// The edge of the frame that carries the arrow; kNone covers any position outside 0 to 11.
enum Side { kNone = -1, kRightSide = 0, kTopSide = 1, kLeftSide = 2, kBottomSide = 3 };

// Groups positions by arrow edge: 0 to 3 are centred on the right, top, left and bottom edges, and
// the pairs 4 and 5, 10 and 11, 6 and 7, 8 and 9 sit near a corner of those same edges, as
// attachmentPointForRect shows.
int sideOf(unsigned long position) {
  switch (position) {
    case 0: case 4: case 5: return kRightSide;
    case 1: case 10: case 11: return kTopSide;
    case 2: case 6: case 7: return kLeftSide;
    case 3: case 8: case 9: return kBottomSide;
    default: return kNone;
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Frame view

SFBPopoverWindowFrame::SFBPopoverWindowFrame(QWidget* parent) : QWidget(parent) {
  // Keeps the area outside the bubble path, including around the arrow, see-through instead of
  // filled.
  setAttribute(Qt::WA_TranslucentBackground);
}

int SFBPopoverWindowFrame::arrowSide() const { return sideOf(popoverPosition_); }

// Shrinks the frame by the border, then takes offset() off the arrow side, moving the origin when
// the arrow is on the left or bottom (the low edges in y-up), then shrinks by the margin. Example,
// right side, frame 200x100, border 1, offset 10, margin 2: (1,1,198,98), then width 188, then
// (3,3,184,94).
Rect SFBPopoverWindowFrame::contentRectForFrameRect(const Rect& frameRect) const {
  Rect r = frameRect.insetBy(borderWidth_, borderWidth_);
  const double off = offset();
  switch (arrowSide()) {
    case kRightSide: r.size.width -= off; break;
    case kLeftSide: r.size.width -= off; r.origin.x += off; break;
    case kBottomSide: r.size.height -= off; r.origin.y += off; break;
    case kTopSide: r.size.height -= off; break;
    default: break;
  }
  return r.insetBy(viewMargin_, viewMargin_);
}

// Runs the steps of contentRectForFrameRect in reverse with negated insets: the example's
// (3,3,184,94) grows back to (0,0,200,100).
Rect SFBPopoverWindowFrame::frameRectForContentRect(const Rect& contentRect) const {
  Rect r = contentRect.insetBy(-viewMargin_, -viewMargin_);
  const double off = offset();
  switch (arrowSide()) {
    case kRightSide: r.size.width += off; break;
    case kLeftSide: r.size.width += off; r.origin.x -= off; break;
    case kBottomSide: r.size.height += off; r.origin.y -= off; break;
    case kTopSide: r.size.height += off; break;
    default: break;
  }
  return r.insetBy(-borderWidth_, -borderWidth_);
}

Point SFBPopoverWindowFrame::attachmentPoint() const { return attachmentPointForRect(platform::boundsOf(this)); }

// Where the arrow tip touches the rectangle, y-up. Centred positions use the edge's midpoint;
// corner positions sit l from the corner, with l = arrowHeight/2 + 2·border, plus cornerRadius_
// when drawRoundCornerBesideArrow_ is set. Example: arrow height 16, border 1, radius 8, flag set:
// l = 18, so position 4 gives (x+w, y+18). Unknown positions give {0,0}.
Point SFBPopoverWindowFrame::attachmentPointForRect(const Rect& r) const {
  double l = arrowHeight_ / 2 + 2 * borderWidth_;
  if (drawRoundCornerBesideArrow_) l += cornerRadius_;
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  switch (popoverPosition_) {
    case 0: return {x + w, y + h / 2};
    case 1: return {x + w / 2, y + h};
    case 2: return {x, y + h / 2};
    case 3: return {x + w / 2, y};
    case 4: return {x + w, y + l};
    case 5: return {x + w, y + h - l};
    case 6: return {x, y + l};
    case 7: return {x, y + h - l};
    case 8: return {x + w - l, y};
    case 9: return {x + l, y};
    case 10: return {x + w - l, y + h};
    case 11: return {x + l, y + h};
    default: return {0, 0};
  }
}

// Adds both arrow legs from the path's current point in the direction the outline is walked on
// that edge (top rightwards, right downwards, bottom leftwards, left upwards). The arrow therefore
// ends arrowWidth further along, and the outline carries on from there. With drawsArrow_ off
// nothing is added and the edge stays straight.
void SFBPopoverWindowFrame::appendArrowToPath(Path& path) const {
  if (!drawsArrow_) return;
  const Point p = path.currentPoint();
  const double aw = arrowWidth_, ah = arrowHeight_;
  switch (arrowSide()) {
    case kTopSide:
      path.lineTo({p.x + aw / 2, p.y + ah});
      path.lineTo({p.x + aw, p.y});
      break;
    case kRightSide:
      path.lineTo({p.x + ah, p.y - aw / 2});
      path.lineTo({p.x, p.y - aw});
      break;
    case kBottomSide:
      path.lineTo({p.x - aw / 2, p.y - ah});
      path.lineTo({p.x - aw, p.y});
      break;
    case kLeftSide:
      path.lineTo({p.x - ah, p.y + aw / 2});
      path.lineTo({p.x, p.y + aw});
      break;
    default:
      break;
  }
}

// Walks the bubble clockwise in y-up coordinates, starting on the left edge just below the
// top-left corner. R is the content grown by the margin and half the border, so a border stroke
// centred on R ends exactly at the frame's border inset. Centred arrows start aw/2 before the
// edge's midpoint. Corner arrows sit flush against the corner they are beside, starting right
// after its arc or ending right where it begins.
Path SFBPopoverWindowFrame::popoverFramePathForContentRect(const Rect& contentRect) const {
  Rect R = contentRect.insetBy(-viewMargin_, -viewMargin_);
  R = R.insetBy(-borderWidth_ / 2, -borderWidth_ / 2);
  const unsigned long pos = popoverPosition_;
  // The corner beside the arrow is square when asked.
  auto radius = [&](bool besideArrow) {
    if (cornerRadius_ <= 0) return 0.0;
    if (!drawRoundCornerBesideArrow_ && besideArrow) return 0.0;
    return cornerRadius_;
  };
  // Corners beside each corner position: 7 and 11 touch top-left, 5 and 10 top-right, 4 and 8
  // bottom-right, 6 and 9 bottom-left.
  const double rTL = radius(pos == 7 || pos == 11);
  const double rTR = radius(pos == 5 || pos == 10);
  const double rBR = radius(pos == 4 || pos == 8);
  const double rBL = radius(pos == 6 || pos == 9);
  const double aw = arrowWidth_;
  const Point topLeft{R.minX(), R.maxY()}, topRight{R.maxX(), R.maxY()};
  const Point bottomRight{R.maxX(), R.minY()}, bottomLeft{R.minX(), R.minY()};
  // Rounds corner c toward next with radius r, or makes a sharp corner when the radius came out 0.
  auto corner = [](Path& path, Point c, Point next, double r) {
    if (r > 0) path.arcToPoint(c, next, r);
    else path.lineTo(c);
  };

  Path path;
  path.moveTo({R.minX(), R.maxY() - rTL});
  corner(path, topLeft, {R.minX() + rTL, R.maxY()}, rTL);
  // Top edge, to the right.
  if (pos == 1) {
    path.lineTo({R.midX() - aw / 2, R.maxY()});
    appendArrowToPath(path);
  } else if (pos == 10) {
    path.lineTo({R.maxX() - rTR - aw, R.maxY()});
    appendArrowToPath(path);
  } else if (pos == 11) {
    appendArrowToPath(path);
  }
  // After an arrow that ended here (position 10) this segment has zero length.
  path.lineTo({R.maxX() - rTR, R.maxY()});
  corner(path, topRight, {R.maxX(), R.maxY() - rTR}, rTR);
  // Right edge, downwards.
  if (pos == 0) {
    path.lineTo({R.maxX(), R.midY() + aw / 2});
    appendArrowToPath(path);
  } else if (pos == 5) {
    appendArrowToPath(path);
  } else if (pos == 4) {
    path.lineTo({R.maxX(), R.minY() + rBR + aw});
    appendArrowToPath(path);
  }
  path.lineTo({R.maxX(), R.minY() + rBR});
  corner(path, bottomRight, {R.maxX() - rBR, R.minY()}, rBR);
  // Bottom edge, to the left.
  if (pos == 3) {
    path.lineTo({R.midX() + aw / 2, R.minY()});
    appendArrowToPath(path);
  } else if (pos == 8) {
    appendArrowToPath(path);
  } else if (pos == 9) {
    path.lineTo({R.minX() + rBL + aw, R.minY()});
    appendArrowToPath(path);
  }
  path.lineTo({R.minX() + rBL, R.minY()});
  corner(path, bottomLeft, {R.minX(), R.minY() + rBL}, rBL);
  // Left edge, upwards.
  if (pos == 2) {
    path.lineTo({R.minX(), R.midY() - aw / 2});
    appendArrowToPath(path);
  } else if (pos == 6) {
    appendArrowToPath(path);
  } else if (pos == 7) {
    path.lineTo({R.minX(), R.maxY() - rTL - aw});
    appendArrowToPath(path);
  }
  // Joins the last point back to the start below the top-left corner; with position 7 the arrow
  // already ends there.
  path.close();
  return path;
}

// Records the view and frame before the null check, so a null view clears content_ and resizeEvent
// then has nothing to re-place.
void SFBPopoverWindowFrame::placeContentView(QWidget* view, const Rect& frame) {
  content_ = view;
  contentFrame_ = frame;
  if (!view) return;
  if (view->parentWidget() != this) view->setParent(this);
  platform::setFrame(view, frame);
  view->show();
}

void SFBPopoverWindowFrame::resizeEvent(QResizeEvent* event) {
  // Runs after the base handler on every resize, so a window frame change ends with the content
  // view back at contentFrame_.
  QWidget::resizeEvent(event);
  // No autoresizing: the content view keeps its y-up frame.
  if (content_) platform::setFrame(content_, contentFrame_);
}

// Outline for the window's mask and shadow. It uses the same path paintEvent fills, widened by the
// border stroke with round joins so the painted border's outer half lies inside it, then flipped
// with y' = height - y. Example: with height 100, a y-up point at 10 maps to 90.
QPainterPath SFBPopoverWindowFrame::bubbleShape() const {
  const Rect b{0, 0, double(width()), double(height())};
  const Path path = popoverFramePathForContentRect(contentRectForFrameRect(b));
  QPainterPathStroker border;
  border.setWidth(borderWidth_);
  border.setJoinStyle(Qt::RoundJoin);
  QPainterPath shape = path.qtPath();
  if (borderWidth_ > 0) shape = shape.united(border.createStroke(shape));
  return QTransform(1, 0, 0, -1, 0, b.height()).map(shape);  // y-up to the view's y-down
}

void SFBPopoverWindowFrame::paintEvent(QPaintEvent*) {
  // Only a changed outline triggers an invalidation, not every repaint. The QPointer skips the
  // queued call if the window was destroyed before it runs.
  if (const QPainterPath shape = bubbleShape(); shape != drawnShape_) {
    // The outline changed (size, arrow, corners, border): the window's mask and shadow follow, after this paint.
    drawnShape_ = shape;
    if (auto* w = qobject_cast<platform::Window*>(window())) {
      QMetaObject::invokeMethod(w, [w = QPointer<platform::Window>(w)] { if (w) w->invalidateShape(); },
                                Qt::QueuedConnection);
    }
  }
  QPainter painter(this);
  platform::Canvas c(painter, {double(width()), double(height())});
  // Same path as bubbleShape, but the Canvas takes the y-up path without the flip. The fill comes
  // first, then a border stroke centred on the path when borderWidth_ is positive.
  const Path path = popoverFramePathForContentRect(contentRectForFrameRect(c.bounds()));
  c.setFillColor(backgroundColor_);
  c.fillPath(path);
  if (borderWidth_ > 0) {
    c.setLineWidth(borderWidth_);
    c.setLineJoin(platform::LineJoin::Round);
    c.setStrokeColor(borderColor_);
    c.strokePath(path);
  }
}

void SFBPopoverWindowFrame::mousePressEvent(QMouseEvent* event) {
  // Dragging and resizing stay off: a press on the frame does nothing and goes no further.
  event->accept();
}

// ---------------------------------------------------------------------------------------------------------
// Window

SFBPopoverWindow::SFBPopoverWindow(const Rect& contentRect) : platform::Window(true) {
  // A fresh window floats; displayPopoverInWindow later sets the normal level when the popover has
  // a parent window.
  setLevel(FloatingLevel);
  setOpaque(false);
  // Together with windowShape(), the shadow follows the bubble outline rather than the window
  // rectangle.
  setHasShadow(true);
  frameView_ = new SFBPopoverWindowFrame();
  setContentView(frameView_);
  // The rectangle passed in becomes the window frame itself; setPopoverContentView later resizes
  // it around the content view.
  setFrame(contentRect, false);
  setAlphaValue(1.0);
}

QPainterPath SFBPopoverWindow::windowShape() const {
  return frameView_ ? frameView_->bubbleShape() : platform::Window::windowShape();
}

// Replaces the hosted view. The window is resized, with its origin reset to (0,0), to the frame
// around the new view's current size (0x0 for null). The old view is detached and deleted later,
// and the new one is placed in the frame's content rect. Passing the current view does nothing.
void SFBPopoverWindow::setPopoverContentView(QWidget* view) {
  if (view == popoverContentView_) return;
  const Size viewSize{double(view ? view->width() : 0), double(view ? view->height() : 0)};
  const Size frameSize = frameView_->frameRectForContentRect({{0, 0}, viewSize}).size;
  setFrame({{0, 0}, frameSize}, false);
  if (popoverContentView_) {
    popoverContentView_->hide();
    popoverContentView_->setParent(nullptr);
    popoverContentView_->deleteLater();  // the window owned it
  }
  popoverContentView_ = view;
  if (view) frameView_->placeContentView(view, frameView_->contentRectForFrameRect({{0, 0}, frameSize}));
}

void SFBPopoverWindow::setContentSize(Size size) {
  const Rect f = frame();
  // Sizes the window to the frame around size, at its current origin.
  const Size frameSize = frameView_->frameRectForContentRect({{0, 0}, size}).size;
  setFrame({f.origin, frameSize}, false);  // the origin stays
}

// Grows the window by d on the arrow side while the tip stays put, in the frame's y-up
// coordinates. For right and top, the origin moves back by d so the far edge holding the tip is
// unchanged. For left and bottom, the origin stays and the content view moves d away from the tip.
// Example, right side, x 100, width 300, d 6: x 94, width 306, tip still at 400. A negative d
// shrinks it the same way.
void SFBPopoverWindow::growOnArrowSide(double d) {
  Rect f = frame();
  Rect cv = frameView_->contentViewFrame();
  switch (sideOf(popoverPosition())) {
    case kRightSide: f.origin.x -= d; f.size.width += d; break;
    case kTopSide: f.origin.y -= d; f.size.height += d; break;
    case kLeftSide: f.size.width += d; cv.origin.x += d; break;
    case kBottomSide: f.size.height += d; cv.origin.y += d; break;
    default: break;
  }
  // Placed before setFrame, so any resizeEvent it causes reapplies the updated content frame
  // rather than the old one.
  frameView_->placeContentView(popoverContentView_, cv);
  setFrame(f, true);
}

void SFBPopoverWindow::setDistance(double distance) {
  // Works on the difference from the stored value; an equal value returns before touching the
  // window.
  const double d = distance - frameView_->distance();
  if (d == 0) return;
  frameView_->setDistance(distance);
  growOnArrowSide(d);
}

void SFBPopoverWindow::setArrowHeight(double height) {
  // Same pattern as setDistance, for the arrow height.
  const double d = height - frameView_->arrowHeight();
  if (d == 0) return;
  frameView_->setArrowHeight(height);
  growOnArrowSide(d);
}

// Grows the window by d on every side (size + 2d), then shifts it so the arrow's edge stays where
// it was: right and top move the origin back another d, left and bottom undo the first shift.
// Example, right side, x 100, width 300, d 1: x 98, width 302, right edge still at 400.
void SFBPopoverWindow::outsetAwayFromArrow(double d) {
  Rect f = frame().insetBy(-d, -d);
  switch (sideOf(popoverPosition())) {
    case kRightSide: f.origin.x -= d; break;
    case kTopSide: f.origin.y -= d; break;
    case kLeftSide: f.origin.x += d; break;
    case kBottomSide: f.origin.y += d; break;
    default: break;
  }
  frameView_->placeContentView(popoverContentView_, frameView_->contentRectForFrameRect({{0, 0}, f.size}));
  setFrame(f, true);
}

void SFBPopoverWindow::setBorderWidth(double width) {
  // Border and margin surround the content on all sides, so their change goes through
  // outsetAwayFromArrow, while distance and arrow height only add on the arrow side.
  const double d = width - frameView_->borderWidth();
  if (d == 0) return;
  frameView_->setBorderWidth(width);
  outsetAwayFromArrow(d);
}

void SFBPopoverWindow::setViewMargin(double margin) {
  const double d = margin - frameView_->viewMargin();
  if (d == 0) return;
  frameView_->setViewMargin(margin);
  outsetAwayFromArrow(d);
}

// Switches the arrow position while keeping the tip on the same screen point. The offset
// (arrowHeight + distance) comes off the old side's axis and goes onto the new one, and the origin
// then moves by the old minus the new attachment point. Example: 200x100, offset 10, position 0 to
// 1: size 190x110, attachment (200,50) to (95,110), origin moved by (105,-60).
void SFBPopoverWindow::setPopoverPosition(unsigned long position) {
  if (position == frameView_->popoverPosition()) return;
  const Rect f = frame();
  const Point oldAttachment = frameView_->attachmentPointForRect({{0, 0}, f.size});
  const double oldOffset = frameView_->arrowHeight() + frameView_->distance();
  auto offsetAxis = [](unsigned long p) {
    const int side = sideOf(p);
    return side == kRightSide || side == kLeftSide ? 0 : side == kTopSide || side == kBottomSide ? 1 : -1;
  };
  Size size = f.size;
  if (offsetAxis(frameView_->popoverPosition()) == 0) size.width -= oldOffset;
  else if (offsetAxis(frameView_->popoverPosition()) == 1) size.height -= oldOffset;
  frameView_->setPopoverPosition(position);
  if (offsetAxis(position) == 0) size.width += oldOffset;
  else if (offsetAxis(position) == 1) size.height += oldOffset;
  // A visible window is hidden while it is reshaped and moved, then shown again, regaining key
  // status if it had it.
  const bool wasVisible = isVisible();
  const bool wasKey = isKeyWindow();
  if (wasVisible) orderOut();
  frameView_->placeContentView(popoverContentView_, frameView_->contentRectForFrameRect({{0, 0}, size}));
  const Point newAttachment = frameView_->attachmentPointForRect({{0, 0}, size});
  const Point origin = f.origin + oldAttachment - newAttachment;
  frameView_->update();
  setFrame({origin, size}, true);
  if (wasVisible) {
    if (wasKey) makeKeyAndOrderFront();
    else orderFront();
  }
}

void SFBPopoverWindow::setBorderColor(const Color& c) {
  // These setters leave the window size alone; update() repaints, and paintEvent passes any
  // outline change on to the window shape.
  frameView_->setBorderColor(c);
  frameView_->update();
}
void SFBPopoverWindow::setCornerRadius(double r) {
  frameView_->setCornerRadius(r);
  frameView_->update();
}
void SFBPopoverWindow::setDrawsArrow(bool d) {
  frameView_->setDrawsArrow(d);
  frameView_->update();
}
void SFBPopoverWindow::setArrowWidth(double w) {
  frameView_->setArrowWidth(w);
  frameView_->update();
}
void SFBPopoverWindow::setDrawRoundCornerBesideArrow(bool d) {
  frameView_->setDrawRoundCornerBesideArrow(d);
  frameView_->update();
}
void SFBPopoverWindow::setPopoverBackgroundColor(const Color& c) {
  frameView_->setBackgroundColor(c);
  frameView_->update();
}

// ---------------------------------------------------------------------------------------------------------
// Animation delegate and popover

void SFBPopoverAnimationDelegate::animationDidStop(bool finished) {
  // A fade that did not finish was cancelled, also by the window's own destructor (platform::Window's part of it,
  // when the object is no SFBPopoverWindow any more): the pointer is not even read then.
  if (!finished) return;
  // Acts only when a finished fade left the window fully transparent; with any other alpha the
  // window is left as it is.
  SFBPopoverWindow* window = popoverWindow_;
  if (!window || window->alphaValue() != 0) return;
  // Takes the window out of its parent and dismisses it, then resets alpha to 1 so a later show
  // without animation is visible.
  if (QWidget* parent = window->parentWindow()) platform::removeChildWindow(parent, window);
  platform::currentPresenter().dismiss(*window);
  window->setAlphaValue(1.0);
}

SFBPopover::SFBPopover(QWidget* contentView) {
  // The content view's current size (0x0 for null) sets both the window around it and the window's
  // minimum size.
  const Size size{double(contentView ? contentView->width() : 0), double(contentView ? contentView->height() : 0)};
  popoverWindow_ = new SFBPopoverWindow({{0, 0}, size});
  popoverWindow_->setPopoverContentView(contentView);
  popoverWindow_->setMinSize(size);
  animationDelegate_ = std::make_unique<SFBPopoverAnimationDelegate>(popoverWindow_);
  // Key loss and any application state other than active go to handlers that close only when their
  // flags are set.
  connect(popoverWindow_, &platform::Window::didResignKey, this, &SFBPopover::windowDidResignKey);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) applicationDidResignActive();
  });
}

namespace {
// The controller's view, at its preferred content size when it has one.
QWidget* contentOf(platform::ViewController* controller) {
  if (!controller) return nullptr;
  const Size size = controller->contentSizeForContainer();
  QWidget* view = controller->view();
  // Sizes are truncated to whole pixels: 120.7 becomes 120.
  view->resize(int(size.width), int(size.height));
  return view;
}
}  // namespace

SFBPopover::SFBPopover(platform::ViewController* controller) : SFBPopover(contentOf(controller)) {
  // Set only after the delegated constructor has built the window around the view.
  controller_ = controller;
}

SFBPopover::~SFBPopover() {
  if (parentWindow_) platform::removeChildWindow(parentWindow_, popoverWindow_);
  // The controller keeps its view (unless a newer popover took it already).
  if (controller_ && controller_->isViewLoaded() && controller_->view()->window() == popoverWindow_) {
    QWidget* view = controller_->view();
    view->hide();
    view->setParent(nullptr);
  }
  delete popoverWindow_;
}

platform::ViewController* SFBPopover::contentViewController() const { return controller_; }

bool SFBPopover::isVisible() const { return popoverWindow_->isVisible(); }

void SFBPopover::displayPopoverInWindow(QWidget* window, Point point) {
  displayPopoverInWindow(window, point, false, false);
}

namespace {
// How far the popover's frame, with its arrow's tip on the point of the window, reaches above or below the screen's
// available geometry (0 when it lies within it from top to bottom).
double verticalOverflow(const SFBPopoverWindow* popover, QWidget* window, Point point) {
  const Point screenPoint = window ? platform::convertPointToScreen(window, point) : point;
  const std::optional<QRect> screen = platform::availableGeometryAt(platform::screenPointToQt(screenPoint).toPoint());
  if (!screen) return 0;
  const Rect available = platform::screenRectFromQt(QRectF(*screen));
  const Rect frame{screenPoint - popover->popoverWindowFrame()->attachmentPoint(), popover->frame().size};
  // Adds the part above and the part below, each clamped at 0. Example: screen from 0 to 1000,
  // frame from -20 to 300: 20. With no screen at that point it reports 0, so nothing is flipped.
  return std::max(0.0, available.minY() - frame.minY()) + std::max(0.0, frame.maxY() - available.maxY());
}

// The same side turned upside down: above for below and the other way round.
unsigned long upsideDown(unsigned long position) {
  switch (position) {
    case SFBPopoverPositionBottom: return SFBPopoverPositionTop;
    case SFBPopoverPositionTop: return SFBPopoverPositionBottom;
    case SFBPopoverPositionLeftTop: return SFBPopoverPositionLeftBottom;
    case SFBPopoverPositionLeftBottom: return SFBPopoverPositionLeftTop;
    case SFBPopoverPositionRightTop: return SFBPopoverPositionRightBottom;
    case SFBPopoverPositionRightBottom: return SFBPopoverPositionRightTop;
    case SFBPopoverPositionTopLeft: return SFBPopoverPositionBottomLeft;
    case SFBPopoverPositionTopRight: return SFBPopoverPositionBottomRight;
    case SFBPopoverPositionBottomLeft: return SFBPopoverPositionTopLeft;
    case SFBPopoverPositionBottomRight: return SFBPopoverPositionTopRight;
    default: return position;
  }
}
}  // namespace

// Does nothing while already showing. Otherwise it picks or flips the position and places the tip
// on the point. It then starts catching Escape, sets the level and parent, begins the controller's
// appearance transition and presents. The transition ends at once, or when the fade-in finishes.
void SFBPopover::displayPopoverInWindow(QWidget* window, Point point, bool chooseBestLocation, bool makeKey) {
  if (isVisible()) return;
  if (chooseBestLocation) {
    setPosition(bestPositionInWindow(window, point));
  } else if (const double over = verticalOverflow(popoverWindow_, window, point); over > 0) {
    // Cut off above or below the screen: turned upside down when that fits better (what runs off at a side is
    // moved in below, keeping the side asked for).
    const unsigned long asked = position();
    setPosition(upsideDown(asked));
    // The flip is kept only when it strictly lowers the overflow, so a tie keeps the position
    // asked for.
    if (verticalOverflow(popoverWindow_, window, point) >= over) setPosition(asked);
  }
  const Point screenPoint = window ? platform::convertPointToScreen(window, point) : point;
  // Uses the current attachment point, so this must follow any position change above.
  popoverWindow_->setFrameOrigin(originOnScreen(screenPoint));
  // Application-wide filter, removed again in closePopover.
  qApp->installEventFilter(this);
  // Starts transparent so the fade-in below brings it up to 1.
  if (animates_) popoverWindow_->setAlphaValue(0);
  parentWindow_ = window;
  // In a window it stays with that window: a transient of it, which the window manager keeps above it and nothing
  // else. Kept on top of every window, it floated over the program's other windows too (an automation panel over
  // the card browser the user had brought forward). Without a window nothing keeps it in sight: it floats.
  popoverWindow_->setLevel(window ? platform::Window::NormalLevel : platform::Window::FloatingLevel);
  if (controller_) controller_->beginAppearanceTransition(true);
  if (window) platform::addChildWindow(window, popoverWindow_);
  platform::currentPresenter().present(*popoverWindow_, makeKey);
  if (!animates_) {
    if (controller_) controller_->endAppearanceTransition();
    return;
  }
  QPointer<SFBPopover> self(this);
  popoverWindow_->animateAlphaValue(1.0, kPopoverFadeDuration, [self](bool finished) {
    // The QPointer covers a popover destroyed during the fade; only a finished fade ends the
    // transition here.
    if (self && finished && self->controller_) self->controller_->endAppearanceTransition();
  });
}

void SFBPopover::movePopoverToPoint(Point point) {
  // Converts through the window given to the last display call; without one the point is taken as
  // a screen point.
  const Point screenPoint = parentWindow_ ? platform::convertPointToScreen(parentWindow_, point) : point;
  popoverWindow_->setFrameOrigin(originOnScreen(screenPoint));
}

// Origin that puts the tip on screenPoint, pulled onto the available geometry of the screen under
// that point; with no screen there, the raw origin is returned.
Point SFBPopover::originOnScreen(Point screenPoint) const {
  const Point attachment = popoverWindow_->popoverWindowFrame()->attachmentPoint();
  const Point origin = screenPoint - attachment;
  const Size size = popoverWindow_->frame().size;
  const std::optional<QRect> screen = platform::availableGeometryAt(platform::screenPointToQt(screenPoint).toPoint());
  if (!screen) return origin;
  // A popover larger than the screen keeps its left and top on it, as a window does.
  return platform::pullOntoScreen(Rect{origin, size}, platform::screenRectFromQt(QRectF(*screen))).origin;
}

bool SFBPopover::eventFilter(QObject* watched, QEvent* event) {
  // Only Escape presses on widgets while the popover shows, and only in the popover or its parent
  // window, are consumed; everything else passes through.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !isVisible()) return false;
  const QWidget* window = static_cast<QWidget*>(watched)->window();
  if (window != popoverWindow_ && window != parentWindow_) return false;
  closePopover();
  return true;  // Escape was for the popover
}

void SFBPopover::closePopover() {
  if (!isVisible()) return;
  // Removed before the fade, so Escape presses during it are no longer caught.
  qApp->removeEventFilter(this);
  if (controller_) controller_->beginAppearanceTransition(false);
  if (animates_) {
    // The delegate dismisses the window when the fade-out finishes; the transition ends only if
    // the window is no longer visible afterwards.
    SFBPopoverAnimationDelegate* delegate = animationDelegate_.get();
    QPointer<SFBPopover> self(this);
    popoverWindow_->animateAlphaValue(0.0, kPopoverFadeDuration, [delegate, self](bool finished) {
      delegate->animationDidStop(finished);
      if (self && finished && self->controller_ && !self->isVisible()) self->controller_->endAppearanceTransition();
    });
    return;
  }
  // Without animation the delegate's steps run at once, except the alpha reset, since alpha was
  // never lowered.
  if (QWidget* parent = popoverWindow_->parentWindow()) platform::removeChildWindow(parent, popoverWindow_);
  platform::currentPresenter().dismiss(*popoverWindow_);
  if (controller_) controller_->endAppearanceTransition();
}

// repaint() paints immediately instead of scheduling a paint as update() does.
void SFBPopover::forceViewRefresh() { popoverWindow_->popoverWindowFrame()->repaint(); }

void SFBPopover::windowDidResignKey() {
  // Connected in the constructor; closes only when closesWhenPopoverResignsKey_ is set.
  if (closesWhenPopoverResignsKey_) closePopover();
}

void SFBPopover::applicationDidResignActive() {
  // Closes only when closesWhenApplicationBecomesInactive_ is set.
  if (closesWhenApplicationBecomesInactive_) closePopover();
}

unsigned long SFBPopover::bestPositionInWindow(QWidget* window, Point point) const {
  // The first of below, above, right and left (then the corner positions) whose bubble fits on the screen.
  const Point screenPoint = window ? platform::convertPointToScreen(window, point) : point;
  // Uses the window's own screen, or the primary one, unlike originOnScreen, which takes the
  // screen under the point.
  const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const Rect available = screen ? platform::screenRectFromQt(QRectF(screen->availableGeometry())) : Rect{};
  const SFBPopoverWindowFrame* fv = popoverWindow_->popoverWindowFrame();
  QWidget* content = popoverWindow_->popoverContentView();
  const Size contentSize{double(content ? content->width() : 0), double(content ? content->height() : 0)};
  // A throwaway frame view with the current geometry settings, so candidates are measured without
  // touching the real window.
  SFBPopoverWindowFrame probe;
  probe.setBorderWidth(fv->borderWidth());
  probe.setViewMargin(fv->viewMargin());
  probe.setArrowHeight(fv->arrowHeight());
  probe.setArrowWidth(fv->arrowWidth());
  probe.setDistance(fv->distance());
  probe.setCornerRadius(fv->cornerRadius());
  probe.setDrawRoundCornerBesideArrow(fv->drawRoundCornerBesideArrow());
  for (unsigned long p : {1ul, 3ul, 2ul, 0ul, 11ul, 10ul, 9ul, 8ul, 7ul, 6ul, 5ul, 4ul}) {
    probe.setPopoverPosition(p);
    // Frame around the content's current size for this candidate, placed so its attachment point
    // lands on the screen point.
    const Size size = probe.frameRectForContentRect({{0, 0}, contentSize}).size;
    const Point origin = screenPoint - probe.attachmentPointForRect({{0, 0}, size});
    const Rect frame{origin, size};
    // The frame fits when its intersection with the screen equals itself; with an empty screen
    // rect the first candidate, 1, is taken.
    if (available.isEmpty() || frame.intersection(available) == frame) return p;
  }
  // When no candidate fits, the current position is kept.
  return fv->popoverPosition();
}
