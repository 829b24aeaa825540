#pragma once
// The Canon camera's clock. The camera reports it as a property (0xD113, its wall-clock time as seconds since 1970
// counted as though it were UTC) in its event data, not on every poll: the module keeps the last value with the
// host's time of its arrival and advances it by the host time gone since.
#include <chrono>
#include <cstdint>

#include "engine/ptp/response_code.h"

inline constexpr uint32_t kCanonCameraTime = 0xD113;

// A reported value of 0xD113, noted with the host time it arrived at (the event parser passes the time now).
void canonNoteCameraTime(uint32_t wallSeconds, std::chrono::steady_clock::time_point at);

// The camera's clock now, in the frame of a record's captureDate: the last reported value advanced by the host time
// since. Without one, the camera is asked for the property and its events are read first. ERROR_INVALID_INPUT
// without an output; the request's code when it fails; PTP_ERROR_UNSUPPORTED_COMMAND when the camera reports no
// value; ERROR_PARSE for a value out of range.
ResponseCode canonReadCameraTime(uint64_t* cameraNow);
