#include "devicesim/jpeg_factory.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace devicesim {
namespace {

QByteArray bytesOf(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// The thumbnail that IFD1 of the file's EXIF segment points at.
std::vector<uint8_t> exifThumbnail(const std::vector<uint8_t>& file) {
    if (file.size() < 20 || file[2] != 0xFF || file[3] != 0xE1 || std::memcmp(&file[6], "Exif\0\0", 6) != 0) return {};
    const uint8_t* tiff = &file[12];
    const size_t tiffSize = size_t(be16(&file[4])) - 8;
    uint32_t ifd0 = be32(tiff + 4);
    uint32_t next = be32(tiff + ifd0 + 2 + 12 * be16(tiff + ifd0));
    uint16_t n = be16(tiff + next);
    uint32_t offset = 0, length = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = tiff + next + 2 + 12 * i;
        if (be16(e) == 0x0201) offset = be32(e + 8);
        if (be16(e) == 0x0202) length = be32(e + 8);
    }
    if (!offset || offset + length > tiffSize) return {};
    return std::vector<uint8_t>(tiff + offset, tiff + offset + length);
}

TEST(JpegFactory, RealJpegsOfTheSizeAskedWithExifAndThumbnail) {
    for (uint32_t size : {300u * 1024, 6u * 1024 * 1024 + 3}) {
        JpegRecipe recipe;
        recipe.size = size;
        recipe.orientation = 6;
        recipe.seed = size;
        auto image = jpegImage(recipe);
        EXPECT_EQ(image->bytes.size(), size);
        EXPECT_EQ(jpegImage(recipe).get(), image.get());  // cached

        QByteArray data = bytesOf(image->bytes);
        QBuffer buffer(&data);
        QImageReader reader(&buffer, "jpeg");
        EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);
        QImage decoded;
        reader.setAutoTransform(false);
        ASSERT_TRUE(reader.read(&decoded)) << reader.errorString().toStdString();
        EXPECT_EQ(decoded.width(), image->width);
        EXPECT_EQ(decoded.height(), image->height);
        EXPECT_GE(image->width, 600);

        std::vector<uint8_t> thumb = exifThumbnail(image->bytes);
        EXPECT_EQ(thumb, image->thumbnail);
        QImage t = QImage::fromData(bytesOf(thumb), "JPEG");
        EXPECT_EQ(t.width(), image->thumbWidth);
        EXPECT_LE(t.width(), 160);
        EXPECT_LE(t.height(), 120);
    }
}

// The picture's colours run smoothly up to its right and bottom edges, whatever the seed: the red channel climbs
// from the left edge to the right, the green from the top to the bottom, and the blue is one shade per picture, each
// with a little texture. The bottom right quarter holds no shape, so every pixel there follows those rules.
TEST(JpegFactory, ColoursRunSmoothlyToTheEdges) {
    for (uint32_t seed : {1u, 6u, 13u}) {
        SCOPED_TRACE(seed);
        JpegRecipe recipe;
        recipe.seed = seed;
        auto image = jpegImage(recipe);
        QImage decoded = QImage::fromData(bytesOf(image->bytes), "JPEG").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(decoded.isNull());
        const int w = decoded.width(), h = decoded.height();
        int blueMin = 255, blueMax = 0, strays = 0;
        for (int y = h * 8 / 10; y < h; ++y) {
            for (int x = w * 8 / 10; x < w; ++x) {
                const QRgb p = decoded.pixel(x, y);
                // Past 80 % of the width the red gradient is above 190 (of 240), the same for green past 80 % of the
                // height; JPEG's rounding stays far below the distance to those bounds.
                if (qRed(p) < 150 || qGreen(p) < 150) ++strays;
                blueMin = std::min(blueMin, qBlue(p));
                blueMax = std::max(blueMax, qBlue(p));
            }
        }
        EXPECT_EQ(strays, 0);
        EXPECT_LT(blueMax - blueMin, 100);  // texture of at most 45, not a wrap across the whole range
    }
}

// The stand-in's threads encode with Qt and end; Qt's main thread stays the program's own even when one of them used
// Qt first (the image plugins Qt hands to its main thread would otherwise outlive the thread's data, and free it
// again at exit). Qt says when an application object is made on another thread than the one it took as main.
std::atomic<bool> qtSaidNotMainThread{false};

// Encodes a picture on a thread that then ends, makes an application object on the main thread, and ends the process
// with 1 when Qt said it was not made on its main thread.
[[noreturn]] void encodeOnAThreadThenMakeAnApplication() {
    std::thread([] {
        JpegRecipe r;
        r.size = 8 * 1024;
        r.width = 64;
        r.height = 48;
        jpegImage(r);
    }).join();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QLatin1String("main() thread"))) qtSaidNotMainThread = true;
    });
    static int argc = 1;
    static char name[] = "jpeg-factory-test";
    static char* argv[] = {name, nullptr};
    { QCoreApplication app(argc, argv); }
    std::fflush(nullptr);
    ::_exit(qtSaidNotMainThread ? 1 : 0);  // before the exit-time destruction the fault would run into
}

TEST(JpegFactory, AThreadThatEncodesFirstDoesNotBecomeQtsMainThread) {
    // In a process of its own, where no Qt object was made before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(encodeOnAThreadThenMakeAnApplication(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace devicesim
