#include "platform/ui/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <sstream>

#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// What a window manager's decoration usually takes, for a window none of whose siblings has been decorated yet.
constexpr int kUsualTitleBar = 32;
constexpr int kUsualBorder = 4;

// Where windows are placed while there is no screen at all.
constexpr QRect kNoScreenArea(0, 0, 1024, 768);

// Saves the window's place whenever it moves while shown or is hidden.
class PlaceKeeper : public QObject {
 public:
  PlaceKeeper(QWidget* window, QString name) : QObject(window), name_(std::move(name)) { window->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    if ((event->type() == QEvent::Move && window->isVisible()) || event->type() == QEvent::Hide) {
      const QPoint at = window->frameGeometry().topLeft();
      std::ostringstream text;
      text << at.x() << ' ' << at.y();
      UserDefaults& defaults = UserDefaults::standardUserDefaults();
      if (defaults.stringForKey(windowPlaceKey(name_)) != text.str()) defaults.setString(text.str(), windowPlaceKey(name_));
    }
    return false;
  }

  const QString& name() const { return name_; }

 private:
  QString name_;
};

// Moves a window so that its frame's top-left corner lands at `at`.
void moveFrameTo(QWidget* window, const QPoint& at) {
  const QPoint clientOffset = window->geometry().topLeft() - window->frameGeometry().topLeft();
  if (clientOffset.isNull()) {
    // Never framed yet: move() places the frame (where the window manager draws one), not the client area.
    window->move(at);
  } else {
    // Framed before: its frame is known, so the client area goes where that frame lands at the place. (move() on
    // a window that was shown before would be taken for the client area's place by some window managers.)
    window->setGeometry(QRect(at + clientOffset, window->size()));
  }
}

}  // namespace

std::optional<QRect> availableGeometryAt(const QPoint& point) {
  const QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return screen->availableGeometry();
}

QRectF pullOntoScreen(const QRectF& frame, const QRectF& available, Qt::Orientations along) {
  QRectF r = frame;
  if (along & Qt::Horizontal) {
    if (r.right() > available.right()) r.moveRight(available.right());
    // Left last: a frame wider than the screen keeps its left edge on it.
    if (r.left() < available.left()) r.moveLeft(available.left());
  }
  if (along & Qt::Vertical) {
    if (r.bottom() > available.bottom()) r.moveBottom(available.bottom());
    // Top last: a frame taller than the screen keeps its top (a window's title bar) on it.
    if (r.top() < available.top()) r.moveTop(available.top());
  }
  return r;
}

QRect pullOntoScreen(const QRect& frame, const QRect& available) {
  // QRectF's right and bottom lie one past QRect's, for the frame and the screen alike: the same moves.
  return pullOntoScreen(QRectF(frame), QRectF(available)).toRect();
}

Rect pullOntoScreen(const Rect& frame, const Rect& available, Qt::Orientations along) {
  // Upside down (y negated) the y-up rectangles are Qt's, with the same top; only the moves are carried back, so
  // that a frame already on the screen comes back exactly as it was.
  const auto flipped = [](const Rect& r) { return QRectF(r.x(), -r.maxY(), r.width(), r.height()); };
  const QRectF from = flipped(frame);
  const QRectF to = pullOntoScreen(from, flipped(available), along);
  Rect r = frame;
  r.origin.x += to.x() - from.x();
  r.origin.y -= to.y() - from.y();
  return r;
}

QRect cascadedPlace(const QSize& size, const QRect& available, const std::vector<QPoint>& taken) {
  QRect r(QPoint(0, 0), size);
  r.moveCenter(available.center());
  r = pullOntoScreen(r, available);
  const auto near = [&taken](const QPoint& p) {
    return std::any_of(taken.begin(), taken.end(), [&p](const QPoint& t) {
      return std::abs(t.x() - p.x()) < kCascadeStep / 2 && std::abs(t.y() - p.y()) < kCascadeStep / 2;
    });
  };
  // A bounded walk: at most one step per window already open.
  for (size_t i = 0; i <= taken.size() && near(r.topLeft()); ++i) {
    QRect next = r.translated(kCascadeStep, kCascadeStep);
    // Off the bottom or the right: go on from the top-left corner of the screen.
    if (!available.contains(next)) next.moveTopLeft(available.topLeft());
    r = pullOntoScreen(next, available);
  }
  return r;
}

QRect estimatedFrame(const QWidget* window) {
  const QRect client = window->geometry();
  // A window shown before knows its frame (also once hidden again).
  if (window->frameGeometry() != client) return window->frameGeometry();
  QMargins margins(kUsualBorder, kUsualTitleBar, kUsualBorder, kUsualBorder);
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) margins = {};
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (other == window || !other->isVisible() || !isRealWindow(other)) continue;
    const QRect f = other->frameGeometry(), g = other->geometry();
    if (f == g) continue;
    margins = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    break;
  }
  return client.marginsAdded(margins);
}

std::string windowPlaceKey(const QString& name) { return "WindowPlace " + name.toStdString(); }

std::optional<QPoint> savedWindowPlace(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  std::istringstream text(UserDefaults::standardUserDefaults().stringForKey(windowPlaceKey(name)));
  int x = 0, y = 0;
  if (!(text >> x >> y)) return std::nullopt;
  return QPoint(x, y);
}

void placeWindow(QWidget* window, const QString& name) {
  if (!window || !window->isWindow()) return;
  const QRect frame = estimatedFrame(window);
  QRect placed;
  if (const std::optional<QPoint> saved = savedWindowPlace(name)) {
    placed = pullOntoScreen(QRect(*saved, frame.size()),
                            availableGeometryAt(*saved + QPoint(frame.width() / 2, 16)).value_or(kNoScreenArea));
  } else {
    std::vector<QPoint> taken;
    for (QWidget* other : QApplication::topLevelWidgets())
      if (other != window && other->isVisible() && isRealWindow(other)) taken.push_back(other->frameGeometry().topLeft());
    const QWidget* active = QApplication::activeWindow();
    const QRect available =
        availableGeometryAt(active ? active->frameGeometry().center() : QPoint()).value_or(kNoScreenArea);
    placed = cascadedPlace(frame.size(), available, taken);
  }
  moveFrameTo(window, placed.topLeft());
}

void placeOverFrontWindow(QWidget* window) {
  if (!window || !window->isWindow()) return;
  QWidget* front = nullptr;
  for (QWidget* candidate : Window::orderedWindows()) {
    if (candidate != window) {
      front = candidate;
      break;
    }
  }
  if (!window->windowHandle()) window->winId();
  QRect over;
  if (front) {
    if (!front->windowHandle()) front->winId();
    window->windowHandle()->setTransientParent(front->windowHandle());
    over = front->frameGeometry();
  } else {
    window->windowHandle()->setTransientParent(nullptr);
  }
  const QRect available = availableGeometryAt(over.isValid() ? over.center() : QPoint()).value_or(kNoScreenArea);
  if (!over.isValid()) over = available;
  QRect frame = estimatedFrame(window);
  frame.moveCenter(over.center());
  moveFrameTo(window, pullOntoScreen(frame, available).topLeft());
}

void keepWindowPlace(QWidget* window, const QString& name) {
  if (!window || name.isEmpty()) return;
  for (QObject* child : window->children())
    if (auto* keeper = dynamic_cast<PlaceKeeper*>(child); keeper && keeper->name() == name) return;
  new PlaceKeeper(window, name);
}

}  // namespace platform
