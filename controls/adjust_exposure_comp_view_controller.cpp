/*
 * Runs a popover that picks an exposure compensation value on a tilted carousel ruler and, when
 * the camera reports a bracketing property, widens or narrows the bracket around it.
 * initWithExposureCompensation reads both properties, fills the value and label lists from minimum
 * to maximum, finds the camera's current value among them, loads the view and subscribes to
 * property notifications. The controller is the carousel's data source and delegate: it serves one
 * label per value and extra placeholder labels for the bracket overhang on each side. Set is
 * enabled only while the shown value or the bracket differs from the camera's, and setAction tells
 * the delegate which of the two changed. Notification handlers hop to the main queue and check a
 * shared alive flag that the destructor clears.
 */
#include "controls/adjust_exposure_comp_view_controller.h"

#include <QLabel>
#include <cmath>
#include <cstdio>

#include "controls/interface_actions.h"
#include "controls/tilted_carousel.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/dispatch.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/graphics/font.h"
#include "platform/ui/image_view.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/view.h"
#include "platform/ui/view_geometry.h"
#include "session/utilities.h"
#include "ui_AdjustExposureComp.h"
#include "widgets/sy_flat_button.h"

VX_INTERFACE_FILE("AdjustExposureComp", Ui::AdjustExposureComp);

using platform::Color;
using platform::Size;

namespace {

using controls::kTagProperty;
using controls::kTextFieldTag;
// Bracket amounts are floats in stops; two amounts closer than this count as equal for the arrow
// buttons, the Set button and setAction.
constexpr float kBracketTolerance = 0.1f;
// No camera's scale has more steps than this; a wider range from a confused record is cut there.
constexpr size_t kMostValues = 1000;
// Stops visible across the view's width: with a 680-pixel view and 3 steps per stop each item is
// 680 / (6.8 × 3) ≈ 33.3 pixels wide.
constexpr double kStopsAcross = 6.8;

// Whole stops get their number and every other step a tick mark, e.g. 1.0 gives "1", -0.98 rounds
// to "-1", and 0.333 gives "|".
std::string stopLabel(float stops) {
  const float rounded = std::round(stops);
  if (std::fabs(stops - rounded) < 0.1f) return std::to_string(static_cast<int>(rounded));
  return "|";
}

}  // namespace

AdjustExposureCompViewController::AdjustExposureCompViewController() : ViewController("AdjustExposureComp") {}

// The alive flag is cleared before anything else, so main-queue blocks already queued with a copy
// of it skip calling into this object.
AdjustExposureCompViewController::~AdjustExposureCompViewController() {
  *alive_ = false;
  // Stops the notification center from invoking the handlers that observe() registered for this
  // object.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The carousel may outlive the picker for a moment (its view goes after): it must not call back.
  if (isViewLoaded() && oCarouselView) {
    oCarouselView->setDelegate(nullptr);
    oCarouselView->setDataSource(nullptr);
  }
}

// The camera's own value is drawn red on the ruler, every other label light grey.
const Color& AdjustExposureCompViewController::cameraValueColor() {
  static const Color c = Color::rgb(0.8, 0.0, 0.0, 1.0);
  return c;
}

const Color& AdjustExposureCompViewController::otherValueColor() {
  static const Color c = Color::rgb(0.8, 0.8, 0.8, 1.0);
  return c;
}

// Returns null when compCode is 0, its property cannot be copied, or the camera reports no steps
// per stop; a bracketing code of 0 or an unreadable bracketing property leaves bracketing off.
std::unique_ptr<AdjustExposureCompViewController> AdjustExposureCompViewController::initWithExposureCompensation(
    uint32_t compCode, uint32_t bracketingCode) {
  const PropertyCopy comp = compCode ? propCopyValues(compCode) : nullptr;
  if (!comp) return nullptr;
  const int stepsPerStop = camExposureCompCount();
  // A scale without steps has no values to offer (and would have no width per value).
  if (stepsPerStop <= 0) return nullptr;

  std::unique_ptr<AdjustExposureCompViewController> p(new AdjustExposureCompViewController());
  p->mExposureCompPropertyCode = compCode;
  const PropertyCopy bracket = bracketingCode ? propCopyValues(bracketingCode) : nullptr;
  if (bracket) {
    p->mBracketingPropertyCode = bracketingCode;
    p->mInitialBracket = camExposureCompCode(bracket->value);
    p->hasBracketing_ = true;
  }
  const float current = camExposureCompGet(comp->value);
  // Any code other than the vendor's still exposure compensation code is treated as the movie
  // variant, whose limits are asked for separately.
  const bool movie = compCode != camVendorPropertyCodes().exposureCompensation;
  p->mMaxExposureComp = camExposureCompMax(movie);
  p->mMinExposureComp = camExposureCompMin(movie);
  // The bracket range is symmetric around zero and never negative.
  p->mMaxExposureBracket = std::max(0.0f, camBracketMax());
  p->mMinExposureBracket = -p->mMaxExposureBracket;
  if (p->hasBracketing_) p->readBracketCounts();
  p->mStepsPerStop = stepsPerStop;
  p->mStep = 1.0f / static_cast<float>(stepsPerStop);

  // The float step drifts as it is added up, so the maximum gets 0.1 of slack to be included. With
  // -3 to +3 at 3 steps per stop this gives 19 values.
  for (float v = p->mMinExposureComp;
       static_cast<double>(v) < static_cast<double>(p->mMaxExposureComp) + 0.1 && p->mExposureValues.size() < kMostValues;
       v += p->mStep) {
    // The last value within 0.1 of the camera's becomes the initial index; later matches overwrite
    // earlier ones.
    if (std::fabs(current - v) < 0.1f) p->mInitialIndex = static_cast<int64_t>(p->mExposureValues.size());
    p->mExposureValues.push_back(v);
    p->mExposureStrings.push_back(stopLabel(v));
  }
  p->mCurrentBracket = p->mInitialBracket;

  QWidget* view = p->view();
  // Item width depends on the view's width as it is at this point, so the view is fetched before
  // it.
  p->mItemWidth = view->width() / (kStopsAcross * stepsPerStop);
  // Bracket overhang in steps on both sides together: 3 steps per stop with a 2-stop bracket gives
  // trunc(3 × 2 × 2) = 12 placeholders, 6 per side.
  p->mNumberOfPlaceholders = static_cast<int32_t>(std::trunc(stepsPerStop * p->mMaxExposureBracket * 2));
  p->observe();
  if (p->oCarouselView) {
    p->oCarouselView->reloadData();
    // On the camera's value from the start, so that the popover fades in on it (viewDidAppear jumps there too).
    p->oCarouselView->setCurrentItemIndex(p->mInitialIndex);
  }
  return p;
}

// A failed read leaves both counts at 0, so the background shows no bracket marks.
void AdjustExposureCompViewController::readBracketCounts() {
  uint8_t below = 0, above = 0;
  if (!camExposureCompValues(&below, &above)) below = above = 0;
  mNumNegativeBrackets = below;
  mNumPositiveBrackets = above;
}

// Each property code is observed under the name "JW_" followed by its decimal value; on Nikon
// three further codes are added, without repeating the bracketing code.
void AdjustExposureCompViewController::observe() {
  std::vector<uint32_t> codes{mExposureCompPropertyCode};
  if (hasBracketing_) {
    codes.push_back(mBracketingPropertyCode);
    if (camIsNikon())
      for (uint32_t c : {0xD0C0u, 0xD0C1u, 0xD0C2u})
        if (c != mBracketingPropertyCode) codes.push_back(c);
  }
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  for (uint32_t code : codes) {
    // Posted on the event thread: the handler only hops, and the picker is looked at on the main thread.
    center.addObserver(
        this,
        [alive = alive_, self = this](const platform::Notification& n) {
          // The alive flag is captured by copy so that it outlives this object; a block that runs
          // after destruction does nothing.
          platform::mainQueue().async([alive, self, n] {
            if (*alive) self->propertyUpdatedNotification(n);
          });
        },
        "JW_" + std::to_string(code));
  }
}

// Outlets are looked up by name and any of them may be null, which every later use checks.
void AdjustExposureCompViewController::viewDidLoad() {
  oArrowsInButton = outlet<SYFlatButton>("oArrowsInButton");
  oArrowsOutButton = outlet<SYFlatButton>("oArrowsOutButton");
  oSetButton = outlet<SYFlatButton>("oSetButton");
  oCloseButton = outlet<SYFlatButton>("oCloseButton");
  oCarouselView = outlet<iCarousel>("oCarouselView");
  oCarouselBackgroundImageView = outlet<platform::ImageView>("oCarouselBackgroundImageView");
  if (auto* root = dynamic_cast<platform::View*>(view())) {
    root->layer().setBackgroundColor(Color::rgb(0.11, 0.11, 0.12, 0.96));
    root->layer().setCornerRadius(6);
  }
  if (oCarouselBackgroundImageView)
    oCarouselBackgroundImageView->setImageScaling(platform::ImageScaling::AxesIndependently);
  if (oSetButton) {
    oSetButton->setTitle(QString::fromStdString(platform::localizedString("Set")));
    oSetButton->setFont(platform::Font::named(QStringLiteral("AvenirNext-DemiBold"), 14));
  }
  if (oCloseButton) oCloseButton->setImage(VorlaxentStyleKit::imageOfXMarkWithSize(Size{16, 16}));
  if (oCarouselView) {
    oCarouselView->setDataSource(this);
    oCarouselView->setDelegate(this);
  }
  controls::connectInterfaceActions(view());
}

void AdjustExposureCompViewController::viewDidLayout() {
  // The background image is drawn only while empty; later bracket changes redraw it through
  // drawBackground.
  if (oCarouselBackgroundImageView && oCarouselBackgroundImageView->image().isNull()) drawBackground();
  refresh();
}

void AdjustExposureCompViewController::viewDidAppear() {
  if (!oCarouselView) return;
  // Jumps back to the camera's value and clears the carousel's own background.
  oCarouselView->setCurrentItemIndex(mInitialIndex);
  oCarouselView->layer().setBackgroundColor(Color::clear());
  checkSetButtonEnabled();
}

// Returns true for the three actions handled here; every other action goes to the base class.
bool AdjustExposureCompViewController::performAction(const platform::Action& action) {
  if (action.name == "close:") {
    close();
  } else if (action.name == "setAction:") {
    setAction();
  } else if (action.name == "changeExposureBracket:") {
    changeExposureBracket(action.sender<SYFlatButton>());
  } else {
    return ViewController::performAction(action);
  }
  return true;
}

void AdjustExposureCompViewController::drawBackground() {
  if (!oCarouselBackgroundImageView) return;
  // The image marks the current bracket together with the counts of brackets below and above.
  oCarouselBackgroundImageView->setImage(VorlaxentStyleKit::imageOfCarouselBackgroundWithExposureBracket(
      mCurrentBracket, mNumNegativeBrackets, mNumPositiveBrackets));
}

void AdjustExposureCompViewController::refresh() {
  // Enabled states are set first, because the arrow images below are drawn from them.
  checkBracketButtonsEnabled();
  if (!oArrowsInButton || !oArrowsOutButton) return;
  const Size b = platform::boundsOf(oArrowsInButton).size;
  // Arrow images fill 80% of the button: a 30 × 20 button gets a 24 × 16 image.
  const Size size{0.8 * b.width, 0.8 * b.height};
  oArrowsInButton->setImage(VorlaxentStyleKit::imageOfArrowsInWithSize(size, false, oArrowsInButton->isEnabled()));
  oArrowsOutButton->setImage(VorlaxentStyleKit::imageOfArrowsOutWithSize(size, false, oArrowsOutButton->isEnabled()));
}

void AdjustExposureCompViewController::checkBracketButtonsEnabled() {
  if (!oArrowsInButton || !oArrowsOutButton) return;
  if (hasBracketing_) {
    // Narrowing is possible while the bracket exceeds zero by more than the tolerance; widening
    // while the camera's maximum exceeds it by more than that.
    oArrowsInButton->setEnabled(mCurrentBracket > kBracketTolerance);
    oArrowsOutButton->setEnabled(camBracketMax() > mCurrentBracket + kBracketTolerance);
    checkSetButtonEnabled();
  } else {
    oArrowsInButton->setEnabled(false);
    oArrowsOutButton->setEnabled(false);
  }
}

void AdjustExposureCompViewController::checkSetButtonEnabled() {
  // Callers may be on another thread; the check is re-posted to the main queue, guarded by the
  // alive flag.
  if (!platform::isMainThread()) {
    platform::mainQueue().async([alive = alive_, self = this] {
      if (*alive) self->checkSetButtonEnabled();
    });
    return;
  }
  if (!oSetButton) return;
  const int64_t shown = oCarouselView ? oCarouselView->currentItemIndex() : mInitialIndex;
  // Set is enabled if the carousel has been moved off the camera's value or the bracket was
  // changed by more than the tolerance.
  oSetButton->setEnabled(shown != mInitialIndex || std::fabs(mInitialBracket - mCurrentBracket) > kBracketTolerance);
}

void AdjustExposureCompViewController::changeExposureBracket(SYFlatButton* sender) {
  if (!sender) return;
  // The sender's tag chooses the direction, camChangeBracket returns the change to apply, and the
  // result is held at zero or above.
  mCurrentBracket += camChangeBracket(static_cast<int>(sender->tag()), mCurrentBracket);
  if (mCurrentBracket < 0) mCurrentBracket = 0;
  drawBackground();
  refresh();
}

void AdjustExposureCompViewController::setAction() {
  const int64_t shown = oCarouselView ? oCarouselView->currentItemIndex() : mInitialIndex;
  // Each change is reported separately, so one press can send both delegate calls.
  if (shown != mInitialIndex && delegate_) delegate_->exposureCompValueSet(this);
  if (std::fabs(mInitialBracket - mCurrentBracket) > kBracketTolerance && delegate_)
    delegate_->exposureBracketingValueSet(this);
}

void AdjustExposureCompViewController::close() {
  if (delegate_) delegate_->closeExposureCompView(this);
}

// Returns 0 for an index outside the value list; otherwise converts the shown value to the
// camera's code.
uint32_t AdjustExposureCompViewController::selectedValue() const {
  const int64_t index = oCarouselView ? oCarouselView->currentItemIndex() : mInitialIndex;
  if (index < 0 || static_cast<size_t>(index) >= mExposureValues.size()) return 0;
  return camExposureCompSelected(mExposureValues[static_cast<size_t>(index)]);
}

void AdjustExposureCompViewController::propertyUpdatedNotification(const platform::Notification& notification) {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([alive = alive_, self = this, notification] {
      if (*alive) self->propertyUpdatedNotification(notification);
    });
    return;
  }
  // The property code is taken back out of the notification name that observe() registered.
  const uint32_t code = Utilities::propertyCodeFromNotification(notification.name);
  const PropertyCopy record = propCopyValues(code);
  if (!record) return;
  if (code == mExposureCompPropertyCode) {
    // The camera's new value is turned back into an index: with a minimum of -3 and a step of 1/3,
    // a value of +1 gives round(4 / 0.333) = 12.
    if (mStep > 0)
      mInitialIndex = static_cast<int64_t>(std::round((camExposureCompGet(record->value) - mMinExposureComp) / mStep));
    // The item views are made again, so that the red item follows the camera.
    if (oCarouselView) oCarouselView->reloadData();
  } else if (hasBracketing_ &&
             (code == mBracketingPropertyCode || (camIsNikon() && (code == 0xD0C0 || code == 0xD0C2)))) {
    // Nikon's on/off switch and program change what the bracketing property's value means: it is read again.
    const PropertyCopy bracket = propCopyValues(mBracketingPropertyCode);
    // The counts and background are refreshed even when the bracketing property cannot be read
    // again.
    if (bracket) mInitialBracket = camExposureCompCode(bracket->value);
    readBracketCounts();
    drawBackground();
  }
  // Runs for both kinds of change, since either may move the camera's value relative to what is
  // shown.
  checkSetButtonEnabled();
}

// --- carousel ---

int64_t AdjustExposureCompViewController::numberOfItemsInCarousel(iCarousel*) {
  return static_cast<int64_t>(mExposureValues.size());
}

QWidget* AdjustExposureCompViewController::textField(QWidget* reusingView, const std::string& text,
                                                     const Color& color, double width) {
  // Reused views are kept only if they are labels carrying the text field tag; anything else is
  // replaced by a new label.
  auto* field = qobject_cast<QLabel*>(reusingView);
  if (!field || field->property(kTagProperty).toInt() != kTextFieldTag) {
    field = new QLabel();
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    field->setAlignment(Qt::AlignCenter);
    field->setAutoFillBackground(false);
    field->setAttribute(Qt::WA_TranslucentBackground);
    field->setProperty(kTagProperty, kTextFieldTag);
  }
  const double height = oCarouselView ? oCarouselView->height() : 32;
  // Each field is as wide as its place on the carousel, its text centred there (the carousel draws a view
  // stretched over its place). Fields draw no background: on the turned ruler each overlaps its neighbours, and
  // the nearer ones would hide the farther ones' numbers, the camera's among them.
  field->resize(std::max(1, static_cast<int>(std::lround(width))), static_cast<int>(height));
  QPalette palette = field->palette();
  palette.setColor(QPalette::WindowText, color.toQColor());
  field->setPalette(palette);
  // Tick marks are set smaller and in the regular weight, numbers larger and in the demibold
  // weight.
  const bool stroke = text == "|";
  field->setFont(platform::Font::named(stroke ? QStringLiteral("AvenirNext-Regular") : QStringLiteral("AvenirNext-DemiBold"),
                                       stroke ? 12 : 14)
                     .qfont());
  field->setText(QString::fromStdString(text));
  return field;
}

QWidget* AdjustExposureCompViewController::viewForItemAtIndex(iCarousel*, int64_t index, QWidget* reusingView) {
  // Indexes outside the label list get no view.
  if (index < 0 || static_cast<size_t>(index) >= mExposureStrings.size()) return nullptr;
  return textField(reusingView, mExposureStrings[static_cast<size_t>(index)],
                   index == mInitialIndex ? cameraValueColor() : otherValueColor(), mItemWidth);
}

int64_t AdjustExposureCompViewController::numberOfPlaceholdersInCarousel(iCarousel*) {
  return std::max(0, mNumberOfPlaceholders);
}

// The first trunc(n × bracket) placeholders lie below the minimum, the rest above the maximum, and
// every n-th one carries a whole-stop number. With 3 steps per stop, a 2-stop bracket and -3 to
// +3: placeholders 0 and 3 read "-5" and "-4", placeholders 8 and 11 read "4" and "5", and the
// rest read "|".
std::string AdjustExposureCompViewController::placeholderText(int64_t a) const {
  const int64_t n = mStepsPerStop;
  if (n <= 0) return "|";
  const float bracket = mMaxExposureBracket;
  const int64_t before = static_cast<int64_t>(std::trunc(static_cast<float>(n) * bracket));
  if (a < before) {
    if (a % n != 0) return "|";
    return std::to_string(static_cast<int>(std::trunc(static_cast<float>(a / n) + (mMinExposureComp - bracket))));
  }
  // The carousel's own placeholder count is preferred when the carousel exists.
  const int64_t placeholders = oCarouselView ? oCarouselView->numberOfPlaceholders() : mNumberOfPlaceholders;
  if ((a + 1) % n != 0) return "|";
  return std::to_string(
      static_cast<int>(std::trunc(mMaxExposureComp + bracket - static_cast<float>((placeholders - a - 1) / n))));
}

QWidget* AdjustExposureCompViewController::placeholderViewAtIndex(iCarousel*, int64_t index, QWidget* reusingView) {
  return textField(reusingView, placeholderText(index), otherValueColor(), mItemWidth);
}

double AdjustExposureCompViewController::carouselItemWidth(iCarousel*) { return mItemWidth; }

platform::Transform3D AdjustExposureCompViewController::itemTransformForOffset(iCarousel* carousel, double offset,
                                                                               platform::Transform3D base) {
  // Tilts each item by its offset, using the carousel's item width when a carousel is passed.
  return controls::tiltedItemTransform(offset, carousel ? carousel->itemWidth() : mItemWidth, base);
}

double AdjustExposureCompViewController::valueForOption(iCarousel*, int64_t option, double value) {
  // Carousel options are answered by the shared tilted-carousel helper.
  return controls::tiltedCarouselOption(option, value, 1.03);
}

// Scrolling may move onto or off the camera's value, so Set is checked again.
void AdjustExposureCompViewController::carouselCurrentItemIndexDidChange(iCarousel*) { checkSetButtonEnabled(); }
