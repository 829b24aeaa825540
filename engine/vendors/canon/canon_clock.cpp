/*
 * Keeps the camera's last reported clock value with the host time it arrived, and answers clock
 * reads by advancing it. The value lives in canonState under cameraTimeMutex. canonNoteCameraTime
 * writes it from event parsing, and canonReadCameraTime reads it.
 */
#include "engine/vendors/canon/canon_clock.h"

#include <mutex>
#include <optional>

#include "engine/ptp/datasets.h"
#include "engine/ptp/event_thread.h"
#include "engine/vendors/canon/canon_operations.h"
#include "engine/vendors/canon/canon_state.h"

namespace {

struct ReportedTime {
    uint32_t wallSeconds;
    std::chrono::steady_clock::time_point at;
};

// Value and arrival time are copied under one lock, so they always come from the same report.
std::optional<ReportedTime> lastReported() {
    CanonState& s = canonState();
    std::lock_guard<std::mutex> g(s.cameraTimeMutex);
    if (!s.cameraTime) return std::nullopt;
    return ReportedTime{*s.cameraTime, s.cameraTimeAt};
}

}  // namespace

void canonNoteCameraTime(uint32_t wallSeconds, std::chrono::steady_clock::time_point at) {
    CanonState& s = canonState();
    std::lock_guard<std::mutex> g(s.cameraTimeMutex);
    s.cameraTime = wallSeconds;
    s.cameraTimeAt = at;
}

ResponseCode canonReadCameraTime(uint64_t* cameraNow) {
    if (!cameraNow) return ERROR_INVALID_INPUT;
    std::optional<ReportedTime> reported = lastReported();
    // With no report yet, the property is requested and events are polled once so the parser can
    // note it.
    if (!reported) {
        ResponseCode rc = canonRequestProperty(kCanonCameraTime);
        if (rc != PTP_RC_OK) return rc;
        camPollEvents(true, false);
        reported = lastReported();
        if (!reported) return PTP_ERROR_UNSUPPORTED_COMMAND;
    }
    using std::chrono::milliseconds;
    const auto since = std::chrono::steady_clock::now() - reported->at;
    // Negative elapsed time counts as zero. Example: a report of 1000 with 2600 ms since gives
    // 1000 + (2600 + 500) / 1000 = 1003.
    const int64_t gone = since.count() > 0 ? std::chrono::duration_cast<milliseconds>(since).count() : 0;
    // The reported second had begun some time before the report: half of it is taken as gone.
    const uint64_t wall = reported->wallSeconds + static_cast<uint64_t>(gone + 500) / 1000;
    const uint64_t seconds = ptpWallClockSeconds(wall);
    // A zero from the conversion marks a value out of range.
    if (seconds == 0) return ERROR_PARSE;
    *cameraNow = seconds;
    return PTP_RC_OK;
}
