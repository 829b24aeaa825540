#pragma once
// Objects kept alive until the event being delivered now is over. An answer given from inside a window's own event
// (its close request) may let go of the last hold on what owns the window, which must outlive that event: such an
// owner is kept here. Everything kept is let go from a zero-time timer, and at the latest when the application's run
// ends, while Qt still runs. Left to Qt's own teardown instead (a posted call that holds it), it would be destroyed
// under the lock of the posted events, which a widget's destruction takes again: the program hung on its way out,
// its windows gone.
//
//   bool closeRequested() {
//     platform::keepAliveThroughEvent(shared_from_this());  // the answer below may let the last hold go
//     cancelAction(window());
//     return true;
//   }
#include <memory>

namespace platform {

// Main thread.
void keepAliveThroughEvent(std::shared_ptr<void> object);
// Lets go of everything kept so (the application's run does once its loop has ended). Main thread.
void releaseKeptAlive();

}  // namespace platform
