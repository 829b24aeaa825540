#pragma once
// The Fujifilm module's per-session values, kept in one object that a test can reset: the PC-priority flag, live
// view's on flag and restart mark, the full-press flag and the event-thread pause a press holds, the focus mode a
// live-view tap remembered, the routine that ends the camera's open capture, the capture mutex and the focus-stack
// cancel flag.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "engine/ptp/response_code.h"

using FujiLiveViewStopHandler = ResponseCode (*)();

struct FujiState {
    std::atomic<bool> pcPriority{false};
    std::atomic<bool> liveViewOn{false};
    std::atomic<bool> liveViewRestart{false};  // live view was stopped for a shot or a set and is to come back
    std::atomic<bool> fullPress{false};
    std::atomic<uint32_t> rememberedFocusMode{0};
    std::atomic<FujiLiveViewStopHandler> liveViewStop{nullptr};
    // The session open has media recording's value as the camera told it a moment ago (read by this start, or carried
    // over from one that failed within seconds).
    std::atomic<bool> recordingRead{false};
    // The session open just read the lens's focal length (or carried over a read of a start that failed a moment
    // ago): the session's first look at it takes that read instead of asking the body again.
    std::atomic<bool> focalLengthReadAtOpen{false};

    // Whether the camera's last description of each property said it can be set: what PC priority enables.
    std::mutex describedMutex;  // leaf
    std::map<uint32_t, bool> describedSettable;

    std::mutex captureMutex;  // one capture at a time

    // The event-thread pause that a press holds until its release (0: none).
    std::mutex pressPauseMutex;  // leaf
    uint64_t pressPause = 0;

};

FujiState& fujiState();
// Back to a fresh session's values (the stop routine and the mutexes are left alone).
void fujiResetState();

// The current value of a property read under its lock; false when the store has no record of it.
bool fujiPropertyValue(uint32_t code, uint32_t* value);

// Focus-stack cancelling: set, clear, read; and a wait cut short by a cancel (true when cancelled).
void fujiCancelFocusStack();
void fujiClearFocusStackCancel();
bool fujiFocusStackCancelled();
bool fujiSleepUnlessCancelled(std::chrono::milliseconds wait);
