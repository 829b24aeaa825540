/*
 * Builds the grid picker and keeps it in step with the camera. In record mode, loadButtons takes a
 * copy of the property's record and makes one entry per allowed value, plus a Nikon automatic-ISO
 * entry. It lays them out with the shared grid rule, sizes the scroll area to at most
 * kMostRowsShown rows and the maximum height, and scrolls onto the selected button. In list mode
 * the entries come from the caller's faces and numbers. Presses reach the delegate by tag;
 * valueUpdated redraws from a fresh copy. loadToggleSwitchWithProperty instead shows an ON/OFF
 * label and switch.
 */
#include "controls/pickers/property_values_view_controller.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>

#include "controls/interface_actions.h"
#include "controls/nikon_auto_iso.h"
#include "controls/pickers/grid_layout.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/nikon/nikon_properties.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/localized_strings.h"
#include "platform/graphics/font.h"
#include "platform/ui/interface_file.h"
#include "platform/ui/popover.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_geometry.h"
#include "ui_PropertyValuesView.h"
#include "widgets/it_switch.h"
#include "widgets/sy_flat_button.h"

VX_INTERFACE_FILE("PropertyValuesView", Ui::PropertyValuesView);

using platform::Color;
using platform::Rect;
using platform::Size;

namespace {

using controls::kNikonAutoIsoEntry;

// What a popover takes beside its content: its arrow and a little air before the screen's edge.
constexpr double kPopoverArrowRoom = 16;

// One grid entry: its value and, in list mode, its face.
struct Entry {
  // The value a button carries: the allowed value in record mode, the caller's number in list
  // mode.
  int64_t tag = 0;
  // Left empty in record mode, where faces are drawn from the record instead.
  controls::Visual face;
};

// The icon kit's face of a value for a grid button: a square of 0.9 x the button's smaller side.
controls::Visual recordFace(const PropertyStruct* record, uint32_t value, Size button, bool highlighted) {
  // For example, a 77 x 35 button gets a 31.5-point square, so a wide button shows its icon at the
  // row's height.
  const double side = 0.9 * std::min(button.width, button.height);
  return controls::visualOf(
      VorlaxentStyleKit::visualForProperty(record, value, Size{side, side}, highlighted, false));
}

QString textOf(const controls::Visual& face) {
  // Empty when the face is not text, as for an image face.
  const QString* text = std::get_if<QString>(&face);
  return text ? *text : QString();
}

}  // namespace

PropertyValuesViewController::PropertyValuesViewController(const QString& nibName) : ViewController(nibName) {}

PropertyValuesViewController::~PropertyValuesViewController() = default;

std::unique_ptr<PropertyValuesViewController> PropertyValuesViewController::initWithProperty(
    uint32_t code, platform::Popover* parentPopover) {
  std::unique_ptr<PropertyValuesViewController> picker(new PropertyValuesViewController("PropertyValuesView"));
  picker->mPropertyCode = code;
  picker->mPopover = parentPopover;
  picker->mSelectedIndex = -1;
  return picker;
}

std::unique_ptr<PropertyValuesViewController> PropertyValuesViewController::initWithStringArray(
    std::vector<controls::Visual> faces, std::vector<int64_t> values, const std::string& title, int selectedIndex,
    platform::Popover* parentPopover) {
  std::unique_ptr<PropertyValuesViewController> picker(new PropertyValuesViewController("PropertyValuesView"));
  // Faces and values are paired by position; when the values list is shorter than the faces,
  // loadButtons tags the rest 0.
  picker->mStringValues = std::move(faces);
  picker->mValues = std::move(values);
  picker->mPropertyName = QString::fromStdString(title);
  picker->mSelectedIndex = selectedIndex;
  picker->mPopover = parentPopover;
  return picker;
}

void PropertyValuesViewController::viewDidLoad() {
  oTitleLabel = outlet<QLabel>("oTitleLabel");
  oButtonsView = outlet<QWidget>("oButtonsView");
  oScrollView = outlet<platform::ScrollView>("oScrollView");
  oCloseButton = outlet<SYFlatButton>("oCloseButton");
  if (oScrollView && oButtonsView) {
    oScrollView->setDocumentView(oButtonsView);
    oScrollView->setHasVerticalScroller(true);
    oScrollView->setAutohidesScrollers(true);
  }
  if (oCloseButton) oCloseButton->setImage(VorlaxentStyleKit::imageOfXMarkWithSize(Size{35, 35}));
  // An empty name leaves the interface file's title; loadButtons sets the title again once the
  // record's name is known.
  if (oTitleLabel && !mPropertyName.isEmpty()) oTitleLabel->setText(mPropertyName);
  controls::connectInterfaceActions(view());
}

bool PropertyValuesViewController::performAction(const platform::Action& action) {
  // The close button's action arrives here by name; any other action goes to the base controller.
  if (action.name == "dismiss:") {
    dismiss();
    return true;
  }
  return ViewController::performAction(action);
}

SYFlatButton* PropertyValuesViewController::makeGridButton(QWidget* parent, const Rect& frame) {
  auto* button = new SYFlatButton(parent);
  platform::setFrame(button, frame);
  button->setBackgroundNormalColor(Color::white(0.5));
  button->setBackgroundHighlightColor(Color::white(0.8));
  button->setCornerRadius(4);
  button->setOnAnimateDuration(0.25);
  button->setOffAnimateDuration(0.25);
  button->setMomentary(true);
  button->setImagePosition(NSImageOverlaps);  // a face is an image or a title, never both
  button->setImageNormalColor(Color::whiteColor());
  button->setImageHighlightColor(Color::blackColor());
  button->setTitleNormalColor(Color::whiteColor());
  button->setTitleHighlightColor(Color::blackColor());
  button->show();
  return button;
}

bool PropertyValuesViewController::currentValue(uint32_t code, uint32_t* value) {
  PropertyStruct* record = propFind(code, true);
  // An unknown code leaves `*value` untouched and gives false.
  if (!record) return false;
  *value = record->value;
  // The found record is released once its value is copied out; the pointer is not kept.
  propUnlock(record);
  return true;
}

double PropertyValuesViewController::roomOnScreenBeside(const QWidget* anchor) {
  if (!anchor) return 0;
  // A widget not yet on a screen falls back to the primary screen; with no screen at all there is
  // no room.
  const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  if (!screen) return 0;
  const QRect available = screen->availableGeometry();
  const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  // Takes the larger of the room below and above, since the popover may open on either side. For
  // example, an available area from 0 to 1079 and a 30-point anchor at 500 leave 1079 - 529 = 550
  // below and 500 above, so the result is 550 - 16 = 534.
  const int room = std::max(available.bottom() - at.bottom(), at.top() - available.top());
  // Floored at 0, so a crowded anchor gives no room rather than a negative height.
  return std::max(0.0, room - kPopoverArrowRoom);
}

void PropertyValuesViewController::clearButtons() {
  // Deletes the buttons the array owns, then empties the array so later loops see none.
  for (SYFlatButton* button : mButtonArray) delete button;
  mButtonArray.clear();
}

void PropertyValuesViewController::loadButtonsWithAspectRatio(double ratio) {
  if (mPropertyCode == 0) {
    // List mode passes the stored selected position as the value to select.
    loadButtons(ratio, mSelectedIndex, nullptr);
    return;
  }
  // The values are copied under the record's lock: the camera may change the record meanwhile.
  PropertyCopy copy = propCopyValues(mPropertyCode);
  // A missing record gives value 0 and a null copy, which loadButtons turns into an empty grid.
  loadButtons(ratio, copy ? copy->value : 0, copy.get());
}

void PropertyValuesViewController::loadButtonsWithAspectRatio(double ratio, int64_t selectedValue) {
  // List mode has no record to copy; `selectedValue` is then a position.
  PropertyCopy copy = mPropertyCode ? propCopyValues(mPropertyCode) : nullptr;
  loadButtons(ratio, selectedValue, copy.get());
}

void PropertyValuesViewController::loadButtons(double ratio, int64_t selectedValue, const PropertyStruct* copy) {
  // Called before any outlet is read; its result is not used.
  view();
  // Cleared before every early return, so a failed build leaves no stale buttons.
  clearButtons();
  if (!oButtonsView) return;
  const bool recordMode = mPropertyCode != 0;
  if (recordMode && copy && copy->name) mPropertyName = QString::fromUtf8(copy->name);
  if (oTitleLabel) oTitleLabel->setText(mPropertyName);

  std::vector<Entry> entries;
  if (recordMode) {
    // Without a copy the title is set but the grid stays empty.
    if (!copy) return;
    // A null values array gives no entries, even with a nonzero count.
    for (uint16_t i = 0; i < copy->valueCount && copy->values; ++i) entries.push_back({copy->values[i].value, {}});
    // Nikon bodies with an automatic-ISO switch get one more entry that turns it on.
    if (camIsNikon() && mPropertyCode == camVendorPropertyCodes().iso && nikonPropertyVisible())
      entries.push_back({kNikonAutoIsoEntry, QStringLiteral("Auto")});
  } else {
    for (const controls::Visual& face : mStringValues) {
      const size_t i = entries.size();
      // For example, three faces with values {10, 20} are tagged 10, 20 and 0.
      entries.push_back({i < mValues.size() ? mValues[i] : 0, face});
    }
  }
  if (entries.empty()) return;

  const double buttonWidth = controls::kGridButtonHeight * ratio;
  const double width = oButtonsView->width();
  double height = 0;
  // A least height of 0 makes the buttons view exactly as high as its rows. Five 35-point buttons
  // in 110 points take 2 columns and 3 rows: (35 + 10) x 3 + 10 = 145.
  const controls::GridLayout grid = controls::gridLayout(entries.size(), width, buttonWidth, 0, &height);
  platform::setFrame(oButtonsView, Rect{0, 0, width, height});
  // As many rows as there are, up to the most a picker shows and what its room holds; the view follows.
  int rowsShown = std::min(grid.rows, kMostRowsShown);
  // The scroll area's top is the room the title takes above the grid, and it is taken out of the
  // maximum height.
  const int top = oScrollView ? oScrollView->y() : 0;
  // gridRowsShown counts only whole rows and never fewer than one. A grid of 45-point rows with
  // 225 points of room shows 4 rows; the part-row left over does not count.
  if (mMaximumHeight > 0) rowsShown = std::min(rowsShown, controls::gridRowsShown(grid, mMaximumHeight - top));
  // A fully shown grid takes its own height. Fewer rows take the height that holds just those
  // rows, for example 190 points for 4 such rows.
  const double shownHeight = rowsShown == grid.rows ? height : controls::gridHeightShowing(grid, rowsShown);
  if (oScrollView) {
    // Heights are cut to whole points here, and the view resizes to the title plus the area.
    oScrollView->setGeometry(oScrollView->x(), top, oScrollView->width(), int(shownHeight));
    view()->resize(view()->width(), top + int(shownHeight));
  }

  long selectedIndex = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    SYFlatButton* button = makeGridButton(oButtonsView, grid.frames[i]);
    // Record values compare on their low 32 bits. List mode selects by position on the next line,
    // and its faces are never drawn highlighted.
    const bool current = recordMode && static_cast<uint32_t>(entry.tag) == static_cast<uint32_t>(selectedValue);
    controls::applyFace(button, recordMode ? recordFace(copy, static_cast<uint32_t>(entry.tag),
                                                        grid.frames[i].size, current)
                                           : entry.face);
    const bool selected = current || (!recordMode && static_cast<int64_t>(i) == selectedValue);
    button->setState(selected ? 1 : 0);
    // Only the first selected button steers the scroll; -1 opens the first rows.
    if (selected && selectedIndex < 0) selectedIndex = static_cast<long>(i);
    button->setTag(entry.tag);
    // The tag is the value the delegate receives on a press.
    button->setAction([this](SYFlatButton* sender) { buttonPushed(sender); });
    mButtonArray.push_back(button);
  }
  if (oScrollView)
    oScrollView->contentView()->scrollToPoint(
        {0, controls::gridScrollOrigin(grid, height, shownHeight, selectedIndex)});
}

void PropertyValuesViewController::loadToggleSwitchWithProperty(uint32_t toggleCode) {
  uint32_t value = 0;
  // Nothing is built, not even the title, when there is no toggle code or its record cannot be
  // read.
  if (toggleCode == 0 || !currentValue(toggleCode, &value)) return;
  QWidget* root = view();
  mTogglePropertyCode = toggleCode;
  // The title comes from the picker's own property, not from the toggle's.
  if (PropertyCopy own = propCopyValues(mPropertyCode); own && own->name) mPropertyName = QString::fromUtf8(own->name);
  if (oTitleLabel) oTitleLabel->setText(mPropertyName);

  const double width = root->width();
  mToggleLabel = new QLabel(root);
  // The label and switch sit at fixed places under the title; the switch is centred on the root's
  // width.
  platform::setFrame(mToggleLabel, Rect{0, 46, width, 30});
  mToggleLabel->setFont(platform::Font::named("AvenirNext-Regular", 18).qfont());
  mToggleLabel->setAlignment(Qt::AlignCenter);
  mToggleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
  mToggleLabel->setAttribute(Qt::WA_TranslucentBackground);
  QPalette palette = mToggleLabel->palette();
  palette.setColor(QPalette::WindowText, Color::white(0.8).toQColor());
  mToggleLabel->setPalette(palette);
  mToggleLabel->setText(QString::fromStdString(platform::localizedString(value != 0 ? "ON" : "OFF")));
  mToggleLabel->show();

  mToggleSwitch = new ITSwitch(root);
  platform::setFrame(mToggleSwitch, Rect{(width - 48.54) / 2, 84, 48.54, 30});
  mToggleSwitch->setChecked(value != 0);
  mToggleSwitch->setAction([this](ITSwitch* sender) { buttonToggled(sender); });
  mToggleSwitch->show();
}

void PropertyValuesViewController::buttonToggled(ITSwitch* toggle) {
  // Without a delegate or a toggle code, a flip changes nothing here, the label included.
  if (!delegate_ || mTogglePropertyCode == 0 || !toggle) return;
  const bool on = toggle->checked();
  if (mToggleLabel) mToggleLabel->setText(QString::fromStdString(platform::localizedString(on ? "ON" : "OFF")));
  delegate_->buttonToggled(mTogglePropertyCode, on ? 1 : 0);
}

void PropertyValuesViewController::valueUpdated() {
  // The toggle form refreshes only its label and switch; any grid is left as it is.
  if (mTogglePropertyCode != 0) {
    uint32_t value = 0;
    if (!currentValue(mTogglePropertyCode, &value)) return;
    if (mToggleLabel)
      mToggleLabel->setText(QString::fromStdString(platform::localizedString(value != 0 ? "ON" : "OFF")));
    if (mToggleSwitch) mToggleSwitch->setChecked((value & 0xFF) != 0);
    return;
  }
  // List mode has no record to refresh from.
  if (mPropertyCode == 0) return;
  PropertyCopy copy = propCopyValues(mPropertyCode);
  if (!copy) return;
  for (SYFlatButton* button : mButtonArray) {
    // Each face is redrawn at the button's present bounds, highlighted only where the tag matches
    // the record's current value.
    const bool current = static_cast<uint32_t>(button->tag()) == copy->value;
    const Size size = platform::boundsOf(button).size;
    controls::applyFace(button, recordFace(copy.get(), static_cast<uint32_t>(button->tag()), size, current));
    button->setState(current ? 1 : 0);
  }
}

void PropertyValuesViewController::buttonPushed(SYFlatButton* button) {
  if (delegate_ && button) delegate_->buttonSelected(button->tag(), this);
}

void PropertyValuesViewController::dismiss() {
  // mPopover is a QPointer, so a popover already destroyed reads as null and nothing is closed.
  if (mPopover) mPopover->close();
}

void PropertyValuesViewController::buttonSelected(int64_t tag) {
  // Only states change; faces keep the highlight they were drawn with.
  for (SYFlatButton* button : mButtonArray) button->setState(button->tag() == tag ? 1 : 0);
}

QString PropertyValuesViewController::stringAtIndex(int index) {
  // List mode answers from the list's text and leaves the buttons alone.
  if (mPropertyCode == 0) {
    if (index < 0 || static_cast<size_t>(index) >= mStringValues.size()) return QString();
    return textOf(mStringValues[static_cast<size_t>(index)]);
  }
  QString title;
  // Record mode reselects as it searches: every button except the one at `index` is turned off, or
  // all of them when `index` is outside, and the answer is then empty.
  for (size_t i = 0; i < mButtonArray.size(); ++i) {
    const bool at = static_cast<int>(i) == index;
    mButtonArray[i]->setState(at ? 1 : 0);
    if (at) title = mButtonArray[i]->title();
  }
  return title;
}

int64_t PropertyValuesViewController::buttonIndexForTag(int64_t tag) const {
  for (size_t i = 0; i < mButtonArray.size(); ++i)
    if (mButtonArray[i]->tag() == tag) return static_cast<int64_t>(i);
  // Returns 0 when no button has the tag, which is the same answer as for the first button.
  return 0;
}

QString PropertyValuesViewController::stringFromTag(int64_t tag) const {
  for (SYFlatButton* button : mButtonArray)
    if (button->tag() == tag) return button->title();
  return QString();
}
