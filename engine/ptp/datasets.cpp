/*
 * Decodes the PTP datasets a camera sends (DeviceInfo, ObjectInfo, storage id arrays, date texts
 * and the 38-byte records of the device's event poll) into the fixed records of the header, and
 * builds the records sent back to the device. Every decoder checks the remaining length before
 * each read and returns a failure code or false instead of reading further. The larger parsers
 * advance one offset through the same small readers: ptpReadString, the code-list reader and the
 * uint32 array reader. Dates from every source end up in one frame, camera wall-clock fields read
 * as local time by ptpLocalTimeSeconds.
 */
#include "engine/ptp/datasets.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "engine/ptp/vendor_state.h"

bool PtpCodeList::contains(uint16_t code) const {
    // The count is capped at the array size, so a count set above 320 from elsewhere still scans
    // only the 320 stored codes.
    uint32_t n = count < kDeviceInfoMaxCodes ? count : kDeviceInfoMaxCodes;
    for (uint32_t i = 0; i < n; ++i)
        if (codes[i] == code) return true;
    return false;
}

PtpObjectInfoStruct ptpObjectInfoForName(const std::string& name, uint16_t fileNameLength) {
    PtpObjectInfoStruct r;
    // Clearing the whole struct, padding included, matters because the record is written raw. It
    // also leaves fileName[255] zero, so the copy below of at most 255 bytes is always terminated:
    // a 300-character name keeps its first 255.
    std::memset(&r, 0, sizeof r);
    r.objectId = kObjectIdByName;
    size_t n = name.size() < sizeof r.fileName - 1 ? name.size() : sizeof r.fileName - 1;
    std::memcpy(r.fileName, name.data(), n);
    // Stored as given, not derived from the copied name.
    r.fileNameLength = fileNameLength;
    return r;
}

PtpObjectInfoStruct ptpRecordForDevice(const PtpObjectInfoStruct& record) {
    PtpObjectInfoStruct r = record;
    // Only contentMark is cleared; every other field, fieldPad2 included, goes to the device as
    // stored.
    r.contentMark = 0;
    return r;
}

bool ptpParseDeviceEventRecord(const uint8_t* data, size_t length, DeviceEventRecord* record) {
    if (!data || !record || length < kDeviceEventRecordSize) return false;
    *record = DeviceEventRecord{};
    record->kind = readLe16(data);
    // Property changed: code at bytes 2-5, value at 6-9, the enabled flag at byte 10.
    if (record->kind == kDeviceEventPropertyChanged) {
        record->propertyCode = readLe32(data + 2);
        record->value = readLe32(data + 6);
        record->enabled = data[10];
    } else if (record->kind == kDeviceEventObjectAdded) {
        // Object added: size at bytes 2-5, then a 32-byte name filling bytes 6-37, the end of the
        // record.
        record->objectSize = readLe32(data + 2);
        std::memcpy(record->fileName, data + 6, 32);  // not necessarily terminated in the record
        record->fileName[32] = 0;
    }
    return true;
}

std::vector<DeviceEventRecord> ptpParseDeviceEventRecords(const uint8_t* data, size_t length) {
    std::vector<DeviceEventRecord> out;
    if (!data) return out;
    out.reserve(length / kDeviceEventRecordSize);
    // at advances only after the check found a whole record left, so at never passes length and
    // the unsigned subtraction cannot wrap. For the same reason the parse below cannot fail, and
    // its result is not checked. Example: 134 bytes give 3 records and an ignored 20-byte tail.
    for (size_t at = 0; length - at >= kDeviceEventRecordSize; at += kDeviceEventRecordSize) {
        DeviceEventRecord r;
        ptpParseDeviceEventRecord(data + at, length - at, &r);
        out.push_back(r);
    }
    return out;
}

size_t ptpReadString(const uint8_t* source, size_t remaining, char* target, size_t targetSize) {
    if (!source || remaining < 1) return 0;
    // The count byte counts UTF-16 units including the terminator, so the string takes 1 + 2 *
    // units bytes.
    size_t units = source[0];
    if (units == 0) {
        if (target && targetSize > 0) target[0] = 0;
        return 1;
    }
    // This refuses any remaining of 2 * units or less. Example: 4 units need 9 bytes, so remaining
    // 8 returns 0 and remaining 9 passes.
    if (2 * units >= remaining) return 0;  // the units do not fit after the count byte
    if (target && targetSize > 0) {
        // Only the low byte of each unit is kept, and only as many units as fit before the
        // terminator: 13 units into an 8-byte target copy 7.
        size_t n = units < targetSize - 1 ? units : targetSize - 1;
        for (size_t i = 0; i < n; ++i) target[i] = static_cast<char>(source[1 + 2 * i]);
        target[n] = 0;
        target[targetSize - 1] = 0;
    }
    // The full encoded length is returned even when the copy was cut, so callers stay aligned with
    // the next field.
    return 1 + 2 * units;
}

namespace {
// Reads count digits starting at from. No length is checked here, so the caller must ensure the
// text holds from + count characters. A non-digit fails and leaves *out unwritten.
bool readDecimal(const char* text, int from, int count, int* out) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
    }
    *out = v;
    return true;
}
}  // namespace

uint64_t ptpLocalTimeSeconds(int year, int month, int day, int hour, int minute, int second) {
    static const int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return 0;
    // Gregorian rule: 2024 and 2000 are leap years, 1900 and 2100 are not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0);
    // Checking the day against its month keeps mktime from normalising an impossible date (April
    // 31 into May 1) into a valid one.
    if (day < 1 || day > days) return 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // daylight saving as the platform knows it
    std::time_t t = std::mktime(&tm);
    // mktime reports failure as -1. A time at or before the epoch is also mapped to 0, the value
    // callers read as no date.
    return t <= 0 ? 0 : static_cast<uint64_t>(t);
}

uint64_t ptpParseDateTime(const char* text) {
    if (!text) return 0;
    size_t len = std::strlen(text);
    // 15 is the shortest form, YYYYMMDDThhmmss, and this check lets readDecimal index up to
    // position 14 without passing the terminator. Characters beyond the 15th, such as a fraction
    // or a zone, are never read.
    if (len < 15 || len > 39) return 0;
    int year, month, day, hour, minute, second;
    // Digits are read at positions 0-3 (year), 4-5 (month), 6-7 (day), 9-10 (hour), 11-12 (minute)
    // and 13-14 (second).
    if (!readDecimal(text, 0, 4, &year) || !readDecimal(text, 4, 2, &month) || !readDecimal(text, 6, 2, &day) ||
        !readDecimal(text, 9, 2, &hour) || !readDecimal(text, 11, 2, &minute) || !readDecimal(text, 13, 2, &second))
        return 0;
    return ptpLocalTimeSeconds(year, month, day, hour, minute, second);
}

uint64_t ptpWallClockSeconds(uint64_t wallSeconds) {
    // Values above INT64_MAX are refused before the conversion to the signed time_t.
    if (wallSeconds > static_cast<uint64_t>(INT64_MAX)) return 0;
    const std::time_t wall = static_cast<std::time_t>(wallSeconds);
    std::tm fields{};
    if (!gmtime_r(&wall, &fields)) return 0;  // the camera's wall-clock fields, counted as if they were UTC
    // Re-reading the UTC fields as local time puts this clock in the same frame as parsed date
    // texts: 1'800'000'000 splits into 2027-01-15 08:00:00, which then counts as that local time.
    return ptpLocalTimeSeconds(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                               fields.tm_sec);
}

ResponseCode ptpParseDateTimeValue(const uint8_t* data, size_t length, uint64_t* seconds) {
    if (!seconds) return ERROR_INVALID_INPUT;
    // 64 bytes covers the 39-character limit. A longer text is cut to 63 characters here and still
    // fails the length test in ptpParseDateTime.
    char text[64] = {};
    if (!data || length == 0 || ptpReadString(data, length, text, sizeof text) == 0) return ERROR_PARSE;
    const uint64_t t = ptpParseDateTime(text);
    // *seconds is written only on success, so on any error the caller keeps its previous value.
    if (t == 0) return ERROR_PARSE;
    *seconds = t;
    return PTP_RC_OK;
}

namespace {
// Reads one code list (uint32 count, count uint16 codes) at *at; false when it does not fit or holds over 320.
bool readCodeList(const uint8_t* data, size_t length, size_t* at, PtpCodeList* list) {
    // *at never exceeds length here, because each earlier read consumed only bytes it had checked;
    // the subtraction cannot wrap.
    if (length - *at < 4) return false;
    uint32_t count = readLe32(data + *at);
    *at += 4;
    // The cap keeps the copy inside the 320-slot array, and the size test runs in size_t.
    // list->count is written only after both checks pass, so a failed list keeps the 0 of the
    // cleared record.
    if (count > kDeviceInfoMaxCodes || static_cast<size_t>(count) * 2 > length - *at) return false;
    list->count = count;
    for (uint32_t i = 0; i < count; ++i) list->codes[i] = readLe16(data + *at + 2 * i);
    *at += 2 * static_cast<size_t>(count);
    return true;
}
}  // namespace

ResponseCode ptpParseDeviceInfo(DeviceInfoRecord* record, const uint8_t* data, size_t length) {
    if (!record || !data) return ERROR_INVALID_INPUT;
    *record = DeviceInfoRecord{};  // nothing of an earlier camera survives
    // Fixed head: standard version (2 bytes), vendor extension id (4), vendor extension version
    // (2).
    if (length < 8) return ERROR_PARSE;
    record->standardVersion = readLe16(data);
    record->vendorExtensionId = readLe32(data + 2);
    record->vendorExtensionVersion = readLe16(data + 6);
    size_t at = 8;
    size_t used = ptpReadString(data + at, length - at, record->vendorExtensionDesc, kDeviceInfoTextSize);
    // Unlike the four trailing strings, the vendor extension description is required: if it does
    // not fit, the whole parse fails.
    if (used == 0) return ERROR_PARSE;
    at += used;
    if (length - at < 2) return ERROR_PARSE;
    record->functionalMode = readLe16(data + at);
    at += 2;
    // The five lists follow back to back in this order. The first one that fails ends the parse
    // and leaves the record partly filled.
    for (PtpCodeList* list : {&record->operationsSupported, &record->eventsSupported,
                              &record->devicePropertiesSupported, &record->captureFormats, &record->imageFormats})
        if (!readCodeList(data, length, &at, list)) return ERROR_PARSE;
    for (char* text : {record->manufacturer, record->model, record->deviceVersion, record->serialNumber}) {
        used = ptpReadString(data + at, length - at, text, kDeviceInfoTextSize);
        at += used;  // a string cut short stays empty; the ones after it cannot be read either
    }
    return PTP_RC_OK;
}

namespace {
// Reads a PTP string at *at into target; a string that does not fit is skipped, target keeping its content.
void readObjectString(const uint8_t* data, size_t length, size_t* at, char* target, size_t targetSize) {
    *at += ptpReadString(data + *at, length - *at, target, targetSize);
}

// The buffer starts zeroed, so a skipped or empty string yields 0 without parsing. A non-empty
// text that is no date also yields 0.
uint64_t readDate(const uint8_t* data, size_t length, size_t* at) {
    char text[128] = {};
    readObjectString(data, length, at, text, sizeof text);
    return text[0] ? ptpParseDateTime(text) : 0;
}
}  // namespace

bool ptpParseObjectInfo(PtpObjectInfoStruct* record, const uint8_t* data, size_t length, uint16_t operation,
                        uint16_t vendor) {
    if (!record || !data) return false;
    const size_t extra = operation == 0x9170 ? 4 : 0;  // Canon's form: 4 more bytes after ThumbCompressedSize
    // The fixed part runs through SequenceNumber, 52 bytes. The reads below cover wire bytes 0-17,
    // then 18 + extra through 51 + extra.
    if (length < 52 + extra) return false;
    record->objectId = readLe32(data + 0);  // the storage id until the caller sets the handle
    record->objectFormat = readLe16(data + 4);
    record->protectionStatus = readLe16(data + 6);
    record->objectCompressedSize = readLe32(data + 8);
    record->thumbFormat = readLe16(data + 12);
    record->thumbCompressedSize = readLe32(data + 14);
    // The wire layout has no padding, unlike the struct, so each field is read at its own wire
    // offset rather than copied in one block.
    const uint8_t* p = data + 18 + extra;
    record->thumbPixWidth = readLe32(p + 0);
    record->thumbPixHeight = readLe32(p + 4);
    record->imagePixWidth = readLe32(p + 8);
    record->imagePixHeight = readLe32(p + 12);
    record->imageBitDepth = readLe32(p + 16);
    record->parentObject = readLe32(p + 20);
    record->associationType = readLe16(p + 24);
    record->associationDesc = readLe32(p + 26);
    record->sequenceNumber = readLe32(p + 30);
    // The strings follow the fixed part. Each is optional: one that does not fit is skipped
    // without moving at.
    size_t at = 52 + extra;

    readObjectString(data, length, &at, record->fileName, sizeof record->fileName);
    // The length comes from whatever fileName now holds, new or kept, bounded at 255 characters:
    // "IMG_0001.JPG" gives 13.
    record->fileNameLength = static_cast<uint16_t>(strnlen(record->fileName, sizeof record->fileName - 1) + 1);

    // Sony records are read only through the file name. Dates, keywords and orientation are
    // zeroed; rating, contentMark and fieldPad2 stay as the caller had them.
    if (vendor == VENDOR_SONY) {
        record->orientation = 0;
        record->keywords[0] = 0;
        record->captureDate = 0;
        record->modificationDate = 0;
        return true;
    }
    record->captureDate = readDate(data, length, &at);
    // Fujifilm records stop after the capture date.
    if (vendor == VENDOR_FUJI) {
        record->orientation = 0;
        record->modificationDate = 0;
        record->keywords[0] = 0;
        return true;
    }
    // Other vendors read both dates and the keywords. Orientation and rating are reset here, never
    // read from the data.
    record->modificationDate = readDate(data, length, &at);
    readObjectString(data, length, &at, record->keywords, sizeof record->keywords);
    record->orientation = 0;
    record->rating = 0;
    return true;
}

ResponseCode ptpParseUint32Array(const uint8_t* data, size_t length, size_t offset, std::vector<uint32_t>* values) {
    if (!values) return ERROR_INVALID_INPUT;
    values->clear();
    // length < offset is tested first, so length - offset cannot wrap.
    if (!data || length < offset || length - offset < 4) return ERROR_PARSE;
    uint32_t count = readLe32(data + offset);
    // Dividing the room instead of multiplying the count avoids overflow: a count of 0xFFFFFFFF
    // with 4 spare bytes is compared with room 1 and refused.
    size_t room = (length - offset - 4) / 4;
    if (count > room) return ERROR_PARSE;
    values->resize(count);
    for (uint32_t i = 0; i < count; ++i) (*values)[i] = readLe32(data + offset + 4 + 4 * static_cast<size_t>(i));
    return PTP_RC_OK;
}

ResponseCode ptpParseStorageIds(const uint8_t* data, size_t length, uint16_t operation, std::vector<uint32_t>* ids) {
    if (!ids) return ERROR_INVALID_INPUT;
    ids->clear();
    // Every operation other than 0x9101 is read as the standard array at offset 0.
    if (operation != 0x9101) return ptpParseUint32Array(data, length, 0, ids);
    // Canon's list: the count leads, the ids follow from byte 16; ids past the data received are not kept.
    if (!data || length < 4) return ERROR_PARSE;
    uint32_t count = readLe32(data);
    // Bytes 4-15 are not read. Example: count 3 in 24 bytes gives room (24 - 16) / 4 = 2, so two
    // ids are kept and the call still returns PTP_RC_OK.
    size_t room = length > 16 ? (length - 16) / 4 : 0;
    size_t n = count < room ? count : room;
    ids->resize(n);
    for (size_t i = 0; i < n; ++i) (*ids)[i] = readLe32(data + 16 + 4 * i);
    return PTP_RC_OK;
}
