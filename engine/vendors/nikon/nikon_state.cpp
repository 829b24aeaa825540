/*
 * Holds the Nikon module's session values in one static NikonState, made on first use, and puts
 * them back to fresh values. The remaining functions are thin reads of the property store and of
 * the session's DeviceInfo, plus pass-throughs to the shared focus-stack stop mark.
 */
#include "engine/vendors/nikon/nikon_state.h"

#include "engine/automation/focus_stack_stop.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/transaction.h"

NikonState& nikonState() {
    static NikonState s;
    return s;
}

// Each mutex-guarded field is cleared while holding only its own mutex, so no two locks are ever
// held together. The focus-stack stop mark is cleared as well, so a cancel left over from an
// earlier session cannot cut the next one short.
void nikonResetState() {
    NikonState& s = nikonState();
    s.hostMode.store(0);
    s.snapshotHostMode.store(-1);
    s.liveViewOn.store(false);
    s.bufferFull.store(false);
    s.savedFocusMode.store(-1);
    s.savedFlashMode.store(-1);
    s.savedCaptureMode.store(-1);
    s.movieSwitchedHostMode.store(false);
    s.mirrorUp.store(false);
    s.colourKind.store(PTP_DTC_UINT8);
    {
        std::lock_guard<std::mutex> g(s.movieMutex);
        s.movieStopPending = false;
    }
    {
        std::lock_guard<std::mutex> g(s.liveViewMutex);
        s.focusStackRunning = false;
    }
    focusStackStopClear();
    {
        std::lock_guard<std::mutex> g(s.headerMutex);
        s.lastHeader.fill(0);
        s.haveHeader = false;
    }
    s.bracketMaxKnown.store(false);
    s.bracketMax.store(0.0f);
}

bool nikonPropertyValue(uint32_t code, uint32_t* value) {
    // propFind hands back the record locked, so the value is copied out first and the record is
    // then unlocked on the success path.
    PropertyStruct* r = propFind(code, true);
    if (!r) return false;
    if (value) *value = r->value;
    propUnlock(r);
    return true;
}

bool nikonPropertyEnabledFlag(uint32_t code) {
    PropertyStruct* r = propFind(code, true);
    if (!r) return false;
    bool enabled = r->enabled != 0;
    propUnlock(r);
    return enabled;
}

bool nikonListed(uint16_t operation) { return ptpSessionDeviceInfo().operationsSupported.contains(operation); }
bool nikonReports(uint16_t property) {
    // A property already in the store counts as reported even when DeviceInfo does not list it.
    return propExists(property) || ptpSessionDeviceInfo().devicePropertiesSupported.contains(property);
}

bool nikonSleepUnlessCancelled(std::chrono::milliseconds wait) { return focusStackSleepUnlessStopped(wait); }

bool nikonFocusStackCancelled() { return focusStackStopRequested(); }

void nikonCancelFocusStack() { focusStackStopRequest(); }
