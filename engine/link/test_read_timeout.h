#pragma once
// The read time-out and the resync wait of the tests that drive the link against the stand-in device: long on the
// clock at whatever scale the test runs its waits at, so that a loaded machine (two cores, the sanitizers) holding a
// thread off the processor for seconds never makes a late answer read as a lost link. Tests of the waits themselves
// set their own.
#include <chrono>

#include "engine/link/link.h"
#include "engine/timing.h"

inline constexpr std::chrono::milliseconds kTestReadTimeoutOnTheClock{20000};

// The nominal wait that lasts `onTheClock` at the scale now in force.
inline std::chrono::milliseconds linkNominalWaitFor(std::chrono::milliseconds onTheClock) {
    const double scale = engine_timing::scale().load();
    return std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(onTheClock.count()) / (scale > 0 ? scale : 1.0)));
}

// For the scale now in force: called once the test has stored its scale.
inline void linkUseTestReadTimeout() {
    const std::chrono::milliseconds nominal = linkNominalWaitFor(kTestReadTimeoutOnTheClock);
    linkSetReadTimeout(nominal);
    linkSetResyncWait(nominal);
}
