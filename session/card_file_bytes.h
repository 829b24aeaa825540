#pragma once
// Pictures read whole where only their first bytes were wanted, kept a little while for their download.
//
// A picture on the device's card, or among the camera's objects, is told by the mark of its first bytes (its
// identity), then downloaded: over a WiFi link that drops every few dozen exchanges those were two reads of one file,
// and the size asked again between them. A file that fits in one range is read whole for its mark instead (the same
// one exchange), and its bytes are kept here under its key (its name; a camera object's handle and name), size and
// mark: the download of that very picture (the same key, size and mark, so the same first bytes) takes them and asks
// the device nothing. Bytes whose mark is the picture's are that picture, whatever the card holds under its name or
// handle by then; they go once taken, and after kCardFileBytesKept unused.
//
// Thread-safe: one leaf mutex, held for no exchange.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/link/heap_block.h"
#include "engine/ptp/datasets.h"

// How long kept bytes wait for their download (scaled as the engine's waits are): the look at a card, or a claim,
// and the fetch that follows it.
inline constexpr std::chrono::milliseconds kCardFileBytesKept{60000};
// The most bytes kept at once; the oldest files go first to make room.
inline constexpr size_t kCardFileBytesMost = 32u * 1024 * 1024;

// What a picture's bytes are kept under: a card file's name; a camera object's handle and name (a handle given to
// another file is another key). Empty for a record without a name.
std::string cardFileBytesKey(const PtpObjectInfoStruct& record);
// Keeps the whole file under `name` (a key above) of `bytes.size()` bytes whose first bytes have the mark `mark`.
void cardFileBytesKeep(const std::string& name, uint32_t mark, const HeapBlock& bytes);
// The bytes of the file under that key, of that size and mark, when kept (and not too old): moved into `out` and
// forgotten.
bool cardFileBytesTake(const std::string& name, uint32_t size, uint32_t mark, HeapBlock* out);
// Test reset: nothing kept, and keeping as usual.
void cardFileBytesReset();
// Tests of a download that the device serves: nothing is kept from here on (until the reset).
void cardFileBytesKeepNothing();
