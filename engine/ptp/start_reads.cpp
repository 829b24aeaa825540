/*
 * Keeps, across session starts within one process, the property descriptions and values read
 * during a start, so a later start with the same body can reuse them. All state is held in one
 * static StartReads, reached through reads() and guarded by its mutex. startReadsBodyIs sets the
 * body's identity and opens the start window, and startReadsSessionOpened closes it. Reads that
 * are kept while the window is open are stamped with the time and flagged. Both an event poll and
 * a program set clear that flag, and startReadsKept reports a value as fresh only while the flag
 * holds and the stamp is within kStartReadsFresh.
 */
#include "engine/ptp/start_reads.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "engine/timing.h"

namespace {
using Clock = std::chrono::steady_clock;

// An entry exists only once a description has been kept. Its value stays empty until a value read
// follows.
struct Entry {
    std::vector<uint8_t> description;
    std::vector<uint8_t> value;
    Clock::time_point readAt{};  // when the value was read during a start; epoch when not during one
    // This is cleared by an event poll or by a program set, while the data itself stays kept.
    bool readInStart = false;
};

struct StartReads {
    std::mutex mutex;  // leaf
    std::string body;  // maker, model, serial and firmware, each ended by a zero
    bool inStart = false;
    // Entries are keyed by property code and are forgotten as a whole when the body's identity
    // changes.
    std::map<uint32_t, Entry> kept;
    // Some kept value was read in a start and has not been outdated by a poll since: the polls of a session find out
    // with no lock whether they outdate anything.
    std::atomic<bool> anyReadInStart{false};
};

StartReads& reads() {
    static StartReads s;
    return s;
}

// Each text is cut at kDeviceInfoTextSize bytes and ended by a zero. Because of the separators,
// maker "AB" with model "C" gives a different identity from maker "A" with model "BC".
std::string identityOf(const DeviceInfoRecord& info) {
    std::string id;
    for (const char* text : {info.manufacturer, info.model, info.serialNumber, info.deviceVersion}) {
        id.append(text, strnlen(text, kDeviceInfoTextSize));
        id.push_back('\0');
    }
    return id;
}

// Outside a start the entry is unflagged and stamped at the epoch, so it never counts as fresh.
// The atomic flag is only raised here and is lowered only by a poll or a reset.
void markRead(StartReads& s, Entry& e) {
    e.readInStart = s.inStart;
    e.readAt = s.inStart ? Clock::now() : Clock::time_point{};
    if (s.inStart) s.anyReadInStart.store(true);
}
}  // namespace

void startReadsBodyIs(const DeviceInfoRecord& info) {
    StartReads& s = reads();
    std::lock_guard<std::mutex> g(s.mutex);
    std::string id = identityOf(info);
    // With the same identity, everything kept survives, including entries that are no longer
    // fresh.
    if (id != s.body) {
        s.kept.clear();
        s.body = std::move(id);
    }
    s.inStart = true;
}

bool startReadsKept(uint32_t code, KeptProperty* kept) {
    StartReads& s = reads();
    std::lock_guard<std::mutex> g(s.mutex);
    auto it = s.kept.find(code);
    // A null output returns false even when an entry exists.
    if (it == s.kept.end() || !kept) return false;
    const Entry& e = it->second;
    kept->description = e.description;
    kept->value = e.value;
    // A value counts as fresh only when it was read during a start, with no poll or set since, and
    // the read was less than kStartReadsFresh ago.
    kept->valueFresh =
        e.readInStart && Clock::now() - e.readAt < engineWait(engine_timing::kStartReadsFresh);
    return true;
}

void startReadsKeepDescription(uint32_t code, const uint8_t* dataset, size_t length) {
    if (!dataset || length == 0) return;
    StartReads& s = reads();
    std::lock_guard<std::mutex> g(s.mutex);
    if (s.body.empty()) return;  // no body told: nothing to keep it for
    Entry& e = s.kept[code];
    e.description.assign(dataset, dataset + length);
    // A new description outdates any value kept with the old one.
    e.value.clear();
    markRead(s, e);
}

void startReadsKeepValue(uint32_t code, const uint8_t* data, size_t length) {
    if (!data || length == 0) return;
    StartReads& s = reads();
    std::lock_guard<std::mutex> g(s.mutex);
    auto it = s.kept.find(code);
    // Values are kept only for codes whose description is kept; any other value is dropped.
    if (it == s.kept.end()) return;
    it->second.value.assign(data, data + length);
    markRead(s, it->second);
}

void startReadsSessionOpened() {
    StartReads& s = reads();
    std::lock_guard<std::mutex> g(s.mutex);
    s.inStart = false;
}

void startReadsEventsPolled() {
    StartReads& s = reads();
    // The lock-free check lets each poll skip the mutex when nothing in the store is flagged.
    if (!s.anyReadInStart.load()) return;
    std::lock_guard<std::mutex> g(s.mutex);
    for (auto& [code, e] : s.kept) e.readInStart = false;
    s.anyReadInStart.store(false);
}

// Only the flag is cleared; the description and value stay available to the next start.
void startReadsValueSet(uint32_t code) {
    StartReads& s = reads();
    std::lock_guard<std::mutex> g(s.mutex);
    if (auto it = s.kept.find(code); it != s.kept.end()) it->second.readInStart = false;
}

void startReadsReset() {
    StartReads& s = reads();
    std::lock_guard<std::mutex> g(s.mutex);
    s.body.clear();
    s.inStart = false;
    s.kept.clear();
    s.anyReadInStart.store(false);
}
