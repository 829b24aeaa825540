/*
 * Keeps the camera window's strip as a vector of records that is the collection view's only data:
 * each thumbnail is decoded and shrunk on the main thread, appended, inserted at the end and
 * scrolled into view. Removal and selection look for the newest record that matches an object
 * record, by handle or, for name-only objects, by file name. Selection goes through the same
 * handler as a click, so the border, the remembered index mSelectedIndex and the delegate stay in
 * step, and every removal adjusts that index. Calls from other threads move to the main queue,
 * guarded by the shared mAlive flag that the destructor clears.
 */
#include "app/viewing/thumbnail_strip_controller.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <limits>

#include "app/viewing/thumbnail_view_cell.h"
#include "engine/store/object_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/imaging/bounded_image_decode.h"
#include "session/ptp_object_info_class.h"

namespace {

using Cell = ThumbnailViewCell;

// The removal rule: by handle, except that two objects known only by name match by name.
bool deleteMatches(const PtpObjectInfoStruct& given, const PtpObjectInfoStruct& item) {
  // The name decides only when both sides lack a handle, so deleting by name never removes a
  // camera object that happens to share the name.
  if (given.objectId == kObjectIdByName && item.objectId == kObjectIdByName)
    return Cell::fileNameBytes(given) == Cell::fileNameBytes(item);
  return given.objectId == item.objectId;
}

// The selection rule: a name-only object finds an item of that name, any other one the item of its handle; of two
// pictures there (a card swapped, its numbering begun again), the one whose record does not tell it is another.
bool selectMatches(const PtpObjectInfoStruct& given, const PtpObjectInfoStruct& item) {
  // A name-only request compares names against every item, camera objects included; a request with
  // a handle compares handles only, whatever the names.
  if (given.objectId == kObjectIdByName ? Cell::fileNameBytes(given) != Cell::fileNameBytes(item)
                                        : given.objectId != item.objectId)
    return false;
  return objCacheIdentitiesAgree(given, item);
}

// The strip's item of this picture, the latest first: an earlier item under its handle or name is an earlier picture.
template <typename Records, typename Match>
auto latestMatching(Records& records, const PtpObjectInfoStruct& given, Match match) {
  // Searches from the back so the newest match wins, since an earlier item under the same handle
  // or name is an earlier picture.
  const auto found = std::find_if(records.rbegin(), records.rend(),
                                  [&](const auto& r) { return match(given, *r.objectInfo->origObjectInfo()); });
  // For a reverse iterator r, std::next(r).base() points at the same element: a match at the last
  // record gives rbegin, and next(rbegin).base() is end() - 1, that record.
  return found == records.rend() ? records.end() : std::next(found).base();
}

}  // namespace

MainThumbnailController::MainThumbnailController(platform::CollectionView* collectionView,
                                                 ThumbnailControllerDelegate* delegate)
    : mCollectionView(collectionView), mDelegate(delegate) {
  // Without a view the controller still keeps records and answers the state queries; the members
  // below check mCollectionView, which QPointer nulls when the view is deleted, before touching
  // it.
  if (mCollectionView) {
    mCollectionView->registerClass([] { return std::make_unique<ThumbnailViewCell>(); }, ThumbnailViewCell::kIdentifier);
    mCollectionView->setSelectable(true);
    mCollectionView->setAllowsMultipleSelection(false);
    // A layout from the interface file replaces the view's own; without an item size there, the
    // layout the caller set (such as stripLayout) stays.
    if (auto layout = layoutFromInterface(mCollectionView->enclosingScrollView()))
      mCollectionView->setCollectionViewLayout(*layout);
    // Set before reloadData so that the reload asks this controller for its count and items.
    mCollectionView->setDataSource(this);
    mCollectionView->setDelegate(this);
    mCollectionView->reloadData();
  }
  auto& center = platform::NotificationCenter::defaultCenter();
  // The closures capture this raw, so only the weak reference to mAlive keeps a notification that
  // arrives during or after destruction from calling into the controller.
  std::weak_ptr<bool> alive = mAlive;
  // Stepping is main-thread work, wherever the request was posted.
  auto onMain = [this, alive](void (MainThumbnailController::*fn)()) {
    auto run = [this, alive, fn] {
      if (auto a = alive.lock(); a && *a) (this->*fn)();
    };
    if (platform::isMainThread()) run();
    else platform::mainQueue().async(run);
  };
  mObservers.push_back(center.addObserverForName(kShowNextImageNotification, nullptr, [onMain](const auto&) {
    onMain(&MainThumbnailController::selectNextThumbnail);
  }));
  mObservers.push_back(center.addObserverForName(kShowPreviousImageNotification, nullptr, [onMain](const auto&) {
    onMain(&MainThumbnailController::selectPreviousThumbnail);
  }));
}

// Queued closures that run after this find the flag false or the pointer expired and do nothing.
// The view is detached only if it still points here, so a view handed to another source keeps it.
MainThumbnailController::~MainThumbnailController() {
  *mAlive = false;
  for (const auto& token : mObservers) platform::NotificationCenter::defaultCenter().removeObserver(token);
  if (mCollectionView) {
    if (mCollectionView->dataSource() == this) mCollectionView->setDataSource(nullptr);
    if (mCollectionView->delegate() == this) mCollectionView->setDelegate(nullptr);
  }
}

platform::CollectionViewFlowLayout MainThumbnailController::stripLayout() {
  platform::CollectionViewFlowLayout layout;
  layout.itemSize = platform::Size{120, 120};
  layout.minimumInteritemSpacing = 8;
  layout.minimumLineSpacing = 8;
  layout.sectionInset = platform::EdgeInsets{8, 8, 8, 8};
  layout.scrollDirection = platform::ScrollDirection::Horizontal;
  return layout;
}

std::optional<platform::CollectionViewFlowLayout> MainThumbnailController::layoutFromInterface(
    const QWidget* scrollView) {
  if (!scrollView) return std::nullopt;
  // An absent or non-size property converts to an invalid QSize, so a missing "itemSize" and one
  // with a zero side both give no layout.
  const QSize item = scrollView->property("itemSize").toSize();
  if (!item.isValid() || item.isEmpty()) return std::nullopt;
  platform::CollectionViewFlowLayout layout;
  layout.itemSize = platform::Size{double(item.width()), double(item.height())};
  const QVariant spacing = scrollView->property("itemSpacing");
  // A missing spacing means no gap and a negative one is clamped to 0; the one value serves
  // between items, between lines and as all four insets, e.g. itemSpacing 4 gives 4 everywhere.
  const double gap = spacing.isValid() ? std::max(0.0, spacing.toDouble()) : 0.0;
  layout.minimumInteritemSpacing = gap;
  layout.minimumLineSpacing = gap;
  layout.sectionInset = platform::EdgeInsets{gap, gap, gap, gap};
  // An absent "scrollsSideways" converts to false and gives a vertical layout.
  layout.scrollDirection = scrollView->property("scrollsSideways").toBool() ? platform::ScrollDirection::Horizontal
                                                                          : platform::ScrollDirection::Vertical;
  return layout;
}

QImage MainThumbnailController::decodeThumbnail(const uint8_t* data, size_t size) {
  // A null image stands for every refusal: no bytes, a null pointer, or more bytes than an int can
  // count.
  if (!data || size == 0 || size > size_t(std::numeric_limits<int>::max())) return {};
  // fromRawData does not copy: the caller's bytes are read in place and must last for this call.
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The item turns the picture by the object's orientation; the file's own turn would make it twice.
  reader.setAutoTransform(false);
  // The size comes from the header, before any pixel is decoded.
  const QSize full = reader.size();
  // Thumbnails are decoded on the main thread: a header claiming a huge picture is refused before any decoding.
  if (!platform::imageSizeWithin(full, kThumbnailSourceMaxPixels)) return {};
  if ((full.width() > kThumbnailSide || full.height() > kThumbnailSide))
    reader.setScaledSize(full.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio).expandedTo({1, 1}));
  QImage image = reader.read();
  if (image.isNull()) return {};
  // A reader that cannot scale while decoding hands back the whole picture: it is scaled here.
  if (image.width() > kThumbnailSide || image.height() > kThumbnailSide)
    image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Opaque pictures take three bytes a pixel instead of four.
  return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                 : image.convertToFormat(QImage::Format_RGB888);
}

void MainThumbnailController::addThumnailImage(const std::vector<uint8_t>& data,
                                               std::shared_ptr<const PtpObjectInfoClass> object) {
  // Off the main thread the bytes and object are copied into a closure and the call is repeated on
  // the main queue; it returns at once, so the caller never learns whether the thumbnail was kept.
  if (!platform::isMainThread()) {
    std::weak_ptr<bool> alive = mAlive;
    platform::mainQueue().async([this, alive, data, object] {
      if (auto a = alive.lock(); a && *a) addThumnailImage(data, object);
    });
    return;
  }
  if (data.empty() || !object) return;
  QImage image = decodeThumbnail(data.data(), data.size());
  if (image.isNull()) return;
  appendDecoded(std::move(image), std::move(object));
}

void MainThumbnailController::appendDecoded(QImage image, std::shared_ptr<const PtpObjectInfoClass> object) {
  // Taken from the last list given to setImagesNotSaved, so a thumbnail that arrives after its
  // picture failed to save is marked from the start.
  const bool notSaved = waitsToBeSaved(*object);
  mThumbnails.push_back({std::move(image), std::move(object), 0, notSaved});
  if (!mCollectionView) return;
  // The record is already appended, so the count the data source reports includes the item being
  // inserted at count() - 1.
  const platform::IndexPath path = platform::IndexPath::forItem(count() - 1);
  mCollectionView->insertItemsAtIndexPaths({path});
  mCollectionView->scrollToItemsAtIndexPaths({path}, platform::ScrollPosition::Right);
}

void MainThumbnailController::deleteThumbnail(const PtpObjectInfoStruct& record) {
  if (mThumbnails.empty()) return;
  // The first pass also asks that the identities agree, so among several items under one handle
  // the same picture is preferred; only if none agrees does the second pass take the newest match
  // by handle or name alone.
  auto it = latestMatching(mThumbnails, record, [](const PtpObjectInfoStruct& given, const PtpObjectInfoStruct& item) {
    return deleteMatches(given, item) && objCacheIdentitiesAgree(given, item);
  });
  if (it == mThumbnails.end()) it = latestMatching(mThumbnails, record, deleteMatches);
  if (it == mThumbnails.end() || !platform::isMainThread()) return;
  // The position is taken before erase invalidates the iterator.
  const int index = int(it - mThumbnails.begin());
  mThumbnails.erase(it);
  // With item 2 selected, removing item 0 makes the remembered index 1, still the same picture;
  // removing item 2 clears it; removing item 3 leaves it at 2.
  if (mSelectedIndex) {
    if (*mSelectedIndex == index) mSelectedIndex.reset();
    // The remembered position follows its picture, as the collection view's own selection does.
    else if (*mSelectedIndex > index) --*mSelectedIndex;
  }
  // The model is erased first so the count agrees with the view's when it deletes the item.
  if (mCollectionView) mCollectionView->deleteItemsAtIndexPaths({platform::IndexPath::forItem(index)});
}

bool MainThumbnailController::selectThumbnail(std::shared_ptr<const PtpObjectInfoClass> object) {
  if (!platform::isMainThread()) {
    bool result = false;
    std::weak_ptr<bool> alive = mAlive;
    // sync blocks the caller until the main queue has run the closure, which is why result can be
    // captured by reference and returned; if the controller is already going, the result stays
    // false.
    platform::mainQueue().sync([&] {
      if (auto a = alive.lock(); a && *a) result = selectOnMain(object);
    });
    return result;
  }
  return selectOnMain(object);
}

bool MainThumbnailController::selectOnMain(const std::shared_ptr<const PtpObjectInfoClass>& object) {
  if (mThumbnails.empty() || !object) return false;
  const PtpObjectInfoStruct& given = *object->origObjectInfo();
  auto it = latestMatching(mThumbnails, given, selectMatches);
  if (it == mThumbnails.end()) return false;
  const platform::IndexPath path = platform::IndexPath::forItem(int(it - mThumbnails.begin()));
  if (mCollectionView) {
    if (mSelectedIndex) mCollectionView->setSelectionIndexPaths({});
    mCollectionView->setSelectionIndexPaths({path});
    mCollectionView->scrollToItemsAtIndexPaths({path}, platform::ScrollPosition::Right);
  }
  // Called by hand so that the border, the remembered index and the delegate change as on a click.
  // It works without a view, and selecting the same object twice tells the delegate twice.
  collectionViewDidSelectItemsAtIndexPaths(mCollectionView, {path});
  return true;
}

void MainThumbnailController::selectNextThumbnail() { step(+1); }
void MainThumbnailController::selectPreviousThumbnail() { step(-1); }

void MainThumbnailController::step(int delta) {
  // After the selected item is removed no position is remembered, so next and previous do nothing
  // until something is selected again.
  if (!mCollectionView || mCollectionView->window() == mCollectionView || !mSelectedIndex) return;
  const int next = *mSelectedIndex + delta;
  // No wrap-around: from the last of three items, +1 gives 3 and is ignored.
  if (next < 0 || next >= count()) return;
  const platform::IndexPath path = platform::IndexPath::forItem(next);
  mCollectionView->setSelectionIndexPaths({path});
  mCollectionView->scrollToItemsAtIndexPaths({path}, platform::ScrollPosition::Right);
  collectionViewDidSelectItemsAtIndexPaths(mCollectionView, {path});
}

void MainThumbnailController::clearSelection() {
  // Returns early when the view shows no selection, so a position whose border a second click took
  // away stays remembered.
  if (!mCollectionView || mCollectionView->selectionIndexPaths().empty()) return;
  mSelectedIndex.reset();
  mCollectionView->deselectAll();
  // Every item is rebuilt, and the data source now finds no remembered position, so no border
  // remains.
  mCollectionView->reloadData();
}

bool MainThumbnailController::waitsToBeSaved(const PtpObjectInfoClass& object) const {
  const PtpObjectInfoStruct& record = *object.origObjectInfo();
  return std::any_of(mNotSaved.begin(), mNotSaved.end(),
                     [&](const PtpObjectInfoStruct& r) { return objCacheSameObject(r, record); });
}

void MainThumbnailController::setImagesNotSaved(std::vector<PtpObjectInfoStruct> records) {
  mNotSaved = std::move(records);
  // Every record is checked again, not only those named, so an item whose picture has landed loses
  // its mark once the list no longer holds it.
  for (size_t i = 0; i < mThumbnails.size(); ++i) {
    Record& record = mThumbnails[i];
    const bool notSaved = waitsToBeSaved(*record.objectInfo);
    if (notSaved == record.notSaved) continue;
    record.notSaved = notSaved;
    // An item out of sight takes it when it is made.
    if (!mCollectionView) continue;
    if (auto* cell = dynamic_cast<ThumbnailViewCell*>(mCollectionView->itemAtIndexPath(platform::IndexPath::forItem(int(i)))))
      cell->setNotSaved(notSaved);
  }
}

void MainThumbnailController::setRating(const PtpObjectInfoClass& object, int64_t rating) {
  for (size_t i = 0; i < mThumbnails.size(); ++i) {
    // Uses the selection rule but stops at the first, oldest, match, where selection takes the
    // newest.
    if (!selectMatches(*object.origObjectInfo(), *mThumbnails[i].objectInfo->origObjectInfo())) continue;
    mThumbnails[i].imageRating = rating;
    // The rating is stored as given; the reloaded cell decides what to show for it.
    if (mCollectionView) mCollectionView->reloadItemsAtIndexPaths({platform::IndexPath::forItem(int(i))});
    return;
  }
}

std::shared_ptr<const PtpObjectInfoClass> MainThumbnailController::objectAt(int index) const {
  // Out-of-range indices give nullptr rather than failing.
  return index >= 0 && index < count() ? mThumbnails[size_t(index)].objectInfo : nullptr;
}

const QImage& MainThumbnailController::imageAt(int index) const {
  // The static empty image lets an out-of-range index still return a reference.
  static const QImage none;
  return index >= 0 && index < count() ? mThumbnails[size_t(index)].image : none;
}

int MainThumbnailController::collectionViewNumberOfItemsInSection(platform::CollectionView*, int section) {
  // The strip has one section; any other is empty.
  return section == 0 ? count() : 0;
}

platform::CollectionViewItem* MainThumbnailController::collectionViewItemForRepresentedObjectAtIndexPath(
    platform::CollectionView* view, const platform::IndexPath& indexPath) {
  if (indexPath.item < 0 || indexPath.item >= count()) return nullptr;
  auto* cell = dynamic_cast<ThumbnailViewCell*>(view->makeItemWithIdentifier(ThumbnailViewCell::kIdentifier, indexPath));
  if (!cell) return nullptr;
  const Record& record = mThumbnails[size_t(indexPath.item)];
  // Every property is set on each request because the view reuses items, and a reused cell would
  // otherwise keep the previous record's picture, rating or mark.
  cell->setShowFilename(true);
  cell->setObjectInfo(record.objectInfo);
  cell->setThumbnailImage(record.image);
  cell->setRating(record.imageRating);
  cell->setNotSaved(record.notSaved);
  // The border follows the remembered position, not the view's selection.
  cell->setSelected(mSelectedIndex && *mSelectedIndex == indexPath.item);
  return cell;
}

platform::IndexPathSet MainThumbnailController::collectionViewShouldSelectItemsAtIndexPaths(
    platform::CollectionView* view, const platform::IndexPathSet& proposed) {
  // Only the first proposed path is allowed, which keeps single selection. A click on an item
  // already selected gets an empty set, so no did-select follows; the view then drops its
  // selection while mSelectedIndex keeps its value.
  if (proposed.empty()) return {};
  const platform::IndexPath first = *proposed.begin();
  if (view && view->selectionIndexPaths().count(first)) return {};
  return {first};
}

void MainThumbnailController::setCellSelected(int index, bool selected) {
  if (!mCollectionView) return;
  if (auto* item = mCollectionView->itemAtIndexPath(platform::IndexPath::forItem(index))) item->setSelected(selected);
}

void MainThumbnailController::collectionViewDidSelectItemsAtIndexPaths(platform::CollectionView*,
                                                                       const platform::IndexPathSet& indexPaths) {
  if (indexPaths.empty()) return;
  // Only the first path is used; the rule above lets at most one through from the view.
  const int index = indexPaths.begin()->item;
  // Old first, then new: the same item selected again keeps its border.
  if (mSelectedIndex) setCellSelected(*mSelectedIndex, false);
  setCellSelected(index, true);
  mSelectedIndex = index;
  // The index is remembered even when out of range, but the delegate hears only of an existing
  // item.
  if (mDelegate && index >= 0 && index < count()) mDelegate->thumbnailSelected(mThumbnails[size_t(index)].objectInfo);
}
