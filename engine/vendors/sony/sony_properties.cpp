/*
 * Reads Sony properties through the whole-descriptor operation and writes them through two control
 * operations. sonyLoadProperties parses the full reply into the store at session open, while
 * sonyReadProperty re-reads everything and picks out one code. sonySetProperty either writes a
 * value directly or, for the stepped codes on non-extended bodies, hands off to sonyStepProperty,
 * which moves the camera notch by notch and checks the result with sonyConfirmValue. Stepped sets
 * share steppingCount and steppingMutex in sonyState, so a second waiting set makes the running
 * one return ERROR_CANCELLED. sonyApplyPropertyChange writes values the camera reports into store
 * records and unlocks each record before any traffic goes out.
 */
#include "engine/vendors/sony/sony_properties.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/link/byte_order.h"
#include "engine/link/heap_block.h"
#include "engine/ptp/camera_events.h"
#include "engine/ptp/event_thread.h"
#include "engine/ptp/transaction.h"
#include "engine/ptp/vendor_state.h"
#include "engine/timing.h"
#include "engine/vendors/sony/sony_descriptors.h"
#include "engine/vendors/sony/sony_operations.h"
#include "engine/vendors/sony/sony_property_table.h"
#include "engine/vendors/sony/sony_state.h"

namespace {
using namespace engine_timing;

// Only these three codes are set by relative notches rather than by value; both sonySetProperty
// and sonyStepProperty test this.
bool isStepped(uint32_t code) { return code == 0x5007 || code == 0xD20D || code == 0xD21E; }

// The whole-property reply, header included; empty when the camera sent none. A reply without data (0xEE12) is a
// successful read of nothing.
ResponseCode readAll(HeapBlock* data) {
    ResponseCode rc = ptpTransaction(kSonyOpGetAllDescriptors, {}, data);
    // The no-data reply becomes success with an emptied block, so callers can tell it from a real
    // reply only by comparing its size with kSonyAllPropertiesHeader.
    if (rc == RESPONSE_NO_DATA) {
        data->reset();
        return PTP_RC_OK;
    }
    return rc;
}

void replaceList(uint32_t code, const std::vector<PropertyValueNamesStruct>& list) {
    // The record comes back needing propUnlock, and a code that is not in the store is left alone.
    PropertyStruct* r = propFind(code, true);
    if (!r) return;
    propSetValueList(r, list.data(), static_cast<uint16_t>(list.size()));
    // The form is forced to enumeration so the store treats the fixed list as the allowed values.
    r->form = kPropFormEnumeration;
    propUnlock(r);
}

// The position of a value in a record's list, or -1.
int listIndex(const PropertyStruct* r, uint32_t value) {
    for (uint16_t i = 0; i < r->valueCount; ++i)
        if (r->values[i].value == value) return i;
    return -1;
}
}  // namespace

ResponseCode sonyLoadProperties() {
    HeapBlock data;
    ResponseCode rc = readAll(&data);
    if (rc != PTP_RC_OK) return rc;
    // A reply no longer than its header, including the emptied no-data reply, is an empty success,
    // which is how a session can open with no records.
    if (data.size() <= kSonyAllPropertiesHeader) return PTP_RC_OK;
    const uint8_t* body = data.data() + kSonyAllPropertiesHeader;
    const size_t length = data.size() - kSonyAllPropertiesHeader;
    rc = sonyParseAllProperties(body, length);
    // Extended bodies must end up with a 0xD2DC record even if the camera does not describe it.
    // The data is searched first under the property mutex, and an empty record is created only if
    // the code is still absent.
    if (sonyState().extendedFormat && !propExists(0xD2DC)) {
        std::lock_guard<std::recursive_mutex> lock(sonyState().propertyMutex);
        if (sonyFindPropertyInData(0xD2DC, body, length, false) != PTP_RC_OK && !propExists(0xD2DC)) {
            PropertyStruct* r = propCreate(0xD2DC);
            // A failed create returns ERROR_NO_MEMORY in place of the parse result.
            if (!r) return ERROR_NO_MEMORY;
        }
    }
    return rc;
}

ResponseCode sonyOpenSession() {
    propStoreClear();
    ResponseCode rc = sonyLoadProperties();
    // Older-format bodies get fixed shutter, ISO and aperture lists after loading. This happens
    // even when loading failed, with whatever program value the store holds.
    if (!sonyState().extendedFormat) {
        sonyShutterList();
        sonyIsoList();
        sonyApertureList();
    }
    return rc;
}

void sonyShutterList() {
    // The program starts at 0 and selects the list, so the store's current program decides which
    // speeds are offered.
    uint32_t program = 0;
    sonyPropertyValue(0x500E, &program);
    replaceList(0xD20D, sonyFixedShutterList(camModelIndex(), program));
}
void sonyIsoList() {
    uint32_t program = 0;
    sonyPropertyValue(0x500E, &program);
    // A movie program switches to the movie ISO list of the same model.
    replaceList(0xD21E, sonyFixedIsoList(camModelIndex(), sonyIsMovieProgram(program)));
}
void sonyApertureList() { replaceList(0x5007, sonyFixedApertureList()); }

ResponseCode sonyReadProperty(uint32_t code, bool queue) {
    HeapBlock data;
    ResponseCode rc = readAll(&data);
    if (rc != PTP_RC_OK) return rc;
    // Unlike loading, an empty reply here is PTP_RC_INVALID_PARAMETER, because there is nothing in
    // which to find the code.
    if (data.size() <= kSonyAllPropertiesHeader) return PTP_RC_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(sonyState().propertyMutex);
    return sonyFindPropertyInData(code, data.data() + kSonyAllPropertiesHeader,
                                  data.size() - kSonyAllPropertiesHeader, queue);
}

namespace {
// One control operation: the property code as parameter and its bytes as data.
ResponseCode sendControl(uint16_t operation, uint32_t code, const uint8_t* bytes, uint32_t size) {
    const uint32_t params[] = {code};
    PtpRequest request;
    request.params = params;
    request.paramCount = 1;
    request.dataOut = bytes;
    request.dataOutLength = size;
    return ptpTransaction(operation, request);
}
}  // namespace

ResponseCode sonySetControl(uint32_t code, const uint8_t* bytes, uint32_t size) {
    return sendControl(kSonyOpSetControl, code, bytes, size);
}

ResponseCode sonyWriteControl(uint32_t code, uint32_t value, uint32_t size) {
    // The value is laid out little-endian in four bytes and only the first size bytes are sent, so
    // a 2-byte write carries the low 16 bits.
    if (size != 2 && size != 4) return ERROR_INVALID_INPUT;
    uint8_t bytes[4];
    writeLe32(bytes, value);
    return sendControl(kSonyOpWriteControl, code, bytes, size);
}

ResponseCode sonyPressButton(uint32_t code) {
    // Down (2) must succeed before up (1) is sent, so a failed press sends no release.
    ResponseCode rc = sonyWriteControl(code, 2, 2);
    if (rc != PTP_RC_OK) return rc;
    return sonyWriteControl(code, 1, 2);
}

ResponseCode sonySetProperty(uint32_t code, uint32_t value) {
    SonyState& s = sonyState();
    if (!s.extendedFormat && isStepped(code)) {
        // Bulb (0) is refused before any traffic when sonyBulbAvailable says no.
        if (code == 0xD20D && value == 0 && !sonyBulbAvailable()) return ERROR_BULB_MODE_INVALID;
        // steppingCount is raised before waiting on steppingMutex, so a step already running sees
        // 2, cancels itself and hands the mutex to this newer set.
        ++s.steppingCount;
        std::lock_guard<std::mutex> lock(s.steppingMutex);
        ResponseCode rc = sonyStepProperty(code, value, 0);
        --s.steppingCount;
        return rc;
    }
    uint8_t bytes[4];
    writeLe32(bytes, value);
    ResponseCode rc = sonySetControl(code, bytes, 4);
    // After a direct aperture set on model index 179, a value that fails confirmation is written
    // once more, and that second result is returned without another confirm.
    if (rc == PTP_RC_OK && code == 0x5007 && camModelIndex() == 179 && !sonyConfirmValue(code, value))
        rc = sonySetControl(code, bytes, 4);
    return rc;
}

// Raising the count makes any running step cancel; the lock and the immediate unlock only wait for
// it to finish.
void sonyWaitForStepping() {
    SonyState& s = sonyState();
    ++s.steppingCount;
    s.steppingMutex.lock();
    --s.steppingCount;
    s.steppingMutex.unlock();
}

ResponseCode sonyStepProperty(uint32_t code, uint32_t target, int depth) {
    SonyState& s = sonyState();
    for (;; ++depth) {
        // depth counts rounds across calls, so a call that starts above 5 fails at once without
        // traffic.
        if (depth > 5) return PTP_ERROR_PROP_NOT_CONFIRMED;
        if (s.steppingCount >= 2) return ERROR_CANCELLED;
        if (!isStepped(code)) return ERROR_INVALID_INPUT;
        // Each round re-reads the current value before computing the distance, so notches the
        // camera missed are made up in the next round.
        ResponseCode rc = sonyReadProperty(code, true);
        if (rc != PTP_RC_OK) return rc;
        PropertyStruct* r = propFind(code, true);
        if (!r) return ERROR_GENERAL;
        const uint32_t old = r->value;
        if (old == target) {
            propUnlock(r);
            return PTP_RC_OK;
        }
        const int ic = listIndex(r, old), it = listIndex(r, target);
        propUnlock(r);
        if (ic < 0 || it < 0) return ERROR_GENERAL;

        // diff is a distance in list positions: going from index 10 to index 7 gives -3, which is
        // three notches down.
        const int diff = it - ic;
        if (code == 0xD20D && !sonyModelIn({161, 163})) {
            // These bodies take the whole jump in one write.
            rc = sonyWriteControl(code, static_cast<uint32_t>(diff), 4);
            if (rc != PTP_RC_OK) return rc;
            // The wait scales with the jump, one kSonyStepNotch per notch.
            sonySleep(kSonyStepNotch * std::abs(diff));
        } else {
            for (int i = 0; i < std::abs(diff); ++i) {
                // Checking between notches lets a newer set stop a long walk early.
                if (s.steppingCount >= 2) return ERROR_CANCELLED;
                rc = sonyWriteControl(code, diff > 0 ? 1u : 0xFFFFFFFFu, 4);
                if (rc != PTP_RC_OK) return rc;
                sonySleep(kSonyStepInterval);
            }
        }
        if (sonyConfirmValue(code, target)) return PTP_RC_OK;
        // If the value has not moved at all, the camera gets one more look after kSonyStepRecheck.
        // Otherwise the loop starts another round from wherever the value now is.
        if (sonyValueIs(code, old)) {
            sonySleep(kSonyStepRecheck);
            if (sonyConfirmValue(code, target)) return PTP_RC_OK;
        }
    }
}

bool sonyConfirmValue(uint32_t code, uint32_t value) {
    // Rounds per code: 3 for shutter and ISO, 8 for 0xD213, 200 for 0xD215 and 6 otherwise, with a
    // kSonyConfirmInterval sleep before each round after the first.
    const int rounds = (code == 0xD20D || code == 0xD21E) ? 3 : code == 0xD213 ? 8 : code == 0xD215 ? 200 : 6;
    // For 0x5004 and 0xD253 only the low byte is compared, so 0x213 confirms a target of 0x13.
    const uint32_t mask = (code == 0x5004 || code == 0xD253) ? 0xFF : 0xFFFFFFFF;
    for (int i = 0; i < rounds; ++i) {
        if (i > 0) sonySleep(kSonyConfirmInterval);
        if (sonyReadProperty(code, true) != PTP_RC_OK) return false;
        uint32_t v = 0;
        if (sonyPropertyValue(code, &v) && (v & mask) == (value & mask)) return true;
    }
    return false;
}

bool sonyWaitChange(uint32_t code, uint32_t old, bool reread, uint32_t ms) {
    // Integer division means ms below 250 gives zero rounds and an immediate false, while ms of 0
    // means 999 rounds.
    const uint32_t rounds = ms ? ms / 250 : 999;
    for (uint32_t i = 0; i < rounds; ++i) {
        if (reread && sonyReadProperty(code, true) != PTP_RC_OK) return false;
        uint32_t v = 0;
        if (sonyPropertyValue(code, &v) && v != old) return true;
        sonySleep(kSonyWaitChangeInterval);
    }
    return false;
}

PropertyStruct* sonyApplyPropertyChange(uint32_t code, uint32_t value, uint8_t enabled) {
    SonyState& s = sonyState();
    PropertyStruct* r = propFind(code, true);
    if (!r) return nullptr;
    // changed is taken before the overwrite, and it decides whether the further poll below is
    // requested.
    const bool changed = r->value != value;
    r->value = value;
    r->enabled = enabled;
    std::optional<std::string> own = sonyFormatValueText(code, value);
    const char* name = sonyValueName(code, value);
    // The text comes from the module's own format first, then from the table name, and last from
    // the decimal value.
    propCopyText(r->valueText, sizeof r->valueText, own ? *own : name ? std::string(name) : std::to_string(value));
    // A changed program while the module holds the camera in manual focus: the toggle is pressed back, and until the
    // camera reports again the program counts as not settable.
    const bool pressToggle = code == 0x500E && s.buttonControl && s.focusToggled;
    if (pressToggle) r->enabled = 0;
    propUnlock(r);

    // When the code is part of the image format, the combined record is rebuilt and pushed as an
    // event after this record has been unlocked.
    if (sonyIsImageFormatPart(code)) {
        PropertyStruct* rebuilt = sonyRebuildImageFormat();
        if (rebuilt) {
            camPushEvent(camMakePropertyEvent(rebuilt, rebuilt->code.load()), false);
            camNotifyEventsDone();
        }
    }
    // The record is unlocked before anything goes to the camera.
    if (pressToggle) {
        // The toggle is let go (1) and then held again (2), so it stays held as it was before the
        // program change.
        sonyWriteControl(0xD2D2, 1, 2);
        sonyWriteControl(0xD2D2, 2, 2);
    }
    // The camera reports what follows from a new program on its next poll; the poller makes it once this block is done.
    if (code == 0x500E && changed) camPollAgainAfterBlock();
    return r;
}

// Refreshing everything is a full event poll, not a descriptor read.
ResponseCode sonyRefreshAllProperties() { return camPollEvents(true, false); }
