/*
 * Runs the camera window's image area. It decodes a still picture off the main thread and shows it
 * in a scroll view, with zoom buttons, rotation, the file name and the EXIF line, an optional
 * histogram popover, and live-view frames that are veiled once live view goes off. setImage clears
 * the area, then loadImageFromData and startDecode send the decoding to the global queue. Results
 * come back on the main queue and count down mWorkInFlight. Each new picture, clear or turn bumps
 * mImageGeneration or mTurnGeneration, and any result whose counters no longer match is dropped.
 * For a raw file the first picture is followed by startFullRawDecode, whose result startTurn turns
 * by mCurrentOrientation. Notifications posted on other threads are re-sent to the main queue
 * before they touch any view.
 */
#include "app/viewing/still_image_view_controller.h"

#include <QLabel>
#include <QPalette>

#include "app/viewing/exif_view.h"
#include "app/viewing/histogram_view.h"
#include "app/viewing/live_view_image_view.h"
#include "engine/ptp/vendor_state.h"
#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/autoresizing.h"
#include "platform/ui/frame_notifications.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/view.h"
#include "platform/ui/view_geometry.h"
#include "session/camera_controller.h"
#include "session/exif.h"
#include "session/notification_names.h"
#include "session/ptp_object_info_class.h"
#include "session/utilities.h"
#include "ui_StillImageView.h"
#include "widgets/mb_progress_hud.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

VX_INTERFACE_FILE("StillImageView", Ui::StillImageView);

using platform::Point;
using platform::Rect;

namespace {

// Read at each decode start, in loadImageFromData and in refreshHistogram. When it is off, raw
// files get a progress HUD and take their histogram from the preview.
constexpr const char* kQuickRawMode = "QuickRawMode";
// Holds the electronic level button's state across runs.
constexpr const char* kElectronicLevel = "ElectronicLevel";
// Lets the live-view view follow its parent's width and height.
constexpr unsigned kSizable = platform::ViewWidthSizable | platform::ViewHeightSizable;

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// "/a/b/IMG.JPG" gives "IMG.JPG". A path with no slash comes back whole, and a path ending in a
// slash gives an empty string.
std::string lastPathComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs `f` on the main thread, waiting for it when called from another.
template <class F>
void onMainThread(F&& f) {
  if (platform::isMainThread()) {
    f();
  } else {
    platform::mainQueue().sync(f);
  }
}

// A null button is skipped. Normally the button has a white outline and title on a clear
// background; highlighted, it has a white background with a black title and image.
void styleButton(SYFlatButton* button) {
  if (!button) return;
  const platform::Color white = platform::Color::whiteColor();
  button->setBorderNormalColor(platform::Color::white(0.6));
  button->setBorderHighlightColor(white);
  button->setBackgroundNormalColor(platform::Color::clear());
  button->setBackgroundHighlightColor(white);
  button->setTitleNormalColor(white);
  button->setTitleHighlightColor(platform::Color::blackColor());
  button->setImageNormalColor(white);
  button->setImageHighlightColor(platform::Color::blackColor());
  button->setFont(platform::Font::systemFont(11));
}

}  // namespace

// Each resize gives every direct child the full bounds, so the scroll view and live-view view
// created later track the parent's size.
void StillImageParentView::resizeEvent(QResizeEvent* event) {
  platform::View::resizeEvent(event);
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
}

StillImageViewController::StillImageViewController() : ViewController("StillImageView") {}

StillImageViewController::~StillImageViewController() {
  // Observers go first so that no notification handler runs on a controller being destroyed.
  // Pending queue callbacks are dropped by their QPointer checks.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // Sets the shared cancel flag, so a raw decode still running on a worker can stop early.
  cancelRawDecode();
  if (mHistogramPopover) {
    mHistogramPopover->setAnimates(false);
    mHistogramPopover->closePopover();
    mHistogramPopover.reset();
  }
}

void StillImageViewController::viewDidLoad() {
  oImageParentView = outlet<StillImageParentView>("oImageParentView");
  oFileNameTextField = outlet<QLabel>("oFileNameTextField");
  oExifView = outlet<ExifView>("oExifView");
  oHistogramButton = outlet<SYFlatButton>("oHistogramButton");
  oHistogramView = outlet<HistogramView>("oHistogramView");
  oPopoverView = outlet<QWidget>("oPopoverView");
  oZoomFitButton = outlet<SYFlatButton>("oZoomFitButton");
  oZoom0_5Button = outlet<SYFlatButton>("oZoom0_5Button");
  oZoom1Button = outlet<SYFlatButton>("oZoom1Button");
  oZoom2Button = outlet<SYFlatButton>("oZoom2Button");
  oZoom4Button = outlet<SYFlatButton>("oZoom4Button");
  oRotateButton = outlet<SYFlatButton>("oRotateButton");
  oElectronicLevelButton = outlet<SYFlatButton>("oElectronicLevelButton");

  // The bar and the picture's view are laid out by the interface file; the EXIF line lies over the picture's
  // lower left corner (viewDidLayout).
  if (auto* root = dynamic_cast<platform::View*>(view())) root->layer().setBackgroundColor(platform::Color::white(0.12));
  oImageParentView->layer().setBackgroundColor(platform::Color::blackColor());
  QPalette palette = oFileNameTextField->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  oFileNameTextField->setPalette(palette);
  for (SYFlatButton* button : {oZoomFitButton, oZoom0_5Button, oZoom1Button, oZoom2Button, oZoom4Button,
                               oRotateButton, oElectronicLevelButton, oHistogramButton})
    styleButton(button);
  // The buttons that come and go keep their places in the bar, so that the others do not move.
  for (SYFlatButton* button : {oRotateButton, oElectronicLevelButton}) {
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
  }
  oExifView->raise();
  // All three icons are drawn at the rotate button's current size.
  const platform::Size iconSize = platform::boundsOf(oRotateButton).size;
  oRotateButton->setImage(VorlaxentStyleKit::imageOfRotateIconWithSize(iconSize));
  oHistogramButton->setImage(VorlaxentStyleKit::imageOfHistogramWithSize(iconSize, false));
  oElectronicLevelButton->setImage(VorlaxentStyleKit::imageOfElectronicLevelWithSize(iconSize));

  for (SYFlatButton* button : {oZoomFitButton, oZoom0_5Button, oZoom1Button, oZoom2Button, oZoom4Button})
    button->setAction([this](SYFlatButton* sender) { zoomButtonSelected(sender); });
  oRotateButton->setAction([this](SYFlatButton*) { rotateImage(); });
  oHistogramButton->setAction([this](SYFlatButton*) { toggleHistogram(); });
  oElectronicLevelButton->setAction([this](SYFlatButton*) { electronicLevelButtonAction(); });

  auto& center = platform::NotificationCenter::defaultCenter();
  // The histogram button posts frame changes so that histogramButtonFrameChanged can move an open
  // popover along with it.
  platform::setPostsFrameChangedNotifications(oHistogramButton, true);
  center.addObserver(
      this, [this](const platform::Notification&) { histogramButtonFrameChanged(); },
      platform::ViewFrameDidChangeNotification, static_cast<const QWidget*>(oHistogramButton));
  center.addObserver(
      this, [this](const platform::Notification& n) { liveViewImageNotification(n); }, kLiveViewImageNotification);
  // Live-view and movie-mode toggles share one handler, which reads the notification object as a
  // bool.
  for (const char* name : {kLiveViewToggledNotification, kMovieModeToggledNotification})
    center.addObserver(this, [this](const platform::Notification& n) { liveViewToggledNotification(n); }, name);

  // The factor a double-click applies before any zoom button other than Fit has been used.
  mZoomFactor = 1.0;
  // The level button keeps its saved state but stays hidden until live view is switched on.
  oElectronicLevelButton->setState(defaults().boolForKey(kElectronicLevel) ? 1 : 0);
  oElectronicLevelButton->hide();
  oRotateButton->hide();
  // A factor of 0 matches no zoom button, so Fit is selected.
  selectButtonForZoomFactor(0);
  setZoomButtonsEnabled(false);
  oRotateButton->setEnabled(false);
  oHistogramButton->setEnabled(false);
}

void StillImageViewController::viewDidLayout() {
  const Rect frame = platform::frameOf(oExifView);
  // Keeps the EXIF view's size and puts its origin at (8, 4) in its parent on every layout.
  platform::setFrame(oExifView, Rect(8, 4, frame.width(), frame.height()));
}

// ---------------------------------------------------------------------------------------------------------------
// Showing and clearing

void StillImageViewController::setImage(const platform::Data& data, std::shared_ptr<const PtpObjectInfoClass> object) {
  // Copies the bytes into shared const data. All overloads end in the shared_ptr one.
  setImage(std::make_shared<const platform::Data>(data), std::move(object));
}

void StillImageViewController::setImage(platform::Data&& data, std::shared_ptr<const PtpObjectInfoClass> object) {
  setImage(std::make_shared<const platform::Data>(std::move(data)), std::move(object));
}

void StillImageViewController::setImage(std::shared_ptr<const platform::Data> data,
                                        std::shared_ptr<const PtpObjectInfoClass> object) {
  if (!platform::isMainThread()) {
    // Runs synchronously on the main thread, so capturing data and object by reference is valid
    // for the whole call.
    onMainThread([&] { setImage(data, object); });
    return;
  }
  view();
  // The old picture always goes first, so a null data or object leaves the area empty, just as
  // clearImage does.
  clearImage();
  if (!data || !object) return;

  // A new scroll view is made for each picture, and clearImage deletes the previous one.
  // Double-clicks reach this controller through the delegate.
  mImageScrollView = new QY_ImageScrollView(platform::boundsOf(oImageParentView), oImageParentView);
  mImageScrollView->setObjectName("oImageScrollView");
  mImageScrollView->setDelegate(this);
  mImageScrollView->show();

  setZoomButtonsEnabled(true);
  oRotateButton->setEnabled(true);
  oHistogramButton->setEnabled(true);
  oRotateButton->show();

  mImageData = std::move(data);
  mObjectInfoClass = std::move(object);
  // kOrientationFromFile lets the decode take its orientation from the picture itself.
  loadImageFromData(mObjectInfoClass->objectFormat(), kOrientationFromFile);

  // Each new picture starts fitted, with Fit selected.
  selectButtonForZoomFactor(0);
  mIsZoomed = false;

  const std::string cached = objCacheGetImagePath(mObjectInfoClass->origObjectInfo());
  // Prefers the last path component of the cached file, then the object's file name, else an empty
  // name.
  const std::string name = !cached.empty() ? lastPathComponent(cached) : mObjectInfoClass->fileName().value_or("");
  oFileNameTextField->setText(QString::fromStdString(name));

  std::shared_ptr<Exif> exif = Exif::initWithData(mImageData->data(), mImageData->size(),
                                                  mObjectInfoClass->objectFormat(), Utilities::exifHeaderLength());
  if (exif && camIsCanon() && exif->focalLength() != 0) CameraController::updateFocalLength(exif->focalLength());
  oExifView->setExif(exif);
}

void StillImageViewController::clearImage() {
  if (!platform::isMainThread()) {
    onMainThread([this] { clearImage(); });
    return;
  }
  view();
  // Whatever is still being decoded for the old picture is not shown.
  ++mImageGeneration;
  // Bumping both counters makes any pending first-picture, full-raw or turn result fail its
  // comparison.
  ++mTurnGeneration;
  cancelRawDecode();
  hideProgress();
  mImageRef = QImage();
  mUnturnedImage = QImage();
  mRawPreview = QImage();
  mShowsRawPreview = false;
  // Deleting through a QPointer that is already null does nothing, and the pointer becomes null
  // after the deletion.
  delete mImageScrollView.data();
  mObjectInfoClass.reset();
  mImageData.reset();
  mIsZoomed = false;
  mImageRect = Rect();
  oRotateButton->hide();
  // The name and the EXIF line describe the picture: they go with it.
  oFileNameTextField->clear();
  oExifView->setExif(nullptr);
  if (histogramPopoverVisible()) {
    // An open popover is cleared, closed without animation and displayed again at the button, so
    // it stays open over an empty histogram.
    oHistogramView->clear();
    mHistogramPopover->setAnimates(false);
    mHistogramPopover->closePopover();
    mHistogramPopover->setAnimates(true);
    mHistogramPopover->displayPopoverInWindow(windowOfView(), histogramAnchor());
  }
  setZoomButtonsEnabled(false);
  oRotateButton->setEnabled(false);
  oHistogramButton->setEnabled(false);
  if (mLiveViewImageView) {
    // The next live-view frame creates a fresh view.
    mLiveViewImageView->removeFromSuperview();
    mLiveViewImageView.clear();
  }
}

void StillImageViewController::loadImageFromData(uint16_t format, uint8_t orientation) {
  if (!mImageData || !mObjectInfoClass) return;
  const bool raw = stillImageIsRaw(format, mObjectInfoClass->fileName().value_or(""));
  // A HUD appears only for raw files when QuickRawMode is off. Any earlier HUD is hidden first so
  // that only one exists.
  if (raw && !defaults().boolForKey(kQuickRawMode)) {
    hideProgress();
    mProgress = MBProgressHUD::showHUDAddedTo(view(), true);
  }
  startDecode(orientation);
}

void StillImageViewController::startDecode(uint8_t orientation) {
  // Both counters are bumped, so this decode supersedes earlier decodes and earlier turns. The
  // source is copied so the worker never reads the controller.
  const uint64_t generation = ++mImageGeneration;
  const uint64_t turn = ++mTurnGeneration;
  cancelRawDecode();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  mRawDecodeCancel = cancel;
  StillImageSource source;
  source.data = mImageData;
  source.format = mObjectInfoClass->objectFormat();
  source.fileName = mObjectInfoClass->fileName().value_or("");
  source.objectOrientation = mObjectInfoClass->orientation();
  source.quickRaw = defaults().boolForKey(kQuickRawMode);

  // The count goes up before the job is queued and down on the main thread before the generation
  // check, so stale results still count down.
  ++mWorkInFlight;
  QPointer<StillImageViewController> self(this);
  platform::globalQueue().async([self, source, orientation, cancel, generation, turn] {
    // Everything the decode makes is its own until the main thread takes it.
    std::optional<StillDecodedPicture> first = stillDecodeFirstPicture(source, orientation, cancel.get());
    QImage shown = first ? stillTurnedImage(first->unturned, first->orientation) : QImage();
    platform::mainQueue().async([self, source, first = std::move(first), shown = std::move(shown), generation, turn] {
      if (!self) return;
      --self->mWorkInFlight;
      if (generation != self->mImageGeneration) return;  // a newer picture or a clear came
      self->hideProgress();
      if (!first) return;  // nothing decoded: the area stays as it was
      self->mCurrentOrientation = first->orientation;
      self->mUnturnedImage = first->unturned;
      self->mRawPreview = first->fullRawFollows ? first->unturned : QImage();
      self->mShowsRawPreview = first->fullRawFollows;
      // If a turn started after this decode began, the unturned picture is turned again with the
      // current orientation, and the turn made on the worker is not shown.
      if (turn == self->mTurnGeneration) {
        self->showPicture(shown, false);
      } else {
        self->startTurn(first->unturned, self->mCurrentOrientation, generation);
      }
      // Example: a raw file with fullRawFollows set shows its preview, keeps it in mRawPreview for
      // the histogram, then starts the full decode under the same generation.
      if (first->fullRawFollows) self->startFullRawDecode(source, generation);
    });
  });
}

void StillImageViewController::startFullRawDecode(const StillImageSource& source, uint64_t generation) {
  // Takes the current cancel flag. If clearImage or a newer decode has reset it, nothing starts.
  std::shared_ptr<std::atomic<bool>> cancel = mRawDecodeCancel;
  if (!cancel) return;
  ++mWorkInFlight;
  QPointer<StillImageViewController> self(this);
  platform::globalQueue().async([self, source, cancel, generation] {
    // A flag already set skips the decode entirely, and the converter gets the flag so it can stop
    // partway.
    std::optional<QImage> full = cancel->load() ? std::nullopt : stillDecodeFullRaw(source, cancel.get());
    platform::mainQueue().async([self, full = std::move(full), generation] {
      if (!self) return;
      --self->mWorkInFlight;
      if (generation != self->mImageGeneration) return;
      // Cleared even on failure, because the full decode is over either way.
      self->mShowsRawPreview = false;
      if (!full) return;  // the converter failed: the preview stays
      self->mUnturnedImage = *full;
      self->startTurn(*full, self->mCurrentOrientation, generation);
    });
  });
}

void StillImageViewController::startTurn(QImage unturned, uint8_t orientation, uint64_t generation) {
  // The new turn supersedes every earlier one. The generation passed in drops the result if the
  // picture changes meanwhile.
  const uint64_t turn = ++mTurnGeneration;
  ++mWorkInFlight;
  QPointer<StillImageViewController> self(this);
  platform::globalQueue().async([self, unturned = std::move(unturned), orientation, generation, turn] {
    QImage shown = stillTurnedImage(unturned, orientation);
    platform::mainQueue().async([self, shown = std::move(shown), generation, turn] {
      if (!self) return;
      --self->mWorkInFlight;
      if (generation != self->mImageGeneration || turn != self->mTurnGeneration) return;
      self->showPicture(shown, true);
    });
  });
}

void StillImageViewController::showPicture(const QImage& shown, bool replacesPicture) {
  mImageRef = shown;
  mImageRect = Rect(0, 0, shown.width(), shown.height());
  // Counts each picture that reaches the screen, including a preview and then its full raw
  // picture.
  ++mPicturesShown;
  updateExifSize();
  if (mImageScrollView) mImageScrollView->setImageRef(shown);
  // The scroll view keeps its fit or zoom for a picture that replaces another. A factor chosen while the first
  // picture was still being decoded had nothing to zoom: it applies now.
  if (!replacesPicture && !mIsZoomed && mCurrentZoomButton && mCurrentZoomButton != oZoomFitButton)
    zoomToFactor(zoomFactorFromButton(mCurrentZoomButton));
  if (histogramPopoverVisible()) refreshHistogram();
}

void StillImageViewController::updateExifSize() {
  std::shared_ptr<Exif> exif = oExifView->exif();
  // An EXIF width under 500, such as 0, is replaced by the decoded picture's size, for example
  // 1800 x 1200.
  if (!exif || exif->xDimension() >= 500) return;
  exif->setSize(mImageRect.width(), mImageRect.height());
  oExifView->setExif(exif);
}

void StillImageViewController::cancelRawDecode() {
  // Sets the flag for any worker holding it, then drops it so that the next decode gets a new
  // flag.
  if (mRawDecodeCancel) mRawDecodeCancel->store(true);
  mRawDecodeCancel.reset();
}

void StillImageViewController::hideProgress() {
  if (!mProgress) return;
  // The animated hide also removes the HUD from its parent.
  mProgress->setRemoveFromSuperViewOnHide(true);
  mProgress->hide(true);
  mProgress.clear();
}

void StillImageViewController::rotateImage() {
  if (mUnturnedImage.isNull()) return;  // nothing shown yet
  const uint8_t next = stillNextOrientation(mCurrentOrientation);
  // A 0 from stillNextOrientation leaves the orientation unchanged.
  if (next == 0) return;
  mCurrentOrientation = next;
  // The turn uses the current generation, so its result is dropped if the picture changes before
  // it returns.
  startTurn(mUnturnedImage, next, mImageGeneration);
}

// ---------------------------------------------------------------------------------------------------------------
// Zoom

void StillImageViewController::setZoomButtonsEnabled(bool enabled) {
  for (SYFlatButton* button : {oZoomFitButton, oZoom0_5Button, oZoom1Button, oZoom2Button, oZoom4Button})
    button->setEnabled(enabled);
}

double StillImageViewController::zoomFactorFromButton(const SYFlatButton* button) {
  // Maps the button's tag: for example, tag 3 gives 2.0. A null button or any other tag gives 0,
  // which stands for Fit.
  switch (button ? button->tag() : 0) {
    case 1: return 0.5;
    case 2: return 1.0;
    case 3: return 2.0;
    case 4: return 4.0;
    default: return 0;
  }
}

void StillImageViewController::zoomButtonSelected(SYFlatButton* sender) {
  if (!sender) return;
  if (sender == mCurrentZoomButton) {
    sender->setState(1);  // the selected button stays selected
    return;
  }
  if (mCurrentZoomButton) mCurrentZoomButton->setState(0);
  mCurrentZoomButton = sender;
  sender->setState(1);
  // Fit has no factor, so it takes its own path.
  if (sender == oZoomFitButton) {
    zoomToFit();
  } else {
    zoomToFactor(zoomFactorFromButton(sender));
  }
}

void StillImageViewController::selectButtonForZoomFactor(double factor) {
  if (mCurrentZoomButton) mCurrentZoomButton->setState(0);
  SYFlatButton* button = oZoomFitButton;
  // The comparisons are exact, and anything else selects Fit: for example, 3.0 or 0 both end on
  // oZoomFitButton.
  if (factor == 0.5) button = oZoom0_5Button;
  else if (factor == 1.0) button = oZoom1Button;
  else if (factor == 2.0) button = oZoom2Button;
  else if (factor == 4.0) button = oZoom4Button;
  mCurrentZoomButton = button;
  button->setState(1);
}

void StillImageViewController::zoomToFit() {
  if (mImageScrollView) mImageScrollView->setZoomToFit();
  mIsZoomed = false;
}

void StillImageViewController::zoomToFactor(double factor) {
  if (!mImageScrollView) return;
  if (mImageRect.isEmpty()) {  // no picture yet: its arrival applies the selected button's factor
    mZoomFactor = factor;
    return;
  }
  Point centre;
  if (mIsZoomed) {
    // The middle of what shows now.
    const Rect visible = mImageScrollView->documentVisibleRect();
    centre = {visible.midX(), visible.midY()};
  } else {
    const QWidget* document = mImageScrollView->documentView();
    // From the fitted state, the centre is the middle of the fitted rect: for example, a fitted
    // rect 900 wide and 600 high gives (450, 300).
    const Rect fitted = Utilities::rectThatFitsImageSize(mImageRect.size, platform::boundsOf(document));
    centre = {fitted.width() / 2, fitted.height() / 2};
  }
  setZoomFactor(factor, centre);
}

void StillImageViewController::setZoomFactor(double factor, Point point) {
  // Remembers the factor so a later double-click can reapply it.
  mZoomFactor = factor;
  if (mImageScrollView) mImageScrollView->setZoomFactor(float(factor), point);
  mIsZoomed = true;
}

void StillImageViewController::imageScrollViewDoubleClicked(QY_ImageScrollView*, Point point) {
  // A double-click toggles between Fit and the last factor, the latter applied about the clicked
  // point. The button selection follows either way.
  if (mIsZoomed) {
    zoomToFit();
    selectButtonForZoomFactor(0);
  } else {
    setZoomFactor(mZoomFactor, point);
    selectButtonForZoomFactor(mZoomFactor);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Histogram

QWidget* StillImageViewController::windowOfView() const {
  // view() is not const, hence the cast.
  return const_cast<StillImageViewController*>(this)->view()->window();
}

Point StillImageViewController::histogramAnchor() const {
  const Rect bounds = platform::boundsOf(oHistogramButton);
  // Converting to nullptr gives window coordinates, which is where the popover is displayed.
  return platform::convertPoint({bounds.midX(), bounds.midY()}, oHistogramButton, nullptr);
}

bool StillImageViewController::histogramPopoverVisible() const {
  return mHistogramPopover && mHistogramPopover->isVisible();
}

void StillImageViewController::toggleHistogram() {
  if (histogramPopoverVisible()) {
    mHistogramPopover->closePopover();
    return;
  }
  // The popover is made once, with oPopoverView as its content, and reused on later toggles.
  if (!mHistogramPopover) {
    oPopoverView->show();
    mHistogramPopover = std::make_unique<SFBPopover>(oPopoverView);
    mHistogramPopover->setPosition(SFBPopoverPositionTopLeft);
    mHistogramPopover->setBorderColor(platform::Color::clear());
    mHistogramPopover->setBorderWidth(0);
    mHistogramPopover->setDistance(12);
    mHistogramPopover->setBackgroundColor(platform::Color::blackColor().withAlpha(0.2));
  }
  mHistogramPopover->displayPopoverInWindow(windowOfView(), histogramAnchor());
  refreshHistogram();
}

void StillImageViewController::refreshHistogram() {
  if (mImageRef.isNull() || !mObjectInfoClass) return;
  const bool rawName = fileIsRaw(mObjectInfoClass->fileName().value_or("").c_str());
  // mRawPreview holds a picture only when a full raw decode followed the first picture.
  if (rawName && !defaults().boolForKey(kQuickRawMode)) {
    // A raw file's histogram is its preview's, as the camera rendered it; none without a preview.
    if (mRawPreview.isNull()) {
      oHistogramView->clear();
      return;
    }
    oHistogramView->setImageRef(mRawPreview, true, true);
    return;
  }
  oHistogramView->setImageRef(mImageRef, true, true);  // decoded photos are opaque
}

void StillImageViewController::histogramButtonFrameChanged() {
  // Only an open popover is moved.
  if (histogramPopoverVisible()) mHistogramPopover->movePopoverToPoint(histogramAnchor());
}

void StillImageViewController::electronicLevelButtonAction() {
  // Saves the button's state as the level setting.
  defaults().setBool(oElectronicLevelButton->state() == 1, kElectronicLevel);
}

// ---------------------------------------------------------------------------------------------------------------
// Live view

// Notifications posted off the main thread are handled again on the main queue: true when that was arranged.
bool StillImageViewController::resendToMainQueue(void (StillImageViewController::*handler)(const platform::Notification&),
                                                 const platform::Notification& notification) {
  // On the main thread it returns false, so the caller handles the notification itself. Elsewhere
  // the QPointer drops the call if this controller is gone.
  if (platform::isMainThread()) return false;
  QPointer<StillImageViewController> self(this);
  platform::mainQueue().async([self, handler, notification] {
    if (self) (self.data()->*handler)(notification);
  });
  return true;
}

void StillImageViewController::liveViewImageNotification(const platform::Notification& notification) {
  if (resendToMainQueue(&StillImageViewController::liveViewImageNotification, notification)) return;
  const VendorType vendor = camVendor();
  // Only the four listed vendors pass their own code, and every other vendor passes 0.
  const uint8_t code = vendor == VENDOR_CANON || vendor == VENDOR_NIKON || vendor == VENDOR_SONY || vendor == VENDOR_FUJI
                           ? uint8_t(vendor)
                           : 0;
  setLiveViewImage(notification.object.toData(), code);
}

void StillImageViewController::setLiveViewImage(const platform::Data& frame, uint8_t vendor) {
  view();
  // Live view went off: a frame still on its way from the loop does not lift the veil. The next live view starts
  // with a new display.
  if (mLiveViewImageView && mLiveViewImageView->isDisabled()) return;
  if (!mLiveViewImageView) {
    // The first frame creates the view over the picture area. Zoom is disabled for live view,
    // while rotate and histogram stay enabled.
    mLiveViewImageView = new LiveViewImageView(platform::boundsOf(oImageParentView), oImageParentView);
    mLiveViewImageView->setObjectName("oLiveViewImageView");
    platform::setAutoresizingMask(mLiveViewImageView, kSizable);
    mLiveViewImageView->show();
    setZoomButtonsEnabled(false);
    oRotateButton->setEnabled(true);
    oHistogramButton->setEnabled(true);
  }
  if (histogramPopoverVisible()) {
    QPointer<HistogramView> histogram(oHistogramView);
    mLiveViewImageView->setLiveViewImage(
        frame,
        [histogram](const QImage& bitmap) {
          // A frame that comes while the last one is still being counted is left out: handed over, it would drop
          // that count, and on a machine slower to count than the camera is to send no curve would ever be drawn.
          if (histogram && !histogram->isCounting()) histogram->setImageRef(bitmap, true);
        },
        vendor);
  } else {
    mLiveViewImageView->setLiveViewImage(frame, {}, vendor);
    // With the popover closed, a histogram drawn or being counted is cleared so that it does not
    // show a stale frame later.
    if (oHistogramView->showsHistogram() || oHistogramView->isCounting()) oHistogramView->clear();
  }
}

void StillImageViewController::liveViewToggledNotification(const platform::Notification& notification) {
  if (resendToMainQueue(&StillImageViewController::liveViewToggledNotification, notification)) return;
  view();
  const bool on = notification.object.toBool();
  if (on) {
    // Switching on clears any still picture. Switching off veils the last frame, and the level
    // button is visible only while live view is on.
    clearImage();
  } else if (mLiveViewImageView) {
    mLiveViewImageView->setDisabled();
  }
  oElectronicLevelButton->setVisible(on);
}
