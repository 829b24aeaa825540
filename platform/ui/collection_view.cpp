/*
 * Lays items out as a flow grid and makes them through a data source and a reuse pool per
 * identifier. Only the items near the visible part are kept alive. recount reads the counts from
 * the data source, computeMetrics turns them and the layout into section offsets, and relayout
 * sizes the view inside its clip view and calls tile. tile compares the wanted paths with
 * visible_, recycles the rest, and claims new items from handedOut_, where makeItemWithIdentifier
 * parks each item it hands out. placeItem sets frames, animating moves and fade-ins, and deleted
 * items wait in disappearing_ while they fade out. Selection is a set of index paths, pushed to
 * the visible items by applySelectionToVisibleItems.
 */
#include "platform/ui/collection_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/system_log.h"
#include "platform/ui/view.h"
#include "platform/ui/view_geometry.h"

namespace platform {

namespace {

// Rounds each component on its own, so x 10.5 with width 49.4 becomes 11 and 49, and the right
// edge can land one pixel away from the rounded x + width.
QRect qtRect(const Rect& r) {
  return {int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())), int(std::lround(r.height()))};
}

// Component-wise linear mix: p 0 gives a and p 1 gives b; an x going from 0 to 100 is 25 at p
// 0.25.
Rect lerp(const Rect& a, const Rect& b, double p) {
  auto mix = [p](double x, double y) { return x + (y - x) * p; };
  return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

}  // namespace

// --- items ---

// Hands the presses on an item's view to the item, and its size changes to viewDidLayout.
class CollectionViewItem::ViewWatcher : public QObject {
 public:
  // item_ is not owned; the watcher sits in the item's watcher_, so it never outlives the item.
  explicit ViewWatcher(CollectionViewItem* item) : item_(item) {}
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons return false, so the view still receives them.
        if (mouse->button() != Qt::LeftButton) return false;
        // The press is the item's, and the keyboard goes to its collection view, as a press beside the items does.
        if (CollectionView* grid = item_->collectionView(); grid && grid->focusPolicy() & Qt::ClickFocus)
          grid->setFocus(Qt::MouseFocusReason);
        // A double click passes 2; the default mouseDown ignores it, so only the first press of a
        // double click selects.
        item_->mouseDown(mouse, event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
        // Consuming the press keeps it from reaching the view and from propagating to the
        // collection view's mousePressEvent, which would clear the selection.
        return true;
      }
      // Not consumed: the filter runs before the view's own resize handling, which still happens.
      case QEvent::Resize: item_->viewDidLayout(); return false;
      default: return false;
    }
  }

 private:
  CollectionViewItem* item_;
};

CollectionViewItem::CollectionViewItem() = default;

// The animation's callbacks hold this item's pointer, so it is cancelled first. The view is
// unhooked from the watcher and the responder chain before it is deleted; view_ is a QPointer, so
// a view already deleted elsewhere is skipped.
CollectionViewItem::~CollectionViewItem() {
  if (animation_) Animator::shared().cancel(animation_);
  if (view_) {
    view_->removeEventFilter(watcher_.get());
    setViewResponder(view_, nullptr);
    delete view_;
  }
}

QWidget* CollectionViewItem::view() {
  // An override of loadView may not call setView; the second check falls back to a plain View, so
  // this never returns null.
  if (!view_) loadView();
  if (!view_) setView(new View());
  return view_;
}

void CollectionViewItem::loadView() { setView(new View()); }

// Giving the same view again returns early, so the current view is not deleted; any other view
// replaces and deletes the old one.
void CollectionViewItem::setView(QWidget* view) {
  if (view_ == view) return;
  if (view_) {
    view_->removeEventFilter(watcher_.get());
    setViewResponder(view_, nullptr);
    delete view_;
  }
  view_ = view;
  if (!view_) return;
  // One watcher is made lazily and reused for every view the item gets.
  if (!watcher_) watcher_ = std::make_unique<ViewWatcher>(this);
  view_->installEventFilter(watcher_.get());
  setViewResponder(view_, this);
  // For an item that already belongs to a collection view; a new item's view is parented by
  // makeItemWithIdentifier instead.
  if (collectionView_) view_->setParent(collectionView_);
}

void CollectionViewItem::mouseDown(QMouseEvent* event, int clickCount) {
  // indexPathForItem only finds items in visible_, so an item that is fading out or pooled selects
  // nothing.
  if (clickCount != 1 || !collectionView_) return;
  if (auto path = collectionView_->indexPathForItem(this)) {
    collectionView_->userClickedItemAtIndexPath(*path, event->modifiers());
  }
}

// --- collection view ---

CollectionView::CollectionView(QWidget* parent) : QWidget(parent) { setFlipped(this, true); }

CollectionView::~CollectionView() {
  // Animations still running call back into the view: end them while it is whole, then drop the items.
  for (auto& [path, item] : visible_) {
    // exchange zeroes the id, so the item's own destructor does not cancel it a second time.
    if (item->animation_) Animator::shared().cancel(std::exchange(item->animation_, 0));
  }
  // Moved out first: if a cancel runs a done callback, finishDisappearing searches an empty list
  // and returns instead of recycling into the pool during destruction.
  auto leaving = std::move(disappearing_);
  for (auto& item : leaving) {
    if (item->animation_) Animator::shared().cancel(std::exchange(item->animation_, 0));
  }
}

void CollectionView::setCollectionViewLayout(const CollectionViewFlowLayout& layout) {
  layout_ = layout;
  // A new layout recomputes the metrics and retiles without animation.
  relayout(false);
}

void CollectionView::registerClass(ItemFactory factory, const std::string& identifier) {
  // Registering an identifier again replaces its factory.
  factories_[identifier] = std::move(factory);
}

CollectionViewItem* CollectionView::makeItemWithIdentifier(const std::string& identifier, const IndexPath&) {
  std::unique_ptr<CollectionViewItem> item;
  // Pooled items are taken last-in first-out and keep the collectionView_ and identifier_ they got
  // when they were made; the indexPath argument plays no part.
  auto& pool = reusePool_[identifier];
  if (!pool.empty()) {
    item = std::move(pool.back());
    pool.pop_back();
    item->prepareForReuse();
  } else {
    auto factory = factories_.find(identifier);
    if (factory == factories_.end() || !factory->second) {
      systemLog("collection view: no item class for \"" + identifier + "\"", LogLevel::Error);
      return nullptr;
    }
    item = factory->second();
    // A factory that returns null yields null without the error log.
    if (!item) return nullptr;
    item->collectionView_ = this;
    item->identifier_ = identifier;
    // view() loads the view on first use, so every new item comes with a view parented here.
    item->view()->setParent(this);
  }
  CollectionViewItem* raw = item.get();
  // Ownership stays with the collection view: tile moves the item into visible_ if the data source
  // returns it, or back to the pool.
  handedOut_.push_back(std::move(item));
  return raw;
}

CollectionViewItem* CollectionView::itemAtIndexPath(const IndexPath& indexPath) const {
  auto it = visible_.find(indexPath);
  // Only items in visible_; items that are pooled, handed out or disappearing give null.
  return it == visible_.end() ? nullptr : it->second.get();
}

std::optional<IndexPath> CollectionView::indexPathForItem(const CollectionViewItem* item) const {
  // A linear search over the visible items.
  for (const auto& [path, visible] : visible_) {
    if (visible.get() == item) return path;
  }
  return std::nullopt;
}

std::vector<CollectionViewItem*> CollectionView::visibleItems() const {
  std::vector<CollectionViewItem*> items;
  for (const auto& [path, item] : visible_) items.push_back(item.get());
  return items;
}

IndexPathSet CollectionView::indexPathsForVisibleItems() const {
  IndexPathSet paths;
  for (const auto& [path, item] : visible_) paths.insert(path);
  return paths;
}

int CollectionView::numberOfItemsInSection(int section) const {
  // A negative or out-of-range section counts as 0 items.
  return section >= 0 && section < int(counts_.size()) ? counts_[section] : 0;
}

// --- geometry ---

ScrollView* CollectionView::enclosingScrollView() const {
  auto* clip = dynamic_cast<ClipView*>(parentWidget());
  // Expects the layout ScrollView → ClipView → this view.
  return clip ? dynamic_cast<ScrollView*>(clip->parentWidget()) : nullptr;
}

Rect CollectionView::visibleRect() const {
  // The clip view's bounds: its origin is the scroll offset, in this view's coordinates.
  if (auto* clip = dynamic_cast<ClipView*>(parentWidget())) return clip->bounds();
  return {0, 0, double(width()), double(height())};
}

void CollectionView::computeMetrics() {
  const bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
  const EdgeInsets& in = layout_.sectionInset;
  const Size item = layout_.itemSize;
  // The clip size is used, not the view's own size, because relayout sizes the view from the
  // content these metrics give.
  const QSize shown = dynamic_cast<ClipView*>(parentWidget()) ? static_cast<ClipView*>(parentWidget())->clipSize()
                                                               : size();
  const double across = vertical ? shown.width() - in.left - in.right : shown.height() - in.top - in.bottom;
  const double itemAcross = vertical ? item.width : item.height;
  const double itemAlong = vertical ? item.height : item.width;
  // One spacing is added above the division because n items need only n−1 gaps: with width 330,
  // items 50 wide, spacing 10 and no insets, (330+10)/(50+10) = 5.67 gives 5 per line. It is at
  // least 1, even when one item is wider than what shows.
  const int perLine = std::max(
      1, int(std::floor((across + layout_.minimumInteritemSpacing) / (itemAcross + layout_.minimumInteritemSpacing))));
  metrics_.clear();
  double start = 0;
  for (int count : counts_) {
    SectionMetrics m;
    m.count = count;
    m.perLine = perLine;
    m.start = start;
    // Ceiling division: 12 items at 5 per line make 3 lines, 150 + 2·10 = 170 long plus insets. An
    // empty section has 0 lines and is only its insets long.
    const int lines = (count + perLine - 1) / perLine;
    m.length = (vertical ? in.top + in.bottom : in.left + in.right) + lines * itemAlong +
               std::max(0, lines - 1) * layout_.minimumLineSpacing;
    // Sections stack one after another along the scroll direction.
    start += m.length;
    metrics_.push_back(m);
  }
}

Size CollectionView::collectionViewContentSize() const {
  const bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
  const EdgeInsets& in = layout_.sectionInset;
  double along = 0;
  int widest = 0;
  for (const SectionMetrics& m : metrics_) {
    along += m.length;
    // A line counts only the items it really has: a section of 3 with perLine 5 adds 3, so the
    // across size shrinks to fit a short last section.
    widest = std::max(widest, std::min(m.count, m.perLine));
  }
  const double itemAcross = vertical ? layout_.itemSize.width : layout_.itemSize.height;
  // Widest 5 of 50 with spacing 10 gives 290 plus insets; with no sections it is the insets alone.
  const double across = widest * itemAcross + std::max(0, widest - 1) * layout_.minimumInteritemSpacing +
                        (vertical ? in.left + in.right : in.top + in.bottom);
  return vertical ? Size{across, along} : Size{along, across};
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& p) const {
  // A path outside the counted sections or items gives an empty Rect, which
  // scrollToItemsAtIndexPaths skips.
  if (p.section < 0 || p.section >= int(metrics_.size())) return {};
  const SectionMetrics& m = metrics_[p.section];
  if (p.item < 0 || p.item >= m.count) return {};
  const int line = p.item / m.perLine, slot = p.item % m.perLine;
  const EdgeInsets& in = layout_.sectionInset;
  const Size s = layout_.itemSize;
  if (layout_.scrollDirection == ScrollDirection::Vertical) {
    return {in.left + slot * (s.width + layout_.minimumInteritemSpacing),
            m.start + in.top + line * (s.height + layout_.minimumLineSpacing), s.width, s.height};
  }
  // Horizontally lines run along x and slots along y.
  return {m.start + in.left + line * (s.width + layout_.minimumLineSpacing),
          in.top + slot * (s.height + layout_.minimumInteritemSpacing), s.width, s.height};
}

// Only the scroll direction is tested: every slot of each overlapping line is included, whatever
// its position across.
IndexPathSet CollectionView::indexPathsInRect(const Rect& rect) const {
  IndexPathSet paths;
  const bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
  const double lo = vertical ? rect.minY() : rect.minX();
  const double hi = vertical ? rect.maxY() : rect.maxX();
  const double lead = vertical ? layout_.sectionInset.top : layout_.sectionInset.left;
  const double pitch = (vertical ? layout_.itemSize.height : layout_.itemSize.width) + layout_.minimumLineSpacing;
  for (int s = 0; s < int(metrics_.size()); ++s) {
    const SectionMetrics& m = metrics_[s];
    // Sections that do not overlap are skipped; one that only touches the rect at an edge counts
    // as not overlapping.
    if (m.count == 0 || m.start + m.length <= lo || m.start >= hi) continue;
    const int lines = (m.count + m.perLine - 1) / m.perLine;
    const int first = std::max(0, int(std::floor((lo - m.start - lead) / pitch)));
    // Clamped to the last line, so a rect past the end of a section asks for no items beyond its
    // count.
    const int last = std::min(lines - 1, int(std::floor((hi - m.start - lead) / pitch)));
    for (int line = first; line <= last; ++line) {
      for (int slot = 0; slot < m.perLine; ++slot) {
        const int item = line * m.perLine + slot;
        if (item >= m.count) break;
        paths.insert({s, item});
      }
    }
  }
  return paths;
}

// --- layout and reuse ---

void CollectionView::recount() {
  // Without a data source there are no sections, so nothing tiles; negative counts from the data
  // source become 0.
  counts_.clear();
  if (!dataSource_) return;
  const int sections = std::max(0, dataSource_->numberOfSectionsInCollectionView(this));
  for (int s = 0; s < sections; ++s) counts_.push_back(std::max(0, dataSource_->collectionViewNumberOfItemsInSection(this, s)));
}

// Scrolling or a change of the clip view retiles without animation.
void CollectionView::visibleRectChanged() { relayout(false); }

void CollectionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps the background view as large as the collection view.
  if (backgroundView_) backgroundView_->setGeometry(rect());
  relayout(false);
}

void CollectionView::relayout(bool animated, const IndexPathSet& appearing) {
  // resize() below sends a resizeEvent that calls relayout again; the flag makes that nested call
  // return, so tile runs once, at the end.
  if (relayingOut_) return;
  relayingOut_ = true;
  computeMetrics();
  if (auto* clip = dynamic_cast<ClipView*>(parentWidget())) {
    const Size content = collectionViewContentSize();
    const QSize shown = clip->clipSize();
    const bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
    // Along the scroll direction the view is at least the clip size and the content rounded up;
    // across it matches the clip exactly.
    const QSize wanted = vertical ? QSize(shown.width(), std::max(shown.height(), int(std::ceil(content.height))))
                                  : QSize(std::max(shown.width(), int(std::ceil(content.width))), shown.height());
    if (size() != wanted) resize(wanted);
  }
  tile(animated, appearing);
  relayingOut_ = false;
}

void CollectionView::tile(bool animated, const IndexPathSet& appearing) {
  Rect shown = visibleRect();
  // insetBy with a negative value grows the rect, keeping items made kPrefetchMargin beyond each
  // end.
  if (layout_.scrollDirection == ScrollDirection::Vertical) shown = shown.insetBy(0, -kPrefetchMargin);
  else shown = shown.insetBy(-kPrefetchMargin, 0);
  const IndexPathSet wanted = indexPathsInRect(shown);
  // Items no longer wanted go back to the pool; erase returns the next iterator, so the loop stays
  // valid.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    recycle(std::move(it->second));
    it = visible_.erase(it);
  }
  for (const IndexPath& path : wanted) {
    auto it = visible_.find(path);
    if (it != visible_.end()) {
      // Items that stay are placed again, which animates their move after an insert or a delete.
      placeItem(it->second.get(), path, animated, false);
      continue;
    }
    if (!dataSource_) continue;
    CollectionViewItem* item = dataSource_->collectionViewItemForRepresentedObjectAtIndexPath(this, path);
    // The data source has to return an item that makeItemWithIdentifier handed out and that is
    // still in handedOut_; anything else is not shown.
    auto owned = std::find_if(handedOut_.begin(), handedOut_.end(), [item](const auto& i) { return i.get() == item; });
    if (!item || owned == handedOut_.end()) continue;  // not one of ours: nothing to show
    visible_[path] = std::move(*owned);
    handedOut_.erase(owned);
    // A path inserted lately still fades in when a scroll retiles it with animated false, until
    // the insert's time is over.
    const bool lately = recentlyInserted_.count(path) && currentTimeSource()->now() < recentlyInsertedUntil_;
    placeItem(item, path, false, (animated && appearing.count(path)) || lately);
  }
  // Made but not returned by the data source: back to the pool.
  auto unused = std::move(handedOut_);
  // Cleared after the move so handedOut_ is surely empty after each tile.
  handedOut_.clear();
  for (auto& item : unused) recycle(std::move(item));
}

void CollectionView::recycle(std::unique_ptr<CollectionViewItem> item) {
  // Before the item goes to the pool its animation is cancelled, its view hidden and its highlight
  // reset.
  if (item->animation_) Animator::shared().cancel(std::exchange(item->animation_, 0));
  if (QWidget* v = item->view_) v->hide();
  item->setHighlightState(HighlightState::None);
  // The item is pooled under its own identifier, so makeItemWithIdentifier hands it out only for
  // that identifier.
  reusePool_[item->identifier_].push_back(std::move(item));
}

double CollectionView::animationDuration() const {
  const AnimationContext* ctx = AnimationContext::current();
  // Inside an animation group its duration applies; otherwise kDefaultAnimationDuration.
  return ctx ? ctx->duration() : kDefaultAnimationDuration;
}

TimingFunction CollectionView::animationTiming() const {
  const AnimationContext* ctx = AnimationContext::current();
  return ctx ? ctx->timing() : TimingFunction::Default;
}

namespace {

// Starts an item animation in the group in force, or on its own with the given duration and timing.
Animator::Id startItemAnimation(double duration, TimingFunction timing, std::function<void(double)> step,
                                std::function<void(bool)> done) {
  if (const Animator::Id id = animateInCurrentContext(step, done)) return id;
  // Returning 0 tells the caller no animation runs, and each caller then applies the end state at
  // once.
  if (AnimationContext::current()) return 0;  // a group of no duration: already done
  Animator::Plan plan;
  plan.duration = duration;
  plan.timing = timing;
  plan.step = std::move(step);
  plan.done = std::move(done);
  const Animator::Id id = Animator::shared().start(std::move(plan));
  // An animation that is not running right after start also counts as none.
  return Animator::shared().isRunning(id) ? id : 0;
}

void setAlphaAtOnce(QWidget* view, double alpha) {
  // The DisableActions guard covers only this one alpha change.
  DisableActions immediate;
  setAlphaValue(view, alpha);
}

}  // namespace

void CollectionView::placeItem(CollectionViewItem* item, const IndexPath& path, bool animated, bool appearing) {
  QWidget* v = item->view();
  const Rect target = frameForItemAtIndexPath(path);
  // The old animation is cancelled first, so the geometry read next is wherever that animation
  // stopped.
  if (item->animation_) Animator::shared().cancel(std::exchange(item->animation_, 0));
  const Rect current{double(v->x()), double(v->y()), double(v->width()), double(v->height())};
  const bool wasHidden = v->isHidden();
  v->show();
  if (appearing) {
    v->setGeometry(qtRect(target));
    // A fade-in starts at the final frame with alpha 0 and steps the alpha with the progress p.
    setAlphaAtOnce(v, 0);
    QPointer<QWidget> guard(v);
    item->animation_ = startItemAnimation(
        animationDuration(), animationTiming(),
        [guard](double p) {
          // The guard skips steps once the view is gone; the done callback holds the raw item,
          // which relies on cancel running in recycle and in the destructors.
          if (guard) setAlphaAtOnce(guard, p);
        },
        [item, guard](bool) {
          item->animation_ = 0;
          if (guard) setAlphaAtOnce(guard, 1);
        });
    // No animation started: the item shows at once.
    if (!item->animation_) setAlphaAtOnce(v, 1);
    return;
  }
  // A pooled item whose fade was cut short may still be partly transparent.
  if (alphaValue(v) < 1) setAlphaAtOnce(v, 1);
  // A view that was hidden (fresh from the pool) jumps to its frame instead of sliding from a
  // stale position.
  if (!animated || current == target || wasHidden) {
    v->setGeometry(qtRect(target));
    return;
  }
  QPointer<QWidget> guard(v);
  item->animation_ = startItemAnimation(
      animationDuration(), animationTiming(),
      [guard, current, target](double p) {
        // Moving from (0,0) to (60,0), p 0.5 puts the view at (30,0).
        if (guard) guard->setGeometry(qtRect(lerp(current, target, p)));
      },
      [item](bool) { item->animation_ = 0; });
  if (!item->animation_) v->setGeometry(qtRect(target));
}

void CollectionView::fadeOutAndRecycle(std::unique_ptr<CollectionViewItem> item) {
  if (item->animation_) Animator::shared().cancel(std::exchange(item->animation_, 0));
  CollectionViewItem* raw = item.get();
  // view_ is already a QPointer; the guard keeps its own copy for the step callback.
  QPointer<QWidget> guard(raw->view_);
  // disappearing_ owns the item while it fades, after it has left visible_.
  disappearing_.push_back(std::move(item));
  // The done callback may outlive the collection view, so it holds a QPointer to it and does
  // nothing once it is gone.
  QPointer<CollectionView> self(this);
  raw->animation_ = startItemAnimation(
      animationDuration(), animationTiming(),
      [guard](double p) {
        if (guard) setAlphaAtOnce(guard, 1 - p);
      },
      [self, raw](bool) {
        raw->animation_ = 0;
        if (self) self->finishDisappearing(raw);
      });
  // No animation started: the item is recycled now.
  if (!raw->animation_) finishDisappearing(raw);
}

void CollectionView::finishDisappearing(CollectionViewItem* raw) {
  auto it = std::find_if(disappearing_.begin(), disappearing_.end(), [raw](const auto& i) { return i.get() == raw; });
  // Already finished, or cleared by the destructor.
  if (it == disappearing_.end()) return;
  auto done = std::move(*it);
  disappearing_.erase(it);
  // Alpha back to 1 so the item is not invisible when it is reused.
  setAlphaAtOnce(done->view(), 1);
  recycle(std::move(done));
}

// --- changes of the data ---

IndexPath CollectionView::shifted(const IndexPath& path, const IndexPathSet& changed, int delta) {
  IndexPath p = path;
  if (delta > 0) {
    // Inserted paths are the new positions, in increasing order: each one at or before p pushes it on.
    for (const IndexPath& c : changed) {
      // Inserts at (0,2) and (0,5) move item 4: (0,2) ≤ 4 makes it 5, then (0,5) ≤ 5 makes it 6.
      // The set's increasing order is what makes this work.
      if (c.section == p.section && c.item <= p.item) ++p.item;
    }
  } else {
    int before = 0;
    for (const IndexPath& c : changed) {
      // Counts the deletions before the original item: deleting (0,1) and (0,3) moves item 5 to 3.
      // Other sections are never shifted, and callers pass no deleted path here.
      if (c.section == path.section && c.item < path.item) ++before;
    }
    p.item -= before;
  }
  return p;
}

void CollectionView::reloadData() {
  recentlyInserted_.clear();
  // Every visible item is recycled, so the data source makes all of them again.
  for (auto& [path, item] : visible_) recycle(std::move(item));
  visible_.clear();
  recount();
  IndexPathSet kept;
  for (const IndexPath& p : selection_) {
    // Sections past the new count give 0 items, so their paths drop out of the selection too.
    if (p.item < numberOfItemsInSection(p.section)) kept.insert(p);
  }
  selection_ = kept;
  // No animation, even for items that stay.
  relayout(false);
}

void CollectionView::reloadItemsAtIndexPaths(const IndexPathSet& paths) {
  for (const IndexPath& p : paths) {
    auto it = visible_.find(p);
    // Only paths in view are refreshed; tile then asks the data source for them again.
    if (it == visible_.end()) continue;
    recycle(std::move(it->second));
    visible_.erase(it);
  }
  tile(false);
}

void CollectionView::insertItemsAtIndexPaths(const IndexPathSet& paths) {
  std::map<IndexPath, std::unique_ptr<CollectionViewItem>> moved;
  // Keys are remapped before recount, so placeItem animates each kept item from its old frame to
  // its new one.
  for (auto& [path, item] : visible_) moved[shifted(path, paths, +1)] = std::move(item);
  visible_ = std::move(moved);
  IndexPathSet selection;
  for (const IndexPath& p : selection_) selection.insert(shifted(p, paths, +1));
  selection_ = selection;
  recount();
  recentlyInserted_ = paths;
  // Fixes the time window for the lately check in tile.
  recentlyInsertedUntil_ = currentTimeSource()->now() + animationDuration();
  // The inserted paths fade in.
  relayout(true, paths);
}

void CollectionView::deleteItemsAtIndexPaths(const IndexPathSet& paths) {
  // Deletion invalidates the paths of recent inserts, so they no longer fade in.
  recentlyInserted_.clear();
  std::map<IndexPath, std::unique_ptr<CollectionViewItem>> kept;
  for (auto& [path, item] : visible_) {
    if (paths.count(path)) fadeOutAndRecycle(std::move(item));
    else kept[shifted(path, paths, -1)] = std::move(item);
  }
  visible_ = std::move(kept);
  IndexPathSet selection;
  for (const IndexPath& p : selection_) {
    // Deleted paths leave the selection; the rest shift down like the items.
    if (!paths.count(p)) selection.insert(shifted(p, paths, -1));
  }
  selection_ = selection;
  recount();
  relayout(true);
}

// --- selection ---

void CollectionView::applySelectionToVisibleItems() {
  for (auto& [path, item] : visible_) {
    const bool selected = selection_.count(path) > 0;
    // setSelected is called only on a change, so overrides see real transitions only. Items out of
    // view are not touched.
    if (item->isSelected() != selected) item->setSelected(selected);
  }
}

void CollectionView::setSelectionIndexPaths(const IndexPathSet& paths) {
  selection_ = paths;
  applySelectionToVisibleItems();
}

void CollectionView::selectItemsAtIndexPaths(const IndexPathSet& paths, ScrollPosition scrollPosition) {
  // An empty set does nothing, not even a scroll.
  if (paths.empty()) return;
  if (!allowsMultiple_) selection_.clear();
  if (allowsMultiple_) selection_.insert(paths.begin(), paths.end());
  else selection_.insert(*paths.begin());
  applySelectionToVisibleItems();
  scrollToItemsAtIndexPaths(paths, scrollPosition);
}

void CollectionView::deselectItemsAtIndexPaths(const IndexPathSet& paths) {
  for (const IndexPath& p : paths) selection_.erase(p);
  applySelectionToVisibleItems();
}

void CollectionView::selectAll() {
  // Does nothing without multiple selection.
  if (!allowsMultiple_) return;
  for (int s = 0; s < numberOfSections(); ++s) {
    // Every item counted by the last recount.
    for (int i = 0; i < counts_[s]; ++i) selection_.insert({s, i});
  }
  applySelectionToVisibleItems();
}

void CollectionView::deselectAll() {
  selection_.clear();
  applySelectionToVisibleItems();
}

void CollectionView::userClickedItemAtIndexPath(const IndexPath& path, Qt::KeyboardModifiers modifiers) {
  if (!selectable_) return;
  // Control or Meta toggles, and only with multiple selection.
  const bool toggling = allowsMultiple_ && (modifiers & (Qt::ControlModifier | Qt::MetaModifier));
  if (toggling && selection_.count(path)) {
    // Taking away the only selected item is refused when an empty selection is not allowed.
    if (!allowsEmpty_ && selection_.size() == 1) return;
    selection_.erase(path);
    applySelectionToVisibleItems();
    if (delegate_) delegate_->collectionViewDidDeselectItemsAtIndexPaths(this, {path});
    return;
  }
  IndexPathSet allowed = delegate_ ? delegate_->collectionViewShouldSelectItemsAtIndexPaths(this, {path})
                                   : IndexPathSet{path};
  if (allowed.empty()) return;
  // With single selection only the smallest allowed path stays.
  if (!allowsMultiple_) allowed = {*allowed.begin()};
  // A plain click drops everything the click does not select, and the delegate hears of the
  // deselection before the selection. With {a,b} selected, a plain click on b drops a and adds
  // nothing, so only the deselection is reported.
  if (!toggling) {
    IndexPathSet dropped;
    for (const IndexPath& p : selection_) {
      if (!allowed.count(p)) dropped.insert(p);
    }
    if (!dropped.empty()) {
      for (const IndexPath& p : dropped) selection_.erase(p);
      applySelectionToVisibleItems();
      if (delegate_) delegate_->collectionViewDidDeselectItemsAtIndexPaths(this, dropped);
    }
  }
  IndexPathSet added;
  for (const IndexPath& p : allowed) {
    // Only paths that were not already selected are reported as selected.
    if (selection_.insert(p).second) added.insert(p);
  }
  applySelectionToVisibleItems();
  if (!added.empty() && delegate_) delegate_->collectionViewDidSelectItemsAtIndexPaths(this, added);
}

void CollectionView::mousePressEvent(QMouseEvent* event) {
  // A press takes the keyboard even when it leaves the selection as it is.
  if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
  // A click beside the items clears the selection where an empty one is allowed.
  if (event->button() != Qt::LeftButton || !selectable_ || !allowsEmpty_ || selection_.empty()) return;
  const IndexPathSet dropped = selection_;
  deselectAll();
  if (delegate_) delegate_->collectionViewDidDeselectItemsAtIndexPaths(this, dropped);
}

// --- the keyboard ---

std::optional<IndexPath> CollectionView::keyTarget(int key, std::optional<IndexPath> from) const {
  // Items in one run across the sections; lines (rows of a grid, columns of a strip) hold perLine of them.
  std::vector<int> firstOf;
  // flat index of each section's first item: counts {3,0,4} give {0,3,3} and a total of 7.
  int total = 0;
  for (int count : counts_) {
    firstOf.push_back(total);
    total += count;
  }
  // Metrics left from before the last recount give no target; userPressedKey calls relayout first
  // so they match.
  if (total == 0 || metrics_.size() != counts_.size()) return std::nullopt;
  const auto pathOf = [&](int flat) {
    int s = int(counts_.size()) - 1;
    while (s > 0 && (firstOf[s] > flat || counts_[s] == 0)) --s;
    return IndexPath{s, flat - firstOf[s]};
  };
  const bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
  const bool hasFrom = from && from->section >= 0 && from->section < int(counts_.size()) && from->item >= 0 &&
                       from->item < counts_[from->section];
  const int at = hasFrom ? firstOf[from->section] + from->item : -1;
  // Steps count in flat order, so a Down at the end of a section moves perLine items on into the
  // next section instead of keeping the column.
  const int perLine = hasFrom ? metrics_[from->section].perLine : 1;
  // A page: the lines that show whole in the visible part, at least one.
  const double pitch = (vertical ? layout_.itemSize.height : layout_.itemSize.width) + layout_.minimumLineSpacing;
  const Rect shown = visibleRect();
  const double along = vertical ? shown.height() : shown.width();
  const int linesPerPage =
      pitch > 0 ? std::max(1, int(std::floor((along + layout_.minimumLineSpacing) / pitch))) : 1;
  int step = 0;
  switch (key) {
    case Qt::Key_Home: return pathOf(0);
    case Qt::Key_End: return pathOf(total - 1);
    case Qt::Key_Left: step = vertical ? -1 : -perLine; break;
    case Qt::Key_Right: step = vertical ? 1 : perLine; break;
    case Qt::Key_Up: step = vertical ? -perLine : -1; break;
    case Qt::Key_Down: step = vertical ? perLine : 1; break;
    case Qt::Key_PageUp: step = -perLine * linesPerPage; break;
    case Qt::Key_PageDown: step = perLine * linesPerPage; break;
    default: return std::nullopt;
  }
  // Nothing selected: any move starts at the first item.
  if (at < 0) return pathOf(0);
  // Clamped to the first and last items.
  return pathOf(std::clamp(at + step, 0, total - 1));
}

bool CollectionView::userPressedKey(int key) {
  if (!selectable_) return false;
  // Makes the metrics match the counts before keyTarget uses them.
  relayout(false);
  std::optional<IndexPath> from;
  if (keyCursor_ && selection_.count(*keyCursor_)) from = keyCursor_;
  else if (!selection_.empty()) from = *selection_.rbegin();
  const std::optional<IndexPath> target = keyTarget(key, from);
  if (!target) return false;
  // When the target is already the only selected item, nothing is asked or told.
  if (selection_ != IndexPathSet{*target}) {
    // A target that is already selected is not asked about again.
    IndexPathSet allowed = selection_.count(*target) ? IndexPathSet{*target}
                           : delegate_                ? delegate_->collectionViewShouldSelectItemsAtIndexPaths(this, {*target})
                                                      : IndexPathSet{*target};
    if (!allowed.count(*target)) return true;  // refused: the key is spent, nothing moves
    IndexPathSet dropped = selection_;
    dropped.erase(*target);
    // The target is inserted before the others are erased, so the selection never goes empty in
    // between.
    const bool added = selection_.insert(*target).second;
    for (const IndexPath& p : dropped) selection_.erase(p);
    applySelectionToVisibleItems();
    if (!dropped.empty() && delegate_) delegate_->collectionViewDidDeselectItemsAtIndexPaths(this, dropped);
    if (added && delegate_) delegate_->collectionViewDidSelectItemsAtIndexPaths(this, {*target});
  }
  // Set even when the selection did not change, so the next key starts here.
  keyCursor_ = *target;
  // What the key selected shows, with the least scroll; a scroll of the user's, as the scrollers' and the wheel's are
  // (what loads as far as the user has scrolled loads on).
  // Home and End go to the very start and end, the section insets included.
  const Rect before = visibleRect();
  const bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
  auto* clip = dynamic_cast<ClipView*>(parentWidget());
  if (clip && (key == Qt::Key_Home || key == Qt::Key_End)) {
    // Home goes to origin 0 and End to a very large origin along the scroll direction; the other
    // coordinate keeps its current value.
    const double far = key == Qt::Key_Home ? 0.0 : std::numeric_limits<double>::max() / 4;
    clip->setBoundsOrigin(vertical ? Point{before.x(), far} : Point{far, before.y()});
  } else {
    // A vertical grid scrolls vertically only, and a horizontal strip horizontally only.
    scrollToItemsAtIndexPaths({*target}, vertical ? ScrollPosition::NearestHorizontalEdge
                                                  : ScrollPosition::NearestVerticalEdge);
  }
  // Posted only when something really scrolled.
  if (ScrollView* scroll = enclosingScrollView(); scroll && visibleRect() != before)
    NotificationCenter::defaultCenter().postNotificationName(ScrollViewDidLiveScrollNotification,
                                                             Value::reference(scroll));
  return true;
}

void CollectionView::keyPressEvent(QKeyEvent* event) {
  // With a modifier the key is another's (a menu's shortcut, the window's).
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (navigatesWithKeys_ && modifiers == Qt::NoModifier && userPressedKey(event->key())) {
    event->accept();
    return;
  }
  // Keys not used go to QWidget's default handling.
  QWidget::keyPressEvent(event);
}

// --- scrolling ---

void CollectionView::scrollToItemsAtIndexPaths(const IndexPathSet& paths, ScrollPosition position) {
  // Only inside a clip view; with no paths or position None nothing happens.
  auto* clip = dynamic_cast<ClipView*>(parentWidget());
  if (!clip || paths.empty() || position == ScrollPosition::None) return;
  // Makes the frames match the current counts and size.
  relayout(false);
  Rect u;
  bool first = true;
  for (const IndexPath& p : paths) {
    const Rect f = frameForItemAtIndexPath(p);
    // Paths out of range have empty frames and are skipped; if none is left, nothing scrolls.
    if (f.isEmpty()) continue;
    u = first ? f : u.united(f);
    first = false;
  }
  if (first) return;
  const Rect shown = clip->bounds();
  double x = shown.x(), y = shown.y();
  switch (position) {
    case ScrollPosition::None: return;
    case ScrollPosition::Top: y = u.minY(); break;
    // Union bottom 500 with 330 showing gives origin y 170.
    case ScrollPosition::Bottom: y = u.maxY() - shown.height(); break;
    case ScrollPosition::CenteredVertically: y = u.midY() - shown.height() / 2; break;
    case ScrollPosition::NearestHorizontalEdge:
      // Scrolls only when part of the union is outside; when it is above, the union's top is
      // aligned to the top edge.
      if (u.minY() < shown.minY()) y = u.minY();
      else if (u.maxY() > shown.maxY()) y = u.maxY() - shown.height();
      break;
    case ScrollPosition::Left: x = u.minX(); break;
    case ScrollPosition::Right: x = u.maxX() - shown.width(); break;
    case ScrollPosition::CenteredHorizontally: x = u.midX() - shown.width() / 2; break;
    case ScrollPosition::NearestVerticalEdge:
      if (u.minX() < shown.minX()) x = u.minX();
      else if (u.maxX() > shown.maxX()) x = u.maxX() - shown.width();
      break;
  }
  // Each position changes one axis; the other keeps the current origin.
  clip->setBoundsOrigin({x, y});
}

void CollectionView::setBackgroundView(QWidget* view) {
  if (backgroundView_ == view) return;
  // The old background view is owned, and deleted.
  delete backgroundView_;
  backgroundView_ = view;
  if (!view) return;
  view->setParent(this);
  view->setGeometry(rect());
  // Lowered behind the items; resizeEvent keeps it the same size as the view.
  view->lower();
  view->show();
}

}  // namespace platform
