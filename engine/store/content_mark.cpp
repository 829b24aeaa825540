/*
 * Hashes at most the first kContentMarkBytes bytes of a buffer with 32-bit FNV-1a, mapping a
 * result of 0 to 1.
 */
#include "engine/store/content_mark.h"

#include <algorithm>

uint32_t contentMark(const uint8_t* data, size_t length) {
    uint32_t hash = 2166136261u;
    // A null buffer skips the loop, so its mark is the starting value, like a zero length.
    if (data)
        for (size_t i = 0, n = std::min(length, kContentMarkBytes); i < n; ++i) {
            hash ^= data[i];
            hash *= 16777619u;
        }
    return hash == 0 ? 1 : hash;
}
