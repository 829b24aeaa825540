/*
 * Simulates user input for GUI tests through QTest and sends every problem to one replaceable
 * failure reporter. Mouse helpers map a widget point into its top-level window's coordinates and
 * check that the widget is visible, that the point lies inside the window and that no other widget
 * covers it. They then send the event to the QWindow, so Qt routes it as it would real input. Key
 * and typing helpers send to a widget directly or, with a null target, to the focused window, and
 * stop sending if that window is deleted midway. The file also finds widgets by object name, shows
 * windows, renders widgets, measures colour coverage and writes PNGs atomically. Failing calls
 * report and return false or null rather than throwing.
 */
#include "guitest/user_actions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace guitest {
namespace {

// Empty until setFailureReporter installs one, so by default reportFailure prints to stderr.
FailureReporter& reporter() {
  static FailureReporter current;
  return current;
}

// A named widget appears quoted; an unnamed one appears by class, for example "a QPushButton".
std::string widgetNameOf(const QWidget* w) {
  const QString name = w->objectName();
  return name.isEmpty() ? std::string("a ") + w->metaObject()->className() : "\"" + name.toStdString() + "\"";
}

// The named widgets under `root` (itself included), for a report of what is there.
void collectNames(QWidget* root, QStringList& names) {
  if (!root->objectName().isEmpty()) names << root->objectName();
  for (QWidget* child : root->findChildren<QWidget*>()) {
    // Qt's internal "qt_" names are skipped for children; the root's own name is always included.
    if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_"))) names << child->objectName();
  }
}

// findChild searches recursively and returns the first match.
QWidget* searchUnder(QWidget* root, const QString& name) {
  if (root->objectName() == name) return root;
  return root->findChild<QWidget*>(name);
}

// The point in the widget's window for a point of the widget (its centre for kCentre), or none with a report
// when the widget cannot take a user's event.
std::optional<QPoint> windowPoint(QWidget* widget, QPoint at, const char* what) {
  if (!widget) return std::nullopt;  // findWidget has reported it
  if (!widget->isVisible()) {
    reportFailure(std::string(what) + ": " + widgetNameOf(widget) + " is not visible");
    return std::nullopt;
  }
  QWidget* window = widget->window();
  if (!window->windowHandle()) {
    reportFailure(std::string(what) + ": the window of " + widgetNameOf(widget) + " has no platform window");
    return std::nullopt;
  }
  // kCentre becomes the centre of the widget's own rect before mapping.
  if (at == kCentre) at = widget->rect().center();
  const QPoint p = widget->mapTo(window, at);
  if (p.isNull()) {
    // A null position means "the window's centre" to the event helpers below.
    reportFailure(std::string(what) + ": the window's origin cannot be pressed; use a point inside it");
    return std::nullopt;
  }
  // A point mapped past the window's rect, such as one with a negative coordinate, could not be
  // reached by a real pointer.
  if (!window->rect().contains(p)) {
    reportFailure(std::string(what) + ": the point lies outside the window of " + widgetNameOf(widget));
    return std::nullopt;
  }
  return p;
}

// A press lands on whatever widget is on top at the point: a covered target would not get it from a user.
bool hitsTarget(QWidget* widget, QPoint inWindow, const char* what) {
  // childAt gives the deepest child at the point; null means the bare window itself is hit.
  QWidget* hit = widget->window()->childAt(inWindow);
  if (!hit) hit = widget->window();
  // A hit on a descendant, such as a label inside a button, still counts as reaching the target.
  if (hit == widget || widget->isAncestorOf(hit)) return true;
  reportFailure(std::string(what) + ": the point of " + widgetNameOf(widget) + " is covered by " + widgetNameOf(hit));
  return false;
}

enum class Mouse { Press, Release, Click, DoubleClick };

bool mouse(Mouse action, QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
           const char* what) {
  const std::optional<QPoint> p = windowPoint(widget, at, what);
  if (!p) return false;
  // A release belongs to the widget that took the press, wherever the pointer is.
  if (action != Mouse::Release && !hitsTarget(widget, *p, what)) return false;
  // Events go to the platform window rather than the widget, so Qt's own routing decides the
  // receiver.
  QWindow* window = widget->window()->windowHandle();
  switch (action) {
    case Mouse::Press: QTest::mousePress(window, button, modifiers, *p); break;
    case Mouse::Release: QTest::mouseRelease(window, button, modifiers, *p); break;
    case Mouse::Click: QTest::mouseClick(window, button, modifiers, *p); break;
    case Mouse::DoubleClick: QTest::mouseDClick(window, button, modifiers, *p); break;
  }
  return true;
}

enum class Key { Press, Release, Click };

// To a widget (as the application delivers it) or to a window (as the window system does).
template <class Target>
void sendKey(Key action, Target* target, Qt::Key k, Qt::KeyboardModifiers modifiers) {
  switch (action) {
    case Key::Press: QTest::keyPress(target, k, modifiers); break;
    case Key::Release: QTest::keyRelease(target, k, modifiers); break;
    case Key::Click: QTest::keyClick(target, k, modifiers); break;
  }
}

// Sends a key to a window as QTest does (each modifier's press, the key's press and release, the modifiers'
// releases), but stops once the window has gone: QTest runs the main loop after each of these events, and the window
// (a message answered there) may be deleted there, with the rest of the key still to go to it.
void keyToWindow(Key action, QWindow* window, Qt::Key k, Qt::KeyboardModifiers modifiers) {
  // The QPointer goes null once the window is deleted, and `send` checks it before every event.
  const QPointer<QWindow> alive(window);
  // keyToAscii gives 0 for keys without a character, and such events then carry no text.
  const char ascii = QTest::keyToAscii(k);
  const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
  const auto send = [&](bool press, Qt::Key code, Qt::KeyboardModifiers held, const QString& withText) {
    if (alive) QTest::simulateEvent(window, press, code, held, withText, false);
  };
  if (action != Key::Release) {
    // Modifiers are pressed in the order Shift, Control, Alt, Meta, each carrying the ones already
    // held; Ctrl+Shift+A sends Shift with none held, then Control with Shift, then A with both.
    if (modifiers & Qt::ShiftModifier) send(true, Qt::Key_Shift, {}, {});
    if (modifiers & Qt::ControlModifier) send(true, Qt::Key_Control, modifiers & Qt::ShiftModifier, {});
    if (modifiers & Qt::AltModifier) send(true, Qt::Key_Alt, modifiers & (Qt::ShiftModifier | Qt::ControlModifier), {});
    if (modifiers & Qt::MetaModifier)
      send(true, Qt::Key_Meta, modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), {});
    send(true, k, modifiers, text);
  }
  if (action != Key::Press) {
    // Releases run in reverse: the key first, then Meta, Alt, Control and Shift.
    send(false, k, modifiers, text);
    if (modifiers & Qt::MetaModifier) send(false, Qt::Key_Meta, modifiers, {});
    if (modifiers & Qt::AltModifier)
      send(false, Qt::Key_Alt, modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), {});
    if (modifiers & Qt::ControlModifier)
      send(false, Qt::Key_Control, modifiers & (Qt::ShiftModifier | Qt::ControlModifier), {});
    if (modifiers & Qt::ShiftModifier) send(false, Qt::Key_Shift, modifiers & Qt::ShiftModifier, {});
  }
}

// A non-null target gets the key directly once it is visible; a null target means the focused
// window.
bool key(Key action, QWidget* target, Qt::Key k, Qt::KeyboardModifiers modifiers) {
  if (target) {
    if (!target->isVisible()) {
      reportFailure("key: " + widgetNameOf(target) + " is not visible");
      return false;
    }
    sendKey(action, target, k, modifiers);
    return true;
  }
  QWindow* window = QGuiApplication::focusWindow();
  if (!window) {
    reportFailure("key: no window is active to type into");
    return false;
  }
  keyToWindow(action, window, k, modifiers);
  return true;
}

}  // namespace

FailureReporter setFailureReporter(FailureReporter next) {
  // The old reporter is returned so the caller can restore it, as shoot does.
  FailureReporter previous = std::move(reporter());
  reporter() = std::move(next);
  return previous;
}

void reportFailure(const std::string& what) {
  if (reporter()) {
    reporter()(what);
  } else {
    std::fprintf(stderr, "guitest: %s\n", what.c_str());
  }
}

QWidget* findWidget(QWidget* root, const QString& name) {
  if (root) {
    if (QWidget* w = searchUnder(root, name)) return w;
  } else {
    QWidgetList windows = QApplication::topLevelWidgets();
    // Visible windows move to the front, keeping their order, so a match in a visible window wins;
    // hidden windows are still searched afterwards.
    std::stable_partition(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
    for (QWidget* window : windows)
      if (QWidget* w = searchUnder(window, name)) return w;
  }
  // The failure report lists the names available under the root, or in the visible windows, with
  // duplicates removed.
  QStringList names;
  if (root) {
    collectNames(root, names);
  } else {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible()) collectNames(window, names);
  }
  names.removeDuplicates();
  reportFailure("no widget \"" + name.toStdString() + "\" " + (root ? "under " + widgetNameOf(root) : std::string("in any window")) +
                "; named there: " + (names.isEmpty() ? std::string("none") : names.join(", ").toStdString()));
  return nullptr;
}

bool showWindow(QWidget* widget) {
  if (!widget) return false;
  QWidget* window = widget->window();
  // Raising and activating the window lets it take clicks and keys as the frontmost window.
  window->show();
  window->raise();
  window->activateWindow();
  if (!QTest::qWaitForWindowExposed(window)) {
    reportFailure("show: " + widgetNameOf(window) + " was not exposed");
    return false;
  }
  // A tool window or popover does not take the keyboard on every platform; exposed is what clicks need.
  if (!QTest::qWaitForWindowActive(window, 1000) && !(window->windowFlags() & Qt::Tool)) {
    reportFailure("show: " + widgetNameOf(window) + " did not become active");
    return false;
  }
  return true;
}

bool click(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  return mouse(Mouse::Click, widget, at, button, modifiers, "click");
}
bool doubleClick(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  return mouse(Mouse::DoubleClick, widget, at, button, modifiers, "double-click");
}
bool press(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  return mouse(Mouse::Press, widget, at, button, modifiers, "press");
}
bool release(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  return mouse(Mouse::Release, widget, at, button, modifiers, "release");
}

bool moveMouse(QWidget* widget, QPoint at) {
  const std::optional<QPoint> p = windowPoint(widget, at, "move");
  if (!p) return false;
  QTest::mouseMove(widget->window()->windowHandle(), *p);
  return true;
}

bool drag(QWidget* widget, QPoint from, QPoint to, int steps, Qt::MouseButton button) {
  // The press is at `from`, then `steps` moves, then a release at `to`; from (10,10) to (50,30) in
  // 4 steps moves through (20,15), (30,20), (40,25) and (50,30).
  if (!press(widget, from, button)) return false;
  // Steps below 1 become 1, so there is at least one move and no division by zero.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    const QPoint step = from + (to - from) * i / steps;
    // A failed move releases at `from`, so the button is not left held.
    if (!moveMouse(widget, step)) {
      release(widget, from, button);
      return false;
    }
  }
  return release(widget, to, button);
}

bool keyClick(QWidget* target, Qt::Key k, Qt::KeyboardModifiers modifiers) { return key(Key::Click, target, k, modifiers); }
bool keyPress(QWidget* target, Qt::Key k, Qt::KeyboardModifiers modifiers) { return key(Key::Press, target, k, modifiers); }
bool keyRelease(QWidget* target, Qt::Key k, Qt::KeyboardModifiers modifiers) {
  return key(Key::Release, target, k, modifiers);
}

bool typeText(QWidget* target, const QString& text) {
  if (target) {
    if (!target->isVisible()) {
      reportFailure("type: " + widgetNameOf(target) + " is not visible");
      return false;
    }
    QTest::keyClicks(target, text);
    return true;
  }
  QWindow* window = QGuiApplication::focusWindow();
  if (!window) {
    reportFailure("type: no window is active to type into");
    return false;
  }
  // Each character's click runs the main loop, where the window may go.
  const QPointer<QWindow> alive(window);
  // Each character is clicked as its Latin-1 code, and sending stops if the window is deleted.
  for (const QChar c : text)
    if (alive) QTest::keyClick(window, c.toLatin1());
  return true;
}

QImage render(QWidget* widget) {
  if (!widget) return {};
  // The transparent fill leaves parts the widget does not paint at alpha 0 in the PNG.
  QImage image(widget->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return image;
}

double coverage(const QImage& image, const QColor& colour, QRect area, int tolerance) {
  // An empty area means the whole image; the area is clipped to the image, and nothing left gives
  // 0.
  if (area.isEmpty()) area = image.rect();
  area = area.intersected(image.rect());
  if (area.isEmpty()) return 0;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  long matching = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = argb.pixel(x, y);
      // A pixel matches when all four channels lie within the tolerance; with tolerance 8,
      // (255,0,0,255) matches (250,5,3,255) but not (240,0,0,255).
      matching += std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance &&
                  std::abs(qBlue(p) - colour.blue()) <= tolerance && std::abs(qAlpha(p) - colour.alpha()) <= tolerance;
    }
  }
  // The result is the matching fraction, from 0 to 1; 50 matching pixels of 200 give 0.25.
  return static_cast<double>(matching) / (static_cast<double>(area.width()) * area.height());
}

bool writePng(const QImage& image, const QString& path, QString* error) {
  // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
  // leaves any existing file as it was.
  QSaveFile file(path);
  QImageWriter writer(&file, "png");
  if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
    // The writer's error is preferred; the file's error is used when the writer has none.
    if (error) *error = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
    return false;
  }
  return true;
}

}  // namespace guitest
