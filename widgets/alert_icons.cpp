/*
 * Supplies the alert icons and the application's logo as images. alertIconNameForStyle turns a
 * style number into an icon name, and alertIconNamed turns that name into an image. A PNG of that
 * name in the resources is used when it loads; otherwise a lambda draws the icon on a 64-point
 * canvas. applicationIconImage uses the window icon the application has set, or else the drawn
 * application icon.
 */
#include "widgets/alert_icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <cmath>
#include <numbers>

#include "platform/graphics/canvas.h"
#include "widgets/application_icon.h"

using platform::Canvas;
using platform::Color;
using platform::Font;
using platform::Image;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kIconSize = 64;

// The glyph's measured size is halved and taken from the rect's middle, so the string's box is
// centred; dy then moves it off centre.
void drawCentredGlyph(Canvas& c, const Rect& r, const QString& glyph, double size, const Color& color, double dy = 0) {
  const Font font = Font::named(QStringLiteral("Arial-BoldMT"), size);
  const platform::Size s = font.sizeOfString(glyph);
  c.drawString(glyph, Point{r.midX() - s.width / 2, r.midY() - s.height / 2 + dy}, font, color);
}

Image caution() {
  return Image::withSize({kIconSize, kIconSize}, [](Canvas& c, const Rect& r) {
    const double m = r.width() * 0.06;
    Path tri;
    // At 64 points, m is 3.84: the apex sits at y 60.16 and the base corners at y 5.76, with x at
    // 3.84 and 60.16.
    const Point top{r.midX(), r.maxY() - m}, right{r.maxX() - m, r.minY() + m * 1.5}, left{r.minX() + m, r.minY() + m * 1.5};
    // The path starts mid-base rather than at a corner, so each of the three corners is rounded by
    // arcToPoint with a radius of 5.12 at this size.
    tri.moveTo({(left.x + right.x) / 2, left.y});
    tri.arcToPoint(right, top, r.width() * 0.08);
    tri.arcToPoint(top, left, r.width() * 0.08);
    tri.arcToPoint(left, right, r.width() * 0.08);
    tri.close();
    c.setShadow(platform::Size{0, -1.5}, 3, Color::blackColor().withAlpha(0.5));
    c.setFillColor(Color::rgb(1.0, 0.62, 0.04));
    c.fillPath(tri);
    c.clearShadow();
    // The rect is offset by -5.12, toward the base's side, so the mark sits lower, in the
    // triangle's wider part.
    drawCentredGlyph(c, r.offsetBy(0, -r.height() * 0.08), QStringLiteral("!"), r.height() * 0.5, Color::white(0.1));
    return true;
  });
}

Image note() {
  return Image::withSize({kIconSize, kIconSize}, [](Canvas& c, const Rect& r) {
    // An 8% inset on each side leaves a disc 53.76 points across.
    const Rect disc = r.insetBy(r.width() * 0.08, r.height() * 0.08);
    c.setShadow(platform::Size{0, -1.5}, 3, Color::blackColor().withAlpha(0.5));
    c.setFillColor(Color::rgb(0.04, 0.52, 1.0));
    c.fillEllipse(disc);
    c.clearShadow();
    drawCentredGlyph(c, r, QStringLiteral("i"), r.height() * 0.5, Color::whiteColor());
    return true;
  });
}

Image stop() {
  return Image::withSize({kIconSize, kIconSize}, [](Canvas& c, const Rect& r) {
    const double radius = r.width() * 0.44;
    Path octagon;
    for (int i = 0; i < 8; ++i) {
      // Starting at 22.5 degrees and stepping 45 puts an edge, not a vertex, on each axis; at 64
      // points the radius is 28.16.
      const double a = (22.5 + 45.0 * i) * std::numbers::pi / 180.0;
      const Point p{r.midX() + radius * std::cos(a), r.midY() + radius * std::sin(a)};
      if (i == 0) octagon.moveTo(p);
      else octagon.lineTo(p);
    }
    octagon.close();
    c.setShadow(platform::Size{0, -1.5}, 3, Color::blackColor().withAlpha(0.5));
    c.setFillColor(Color::rgb(1.0, 0.27, 0.23));
    c.fillPath(octagon);
    c.clearShadow();
    c.setStrokeColor(Color::white(1.0, 0.85));
    c.setLineWidth(r.width() * 0.03);
    Path inner;
    // The white outline runs at 86% of the radius, about 24.2 points, inside the red fill.
    const double ri = radius * 0.86;
    for (int i = 0; i < 8; ++i) {
      const double a = (22.5 + 45.0 * i) * std::numbers::pi / 180.0;
      const Point p{r.midX() + ri * std::cos(a), r.midY() + ri * std::sin(a)};
      if (i == 0) inner.moveTo(p);
      else inner.lineTo(p);
    }
    inner.close();
    c.strokePath(inner);
    drawCentredGlyph(c, r, QStringLiteral("!"), r.height() * 0.5, Color::whiteColor());
    return true;
  });
}

}  // namespace

QString alertIconNameForStyle(unsigned long long style) {
  switch (style) {
    case 0: return QStringLiteral("AlertCautionIcon");
    case 1: return QStringLiteral("AlertNoteIcon");
    case 2: return QStringLiteral("AlertStopIcon");
    default: return QStringLiteral("AlertNoteIcon");
  }
}

Image alertIconNamed(const QString& name) {
  // A resource file only wins if it both exists and decodes to a non-null image.
  const QString file = QStringLiteral(":/images/%1.png").arg(name);
  if (QFile::exists(file)) {
    const Image img = Image::fromFile(file);
    if (!img.isNull()) return img;
  }
  if (name == QLatin1String("AlertCautionIcon")) return caution();
  if (name == QLatin1String("AlertStopIcon")) return stop();
  // Any other name, including the note's own, ends here.
  return note();
}

Image applicationIconImage() {
  const QIcon icon = QGuiApplication::windowIcon();
  if (!icon.isNull()) {
    // QIcon::pixmap never scales an icon up, so the bitmap may be smaller than 128 when the icon
    // has no larger size.
    const QImage img = icon.pixmap(128, 128).toImage();
    if (!img.isNull()) return Image::fromBitmap(img, 2.0);
  }
  return drawnApplicationIcon();
}
