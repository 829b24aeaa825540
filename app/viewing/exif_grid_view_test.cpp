// The EXIF line from the stand-in device's pictures of each maker (five fields without exposure compensation, six
// with it; the metering and white-balance icons asked for with the maker's property codes; icons and width moving
// with the text), and the grid drawn into an image: lines at the divisions, none for counts below 2, the colours
// by index.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include "app/viewing/exif_view.h"
#include "app/viewing/grid_view.h"
#include "devicesim/jpeg_factory.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/ui/image_view.h"
#include "platform/ui/testing/offscreen_fixture.h"
#include "platform/ui/view_geometry.h"
#include "session/exif.h"

namespace {

using devicesim::Vendor;

// Builds a small 240 x 160 picture from the maker's recipe with the given exposure bias and ISO,
// and parses its EXIF. A bias of 0 gives a line without the compensation field, and any other bias
// adds it.
std::shared_ptr<Exif> exifOf(Vendor vendor, int32_t biasNum, uint16_t iso = 400) {
  devicesim::JpegRecipe r = devicesim::vendorJpegRecipe(vendor);
  r.width = 240;
  r.height = 160;
  r.size = 40 * 1024;
  r.shooting->biasNum = biasNum;
  r.shooting->iso = iso;
  const auto jpeg = devicesim::jpegImage(r);
  return Exif::initWithData(jpeg->bytes.data(), jpeg->bytes.size(), 0x3801, 256000);
}

// Compares the requested icon descriptions field by field (kind, stem, parameters, text) rather
// than drawn pixels, so the test checks what ExifView asked the style kit for.
bool sameIcon(const icons::PropertyVisual& a, const icons::PropertyVisual& b) {
  return a.kind == b.kind && a.stem == b.stem && a.params == b.params && a.text == b.text;
}

class ExifViewTest : public platform::testing::OffscreenFixture {};

TEST_F(ExifViewTest, FiveFieldsWithoutCompensationAndSixWithIt) {
  ExifView view;
  view.resize(500, 30);
  // Bias -2 comes first, so the second setExif on the same view has to replace the six-field line
  // with a five-field one instead of keeping the old label.
  for (const auto& [bias, fields] : {std::pair{-2, 6}, std::pair{0, 5}}) {
    const std::shared_ptr<Exif> exif = exifOf(Vendor::Canon, bias);
    ASSERT_TRUE(exif);
    view.setExif(exif);
    ASSERT_NE(view.textField(), nullptr);
    // The fields are joined by three spaces, so splitting on that separator gives one part per
    // field; the compensation is at index 3, after shutter speed, aperture and ISO.
    const QStringList parts = view.textField()->text().split("   ");
    ASSERT_EQ(parts.size(), fields) << view.textField()->text().toStdString();
    EXPECT_EQ(parts.front().toStdString(), exif->shutterSpeedString());
    EXPECT_EQ(parts.back().toStdString(), exif->sizeString());
    if (bias != 0) {
      EXPECT_EQ(parts[3].toStdString(), exif->exposureCompensationString());
    }
  }
  // A null EXIF deletes every child widget, leaving neither a label nor icon views.
  view.setExif(nullptr);
  EXPECT_EQ(view.textField(), nullptr);
  EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty()) << "no picture: an empty view";
}

// A file that holds its pixel size but no exposure data and no focal length: the line says nothing of what the
// file lacks (no "f0.0", no ISO placeholder, no "0mm").
TEST_F(ExifViewTest, FieldsTheFileLacksAreLeftOut) {
  devicesim::JpegRecipe r = devicesim::vendorJpegRecipe(Vendor::Canon);
  r.width = 240;
  r.height = 160;
  r.size = 40 * 1024;
  // With focal length 0 and no shooting data, every field except the size reads as 0 or empty and
  // is skipped, so the whole line equals the size string.
  r.focalLengthMm = 0;
  r.shooting.reset();
  const auto jpeg = devicesim::jpegImage(r);
  const std::shared_ptr<Exif> exif = Exif::initWithData(jpeg->bytes.data(), jpeg->bytes.size(), 0x3801, 256000);
  ASSERT_TRUE(exif);
  ExifView view;
  view.resize(500, 30);
  view.setExif(exif);
  ASSERT_NE(view.textField(), nullptr);
  ASSERT_FALSE(exif->sizeString().empty());
  EXPECT_EQ(view.textField()->text().toStdString(), exif->sizeString()) << "the pixel size, and nothing else known";
}

TEST_F(ExifViewTest, IconsAreAskedForWithTheMakersPropertyCodes) {
  struct Case {
    Vendor vendor;
    uint32_t metering, whiteBalance;
  };
  // The first two makes are expected to be asked for with 0xD107 / 0xD109 and the other two with
  // 0x500B / 0x5005, the two code sets ExifView chooses between by make.
  for (const Case& c : {Case{Vendor::Canon, 0xD107, 0xD109}, Case{Vendor::Fuji, 0xD107, 0xD109},
                        Case{Vendor::Nikon, 0x500B, 0x5005}, Case{Vendor::Sony, 0x500B, 0x5005}}) {
    SCOPED_TRACE(int(c.vendor));
    const std::shared_ptr<Exif> exif = exifOf(c.vendor, -2);
    ASSERT_TRUE(exif);
    ExifView view;
    view.setExif(exif);
    // The icons are requested at 20 x 20, the size ExifView uses, so the descriptions must match
    // and the metering view must be 20 wide.
    const platform::Size size{20, 20};
    EXPECT_TRUE(sameIcon(view.meteringVisual(), VorlaxentStyleKit::imageOfMeteringMode_WithSize(
                                                    size, c.metering, exif->meteringMode(), false, false, false)));
    EXPECT_TRUE(sameIcon(view.whiteBalanceVisual(), VorlaxentStyleKit::imageOfWhiteBalance_WithSize(
                                                        size, c.whiteBalance, exif->whiteBalance(), false, false, false)));
    ASSERT_NE(view.meteringView(), nullptr);
    EXPECT_EQ(platform::frameOf(view.meteringView()).size.width, 20);
  }
}

TEST_F(ExifViewTest, ALongerLineMovesTheIconsAndWidensTheView) {
  ExifView view;
  // The expected layout: the label at (8, 4), the metering icon 8 past the label's right edge at y
  // 2, the white-balance icon 8 past that, and the view's width 8 past the white-balance icon,
  // with the origin and height left untouched.
  platform::setFrame(&view, {30, 10, 200, 30});
  view.setExif(exifOf(Vendor::Nikon, 0, 100));
  const double shortText = platform::frameOf(view.textField()).maxX();
  const platform::Rect metering = platform::frameOf(view.meteringView());
  const platform::Rect whiteBalance = platform::frameOf(view.whiteBalanceView());
  EXPECT_DOUBLE_EQ(platform::frameOf(view.textField()).x(), 8);
  EXPECT_DOUBLE_EQ(platform::frameOf(view.textField()).y(), 4);
  EXPECT_DOUBLE_EQ(metering.x(), shortText + 8);
  EXPECT_DOUBLE_EQ(metering.y(), 2);
  EXPECT_DOUBLE_EQ(whiteBalance.x(), metering.maxX() + 8);
  EXPECT_DOUBLE_EQ(platform::frameOf(&view).width(), whiteBalance.maxX() + 8);
  EXPECT_DOUBLE_EQ(platform::frameOf(&view).x(), 30) << "the origin and height stay";
  EXPECT_DOUBLE_EQ(platform::frameOf(&view).height(), 30);

  // A compensation field and a five-digit ISO lengthen the text, so the label's right edge, the
  // metering icon and the view's width all move right.
  view.setExif(exifOf(Vendor::Nikon, -5, 12800));  // compensation and a longer ISO
  EXPECT_GT(platform::frameOf(view.textField()).maxX(), shortText);
  EXPECT_GT(platform::frameOf(view.meteringView()).x(), metering.x());
  EXPECT_DOUBLE_EQ(platform::frameOf(&view).width(), platform::frameOf(view.whiteBalanceView()).maxX() + 8);
}

// What the grid draws over a black background.
QImage renderGrid(GridView& grid) {
  // The black fill means any pixel brighter than the thresholds used below was drawn by the grid.
  QImage image(grid.size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  // Only the DrawChildren flag is passed, not DrawWindowBackground, so no background is painted
  // and only the grid's own strokes change the black image.
  grid.render(&painter, {}, {}, QWidget::DrawChildren);
  return image;
}

class GridViewTest : public platform::testing::OffscreenFixture {};

TEST_F(GridViewTest, ThreeByThreeDrawsTwoLinesEachWayAtTheThirds) {
  GridView grid;
  grid.resize(300, 150);
  // Colour index 1 is white, as the colour test shows, so line pixels come out with a gray value
  // above 100.
  grid.setGridColor(1);
  // Three by three divisions of 300 x 150 put vertical lines at 100 and 200 and horizontal lines
  // at 50 and 100.
  grid.setHorizontalLines(3, 3);
  const QImage image = renderGrid(grid);
  const auto lit = [&](int x, int y) { return qGray(image.pixel(x, y)) > 100; };
  // Vertical lines at x = 100 and 200, horizontal ones at y = 50 and 100 (the same from either end).
  int vertical = 0, horizontal = 0;
  // A line may cover one or two pixels, so the row and the column each count between 2 and 4 lit
  // pixels, and both neighbours of each expected position are checked.
  for (int x = 0; x < 300; ++x) vertical += lit(x, 20) ? 1 : 0;
  for (int y = 0; y < 150; ++y) horizontal += lit(40, y) ? 1 : 0;
  EXPECT_GE(vertical, 2);
  EXPECT_LE(vertical, 4);
  EXPECT_TRUE(lit(100, 20) || lit(99, 20));
  EXPECT_TRUE(lit(200, 20) || lit(199, 20));
  EXPECT_TRUE(lit(40, 50) || lit(40, 49));
  EXPECT_TRUE(lit(40, 100) || lit(40, 99));
  EXPECT_GE(horizontal, 2);
  EXPECT_LE(horizontal, 4);

  // Every pair has a count below 2 in each direction: 1, 0 and -3 all draw nothing. The lower
  // threshold of 20 also catches faint edge pixels.
  for (const auto& [h, v] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-3, 1}}) {
    grid.setHorizontalLines(h, v);
    const QImage none = renderGrid(grid);
    int litPixels = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 300; ++x) litPixels += qGray(none.pixel(x, y)) > 20 ? 1 : 0;
    EXPECT_EQ(litPixels, 0) << h << " x " << v;
  }
}

TEST_F(GridViewTest, ColoursAndNamesByIndex) {
  struct Case {
    int index;
    platform::Color color;
    const char* colorName;
    const char* linesName;
  };
  // Indices 0 to 3 map to gray, white, black and red, each with its own line name; the
  // out-of-range indices 4 and -1 fall back to gray and "Off".
  const platform::Color gray = platform::Color::white(0.5);
  for (const Case& c : {Case{0, gray, "Gray", "3x3"}, Case{1, platform::Color::whiteColor(), "White", "6x4"},
                        Case{2, platform::Color::blackColor(), "Black", "5x3"}, Case{3, platform::Color::rgb(1, 0, 0), "Red", "Off"},
                        Case{4, gray, "Gray", "Off"}, Case{-1, gray, "Gray", "Off"}}) {
    GridView grid;
    grid.setGridColor(c.index);
    EXPECT_EQ(grid.gridColor(), c.color) << c.index;
    EXPECT_EQ(GridView::stringForColor(c.index).toStdString(), c.colorName);
    EXPECT_EQ(GridView::stringForGridLines(c.index).toStdString(), c.linesName);
  }
  // Drawn in the colour chosen.
  GridView grid;
  grid.resize(90, 90);
  // Three horizontal divisions of 90 pixels put lines at 30 and 60; sampling at 60 and 59 catches
  // a line drawn on either row.
  grid.setHorizontalLines(3, 0);
  grid.setGridColor(3);
  const QColor line = renderGrid(grid).pixelColor(45, 60);
  const QColor alt = renderGrid(grid).pixelColor(45, 59);
  // The redder of the two samples is taken as the line pixel, which must be strongly red and low
  // in green for colour index 3.
  const QColor drawn = line.red() > alt.red() ? line : alt;
  EXPECT_GT(drawn.red(), 120);
  EXPECT_LT(drawn.green(), 40);
}

}  // namespace
