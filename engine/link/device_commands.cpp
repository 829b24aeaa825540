/*
 * Implements the device's command set on top of the link's request calls. Small helpers wrap a
 * request whose reply must have one exact size. Each public function builds its payload
 * (little-endian fields, fixed-width text slots cut to their limit) and then checks or decodes the
 * reply. The reply parsers only read inside the length they are given. The only shared state is
 * the operation key of the live-view sharing entry, kept under a mutex. Each refresh first removes
 * the entry it installed before, and linkResetDeviceCommandState clears the key.
 */
#include "engine/link/device_commands.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "engine/link/link.h"
#include "engine/ptp/vendor_hooks.h"
#include "engine/ptp/vendor_state.h"

namespace {

// State shared by every call of linkRefreshLiveViewSharing. A key of 0 means no pending entry from
// here is installed.
struct DeviceCommandState {
    std::mutex mutex;            // leaf: guards liveViewSharingKey
    uint32_t liveViewSharingKey = 0;  // the operation whose pending entry the live-view sharing installed
};

// A function-local static, built on first use, with one instance for the process.
DeviceCommandState& commandState() {
    static DeviceCommandState s;
    return s;
}

// A request whose reply must be exactly `size` bytes.
ResponseCode requestFixed(uint8_t command, const void* payload, uint32_t n, size_t size, HeapBlock* reply) {
    // The length output is not used; the size check goes by reply->size() instead.
    uint32_t length = 0;
    ResponseCode rc = linkRequest(command, payload, n, reply, &length);
    if (rc != PTP_RC_OK) return rc;
    if (reply->size() != size) return ERROR_BAD_PACKET;
    return PTP_RC_OK;
}

// A request whose reply is one byte, given to *out.
ResponseCode requestByte(uint8_t command, const void* payload, uint32_t n, uint8_t* out) {
    // A missing output is refused before anything is sent to the device.
    if (!out) return ERROR_INVALID_INPUT;
    HeapBlock reply;
    ResponseCode rc = requestFixed(command, payload, n, 1, &reply);
    // *out is written only on success, so on any failure the caller's byte keeps its value.
    if (rc == PTP_RC_OK) *out = reply[0];
    return rc;
}

std::vector<uint8_t> watermarkRecord(bool show, const std::string& text, uint8_t size, uint8_t location) {
    // The layout is a 4-byte total length (7 + 128 = 135), the show flag, the location, the size,
    // then the text zero-padded to 128 bytes. Example: "(c) Studio" fills 10 bytes and leaves 118
    // zeros. A 300-character text is cut to 128 bytes with no terminator.
    std::vector<uint8_t> r(7 + kWatermarkTextSize, 0);
    writeLe32(r.data(), static_cast<uint32_t>(r.size()));
    r[4] = show ? 1 : 0;
    r[5] = location;
    r[6] = size;
    std::memcpy(r.data() + 7, text.data(), text.size() < kWatermarkTextSize ? text.size() : kWatermarkTextSize);
    return r;
}

}  // namespace

// --- reply parsers ---

bool linkParseBatteryStatus(const uint8_t* data, size_t length, DeviceBatteryStatus* status) {
    // Any length other than 44 is refused before any byte is copied, so on false the record is
    // left untouched. The fields read below all lie within the 44 bytes, the last at offset 36.
    if (!data || !status || length != kDeviceBatteryStatusSize) return false;
    std::memcpy(status->raw, data, kDeviceBatteryStatusSize);
    status->voltage = readLe16(data + 8);
    status->nominalCapacity = readLe16(data + 14);
    status->remainingCapacity = readLe16(data + 16);
    status->totalCapacity = readLe16(data + 18);
    // The same 16 bits are read as signed, so 0xFE5C becomes -420.
    status->current = static_cast<int16_t>(readLe16(data + 20));
    status->remainingTime = readLe16(data + 22);
    status->remainingPercentage = readLe16(data + 32);
    status->temperature = readLe16(data + 36);
    return true;
}

bool linkParseSdStatus(const uint8_t* data, size_t length, uint64_t* present, uint64_t* freeBytes) {
    // Either output may be null; that field is then skipped, and the call still returns true.
    if (!data || length != 16) return false;
    if (present) *present = readLe64(data);
    if (freeBytes) *freeBytes = readLe64(data + 8);
    return true;
}

std::vector<std::string> linkParseSdCardImageList(const uint8_t* data, size_t length) {
    std::vector<std::string> names;
    if (!data) return names;
    size_t start = 0;
    // The loop runs up to i == length so that a last name with no trailing ':' is still emitted.
    // Example: "A.JPG:B.JPG" (11 bytes) gives "A.JPG" at i=5 and "B.JPG" at i=11. Back-to-back
    // separators leave i == start, so no empty name is added.
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || data[i] == ':' || data[i] == 0) {
            if (i > start) names.emplace_back(reinterpret_cast<const char*>(data + start), i - start);
            start = i + 1;
            if (i < length && data[i] == 0) break;  // the text ends at its terminator
        }
    }
    return names;
}

bool linkSplitPropertySnapshot(const uint8_t* data, size_t length, std::vector<PropertySnapshotEntry>* entries) {
    if (!entries) return false;
    entries->clear();
    // Null data counts as a valid, empty snapshot only when length is 0.
    if (!data) return length == 0;
    size_t at = 0;
    while (at < length) {
        // Fewer than 4 bytes left cannot hold a length. Entries already pushed stay in the vector
        // when this returns false. Every entry points into `data`, so the buffer must outlive
        // them.
        if (length - at < 4) return false;
        uint32_t n = readLe32(data + at);
        at += 4;
        // n is compared against the bytes that remain rather than computing at + n, so a huge n
        // cannot wrap the sum.
        if (n > length - at) return false;
        entries->push_back({data + at, n});
        at += n;
    }
    return true;
}

// --- device state ---

ResponseCode linkCommand10(uint8_t* attached) {
    if (!attached) return ERROR_INVALID_INPUT;
    // Any answer other than 1 from linkLockHook(1) gives ERROR_BUSY before anything is sent.
    if (linkLockHook(1) != 1) return ERROR_BUSY;
    HeapBlock reply;
    uint32_t length = 0;
    ResponseCode rc;
    if (linkIsBroken() || linkAnswerOwed()) {
        // The query retries on the same socket after a failure: the answer given up on may still be on its way,
        // and would be taken for this one. The battery status marks the end of what the device sends back: the
        // device answers it by itself, with more than the query's one byte.
        rc = linkResyncRequest(kCmdCameraAttached, 1, kCmdStatus, &reply, &length);
    } else {
        rc = linkSendCommand(kCmdCameraAttached, nullptr, 0);
        if (rc != PTP_RC_OK) return rc;  // unlocked and disconnected by the send
        rc = linkReadResponse(&reply, &length);
    }
    // The lock is released on both paths before the reply is checked.
    linkLockHook(0);
    if (rc != PTP_RC_OK) return rc;
    if (reply.size() != 1) return ERROR_BAD_PACKET;
    *attached = reply[0];
    return PTP_RC_OK;
}

ResponseCode linkGetFirmwareVersion(uint8_t* version) { return requestByte(kCmdFirmwareVersion, nullptr, 0, version); }

float linkGetHardwareVersion() {
    HeapBlock reply;
    ResponseCode rc = requestFixed(kCmdHardwareVersion, nullptr, 0, 4, &reply);
    // The 0xFF15 answer maps to 2.0. Every other failure maps to 0.0, including a reply that is
    // not 4 bytes long.
    if (rc == ERROR_INVALID_INPUT) return 2.0f;  // older devices do not know the command
    if (rc != PTP_RC_OK) return 0.0f;
    // The four bytes are the float's bit pattern. memcpy reinterprets them without a pointer cast.
    uint32_t bits = readLe32(reply.data());
    float version;
    std::memcpy(&version, &bits, sizeof version);
    return version;
}

ResponseCode linkGetStatus(DeviceBatteryStatus* status) {
    if (!status) return ERROR_INVALID_INPUT;
    HeapBlock reply;
    uint32_t length = 0;
    ResponseCode rc = linkRequest(kCmdStatus, nullptr, 0, &reply, &length);
    if (rc != PTP_RC_OK) return rc;
    // 0 is not PTP_RC_OK, so a caller that checks for success sees this as a failure.
    if (!linkParseBatteryStatus(reply.data(), reply.size(), status)) return 0;  // the record stays untouched
    return PTP_RC_OK;
}

ResponseCode linkFujiCallback() {
    HeapBlock reply;
    ResponseCode rc = requestFixed(kCmdFujiCallback, nullptr, 0, 2, &reply);
    if (rc != PTP_RC_OK) return rc;
    // The reply's uint16 is returned as the result itself, so 0x2019 passes through unchanged.
    return readLe16(reply.data());
}

ResponseCode linkSetClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Adding tm_gmtoff gives the device local wall-clock seconds. For example, at UTC+2 the value
    // is 7200 more than time().
    int64_t wallClock = static_cast<int64_t>(now) + local.tm_gmtoff;
    uint8_t payload[8];
    writeLe64(payload, static_cast<uint64_t>(wallClock));
    return linkCommand(kCmdSetClock, payload, sizeof payload);
}

std::optional<std::string> linkSendConnectionInfo() {
    HeapBlock reply;
    uint32_t length = 0;
    if (linkRequest(kCmdConnectionInfo, nullptr, 0, &reply, &length) != PTP_RC_OK) return std::nullopt;
    // At most 255 bytes are looked at. strnlen stops at the first zero, so bytes after a
    // terminator are dropped. A reply with no zero keeps all n bytes.
    size_t n = reply.size() < 255 ? reply.size() : 255;
    const char* text = reinterpret_cast<const char*>(reply.data());
    return n ? std::string(text, strnlen(text, n)) : std::string();
}

ResponseCode linkNewObjectNotice(uint32_t handle, uint8_t* orientation) {
    uint8_t payload[4];
    writeLe32(payload, handle);
    return requestByte(kCmdNewObjectNotice, payload, sizeof payload, orientation);
}

ResponseCode linkPollEvents(HeapBlock* data, uint8_t flag) {
    if (!data) return ERROR_INVALID_INPUT;
    uint32_t length = 0;
    return linkRequestOnce(kCmdPollEvents, &flag, 1, data, &length);
}

ResponseCode linkLoadPropertySnapshot(const uint32_t (&codes)[kPropertySnapshotCodes], HeapBlock* reply) {
    if (!reply) return ERROR_INVALID_INPUT;
    uint8_t payload[4 * kPropertySnapshotCodes];
    // Each code goes as a little-endian uint32, so the 64 codes make a 256-byte payload.
    for (size_t i = 0; i < kPropertySnapshotCodes; ++i) writeLe32(payload + 4 * i, codes[i]);
    uint32_t length = 0;
    return linkRequest(kCmdPropertySnapshot, payload, sizeof payload, reply, &length);
}

ResponseCode linkSendFile(const std::string& path) {
    // The custom deleter closes the file on every return path below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return ERROR_INVALID_INPUT;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return ERROR_GENERAL;
    long size = std::ftell(file.get());
    if (size < 0) return ERROR_GENERAL;
    // The size is checked before any memory is allocated or read, so the whole file must fit one
    // command packet together with its overhead.
    if (static_cast<uint64_t>(size) > kLinkMaxPacketLength - kCommandPacketOverhead) return ERROR_TOO_LARGE;
    std::rewind(file.get());
    HeapBlock bytes = HeapBlock::allocate(static_cast<size_t>(size));
    if (!bytes) return ERROR_NO_MEMORY;
    // A short read is refused, so a partial image is never sent.
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return ERROR_GENERAL;
    return linkCommand(kCmdSendFile, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

ResponseCode linkCancelSequence() { return linkCommand(kCmdCancelSequence, nullptr, 0); }

// --- sharing and settings ---

ResponseCode linkSendSharingFlag(uint8_t enabled) { return linkCommand(kCmdSharingFlag, &enabled, 1); }

ResponseCode linkSendClientRecordA(const std::string& text, uint8_t size, uint8_t location) {
    std::vector<uint8_t> r = watermarkRecord(false, text, size, location);
    return linkCommand(kCmdClientRecord, r.data(), static_cast<uint32_t>(r.size()));
}

ResponseCode linkSendClientRecordB(const std::string& text, uint8_t size, uint8_t location) {
    std::vector<uint8_t> r = watermarkRecord(true, text, size, location);
    return linkCommand(kCmdClientRecord, r.data(), static_cast<uint32_t>(r.size()));
}

ResponseCode linkGetAutoShare(uint8_t* sharing) { return requestByte(kCmdGetAutoShare, nullptr, 0, sharing); }
ResponseCode linkSetAutoShare() { return linkCommand(kCmdSetAutoShare, nullptr, 0); }
ResponseCode linkSendSaveFujiRaws(uint8_t flag) { return linkCommand(kCmdSaveFujiRaws, &flag, 1); }

ResponseCode linkSetSdTransfer(uint8_t flag, const std::string& prefix, const std::string& second) {
    // The prefix sits at offset 1 and the second text at 65, each in a 64-byte slot. Since each
    // text is capped at 63 bytes, bytes 64 and 128 always stay zero as terminators. Example: an
    // 80-character prefix is cut to 63.
    uint8_t record[129] = {};
    record[0] = flag;
    std::memcpy(record + 1, prefix.data(), prefix.size() < kSdTransferTextMax ? prefix.size() : kSdTransferTextMax);
    std::memcpy(record + 65, second.data(), second.size() < kSdTransferTextMax ? second.size() : kSdTransferTextMax);
    return linkCommand(kCmdSdTransfer, record, sizeof record);
}

ResponseCode linkRefreshLiveViewSharing(bool flag) {
    const VendorType vendor = camVendor();
    // For other vendors nothing is removed or installed, and the result is success.
    if (vendor != VENDOR_CANON && vendor != VENDOR_NIKON) return PTP_RC_OK;
    DeviceCommandState& s = commandState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The old entry is removed before anything else, both when turning sharing off and when
    // installing again, so at most one standing entry comes from here.
    if (s.liveViewSharingKey != 0) {
        linkRemovePendingObject(s.liveViewSharingKey);
        s.liveViewSharingKey = 0;
    }
    if (!flag) return PTP_RC_OK;
    PtpVendorHooks hooks = ptpVendorHooks();
    // An operation from the vendor hook takes precedence over the built-in Canon or Nikon code.
    uint16_t operation = hooks.liveViewOperation ? hooks.liveViewOperation()
                                                 : (vendor == VENDOR_CANON ? kCanonLiveViewOperation
                                                                           : kNikonLiveViewOperation);
    DataWrapperHeader header;
    header.length = 10;
    header.subCodeA = kShareRelay;
    header.subCodeB = kWrapNoData;
    header.dataLength = 0;
    // If installing fails, the key is already 0, so the next refresh does not try to remove
    // anything.
    if (linkSetPendingObject(operation, nullptr, header) != 1) return ERROR_NO_MEMORY;
    s.liveViewSharingKey = operation;
    return PTP_RC_OK;
}

ResponseCode linkGetLiveViewFrame(HeapBlock* data, uint8_t subCodeA) {
    if (!data) return ERROR_INVALID_INPUT;
    uint32_t length = 0;
    // The caller's sub-code A goes in the empty wrapper, and sub-code B is always kWrapNoData.
    return linkCommandWithData(nullptr, 0, kCmdLiveViewFrame, subCodeA, kWrapNoData, 0, nullptr, data, &length);
}

// Only the key is cleared; a pending entry installed earlier stays in place.
void linkResetDeviceCommandState() {
    DeviceCommandState& s = commandState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.liveViewSharingKey = 0;
}
