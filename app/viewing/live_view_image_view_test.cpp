// The live-view display with frames built here for each vendor and a stand-in session (its status, taps and
// nudges recorded): a frame's picture and overlays appear together, one frame in flight and the newest waiting,
// results dropped after setDisabled or clearImage, the centre crop at 200 %, the turns, the marks, the light,
// time and bars, the nudge arrows and the veil, real clicks and keys, and the same overlay objects after 2,000
// frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <optional>
#include <set>

#include "app/viewing/electronic_level_view.h"
#include "app/viewing/live_view_image_view.h"
#include "app/viewing/live_view_overlay_views.h"
#include "app/viewing/live_view_test_frames.h"
#include "app/viewing/live_view_test_support.h"
#include "app/viewing/sound_bar_view.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/transaction.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/canon/canon_module.h"
#include "engine/vendors/vendor_module.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/imaging/live_view_kernels.h"
#include "session/notification_names.h"

namespace {

using namespace live_view_testing;
using platform::Point;
using platform::Rect;

class RecordingLiveViewSession : public LiveViewSession {
 public:
  uint64_t status = 1;
  std::vector<std::pair<Point, uint8_t>> singleTaps, doubleTaps;
  std::vector<int> nudges;

  uint64_t liveViewStatus() override { return status; }
  void liveViewSingleTap(Point p, uint8_t o) override { singleTaps.emplace_back(p, o); }
  void liveViewDoubleTap(Point p, uint8_t o) override { doubleTaps.emplace_back(p, o); }
  void nudgeLiveView(int tag) override { nudges.push_back(tag); }
};

const char* const kSettings[] = {"RotateLiveView", "Highlights", "Shadows", "FocusPeaking", "ElectronicLevel"};

void setProperty(uint32_t code, uint32_t value) {
  PropertyStruct* r = propFind(code, true);
  if (!r) r = propCreate(code, true);
  r->value = value;
  propUnlock(r);
}

// Same size and the same colour at every pixel, whatever the two images' formats.
::testing::AssertionResult samePixels(const QImage& got, const QImage& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "size " << got.width() << " x " << got.height() << ", want "
                                         << want.width() << " x " << want.height();
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      if (got.pixel(x, y) != want.pixel(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") " << std::hex << got.pixel(x, y)
                                             << ", want " << want.pixel(x, y);
  return ::testing::AssertionSuccess();
}

QImage solid(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  return img;
}

class LiveViewImageViewTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    resetEngine();
    view_ = new LiveViewImageView(Rect(0, 0, 640, 480), window());
    showAndWait(window());
  }
  void TearDown() override {
    delete view_;
    for (const char* key : kSettings) platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    resetEngine();
    ViewFixture::TearDown();
  }
  static void resetEngine() {
    vendorStateReset();
    propStoreReset();
    camSetKeptZoom(0);
  }
  static void setting(const char* key, bool on) { platform::UserDefaults::standardUserDefaults().setBool(on, key); }

  // Hands the frame over and waits until it and any frame waiting behind it are done.
  bool show(const Bytes& frame, uint8_t vendor, const LiveViewImageView::HistogramImageHandler& histogram = {}) {
    const bool accepted = view_->setLiveViewImage(frame, histogram, vendor);
    settleFrames();
    return accepted;
  }
  void settleFrames() {
    EXPECT_TRUE(platform::runMainUntil([&] { return !view_->isPreparingFrame(); }, std::chrono::seconds(20)));
  }
  QImage shown() const { return view_->image().bitmap(); }
  static Bytes fujiFrame(const QImage& picture) { return bitmapFile(picture); }
  static Bytes nikonMovieFrame(NikonFrameContent content = {}) {
    return nikonFrame(content, bitmapFile(samplePicture()));
  }

  RecordingLiveViewSession session_;
  LiveViewSessionSeam::Scoped scopedSession_{session_};
  LiveViewImageView* view_ = nullptr;
};

TEST_F(LiveViewImageViewTest, PictureAndEveryOverlayOfAFrameAppearTogether) {
  session_.status = 2;
  int histograms = 0;
  QSize histogramSize;
  ASSERT_TRUE(view_->setLiveViewImage(nikonMovieFrame(), [&](const QImage& bitmap) {
    ++histograms;
    histogramSize = bitmap.size();
  }, kLiveViewVendorNikon));
  // Handed over, not yet shown: neither the picture nor any overlay leads.
  EXPECT_TRUE(view_->image().isNull());
  EXPECT_EQ(view_->afOverlayLayer(), nullptr);
  EXPECT_EQ(view_->recordingLightView(), nullptr);
  settleFrames();
  EXPECT_EQ(view_->image().size(), (platform::Size{960, 640}));
  EXPECT_NE(view_->afOverlayLayer(), nullptr);
  ASSERT_TRUE(view_->recordingLightView() && view_->recordingLightView()->isVisible());
  EXPECT_EQ(view_->movieTimerTextView()->string(), QStringLiteral("0:00")) << "movie mode, not recording";
  ASSERT_TRUE(view_->leftSoundBarView() && view_->leftSoundBarView()->isVisible());
  EXPECT_EQ(view_->leftSoundBarView()->numberOfBins(), 15u);
  EXPECT_EQ(view_->leftSoundBarView()->currentBin(), 7u);
  EXPECT_EQ(view_->leftSoundBarView()->maxBin(), 10u);
  EXPECT_EQ(view_->rightSoundBarView()->currentBin(), 9u);
  EXPECT_EQ(view_->rightSoundBarView()->maxBin(), 12u);
  EXPECT_EQ(histograms, 1);
  EXPECT_EQ(histogramSize, QSize(512, 512));
  EXPECT_EQ(view_->framesShown(), 1u);

  // The Nikon frame in the middle of the display area, in focus: green around the picture's centre. The picture
  // fills 640 x 426.67 at y 26.67; the frame is 400 / 3000 of 640 wide and 300 / 2000 of 426.67 high.
  const QImage img = grabWindow();
  const double width = 400 * 640 / 3000.0, height = 300 * 426.0 / 2000;
  EXPECT_TRUE(isGreen(at(img, view_, Point{320 - width / 2, 240})));
  EXPECT_TRUE(isGreen(at(img, view_, Point{320, 240 + height / 2 - 0.5})));
  EXPECT_FALSE(isGreen(at(img, view_, Point{320, 240})));
}

TEST_F(LiveViewImageViewTest, OneFrameInFlightTheNewestWaitingShownInArrivalOrder) {
  std::vector<int> order;
  auto note = [&](int n) { return [&order, n](const QImage&) { order.push_back(n); }; };
  ASSERT_TRUE(view_->setLiveViewImage(fujiFrame(solid(64, 48, qRgb(200, 0, 0))), note(1), kLiveViewVendorFuji));
  ASSERT_TRUE(view_->setLiveViewImage(fujiFrame(solid(64, 48, qRgb(0, 200, 0))), note(2), kLiveViewVendorFuji));
  ASSERT_TRUE(view_->setLiveViewImage(fujiFrame(solid(64, 48, qRgb(0, 0, 200))), note(3), kLiveViewVendorFuji));
  settleFrames();
  EXPECT_EQ(order, (std::vector<int>{1, 3})) << "the second frame was replaced while it waited";
  EXPECT_EQ(view_->framesShown(), 2u);
  EXPECT_EQ(shown().pixel(10, 10), qRgb(0, 0, 200));
}

TEST_F(LiveViewImageViewTest, AResultFinishingAfterSetDisabledOrClearImageIsDropped) {
  ASSERT_TRUE(show(fujiFrame(solid(64, 48, qRgb(200, 0, 0))), kLiveViewVendorFuji));
  ASSERT_TRUE(view_->setLiveViewImage(fujiFrame(solid(64, 48, qRgb(0, 200, 0))), {}, kLiveViewVendorFuji));
  view_->setDisabled();
  settleFrames();
  EXPECT_EQ(shown().pixel(10, 10), qRgb(200, 0, 0)) << "the last picture stays under the veil";
  EXPECT_TRUE(view_->isDisabled());
  EXPECT_EQ(view_->framesShown(), 1u);

  ASSERT_TRUE(view_->setLiveViewImage(fujiFrame(solid(64, 48, qRgb(0, 200, 0))), {}, kLiveViewVendorFuji));
  view_->clearImage();
  settleFrames();
  EXPECT_TRUE(view_->image().isNull());
  EXPECT_TRUE(view_->isDisabled());

  // The next frame shown lifts the veil.
  ASSERT_TRUE(show(fujiFrame(solid(64, 48, qRgb(0, 0, 200))), kLiveViewVendorFuji));
  EXPECT_FALSE(view_->isDisabled());
}

TEST_F(LiveViewImageViewTest, DroppedFramesAndUndecodablePictures) {
  ASSERT_TRUE(show(fujiFrame(solid(64, 48, qRgb(200, 0, 0))), kLiveViewVendorFuji));
  CanonFrameContent kind3;
  kind3.kind = 3;
  EXPECT_FALSE(show(canonFrame(kind3, bitmapFile(solid(8, 8, 0))), kLiveViewVendorCanon));
  EXPECT_FALSE(show(Bytes(100, 0), kLiveViewVendorNikon));
  EXPECT_EQ(shown().pixel(10, 10), qRgb(200, 0, 0)) << "a dropped frame changes nothing";
  EXPECT_TRUE(show(Bytes{1, 2, 3, 4}, kLiveViewVendorFuji));
  EXPECT_TRUE(view_->image().isNull()) << "a picture that does not decode clears the picture";
}

TEST_F(LiveViewImageViewTest, CanonAt200PercentShowsTheCentreHalfWithTheMarksOfTheWholePicture) {
  camSetKeptZoom(200);
  QImage picture = samplePicture(160, 96);
  CanonFrameContent content;
  content.kind = 2;
  ASSERT_TRUE(show(canonFrame(content, bitmapFile(picture)), kLiveViewVendorCanon));
  EXPECT_TRUE(samePixels(shown(), picture.copy(40, 24, 80, 48)));
  EXPECT_TRUE(view_->nudgeButtonsVisible()) << "zoomed: the nudge arrows";

  setting("Highlights", true);
  setting("Shadows", true);
  setting("FocusPeaking", true);
  ASSERT_TRUE(show(canonFrame(content, bitmapFile(picture)), kLiveViewVendorCanon));
  QImage whole = picture;
  platform::applyLiveViewMarks(whole, {platform::MarkKernelInput{platform::Color::rgb(1, 0, 0), 0.99},
                                       platform::MarkKernelInput{platform::Color::rgb(0, 0, 1), 0.001},
                                       platform::MarkKernelInput{platform::Color::rgb(1, 0, 0), 0.1}});
  EXPECT_TRUE(samePixels(shown(), whole.copy(40, 24, 80, 48)))
      << "marked as over the whole picture, also at the crop's edge";

  camSetKeptZoom(0);
  ASSERT_TRUE(show(canonFrame(content, bitmapFile(picture)), kLiveViewVendorCanon));
  EXPECT_TRUE(samePixels(shown(), whole));
  EXPECT_FALSE(view_->nudgeButtonsVisible());
  camSetKeptZoom(200);
  ASSERT_TRUE(show(nikonFrame({}, bitmapFile(picture)), kLiveViewVendorNikon));
  EXPECT_EQ(shown().size(), QSize(160, 96)) << "only Canon crops";
}

// Every zoom step of every vendor: only Canon at 200 % shows the centre half, and its AF frames are placed in that
// half as the camera's rectangle maps onto it; the other vendors' frames do not move with the crop (Nikon's stay,
// Sony's become the cross, Fujifilm's go while zoomed). The picture is 160 x 96 in the 640 x 480 view: P is
// 640 x 384 at y 48 (y up), so a point at fractions (u, v) of what is shown (v from the top) lies at
// (640 u, 48 + 384 (1 - v)).
TEST_F(LiveViewImageViewTest, EveryZoomStepOfEveryVendorCropsAndPlacesTheAfFramesAlike) {
  const QImage picture = samplePicture(160, 96);
  setProperty(0xD213, 2);  // Sony: in focus
  setProperty(0xD22C, 0x101);
  for (uint32_t code : {0xEEE0u, 0xEEE1u}) setProperty(code, 500);  // Fujifilm: an area at the centre
  for (uint32_t code : {0xEEE2u, 0xEEE3u}) setProperty(code, 100);
  // Canon: a zoom area of 1600 x 960 at (1000, 800) with one frame of 160 x 96 whose centre lies at (1080, 648)
  // of the area, i.e. at 0.675 of it both ways. The centre half of the area is 800 x 480 from (400, 240) on, so
  // the centre lies at 0.85 of that half.
  CanonFrameContent canon;
  canon.mode = 2;
  canon.zoomX = 1000, canon.zoomY = 800, canon.zoomWidth = 1600, canon.zoomHeight = 960;
  canon.frames = {{0x11, 1000 + 1000, 800 + 600, 160, 96}};
  auto place = [](double u, double v, double w, double h) {
    return Rect(640 * u - w / 2, 48 + 384 * (1 - v) - h / 2, w, h);
  };
  const Rect canonWhole = place(0.675, 0.675, 160 * 640 / 1600.0, 96 * 384 / 960.0);
  const Rect canonHalf = place(0.85, 0.85, 160 * 640 / 800.0, 96 * 384 / 480.0);
  // Nikon: the frame at the display area's centre, 400 / 3000 of P's width and 300 / 2000 of its height.
  const Rect nikon = place(0.5, 0.5, 400 * 640 / 3000.0, 300 * 384 / 2000.0);
  const Rect sonyCross(320 - 32, 240 - 32, 64, 64);  // arms of 640 / 20 about the view's centre

  struct Case {
    uint8_t vendor;
    uint32_t zoom;
    QSize shown;
    std::optional<Rect> af;  // none: no AF overlay
  };
  const Case cases[] = {
      {kLiveViewVendorCanon, 0, {160, 96}, canonWhole},   {kLiveViewVendorCanon, 100, {160, 96}, canonWhole},
      {kLiveViewVendorCanon, 200, {80, 48}, canonHalf},   {kLiveViewVendorNikon, 0, {160, 96}, nikon},
      {kLiveViewVendorNikon, 100, {160, 96}, nikon},      {kLiveViewVendorNikon, 200, {160, 96}, nikon},
      {kLiveViewVendorSony, 0, {160, 96}, std::nullopt},  // no focus frame in the frame, no AF point: nothing
      {kLiveViewVendorSony, 100, {160, 96}, sonyCross},   {kLiveViewVendorSony, 200, {160, 96}, sonyCross},
      {kLiveViewVendorFuji, 0, {160, 96}, place(0.5, 0.5, 64, 64)},
      {kLiveViewVendorFuji, 100, {160, 96}, std::nullopt}, {kLiveViewVendorFuji, 200, {160, 96}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vendor " << int(c.vendor) << " at " << c.zoom << " %");
    camSetVendor(VendorType(c.vendor));  // the frame handler's codes are the engine's
    camSetKeptZoom(c.zoom);
    Bytes frame;
    switch (c.vendor) {
      case kLiveViewVendorCanon: frame = canonFrame(canon, bitmapFile(picture)); break;
      case kLiveViewVendorNikon: frame = nikonFrame({}, bitmapFile(picture)); break;
      case kLiveViewVendorSony: frame = sonyFrame({}, bareJpeg(picture)); break;
      default: frame = fujiFrame(picture); break;
    }
    ASSERT_TRUE(show(frame, c.vendor));
    EXPECT_EQ(shown().size(), c.shown);
    if (c.shown == QSize(80, 48)) {
      EXPECT_TRUE(samePixels(shown(), picture.copy(40, 24, 80, 48)));
    }
    EXPECT_EQ(view_->nudgeButtonsVisible(), c.zoom != 0);
    platform::ShapeLayer* overlay = view_->afOverlayLayer();
    if (!c.af) {
      EXPECT_EQ(overlay, nullptr);
      continue;
    }
    ASSERT_NE(overlay, nullptr);
    const platform::ShapeLayer* drawn = overlay;
    if (c.vendor == kLiveViewVendorCanon) {
      ASSERT_FALSE(overlay->sublayers().empty());
      drawn = dynamic_cast<const platform::ShapeLayer*>(overlay->sublayers().front().get());
      ASSERT_NE(drawn, nullptr);
    }
    const Rect box = drawn->path().bounds();
    EXPECT_NEAR(box.x(), c.af->x(), 1e-6);
    EXPECT_NEAR(box.y(), c.af->y(), 1e-6);
    EXPECT_NEAR(box.width(), c.af->width(), 1e-6);
    EXPECT_NEAR(box.height(), c.af->height(), 1e-6);
  }
}

TEST_F(LiveViewImageViewTest, TurnsSixThreeEightOfAPictureWithOneMarkedCorner) {
  QImage picture = solid(8, 4, qRgb(0, 0, 0));
  picture.setPixel(0, 0, qRgb(255, 0, 0));  // the top left corner
  const Bytes bitmap = bitmapFile(picture);
  struct Case {
    uint8_t index;  // Nikon's orientation byte
    uint8_t orientation;
    QSize size;
    QPoint corner;
  };
  const Case cases[] = {{2, 6, {4, 8}, {3, 0}}, {3, 3, {8, 4}, {7, 3}}, {1, 8, {4, 8}, {0, 7}}, {0, 1, {8, 4}, {0, 0}}};
  setting("RotateLiveView", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.orientation));
    NikonFrameContent content;
    content.orientationIndex = c.index;
    ASSERT_TRUE(show(nikonFrame(content, bitmap), kLiveViewVendorNikon));
    EXPECT_EQ(LiveViewImageView::lastLiveViewOrientation(), c.orientation);
    ASSERT_EQ(shown().size(), c.size);
    EXPECT_EQ(shown().pixel(c.corner), qRgb(255, 0, 0));
  }
  // The forced turn wins over the camera's; without "RotateLiveView" the camera's turn is not followed.
  setting("RotateLiveView", false);
  NikonFrameContent turned;
  turned.orientationIndex = 2;
  ASSERT_TRUE(show(nikonFrame(turned, bitmap), kLiveViewVendorNikon));
  EXPECT_EQ(LiveViewImageView::lastLiveViewOrientation(), 1);
  EXPECT_EQ(shown().size(), QSize(8, 4));
  view_->setForcedOrientation(8);
  ASSERT_TRUE(show(nikonFrame(turned, bitmap), kLiveViewVendorNikon));
  EXPECT_EQ(shown().pixel(0, 7), qRgb(255, 0, 0));
}

// Highlights and focus peaking both mark in red: each setting alone must bring its own marks, the highlights on
// the brightest flat area and the peaking on a sharp edge of mid greys, and not the other's.
TEST_F(LiveViewImageViewTest, HighlightsAndFocusPeakingEachMarkTheirOwn) {
  QImage picture(24, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x) picture.setPixel(x, y, x < 8 ? qRgb(255, 255, 255) : x < 16 ? qRgb(60, 60, 60) : qRgb(140, 140, 140));
  const Bytes bitmap = bitmapFile(picture);
  const QRgb red = qRgb(255, 0, 0);
  const auto edgeMarked = [&] { return shown().pixel(15, 4) == red || shown().pixel(16, 4) == red; };

  setting("Highlights", true);
  ASSERT_TRUE(show(nikonFrame({}, bitmap), kLiveViewVendorNikon));
  EXPECT_EQ(shown().pixel(3, 4), red) << "the white area is a highlight";
  EXPECT_FALSE(edgeMarked()) << "an edge of mid greys is no highlight";
  EXPECT_NE(shown().pixel(20, 4), red);

  setting("Highlights", false);
  setting("FocusPeaking", true);
  ASSERT_TRUE(show(nikonFrame({}, bitmap), kLiveViewVendorNikon));
  EXPECT_TRUE(edgeMarked()) << "the sharp edge is in focus";
  EXPECT_NE(shown().pixel(3, 4), red) << "a flat white area has no edge";
  EXPECT_NE(shown().pixel(11, 4), red);
}

// The level shows the camera's roll less the turn the picture is shown with (so that it stays true to the shown
// picture), and goes when "ElectronicLevel" is off.
TEST_F(LiveViewImageViewTest, TheLevelTakesOffTheShownTurnAndGoesWhenSwitchedOff) {
  // Canon's module for this test only (the other tests run without one).
  canonRegisterModule();
  struct Unregister {
    ~Unregister() {
      vendorRegisterCanon(nullptr);
      ptpResetTransactionState();
    }
  } unregister;
  camSetVendor(VENDOR_CANON);
  DeviceInfoRecord info;
  info.operationsSupported.codes[0] = 0x913E;  // the body reports its level with live view
  info.operationsSupported.count = 1;
  ptpSetSessionDeviceInfo(info);
  setting("ElectronicLevel", true);
  const Bytes bitmap = bitmapFile(solid(8, 4, qRgb(0, 0, 0)));
  CanonFrameContent content;
  content.roll = 12.5f;
  content.pitch = 3.0f;
  const struct {
    uint8_t turn;
    float angle;
  } cases[] = {{1, 12.5f}, {8, 12.5f - 90}, {3, 12.5f - 180}, {6, 12.5f - 270}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.turn));
    view_->setForcedOrientation(c.turn);
    ASSERT_TRUE(show(canonFrame(content, bitmap), kLiveViewVendorCanon));
    ASSERT_NE(view_->levelView(), nullptr);
    EXPECT_TRUE(view_->levelView()->isVisible());
    EXPECT_FLOAT_EQ(view_->levelView()->angle(), c.angle);
    EXPECT_FLOAT_EQ(view_->levelView()->tilt(), 3.0f);
  }
  setting("ElectronicLevel", false);
  ASSERT_TRUE(show(canonFrame(content, bitmap), kLiveViewVendorCanon));
  EXPECT_FALSE(view_->levelView()->isVisible());
}

TEST_F(LiveViewImageViewTest, RecordingLightMovieTimeAndBarsPerVendor) {
  session_.status = 3;
  CanonFrameContent canon;
  canon.audio = {-40, 0, -45, -20};
  canon.movieSeconds = 10, canon.movieMilliseconds = 500;
  const Bytes picture = bitmapFile(solid(64, 48, qRgb(90, 90, 90)));
  ASSERT_TRUE(show(canonFrame(canon, picture), kLiveViewVendorCanon));
  EXPECT_EQ(view_->movieTimerTextView()->string(), QStringLiteral("0:00"));
  canon.movieSeconds = 135, canon.movieMilliseconds = 600;
  ASSERT_TRUE(show(canonFrame(canon, picture), kLiveViewVendorCanon));
  EXPECT_TRUE(view_->recordingLightView()->isVisible());
  EXPECT_EQ(view_->movieTimerTextView()->string(), QStringLiteral("2:05"));
  EXPECT_EQ(view_->leftSoundBarView()->numberOfBins(), 23u);
  EXPECT_EQ(view_->leftSoundBarView()->currentBin(), 0u) << "-40 dB";
  EXPECT_EQ(view_->leftSoundBarView()->maxBin(), 0u) << "-45 dB lights bin 0, not every bin";
  EXPECT_EQ(view_->rightSoundBarView()->currentBin(), 22u) << "0 dB";
  // The light's frame and colour, fixed to the lower left.
  EXPECT_EQ(platform::frameOf(view_->recordingLightView()), Rect(17, 60, 10, 10));
  EXPECT_TRUE(isRed(at(grabWindow(), view_->recordingLightView(), Point{5, 5})));

  // A recording that starts again takes its time from the next frame.
  platform::NotificationCenter::defaultCenter().postNotificationName(kMovieRecordingToggledNotification,
                                                                     platform::Value(true));
  platform::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
  canon.movieSeconds = 300;
  ASSERT_TRUE(show(canonFrame(canon, picture), kLiveViewVendorCanon));
  EXPECT_EQ(view_->movieTimerTextView()->string(), QStringLiteral("0:00"));

  // A negative time shows the light and leaves the text.
  canon.movieSeconds = -1;
  ASSERT_TRUE(show(canonFrame(canon, picture), kLiveViewVendorCanon));
  EXPECT_TRUE(view_->recordingLightView()->isVisible());
  EXPECT_EQ(view_->movieTimerTextView()->string(), QStringLiteral("0:00"));

  canon.audio = {-1, 0, 0, 0};
  ASSERT_TRUE(show(canonFrame(canon, picture), kLiveViewVendorCanon));
  EXPECT_FALSE(view_->leftSoundBarView()->isVisible()) << "no audio data";

  session_.status = 1;
  ASSERT_TRUE(show(canonFrame(canon, picture), kLiveViewVendorCanon));
  EXPECT_FALSE(view_->recordingLightView()->isVisible());
  EXPECT_FALSE(view_->movieTimerTextView()->isVisible());
}

TEST_F(LiveViewImageViewTest, NikonAudio255RemovesTheBarsAndSonyCountsFromItsClock) {
  session_.status = 2;
  ASSERT_TRUE(show(nikonMovieFrame(), kLiveViewVendorNikon));
  EXPECT_TRUE(view_->leftSoundBarView()->isVisible());
  NikonFrameContent silent;
  silent.levelLeft = 255;
  ASSERT_TRUE(show(nikonMovieFrame(silent), kLiveViewVendorNikon));
  EXPECT_FALSE(view_->leftSoundBarView()->isVisible());
  EXPECT_TRUE(view_->recordingLightView()->isVisible());
  EXPECT_EQ(view_->movieTimerTextView()->string(), QStringLiteral("0:00"));

  delete view_;
  view_ = new LiveViewImageView(Rect(0, 0, 640, 480), window());
  view_->show();
  session_.status = 3;
  const Bytes sony = sonyFrame({}, bareJpeg(samplePicture(320, 212)));
  ASSERT_TRUE(show(sony, kLiveViewVendorSony));
  clock_->advance(125.4);
  ASSERT_TRUE(show(sony, kLiveViewVendorSony));
  EXPECT_EQ(view_->movieTimerTextView()->string(), QStringLiteral("2:05"));
  EXPECT_EQ(view_->leftSoundBarView(), nullptr) << "no bars for Sony";
}

TEST_F(LiveViewImageViewTest, NudgeArrowsWhileZoomedClickedSendTheirTagsAndTheVeilRemovesThem) {
  camSetKeptZoom(100);
  ASSERT_TRUE(show(fujiFrame(solid(64, 48, qRgb(120, 120, 120))), kLiveViewVendorFuji));
  ASSERT_EQ(view_->nudgeButtons().size(), 4u);
  const Rect frames[] = {Rect(280, 430, 80, 40), Rect(280, 10, 80, 40), Rect(10, 200, 40, 80), Rect(590, 200, 40, 80)};
  for (int tag = 0; tag < 4; ++tag) {
    LiveViewNudgeButton* button = view_->nudgeButtons()[tag];
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->tag(), tag);
    EXPECT_EQ(platform::frameOf(button), frames[tag]);
    click(button);
  }
  EXPECT_EQ(session_.nudges, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(session_.singleTaps.empty()) << "the arrows take their clicks";

  view_->setDisabled();
  EXPECT_FALSE(view_->nudgeButtonsVisible());
  const QImage img = grabWindow();
  // White at 0.35 over grey 120: 120 + 0.35 x (255 - 120) = 167.
  const QColor veiled = at(img, view_, Point{320, 240});
  EXPECT_NEAR(veiled.red(), 167, 2);
  EXPECT_NEAR(veiled.blue(), 167, 2);

  camSetKeptZoom(0);
  ASSERT_TRUE(show(fujiFrame(solid(64, 48, qRgb(120, 120, 120))), kLiveViewVendorFuji));
  EXPECT_FALSE(view_->nudgeButtons()[0]->isVisible());
}

TEST_F(LiveViewImageViewTest, ClicksBecomeTouchFocusAfterTheDoubleClickIntervalAndDoubleClicksZoom) {
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(200);
  ASSERT_TRUE(show(fujiFrame(solid(64, 48, qRgb(120, 120, 120))), kLiveViewVendorFuji));
  view_->setForcedOrientation(6);
  ASSERT_TRUE(show(fujiFrame(solid(64, 48, qRgb(120, 120, 120))), kLiveViewVendorFuji));
  // The turned picture (48 x 64) fills 360 x 480 at x 140; a click at Qt (230, 120) is (90/360, 360/480) of it.
  session_.status = 0;
  click(view_, QPoint(230, 120));
  clock_->advance(1);
  EXPECT_TRUE(session_.singleTaps.empty()) << "live view off: clicks do nothing";

  session_.status = 1;
  click(view_, QPoint(230, 120));
  clock_->advance(0.19);
  EXPECT_TRUE(session_.singleTaps.empty()) << "not before the double-click interval";
  clock_->advance(0.02);
  ASSERT_EQ(session_.singleTaps.size(), 1u);
  EXPECT_NEAR(session_.singleTaps[0].first.x, 0.25, 1e-9);
  EXPECT_NEAR(session_.singleTaps[0].first.y, 0.75, 1e-9);
  EXPECT_EQ(session_.singleTaps[0].second, 6) << "turned back with the picture's own turn";

  QTest::mouseDClick(window()->windowHandle(), Qt::LeftButton, {}, inWindow(view_, QPoint(230, 120)));
  clock_->advance(1);
  EXPECT_EQ(session_.singleTaps.size(), 1u) << "a double click is no single tap";
  ASSERT_EQ(session_.doubleTaps.size(), 1u);
  EXPECT_NEAR(session_.doubleTaps[0].first.x, 0.25, 1e-9);
}

TEST_F(LiveViewImageViewTest, TheRKeyTurnsOnlyInTheActiveWindowAndTypesInTextFields) {
  auto* field = new QLineEdit(window());
  field->setGeometry(10, 10, 100, 24);
  field->show();
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  view_->setFocus();
  QWindow* handle = window()->windowHandle();
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(handle, Qt::Key_R);
    seen.push_back(view_->forcedOrientation());
  }
  EXPECT_EQ(seen, (std::vector<int>{6, 3, 8, 1, 6}));

  QTest::keyClick(handle, Qt::Key_R, Qt::ShiftModifier);
  EXPECT_EQ(view_->forcedOrientation(), 6) << "a capital R is no rotate key";

  field->setFocus();
  QTest::keyClick(handle, Qt::Key_R);
  QTest::keyClick(handle, Qt::Key_R);
  EXPECT_EQ(field->text(), QStringLiteral("rr"));
  EXPECT_EQ(view_->forcedOrientation(), 6);

  // Another window active: the "r" is its own.
  QWidget other;
  auto* otherField = new QLineEdit(&other);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  otherField->setFocus();
  QTest::keyClick(other.windowHandle(), Qt::Key_R);
  EXPECT_EQ(otherField->text(), QStringLiteral("r"));
  EXPECT_EQ(view_->forcedOrientation(), 6);
}

TEST_F(LiveViewImageViewTest, SonyAndFujifilmFramesFromTheCamerasProperties) {
  camSetVendor(VENDOR_SONY);
  setProperty(0xD213, 2);
  setProperty(0xD22C, 0x101);
  setProperty(0xD2DC, (1290u << 16) | 950u);
  SonyFrameContent content;
  content.focusX = 1290, content.focusY = 950, content.focusWidth = 258, content.focusHeight = 190;
  ASSERT_TRUE(show(sonyFrame(content, bareJpeg(samplePicture(640, 424))), kLiveViewVendorSony));
  platform::ShapeLayer* layer = view_->afOverlayLayer();
  ASSERT_NE(layer, nullptr);
  // 640 x 424 in 640 x 480: P at y 28; the 2580 x 1900 space's centre is the view's centre.
  const Rect box = layer->path().bounds();
  EXPECT_NEAR(box.midX(), 320, 1e-6);
  EXPECT_NEAR(box.midY(), 240, 1e-6);
  EXPECT_NEAR(box.width(), 64, 1e-6);
  EXPECT_EQ(layer->strokeColor(), platform::Color::rgb(0, 1, 0));
  camSetKeptZoom(100);
  ASSERT_TRUE(show(sonyFrame(content, bareJpeg(samplePicture(640, 424))), kLiveViewVendorSony));
  EXPECT_NEAR(view_->afOverlayLayer()->path().bounds().width(), 64, 1e-6) << "the cross: 640 / 20 each way";
  setProperty(0xD22C, 2);
  camSetKeptZoom(0);
  ASSERT_TRUE(show(sonyFrame(content, bareJpeg(samplePicture(640, 424))), kLiveViewVendorSony));
  EXPECT_EQ(view_->afOverlayLayer(), nullptr) << "0xD22C = 2: no frame";

  camSetVendor(VENDOR_FUJI);
  for (uint32_t code : {0xEEE0u, 0xEEE1u}) setProperty(code, 500);
  for (uint32_t code : {0xEEE2u, 0xEEE3u}) setProperty(code, 100);
  setProperty(0xD209, 2);
  ASSERT_TRUE(show(fujiFrame(samplePicture(640, 480)), kLiveViewVendorFuji));
  ASSERT_NE(view_->afOverlayLayer(), nullptr);
  EXPECT_TRUE(isGreen(at(grabWindow(), view_, Point{320 - 32, 240})));
  camSetKeptZoom(100);
  ASSERT_TRUE(show(fujiFrame(samplePicture(640, 480)), kLiveViewVendorFuji));
  EXPECT_EQ(view_->afOverlayLayer(), nullptr) << "zoomed: no frame";
}

// A forced turn turns the AF frame with the picture. The frame sits in the camera's upper right quarter (3/4
// across, 1/4 down); a quarter turn clockwise (6) takes that to the lower right, a half turn (3) to the lower
// left, a quarter turn the other way (8) to the upper left. The frame's quarter is read from its centre against
// the view's (the layer's y runs up).
TEST_F(LiveViewImageViewTest, NikonAndSonyAfFramesTurnWithAForcedTurn) {
  struct Turn {
    uint8_t orientation;
    bool right, upper;
  };
  const Turn turns[] = {{1, true, true}, {6, true, false}, {3, false, false}, {8, false, true}};
  const auto quarterOf = [&](const char* vendor, uint8_t vendorCode, const Bytes& frame) {
    for (const Turn& t : turns) {
      SCOPED_TRACE(std::string(vendor) + " turn " + std::to_string(t.orientation));
      view_->setForcedOrientation(t.orientation);
      ASSERT_TRUE(show(frame, vendorCode));
      platform::ShapeLayer* layer = view_->afOverlayLayer();
      ASSERT_NE(layer, nullptr);
      const Rect box = layer->path().bounds();
      EXPECT_EQ(box.midX() > 320, t.right) << box.midX();
      EXPECT_EQ(box.midY() > 240, t.upper) << box.midY();
    }
  };

  // Nikon: the display area 3000 x 2000 around (3100, 2050), the AF frame around (3850, 1550).
  camSetVendor(VENDOR_NIKON);
  NikonFrameContent nikon;
  nikon.afCentreX = 3850, nikon.afCentreY = 1550;
  quarterOf("nikon", kLiveViewVendorNikon, nikonFrame(nikon, bitmapFile(samplePicture(640, 424))));

  // Sony: the 2580 x 1900 focus space, the frame around (1935, 475).
  camSetVendor(VENDOR_SONY);
  setProperty(0xD213, 2);
  setProperty(0xD22C, 0x101);
  setProperty(0xD2DC, (1935u << 16) | 475u);
  SonyFrameContent sony;
  sony.focusX = 1935, sony.focusY = 475, sony.focusWidth = 258, sony.focusHeight = 190;
  quarterOf("sony", kLiveViewVendorSony, sonyFrame(sony, bareJpeg(samplePicture(640, 424))));
}

TEST_F(LiveViewImageViewTest, AfterTwoThousandFramesTheSameOverlayViewsAndLayers) {
  session_.status = 3;
  const Bytes picture = bitmapFile(samplePicture(64, 40));
  CanonFrameContent full;
  full.audio = {-12, -20, -3, -6};
  full.movieSeconds = 12;
  full.frames = {{0x11, 2700, 1800, 600, 400}, {0x12, 100, 100, 600, 400}, {0, 5000, 3000, 600, 400}};
  CanonFrameContent small = full;
  small.frames.resize(1);
  small.audio[0] = -1;
  auto tree = [&] {
    std::set<const void*> objects;
    for (QObject* child : view_->children()) objects.insert(child);
    std::function<void(const platform::Layer&)> walk = [&](const platform::Layer& l) {
      for (const auto& sub : l.sublayers()) {
        objects.insert(sub.get());
        walk(*sub);
      }
    };
    walk(view_->layer());
    return objects;
  };
  camSetKeptZoom(100);
  ASSERT_TRUE(show(canonFrame(full, picture), kLiveViewVendorCanon));
  const std::set<const void*> first = tree();
  EXPECT_EQ(view_->afOverlayLayer()->sublayers().size(), 3u);
  for (int i = 1; i < 2000; ++i) {
    camSetKeptZoom(i % 2 ? 0 : 100);
    session_.status = i % 3 ? 3 : 1;
    const bool odd = i % 2;
    if (!show(canonFrame(odd ? small : full, picture), kLiveViewVendorCanon)) FAIL() << i;
  }
  camSetKeptZoom(100);
  session_.status = 3;
  ASSERT_TRUE(show(canonFrame(full, picture), kLiveViewVendorCanon));
  EXPECT_EQ(tree(), first);
  EXPECT_EQ(view_->afOverlayLayer()->sublayers().size(), 3u);
}

}  // namespace
