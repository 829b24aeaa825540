#pragma once
// The soak's random choices come from its seed alone, so that a failing run can be run again as it was.
#include <cstdint>

namespace soak {

// splitmix64: the next number of the sequence that `state` walks.
inline uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number in [0, 1) from the next step of the sequence.
inline double unitDraw(uint64_t& state) { return double(splitmix(state) >> 11) / double(1ull << 53); }

}  // namespace soak
