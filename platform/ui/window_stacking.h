#pragma once
// Windows that stay above the program's own windows: its messages and questions. A window manager puts every window
// it maps on top, so a window of the program that opens after a message (the camera window of a new session, the
// card contents) covered the message, and a question waiting for its answer could be found only by moving windows
// away. A window kept so is shown again above such a window as soon as it opens or is brought forward, where it was,
// as that window's transient (which the window manager keeps above it from then on). Shown again as it was shown:
// a window that takes the keyboard takes it again when a window opens (the message concerns what opened); when the
// user brings a window forward, the keyboard stays with it.
//
// A program window here is a titled top-level window of the normal kind: dialogs, panels, popovers and menus never
// cover a message this way, and bring none forward.
class QWidget;

namespace platform {

// From now on, while `window` is visible (any top-level widget; main thread).
void keepAboveProgramWindows(QWidget* window);

// Whether `window` is a program window in the sense above.
bool isProgramWindow(const QWidget* window);

}  // namespace platform
