#pragma once
// For tests that drive the shipped program from outside with real input (a virtual X server, xdotool): when the
// environment names a file in VX_WIDGET_MAP, the program keeps in it, a few times a second, one line per named
// widget that is visible on the screen: "name x y width height enabled", in screen pixels. A test reads where a
// button is and clicks it there as a user would. The program's log lines then also go to its standard error, so that
// such a test reads what the program said (the text of an error it showed). Without the variable nothing is done.
namespace app_testing {

// Starts the writing when VX_WIDGET_MAP is set; call once the application object exists.
void startWidgetMapIfAsked();

}  // namespace app_testing
