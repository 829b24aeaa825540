#include "widgets/application_icon.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <numbers>

#include "platform/graphics/canvas.h"

using platform::Canvas;
using platform::Color;
using platform::Image;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kApplicationIconPoints = 64;
// Past 256 pixels a window manager scales down anyway, and each size rides along with every window the program
// opens (the window's icon property holds them all).
constexpr int kLargestWindowIcon = 256;

}  // namespace

Image drawnApplicationIcon() {
  return Image::withSize({kApplicationIconPoints, kApplicationIconPoints}, [](Canvas& c, const Rect& r) {
    const Rect body = r.insetBy(r.width() * 0.04, r.height() * 0.04);
    c.setFillColor(Color::white(0.17));
    c.fillEllipse(body);
    c.setStrokeColor(Color::rgb(1.0, 0.62, 0.04));
    c.setLineWidth(r.width() * 0.06);
    c.strokeEllipse(body.insetBy(r.width() * 0.05, r.height() * 0.05));
    // Six blades around the opening.
    const Point centre{r.midX(), r.midY()};
    const double outer = r.width() * 0.34, inner = r.width() * 0.13;
    for (int i = 0; i < 6; ++i) {
      const double a0 = (60.0 * i) * std::numbers::pi / 180.0;
      const double a1 = a0 + 60.0 * std::numbers::pi / 180.0;
      Path blade;
      blade.moveTo({centre.x + inner * std::cos(a0 + 0.9), centre.y + inner * std::sin(a0 + 0.9)});
      blade.lineTo({centre.x + outer * std::cos(a0), centre.y + outer * std::sin(a0)});
      blade.lineTo({centre.x + outer * std::cos(a1), centre.y + outer * std::sin(a1)});
      blade.close();
      c.setFillColor(Color::white(0.32 + 0.05 * (i % 2)));
      c.fillPath(blade);
    }
    c.setFillColor(Color::white(0.05));
    c.fillEllipse({centre.x - inner, centre.y - inner, 2 * inner, 2 * inner});
    return true;
  });
}

QImage applicationIconBitmap(int pixels) {
  // Scaled by the painter, not by the bitmap's pixel ratio: a QIcon would take a bitmap of another ratio for one of
  // another size, and a painter leaves a ratio under 1 unapplied (the theme's small sizes would show a corner).
  QImage bitmap(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  {
    QPainter painter(&bitmap);
    painter.scale(pixels / kApplicationIconPoints, pixels / kApplicationIconPoints);
    Canvas canvas(painter, {kApplicationIconPoints, kApplicationIconPoints});
    drawnApplicationIcon().runDrawingHandler(canvas);
  }
  return bitmap;
}

const std::vector<int>& applicationIconThemeSizes() {
  static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
  return sizes;
}

QIcon applicationWindowIcon() {
  QIcon icon;
  for (int pixels : applicationIconThemeSizes())
    if (pixels <= kLargestWindowIcon) icon.addPixmap(QPixmap::fromImage(applicationIconBitmap(pixels)));
  return icon;
}
