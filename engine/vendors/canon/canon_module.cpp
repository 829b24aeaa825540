/*
 * Adapts the engine's CanonModule interface to the Canon free functions. Most overrides forward to
 * one routine from the Canon tables, events, live view, image format, clock or operations code; a
 * few add null checks, casts or fixed answers. One function-local instance is handed to the vendor
 * registry by canonRegisterModule, which also installs the Canon hooks of the standard operations,
 * and canonUnregisterModule undoes both. sessionStarting clears per-session state at each new
 * session, while canonResetModule also clears the model facts.
 */
#include "engine/vendors/canon/canon_module.h"

#include "engine/ptp/property_access.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_hooks.h"
#include "engine/vendors/canon/canon_card.h"
#include "engine/vendors/canon/canon_clock.h"
#include "engine/vendors/canon/canon_events.h"
#include "engine/vendors/canon/canon_exposure.h"
#include "engine/vendors/canon/canon_image_format.h"
#include "engine/vendors/canon/canon_live_view.h"
#include "engine/vendors/canon/canon_models.h"
#include "engine/vendors/canon/canon_operations.h"
#include "engine/vendors/canon/canon_property_table.h"
#include "engine/vendors/canon/canon_state.h"

namespace {
// Built on first use and kept until exit, so the pointer given to vendorRegisterCanon stays valid
// and canonUnregisterModule can compare against it.
CanonVendorModule& instance() {
    static CanonVendorModule m;
    return m;
}

// Reads one half of the image format into an unsigned value and writes it, cast to signed, to out
// only when the reader answers PTP_RC_OK; on any other code out is left as it was. A null out is
// refused before the camera is asked.
ResponseCode imageFormatHalf(ResponseCode (*part)(uint32_t*), int32_t* out) {
    if (!out) return ERROR_INVALID_INPUT;
    uint32_t v = 0;
    ResponseCode rc = part(&v);
    if (rc == PTP_RC_OK) *out = static_cast<int32_t>(v);
    return rc;
}
}  // namespace

// Clears session state, the remembered bracket maximum and the live-view header but keeps the
// model facts, which only canonResetModule clears.
void CanonVendorModule::sessionStarting() {
    canonResetState();
    canonForgetBracketMax();
    canonForgetLiveViewHeader();
}
bool CanonVendorModule::identifyModel() { return canonIdentifyModel(); }
const PropertyNameStruct* CanonVendorModule::propertyNames() { return canonPropertyNames(); }
ResponseCode CanonVendorModule::openSession() { return canonOpenSession(); }
ResponseCode CanonVendorModule::setProperty(uint32_t code, uint32_t value) { return canonSetProperty(code, value); }
bool CanonVendorModule::confirmProperty(uint32_t code, uint32_t value) { return canonWaitPropertyValue(code, value); }

ResponseCode CanonVendorModule::capture() { return canonRemoteRelease(false); }
ResponseCode CanonVendorModule::bulbStart() { return canonBulbStart(); }
ResponseCode CanonVendorModule::bulbStop() { return canonBulbStop(); }
ResponseCode CanonVendorModule::liveViewZoom(uint32_t percent) { return canonLiveViewZoom(percent); }
// Only the centre point reaches the camera; width and height are ignored.
ResponseCode CanonVendorModule::liveViewZoomArea(double x, double y, double, double) {
    return canonLiveViewZoomPosition(x, y);
}
ResponseCode CanonVendorModule::liveViewTap() { return canonDoAf(); }
bool CanonVendorModule::movieRecordingSupported() { return canonHasMovieOps(); }
ResponseCode CanonVendorModule::movieRecordStart() { return canonMovieRecordStart(); }
ResponseCode CanonVendorModule::movieRecordStop() { return canonMovieRecordStop(); }
// Same routine as refreshEvents: the event mode is sent again and the answer polled.
ResponseCode CanonVendorModule::refreshAllProperties() { return canonRefreshEvents(); }
float CanonVendorModule::exposureCompGet(uint32_t value) { return canonEvCodeToFloat(value); }
// The movie argument is ignored here and in exposureCompMin, so stills and movies share one pair
// of limits.
float CanonVendorModule::exposureCompMax(uint32_t) { return canonExposureCompMax(); }
float CanonVendorModule::exposureCompMin(uint32_t) { return canonExposureCompMin(); }

// Widens the unsigned choices into the caller's signed list; on failure or a null list the list is
// not touched.
ResponseCode CanonVendorModule::imageFormatChoices(int kind, std::vector<int32_t>* list) {
    if (!list) return ERROR_INVALID_INPUT;
    std::vector<uint32_t> values;
    ResponseCode rc = canonImageFormatChoices(static_cast<uint32_t>(kind), &values);
    if (rc != PTP_RC_OK) return rc;
    list->assign(values.begin(), values.end());
    return rc;
}
ResponseCode CanonVendorModule::imageFormatRawValue(int32_t* out) { return imageFormatHalf(canonImageFormatRawPart, out); }
ResponseCode CanonVendorModule::imageFormatJpegValue(int32_t* out) {
    return imageFormatHalf(canonImageFormatJpegPart, out);
}
// Both halves reach the camera as their unsigned bit patterns, so a negative value arrives as a
// large one.
ResponseCode CanonVendorModule::setImageFormat(int32_t raw, int32_t jpeg) {
    return canonSetImageFormat(static_cast<uint32_t>(raw), static_cast<uint32_t>(jpeg));
}

// Every Canon drive property names its burst modes with the same values.
bool CanonVendorModule::stillCaptureMode(uint32_t, uint32_t value) { return canonIsContinuousDrive(value); }

// A burst drive on a body that presses its shutter in steps, with manual focus kept, would turn each bracket shot
// into a burst: the sequence has to set single drive first.
bool CanonVendorModule::hdrPrepareCapture() {
    // True only when the drive record holds a burst value, operation 0x9128 is listed and the
    // manual-focus flag is 1. The drive code comes from the vendor role table and falls back to
    // 0xD106 when that entry is zero. A missing drive record answers false.
    const uint32_t role = camVendorPropertyCodes().driveMode;
    const uint32_t driveCode = role ? role : 0xD106;
    PropertyStruct* drive = propFind(driveCode, true);
    if (!drive) return false;
    // Copied before propUnlock, because the record may change once the lock is dropped.
    const uint32_t value = drive->value;
    propUnlock(drive);
    return stillCaptureMode(driveCode, value) && ptpOperationSupported(0x9128) && camManualFocusFlag() == 1;
}

const PropertyValueNamesStruct* CanonVendorModule::valueNamesFor(uint32_t code) {
    return canonAlternativeValueNames(code);
}
ResponseCode CanonVendorModule::getPropertyValue(uint32_t code, HeapBlock* data) {
    return canonReadPropertyValue(code, data);
}
ResponseCode CanonVendorModule::refreshEvents() { return canonRefreshEvents(); }
ResponseCode CanonVendorModule::parseEvents(const uint8_t* data, size_t length) { return canonParseEvents(data, length); }
uint32_t CanonVendorModule::exposureModeCode() { return canonExposureModeCode(); }
bool CanonVendorModule::liveViewAfSupported() { return canonLiveViewAfSupported(); }
bool CanonVendorModule::liveViewOn() { return canonLiveViewIsOn(); }
// The session answers when it lists its storages.
ResponseCode CanonVendorModule::checkSession() {
    // The storage IDs are discarded; only the response code is used.
    std::vector<uint32_t> storages;
    return ptpGetStorageIds(&storages);
}

ResponseCode CanonVendorModule::readClock(uint64_t* cameraNow) { return canonReadCameraTime(cameraNow); }

ResponseCode CanonVendorModule::captureRelease() { return canonReleaseShutter(); }
bool CanonVendorModule::waitReady() { return canonWaitReady(); }
ResponseCode CanonVendorModule::halfPress() { return canonHalfPress(); }
ResponseCode CanonVendorModule::halfPressRelease() { return canonHalfPressRelease(); }
ResponseCode CanonVendorModule::setLiveView(bool on, bool switchEvfMode) { return canonSetLiveView(on, switchEvfMode); }
ResponseCode CanonVendorModule::liveViewFrame(HeapBlock* frame) { return canonGetLiveViewFrame(frame); }
ResponseCode CanonVendorModule::liveViewTapRelease() { return canonAfCancel(); }
// A fixed answer for every Canon body.
bool CanonVendorModule::doubleTapSupported() { return true; }
bool CanonVendorModule::liveViewPosition(uint32_t* x, uint32_t* y) { return canonLiveViewPosition(x, y); }
bool CanonVendorModule::touchFocusSupported() { return canonLiveViewAfSupported(); }
int CanonVendorModule::orientation() { return canonLiveViewOrientation(); }
ResponseCode CanonVendorModule::driveLens(uint32_t step) { return canonDriveLens(step); }
bool CanonVendorModule::hasMirrorUp() { return canonHasMirrorUp(); }
ResponseCode CanonVendorModule::disableBracketing() { return canonDisableBracketing(); }
// Fixed at 3 rather than read from the camera.
int CanonVendorModule::bracketCount() { return 3; }
float CanonVendorModule::evCodeToFloat(uint32_t code) { return canonEvCodeToFloat(code); }
uint32_t CanonVendorModule::evFloatToCode(float stops) { return canonEvFloatToCode(stops); }
// Uses the same float-to-code conversion as evFloatToCode, so a step of 1.0 gets the same code as
// an offset of 1.0 stops.
uint32_t CanonVendorModule::exposureCompStep(float amount) { return canonEvFloatToCode(amount); }
int CanonVendorModule::exposureCompCount() { return canonExposureStepKind(); }
// The forced flag is ignored; only the step reaches the Canon routine.
int CanonVendorModule::bracketValues(float* out, bool, float step) { return canonBracketValues(out, step); }
// In-camera bracketing can be switched on: the camera has it and the exposure mode allows it.
bool CanonVendorModule::bracketEnabled() { return canonBracketingUsable(true); }
bool CanonVendorModule::bracketingUsable(bool need) { return canonBracketingUsable(need); }
float CanonVendorModule::bracketMax() { return canonBracketMax(); }
ResponseCode CanonVendorModule::movieModeOn() { return canonMovieModeOn(); }
ResponseCode CanonVendorModule::movieModeOff() { return canonMovieModeOff(); }

// The size letters and compression of the image of a kind within a value, for the image-format buttons.
ResponseCode CanonVendorModule::imageFormatLabel(uint32_t value, uint32_t kind, uint32_t* code, std::string* text) {
    // Null outputs are refused before the record is decoded.
    if (!code || !text) return ERROR_INVALID_INPUT;
    uint16_t size = 0;
    uint8_t compression = 0;
    ResponseCode rc = canonImageFormatSizeQuality(value, kind, &size, &compression);
    if (rc != PTP_RC_OK) return rc;
    // The compression is passed out unchanged as code. For the raw kind the text is built here:
    // size 1 gives M, size 2 gives S and any other size gives empty text. Other kinds take the
    // letters table's string, or empty text when it has none. Example: a raw half of size 2 reads
    // S.
    const char* letters = canonImageSizeLetters(size);
    *code = compression;
    *text = kind == kCanonImageTypeRaw ? (size == 1 ? "M" : size == 2 ? "S" : "") : (letters ? letters : "");
    return PTP_RC_OK;
}

void canonRegisterModule() {
    vendorRegisterCanon(&instance());
    // The hook set is read, the three Canon entries are set and the set is written back, so hooks
    // installed by other code are kept. The CR3 entry answers true when canonRawObjectFormat
    // returns 0xB108.
    PtpVendorHooks hooks = ptpVendorHooks();
    hooks.canonLoadObjectHandles = canonLoadObjectHandles;
    hooks.canonGetThumbnail = [](uint32_t handle, HeapBlock* data, uint8_t* orientation,
                                 const PtpDataWrapper* wrapper) {
        return canonGetThumbnail(handle, data, orientation, wrapper);
    };
    hooks.canonWritesCr3 = [] { return canonRawObjectFormat() == 0xB108; };
    ptpSetVendorHooks(hooks);
}

void canonUnregisterModule() {
    // The registry is cleared only while it still holds this instance, so a module registered in
    // its place is left alone; the three hooks are nulled either way.
    if (vendorCanon() == &instance()) vendorRegisterCanon(nullptr);
    PtpVendorHooks hooks = ptpVendorHooks();
    hooks.canonLoadObjectHandles = nullptr;
    hooks.canonGetThumbnail = nullptr;
    hooks.canonWritesCr3 = nullptr;
    ptpSetVendorHooks(hooks);
}

void canonResetModule() {
    // Unlike sessionStarting, this also drops the model facts.
    canonResetState();
    canonResetModelFacts();
    canonForgetBracketMax();
    canonForgetLiveViewHeader();
}
