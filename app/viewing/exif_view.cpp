/*
 * Shows one line of a picture's EXIF summary followed by a metering icon and a white-balance icon,
 * laid out left to right, and sets the view's width to fit them. setExif can be called from any
 * thread: calls made off the main thread are sent to the main queue. The main-thread call stores
 * the shared Exif, and populateValues then deletes every direct child widget and rebuilds the
 * label and both icon views from it. A null Exif leaves the view empty, and fields the file does
 * not hold are left out of the line instead of being shown as zeros.
 */
#include "app/viewing/exif_view.h"

#include <QPalette>
#include <QPointer>
#include <string>
#include <vector>

#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/graphics/font.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_geometry.h"
#include "session/exif.h"

using platform::Rect;
using platform::Size;

namespace {

constexpr double kGap = 8;
constexpr Size kIconSize{20, 20};
constexpr const char* kFieldSeparator = "   ";

// The summary's fields: the exposure compensation only when there is one. A value the file does not hold (read
// as 0: no aperture, ISO, focal length, exposure time or size) is left out, rather than shown as "f0.0", "ISO *"
// or "0mm", or as a gap.
QString summaryOf(Exif& exif) {
  // An empty string marks a left-out field; the joining loop below skips empty entries, so a
  // missing field never leaves a doubled separator.
  const std::string none;
  std::vector<std::string> fields = {exif.shutterSpeedString(), exif.aperture() > 0 ? exif.apertureString() : none,
                                     exif.iso() != 0 ? exif.isoString() : none};
  // Example: shutter, aperture, ISO, compensation, focal length and size give six fields joined by
  // three spaces; without a compensation the line has five.
  if (!exif.exposureCompensationString().empty()) fields.push_back(exif.exposureCompensationString());
  fields.push_back(exif.focalLength() != 0 ? exif.focalLengthString() : none);
  fields.push_back(exif.sizeString());
  std::string text;
  for (const std::string& field : fields) {
    if (field.empty()) continue;
    if (!text.empty()) text += kFieldSeparator;
    text += field;
  }
  return QString::fromStdString(text);
}

// Each icon view sits at y 2 with the fixed 20 x 20 size; a visual that is not an image leaves the
// view with no image set.
platform::ImageView* iconView(QWidget* parent, const icons::PropertyVisual& visual, double x) {
  auto* view = new platform::ImageView(parent);
  platform::setFrame(view, Rect(x, 2, kIconSize.width, kIconSize.height));
  if (visual.isImage()) view->setImage(visual.image);
  view->show();
  return view;
}

}  // namespace

ExifView::ExifView(QWidget* parent) : platform::View(parent) {}

ExifView::ExifView(std::shared_ptr<Exif> exif, QWidget* parent) : platform::View(parent) {
  resize(200, 24);
  setExif(std::move(exif));
}

void ExifView::setExif(std::shared_ptr<Exif> exif) {
  // Widget changes happen only on the main thread. The QPointer lets a queued call be skipped if
  // the view was destroyed before the call runs.
  if (!platform::isMainThread()) {
    QPointer<ExifView> self(this);
    platform::mainQueue().async([self, exif = std::move(exif)]() mutable {
      if (self) self->setExif(std::move(exif));
    });
    return;
  }
  mExif = std::move(exif);
  populateValues();
}

void ExifView::populateValues() {
  // Deleting every direct child and nulling the pointers first means repeated setExif calls never
  // stack labels or icons, and a null Exif leaves nothing behind.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  mTextField = nullptr;
  mMeteringView = mWhiteBalanceView = nullptr;
  mMeteringVisual = mWhiteBalanceVisual = icons::PropertyVisual::none();
  if (!mExif) return;

  mTextField = new QLabel(this);
  mTextField->setObjectName("oExifTextField");
  mTextField->setAutoFillBackground(false);
  mTextField->setAttribute(Qt::WA_TranslucentBackground);
  mTextField->setFont(platform::Font::systemFont(12).qfont());
  QPalette palette = mTextField->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  mTextField->setPalette(palette);
  mTextField->setFrameStyle(QFrame::NoFrame);
  mTextField->setText(summaryOf(*mExif));
  // Sized to fit its text, its lower left corner kept at (8, 4).
  const QSize fits = mTextField->sizeHint();
  platform::setFrame(mTextField, Rect(kGap, 4, fits.width(), fits.height()));
  mTextField->show();

  const uint8_t make = mExif->cameraMake();
  // These two makes are asked for with the 0x500B / 0x5005 property codes and every other make
  // with 0xD107 / 0xD109; the code and the value go to the style kit together.
  const bool standardCodes = make == Exif::kMakeNikon || make == Exif::kMakeSony;
  const uint32_t meteringCode = standardCodes ? 0x500B : 0xD107;
  const uint32_t whiteBalanceCode = standardCodes ? 0x5005 : 0xD109;
  mMeteringVisual = VorlaxentStyleKit::imageOfMeteringMode_WithSize(kIconSize, meteringCode, mExif->meteringMode(),
                                                                    false, false, false);
  mWhiteBalanceVisual = VorlaxentStyleKit::imageOfWhiteBalance_WithSize(kIconSize, whiteBalanceCode,
                                                                        mExif->whiteBalance(), false, false, false);
  // Example: a label ending at x 150 puts the metering icon at 158, the white-balance icon at 158
  // + 20 + 8 = 186 (ending at 206), and the view's width at 214.
  const double meteringX = platform::frameOf(mTextField).maxX() + kGap;
  mMeteringView = iconView(this, mMeteringVisual, meteringX);
  mWhiteBalanceView = iconView(this, mWhiteBalanceVisual, meteringX + kIconSize.width + kGap);

  // Only the width changes; the view's origin and height are kept.
  Rect frame = platform::frameOf(this);
  frame.size.width = platform::frameOf(mWhiteBalanceView).maxX() + kGap;
  platform::setFrame(this, frame);
}
