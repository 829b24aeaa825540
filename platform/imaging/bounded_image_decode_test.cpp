// Decoding with a bound of the use's own: a header claiming more pixels than the use allows gives no picture,
// also after another use has raised Qt's process-wide allocation limit (as the still viewer does for photos).
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "platform/imaging/bounded_decode_test_support.h"
#include "platform/imaging/bounded_image_decode.h"
#include "platform/imaging/live_view_kernels.h"

namespace {

using bounded_decode_testing::jpegClaiming;
using bounded_decode_testing::jpegOf;

TEST(BoundedImageDecode, TheHeadersSizeDecidesBeforeAnythingIsDecoded) {
  const bounded_decode_testing::NoQtAllocationLimit noLimit;
  const std::vector<uint8_t> huge = jpegClaiming(12000, 12000);
  EXPECT_EQ(platform::encodedImageSize(huge.data(), huge.size()), QSize(12000, 12000));
  const uint64_t bound = uint64_t(4096) * 3072;
  EXPECT_TRUE(platform::decodeImageWithin(huge.data(), huge.size(), bound).isNull());
  EXPECT_TRUE(platform::decodeImageWithin(huge.data(), huge.size(), bound, "jpeg", QSize(110, 110)).isNull());

  // At the bound and one pixel under it.
  const std::vector<uint8_t> picture = jpegOf(64, 48);
  const QImage decoded = platform::decodeImageWithin(picture.data(), picture.size(), 64 * 48);
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.size(), QSize(64, 48));
  EXPECT_TRUE(platform::decodeImageWithin(picture.data(), picture.size(), 64 * 48 - 1).isNull());

  // Nothing to read, or bytes that tell no size.
  EXPECT_TRUE(platform::decodeImageWithin(nullptr, 0, bound).isNull());
  const std::vector<uint8_t> junk(634, 0x5A);
  EXPECT_FALSE(platform::encodedImageSize(junk.data(), junk.size()).isValid());
  EXPECT_TRUE(platform::decodeImageWithin(junk.data(), junk.size(), bound).isNull());
}

TEST(LiveViewMarksScratch, ALargePictureDoesNotLeaveItsPlaneBehind) {
  platform::LiveViewMarks marks;
  marks.focusPeaking = platform::MarkKernelInput{platform::Color::rgb(1, 0, 0), 0.1};
  QImage usual(640, 480, QImage::Format_RGB32);
  usual.fill(qRgb(30, 60, 90));
  platform::applyLiveViewMarks(usual, marks);
  const size_t usualBytes = platform::liveViewMarksKeptBytes();
  EXPECT_GE(usualBytes, size_t(642) * 480 * sizeof(float)) << "a usual frame's plane is kept for the next";

  QImage large(4000, 3000, QImage::Format_RGB32);
  large.fill(qRgb(30, 60, 90));
  platform::applyLiveViewMarks(large, marks);
  EXPECT_LT(platform::liveViewMarksKeptBytes(), size_t(4002) * 3000 * sizeof(float));
  EXPECT_LE(platform::liveViewMarksKeptBytes(), size_t(16) << 20);
}

}  // namespace
