/*
 * Builds and runs the image-format picker: a grid of RAW choices in the inherited scroll area and
 * a grid of JPEG choices in a second one, each laid out by the shared grid rule and opened on its
 * current choice. loadButtonsWithAspectRatio reads each choice list and current part from the
 * camera and hands them to loadGrid. A press reads both parts again, swaps in the pressed one and
 * sends the pair through setJpgValue. Buttons are redrawn only by valueUpdated, which reads both
 * parts and refreshes both grids.
 */
#include "controls/pickers/image_format_values_view_controller.h"

#include "controls/pickers/grid_layout.h"
#include "controls/property_set_texts.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/response_code.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/dispatch.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_geometry.h"
#include "session/camera_controller.h"
#include "session/utilities.h"
#include "ui_ImageFormatValuesView.h"
#include "widgets/sy_flat_button.h"

VX_INTERFACE_FILE("ImageFormatValuesView", Ui::ImageFormatValuesView);

using platform::Rect;
using platform::Size;

namespace {

constexpr int kRawChoices = 6;
constexpr int kJpegChoices = 1;

// The current RAW and JPEG parts of the format; false when either cannot be read.
bool currentParts(int32_t* raw, int32_t* jpeg) {
  // Short-circuits: when the RAW part fails the JPEG part is not read, and callers treat either
  // failure as nothing to do.
  return camImageFormatRawValue(raw) == PTP_RC_OK && camImageFormatJpegValue(jpeg) == PTP_RC_OK;
}

// The icon kit's face of an encoded choice at a button's full size (from a copy of the format's record).
controls::Visual formatFace(const PropertyStruct* record, int32_t choice, Size size, bool highlighted) {
  // Unlike the base picker's square face, this face fills the button's whole size.
  return controls::visualOf(
      VorlaxentStyleKit::visualForProperty(record, static_cast<uint32_t>(choice), size, highlighted, false));
}

// Reselects a grid by tag: a button is on only when its tag equals `current`, and its face is
// redrawn at its present bounds with a matching highlight. A `current` that no button carries
// turns them all off.
void refresh(const PropertyStruct* record, const std::vector<SYFlatButton*>& buttons, int32_t current) {
  for (SYFlatButton* button : buttons) {
    const bool on = static_cast<int32_t>(button->tag()) == current;
    controls::applyFace(button, formatFace(record, static_cast<int32_t>(button->tag()),
                                           platform::boundsOf(button).size, on));
    button->setState(on ? 1 : 0);
  }
}

}  // namespace

ImageFormatValuesViewController::ImageFormatValuesViewController()
    : PropertyValuesViewController("ImageFormatValuesView") {}

std::unique_ptr<ImageFormatValuesViewController> ImageFormatValuesViewController::initWithProperty(
    uint32_t code, platform::Popover* parentPopover) {
  std::unique_ptr<ImageFormatValuesViewController> picker(new ImageFormatValuesViewController());
  picker->mPropertyCode = code;
  picker->mPopover = parentPopover;
  return picker;
}

void ImageFormatValuesViewController::viewDidLoad() {
  PropertyValuesViewController::viewDidLoad();
  // The base has already set up the RAW area and the title; the second area gets the same scroller
  // settings for the JPEG grid.
  oButtonsView2 = outlet<QWidget>("oButtonsView2");
  oScrollView2 = outlet<platform::ScrollView>("oScrollView2");
  if (oScrollView2 && oButtonsView2) {
    oScrollView2->setDocumentView(oButtonsView2);
    oScrollView2->setHasVerticalScroller(true);
    oScrollView2->setAutohidesScrollers(true);
  }
}

void ImageFormatValuesViewController::loadGrid(platform::ScrollView* scrollView, QWidget* buttonsView,
                                               const PropertyStruct* record,
                                               const std::vector<int32_t>& choices, int32_t current,
                                               double buttonWidth, double columnWidth,
                                               std::vector<SYFlatButton*>* into) {
  // The grid is rebuilt from scratch: the old buttons are deleted and the list emptied, even when
  // the early return below leaves the grid empty.
  for (SYFlatButton* button : *into) delete button;
  into->clear();
  if (!buttonsView || choices.empty()) return;
  // The columns come from the picker's width; the buttons view is as wide, so every row fits it. The grid fills its
  // scroll area at least; a taller one scrolls.
  const double shown = scrollView ? scrollView->height() : buttonsView->height();
  // Starting from the shown height makes it the grid's least height. A view taller than its rows
  // keeps that height with the rows at its top, so a short grid fills its area and a long one
  // grows past it and scrolls.
  double height = shown;
  const controls::GridLayout grid = controls::gridLayout(choices.size(), columnWidth, buttonWidth, height, &height);
  // Only the height changes; the buttons view keeps its width.
  if (height != buttonsView->height()) platform::setFrame(buttonsView, Rect{0, 0, double(buttonsView->width()), height});
  long chosen = -1;
  for (size_t i = 0; i < choices.size(); ++i) {
    SYFlatButton* button = makeGridButton(buttonsView, grid.frames[i]);
    const bool on = choices[i] == current;
    // Only the first button with the current value decides where the area opens; -1 opens it on
    // the first rows.
    if (on && chosen < 0) chosen = static_cast<long>(i);
    controls::applyFace(button, formatFace(record, choices[i], grid.frames[i].size, on));
    button->setState(on ? 1 : 0);
    // The tag holds the encoded choice itself; buttonPushed and refresh read the value back from
    // it.
    button->setTag(choices[i]);
    button->setAction([this](SYFlatButton* sender) { buttonPushed(sender); });
    into->push_back(button);
  }
  // Opened on the chosen part with whole rows under the label above the grid.
  if (scrollView)
    scrollView->contentView()->scrollToPoint({0, controls::gridScrollOrigin(grid, height, shown, chosen)});
}

void ImageFormatValuesViewController::loadButtonsWithAspectRatio(double ratio) {
  QWidget* root = view();
  PropertyCopy copy = propCopyValues(mPropertyCode);
  if (copy && copy->name) mPropertyName = QString::fromUtf8(copy->name);
  // For example, with 35-point rows a ratio of 2.2 gives buttons 77 points wide.
  const double buttonWidth = controls::kGridButtonHeight * ratio;
  const double columnWidth = root->width();

  std::vector<int32_t> rawChoices;
  // A failing choice list leaves the RAW grid as it was. A failing current value still builds the
  // grid, with -1 passed as the current value.
  if (camImageFormatChoices(kRawChoices, &rawChoices) == PTP_RC_OK) {
    int32_t raw = -1;
    if (camImageFormatRawValue(&raw) != PTP_RC_OK) raw = -1;
    loadGrid(oScrollView, oButtonsView, copy.get(), rawChoices, raw, buttonWidth, columnWidth, &mRawButtonArray);
  }
  int32_t jpeg = -1;
  std::vector<int32_t> jpegChoices;
  // Unlike the RAW grid, the JPEG grid is built only when its current part can be read as well as
  // its list.
  if (camImageFormatJpegValue(&jpeg) == PTP_RC_OK && camImageFormatChoices(kJpegChoices, &jpegChoices) == PTP_RC_OK) {
    loadGrid(oScrollView2, oButtonsView2, copy.get(), jpegChoices, jpeg, buttonWidth, columnWidth, &mJpgButtonArray);
  }
}

void ImageFormatValuesViewController::buttonPushed(SYFlatButton* button) {
  if (!button) return;
  int32_t raw = -1, jpeg = -1;
  // Both parts are read at the press rather than kept, so the part not pressed is sent as the
  // camera holds it now.
  if (!currentParts(&raw, &jpeg)) return;
  const int32_t choice = static_cast<int32_t>(button->tag());
  // The grid is told apart by which array holds the pointer; any button not in the RAW array
  // counts as JPEG.
  const bool isRaw = std::find(mRawButtonArray.begin(), mRawButtonArray.end(), button) != mRawButtonArray.end();
  int32_t& part = isRaw ? raw : jpeg;
  // Pressing the current choice sends nothing.
  if (part == choice) return;
  part = choice;
  setJpgValue(jpeg, raw);
}

void ImageFormatValuesViewController::setJpgValue(int32_t jpeg, int32_t raw) {
  // This check comes before any command: on a Fujifilm body whose live view status is nonzero,
  // only the warning shows.
  if (camIsFuji() && CameraController::instance().liveViewStatus() != 0) {
    Utilities::showWarningMessage("Please turn off live view before setting the image format.");
    return;
  }
  const std::string name = controls::propertyDisplayName(mPropertyCode);
  // The name labels the error text. A result that propertySetSucceeded rejects shows that text
  // with the code. The buttons are not changed here.
  controls::runPropertyCommand(
      name, [raw, jpeg] { return int32_t{camSetImageFormat(raw, jpeg)}; },
      [name](uint16_t result) {
        if (!controls::propertySetSucceeded(result))
          Utilities::showErrorMessage(controls::propertySetErrorText(name), result);
      },
      view());
}

void ImageFormatValuesViewController::valueUpdated() {
  int32_t raw = -1, jpeg = -1;
  // Both grids are refreshed from one reading or not at all.
  if (!currentParts(&raw, &jpeg)) return;
  PropertyCopy copy = propCopyValues(mPropertyCode);
  refresh(copy.get(), mRawButtonArray, raw);
  refresh(copy.get(), mJpgButtonArray, jpeg);
}
