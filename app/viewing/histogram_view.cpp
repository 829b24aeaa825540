/*
 * Counts a picture's brightness levels and draws them as filled curves on shape layers.
 * drawHistogramWithImageRef stores the picture as the waiting one, and if no count is running,
 * countWaitingPicture sends it to a global queue for counting. The counts come back on the main
 * queue and are drawn unless a clear has moved the generation on meanwhile; after that the next
 * waiting picture, if there is one, is counted. drawHistogramWithCounts turns the counts into
 * 0–255 bin heights with binHeights, either per channel or through luminanceValues, and
 * drawChannelBins builds each layer's path from them.
 */
#include "app/viewing/histogram_view.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/viewing/still_image_decoder.h"
#include "platform/foundation/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/view_geometry.h"
#include "widgets/bezier_path_quartz_utilities.h"

using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// sRGB transfer functions, on values in 0 ... 1 (and beyond: counts are far larger than colour values).
double decodeSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
// The inverse of decodeSrgb. Because the luminance weights below sum to 1, equal counts in all
// three channels decode, combine and encode back to the same count.
double encodeSrgb(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

}  // namespace

HistogramView::HistogramView(QWidget* parent) : platform::View(parent) { initializeLayers(); }

HistogramView::HistogramView(const Rect& frame, QWidget* parent) : platform::View(parent) {
  platform::setFrame(this, frame);
  initializeLayers();
}

HistogramView::~HistogramView() = default;

// The half-transparent fill over a full-strength stroke lets the red, green and blue curves show
// through one another; the baseline sublayer is stroke-only, with no fill.
std::shared_ptr<platform::ShapeLayer> HistogramView::createLayerForColor(const Color& color) {
  auto layer = platform::ShapeLayer::make();
  layer->setStrokeColor(color);
  layer->setFillColor(color.withAlpha(0.5));
  layer->setLineJoin(platform::LineJoin::Round);
  auto baseline = platform::ShapeLayer::make();
  baseline->setStrokeColor(Color::grayColor());
  baseline->setFillColor(std::nullopt);
  baseline->setLineWidth(1);
  baseline->setLineJoin(platform::LineJoin::Round);
  layer->addSublayer(baseline);
  return layer;
}

void HistogramView::initializeLayers() {
  platform::DisableActions immediate;
  shows_ = false;
  mRedLayer = createLayerForColor(Color::redColor());
  mGreenLayer = createLayerForColor(Color::rgb(0, 1, 0));
  mBlueLayer = createLayerForColor(Color::rgb(0, 0, 1));
  mLuminanceLayer = createLayerForColor(Color::grayColor());
  const Rect bounds = platform::boundsOf(this);
  for (const auto& layer : {mRedLayer, mGreenLayer, mBlueLayer, mLuminanceLayer}) {
    layer->setFrame(bounds);
    layer->sublayers().front()->setFrame({0, 0, bounds.width(), bounds.height()});
    this->layer().addSublayer(layer);
  }
}

void HistogramView::clear() {
  // Moving the generation on makes a count already under way compare unequal when it returns, so
  // it is not drawn. The waiting picture is dropped, and the old layers are detached before new,
  // empty ones are built.
  ++generation_;  // the count still being made is not drawn
  waiting_.reset();
  for (const auto& layer : {mRedLayer, mGreenLayer, mBlueLayer, mLuminanceLayer})
    if (layer) layer->removeFromSuperlayer();
  initializeLayers();
}

void HistogramView::resizeEvent(QResizeEvent* event) {
  platform::View::resizeEvent(event);
  platform::DisableActions immediate;
  const Rect bounds = platform::boundsOf(this);
  for (const auto& layer : {mRedLayer, mGreenLayer, mBlueLayer, mLuminanceLayer}) {
    layer->setFrame(bounds);
    layer->sublayers().front()->setFrame(bounds);
  }
}

void HistogramView::setImageRef(const QImage& image, bool useRGB, bool opaque) {
  drawHistogramWithImageRef(image, useRGB, opaque);
}

void HistogramView::drawHistogramWithImageRef(const QImage& image, bool useRGB, bool opaque) {
  if (image.isNull()) return;
  // A newer picture replaces any that is still waiting. While counting_ is set, the picture only
  // waits, and it is counted when the current count finishes.
  waiting_ = Picture{image, useRGB, opaque};
  if (!counting_) countWaitingPicture();
}

void HistogramView::countWaitingPicture() {
  if (!waiting_) return;
  const Picture picture = std::move(*waiting_);
  waiting_.reset();
  counting_ = true;
  // This captured generation is compared with the view's current one on the main thread when the
  // count returns.
  const uint64_t generation = generation_;
  QPointer<HistogramView> self(this);
  platform::globalQueue().async([self, picture, generation] {
    stillAssertOffMainThread();
    const QImage& image = picture.image;
    auto counts = std::make_shared<platform::HistogramCounts>();
    // An opaque picture in a format with alpha is counted as the same bytes without alpha (`image` keeps them).
    const bool asOpaque = picture.opaque && (image.format() == QImage::Format_ARGB32_Premultiplied ||
                                             image.format() == QImage::Format_ARGB32);
    // For an opaque ARGB picture the same bytes are wrapped as RGB32 without copying, so alpha is
    // not counted; the wrapper reads the buffer of the picture the lambda holds.
    const QImage counted32 =
        asOpaque ? QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32)
                 : image;
    const bool counted = platform::histogramCount(counted32, counts.get());
    // The multiplication is done in 64 bits so that width times height cannot overflow an int.
    const uint64_t pixels = uint64_t(image.width()) * uint64_t(image.height());
    platform::mainQueue().async([self, counts, counted, pixels, useRGB = picture.useRGB, generation] {
      if (!self) return;
      // counting_ is cleared, and countWaitingPicture is called even after a failed or stale
      // count, so a waiting picture is never left stranded.
      self->counting_ = false;
      // A failed count, or one a clear came after, leaves the view as it is.
      if (counted && generation == self->generation_) self->drawHistogramWithCounts(*counts, pixels, useRGB);
      self->countWaitingPicture();
    });
  });
}

HistogramView::Bins HistogramView::binHeights(const std::array<uint64_t, 256>& values, uint64_t pixelCount) {
  const uint64_t largest = *std::max_element(values.begin(), values.end());
  // Example: 300 pixels give a cap of 10, so a bin of 100 clips at 255 and a bin of 5 becomes 5 /
  // (10 / 255) = 127.5, truncated to 127. With fewer than 30 pixels the cap is 0.
  const uint64_t cap = largest > pixelCount / 30 ? pixelCount / 30 : largest;
  Bins bins;
  const float divisor = float(cap) / 255.0f;
  for (size_t i = 0; i < 256; ++i) {
    // No cap (fewer than 30 pixels, or nothing counted) draws every bin at full height; never 0 / 0.
    bins[i] = divisor > 0 ? uint8_t(std::min(float(values[i]) / divisor, 255.0f)) : 255;
  }
  return bins;
}

std::array<uint64_t, 256> HistogramView::luminanceValues(const platform::HistogramCounts& counts) {
  std::array<uint64_t, 256> values{};
  for (size_t i = 0; i < 256; ++i) {
    const double r = decodeSrgb(double(counts[platform::kHistogramRed][i]) / 255);
    const double g = decodeSrgb(double(counts[platform::kHistogramGreen][i]) / 255);
    const double b = decodeSrgb(double(counts[platform::kHistogramBlue][i]) / 255);
    const double luminance = 0.212655 * r + 0.715158 * g + 0.072187 * b;
    // The value is rounded half up. Example: a count of 255 in red alone decodes to 1.0, combines
    // to 0.212655 and encodes to about 0.4985, which gives 127.1 and then 127.
    const double value = std::trunc(encodeSrgb(luminance) * 255 + 0.5);
    values[i] = value > 0 ? uint64_t(value) : 0;
  }
  return values;
}

void HistogramView::drawHistogramWithCounts(const platform::HistogramCounts& counts, uint64_t pixelCount,
                                            bool useRGB) {
  platform::DisableActions immediate;
  const double w = width(), h = height();
  // In RGB mode the luminance layer is hidden, and otherwise the colour layers are hidden; only
  // the paths of the shown mode are replaced.
  mLuminanceLayer->setHidden(useRGB);
  for (const auto& layer : {mRedLayer, mGreenLayer, mBlueLayer}) layer->setHidden(!useRGB);
  if (useRGB) {
    // The colour curves get a frame 2 points narrower and shorter than the view, while the
    // luminance curve is only 2 points shorter, so it spans the full width.
    const Rect frame(0, 0, w - 2, h - 2);
    drawChannelBins(binHeights(counts[platform::kHistogramRed], pixelCount), *mRedLayer, frame);
    drawChannelBins(binHeights(counts[platform::kHistogramGreen], pixelCount), *mGreenLayer, frame);
    drawChannelBins(binHeights(counts[platform::kHistogramBlue], pixelCount), *mBlueLayer, frame);
  } else {
    drawChannelBins(binHeights(luminanceValues(counts), pixelCount), *mLuminanceLayer, Rect(0, 0, w, h - 2));
  }
  ++drawn_;
  shows_ = true;
  update();
}

void HistogramView::drawChannelBins(const Bins& bins, platform::ShapeLayer& layer, const Rect& frame) {
  const double y0 = frame.y(), W = frame.width(), H = frame.height();
  std::vector<Point> points(256);
  // x steps by W / 256, and y is bin × H / 256 from y0, so a full bin of 255 reaches 255/256 of
  // the height; a height of 128 gives 127.5.
  for (size_t i = 0; i < 256; ++i) points[i] = {double(i) * W / 256, double(bins[i]) * H / 256 + y0};
  BezierPath path;
  // The path starts on the baseline, follows a Hermite curve through the 256 points, then returns
  // along the baseline, which closes the filled shape.
  path.moveToPoint({0, y0});
  path.interpolatePointsWithHermite(points, points.size(), 0.5);
  path.lineToPoint({W, y0});
  path.lineToPoint({0, y0});
  layer.setPath(path.quartzPath()->path());
  platform::Path baseline;
  baseline.moveTo({0, y0});
  baseline.lineTo({W, y0});
  // The baseline path is set only when the first sublayer is a shape layer.
  if (!layer.sublayers().empty()) {
    if (auto* line = dynamic_cast<platform::ShapeLayer*>(layer.sublayers().front().get())) line->setPath(baseline);
  }
}
