#pragma once
// What a session start read of a body, kept for the next start with the same body in this process.
//
// A reconnect opens the session again with a body it talked to seconds before. What the body cannot have changed
// while the link was down, the descriptions of its properties (their kind and the values they allow), is kept per
// body, known by its DeviceInfo's maker, model, serial number and firmware version: another body, or this one under
// other firmware, is read in full. What may have changed, the current values, is read again by every start, with one
// exception: a start that failed on the way (the link cut, the device restarted) leaves what it read to the next
// start, which does not ask again what it already got, as long as those reads are recent (kStartReadsFresh). A session
// that opened is such a start until it runs: once an event poll of it came back its events kept the store's values
// current (what the kept reads no longer are), and the next start reads them all again; a value the program set is
// read again by the next start whatever came after.
//
// Thread-safe: one leaf mutex, held for no exchange.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ptp/datasets.h"

// What is kept of one property for a start.
struct KeptProperty {
    std::vector<uint8_t> description;  // the DevicePropDesc dataset as the body last sent it
    std::vector<uint8_t> value;        // a current value read after it (as the camera sends one), or empty
    bool valueFresh = false;           // the value (the description's own when `value` is empty) stands for now
};

// A start talks to this body (its DeviceInfo just read): what was kept of another one is forgotten, and reads from
// here on count as this start's.
void startReadsBodyIs(const DeviceInfoRecord& info);
// What is kept of the property for this body; false when nothing is.
bool startReadsKept(uint32_t code, KeptProperty* kept);
// Keeps a description just read from the body; during a start its value counts as fresh.
void startReadsKeepDescription(uint32_t code, const uint8_t* dataset, size_t length);
// Keeps a current value just read from the body for a property whose description is kept.
void startReadsKeepValue(uint32_t code, const uint8_t* data, size_t length);
// The start became a session: reads from here on are the session's, not its start's.
void startReadsSessionOpened();
// An event poll came back: the events keep the store's values current from here on, and the next start reads again
// every value read before it.
void startReadsEventsPolled();
// The program set the property (or tried to): the next start reads its value again.
void startReadsValueSet(uint32_t code);
// Test reset: nothing kept.
void startReadsReset();
