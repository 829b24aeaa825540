/*
 * Keeps whole copies of files read for their mark in one process-wide store, guarded by one mutex,
 * until a download with the same key, size and mark takes them. Keeping copies the bytes, replaces
 * any entry of the same key, then drops the oldest entries to stay within kCardFileBytesMost.
 * Taking first drops entries older than the scaled keep time, then moves the matching bytes out
 * and forgets them.
 */
#include "session/card_file_bytes.h"

#include <list>
#include <mutex>

#include "engine/timing.h"
#include "session/object_record_values.h"

namespace {

using Clock = std::chrono::steady_clock;

struct KeptFile {
    std::string name;
    uint32_t mark = 0;
    HeapBlock bytes;
    Clock::time_point readAt;
};

struct CardFileBytes {
    std::mutex mutex;        // leaf
    std::list<KeptFile> files;  // the oldest first
    size_t total = 0;
    bool keepNothing = false;
};

// A function-local static, so every caller shares one store.
CardFileBytes& keptBytes() {
    static CardFileBytes kept;
    return kept;
}

// Needs a non-empty list; keeps total equal to the sum of the kept sizes.
void dropOldest(CardFileBytes& kept) {
    kept.total -= kept.files.front().bytes.size();
    kept.files.pop_front();
}

}  // namespace

std::string cardFileBytesKey(const PtpObjectInfoStruct& record) {
    std::string name = object_record::fileNameOf(record);
    // Otherwise the handle is part of the key: objectId 5 with "A.JPG" gives "#5/A.JPG".
    if (name.empty() || record.objectId == kObjectIdByName) return name;
    return "#" + std::to_string(record.objectId) + "/" + name;
}

void cardFileBytesKeep(const std::string& name, uint32_t mark, const HeapBlock& bytes) {
    // A file larger than the whole budget could never fit, so it is not kept.
    if (name.empty() || mark == 0 || bytes.empty() || bytes.size() > kCardFileBytesMost) return;
    HeapBlock copy = HeapBlock::copyOf(bytes.data(), bytes.size());
    // The copy is made before the lock is taken, so the mutex is not held while copying.
    if (copy.size() != bytes.size()) return;  // no memory for it: the download reads the device
    CardFileBytes& kept = keptBytes();
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.keepNothing) return;
    // One file a name: what was read last is what the card holds under it.
    for (auto it = kept.files.begin(); it != kept.files.end(); ++it)
        if (it->name == name) {
            kept.total -= it->bytes.size();
            kept.files.erase(it);
            break;
        }
    while (!kept.files.empty() && kept.total + copy.size() > kCardFileBytesMost) dropOldest(kept);
    kept.total += copy.size();
    kept.files.push_back(KeptFile{name, mark, std::move(copy), Clock::now()});
}

bool cardFileBytesTake(const std::string& name, uint32_t size, uint32_t mark, HeapBlock* out) {
    if (out == nullptr || mark == 0 || size == 0) return false;
    CardFileBytes& kept = keptBytes();
    std::lock_guard<std::mutex> lock(kept.mutex);
    const Clock::time_point oldest = Clock::now() - engineWait(kCardFileBytesKept);
    while (!kept.files.empty() && kept.files.front().readAt < oldest) dropOldest(kept);
    for (auto it = kept.files.begin(); it != kept.files.end(); ++it) {
        if (it->name != name) continue;
        // A key match with another mark or size fails the take but leaves the entry kept.
        if (it->mark != mark || it->bytes.size() != size) return false;
        *out = std::move(it->bytes);
        kept.total -= size;
        kept.files.erase(it);
        return true;
    }
    return false;
}

void cardFileBytesReset() {
    CardFileBytes& kept = keptBytes();
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.files.clear();
    kept.total = 0;
    kept.keepNothing = false;
}

void cardFileBytesKeepNothing() {
    CardFileBytes& kept = keptBytes();
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.keepNothing = true;
}
