#pragma once
// A mark of a file's first bytes, which tells two files of one name and one size apart: pictures of one body often
// have one size shot after shot (uncompressed and fixed-rate raw files), while their first bytes hold the capture
// time and the body's counters. 0 means not known, so a mark is never 0.
#include <cstddef>
#include <cstdint>

// How much of a file its mark covers: the header, with the EXIF data, of every picture format the bodies write.
inline constexpr size_t kContentMarkBytes = 64 * 1024;

// The mark of the first min(length, kContentMarkBytes) bytes of `data` (FNV-1a, 0 given as 1).
uint32_t contentMark(const uint8_t* data, size_t length);
