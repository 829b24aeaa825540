/*
 * A scroll view that shows one picture, either fitted to its bounds (zoom factor 0) or at a set
 * zoom factor, with left-button drag panning, a glide after a flick, and double clicks passed to a
 * delegate. Each setImageRef swaps in a new image view as the document, and each zoom resizes that
 * document and scrolls the clip so a point given in fitted-picture coordinates lands at the
 * centre. Frame-change notifications reach viewResized, which refits only while the zoom factor is
 * 0. The mouse handlers share the press point, the starting origin and the last pointer deltas,
 * which the release turns into an animated scroll.
 */
#include "app/viewing/qy_image_scroll_view.h"

#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "platform/graphics/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/autoresizing.h"
#include "platform/ui/frame_notifications.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_geometry.h"
#include "session/utilities.h"

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr unsigned kSizableMask = platform::ViewWidthSizable | platform::ViewHeightSizable;  // 18
// After a drag, the view glides by this many times the last pointer delta: a last move of (5, -3)
// glides the origin by (-50, -30).
constexpr double kGlideFactor = 10;
constexpr double kGlideDuration = 0.6;

}  // namespace

QY_ImageScrollView::QY_ImageScrollView(const Rect& frame, QWidget* parent) : platform::ScrollView(parent) {
  platform::setFrame(this, frame);
  setAutohidesScrollers(true);
  if (parent) platform::setAutoresizingMask(this, kSizableMask);
  // A plain document holds the place until setImageRef replaces it with an image view and deletes
  // it.
  auto* document = new platform::View;
  platform::setFrame(document, Rect(0, 0, frame.width(), frame.height()));
  setDocumentView(document);
  // A picture smaller than the view (zoomed out, or at 100 % of a small picture) shows in its middle.
  contentView()->setCentersSmallDocument(true);
  platform::setAutoresizingMask(document, kSizableMask);
  platform::setPostsFrameChangedNotifications(this, true);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, [this](const platform::Notification&) { viewResized(); }, platform::ViewFrameDidChangeNotification,
      static_cast<const QWidget*>(this));
}

// Removes the observer, so the lambda that captures this is not called after destruction.
QY_ImageScrollView::~QY_ImageScrollView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

platform::ImageView* QY_ImageScrollView::imageView() const {
  return dynamic_cast<platform::ImageView*>(documentView());
}

Size QY_ImageScrollView::fittedSize() const {
  const QWidget* document = documentView();
  if (!document) return {};
  // The picture's rect fitted into the document bounds. setZoomFactor divides by this size to map
  // a point from fitted coordinates into document coordinates.
  return Utilities::rectThatFitsImageSize(mImageRect.size, platform::boundsOf(document)).size;
}

void QY_ImageScrollView::setImageRef(const QImage& image) {
  // A null image leaves the current document and zoom unchanged.
  if (image.isNull()) return;
  // A zoomed view keeps its factor about the picture's point at the centre of what shows.
  const float zoom = mZoomFactor;
  Point relative{0.5, 0.5};
  if (zoom > 0 && documentView() && documentView()->width() > 0 && documentView()->height() > 0) {
    const Rect visible = documentVisibleRect();
    // These are fractions of the document. For example, a visible centre at x 1200 in a 4800-wide
    // document gives 0.25.
    relative = {std::clamp(visible.midX() / documentView()->width(), 0.0, 1.0),
                std::clamp(visible.midY() / documentView()->height(), 0.0, 1.0)};
  }
  mImageRef = image;
  mImageRect = Rect(0, 0, image.width(), image.height());
  auto* view = new platform::ImageView;
  view->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
  view->setImage(platform::Image::fromBitmap(image));
  // The new document starts at the view's size, so fittedSize below measures the fit against the
  // view before the zoom is applied again.
  platform::setFrame(view, platform::boundsOf(this));
  QWidget* old = documentView();
  setDocumentView(view);
  // The old document is deleted only after it has stopped being the document view.
  delete old;
  setHasHorizontalScroller(true);
  if (zoom > 0) {
    const Size fitted = fittedSize();
    // Applies the old factor again at the same fractional spot: 0.25 of a fitted width of 600 is x
    // 150.
    setZoomFactor(zoom, {relative.x * fitted.width, relative.y * fitted.height});
  } else {
    mZoomFactor = 0;
  }
}

void QY_ImageScrollView::setZoomToFit() {
  setHasHorizontalScroller(false);
  setHasVerticalScroller(false);
  mZoomFactor = 0;
  if (QWidget* document = documentView()) platform::setFrame(document, platform::boundsOf(this));
  contentView()->scrollToPoint({0, 0});
  reflectScrolledClipView(contentView());
}

void QY_ImageScrollView::viewResized() {
  if (mZoomFactor == 0) setZoomToFit();
}

void QY_ImageScrollView::setZoomFactor(float factor, Point point) {
  QWidget* document = documentView();
  const Size fitted = fittedSize();
  // The test !(factor > 0) also rejects NaN. A zero factor is set only through setZoomToFit.
  if (!document || fitted.width <= 0 || fitted.height <= 0 || !(factor > 0)) return;
  mZoomFactor = factor;
  const Size d{std::round(double(factor) * mImageRect.width()), std::round(double(factor) * mImageRect.height())};
  // The frame is at least 1 x 1, so a tiny factor never gives an empty frame.
  platform::setFrame(document, Rect(0, 0, std::max(1.0, d.width), std::max(1.0, d.height)));
  const Size v = platform::boundsOf(this).size;
  // Scales the point from fitted to document coordinates, less half the view, to centre it. With
  // 6000 x 4000 fitted into 600 x 400 at factor 1, point (123, 77) gives (1230 - 300, 770 - 200) =
  // (930, 570).
  double x = point.x / fitted.width * d.width - v.width / 2;
  double y = point.y / fitted.height * d.height - v.height / 2;
  // Kept between 0 and the document's extent less the view's, so a point near an edge stops the
  // scroll at that edge.
  x = std::min(std::max(x, 0.0), d.width - v.width);
  y = std::max(std::min(y, d.height - v.height), 0.0);
  contentView()->scrollToPoint({x, y});
  reflectScrolledClipView(contentView());
  setHasHorizontalScroller(true);
  setHasVerticalScroller(true);
}

void QY_ImageScrollView::scrollToPoint(Point point, double duration) {
  platform::AnimationContext::run(
      duration, platform::TimingFunction::EaseOut,
      [this, point] {
        // The flag is set inside the animation block and cleared on completion. The QPointer guard
        // skips the clear if the view is gone by then.
        mAnimationActive = true;
        contentView()->setBoundsOrigin(point);
        reflectScrolledClipView(contentView());
      },
      [guard = QPointer<QY_ImageScrollView>(this)] {
        if (guard) guard->mAnimationActive = false;
      });
}

Point QY_ImageScrollView::windowPoint(const QMouseEvent* event) const {
  return platform::convertPoint(platform::pointFromQt(this, event->position()), this, nullptr);
}

void QY_ImageScrollView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    platform::ScrollView::mousePressEvent(event);
    return;
  }
  // Stored in window coordinates, so scrolling the document under the pointer does not move this
  // reference during the drag.
  clickPoint = windowPoint(event);
  originalOrigin = contentView()->boundsOrigin();
  lastMousePosition_ = event->scenePosition();
  dragging_ = true;
  setDocumentCursor(Qt::OpenHandCursor);
  event->accept();
}

void QY_ImageScrollView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    platform::ScrollView::mouseDoubleClickEvent(event);
    return;
  }
  // The second press of a double click: reported, and no drag starts from it.
  dragging_ = false;
  event->accept();
  if (!delegate_) return;
  const Point inView = platform::pointFromQt(this, event->position());
  const Rect fitted = Utilities::rectThatFitsImageSize(mImageRect.size, documentView());
  delegate_->imageScrollViewDoubleClicked(this, {inView.x - fitted.x(), inView.y - fitted.y()});
}

void QY_ImageScrollView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    platform::ScrollView::mouseMoveEvent(event);
    return;
  }
  const Point now = windowPoint(event);
  // The origin moves opposite to the pointer, measured from where the press found it, and is
  // constrained to the document.
  contentView()->scrollToPoint(contentView()->constrainScrollPoint(
      {clickPoint.x - now.x + originalOrigin.x, clickPoint.y - now.y + originalOrigin.y}));
  reflectScrolledClipView(contentView());
  // The event's movement as the pointer's deltas give it: x to the right, y downwards.
  const QPointF position = event->scenePosition();
  // Only the last move's delta is kept, and mouseReleaseEvent glides by it.
  lastDeltaX = position.x() - lastMousePosition_.x();
  lastDeltaY = position.y() - lastMousePosition_.y();
  lastMousePosition_ = position;
  event->accept();
}

void QY_ImageScrollView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    platform::ScrollView::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  const bool wasDragging = dragging_;
  dragging_ = false;
  setDocumentCursor(Qt::ArrowCursor);
  // No glide follows a release without a drag, or one whose last move had no movement.
  if (!wasDragging || (lastDeltaX == 0 && lastDeltaY == 0)) return;
  const Point origin = contentView()->boundsOrigin();
  // From a last move of (5, -3), the target is the origin less (50, 30). The deltas are then
  // reset, so a later still click cannot glide.
  const Point target{origin.x - kGlideFactor * lastDeltaX, origin.y + kGlideFactor * lastDeltaY};
  lastDeltaX = 0;
  lastDeltaY = 0;
  scrollToPoint(target, kGlideDuration);
}
