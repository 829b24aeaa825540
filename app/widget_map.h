#pragma once
// For tests that drive the shipped program from outside with real input (a virtual X server, xdotool): when the
// environment names a file in VX_WIDGET_MAP, the program keeps in it, a few times a second, one line per named
// widget that is on the screen (its window shown and exposed):
//   "name x y width height enabled window front text"
// in screen pixels; `window` is the native id of its top-level window (it tells two windows apart; a camera
// window's is the X window a test activates), `front` is 1 in the window that takes the input now (the modal window
// in front, when one is up) and 0 elsewhere, and `text`, the rest of the line, is what a label or button says (its
// line breaks as spaces; empty for the others). Two windows may hold widgets of the same name (an alert's OK button
// and a question's): the window tells them apart.
// A test reads where a button is and clicks it there as a user would. The program's log lines then also go to its
// standard error, so that such a test reads what the program said (the text of an error it showed), each ending with
// the moment it was said on the system's monotonic clock, " (at SECONDS.MICROSECONDS)", as the stand-in's log lines
// do. Without the variable nothing is done.
#include <QByteArray>

namespace app_testing {

// The map as it would be written now.
QByteArray widgetMapNow();

// Starts the writing when VX_WIDGET_MAP is set; call once the application object exists.
void startWidgetMapIfAsked();

}  // namespace app_testing
