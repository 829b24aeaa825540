// Camera objects through the device: ranged reads, the embedded JPEG of RAW objects, and the download that picks
// one GetObject or ranged reads by the object's size.
#include <cstring>
#include <thread>

#include "engine/link/device_commands.h"
#include "engine/link/link.h"
#include "engine/link/ranged_read.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_hooks.h"
#include "engine/ptp/vendor_state.h"
#include "engine/timing.h"

namespace {
// Both the whole-object download and each ranged part use this limit. Only PTP_RC_DEVICE_BUSY is
// retried, and a fifth busy answer is what the caller gets.
constexpr int kDownloadAttempts = 5;  // a busy camera is asked again up to four more times
}

// Gives the zero-terminated form in which the commands carry a name: "IMG_1.JPG" (9 characters)
// becomes 10 bytes.
std::vector<uint8_t> linkNameWithZero(const std::string& name) {
    std::vector<uint8_t> bytes(name.begin(), name.end());
    bytes.push_back(0);
    return bytes;
}

// A name must be non-empty, at most maxCharacters long and free of zero bytes, so the zero that
// linkNameWithZero appends is the first zero in the bytes sent.
bool linkNameFits(const std::string& name, size_t maxCharacters) {
    return !name.empty() && name.size() <= maxCharacters && name.find('\0') == std::string::npos;
}

// Offset and count go as little-endian 32-bit values in bytes 0 to 7, and the name starts at byte
// 8. The vector starts zeroed, so its last byte ends the name: "A.JPG" gives 14 bytes.
std::vector<uint8_t> linkFileRangePayload(const std::string& name, uint32_t offset, uint32_t count) {
    std::vector<uint8_t> payload(8 + name.size() + 1, 0);
    writeLe32(payload.data(), offset);
    writeLe32(payload.data() + 4, count);
    std::memcpy(payload.data() + 8, name.data(), name.size());
    return payload;
}

// The wrapper goes only when subCodeA is nonzero. On every failure data is left empty, so a caller
// never gets part of a reply.
ResponseCode linkRequestRange(uint8_t command, const std::vector<uint8_t>& payload, uint32_t count, HeapBlock* data,
                              uint8_t subCodeA, uint8_t subCodeB, const void* wrapperData, uint32_t wrapperLength) {
    data->reset();
    uint32_t length = 0;
    ResponseCode rc = linkCommandWithData(payload.data(), static_cast<uint32_t>(payload.size()), command, subCodeA,
                                          subCodeB, subCodeA ? wrapperLength : 0, subCodeA ? wrapperData : nullptr,
                                          data, &length);
    if (rc != PTP_RC_OK) {
        data->reset();
        return rc;
    }
    // A reply longer than the range would be written past it; an empty one would never finish a download.
    if (data->size() > count || (data->empty() && subCodeA != kShareOnly && count > 0)) {
        data->reset();
        return ERROR_BAD_PACKET;
    }
    return PTP_RC_OK;
}

// Reads count bytes at offset in one request. An object known only by name goes as a file-part
// read carrying its name; any other object goes as an object-part read carrying its id and the
// device record.
ResponseCode linkReadObjectPart(const PtpObjectInfoStruct& object, uint32_t offset, uint32_t count, HeapBlock* data,
                                uint8_t subCodeA) {
    if (!data) return ERROR_INVALID_INPUT;
    data->reset();
    if (object.objectId == kObjectIdByName) {
        // strnlen bounds the name to the array, so a fileName with no terminator gives sizeof
        // fileName characters, which the next check refuses.
        std::string name(object.fileName, strnlen(object.fileName, sizeof object.fileName));
        if (!linkNameFits(name, sizeof object.fileName - 1)) return ERROR_INVALID_INPUT;
        std::vector<uint8_t> wrapper = linkNameWithZero(name);
        return linkRequestRange(kCmdReadFilePart, linkFileRangePayload(name, offset, count), count, data, subCodeA,
                                kWrapFileName, wrapper.data(), static_cast<uint32_t>(wrapper.size()));
    }
    std::vector<uint8_t> payload(12);
    writeLe32(payload.data(), object.objectId);
    writeLe32(payload.data() + 4, offset);
    writeLe32(payload.data() + 8, count);
    PtpObjectInfoStruct record = ptpRecordForDevice(object);
    // The range record carries the read's offset in sequenceNumber, as the file reads in
    // linkDownloadFile do.
    record.sequenceNumber = offset;
    return linkRequestRange(kCmdReadObjectPart, payload, count, data, subCodeA, kWrapRangeRecord, &record,
                            sizeof record);
}

// Fetches a whole object by id in one request. Only kShareOnly and kShareRelay send the object
// record as wrapper; any other subCodeA goes as sub-code 0 with no data.
ResponseCode linkTransferObject(const PtpObjectInfoStruct& object, HeapBlock* data, uint8_t subCodeA) {
    if (!data) return ERROR_INVALID_INPUT;
    data->reset();
    uint8_t payload[4];
    writeLe32(payload, object.objectId);
    const bool wrapped = subCodeA == kShareOnly || subCodeA == kShareRelay;
    const PtpObjectInfoStruct record = ptpRecordForDevice(object);
    uint32_t length = 0;
    ResponseCode rc = linkCommandWithData(payload, sizeof payload, kCmdTransferObject, wrapped ? subCodeA : 0,
                                          kWrapObjectRecord, wrapped ? sizeof record : 0, wrapped ? &record : nullptr,
                                          data, &length);
    // An object of some bytes holds a JPEG of some bytes: an empty answer would be saved as an empty picture.
    if (rc == PTP_RC_OK && data->empty() && subCodeA != kShareOnly && object.objectCompressedSize > 0)
        rc = ERROR_BAD_PACKET;
    if (rc != PTP_RC_OK) data->reset();
    return rc;
}

namespace {

void sleepBeforeRetry() { std::this_thread::sleep_for(engineWait(engine_timing::kDownloadBusyRetryDelay)); }

ResponseCode downloadInRanges(const PtpObjectInfoStruct& object, uint32_t size, HeapBlock* data, uint8_t subCodeA) {
    PtpVendorHooks hooks = ptpVendorHooks();
    // The CR3 range is chosen only for a Canon camera whose hook is set and returns true. An unset
    // hook counts as false and is not called.
    const bool cr3 = camIsCanon() && hooks.canonWritesCr3 && hooks.canonWritesCr3();
    return linkReadObjectBytes(object, 0, size, cr3 ? kCr3ObjectRange : kObjectRange, data, subCodeA);
}

// With kShareOnly no block is handed to ptpGetObject, so data stays empty. Every subCodeA except
// kShareNone sends the wrapper.
ResponseCode downloadWhole(const PtpObjectInfoStruct& object, HeapBlock* data, uint8_t subCodeA) {
    const PtpObjectInfoStruct record = ptpRecordForDevice(object);
    PtpDataWrapper wrapper{subCodeA, kWrapObjectRecord, &record, sizeof record};
    ResponseCode rc = PTP_RC_OK;
    for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
        rc = ptpGetObject(object.objectId, subCodeA == kShareOnly ? nullptr : data,
                          subCodeA != kShareNone ? &wrapper : nullptr);
        if (rc != PTP_RC_DEVICE_BUSY || attempt == kDownloadAttempts) break;
        sleepBeforeRetry();
    }
    // An object of some bytes that came back with none did not come: saved, it would be an empty picture.
    if (rc == PTP_RC_OK && subCodeA != kShareOnly && data->empty() && object.objectCompressedSize > 0)
        return ERROR_BAD_PACKET;
    return rc;
}

}  // namespace

ResponseCode linkReadObjectBytes(const PtpObjectInfoStruct& object, uint32_t offset, uint32_t count, uint32_t range,
                                 HeapBlock* data, uint8_t subCodeA) {
    // A zero range would never advance, and a count above UINT32_MAX - offset would make offset +
    // done wrap. Both are refused before anything is sent.
    if (!data || range == 0 || count > UINT32_MAX - offset) return ERROR_INVALID_INPUT;
    data->reset();
    if (count == 0) return PTP_RC_OK;
    const bool keep = subCodeA != kShareOnly;  // with 0xA0 the data goes to the sharing clients only
    HeapBlock whole;
    if (keep) {
        whole = HeapBlock::allocate(count);
        if (!whole) return ERROR_NO_MEMORY;
    }
    uint32_t done = 0;
    while (done < count) {
        // The last request takes only what is left: a count of 10000 with range 4096 asks for
        // 4096, 4096, then 1808, as long as each reply comes whole.
        const uint32_t ask = count - done < range ? count - done : range;
        HeapBlock reply;
        ResponseCode rc = PTP_RC_OK;
        for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
            rc = linkReadObjectPart(object, offset + done, ask, &reply, subCodeA);
            if (rc != PTP_RC_DEVICE_BUSY || attempt == kDownloadAttempts) break;
            sleepBeforeRetry();
        }
        // A failed part ends the read. data was reset above and the partly filled block is freed
        // with it.
        if (rc != PTP_RC_OK) return rc;
        if (!keep) {
            done += ask;
            continue;
        }
        // The part read refuses an empty reply and one longer than asked: each turn adds 1 to `ask` bytes.
        std::memcpy(whole.data() + done, reply.data(), reply.size());
        // done grows by what came, not by what was asked. Asking for 4096 at offset 0 and getting
        // 1000 makes the next request start at 1000.
        done += static_cast<uint32_t>(reply.size());
    }
    *data = std::move(whole);
    return PTP_RC_OK;
}

// Uses ranged reads for objects of kLargeObjectSize bytes or more and for kCanonModelAlwaysRanged,
// and one GetObject otherwise. *length is the recorded size for ranged and kShareOnly downloads,
// and the bytes received for a whole one.
ResponseCode linkDownloadObject(const PtpObjectInfoStruct& object, HeapBlock* data, uint64_t* length,
                                uint8_t subCodeA) {
    if (!data || !length) return ERROR_INVALID_INPUT;
    data->reset();
    *length = 0;
    const uint32_t size = object.objectCompressedSize;
    const bool ranged = size >= kLargeObjectSize || (camIsCanon() && camModelIndex() == kCanonModelAlwaysRanged);
    ResponseCode rc = ranged ? downloadInRanges(object, size, data, subCodeA) : downloadWhole(object, data, subCodeA);
    if (rc != PTP_RC_OK) {
        data->reset();
        return rc;
    }
    *length = ranged || subCodeA == kShareOnly ? size : data->size();
    return PTP_RC_OK;
}
