#pragma once
// The application's own icon, drawn in code: the window icon the program sets (which the alerts' logo and the
// window manager show) and the files an install puts into the desktop's icon theme come from this one drawing.

#include <QIcon>
#include <QImage>
#include <vector>

#include "platform/graphics/image.h"

// The drawing, at its natural size of 64 points.
platform::Image drawnApplicationIcon();
// The drawing as a bitmap of `pixels` x `pixels` at one pixel per pixel (the ratio a QIcon and a PNG file take).
QImage applicationIconBitmap(int pixels);
// The sizes in pixels an icon theme keeps an application's icon at (its "hicolor" folders).
const std::vector<int>& applicationIconThemeSizes();
// The window icon: the drawing at every theme size a window manager takes (up to 256).
QIcon applicationWindowIcon();
