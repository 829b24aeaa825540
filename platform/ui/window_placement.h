#pragma once
// Where a titled window opens on the screen, and how any window of the program (a popover too) is kept on it.
// Rectangles are Qt's (y down) unless said otherwise; a window's "frame" here is its outer rectangle, the window
// manager's title bar and borders included, as QWidget::frameGeometry gives it.
//
// A window opens centred in the screen's available geometry (what panels and docks leave), stepped down and to the
// right from any window already there, so that windows opened one after the other do not hide each other; a
// window that has a last place opens there instead, pulled back onto the screen when that place is off it (a
// screen that went away, a smaller one). Every place keeps the whole frame on the screen where it fits, and always
// the title bar: a window whose title bar is off the screen cannot be moved.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QRectF>
#include <optional>
#include <vector>

#include "platform/graphics/geometry.h"

class QWidget;

namespace platform {

// The step between cascaded windows.
inline constexpr int kCascadeStep = 24;

// `frame` moved (never resized) to lie within `available`: when it is larger than the screen, its top-left corner
// (and so the title bar) stays on it.
QRect pullOntoScreen(const QRect& frame, const QRect& available);
// The same along the directions asked only (a popover whose arrow points across the other one stays where it
// points). The right and bottom edges are pulled in first, then the left and top ones.
QRectF pullOntoScreen(const QRectF& frame, const QRectF& available,
                      Qt::Orientations along = Qt::Horizontal | Qt::Vertical);
// The same for a frame in the y-up screen coordinates of platform::Rect, whose top is maxY.
Rect pullOntoScreen(const Rect& frame, const Rect& available, Qt::Orientations along = Qt::Horizontal | Qt::Vertical);

// The available geometry (what panels and docks leave) of the screen at `point`, else of the primary screen; none
// without any screen.
std::optional<QRect> availableGeometryAt(const QPoint& point);

// Where a frame of `size` opens: centred in `available`, stepped by kCascadeStep from the top-left corners in
// `taken` (those of the windows already open) until it meets none of them, within the screen.
QRect cascadedPlace(const QSize& size, const QRect& available, const std::vector<QPoint>& taken);

// The frame margins a window manager adds around a client area, as far as known before the window is shown: those
// of another visible titled window of the application, else a usual title bar and thin borders. A top-level
// window that is already shown knows its own.
QRect estimatedFrame(const QWidget* window);

// Places a titled top-level window before it is shown: at its last place saved under `name` (none: no place
// kept), else cascaded. Positions the frame, not the client area, so that the title bar lands where asked.
void placeWindow(QWidget* window, const QString& name);

// Places an alert before it is shown: its frame centred over the window in front of it (else the middle of the
// screen) and kept on the screen, title bar included; it becomes that window's transient (no task-bar entry of
// its own, kept above it).
void placeOverFrontWindow(QWidget* window);

// Remembers the window's place under `name` (in the settings) from now on, every time it moves or is hidden.
void keepWindowPlace(QWidget* window, const QString& name);

// The place saved under `name` (the top-left corner of the frame), if any.
std::optional<QPoint> savedWindowPlace(const QString& name);
// The settings key of that place.
std::string windowPlaceKey(const QString& name);

}  // namespace platform
