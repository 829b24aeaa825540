/*
 * Shows part of a document widget inside a clip widget by moving the document opposite to a bounds
 * origin, and frames that clip with two Qt scrollers. ClipView::place is the one step that stores
 * the origin, sizes the clip to the scroll view, moves the document, tells a VisibleRectObserver
 * document and calls the bounds-changed handler. ScrollView sets that handler to
 * reflectScrolledClipView, which copies range, page step and value into the scrollers. Scroller
 * moves and wheel events flow back through scrollByUser, which scrolls at once and posts the
 * live-scroll notification. Origins are y-up unless the document carries the flipped property, so
 * y is converted when the document is moved and when the vertical scroller is read or written.
 */
#include "platform/ui/scroll_view.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/foundation/notification_center.h"

namespace platform {

const char* const ScrollViewDidLiveScrollNotification = "ScrollViewDidLiveScroll";

namespace {

// A dynamic Qt property, so any QWidget can be marked flipped without a subclass.
constexpr const char* kFlippedProperty = "vx_flipped";
// Pixels taken at the bottom and right edges by each scroller; it also shortens the other scroller
// so the two leave the corner free.
constexpr int kScrollerThickness = 10;

}  // namespace

void setFlipped(QWidget* view, bool flipped) { view->setProperty(kFlippedProperty, flipped); }
// A null view, or one never marked, reads as not flipped: an absent property gives an invalid
// QVariant, whose toBool is false.
bool isFlipped(const QWidget* view) { return view && view->property(kFlippedProperty).toBool(); }

// --- clip view ---

ClipView::ClipView(QWidget* parent) : QWidget(parent) {}

ClipView::~ClipView() { cancelAnimation(); }

void ClipView::setDocumentView(QWidget* document) {
  if (document_ == document) return;
  // A running animation heads for an origin worked out for the old document, so it is dropped
  // first.
  cancelAnimation();
  if (document_) {
    document_->removeEventFilter(this);
    // The old document leaves the clip's widget tree, so the clip no longer deletes it along with
    // itself.
    document_->setParent(nullptr);
  }
  document_ = document;
  if (document_) {
    document_->setParent(this);
    // The filter lets eventFilter re-fit the origin whenever the document is resized.
    document_->installEventFilter(this);
    document_->show();
  }
  place({0, 0});
}

QSize ClipView::clipSize() const {
  const QWidget* parent = parentWidget();
  // Inside a scroll view, the scroll view's size counts even when the clip has not been resized to
  // it yet.
  return dynamic_cast<const ScrollView*>(parent) ? parent->size() : size();
}

Rect ClipView::bounds() const {
  const QSize s = clipSize();
  return {origin_.x, origin_.y, double(s.width()), double(s.height())};
}

// Example: clip 200×100, document 500×80: spareX is −300, so x is clamped into 0…300 (350 becomes
// 300); spareY is 20, so y is 0, or −10 with centering, which place turns into a 10-pixel gap
// above and below.
Point ClipView::constrainScrollPoint(Point p) const {
  if (!document_) return {0, 0};
  const QSize s = clipSize();
  const double spareX = double(s.width() - document_->width());
  const double spareY = double(s.height() - document_->height());
  // A document narrower (lower) than the clip sits in its middle on that axis when asked, else at its origin.
  const double x = spareX > 0 ? (centersSmallDocument_ ? -spareX / 2 : 0.0) : std::clamp(p.x, 0.0, -spareX);
  const double y = spareY > 0 ? (centersSmallDocument_ ? -spareY / 2 : 0.0) : std::clamp(p.y, 0.0, -spareY);
  return {x, y};
}

void ClipView::setCentersSmallDocument(bool centers) {
  centersSmallDocument_ = centers;
  // While an animation runs, its own target stands; otherwise the current origin is re-fitted now.
  if (!animation_) place(constrainScrollPoint(origin_));
}

Rect ClipView::constrainBoundsRect(const Rect& proposed) const {
  const Point p = constrainScrollPoint({proposed.x(), proposed.y()});
  return {p.x, p.y, proposed.width(), proposed.height()};
}

void ClipView::cancelAnimation() {
  if (!animation_) return;
  const Animator::Id id = animation_;
  // Cleared before cancel so that anything run from within cancel already sees the clip as not
  // animating.
  animation_ = 0;
  Animator::shared().cancel(id);
}

void ClipView::scrollToPoint(Point origin) {
  cancelAnimation();
  place(constrainScrollPoint(origin));
}

void ClipView::setBoundsOrigin(Point origin) {
  cancelAnimation();
  const Point from = origin_;
  const Point to = constrainScrollPoint(origin);
  QPointer<ClipView> guard(this);
  animation_ = animateInCurrentContext(
      [guard, from, to](double p) {
        // Linear in the progress p: going from (0,0) to (0,300), p = 0.5 places (0,150); nothing
        // is placed once the clip is gone.
        if (guard) guard->place({from.x + (to.x - from.x) * p, from.y + (to.y - from.y) * p});
      },
      [guard](bool finished) {
        // Only a finished run clears the id: a cancelled one was already cleared by
        // cancelAnimation, and a newer animation may own animation_ by then.
        if (guard && finished) guard->animation_ = 0;
      });
  // An id of 0 means nothing is animating, so the target is placed at once.
  if (!animation_) place(to);
}

void ClipView::place(Point origin) {
  origin_ = origin;
  // Keeps the clip the size of the scroll view even before its own resize events arrive.
  if (size() != clipSize()) resize(clipSize());
  if (document_) {
    // Turns the y-up origin into the document's Qt top. With a document 500 high and a clip 100
    // high, origin.y 0 gives −400 (the bottom 100 pixels show) and origin.y 400 gives 0 (the top
    // shows); a flipped document just moves up by origin.y.
    const double y = isFlipped(document_) ? -origin.y : -(document_->height() - height() - origin.y);
    document_->move(int(std::lround(-origin.x)), int(std::lround(y)));
  }
  // The observer and the handler run after the move, so both see the new position.
  if (auto* observer = dynamic_cast<VisibleRectObserver*>(document_)) observer->visibleRectChanged();
  if (boundsChanged_) boundsChanged_();
}

void ClipView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A grown clip can reach past the document's end; this pulls the origin back in.
  if (!animation_) place(constrainScrollPoint(origin_));
}

bool ClipView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == document_ && event->type() == QEvent::Resize && !animation_) {
    place(constrainScrollPoint(origin_));
  }
  return false;
}

// --- scroll view ---

ScrollView::ScrollView(QWidget* parent)
    : View(parent),
      clip_(new ClipView(this)),
      horizontal_(new QScrollBar(Qt::Horizontal, this)),
      vertical_(new QScrollBar(Qt::Vertical, this)) {
  horizontal_->hide();
  vertical_->hide();
  // Every placement of the clip, whether by code, by an animation step or by the user, updates the
  // scrollers through this handler.
  clip_->setBoundsChangedHandler([this] { reflectScrolledClipView(clip_); });
  for (QScrollBar* bar : {horizontal_, vertical_}) {
    // The bar is the connection's context, so the connection ends with the bar.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [this] { scrollerMoved(); });
  }
}

void ScrollView::setDocumentView(QWidget* document) {
  clip_->setDocumentView(document);
  reflectScrolledClipView(clip_);
}

void ScrollView::setHasHorizontalScroller(bool has) {
  hasHorizontal_ = has;
  layoutScrollers();
}

void ScrollView::setHasVerticalScroller(bool has) {
  hasVertical_ = has;
  layoutScrollers();
}

void ScrollView::setAutohidesScrollers(bool autohides) {
  autohides_ = autohides;
  layoutScrollers();
}

void ScrollView::setDocumentCursor(const QCursor& cursor) { clip_->setCursor(cursor); }

void ScrollView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  // The clip covers the whole scroll view; the scrollers lie over it rather than shrink it.
  clip_->setGeometry(0, 0, width(), height());
  layoutScrollers();
}

void ScrollView::layoutScrollers() {
  const QWidget* doc = documentView();
  const QSize shown = clip_->clipSize();
  const bool wider = doc && doc->width() > shown.width();
  const bool taller = doc && doc->height() > shown.height();
  // With autohide on, a document 300 wide in a clip 200 wide shows the horizontal scroller, if it
  // is allowed, and hides it again once the document fits.
  const bool showH = hasHorizontal_ && (!autohides_ || wider);
  const bool showV = hasVertical_ && (!autohides_ || taller);
  horizontal_->setGeometry(0, height() - kScrollerThickness, width() - (showV ? kScrollerThickness : 0),
                           kScrollerThickness);
  vertical_->setGeometry(width() - kScrollerThickness, 0, kScrollerThickness,
                         height() - (showH ? kScrollerThickness : 0));
  horizontal_->setVisible(showH);
  vertical_->setVisible(showV);
  // Raised so they stay above the clip and its document.
  horizontal_->raise();
  vertical_->raise();
}

void ScrollView::reflectScrolledClipView(ClipView* clip) {
  if (clip != clip_) return;
  const QWidget* doc = documentView();
  const Point origin = clip_->boundsOrigin();
  const QSize shown = clip_->clipSize();
  // The largest origin on each axis, never below 0: a document 500 wide in a clip 200 wide gives
  // 300.
  const int maxX = doc ? std::max(0, doc->width() - shown.width()) : 0;
  const int maxY = doc ? std::max(0, doc->height() - shown.height()) : 0;
  // Set while the scrollers change, so their valueChanged signals do not come back through
  // scrollerMoved as a user scroll.
  reflecting_ = true;
  horizontal_->setRange(0, maxX);
  horizontal_->setPageStep(std::max(1, shown.width()));
  horizontal_->setValue(int(std::lround(origin.x)));
  // Qt's scroller counts from the top.
  vertical_->setRange(0, maxY);
  vertical_->setPageStep(std::max(1, shown.height()));
  // For a y-up document with maxY 400, origin.y 400 (top shown) gives value 0; a negative
  // centering origin is clamped into the range by setValue.
  vertical_->setValue(int(std::lround(isFlipped(doc) ? origin.y : maxY - origin.y)));
  reflecting_ = false;
  // The document's size may have changed, so an autohidden scroller may now have to show or hide.
  layoutScrollers();
}

void ScrollView::scrollByUser(Point origin) {
  // Immediate even inside an animation group; scrollToPoint keeps the point inside the document.
  clip_->scrollToPoint(origin);
  NotificationCenter::defaultCenter().postNotificationName(ScrollViewDidLiveScrollNotification,
                                                           Value::reference(this));
}

void ScrollView::scrollerMoved() {
  if (reflecting_) return;
  const QWidget* doc = documentView();
  // The inverse of the conversion in reflectScrolledClipView.
  const double y = isFlipped(doc) ? vertical_->value() : vertical_->maximum() - vertical_->value();
  scrollByUser({double(horizontal_->value()), y});
}

void ScrollView::wheelEvent(QWheelEvent* event) {
  const QWidget* doc = documentView();
  if (!doc) {
    // An ignored wheel event goes on to the parent widget.
    event->ignore();
    return;
  }
  QPointF delta = event->pixelDelta();
  // Without a pixel delta, angleDelta counts eighths of a degree, 120 per step, so one step down
  // (−120) gives −40 points.
  if (delta.isNull()) delta = QPointF(event->angleDelta()) / 120.0 * kLineScroll;
  // A document that only scrolls sideways takes the vertical wheel sideways too.
  const QSize shown = clip_->clipSize();
  const bool onlySideways = doc->height() <= shown.height() && doc->width() > shown.width();
  // Only when the wheel gave no horizontal part of its own.
  if (onlySideways && delta.x() == 0) delta = QPointF(delta.y(), 0);
  const Point origin = clip_->boundsOrigin();
  // Wheel down (negative) shows what lies further down and further right.
  const double dy = isFlipped(doc) ? -delta.y() : delta.y();
  // One step down (delta.y −40) lowers origin.y by 40 on a y-up document and raises it by 40 on a
  // flipped one; a negative delta.x raises origin.x.
  scrollByUser({origin.x - delta.x(), origin.y + dy});
  event->accept();
}

}  // namespace platform
