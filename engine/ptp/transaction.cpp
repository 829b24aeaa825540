/*
 * Carries one PTP operation from gate to response. The gate admits four core operations always,
 * and any other only when the session's DeviceInfo lists it. A transaction then takes the
 * transaction mutex, either blocking or as a try, and asks the link hook to begin. It installs the
 * request's data wrapper in the link's pending-data table, sends the command with any outgoing
 * data, and reads either data plus response or the response alone. The wrapper entry is restored
 * before the hook is told to end. ptpTransaction wraps all of this in linkRetried, adds one
 * delayed retry on a busy answer, and empties the data block on failure.
 */
#include "engine/ptp/transaction.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/link/exchange_retry.h"
#include "engine/link/link.h"
#include "engine/ptp/container.h"
#include "engine/timing.h"

namespace {

struct TransactionState {
    std::mutex transactionMutex;
    // The hook is atomic so it can be replaced or read without taking the transaction mutex.
    std::atomic<PtpLinkHook> hook{nullptr};
    std::mutex infoMutex;  // leaf: guards deviceInfo only
    DeviceInfoRecord deviceInfo;
};

TransactionState& state() {
    static TransactionState s;
    return s;
}

constexpr uint16_t kOpGetDeviceInfo = 0x1001;
constexpr uint16_t kOpOpenSession = 0x1002;
constexpr uint16_t kOpGetNumObjects = 0x1006;
constexpr uint16_t kOpGetObject = 0x1009;

// Installs this transaction's data wrapper in the link's pending-data table for the length of the transaction
// (under the transaction mutex, so no other PTP packet can go out meanwhile) and puts back what was there before.
class ScopedWrapper {
public:
    // The header length is the data length plus 10; for example, a 608-byte record gives a header
    // length of 618. When data is null, the data length is 0 whatever length the request gives.
    ScopedWrapper(uint16_t operation, const PtpDataWrapper* wrapper) : operation_(operation), active_(wrapper) {
        if (!active_) return;
        previous_ = linkGetPendingObject(operation_);
        DataWrapperHeader header;
        header.subCodeA = wrapper->subCodeA;
        header.subCodeB = wrapper->subCodeB;
        header.dataLength = wrapper->data ? wrapper->length : 0;
        header.length = header.dataLength + 10;
        // Only a result of 1 counts as installed, and a failure makes ok() false, so the caller
        // sends nothing.
        ok_ = linkSetPendingObject(operation_, wrapper->data, header) == 1;
    }
    // An entry that was there before is put back whether or not this one was installed. Without an
    // earlier entry, only an entry this wrapper actually set is removed.
    ~ScopedWrapper() {
        if (!active_) return;
        if (previous_) {
            linkSetPendingObject(operation_, previous_->data ? previous_->data->data() : nullptr, previous_->header);
        } else if (ok_) {
            linkRemovePendingObject(operation_);
        }
    }
    // A transaction without a wrapper always counts as ok.
    bool ok() const { return !active_ || ok_; }

private:
    uint16_t operation_;
    bool active_;
    bool ok_ = false;
    std::optional<PendingDataObject> previous_;
};

}  // namespace

void ptpSetLinkHook(PtpLinkHook hook) { state().hook.store(hook); }
PtpLinkHook ptpLinkHook() { return state().hook.load(); }

bool ptpOperationSupported(uint16_t operation) {
    if (operation == kOpGetDeviceInfo || operation == kOpOpenSession || operation == kOpGetNumObjects ||
        operation == kOpGetObject)
        return true;
    // The lock is taken only for operations outside the fixed four, so those never wait on
    // infoMutex.
    std::lock_guard<std::mutex> lock(state().infoMutex);
    return state().deviceInfo.operationsSupported.contains(operation);
}

DeviceInfoRecord ptpSessionDeviceInfo() {
    std::lock_guard<std::mutex> lock(state().infoMutex);
    return state().deviceInfo;
}

void ptpSetSessionDeviceInfo(const DeviceInfoRecord& record) {
    std::lock_guard<std::mutex> lock(state().infoMutex);
    state().deviceInfo = record;
}

bool ptpSessionDeviceInfoRead() {
    std::lock_guard<std::mutex> lock(state().infoMutex);
    // A zeroed record, as after a reset, reads as not yet read.
    return state().deviceInfo.vendorExtensionId != 0;
}

void ptpResetTransactionState() {
    state().hook.store(nullptr);
    ptpSetSessionDeviceInfo(DeviceInfoRecord{});
}

ResponseCode ptpTransactionOnce(uint16_t operation, const PtpRequest& request) {
    // The block is emptied before the gate, so a refused operation also leaves it empty.
    if (request.dataIn) request.dataIn->reset();
    if (!ptpOperationSupported(operation)) return PTP_ERROR_UNSUPPORTED_COMMAND;

    TransactionState& s = state();
    std::unique_lock<std::mutex> lock(s.transactionMutex, std::defer_lock);
    if (request.blocking) {
        lock.lock();
    } else if (!lock.try_lock()) {
        // A non-blocking request gives up at once if another transaction holds the mutex, without
        // touching the hook.
        return ERROR_BUSY;
    }
    PtpLinkHook hook = s.hook.load();
    // When the hook refuses, hook(0) is never called; the unique_lock still releases the mutex on
    // return.
    if (hook && hook(1) <= 0) return ERROR_BUSY;

    ResponseCode rc;
    {
        // The wrapper's scope closes before hook(0), so the pending-data table is restored while
        // the link is still held.
        ScopedWrapper wrapper(operation, request.wrapper);
        if (!wrapper.ok()) {
            rc = ERROR_NO_MEMORY;  // the table is full: sending unwrapped would lose the share
        } else {
            // Data is sent only when both the pointer and a non-zero length are given.
            const bool withData = request.dataOut && request.dataOutLength > 0;
            rc = ptpSendCommand(operation, request.params, request.paramCount, withData ? request.dataOut : nullptr,
                                withData ? request.dataOutLength : 0, nullptr);
            if (rc == PTP_RC_OK) {
                if (request.dataIn) {
                    uint32_t length = 0;
                    rc = ptpReadDataAndResponse(request.dataIn, &length, request.responseParam);
                    // The block is trimmed to the length actually read, and only when a block was
                    // allocated.
                    if (*request.dataIn) request.dataIn->truncate(length);
                } else {
                    rc = ptpReadResponse(request.responseParam);
                }
            }
        }
    }
    if (hook) hook(0);
    return rc;
}

ResponseCode ptpTransaction(uint16_t operation, const PtpRequest& request) {
    // Each attempt of the retry scope can make up to two transactions: the first, and one more
    // after kBusyRetryDelay if the answer is 0x2019 or 0xA102.
    ResponseCode rc = linkRetried([operation, &request] {
        ResponseCode once = ptpTransactionOnce(operation, request);
        if (once == PTP_RC_DEVICE_BUSY || once == PTP_RC_CANON_BUSY) {
            std::this_thread::sleep_for(engineWait(engine_timing::kBusyRetryDelay));
            once = ptpTransactionOnce(operation, request);
        }
        return once;
    });
    // This empties the block after every failed result, including one from the last busy retry.
    if (rc != PTP_RC_OK && request.dataIn) request.dataIn->reset();
    return rc;
}

ResponseCode ptpTransaction(uint16_t operation, std::initializer_list<uint32_t> params, HeapBlock* dataIn,
                            uint32_t* responseParam) {
    PtpRequest request;
    // An empty list gives a null parameter pointer with a count of 0.
    request.params = params.size() ? params.begin() : nullptr;
    request.paramCount = static_cast<uint32_t>(params.size());
    request.dataIn = dataIn;
    request.responseParam = responseParam;
    return ptpTransaction(operation, request);
}
