/*
 * Gives the Fujifilm module one shared FujiState, puts its per-session fields back to fresh
 * values, reads a stored property under its lock and passes focus-stack cancelling through to the
 * automation stop calls.
 */
#include "engine/vendors/fujifilm/fuji_state.h"

#include "engine/automation/focus_stack_stop.h"
#include "engine/ptp/property_store.h"

FujiState& fujiState() {
    // A function-local static: built once on the first call, even across threads, and the same
    // object for the rest of the program.
    static FujiState s;
    return s;
}

void fujiResetState() {
    FujiState& s = fujiState();
    s.pcPriority = false;
    s.liveViewOn = false;
    s.liveViewRestart = false;
    s.fullPress = false;
    s.rememberedFocusMode = 0;
    s.recordingRead = false;
    s.focalLengthReadAtOpen = false;
    {
        std::lock_guard<std::mutex> g(s.describedMutex);
        s.describedSettable.clear();
    }
    {
        std::lock_guard<std::mutex> g(s.pressPauseMutex);
        s.pressPause = 0;
    }
    // Drops a cancel left from the last session, so the next focus stack does not stop at once.
    fujiClearFocusStackCancel();
}

bool fujiPropertyValue(uint32_t code, uint32_t* value) {
    PropertyStruct* r = propFind(code, true);
    if (!r) return false;
    if (value) *value = r->value;
    propUnlock(r);
    return true;
}

void fujiCancelFocusStack() { focusStackStopRequest(); }

void fujiClearFocusStackCancel() { focusStackStopClear(); }

bool fujiFocusStackCancelled() { return focusStackStopRequested(); }

bool fujiSleepUnlessCancelled(std::chrono::milliseconds wait) { return focusStackSleepUnlessStopped(wait); }
