/*
 * Shows a list of values as a tilted carousel and acts as the carousel's data source and delegate.
 * A factory builds the controller and setUp fills the values and their visuals. viewDidLoad wires
 * the outlets, and viewWillAppear scrolls to the initial index. Item views are made or reused
 * around a tagged label, and the highlighted index sets their colour and font. Taps and finished
 * scrolls go through report, which passes an index to delegate_ only when it differs from the last
 * one reported, which starts as the initial index.
 */
#include "controls/carousel_view_controller.h"

#include <QLabel>
#include <cmath>

#include "controls/interface_actions.h"
#include "controls/tilted_carousel.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/graphics/font.h"
#include "platform/ui/image_view.h"
#include "platform/ui/interface_file.h"
#include "ui_CarouselCancelView.h"
#include "ui_CarouselView.h"
#include "widgets/sy_flat_button.h"

// These names are the ones the constructor chooses between and that viewDidLoad compares against
// nibName().
VX_INTERFACE_FILE("CarouselView", Ui::CarouselView);
VX_INTERFACE_FILE("CarouselCancelView", Ui::CarouselCancelView);

using platform::Color;
using platform::Size;

namespace {

using controls::kTagProperty;
using controls::kTextFieldTag;
// Item views are this many points high; their width comes from mItemWidth.
constexpr double kItemHeight = 20;
// viewWillAppear converts this to item widths: with items 40 wide the bounce is 0.75 of an item.
constexpr double kBounceDistance = 30;  // points

// The text field of an item view, found by its tag.
QLabel* textFieldOf(QWidget* item) {
  if (!item) return nullptr;
  // Searches every descendant label and returns the first whose tag property matches.
  for (QLabel* label : item->findChildren<QLabel*>())
    if (label->property(kTagProperty).toInt() == kTextFieldTag) return label;
  return nullptr;
}

}  // namespace

// Only the cancel interface carries a dismiss button outlet.
CarouselViewController::CarouselViewController(bool dismissButton)
    : ViewController(dismissButton ? "CarouselCancelView" : "CarouselView") {}

CarouselViewController::~CarouselViewController() {
  // The carousel may outlive this controller for a moment (its view is deleted after): it must not call back.
  // A view that went first (with the window it was shown in) took the carousel with it.
  if (isViewLoaded() && oCarouselView) {
    oCarouselView->setDelegate(nullptr);
    oCarouselView->setDataSource(nullptr);
  }
}

std::unique_ptr<CarouselViewController> CarouselViewController::initWithValues(
    std::optional<platform::ValueArray> values, std::optional<std::vector<controls::Visual>> visuals,
    uint32_t initialIndex, bool dismissButton) {
  std::unique_ptr<CarouselViewController> picker(new CarouselViewController(dismissButton));
  picker->setUp(std::move(values), std::move(visuals), initialIndex);
  return picker;
}

std::unique_ptr<CarouselViewController> CarouselViewController::initWithValuesInitialValue(
    std::optional<platform::ValueArray> values, std::optional<std::vector<controls::Visual>> visuals,
    uint32_t initialValue, bool dismissButton) {
  // Stays 0 when no value matches. On duplicates the first match wins. Values {100, 200, 400} with
  // 400 give index 2, and with 800 give 0.
  uint32_t index = 0;
  if (values) {
    for (size_t i = 0; i < values->size(); ++i) {
      if (static_cast<uint32_t>((*values)[i].toInteger()) == initialValue) {
        index = static_cast<uint32_t>(i);
        break;
      }
    }
  }
  return initWithValues(std::move(values), std::move(visuals), index, dismissButton);
}

void CarouselViewController::setUp(std::optional<platform::ValueArray> values,
                                   std::optional<std::vector<controls::Visual>> visuals, uint32_t initialIndex) {
  // Reset before the early return, so a controller without values keeps -1 and its first report
  // always goes through.
  mLastNotifiedIndex = -1;
  mItemWidth = kInitialItemWidth;
  if (!values) return;
  mValues = std::move(*values);
  if (visuals) {
    mVisuals = std::move(*visuals);
  } else {
    mVisuals.reserve(mValues.size());
    // Without visuals, each value's description becomes its text visual.
    for (const platform::Value& v : mValues) mVisuals.emplace_back(QString::fromStdString(v.description()));
  }
  // Items are counted as the shorter list; an initial index past them starts at the first.
  const int64_t index = initialIndex < count() ? int64_t{initialIndex} : 0;
  // The last notified index starts at the initial one, so choosing the initial item reports
  // nothing until another index has been reported.
  mInitialIndex = mHighlightedIndex = mLastNotifiedIndex = index;
}

void CarouselViewController::viewDidLoad() {
  oCarouselView = outlet<iCarousel>("oCarouselView");
  oCarouselBackgroundImageView = outlet<platform::ImageView>("oCarouselBackgroundImageView");
  // In the plain interface the button stays null and viewWillAppear skips it.
  if (nibName() == "CarouselCancelView") oDismissButton = outlet<SYFlatButton>("oDismissButton");
  // The destructor undoes these two hookups.
  if (oCarouselView) {
    oCarouselView->setDataSource(this);
    oCarouselView->setDelegate(this);
  }
  controls::connectInterfaceActions(view());
}

void CarouselViewController::viewDidLayout() {
  // The background is drawn once, at the first layout that finds the image still empty.
  if (oCarouselBackgroundImageView && oCarouselBackgroundImageView->image().isNull())
    oCarouselBackgroundImageView->setImage(VorlaxentStyleKit::imageOfCarouselBackgroundWithExposureBracket(0, 0, 0));
}

void CarouselViewController::viewWillAppear() {
  if (oDismissButton) oDismissButton->setImage(VorlaxentStyleKit::imageOfDismissDownWithSize(Size{30, 30}));
  if (!oCarouselView) return;
  // The guard keeps a zero or negative width out of the division.
  if (mItemWidth > 0) oCarouselView->setBounceDistance(kBounceDistance / mItemWidth);
  // Each appearance returns to the initial index, not to the last selection.
  oCarouselView->setCurrentItemIndex(mInitialIndex);
}

bool CarouselViewController::performAction(const platform::Action& action) {
  if (action.name == "dismiss:") {
    dismiss();
    return true;
  }
  return ViewController::performAction(action);
}

platform::Value CarouselViewController::selectedValue() const {
  const int64_t i = selectedIndex();
  // A negative or out-of-range index gives a default Value.
  return i >= 0 && static_cast<size_t>(i) < count() ? mValues[static_cast<size_t>(i)] : platform::Value();
}

std::optional<controls::Visual> CarouselViewController::selectedVisual() const { return visualAtIndex(selectedIndex()); }

std::optional<controls::Visual> CarouselViewController::visualAtIndex(int64_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= count()) return std::nullopt;
  return mVisuals[static_cast<size_t>(index)];
}

int64_t CarouselViewController::selectedIndex() const {
  // Before the view loads there is no carousel, so the initial index is answered.
  return oCarouselView ? oCarouselView->currentItemIndex() : mInitialIndex;
}

void CarouselViewController::setSelectedIndex(int64_t index) {
  // Without a carousel the call has no effect and the initial index is unchanged.
  if (oCarouselView) oCarouselView->setCurrentItemIndex(index);
}

void CarouselViewController::highlightIndex(int64_t index) {
  mHighlightedIndex = index;
  // Rebuilding the items is what makes the new colour and font show.
  if (oCarouselView) oCarouselView->reloadData();
}

void CarouselViewController::setItemWidth(double width) {
  mItemWidth = width;
  if (oCarouselView) oCarouselView->reloadData();
}

void CarouselViewController::dismiss() { dismissController(); }

void CarouselViewController::callValueChanged() {
  // Unlike report, this calls the delegate every time, with no check for repeats.
  if (delegate_) delegate_->valueChanged(this);
}

int64_t CarouselViewController::numberOfItemsInCarousel(iCarousel*) { return static_cast<int64_t>(count()); }

QWidget* CarouselViewController::viewForItemAtIndex(iCarousel*, int64_t index, QWidget* reusingView) {
  // A reusable view is kept only when it is an ImageView holding the tagged label; anything else
  // is replaced by a new view.
  auto* item = dynamic_cast<platform::ImageView*>(reusingView);
  QLabel* field = textFieldOf(item);
  if (!item || !field) {
    item = new platform::ImageView();
    // The size is set only when the view is made, so a reused view keeps its earlier width.
    item->resize(static_cast<int>(std::lround(mItemWidth)), static_cast<int>(kItemHeight));
    item->layer().setBackgroundColor(Color::clear());
    field = new QLabel(item);
    field->setGeometry(item->rect());
    field->setAttribute(Qt::WA_TranslucentBackground);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    field->setAlignment(Qt::AlignCenter);
    // The tag lets textFieldOf find this label when the view is reused.
    field->setProperty(kTagProperty, kTextFieldTag);
  }
  // The highlighted item is blue and demi-bold; the others are 80% white and regular.
  const bool highlighted = index == mHighlightedIndex;
  QPalette palette = field->palette();
  palette.setColor(QPalette::WindowText,
                   (highlighted ? Color::rgb(0.0, 0.5, 1.0) : Color::white(0.8)).toQColor());
  field->setPalette(palette);
  field->setFont(platform::Font::named(highlighted ? "AvenirNext-DemiBold" : "AvenirNext-Regular", 16).qfont());
  const std::optional<controls::Visual> visual = visualAtIndex(index);
  if (visual) {
    // An image clears the text and a text clears the image, because a reused view may still hold
    // the other kind.
    if (const auto* image = std::get_if<platform::Image>(&*visual)) {
      field->setText(QString());
      item->setImage(*image);
    } else {
      item->setImage(platform::Image());
      field->setText(std::get<QString>(*visual));
    }
  }
  return item;
}

int64_t CarouselViewController::numberOfPlaceholdersInCarousel(iCarousel*) { return 0; }

double CarouselViewController::carouselItemWidth(iCarousel*) { return mItemWidth; }

platform::Transform3D CarouselViewController::itemTransformForOffset(iCarousel* carousel, double offset,
                                                                     platform::Transform3D base) {
  // The carousel's own item width is preferred; mItemWidth is used only when no carousel is
  // passed.
  return controls::tiltedItemTransform(offset, carousel ? carousel->itemWidth() : mItemWidth, base);
}

double CarouselViewController::valueForOption(iCarousel*, int64_t option, double value) {
  return controls::tiltedCarouselOption(option, value, 1.1);
}

// Taps and ends of scrolling both go through report, which drops repeats.
void CarouselViewController::didSelectItemAtIndex(iCarousel*, int64_t index) { report(index); }

void CarouselViewController::carouselDidEndScrollingAnimation(iCarousel* carousel) {
  if (carousel) report(carousel->currentItemIndex());
}

void CarouselViewController::report(int64_t index) {
  // With initial index 1, a tap on item 1 reports nothing, a scroll to 2 reports 2, and coming
  // back to 1 then reports 1.
  if (index == mLastNotifiedIndex) return;
  mLastNotifiedIndex = index;
  if (delegate_) delegate_->valueSet(this, index);
}
