/*
 * Runs the card browser's grid and hands its slow work to worker threads through one Shared state
 * that holds the source, the filter, the refresh generation, the kill and downloading flags and
 * the gate. refreshThumbnails clears the grid, bumps the generation and runs the listing as a
 * command; once the listing completes, startThumbnailDownload runs the loader on a global queue,
 * and appendRecord takes each record on the main thread. appendRecord drops records of an older
 * generation and stops the loader once the grid reaches kLoadAheadPoints below the visible part;
 * scrolling and resizing start it again. Filter, source and select-all changes set kill and take
 * the gate off the main thread before they act.
 */
#include "app/windows/card_contents_view_controller.h"

#include <QLayout>
#include <algorithm>

#include "app/windows/app_notifications.h"
#include "app/windows/card_contents_loader.h"
#include "app/viewing/thumbnail_view_cell.h"
#include "controls/interface_actions.h"
#include "engine/link/link.h"
#include "engine/ptp/response_code.h"
#include "engine/ptp/vendor_state.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/named_images.h"
#include "platform/ui/autoresizing.h"
#include "platform/ui/frame_notifications.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "session/camera_controller.h"
#include "session/command.h"
#include "session/command_block.h"
#include "session/notification_names.h"
#include "session/ptp_errors.h"
#include "session/ptp_object_info_class.h"
#include "session/utilities.h"
#include "widgets/color_view.h"
#include "widgets/it_switch.h"
#include "widgets/jw_alert.h"
#include "widgets/sy_flat_button.h"

namespace {

// The stored filter value: written by filterButtonSelected, read at each refresh and by the filter
// buttons.
constexpr const char* kFilterSetting = "CardContentsFormatFiltering";

using platform::defaults;

// Any source other than the cache and the device's SD card gets the camera's picture.
platform::Image switchPicture(int source, platform::Size size) {
  if (source == CardContentsViewController::kSourceCache) return VorlaxentStyleKit::imageOfDatabaseWithSize(size);
  if (source == CardContentsViewController::kSourceDeviceSd)
    return VorlaxentStyleKit::imageOfVorlaxentDeviceWithSize(size);
  return VorlaxentStyleKit::imageOfLightCameraWithSize(size);
}

}  // namespace

// The item size comes from the cell for the thumbnail box, with 8-point gaps and insets around it.
platform::CollectionViewFlowLayout CardContentsViewController::gridLayout() {
  platform::CollectionViewFlowLayout layout;
  layout.itemSize = ThumbnailViewCell::itemSizeForPicture({kThumbnailWidth, kThumbnailHeight});
  layout.minimumInteritemSpacing = 8;
  layout.minimumLineSpacing = 8;
  layout.sectionInset = {8, 8, 8, 8};
  return layout;
}

CardContentsViewController::CardContentsViewController(QWidget* view)
    : ViewController(QStringLiteral("CardContentsWindow")), mGivenView(view) {}

CardContentsViewController::~CardContentsViewController() {
  // The stop request goes out before the observers are removed, because their blocks call into
  // this object.
  stopAllWork();
  for (const platform::ObserverToken& token : mObservers) platform::NotificationCenter::defaultCenter().removeObserver(token);
  if (isViewLoaded() && oCollectionView) {  // a view already gone took its collection view with it
    // Cleared so that the grid no longer calls back into this object while it is torn down.
    oCollectionView->setDataSource(nullptr);
    oCollectionView->setDelegate(nullptr);
  }
}

// Uses the view given at construction instead of building one.
void CardContentsViewController::loadView() { setView(mGivenView); }

void CardContentsViewController::viewDidLoad() {
  // Outlets are found by object name and any of them may be missing, which is why every use below
  // checks for null.
  oScrollView = outlet<platform::ScrollView>("oScrollView");
  oSourceSwitch = outlet<ITSwitch>("oSourceSwitch");
  // The switch picks one of two cards rather than on or off: its track shows on the dark bar in either position.
  // The plain outline (black at 0.2) vanishes there, and once the window is not key (a message up) no focus ring
  // outlines it either: a bare white knob was left.
  if (oSourceSwitch) oSourceSwitch->setDisabledBorderColor(platform::Color::white(1.0, 0.55));
  oSwitchOffImageView = outlet<platform::ImageView>("oSwitchOffImageView");
  oSwitchOnImageView = outlet<platform::ImageView>("oSwitchOnImageView");
  oDeleteBarButton = outlet<SYFlatButton>("oDeleteBarButton");
  oShareBarButton = outlet<SYFlatButton>("oShareBarButton");
  oSelectBarButton = outlet<SYFlatButton>("oSelectBarButton");
  oFilterAllButton = outlet<SYFlatButton>("oFilterAllButton");
  oFilterJpgButton = outlet<SYFlatButton>("oFilterJpgButton");
  oFilterRawButton = outlet<SYFlatButton>("oFilterRawButton");
  oFilterMovButton = outlet<SYFlatButton>("oFilterMovButton");
  controls::connectInterfaceActions(view());

  // The grid: the scroll view's document, several items selectable, none needed.
  oCollectionView = new platform::CollectionView;
  oCollectionView->setObjectName(QStringLiteral("oCollectionView"));
  oCollectionView->setCollectionViewLayout(gridLayout());
  oCollectionView->registerClass([] { return std::make_unique<ThumbnailViewCell>(); }, kCellIdentifier);
  oCollectionView->setSelectable(true);
  oCollectionView->setAllowsEmptySelection(true);
  oCollectionView->setAllowsMultipleSelection(true);
  oCollectionView->setNavigatesWithKeys(true);
  auto* background = new ColorView;
  background->setBackgroundColor(platform::Color::rgb(0.5, 0.5, 0.5, 1));
  oCollectionView->setBackgroundView(background);
  platform::setAutoresizingMask(background, platform::ViewWidthSizable | platform::ViewHeightSizable);
  // This controller answers the grid's count and cell requests and gets its selection events.
  oCollectionView->setDataSource(this);
  oCollectionView->setDelegate(this);
  if (oScrollView) {
    oScrollView->setHasVerticalScroller(true);
    oScrollView->setAutohidesScrollers(true);
    oScrollView->setDocumentView(oCollectionView);
  }

  // Loading resumes when the user scrolls this grid (not any other scroll view) or the view changes size.
  auto& centre = platform::NotificationCenter::defaultCenter();
  mObservers.push_back(centre.addObserverForName(platform::ScrollViewDidLiveScrollNotification, oScrollView,
                                                 [this](const platform::Notification&) { scrollViewDidScroll(); }));
  // Deletions posted by any sender reach objectDeletedNotification.
  mObservers.push_back(centre.addObserverForName(
      kObjectDeletedNotification, nullptr, [this](const platform::Notification& n) { objectDeletedNotification(n); }));
  // Turned on so that the frame observer below receives the view's size changes.
  platform::setPostsFrameChangedNotifications(view(), true);
  mObservers.push_back(centre.addObserverForName(platform::ViewFrameDidChangeNotification, view(),
                                                 [this](const platform::Notification&) { boundsChanged(); }));

  // The cache has no second card to switch to, so the switch and both of its pictures are hidden.
  if (mPresetSource == kSourceCache) {
    mShared->source = kSourceCache;
    for (QWidget* w : std::initializer_list<QWidget*>{oSourceSwitch, oSwitchOffImageView, oSwitchOnImageView})
      if (w) w->hide();
  } else {
    // When either camera test holds, the browser starts on the device's SD card and the switch is
    // disabled, so the camera's card cannot be picked.
    const bool sdOnly = camIsSony() || camIsFuji();
    mShared->source = sdOnly ? kSourceDeviceSd : kSourceCamera;
    if (oSourceSwitch) oSourceSwitch->setEnabled(!sdOnly);
    // The unchecked position stands for the camera and the checked one for the device's SD card;
    // sourceSwitchToggled maps the switch back the same way.
    setOffSource(kSourceCamera);
    setOnSource(kSourceDeviceSd);
  }
  // With nothing selected yet, delete and share start disabled; refreshBarButtons turns them on
  // once there is a selection.
  if (oDeleteBarButton) oDeleteBarButton->setEnabled(false);
  if (oShareBarButton) oShareBarButton->setEnabled(false);
  if (oSelectBarButton) oSelectBarButton->setImage(platform::imageNamed("UncheckedBox"));
  mIsAllSelected = false;
  refreshFilterButton();
}

// Records the source of the switch's unchecked position and draws its picture at the image view's
// size.
void CardContentsViewController::setOffSource(int source) {
  mOffSource = source;
  if (oSourceSwitch) oSourceSwitch->show();
  if (oSwitchOffImageView) {
    oSwitchOffImageView->show();
    oSwitchOffImageView->setImage(
        switchPicture(source, {double(oSwitchOffImageView->width()), double(oSwitchOffImageView->height())}));
  }
}

void CardContentsViewController::setOnSource(int source) {
  mOnSource = source;
  if (oSourceSwitch) oSourceSwitch->show();
  if (oSwitchOnImageView) {
    oSwitchOnImageView->show();
    // The device's picture is drawn at a fixed 32×32, whatever the size of the view.
    const platform::Size size = source == kSourceDeviceSd
                                    ? platform::Size{32, 32}
                                    : platform::Size{double(oSwitchOnImageView->width()), double(oSwitchOnImageView->height())};
    oSwitchOnImageView->setImage(switchPicture(source, size));
  }
}

void CardContentsViewController::viewWillAppear() {
  // A first listing waits until the window is up (viewDidAppear): its progress overlay goes over the front window.
  if (mNeedsRefresh || (mLoadedThumbnailHandles.empty() && mShared->pendingCount == 0)) mNeedsRefresh = true;
  else if (!isContentPastBottom()) startThumbnailDownload();
  // The switch shows the current source: it is checked exactly when that source is mOnSource.
  if (oSourceSwitch) oSourceSwitch->setChecked(mShared->source == mOnSource);
}

void CardContentsViewController::viewDidAppear() {
  if (!mNeedsRefresh) return;
  mNeedsRefresh = false;
  // The deferred refresh runs once, and the flag is cleared before it.
  refreshThumbnails();
}

// Does not wait: the loader stops at its next check of kill.
void CardContentsViewController::viewWillDisappear() { stopThumbnailDownload(false); }

bool CardContentsViewController::performAction(const platform::Action& action) {
  const std::string& name = action.name;
  // Returns true for every name handled here. A double-click without a cell returns false, and any
  // other name goes to the base class.
  if (name == "sourceSwitchToggled:") sourceSwitchToggled(action.sender<ITSwitch>());
  else if (name == "filterButtonAction:") filterButtonAction(action.senderObject.data());
  else if (name == "selectAll:") selectAll(action.sender<SYFlatButton>());
  else if (name == "deleteSelectedItems:") deleteSelectedItems();
  else if (name == "downloadImages:") downloadImages();
  else if (name == "showFilterOptions:") showFilterOptions();
  else if (name == "deleteItems:") deleteItems();
  else if (name == "collectionItemViewDoubleClick") {
    auto* cell = action.sender<ThumbnailViewCell>();
    if (!cell) return false;
    collectionItemViewDoubleClick(cell);
  } else {
    return ViewController::performAction(action);
  }
  return true;
}

// --- the loader ---------------------------------------------------------------------------------------------

void CardContentsViewController::refreshThumbnails() {
  // Calls made off the main thread are posted to the main queue, and QPointer skips the call if
  // the controller is gone by then.
  if (!platform::isMainThread()) {
    platform::mainQueue().async([self = QPointer<CardContentsViewController>(this)] {
      if (self) self->refreshThumbnails();
    });
    return;
  }
  mIsAllSelected = false;
  if (oSelectBarButton) oSelectBarButton->setImage(platform::imageNamed("UncheckedBox"));
  mLoadedThumbnailHandles.clear();
  // After this bump, appendRecord drops any record that a loader of the earlier generation still
  // hands over.
  ++mShared->generation;
  // The filter is read once per refresh into the shared state that the listing uses.
  mShared->filter = int(defaults().integerForKey(kFilterSetting));
  if (oCollectionView) {
    oCollectionView->deselectAll();
    oCollectionView->reloadData();
  }
  refreshBarButtons();
  // Without a link there is no card to list (the window outlived its connection): no batch, no overlay.
  if (!linkIsConnected()) return;

  std::shared_ptr<Shared> shared = mShared;
  auto refused = std::make_shared<int>(0);
  CommandBlockArray blocks;
  const uint64_t generation = mShared->generation;
  // No loader starts until the new lists are in place.
  shared->downloading = true;
  blocks.push_back(CommandBlock::initWithBlock(
      [shared, refused, generation] {
        // Set again as the block starts: a listing running side by side can clear the flag when it
        // completes, and that must not let a loader start during this listing.
        shared->downloading = true;
        *refused = card_contents::loadThumbnailHandles(*shared, generation).refusedNames;
        return int32_t(1);
      },
      platform::localizedString("DownloadingThumbnails")));
  Command::runCommands(
      std::move(blocks),
      [self = QPointer<CardContentsViewController>(this), shared, refused](int32_t) {
        // Cleared before startThumbnailDownload, which returns at once while the flag is set.
        shared->downloading = false;
        // Names the device sent that cannot be used are told once, counted, rather than one by one.
        if (*refused > 0)
          Utilities::showInfoMessageWithoutWaiting(
              QString::fromStdString(platform::localizedString("SdNamesRefused"))
                  .replace(QStringLiteral("%@"), QString::number(*refused))
                  .toStdString(),
              "");
        if (self) self->startThumbnailDownload();
      },
      view(), nullptr);
}

void CardContentsViewController::startThumbnailDownload() {
  // Returns early while a listing or loader holds the downloading flag, or when the grid already
  // reaches far enough below. Clearing kill keeps an earlier stop request from ending the new
  // loader.
  if (mShared->downloading || isContentPastBottom()) return;
  mShared->downloading = true;
  mShared->kill = false;
  std::shared_ptr<Shared> shared = mShared;
  QPointer<CardContentsViewController> self(this);
  platform::globalQueue().async([shared, self] {
    // Each item is inserted before the next is fetched: the insertion is what tells the loader that enough of
    // the grid lies below the visible part, and a loader running ahead would fill it far past that.
    card_contents::downloadThumbnails(*shared, [self](Record record, uint64_t generation) {
      platform::mainQueue().sync([&] {
        if (self) self->appendRecord(std::move(record), generation);
      });
    });
  });
}

// With wait, the gate is taken and given back at once, so this returns only once the loader has
// let go of the pending lists; the caller blocks until then.
void CardContentsViewController::stopThumbnailDownload(bool wait) {
  mShared->kill = true;
  if (!wait) return;
  mShared->gate.wait();
  mShared->gate.signal();
}

// Only asks: both the thumbnail loop and the download loop stop at their next check, and nothing
// here waits for them.
void CardContentsViewController::requestStop() {
  mShared->kill = true;
  mShared->cancelDownload = true;
}

void CardContentsViewController::stopAllWork() {
  std::shared_ptr<Shared> shared = mShared;
  requestStop();
  // Main-queue blocks the work waits for must be able to run meanwhile; the wait is bounded either way.
  if (platform::isMainThread() && !platform::isRunningMainQueueBlock()) {
    // Off the main thread, or inside a main-queue block, stopAllWork only asks for the stop and
    // does not wait at all.
    platform::runMainUntil(
        [shared] {
          // Stopped means all three hold: the download loop has ended, the gate is free right now
          // (a zero-length try), and no listing or loader is marked. The gate is given back at
          // once.
          if (shared->downloadLoopRunning) return false;
          if (!shared->gate.waitFor(std::chrono::milliseconds(0))) return false;
          shared->gate.signal();
          return !shared->downloading;
        },
        kStopWait);
  }
}

// Stops the work, then bumps the generation so that records still on their way are dropped. It
// empties the grid, and the next viewDidAppear lists the card again.
void CardContentsViewController::forgetContents() {
  requestStop();
  ++mShared->generation;
  mLoadedThumbnailHandles.clear();
  if (oCollectionView) {
    oCollectionView->deselectAll();
    oCollectionView->reloadData();
  }
  refreshBarButtons();
  mNeedsRefresh = true;
}

void CardContentsViewController::appendRecord(Record record, uint64_t generation) {
  // For example, a record fetched for generation 4 that arrives after a refresh made it 5 is
  // dropped.
  if (generation != mShared->generation) return;
  mLoadedThumbnailHandles.push_back(std::move(record));
  const int index = int(mLoadedThumbnailHandles.size()) - 1;
  // One item is inserted rather than the grid reloaded, so the cells already shown and the
  // selection stay as they are.
  if (oCollectionView) oCollectionView->insertItemsAtIndexPaths({platform::IndexPath::forItem(index)});
  // Only kill is set, without waiting, because this runs inside the loader's own hand-over.
  if (isContentPastBottom()) stopThumbnailDownload(false);
}

// True when the grid extends more than kLoadAheadPoints below the bottom of the visible part. For
// a 3000-point grid with a visible rect at y 500 and 600 high, that is 3000 − 1100 = 1900 points.
// With no scroll view the whole height counts, and with no grid it is false.
bool CardContentsViewController::isContentPastBottom() const {
  if (!oCollectionView) return false;
  const double gridHeight = oCollectionView->collectionViewContentSize().height;
  if (!oCollectionView->enclosingScrollView()) return gridHeight > kLoadAheadPoints;
  const platform::Rect visible = oCollectionView->visibleRect();
  return gridHeight - (visible.origin.y + visible.size.height) > kLoadAheadPoints;
}

// Loading resumes once the user scrolls near the end.
void CardContentsViewController::scrollViewDidScroll() {
  if (!isContentPastBottom()) startThumbnailDownload();
}

// Loading also resumes when a resize leaves too little of the grid below the visible part.
void CardContentsViewController::boundsChanged() {
  if (!isContentPastBottom()) startThumbnailDownload();
}

// --- the grid -----------------------------------------------------------------------------------------------

int CardContentsViewController::collectionViewNumberOfItemsInSection(platform::CollectionView*, int) {
  return int(mLoadedThumbnailHandles.size());
}

platform::CollectionViewItem* CardContentsViewController::collectionViewItemForRepresentedObjectAtIndexPath(
    platform::CollectionView* view, const platform::IndexPath& indexPath) {
  // An index outside the list returns the cell without filling it.
  auto* cell = static_cast<ThumbnailViewCell*>(view->makeItemWithIdentifier(kCellIdentifier, indexPath));
  if (!cell || indexPath.item < 0 || indexPath.item >= int(mLoadedThumbnailHandles.size())) return cell;
  const Record& record = mLoadedThumbnailHandles[size_t(indexPath.item)];
  cell->setShowFilename(true);
  cell->setObjectInfo(record.objectInfo);
  cell->setFullImagePath(record.fullImagePath);
  cell->setThumbnailImage(record.image());
  // The selection state is taken from the grid's own set, because a reused cell can carry the
  // state of its last item.
  cell->setSelected(view->selectionIndexPaths().count(indexPath) > 0);
  // Clicks go to itemClicked, which builds the selection itself.
  cell->setClickSelection([self = QPointer<CardContentsViewController>(this)](ThumbnailViewCell& clicked,
                                                                              Qt::KeyboardModifiers modifiers) {
    if (self) self->itemClicked(clicked, modifiers);
  });
  return cell;
}

void CardContentsViewController::itemClicked(ThumbnailViewCell& cell, Qt::KeyboardModifiers modifiers) {
  if (!oCollectionView) return;
  const std::optional<platform::IndexPath> path = oCollectionView->indexPathForItem(&cell);
  if (!path) return;
  const int count = int(mLoadedThumbnailHandles.size());
  if (mSelectionAnchor && *mSelectionAnchor >= count) mSelectionAnchor.reset();  // the list changed under it
  // Ctrl or Meta adds to the selection.
  const bool adding = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  platform::IndexPathSet selection;
  // Shift with an anchor selects the range from the anchor to the clicked item, inclusive, and
  // leaves the anchor where it is: anchor 2 and a click on 6 select 2 through 6. With Ctrl or Meta
  // as well, the range is added to the selection. Shift with no anchor acts as a plain or adding
  // click.
  if ((modifiers & Qt::ShiftModifier) && mSelectionAnchor) {
    if (adding) selection = oCollectionView->selectionIndexPaths();
    const int from = std::min(*mSelectionAnchor, path->item), to = std::max(*mSelectionAnchor, path->item);
    for (int i = from; i <= to; ++i) selection.insert(platform::IndexPath::forItem(i));
  } else if (adding) {
    selection = oCollectionView->selectionIndexPaths();
    // Toggles the item: erase returns zero when the item was not selected, and then it is added.
    if (!selection.erase(*path)) selection.insert(*path);
    mSelectionAnchor = path->item;
  } else {
    selection = {*path};
    mSelectionAnchor = path->item;
  }
  oCollectionView->setSelectionIndexPaths(selection);
  // The bar buttons are refreshed here directly, not through the selection events.
  refreshBarButtons();
}

void CardContentsViewController::collectionViewDidSelectItemsAtIndexPaths(platform::CollectionView*,
                                                                          const platform::IndexPathSet& paths) {
  // A key's move (the grid's own): a Shift-click extends from the item it moved to.
  if (paths.size() == 1) mSelectionAnchor = paths.begin()->item;
  refreshBarButtons();
}

void CardContentsViewController::collectionViewDidDeselectItemsAtIndexPaths(platform::CollectionView*,
                                                                            const platform::IndexPathSet&) {
  refreshBarButtons();
}

void CardContentsViewController::refreshBarButtons() {
  // Delete needs a selection and a source other than the cache. Share needs only a selection, and
  // any selection makes sure the download alert is being built ahead.
  const bool any = oCollectionView && !oCollectionView->selectionIndexPaths().empty();
  if (oDeleteBarButton) oDeleteBarButton->setEnabled(any && mShared->source != kSourceCache);
  if (oShareBarButton) oShareBarButton->setEnabled(any);
  if (any) prepareDownloadAlertSoon();
}

void CardContentsViewController::refreshFilterButton() {
  const int filter = int(defaults().integerForKey(kFilterSetting));
  // A stored value that matches no button leaves every button off.
  const std::pair<SYFlatButton*, int> buttons[] = {
      {oFilterAllButton, kFilterAll}, {oFilterJpgButton, kFilterJpeg}, {oFilterRawButton, kFilterRaw}, {oFilterMovButton, kFilterMovie}};
  for (const auto& [button, value] : buttons)
    if (button) button->setState(filter == value ? 1 : 0);
}

std::vector<PtpObjectInfoStruct> CardContentsViewController::getSelectedImageObjects() const {
  // Returns copies, in the order of the grid's selection set. Indices outside the list are
  // skipped, and so are items without an object.
  std::vector<PtpObjectInfoStruct> out;
  if (!oCollectionView) return out;
  for (const platform::IndexPath& path : oCollectionView->selectionIndexPaths()) {
    if (path.item < 0 || path.item >= int(mLoadedThumbnailHandles.size())) continue;
    const Record& record = mLoadedThumbnailHandles[size_t(path.item)];
    if (record.objectInfo) out.push_back(*record.objectInfo->origObjectInfo());
  }
  return out;
}

std::vector<std::string> CardContentsViewController::getSelectedImagePaths() const {
  std::vector<std::string> out;
  if (!oCollectionView) return out;
  // Unlike getSelectedImageObjects, this includes every item in range, even those without an
  // object.
  for (const platform::IndexPath& path : oCollectionView->selectionIndexPaths())
    if (path.item >= 0 && path.item < int(mLoadedThumbnailHandles.size()))
      out.push_back(mLoadedThumbnailHandles[size_t(path.item)].fullImagePath);
  return out;
}

// --- actions ------------------------------------------------------------------------------------------------

void CardContentsViewController::filterButtonAction(QObject* sender) {
  // Any other sender, the All button or a null one, gives kFilterAll.
  int filter = kFilterAll;
  if (sender && sender == oFilterJpgButton) filter = kFilterJpeg;
  else if (sender && sender == oFilterRawButton) filter = kFilterRaw;
  else if (sender && sender == oFilterMovButton) filter = kFilterMovie;
  filterButtonSelected(filter);
}

void CardContentsViewController::filterButtonSelected(int filter) {
  // The buttons change at once, while the list follows after the loader has let go.
  defaults().setInteger(filter, kFilterSetting);
  refreshFilterButton();
  // The loader is waited for off the main thread, so the window stays responsive while its last item finishes.
  std::shared_ptr<Shared> shared = mShared;
  shared->kill = true;
  QPointer<CardContentsViewController> self(this);
  platform::globalQueue().async([shared, self] {
    // Taking the gate and giving it back at once waits until the loader has let go of the pending
    // lists.
    shared->gate.wait();
    shared->gate.signal();
    platform::mainQueue().async([self] {
      if (!self) return;
      self->refreshThumbnails();
      self->refreshFilterButton();
    });
  });
}

void CardContentsViewController::sourceSwitchToggled(ITSwitch* sender) {
  // A null sender counts as unchecked. Picking the source already shown does nothing.
  const int source = (sender ? sender->checked() : false) ? mOnSource : mOffSource;
  if (source == mShared->source) return;
  std::shared_ptr<Shared> shared = mShared;
  QPointer<CardContentsViewController> self(this);
  shared->kill = true;
  platform::globalQueue().async([shared, self, source] {
    shared->gate.wait();
    // The source changes while the gate is held, so no loader reads it halfway through a change.
    shared->source = source;
    shared->gate.signal();
    platform::mainQueue().async([self] {
      if (self) self->refreshThumbnails();
    });
  });
}

void CardContentsViewController::selectAll(SYFlatButton* sender) {
  // Toggles between selecting every loaded item and none.
  const bool selectIt = !mIsAllSelected;
  std::shared_ptr<Shared> shared = mShared;
  QPointer<CardContentsViewController> self(this);
  QPointer<SYFlatButton> button(sender);
  shared->kill = true;
  platform::globalQueue().async([shared, self, button, selectIt] {
    // The gate is held across the main-queue block, so no loader touches the pending lists while
    // the grid's selection changes.
    shared->gate.wait();
    platform::mainQueue().async([shared, self, button, selectIt] {
      // With an empty grid nothing is selected, yet the flag and the button's picture still flip
      // below.
      if (self && self->oCollectionView && !self->mLoadedThumbnailHandles.empty()) {
        if (selectIt) self->oCollectionView->selectAll();
        else self->oCollectionView->deselectAll();
      }
      // The gate is given back even when the controller is gone, before the loader is started
      // again.
      shared->gate.signal();
      if (!self) return;
      self->refreshBarButtons();
      self->startThumbnailDownload();
      if (button) button->setImage(platform::imageNamed(selectIt ? "CheckedBox" : "UncheckedBox"));
      self->mIsAllSelected = selectIt;
    });
  });
}
