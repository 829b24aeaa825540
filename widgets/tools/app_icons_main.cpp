// vorlaxent-app-icons FOLDER ID: writes the application's icon, drawn by widgets/application_icon.cpp, into FOLDER
// laid out as an icon theme: <n>x<n>/apps/ID.png at every size the theme keeps, and scalable/apps/ID.svg. The build
// runs it, and an install copies the folder's files into the "hicolor" theme. The SVG is written only when it draws
// what the bitmaps show: rendered back, it must match the 256-pixel bitmap but for the edges' smoothing; a drawing
// that grows something an SVG cannot carry (a blurred shadow, say) fails the build here rather than shipping an icon
// that looks otherwise. Runs offscreen without a display; each file is written whole or not at all.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/files.h"
#include "platform/graphics/canvas.h"
#include "widgets/application_icon.h"

namespace {

// The bitmap the SVG is held against, and how far it may stray: its pixels may differ by this much in a channel
// (the smoothing of an edge differs between two renderers), and only this share of them by more.
constexpr int kSvgCheckPixels = 256;
constexpr int kSvgChannelTolerance = 24;
constexpr double kSvgStrayShare = 0.01;

bool writeFile(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    std::fprintf(stderr, "vorlaxent-app-icons: cannot make the folder of %s\n", qPrintable(path));
    return false;
  }
  const std::string error = platform::writeFileAtomically(path.toStdString(), bytes.constData(), size_t(bytes.size()));
  if (!error.empty()) std::fprintf(stderr, "vorlaxent-app-icons: cannot write %s: %s\n", qPrintable(path), error.c_str());
  return error.empty();
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray svg(const QString& title) {
  const platform::Image drawing = drawnApplicationIcon();
  const platform::Size size = drawing.size();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(QSize(int(size.width), int(size.height)));
  generator.setViewBox(QRectF(0, 0, size.width, size.height));
  generator.setTitle(title);
  {
    QPainter painter(&generator);
    platform::Canvas canvas(painter, size);
    drawing.runDrawingHandler(canvas);
  }
  return bytes;
}

// The share of pixels of the SVG, rendered at kSvgCheckPixels, that differ from the bitmap of that size by more than
// the tolerance in a channel; 1 when it does not render at all.
double svgStrayShare(const QByteArray& bytes) {
  QSvgRenderer renderer(bytes);
  if (!renderer.isValid()) return 1.0;
  QImage rendered(kSvgCheckPixels, kSvgCheckPixels, QImage::Format_ARGB32);
  rendered.fill(Qt::transparent);
  {
    QPainter painter(&rendered);
    renderer.render(&painter);
  }
  const QImage drawn = applicationIconBitmap(kSvgCheckPixels).convertToFormat(QImage::Format_ARGB32);
  long stray = 0;
  for (int y = 0; y < kSvgCheckPixels; ++y) {
    for (int x = 0; x < kSvgCheckPixels; ++x) {
      const QRgb a = rendered.pixel(x, y), b = drawn.pixel(x, y);
      const int most = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                 std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      stray += most > kSvgChannelTolerance;
    }
  }
  return double(stray) / (kSvgCheckPixels * kSvgCheckPixels);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: vorlaxent-app-icons FOLDER ID\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  const QString id = QString::fromLocal8Bit(argv[2]);
  for (int pixels : applicationIconThemeSizes()) {
    const QString path = out.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(pixels).arg(id));
    if (!writeFile(path, png(applicationIconBitmap(pixels)))) return 1;
  }
  const QByteArray scalable = svg(id);
  const double stray = svgStrayShare(scalable);
  if (stray > kSvgStrayShare) {
    std::fprintf(stderr,
                 "vorlaxent-app-icons: the SVG does not draw what the bitmaps show (%.1f%% of its pixels at %d differ); "
                 "the drawing uses something an SVG cannot carry\n",
                 stray * 100, kSvgCheckPixels);
    return 1;
  }
  if (!writeFile(out.filePath(QStringLiteral("scalable/apps/%1.svg").arg(id)), scalable)) return 1;
  return 0;
}
