// Every picture decoder of untrusted bytes checks the size the header claims against its own bound, whatever Qt's
// process-wide allocation limit is (the still viewer switches it off for photos): a live-view frame, a thumbnail of
// the strip or of the card browser, and a still, each given a few hundred bytes claiming a giant picture.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/viewing/live_view_renderer.h"
#include "app/viewing/still_image_decoder.h"
#include "app/viewing/thumbnail_strip_controller.h"
#include "app/windows/card_contents_loader.h"
#include "platform/imaging/bounded_decode_test_support.h"

namespace {

using bounded_decode_testing::jpegClaiming;
using bounded_decode_testing::jpegOf;

struct Uses {
  QImage liveView;
  QImage stripThumbnail;
  bool cardThumbnail = false;
  bool still = false;
};

bool decodesAsStill(const std::vector<uint8_t>& bytes) {
  StillImageSource source;
  source.data = std::make_shared<const platform::Data>(bytes);
  source.format = 0x3801;
  source.fileName = "IMG_0001.JPG";
  bool decoded = false;
  std::thread([&] { decoded = stillDecodeFirstPicture(source, 1).has_value(); }).join();  // off the main thread
  return decoded;
}

Uses decodeInEveryUse(const std::vector<uint8_t>& bytes) {
  Uses out;
  LiveViewRenderJob job;
  job.picture = std::make_shared<const std::vector<uint8_t>>(bytes);
  out.liveView = renderLiveViewPicture(job).picture;
  out.stripThumbnail = MainThumbnailController::decodeThumbnail(bytes.data(), bytes.size());
  out.cardThumbnail = !card_contents::storedThumbnail(bytes).isEmpty();
  out.still = decodesAsStill(bytes);
  return out;
}

TEST(DecodingBounds, AHeaderClaimingAGiantPictureIsRefusedByEveryUse) {
  const bounded_decode_testing::NoQtAllocationLimit noLimit;
  {
    SCOPED_TRACE("12000 x 12000: more than a live-view frame or a thumbnail");
    const Uses uses = decodeInEveryUse(jpegClaiming(12000, 12000));
    EXPECT_TRUE(uses.liveView.isNull());
    EXPECT_TRUE(uses.stripThumbnail.isNull());
    EXPECT_FALSE(uses.cardThumbnail);
  }
  {
    SCOPED_TRACE("60000 x 60000: more than any still");
    EXPECT_FALSE(decodesAsStill(jpegClaiming(60000, 60000)));
  }
  {
    SCOPED_TRACE("a true picture of a camera's live-view size passes everywhere");
    const Uses uses = decodeInEveryUse(jpegOf(1024, 680));
    EXPECT_EQ(uses.liveView.size(), QSize(1024, 680));
    EXPECT_FALSE(uses.stripThumbnail.isNull());
    EXPECT_TRUE(uses.cardThumbnail);
    EXPECT_TRUE(uses.still);
  }
}

}  // namespace
