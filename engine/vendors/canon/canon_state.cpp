/*
 * Keeps the Canon module's per-session values in one function-local static and answers questions
 * built on the property store and the session's DeviceInfo. canonResetState puts every value back,
 * taking each leaf mutex only around the field it guards. The exposure and bulb checks read
 * through canonPropertyValue, and the focus-stack calls forward to the shared stop flag.
 */
#include "engine/vendors/canon/canon_state.h"

#include <chrono>

#include "engine/automation/focus_stack_stop.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/transaction.h"

CanonState& canonState() {
    static CanonState s;
    return s;
}

void canonResetState() {
    CanonState& s = canonState();
    s.exposureModeCode.store(0xD105);
    s.lastExposureMode.store(-1);
    s.savedExposureMode.store(0);
    s.pressPath.store(false);
    s.pressed.store(false);
    {
        std::lock_guard<std::mutex> g(s.pressPauseMutex);
        s.pressPause = 0;
    }
    focusStackStopClear();
    s.liveViewOn.store(false);
    s.cameraBusy.store(false);
    {
        std::lock_guard<std::mutex> g(s.cameraTimeMutex);
        s.cameraTime.reset();
    }
}

uint32_t canonExposureModeCode() { return canonState().exposureModeCode.load(); }

// propFind with true hands back a locked record, so the value is copied and the lock released
// before returning; a null value pointer still answers whether the record exists.
bool canonPropertyValue(uint32_t code, uint32_t* value) {
    PropertyStruct* r = propFind(code, true);
    if (!r) return false;
    if (value) *value = r->value;
    propUnlock(r);
    return true;
}

bool canonExposureModeValue(uint32_t* value) { return canonPropertyValue(canonExposureModeCode(), value); }

bool canonListed(uint16_t operation) { return ptpSessionDeviceInfo().operationsSupported.contains(operation); }

// Mode 3 with shutter 12 counts as bulb; mode 3 with no 0xD102 record does not, since the shutter
// read fails.
bool canonIsBulb() {
    uint32_t mode = 0, shutter = 0;
    if (!canonExposureModeValue(&mode)) return false;
    if (mode == 4) return true;
    return mode == 3 && canonPropertyValue(0xD102, &shutter) && (shutter == 4 || shutter == 12);
}

// The property check comes after the mode test yet wins over it: mode 2 without 0xD1D9 gives false
// when it is required.
bool canonBracketingUsable(bool needBracketProperty) {
    uint32_t mode = 0;
    if (!canonExposureModeValue(&mode)) return false;
    bool usable = mode <= 3 || mode == 7 || mode == 16 || mode == 17;
    if (needBracketProperty && !propExists(0xD1D9)) return false;
    return usable;
}

void canonCancelFocusStack() { focusStackStopRequest(); }

bool canonFocusStackCancelled() { return focusStackStopRequested(); }

void canonClearFocusStackCancel() { focusStackStopClear(); }

bool canonSleepUnlessCancelled(std::chrono::milliseconds wait) { return focusStackSleepUnlessStopped(wait); }
