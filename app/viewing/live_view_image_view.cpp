/*
 * Shows live-view frames and their overlays. setLiveViewImage cuts each raw frame with
 * cutLiveViewFrame and copies the picture's bytes into a render job; when the render finishes,
 * showFrame sets the image and updates the AF frames, the level, the recording light and timer,
 * the sound bars, the nudge arrows and the veil. The movie clock lives in two members. Each frame
 * passes it through a LiveViewMovieClock, and it is written back only when the cut succeeds; a
 * recording-start notification resets it. A press waits the double-click interval before it
 * becomes a single tap, so a double click cancels the pending tap. The R key cycles a forced
 * orientation.
 */
#include "app/viewing/live_view_image_view.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/viewing/electronic_level_view.h"
#include "app/viewing/live_view_overlay_views.h"
#include "app/viewing/sound_bar_view.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/dispatch.h"
#include "engine/vendors/fujifilm/fuji_live_view.h"
#include "engine/vendors/fujifilm/fuji_operations.h"
#include "engine/vendors/sony/sony_live_view.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/autoresizing.h"
#include "platform/ui/view_geometry.h"
#include "session/camera_controller.h"
#include "session/notification_names.h"
#include "session/utilities.h"

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// 255 means no orientation is forced, so frames use the orientation the camera last reported.
constexpr uint8_t kNoForcedOrientation = 255;
// Property codes read on Sony bodies, used as given.
constexpr uint32_t kSonyFocusStateProperty = 0xD213, kSonyFocusAreaProperty = 0xD22C;
constexpr uint32_t kSonyLocationProperty = 0xD2DC;
constexpr unsigned kFillsView = platform::ViewWidthSizable | platform::ViewHeightSizable;  // 18
constexpr unsigned kLowerLeft = platform::ViewMaxXMargin | platform::ViewMaxYMargin;      // 36

using platform::defaults;

// A single process-wide store for the last reported orientation, shared by every view. It starts
// at 1 and is read back by lastLiveViewOrientation.
uint8_t& lastOrientationStore() {
  static uint8_t orientation = 1;
  return orientation;
}

// Reads the value while the record is locked and unlocks it before returning. Returns nullopt when
// the property is not in the store.
std::optional<uint32_t> propertyValue(uint32_t code) {
  PropertyStruct* record = propFind(code, true);
  if (!record) return std::nullopt;
  const uint32_t value = record->value;
  propUnlock(record);
  return value;
}

// 2 is movie mode and 3 is recording, as the tests set them.
bool isMovieStatus(uint64_t status) { return status == 2 || status == 3; }

// A stroked rectangle or cross on a clear ground, as every AF frame is drawn.
void styleAfLayer(platform::ShapeLayer& layer, const Rect& bounds) {
  layer.setFrame(bounds);
  layer.setBackgroundColor(std::nullopt);
  layer.setFillColor(std::nullopt);
  layer.setMasksToBounds(false);
  layer.setLineWidth(2);
  layer.setLineCap(platform::LineCap::Round);
}

// A closed four-sided path around r, used for every rectangular AF frame.
platform::Path rectanglePath(const Rect& r) {
  platform::Path path;
  path.moveTo({r.minX(), r.minY()});
  path.lineTo({r.maxX(), r.minY()});
  path.lineTo({r.maxX(), r.maxY()});
  path.lineTo({r.minX(), r.maxY()});
  path.close();
  return path;
}

}  // namespace

// --- the session ---

uint64_t LiveViewSession::liveViewStatus() { return CameraController::instance().liveViewStatus(); }
// These forward to the controller singleton. The view reaches them through
// LiveViewSessionSeam::current() instead of calling the controller itself.
void LiveViewSession::liveViewSingleTap(Point point, uint8_t orientation) {
  CameraController::instance().liveViewSingleTap(point, orientation);
}
void LiveViewSession::liveViewDoubleTap(Point point, uint8_t orientation) {
  CameraController::instance().liveViewDoubleTap(point, orientation);
}
void LiveViewSession::nudgeLiveView(int tag) { CameraController::instance().nudgeLiveView(tag); }

// --- life ---

LiveViewImageView::LiveViewImageView(const Rect& frame, QWidget* parent) : ImageView(parent) {
  platform::setFrame(this, frame);
  setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
  // The weak copy lets queued blocks detect destruction: the destructor resets alive_ first, so a
  // block that runs later sees it expired.
  std::weak_ptr<bool> alive = alive_;
  platform::NotificationCenter::defaultCenter().addObserver(
      this,
      [this, alive](const platform::Notification& n) {
        // Posted from whichever thread learnt of the recording.
        const bool started = n.object.toBool();
        // The hop to the main queue keeps the member write on the main thread. Only a recording
        // start resets the base, so the next recording frame re-bases the clock.
        platform::mainQueue().async([this, alive, started] {
          if (alive.expired() || !started) return;
          mInitialMovieDuration = 0;
        });
      },
      kMovieRecordingToggledNotification);
  // Swallows an R that rotateKeyApplies accepts and passes on every other key.
  mLiveViewRotateKeyMonitor =
      platform::addLocalMonitorForEvents(platform::KeyDownMask, [this](const QKeyEvent& event) {
        if (!rotateKeyApplies(event)) return platform::EventDisposition::Pass;
        liveViewRotateButton();
        return platform::EventDisposition::Swallow;
      });
}

LiveViewImageView::~LiveViewImageView() {
  // Reset first, so a main-queue block or a pending tap that fires during or after teardown
  // returns without touching the view.
  alive_.reset();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  removeKeyMonitor();
  if (pendingSingleTap_ && tapClock_) tapClock_->cancel(pendingSingleTap_);
}

void LiveViewImageView::removeKeyMonitor() {
  if (mLiveViewRotateKeyMonitor) platform::removeMonitor(mLiveViewRotateKeyMonitor);
  mLiveViewRotateKeyMonitor = 0;
}

// Removes the key monitor and cancels pending renders before hiding and deleting, so nothing more
// is drawn into a view being removed.
void LiveViewImageView::removeFromSuperview() {
  removeKeyMonitor();
  renderer_.cancel();
  hide();
  deleteLater();  // the superview held it
}

// Applies the same rule as the observer block, directly and without the main-queue hop.
void LiveViewImageView::movieRecordingNotification(const platform::Notification& notification) {
  if (notification.object.toBool()) mInitialMovieDuration = 0;
}

uint8_t LiveViewImageView::lastLiveViewOrientation() { return lastOrientationStore(); }

// --- frames ---

bool LiveViewImageView::setLiveViewImage(const platform::Data& frame, const HistogramImageHandler& histogramImage,
                                         uint8_t vendor) {
  LiveViewCutInputs inputs;
  inputs.liveViewStatus = LiveViewSessionSeam::current().liveViewStatus();
  inputs.now = platform::currentTimeSource()->now();
  // Only Sony frames look up the location property. It decides the frame space and whether a focus
  // frame is read.
  inputs.sonyHasLocationProperty = vendor == kLiveViewVendorSony && propExists(kSonyLocationProperty);
  inputs.modelIndex = camModelIndex();
  // The clock is copied from the members and written back only after a successful cut. A dropped
  // frame therefore leaves the recording base untouched.
  LiveViewMovieClock clock{mInitialMovieDuration, mSonyRecordingStartTime};
  std::optional<LiveViewFrameCut> cut = cutLiveViewFrame(frame.data(), frame.size(), vendor, inputs, clock);
  if (!cut) return false;
  mInitialMovieDuration = clock.initialMovieDuration;
  mSonyRecordingStartTime = clock.sonyRecordingStart;

  // With RotateLiveView off, the stored orientation stays 1 whatever the camera reports.
  lastOrientationStore() = defaults().boolForKey("RotateLiveView") ? cut->orientation : 1;
  // A forced orientation from the R key wins over the camera's.
  const uint8_t displayed = mForcedOrientation != kNoForcedOrientation ? mForcedOrientation : lastOrientationStore();
  // A ratio of 0 means the picture is not zoomed; showFrame shows the nudge arrows only at nonzero
  // ratios.
  const uint32_t zoom = camLiveViewZoomRatio(0);

  LiveViewRenderJob job;
  // The frame buffer belongs to the notification: the picture's range is copied once for the worker.
  const auto pictureStart = frame.begin() + long(cut->pictureOffset);
  // The picture's range is copied here, so the worker never reads the notification's buffer after
  // this call returns.
  job.picture = std::make_shared<const std::vector<uint8_t>>(pictureStart, pictureStart + long(cut->pictureLength));
  // Each enabled default adds a mark pass with its colour and threshold.
  if (defaults().boolForKey("Highlights")) job.marks.highlights = platform::MarkKernelInput{Color::rgb(1, 0, 0), 0.99};
  if (defaults().boolForKey("Shadows")) job.marks.shadows = platform::MarkKernelInput{Color::rgb(0, 0, 1), 0.001};
  if (defaults().boolForKey("FocusPeaking"))
    job.marks.focusPeaking = platform::MarkKernelInput{Color::rgb(1, 0, 0), 0.1};
  job.cropCentre = liveViewShowsCentreHalf(vendor, zoom);
  job.orientation = displayed;
  job.histogram = static_cast<bool>(histogramImage);

  // Everything the overlays need travels with the job. The completion then works from the frame
  // that was rendered, not from whatever arrived since.
  FrameOverlays overlays{std::move(*cut), vendor, displayed, inputs.liveViewStatus, zoom, histogramImage};
  renderer_.submit(std::move(job), [this, overlays = std::move(overlays)](LiveViewRenderResult result) {
    showFrame(overlays, std::move(result));
  });
  return true;
}

void LiveViewImageView::showFrame(const FrameOverlays& frame, LiveViewRenderResult result) {
  // A failed render clears the image and returns before the overlays are touched or framesShown_
  // is counted.
  if (result.picture.isNull()) {
    setImage(platform::Image());
    return;
  }
  setImage(platform::Image::fromBitmap(result.picture));
  // Records the turn and crop that are on screen. AF geometry and click conversion use these
  // values, not the newest frame still in the renderer.
  shownOrientation_ = frame.displayedOrientation;
  shownCentreHalf_ = liveViewShowsCentreHalf(frame.vendor, frame.zoomRatio);
  updateLevel(frame);
  const LiveViewFrameCut& cut = frame.cut;
  switch (frame.vendor) {
    case kLiveViewVendorCanon:
      // Only Canon frames with a header, kind 1, change the AF frames; other kinds leave the last
      // overlay in place.
      if (cut.canonHeader) showCanonAfOverlay(&*cut.canonHeader);
      break;
    case kLiveViewVendorNikon: showNikonAfOverlay(cut.nikonRecord ? &*cut.nikonRecord : nullptr); break;
    case kLiveViewVendorSony:
      showSonyAfOverlay({cut.sonySpaceWidth, cut.sonySpaceHeight}, cut.sonyFocus, frame.displayedOrientation);
      break;
    case kLiveViewVendorFuji: showFujiAfOverlayWithLiveViewSize(image().size(), frame.displayedOrientation); break;
    default: break;
  }
  if (frame.histogramImage) frame.histogramImage(result.histogram);
  // Any frame that is shown lifts the veil that setDisabled raised.
  if (mDisabledView) mDisabledView->hide();
  // The arrows follow the zoom: they are built or shown on the first zoomed frame and hidden again
  // when the ratio returns to 0.
  if (frame.zoomRatio != 0 && !mNudgeButtonsVisible)
    showLiveViewNudgeButtons();
  else if (frame.zoomRatio == 0 && mNudgeButtonsVisible)
    hideLiveViewNudgeButtons();
  updateRecordingLight(cut);
  updateSoundBars(frame);
  ++framesShown_;
}

void LiveViewImageView::updateLevel(const FrameOverlays& frame) {
  // The level is drawn only when the ElectronicLevel default is on and canonLiveViewZoomOp is
  // true; otherwise an existing level is hidden.
  if (!defaults().boolForKey("ElectronicLevel") || !canonLiveViewZoomOp()) {
    if (mLevelView) mLevelView->hide();
    return;
  }
  if (!mLevelView) {
    mLevelView = new ElectronicLevelView(platform::boundsOf(this), this);
    platform::setAutoresizingMask(mLevelView, kFillsView);
  }
  double angle = frame.cut.angle;
  // Takes the displayed turn out of the roll. For example, orientation 8 turns 12.5° into -77.5°.
  switch (frame.displayedOrientation) {
    case 8: angle -= 90; break;
    case 3: angle -= 180; break;
    case 6: angle -= 270; break;
    default: break;
  }
  mLevelView->setAngle(float(angle));
  mLevelView->setTilt(float(frame.cut.pitch));
  mLevelView->show();
}

void LiveViewImageView::updateRecordingLight(const LiveViewFrameCut& cut) {
  // When not recording, both the light and the timer are hidden but kept for reuse.
  if (!cut.recording) {
    if (mRecordingLightView) mRecordingLightView->hide();
    if (mMovieTimerTextView) mMovieTimerTextView->hide();
    return;
  }
  if (!mRecordingLightView) {
    mRecordingLightView = new platform::View(this);
    // A fixed 10-point dot near the lower left; the autoresizing mask keeps its left and bottom
    // margins when the view is resized.
    platform::setFrame(mRecordingLightView, Rect(17, 60, 10, 10));
    mRecordingLightView->layer().setBackgroundColor(Color::rgb(1, 0, 0));
    mRecordingLightView->layer().setCornerRadius(5);
    platform::setAutoresizingMask(mRecordingLightView, kLowerLeft);
  }
  mRecordingLightView->show();
  if (cut.movieSeconds < 0) return;  // no time: the text stays as it was
  if (!mMovieTimerTextView) {
    mMovieTimerTextView = new LiveViewTextView(Rect(32, 57, 100, 14), this);
    platform::setAutoresizingMask(mMovieTimerTextView, kLowerLeft);
  }
  // For example, 125 seconds reads "2:05".
  mMovieTimerTextView->setString(
      QString::asprintf("%d:%02d", int(cut.movieSeconds / 60), int(cut.movieSeconds % 60)));
  mMovieTimerTextView->show();
}

void LiveViewImageView::updateSoundBars(const FrameOverlays& frame) {
  const LiveViewAudio& audio = frame.cut.audio;
  const bool barsVendor = frame.vendor == kLiveViewVendorNikon || frame.vendor == kLiveViewVendorCanon;
  // Bars appear only in a movie status, only for Nikon or Canon, and only with audio present and a
  // peak that is not negative; in every other case they are hidden.
  if (!isMovieStatus(frame.liveViewStatus) || !barsVendor || !audio.present() || audio.peakLeft < 0) {
    removeSoundBars();
    return;
  }
  // All four views are created on the first frame with audio and reused afterwards.
  if (!mLeftSoundBarView) {
    auto label = [this](const Rect& r, const char* text) {
      auto* view = new LiveViewTextView(r, this);
      view->setString(QString::fromLatin1(text));
      platform::setAutoresizingMask(view, kLowerLeft);
      return view;
    };
    mLeftSoundBarView = new SoundBarView(Rect(22, 26, 80, 14), this);
    mLeftSoundTextView = label(Rect(5, 25, 14, 14), "L");
    mRightSoundBarView = new SoundBarView(Rect(22, 43, 80, 14), this);
    mRightSoundTextView = label(Rect(5, 42, 14, 14), "R");
    platform::setAutoresizingMask(mLeftSoundBarView, kLowerLeft);
    platform::setAutoresizingMask(mRightSoundBarView, kLowerLeft);
  }
  // The bin count is set on every frame because it differs by vendor: 23 on Canon and 15 on Nikon
  // in the tests.
  mLeftSoundBarView->setNumberOfBins(audio.bins);
  mLeftSoundBarView->setCurrentBin(uint64_t(audio.levelLeft));
  mLeftSoundBarView->setMaxBin(uint64_t(audio.peakLeft));
  mRightSoundBarView->setNumberOfBins(audio.bins);
  mRightSoundBarView->setCurrentBin(uint64_t(audio.levelRight));
  mRightSoundBarView->setMaxBin(uint64_t(audio.peakRight));
  for (QWidget* v : {static_cast<QWidget*>(mLeftSoundBarView), static_cast<QWidget*>(mLeftSoundTextView),
                     static_cast<QWidget*>(mRightSoundBarView), static_cast<QWidget*>(mRightSoundTextView)})
    v->show();
}

// Hides the four views without deleting them; any that were never created are skipped.
void LiveViewImageView::removeSoundBars() {
  for (QWidget* v : {static_cast<QWidget*>(mLeftSoundBarView), static_cast<QWidget*>(mLeftSoundTextView),
                     static_cast<QWidget*>(mRightSoundBarView), static_cast<QWidget*>(mRightSoundTextView)})
    if (v) v->hide();
}

// --- AF overlays ---

AfOverlayGeometry LiveViewImageView::afGeometry(uint8_t orientation) const {
  const Rect bounds = platform::boundsOf(this);
  // The planners get the view size, the picture size, the turn and whether only the centre half is
  // shown, so they can map camera coordinates onto the view.
  return {bounds.size, image().size(), orientation, shownCentreHalf_};
}

void LiveViewImageView::showNikonAfOverlay(const Nikon_LiveViewInfoStruct2* record) {
  // Without a Nikon record the current overlay stays as it is.
  if (!record) return;
  applyAfOverlay(nikonAfOverlay(*record, afGeometry(shownOrientation_)), false);
}

void LiveViewImageView::showCanonAfOverlay(const EOS_LiveViewInfoStruct* header) {
  if (!header) return;
  applyAfOverlay(canonAfOverlay(*header, afGeometry(shownOrientation_)), true);
}

void LiveViewImageView::showFujiAfOverlayWithLiveViewSize(Size size, uint8_t orientation) {
  FujiAfState state;
  state.zoomRatio = camLiveViewZoomRatio(0);
  double x = 0, y = 0, width = 0, height = 0;
  // The area is set only when the device returns OK; otherwise the state carries no area.
  if (fujiAfOverlayRect(&x, &y, &width, &height) == PTP_RC_OK) state.area = Rect(x, y, width, height);
  state.focused = fujiIsFocused();
  const Rect bounds = platform::boundsOf(this);
  applyAfOverlay(fujiAfOverlay(state, {bounds.size, size, orientation}), false);
}

void LiveViewImageView::showSonyAfOverlay(Size frameSpace, const SonyFocusFrame& focusRect, uint8_t orientation) {
  SonyAfState state;
  // Absent properties arrive as nullopt, and the planner receives them that way.
  state.focusState = propertyValue(kSonyFocusStateProperty);
  state.focusArea = propertyValue(kSonyFocusAreaProperty);
  state.zoomRatio = camLiveViewZoomRatio(0);
  uint32_t x = 0, y = 0;
  // The AF point is set only when sonyAfOverlayRect reports one.
  if (sonyAfOverlayRect(&x, &y)) state.afPoint = Point{double(x), double(y)};
  state.focus = focusRect;
  state.spaceWidth = frameSpace.width;
  state.spaceHeight = frameSpace.height;
  applyAfOverlay(sonyAfOverlay(state, afGeometry(orientation)), false);
}

void LiveViewImageView::applyAfOverlay(const AfOverlayPlan& plan, bool canon) {
  using Action = AfOverlayPlan::Action;
  // Keep leaves the current overlay untouched, and Remove detaches it.
  if (plan.action == Action::Keep) return;
  if (plan.action == Action::Remove) {
    removeAfOverlay();
    return;
  }
  const Rect bounds = platform::boundsOf(this);
  std::shared_ptr<platform::ShapeLayer> overlay;
  if (canon) {
    // Canon frames go into one container with one child layer per frame index. The layers are
    // reused from frame to frame, and only their path and colour change.
    if (!mCanonAfContainer) mCanonAfContainer = platform::ShapeLayer::make();
    styleAfLayer(*mCanonAfContainer, bounds);
    overlay = mCanonAfContainer;
    // Frame i in layer i, each made once; the container holds as many as the record has frames.
    for (size_t i = 0; i < mAfOverlayLayers.size(); ++i) {
      std::shared_ptr<platform::ShapeLayer>& layer = mAfOverlayLayers[i];
      // Slots past the plan's frame count are detached but kept for later frames.
      if (i >= plan.frames.size()) {
        if (layer && layer->superlayer()) layer->removeFromSuperlayer();
        continue;
      }
      if (!layer) layer = platform::ShapeLayer::make();
      styleAfLayer(*layer, Rect(0, 0, bounds.width(), bounds.height()));
      layer->setPath(rectanglePath(plan.frames[i].rect));
      layer->setStrokeColor(plan.frames[i].color);
      if (layer->superlayer() != mCanonAfContainer.get()) mCanonAfContainer->addSublayer(layer);
    }
  } else {
    if (!mSingleAfLayer) mSingleAfLayer = platform::ShapeLayer::make();
    styleAfLayer(*mSingleAfLayer, bounds);
    platform::Path path;
    Color colour = Color::whiteColor();
    // Each pass replaces the path, so only the plan's last frame and its colour survive. With no
    // frames the layer is white and its path is empty.
    for (const AfFrameShape& frame : plan.frames) {
      path = rectanglePath(frame.rect);
      colour = frame.color;
    }
    // The cross's two strokes are added to the same path, and the cross's colour replaces the
    // frame's.
    if (plan.cross) {
      const Point c = plan.cross->centre;
      const double arm = plan.cross->arm;
      path.moveTo({c.x - arm, c.y});
      path.lineTo({c.x + arm, c.y});
      path.moveTo({c.x, c.y - arm});
      path.lineTo({c.x, c.y + arm});
      colour = plan.cross->color;
    }
    mSingleAfLayer->setPath(path);
    mSingleAfLayer->setStrokeColor(colour);
    overlay = mSingleAfLayer;
  }
  // Switching between the container and the single layer detaches the old one first, so only one
  // overlay is ever attached.
  if (mAfOverlayLayer != overlay) removeAfOverlay();
  if (!overlay->superlayer()) layer().addSublayer(overlay);
  mAfOverlayLayer = overlay;
}

void LiveViewImageView::removeAfOverlay() {
  if (mAfOverlayLayer) mAfOverlayLayer->removeFromSuperlayer();
  mAfOverlayLayer.reset();
}

platform::ShapeLayer* LiveViewImageView::afOverlayLayer() const {
  // Reports the overlay only while it is attached, so callers can tell a detached one from none.
  return mAfOverlayLayer && mAfOverlayLayer->superlayer() ? mAfOverlayLayer.get() : nullptr;
}

void LiveViewImageView::layOutAfLayers() {
  // Keeps every AF layer at the view's bounds after a resize. The frame paths are drawn in view
  // coordinates.
  const Rect bounds = platform::boundsOf(this);
  for (const auto& layer : {mSingleAfLayer, mCanonAfContainer})
    if (layer) layer->setFrame(bounds);
  for (const auto& layer : mAfOverlayLayers)
    if (layer) layer->setFrame(bounds);
}

void LiveViewImageView::resizeEvent(QResizeEvent* event) {
  ImageView::resizeEvent(event);
  layOutAfLayers();
}

// --- nudge arrows, veil, clearing ---

void LiveViewImageView::showLiveViewNudgeButtons() {
  // The buttons are built once at the current size. Their autoresizing masks keep them on their
  // edges after that.
  if (mNudgeButtons.empty()) {
    const Rect b = platform::boundsOf(this);
    const double W = b.width(), H = b.height();
    struct Arrow {
      Rect frame;
      unsigned mask;
      platform::Image (*image)(const Size&);
    };
    // Tags 0 to 3 are up, down, left and right. With y-up coordinates, up sits at H - 50 near the
    // top and down at 10.
    const Arrow arrows[] = {
        {Rect((W - 80) / 2, H - 10 - 40, 80, 40), 13, &VorlaxentStyleKit::imageOfWhiteArrowUpWithSize},
        {Rect((W - 80) / 2, 10, 80, 40), 37, &VorlaxentStyleKit::imageOfWhiteArrowDownWithSize},
        {Rect(10, (H - 80) / 2, 40, 80), 44, &VorlaxentStyleKit::imageOfWhiteArrowLeftWithSize},
        {Rect(W - 10 - 40, (H - 80) / 2, 40, 80), 41, &VorlaxentStyleKit::imageOfWhiteArrowRightWithSize},
    };
    for (int tag = 0; tag < 4; ++tag) {
      const Arrow& a = arrows[tag];
      auto* button = new LiveViewNudgeButton(a.frame, tag, this);
      button->setImage(a.image(a.frame.size));
      platform::Layer& l = button->layer();
      l.setBackgroundColor(std::nullopt);
      l.setBorderColor(Color::whiteColor());
      l.setBorderWidth(2);
      l.setCornerRadius(3);
      l.setShadow(Color::blackColor(), 1, {2, 2}, 0);
      // Each button passes its tag to the session's nudge.
      button->setAction([](int t) { LiveViewSessionSeam::current().nudgeLiveView(t); });
      platform::setAutoresizingMask(button, a.mask);
      mNudgeButtons.push_back(button);
    }
  }
  for (LiveViewNudgeButton* button : mNudgeButtons) {
    button->show();
    button->raise();
  }
  // Keeps the veil above the newly raised arrows while it is showing.
  if (mDisabledView && !mDisabledView->isHidden()) mDisabledView->raise();
  mNudgeButtonsVisible = true;
}

void LiveViewImageView::hideLiveViewNudgeButtons() {
  for (LiveViewNudgeButton* button : mNudgeButtons) button->hide();
  mNudgeButtonsVisible = false;
}

void LiveViewImageView::setDisabled() {
  // Cancels renders still pending, then covers the picture with a translucent white view and hides
  // the arrows.
  renderer_.cancel();
  if (!mDisabledView) {
    mDisabledView = new platform::View(this);
    platform::setFrame(mDisabledView, platform::boundsOf(this));
    mDisabledView->layer().setBackgroundColor(Color::white(1.0, 0.35));
    platform::setAutoresizingMask(mDisabledView, kFillsView);
  }
  mDisabledView->raise();
  mDisabledView->show();
  hideLiveViewNudgeButtons();
}

// The view counts as disabled only while the veil is visible; the next shown frame hides it.
bool LiveViewImageView::isDisabled() const { return mDisabledView && !mDisabledView->isHidden(); }

void LiveViewImageView::clearImage() {
  renderer_.cancel();
  setImage(platform::Image());
}

// --- turning ---

void LiveViewImageView::liveViewRotateButton() {
  // Cycles 1→6→3→8→1. With nothing forced, the cycle starts as if from 1. Any other value is left
  // unchanged.
  switch (mForcedOrientation) {
    case kNoForcedOrientation:
    case 1: mForcedOrientation = 6; break;
    case 6: mForcedOrientation = 3; break;
    case 3: mForcedOrientation = 8; break;
    case 8: mForcedOrientation = 1; break;
    default: break;
  }
}

bool LiveViewImageView::rotateKeyApplies(const QKeyEvent& event) const {
  // Only a plain R counts; Shift+R passes through.
  if (event.key() != Qt::Key_R || (event.modifiers() & Qt::ShiftModifier)) return false;
  // Only for this view's window, and never while the user types: elsewhere an "r" is an "r".
  const QWidget* top = window();
  if (!isVisible() || !top || !top->isActiveWindow()) return false;
  const QWidget* focus = QApplication::focusWidget();
  // A focused widget that takes text input keeps the key, so typing an "r" there never rotates the
  // view.
  if (focus && (focus->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QLineEdit*>(focus) ||
                qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
                qobject_cast<const QAbstractSpinBox*>(focus)))
    return false;
  return true;
}

// --- clicks ---

void LiveViewImageView::mousePressEvent(QMouseEvent* event) {
  // Only a left press during live view (status not 0) is handled here; every other press goes to
  // the base view.
  if (event->button() != Qt::LeftButton || LiveViewSessionSeam::current().liveViewStatus() == 0) {
    ImageView::mousePressEvent(event);
    return;
  }
  event->accept();
  const Point point = platform::pointFromQt(this, event->position());
  // A new press cancels the previous pending tap, so only the latest press can become a single
  // tap.
  if (pendingSingleTap_ && tapClock_) tapClock_->cancel(pendingSingleTap_);
  tapClock_ = platform::currentTimeSource();
  std::weak_ptr<bool> alive = alive_;
  // The interval comes in milliseconds and the clock takes seconds, so 400 ms schedules at 0.4.
  pendingSingleTap_ = tapClock_->schedule(QApplication::doubleClickInterval() / 1000.0, [this, alive, point] {
    if (alive.expired()) return;
    pendingSingleTap_ = 0;
    liveViewSingleTap(point);
  });
}

void LiveViewImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || LiveViewSessionSeam::current().liveViewStatus() == 0) {
    ImageView::mouseDoubleClickEvent(event);
    return;
  }
  event->accept();
  // The pending single tap from the first press is cancelled, so a double click sends only the
  // double tap.
  if (pendingSingleTap_ && tapClock_) tapClock_->cancel(pendingSingleTap_);
  pendingSingleTap_ = 0;
  liveViewDoubleTap(platform::pointFromQt(this, event->position()));
}

void LiveViewImageView::liveViewSingleTap(Point point) {
  LiveViewSession& session = LiveViewSessionSeam::current();
  // Status is checked again when the timer fires, because live view may have ended during the
  // delay.
  if (session.liveViewStatus() == 0) return;
  // The tap is turned back with the turn the picture is shown in.
  session.liveViewSingleTap(Utilities::convertPointToImageCoordinates(point, imageRect()), shownOrientation_);
}

void LiveViewImageView::liveViewDoubleTap(Point point) {
  LiveViewSession& session = LiveViewSessionSeam::current();
  if (session.liveViewStatus() == 0) return;
  // The point is converted into picture coordinates and sent with the shown turn, as for a single
  // tap.
  session.liveViewDoubleTap(Utilities::convertPointToImageCoordinates(point, imageRect()), shownOrientation_);
}
