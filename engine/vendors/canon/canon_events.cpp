/*
 * Turns a Canon event block into queued camera events and property store updates. canonParseEvents
 * walks the block's length-prefixed records (length at +0, type at +4) and hands each type to a
 * reader. Object records become added, removed or changed events, allowed-value records rebuild a
 * property's value list, and value records update the stored value. OLC records are decoded by
 * canonParseOlcInfo in the body's layout. A value for a property with no record yet is held until
 * the last record, so a later allowed-value record in the same block can create it. Focus mode and
 * EVF output values still without a record are created from their value on some models.
 */
#include "engine/vendors/canon/canon_events.h"

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "engine/link/byte_order.h"
#include "engine/ptp/camera_events.h"
#include "engine/ptp/datasets.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/property_values.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_state.h"
#include "engine/vendors/canon/canon_clock.h"
#include "engine/vendors/canon/canon_exposure.h"
#include "engine/vendors/canon/canon_image_format.h"
#include "engine/vendors/canon/canon_models.h"
#include "engine/vendors/canon/canon_property_table.h"
#include "engine/vendors/canon/canon_state.h"

namespace {
constexpr uint32_t kFocusMode = 0xD108;
constexpr uint32_t kEvfOutput = 0xD1B0;
constexpr uint32_t kBracketing = 0xD1D9;
constexpr size_t kRecordHeader = 8;
constexpr size_t kTextValueMax = 63;
constexpr size_t kDeferredBytesMax = 256;  // more than any value a property has

// The four codes whose values are camera image-format records rather than plain numbers.
bool isImageFormatCode(uint32_t code) { return code >= 0xD120 && code <= 0xD123; }

// A value whose record did not exist yet when it arrived.
struct Deferred {
    uint32_t code;
    std::vector<uint8_t> bytes;
};

void queueProperty(PropertyStruct* record, uint32_t code) { camPushEvent(camMakePropertyEvent(record, code), false); }

void queueObjectAdded(const PtpObjectInfoStruct& info) {
    CameraEvent e = camMakeEvent(PTP_EC_ObjectAdded);
    e.objectInfo = info;
    camPushEvent(e, false);
}

void queueHandle(uint32_t code, uint32_t handle) {
    CameraEvent e = camMakeEvent(code);
    e.objectHandle = handle;
    camPushEvent(e, false);
}

// Clears the name first, then fills it with the formatted value.
void setName(PropertyValueNamesStruct* row, uint32_t code, uint32_t value) {
    std::memset(row->name, 0, sizeof row->name);
    propCopyText(row->name, sizeof row->name, propFormatValueOrNumber(code, value));
    row->value = value;
}

// The list built for a record from the event's values (outside any lock).
struct AllowedList {
    std::vector<PropertyValueNamesStruct> rows;
    bool complete = false;  // the data held every value the count announced
};

// For image-format codes, each value is a variable-length record packed to 32 bits; the list stops
// at the first that cannot be packed and is still marked complete. Other codes take count 32-bit
// values and need count × 4 bytes, so count 3 needs 12. With fewer, the list stays empty and
// incomplete.
AllowedList readAllowedValues(uint32_t code, const uint8_t* values, size_t available, uint16_t count) {
    AllowedList list;
    if (isImageFormatCode(code)) {
        // Camera records one after another; one that cannot be packed ends the list there.
        size_t off = 0;
        for (uint16_t i = 0; i < count; ++i) {
            uint32_t packed = 0;
            int used = canonImageFormatPack(values + off, available - off, &packed);
            if (!canonImageFormatPacked(used)) break;
            off += static_cast<size_t>(used);
            list.rows.emplace_back();
            setName(&list.rows.back(), code, packed);
        }
        list.complete = true;
        return list;
    }
    if (static_cast<uint64_t>(count) * 4 > available) return list;
    list.rows.resize(count);
    for (uint16_t i = 0; i < count; ++i) setName(&list.rows[i], code, readLe32(values + 4 * static_cast<size_t>(i)));
    list.complete = true;
    return list;
}

// The bracketing steps of the Exposure Bracketing names that a camera without its own list gets.
std::vector<PropertyValueNamesStruct> bracketSteps(bool halfStops) {
    // Fixed half-stop and third-stop steps, named from the Exposure Bracketing name table.
    static const uint32_t kHalf[] = {0, 4, 8, 0x0C, 0x10, 0x14, 0x18};
    static const uint32_t kThird[] = {0, 3, 5, 8, 0x0B, 0x0D, 0x10, 0x13, 0x15, 0x18};
    std::vector<PropertyValueNamesStruct> rows;
    const PropertyValueNamesStruct* names = canonExposureBracketNames();
    auto add = [&](uint32_t v) {
        PropertyValueNamesStruct row{};
        propCopyText(row.name, sizeof row.name, canonValueName(names, v));
        row.value = v;
        rows.push_back(row);
    };
    if (halfStops) {
        for (uint32_t v : kHalf) add(v);
    } else {
        for (uint32_t v : kThird) add(v);
    }
    return rows;
}

// The record holds the code at +8, a 16-bit value count at +16 and the values from +20. The list
// is built first. Then the record is found or created, its old list freed, and name, type, enabled
// flag and new list set before a property event is queued.
void allowedValues(const uint8_t* rec, size_t recLen) {
    if (recLen < 20) return;
    uint32_t code = readLe32(rec + 8);
    uint16_t count = readLe16(rec + 16);
    const PropertyNameStruct* row = canonPropertyEntry(code);
    uint8_t model = camModelIndex();

    // What the record will hold, worked out before its lock is taken (the tests read other records).
    AllowedList list;
    bool substitute = false;
    if (row) {
        list = readAllowedValues(code, rec + 20, recLen - 20, count);
        // Only model 230's bracketing falls back to the fixed steps, when the camera sent no
        // values or too few and bracketing is usable. The steps are half-stop when the exposure
        // step kind is 2.
        substitute = model == 230 && code == kBracketing && (count == 0 || !list.complete) &&
                     canonBracketingUsable(false);
        if (substitute) list.rows = bracketSteps(canonExposureStepKind() == 2);
    }

    PropertyStruct* r = propFind(code, true);
    if (!r) r = propCreate(code, true, true);
    if (!r) return;  // the store is full: this property is skipped
    // The old list goes even for unknown codes, leaving them with none.
    propFreeValueList(r);
    if (!row) {
        propUnlock(r);
        return;  // a code the table does not know: no list, no event
    }
    r->name = row->name;
    r->kind = canonEventValueType(code);
    // This default stays only when the list is incomplete; each branch below sets its own.
    r->enabled = code == kFocusMode ? 0 : 1;
    if (substitute) {
        propSetValueList(r, list.rows.data(), static_cast<uint16_t>(list.rows.size()));
        r->enabled = 1;
    } else if (count == 0) {
        r->enabled = 0;
    } else if (list.complete) {
        // A list of a single value leaves the property disabled.
        r->enabled = count > 1 ? 1 : 0;
        // For these two codes on models 245 to 250, a single listed value also resets the stored
        // value and its text to 0.
        if (count == 1 && (code == 0xD101 || code == 0xD102) && model >= 245 && model <= 250) {
            r->value = 0;
            propCopyText(r->valueText, sizeof r->valueText, propFormatValueOrNumber(code, 0));
        }
        if (!list.rows.empty())
            propSetValueList(r, list.rows.data(), static_cast<uint16_t>(list.rows.size()));
    }
    propUnlock(r);
    queueProperty(r, code);
}

// Keeps only the latest bytes per code, capped at 256 bytes. Once kCanonDeferredValues codes are
// held, values for new codes are dropped. The return is always true.
bool deferValue(std::vector<Deferred>& work, uint32_t code, const uint8_t* bytes, size_t length) {
    size_t n = length < kDeferredBytesMax ? length : kDeferredBytesMax;
    for (Deferred& d : work) {
        if (d.code == code) {
            d.bytes.assign(bytes, bytes + n);
            return true;
        }
    }
    if (work.size() >= kCanonDeferredValues) return true;  // dropped
    work.push_back({code, std::vector<uint8_t>(bytes, bytes + n)});
    return true;
}

// The code is at +8 and the value bytes run from +12 to the record's end. Camera time is noted
// first, whether or not the property has a record.
void propertyValue(const uint8_t* rec, size_t recLen, std::vector<Deferred>& work) {
    if (recLen < 12) return;
    uint32_t code = readLe32(rec + 8);
    const uint8_t* bytes = rec + 12;
    size_t length = recLen - 12;
    if (code == kCanonCameraTime && length >= 4) canonNoteCameraTime(readLe32(bytes), std::chrono::steady_clock::now());
    uint8_t packed[4];
    // Image-format values are stored packed: the camera record is replaced by its packed 32-bit
    // value in little-endian order. One that cannot be packed is discarded, not deferred.
    if (isImageFormatCode(code)) {
        uint32_t value = 0;
        if (!canonImageFormatPacked(canonImageFormatPack(bytes, length, &value))) return;
        writeLe32(packed, value);
        bytes = packed;
        length = 4;
    }
    // Applied at once when the record exists; otherwise held until the block ends.
    if (canonApplyPropertyValue(code, bytes, length)) {
        queueProperty(propFind(code), code);
        return;
    }
    deferValue(work, code, bytes, length);
}

// A property the camera reports only by value: created as a u16 record with its fixed list.
void createFromValue(uint32_t code, const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& values,
                     const PropertyValueNamesStruct* names, bool enabled) {
    // A value under two bytes creates nothing. Each row takes the table's name for its value when
    // there is one, and the formatted value otherwise.
    if (bytes.size() < 2) return;
    uint32_t value = readLe16(bytes.data());
    PropertyStruct* r = propCreate(code, true, true);
    if (!r) return;
    const PropertyNameStruct* row = canonPropertyEntry(code);
    r->name = row ? row->name : nullptr;
    r->kind = PTP_DTC_UINT16;
    r->value = value;
    propCopyText(r->valueText, sizeof r->valueText, propFormatValueOrNumber(code, value));
    std::vector<PropertyValueNamesStruct> list;
    for (uint32_t v : values) {
        PropertyValueNamesStruct e{};
        if (const char* n = names ? canonValueName(names, v) : nullptr) {
            propCopyText(e.name, sizeof e.name, n);
            e.value = v;
        } else {
            setName(&e, code, v);
        }
        list.push_back(e);
    }
    propSetValueList(r, list.data(), static_cast<uint16_t>(list.size()));
    r->enabled = enabled ? 1 : 0;
    propUnlock(r);
}

// Runs after the whole block, and values whose record appeared meanwhile are applied. Focus mode
// (newRaw models or model 227) and EVF output (models 250 to 252) are created from their value
// with values 0 to 3. Focus mode starts disabled and EVF output enabled. Any other value is
// dropped.
void applyDeferred(const std::vector<Deferred>& work) {
    CanonModelFacts facts = canonModelFacts();
    uint8_t model = camModelIndex();
    for (const Deferred& d : work) {
        if (canonApplyPropertyValue(d.code, d.bytes.data(), d.bytes.size())) {
            queueProperty(propFind(d.code), d.code);
            continue;
        }
        if (d.code == kFocusMode && (facts.newRaw || model == 227)) {
            createFromValue(kFocusMode, d.bytes, {0, 1, 2, 3}, canonFocusModeNames(), false);
        } else if (d.code == kEvfOutput && model >= 250 && model <= 252) {
            createFromValue(kEvfOutput, d.bytes, {0, 1, 2, 3}, nullptr, true);
        }
    }
}

// Handle at +8, 16-bit format at +16, size at +28, and the name from +44 as a C string or from +48
// as a PTP string. A record too short to reach the name is ignored.
void objectAdded(const uint8_t* rec, size_t recLen, bool ptpStringName) {
    size_t nameAt = ptpStringName ? 48 : 44;
    if (recLen < nameAt) return;
    PtpObjectInfoStruct info{};
    info.objectId = readLe32(rec + 8);
    info.objectFormat = readLe16(rec + 16);
    info.objectCompressedSize = readLe32(rec + 28);
    const uint8_t* name = rec + nameAt;
    size_t room = recLen - nameAt;
    if (ptpStringName) {
        ptpReadString(name, room, info.fileName, sizeof info.fileName);
    } else {
        size_t n = strnlen(reinterpret_cast<const char*>(name), room);
        if (n > sizeof info.fileName - 1) n = sizeof info.fileName - 1;
        std::memcpy(info.fileName, name, n);
        info.fileName[n] = '\0';
    }
    // The length counts the terminator.
    info.fileNameLength = static_cast<uint16_t>(std::strlen(info.fileName) + 1);
    queueObjectAdded(info);
}

// This record carries only the handle at +8, so the object info is requested from the camera
// during the parse. A failed request queues nothing.
void objectAddedFromCamera(const uint8_t* rec, size_t recLen) {
    if (recLen < 12) return;
    PtpObjectInfoStruct info{};
    if (camGetObjectInfo(readLe32(rec + 8), &info) == PTP_RC_OK) queueObjectAdded(info);
}

void queueOlc(uint8_t item, uint32_t value) {
    CameraEvent e = camMakeEvent(PTP_EC_CANON_OlcInfoChanged);
    e.olcInfo.item = item;
    e.olcInfo.value = value;
    camPushEvent(e, false);
}
}  // namespace

// Returns false only when code has no record, which is what sends a value to the deferred list; a
// failed update still returns true. Text properties take up to 63 bytes before the first NUL.
// Others go through propUpdateValue, and a focus mode update disables the record.
bool canonApplyPropertyValue(uint32_t code, const uint8_t* bytes, size_t length) {
    PropertyStruct* r = propFind(code, true);
    if (!r) return false;
    if (r->kind == kPropKindText) {
        size_t n = bytes ? strnlen(reinterpret_cast<const char*>(bytes), length) : 0;
        if (n > kTextValueMax) n = kTextValueMax;
        std::memset(r->valueText, 0, sizeof r->valueText);
        if (n) std::memcpy(r->valueText, bytes, n);
    } else if (propUpdateValue(code, bytes, length) >= 0 && code == kFocusMode) {
        r->enabled = 0;
    }
    propUnlock(r);
    return true;
}

// Records run until fewer than 8 bytes remain or a length is under 8 or past the block; the rest
// is ignored. Running out of memory returns ERROR_NO_MEMORY, with events queued so far left queued
// and deferred values not applied.
ResponseCode canonParseEvents(const uint8_t* data, size_t length) {
    if (!data || length == 0) return ERROR_INVALID_INPUT;
    std::vector<Deferred> work;
    try {
        work.reserve(16);
    } catch (const std::bad_alloc&) {
        return ERROR_NO_MEMORY;
    }
    try {
        size_t off = 0;
        while (length - off >= kRecordHeader) {
            const uint8_t* rec = data + off;
            uint32_t recLen = readLe32(rec);
            if (recLen < kRecordHeader || recLen > length - off) break;  // length 0, or beyond the block
            switch (readLe32(rec + 4)) {
                case kCanonEventObjectAddedInfo: objectAddedFromCamera(rec, recLen); break;
                case kCanonEventObjectAdded: objectAdded(rec, recLen, false); break;
                case kCanonEventObjectAddedEx: objectAdded(rec, recLen, true); break;
                case kCanonEventObjectRemoved:
                    if (recLen >= 12) queueHandle(PTP_EC_ObjectRemovedEvent, readLe32(rec + 8));
                    break;
                case kCanonEventQueued:
                case kCanonEventObjectChanged:
                    // Both types are forwarded with the record's own type as the event code.
                    if (recLen >= 12) queueHandle(readLe32(rec + 4), readLe32(rec + 8));
                    break;
                case kCanonEventPropertyValue: propertyValue(rec, recLen, work); break;
                case kCanonEventAllowedValues: allowedValues(rec, recLen); break;
                case kCanonEventCameraStatus:
                    // Any non-zero status marks the camera busy.
                    if (recLen >= 12) canonState().cameraBusy.store(readLe32(rec + 8) != 0);
                    break;
                // The OLC block starts after the 8-byte header, and its declared size may not
                // exceed the record length.
                case kCanonEventOlcInfo: canonParseOlcInfo(rec + kRecordHeader, recLen - kRecordHeader, recLen); break;
                default: break;
            }
            off += recLen;
        }
        applyDeferred(work);
    } catch (const std::bad_alloc&) {
        return ERROR_NO_MEMORY;
    }
    return PTP_RC_OK;
}

// Returns the value paired with raw in a fixed table, or 0 for any raw not in it.
int32_t canonOlcExposureLevel(uint32_t raw) {
    static const struct {
        uint32_t raw;
        int32_t eighths;
    } kLevels[] = {
        {1, 8},          {2, 11},         {4, 13},          {6, 12},         {8, 16},         {16, 19},
        {32, 21},        {48, 20},        {64, 24},         {128, 99999},    {256, -13},      {512, -11},
        {768, -12},      {1024, -8},      {2048, -5},       {4096, -3},      {6144, -4},      {0x4000, 3},
        {0x8000, 5},     {0xC000, 4},     {0x80000, -99999}, {0x100000, -24}, {0x200000, -21}, {0x400000, -19},
        {0x600000, -20}, {0x800000, -16},
    };
    for (const auto& l : kLevels)
        if (l.raw == raw) return l.eighths;
    return 0;
}

// The block has its length at +0 (6 to recordLength) and an item mask at +4; items start at +8, or
// +10 when bit 0 is set. Items 0x2, 0x4 and 0x8 each give one byte at a layout-dependent offset,
// queued with the item bit. Bits 0x10 and 0x20 are skipped. Bit 0x40 gives a byte; otherwise 0x200
// on model 229 or a wide layout gives a 24-bit raw level. Events queued before an error stay
// queued.
ResponseCode canonParseOlcInfo(const uint8_t* block, size_t available, uint32_t recordLength) {
    if (!block || available < 4) return ERROR_INVALID_INPUT;
    uint32_t blockLength = readLe32(block);
    if (blockLength < 6 || blockLength > recordLength) return ERROR_INVALID_INPUT;
    // The block never reaches past the bytes received.
    const size_t limit = blockLength < available ? blockLength : available;
    if (limit < 8) return PTP_RC_OK;  // no item mask
    const uint32_t mask = readLe32(block + 4);
    size_t pos = (mask & 1) && blockLength > 8 ? 10 : 8;
    const uint8_t model = camModelIndex();
    const bool mirrorless = canonMirrorlessLayout(model), wide = canonWideLayout(model);
    bool truncated = false;
    // A read past limit returns 0 and sets truncated, which each item checks before queueing.
    auto byteAt = [&](size_t at) -> uint8_t {
        if (at >= limit) {
            truncated = true;
            return 0;
        }
        return block[at];
    };

    // An item starting at or past limit is skipped without error. Example, neither wide nor
    // mirrorless: pos 8 reads the byte at 13 and moves pos to 14.
    if ((mask & 0x2) && pos < limit) {
        uint8_t v = byteAt(pos + (wide ? 7 : 5));
        if (mirrorless && byteAt(pos) == 0) v = 0;
        if (truncated) return ERROR_INVALID_INPUT;
        queueOlc(2, v);
        pos += (wide ? 8 : 6) + (mirrorless ? 1 : 0) + (model == 232 ? 4 : 0);
    }
    if ((mask & 0x4) && pos < limit) {
        uint8_t v;
        if (mirrorless) {
            // In the mirrorless layout a zero first byte means the item's value is 0.
            v = byteAt(pos) != 0 ? byteAt(pos + 7) : 0;
        } else {
            v = byteAt(pos + 4);
        }
        if (truncated) return ERROR_INVALID_INPUT;
        queueOlc(4, v);
        pos += mirrorless ? 9 : (model == 232 ? 6 : 5);
    }
    if ((mask & 0x8) && pos < limit) {
        uint8_t v = byteAt(pos + 3);
        if (truncated) return ERROR_INVALID_INPUT;
        queueOlc(8, v);
        pos += wide ? 5 : 4;
    }
    if (mask & 0x10) pos += wide ? 6 : 4;
    if (mask & 0x20) pos += 6;
    if (mask & 0x40) {
        // The item is queued only when its second byte is non-zero, but its position advances
        // either way.
        if (byteAt(pos + 1) != 0) {
            uint8_t v = byteAt(pos + 2);
            if (truncated) return ERROR_INVALID_INPUT;
            queueOlc(0x40, v);
        }
        if (truncated) return ERROR_INVALID_INPUT;
        pos += 7;
    } else if ((mask & 0x200) && (model == 229 || wide)) {
        // Steps over the 0x80 and 0x100 fields when present, then 2 more bytes; mask 0x280 reads
        // from pos + 6.
        size_t at = pos + ((mask & 0x80) ? 4 : 0) + ((mask & 0x100) ? 7 : 0) + 2;
        uint32_t raw = byteAt(at) | (byteAt(at + 1) << 8) | (byteAt(at + 2) << 16);
        if (truncated) return ERROR_INVALID_INPUT;
        queueOlc(0x40, static_cast<uint32_t>(canonOlcExposureLevel(raw)));
    }
    return PTP_RC_OK;
}
