// The application's icon: the window icon the program sets holds its drawing at each size a window manager asks for,
// pixel for pixel what an install writes into the icon theme, and the alerts' logo shows it.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include "platform/foundation/test_application.h"
#include "widgets/alert_icons.h"
#include "widgets/application_icon.h"

namespace {

QImage argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

class ApplicationIconTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ensureTestApplication(); }
};

TEST_F(ApplicationIconTest, TheWindowIconHoldsTheThemesBitmapAtEachSizeAWindowManagerTakes) {
  const QIcon icon = applicationWindowIcon();
  const QList<QSize> held = icon.availableSizes();
  for (int pixels : applicationIconThemeSizes()) {
    if (pixels > 256) continue;  // a window manager scales the largest one down
    SCOPED_TRACE(pixels);
    EXPECT_TRUE(held.contains(QSize(pixels, pixels)));
    // Asked for at one pixel per pixel, as the window manager's icon property takes it: the bitmap itself, not one
    // of another size scaled (as a bitmap that kept the drawing's scale would be taken for).
    const QImage shown = icon.pixmap(QSize(pixels, pixels), 1.0).toImage();
    ASSERT_EQ(shown.size(), QSize(pixels, pixels));
    const QImage drawn = applicationIconBitmap(pixels);
    EXPECT_EQ(argb(shown), argb(drawn));
    // The whole drawing at that size, not a part of it: a disc whose dark opening is the bitmap's middle, on no
    // ground at any of the four corners.
    const QImage whole = argb(drawn);
    const QRgb middle = whole.pixel(pixels / 2, pixels / 2);
    EXPECT_EQ(qAlpha(middle), 255);
    EXPECT_LT(qGray(middle), 40);
    for (QPoint corner : {QPoint(0, 0), QPoint(pixels - 1, 0), QPoint(0, pixels - 1), QPoint(pixels - 1, pixels - 1)})
      EXPECT_EQ(qAlpha(whole.pixel(corner)), 0) << corner.x() << "," << corner.y();
  }
}

TEST_F(ApplicationIconTest, TheAlertsLogoIsTheDrawingOnceTheProgramSetsItsWindowIcon) {
  const QIcon before = QGuiApplication::windowIcon();
  QGuiApplication::setWindowIcon(applicationWindowIcon());
  const QImage logo = applicationIconImage().render(2.0);
  QGuiApplication::setWindowIcon(before);
  EXPECT_EQ(argb(logo), argb(drawnApplicationIcon().render(2.0)));
}

}  // namespace
