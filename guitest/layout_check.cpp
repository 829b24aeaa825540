#include "guitest/layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <algorithm>
#include <cmath>

#include "app/viewing/live_view_image_view.h"
#include "controls/exposure_comp_view.h"
#include "platform/graphics/font.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/scroll_view.h"
#include "widgets/i_carousel.h"
#include "widgets/mb_progress_hud.h"
#include "widgets/sy_flat_button.h"

namespace guitest {
namespace {

std::string nameOf(const QWidget* w) {
  const QString name = w->objectName();
  std::string text = std::string(w->metaObject()->className()) + (name.isEmpty() ? "" : " \"" + name.toStdString() + "\"");
  if (name.isEmpty())  // where it is: its nearest named ancestor
    for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget())
      if (!up->objectName().isEmpty()) return text + " in \"" + up->objectName().toStdString() + "\"";
  return text;
}

std::string rectText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Qt's compound controls are one control to a user, whatever widgets they are built of.
// Below this a title is there but no one reads it.
constexpr double kSmallestReadableTitle = 8;

bool isWholeControl(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QProgressBar*>(w) ||
         qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         // Views that lay out and scroll their own items (in 3D, in a grid, under a clip): one control each.
         dynamic_cast<const iCarousel*>(w) || dynamic_cast<const platform::ScrollView*>(w) ||
         // The exposure scale: its marks are drawn over its ruler.
         dynamic_cast<const ExposureCompView*>(w);
}

bool isListed(const std::vector<QString>& names, const QString& name) {
  return !name.isEmpty() && std::find(names.begin(), names.end(), name) != names.end();
}

// Views that other controls are laid over by design (a picture with its buttons and text on it). Anything may lie
// over them.
const std::vector<QString>& backdropNames() {
  static const std::vector<QString> names = {
      // The image area: the picture (still, live view, or the view that holds either) with the zoom buttons, the
      // histogram button, the file name and the EXIF line drawn over its edges.
      "oImageParentView",
      "oImageScrollView",
      "oLiveViewImageView",
      // The card browser: the message and spinner of a loading card show over its (empty) list.
      "oScrollView",
      // The exposure carousel's background: the scale the carousel's values turn over.
      "oCarouselBackgroundImageView",
  };
  return names;
}

bool onBackdrop(const QWidget* w, const QWidget* root) {
  for (; w; w = w->parentWidget()) {
    // A live picture, wherever it shows, carries its overlays (focus frames, level, progress) on it.
    if (isListed(backdropNames(), w->objectName()) || dynamic_cast<const LiveViewImageView*>(w)) return true;
    if (w == root) break;
  }
  return false;
}

bool isOverlayName(const QString& name) { return isListed(layoutOverlayNames(), name); }

// A progress overlay (a command's wait, a download's progress) is drawn over whatever view it is added to, by design:
// it shows up wherever a batch or a transfer takes long, which a loaded machine decides, not the layout.
bool isOverlay(const QWidget* w) {
  return isOverlayName(w->objectName()) || qobject_cast<const MBProgressHUD*>(w) != nullptr;
}

struct Leaf {
  QWidget* widget;
  QRect rect;         // in the root's coordinates
  QWidget* overlay;   // the overlay it belongs to, or null
};

// A visible widget in the root's coordinates, clipped by the widgets around it (what a user can see of it).
void collectLeaves(QWidget* root, QWidget* w, QWidget* overlay, const QRect& clip, std::vector<Leaf>& leaves) {
  const QRect rect = QRect(w->mapTo(root, QPoint(0, 0)), w->size());
  const QRect visible = rect & clip;
  if (visible.isEmpty()) return;
  if (w != root && isOverlay(w)) overlay = w;
  std::vector<QWidget*> children;
  if (!isWholeControl(w))
    for (QObject* o : w->children())
      if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow() && child->isVisibleTo(root))
        children.push_back(child);
  if (children.empty()) {
    if (w != root) leaves.push_back({w, rect, overlay});
    return;
  }
  for (QWidget* child : children) {
    // A background: the lowest of its siblings, filling their parent wholly, with nothing of its own on it. It
    // lies under the others by design.
    const bool background = child == children.front() && children.size() > 1 && child->geometry().contains(w->rect()) &&
                            (isWholeControl(child) || child->findChildren<QWidget*>().empty());
    if (!background) collectLeaves(root, child, overlay, visible, leaves);
  }
}

// The text of a label or button wider (or a wrapping label's text taller) than the widget: what is cut.
std::string cutText(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    const QString text = label->text();
    if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text) || !label->pixmap().isNull())
      return {};
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics metrics(label->font());
    if (label->wordWrap()) {
      const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | label->alignment(), text);
      if (needed.height() > room.height())
        return "needs " + std::to_string(needed.height()) + " high, has " + std::to_string(room.height());
      return {};
    }
    int widest = 0;
    for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    if (widest > room.width()) return "needs " + std::to_string(widest) + " wide, has " + std::to_string(room.width());
    const int high = metrics.height() * int(text.count('\n') + 1);
    if (high > room.height() + 2) return "needs " + std::to_string(high) + " high, has " + std::to_string(room.height());
    return {};
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (button->text().isEmpty()) return {};
    const QSize hint = button->sizeHint();
    if (hint.width() > button->width() + 1)
      return "needs " + std::to_string(hint.width()) + " wide, has " + std::to_string(button->width());
    return {};
  }
  if (auto* button = dynamic_cast<SYFlatButton*>(w)) {
    const QString title = button->title();
    if (title.isEmpty() || button->imagePosition() == NSImageOnly) return {};
    const platform::Size size = SYFlatButton::frameSizeForString(title, button->font());
    if (size.width <= 0) return "its font \"" + button->font().qfont().family().toStdString() + "\" draws none of it";
    if (size.width > button->width() || size.height > button->height())
      return "needs " + std::to_string(int(std::ceil(size.width))) + "x" + std::to_string(int(std::ceil(size.height))) +
             ", has " + std::to_string(button->width()) + "x" + std::to_string(button->height());
    // A title shrunk to a point size no one reads is as lost as a cut one.
    if (button->font().pointSize() < kSmallestReadableTitle)
      return "its font shrank to " + std::to_string(int(button->font().pointSize())) + " points";
    return {};
  }
  return {};
}

bool inside(const QRect& inner, const QRect& outer) { return (inner & outer) == inner; }

std::string describedName(const QWidget* w) {
  if (auto* button = dynamic_cast<const SYFlatButton*>(w); button && !button->title().isEmpty())
    return nameOf(w) + " \"" + button->title().toStdString() + "\"";
  return nameOf(w);
}

// What the scroll views under the root show of their documents as they open: no control cut by a scroll view's top
// edge (a row of a list half hidden under the title above it), and the chosen control (a flat button that is on:
// a picker's current value) wholly in view.
void scrolledContentProblems(QWidget* root, std::vector<std::string>& problems) {
  for (QWidget* candidate : root->findChildren<QWidget*>()) {
    auto* scroll = dynamic_cast<platform::ScrollView*>(candidate);  // a class without its own meta-object
    if (!scroll) continue;
    QWidget* document = scroll->documentView();
    if (!document || !scroll->isVisibleTo(root)) continue;
    const QWidget* clip = scroll->contentView();
    const QRect shown(clip->mapTo(root, QPoint(0, 0)), clip->size());
    for (QObject* o : document->children()) {
      auto* item = qobject_cast<QWidget*>(o);
      if (!item || item->isWindow() || !item->isVisibleTo(root)) continue;
      const QRect rect(item->mapTo(root, QPoint(0, 0)), item->size());
      if (!(rect & shown).isEmpty() && rect.top() < shown.top())
        problems.push_back(describedName(item) + " at " + rectText(rect) + " is cut by the top of its scroll view " +
                           nameOf(scroll) + " showing " + rectText(shown) + ": partly hidden under what lies above");
      auto* button = dynamic_cast<SYFlatButton*>(item);
      if (button && button->state() != 0 && !inside(rect, shown))
        problems.push_back(describedName(item) + ", the one chosen, at " + rectText(rect) +
                           " is not wholly shown by its scroll view " + nameOf(scroll) + " showing " + rectText(shown));
    }
  }
}

}  // namespace

// Overlays that cover a panel by design. Each covers what lies under it, and may do so (wholly: see cutText's
// neighbour in layoutProblems).
const std::vector<QString>& layoutOverlayNames() {
  static const std::vector<QString> names = {
      // The progress of a running focus stack covers the whole panel while the stack runs.
      "oFeedbackView",
      // Why a panel cannot be used now (live view off, autofocus, no camera support): a veil with the reason.
      "oDisabledView",
      "oStackDisabledView",
      // A Canon panel without a focal length veils the end points until the configuration shot has given one.
      "oConfigurationShotView",
      // The bulb timer's controls, hidden behind the reason why bulb cannot be used now.
      "oBulbDisabledLabel",
      // The classic way of stacking replaces the end points with its own controls, drawn over them.
      "oClassicStackView",
  };
  return names;
}

std::vector<std::string> layoutProblems(QWidget* root) {
  std::vector<std::string> problems;
  if (!root) return {"no widget to check"};
  std::vector<Leaf> leaves;
  collectLeaves(root, root, nullptr, QRect(QPoint(0, 0), root->size()), leaves);

  QWidget* window = root->window();
  const QRect windowRect(root->mapFrom(window, QPoint(0, 0)), window->size());
  for (const Leaf& leaf : leaves) {
    if (!inside(leaf.rect, windowRect))
      problems.push_back(nameOf(leaf.widget) + " at " + rectText(leaf.rect) + " is not inside its window " +
                         rectText(windowRect));
    if (const std::string cut = cutText(leaf.widget); !cut.empty())
      problems.push_back(nameOf(leaf.widget) + ": its text \"" +
                         (qobject_cast<QLabel*>(leaf.widget)           ? qobject_cast<QLabel*>(leaf.widget)->text()
                          : qobject_cast<QAbstractButton*>(leaf.widget) ? qobject_cast<QAbstractButton*>(leaf.widget)->text()
                                                                        : dynamic_cast<SYFlatButton*>(leaf.widget)->title())
                             .toStdString() +
                         "\" is cut: " + cut);
  }

  for (size_t i = 0; i < leaves.size(); ++i)
    for (size_t j = i + 1; j < leaves.size(); ++j) {
      const Leaf& a = leaves[i];
      const Leaf& b = leaves[j];
      const QRect common = a.rect & b.rect;
      if (common.isEmpty()) continue;
      if (onBackdrop(a.widget, root) || onBackdrop(b.widget, root)) continue;
      if (a.overlay == b.overlay) {
        problems.push_back(nameOf(a.widget) + " at " + rectText(a.rect) + " overlaps " + nameOf(b.widget) + " at " +
                           rectText(b.rect));
        continue;
      }
      // One lies in an overlay drawn over the other: see below.
    }
  // An overlay (its veil included, which is no leaf) covers what lies under it wholly or not at all.
  for (QWidget* overlay : root->findChildren<QWidget*>()) {
    if (!isOverlay(overlay) || !overlay->isVisibleTo(root)) continue;
    const QRect overlayRect(overlay->mapTo(root, QPoint(0, 0)), overlay->size());
    for (const Leaf& leaf : leaves) {
      if (leaf.widget == overlay || overlay->isAncestorOf(leaf.widget) || leaf.widget->isAncestorOf(overlay)) continue;
      // Only what lies under it: an overlay of its own drawn later is above.
      if (leaf.overlay && leaf.overlay != overlay && !leaf.overlay->isAncestorOf(overlay)) continue;
      if ((leaf.rect & overlayRect).isEmpty() || inside(leaf.rect, overlayRect)) continue;
      problems.push_back(nameOf(overlay) + " at " + rectText(overlayRect) + " cuts through " + nameOf(leaf.widget) +
                         " at " + rectText(leaf.rect));
    }
  }
  scrolledContentProblems(root, problems);
  std::sort(problems.begin(), problems.end());
  problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
  return problems;
}

std::vector<std::string> windowPlacementProblems(QWidget* window) {
  if (!window) return {"no window to check"};
  const QScreen* screen = window->screen();
  if (!screen) return {nameOf(window) + " is on no screen"};
  const QRect available = screen->availableGeometry();
  const QRect frame = window->frameGeometry();
  if (!inside(frame, available))
    return {nameOf(window) + " \"" + window->windowTitle().toStdString() + "\" at " + rectText(frame) +
            " (with its frame) is not inside the screen's " + rectText(available)};
  return {};
}

}  // namespace guitest
