/*
 * Holds camera property records in a fixed array that only grows at its end, plus an optional
 * table of property names. Creators, the remover of the last record and the clearer serialise on a
 * store mutex, while finders take no lock: they read the atomic count with acquire, then each
 * record's atomic code. Each record has its own recursive mutex; a caller that finds or creates a
 * record locked must unlock it later. A slot's code is stored before the count covers it, and the
 * count drops before a slot is cleared, so a finder sees only slots that are in use.
 */
#include "engine/ptp/property_store.h"

#include <cstring>
#include <new>

namespace {
// The capacity is fixed at kPropStoreCapacity; records never move, so their addresses stay valid
// across creates and clears.
struct PropertyStore {
    // Serialises creators and clearers. Finders read `count` and the records' codes atomically and take no lock.
    std::mutex writeMutex;
    std::atomic<uint16_t> count{0};
    PropertyStruct records[kPropStoreCapacity];

    std::atomic<const PropertyNameStruct*> nameTable{nullptr};
    // The code that marks the last row of the name table; it is stored before the table pointer,
    // so a reader that sees the table also sees its sentinel.
    std::atomic<uint32_t> nameSentinel{0};
};

PropertyStore& store() {
    static PropertyStore s;
    return s;
}

// Clears the slot's fields other than its code and mutex (caller holds the record's mutex).
void clearFields(PropertyStruct* r) {
    r->name = nullptr;
    r->kind = 0;
    r->value = 0;
    std::memset(r->valueText, 0, sizeof r->valueText);
    r->valueCount = 0;
    r->values.reset();
    r->enabled = 0;
    r->form = kPropFormNone;
    r->rangeMin = r->rangeMax = r->rangeStep = 0;
}

// Copies a record's fields other than its code and mutex, its list included (callers hold what they need of the
// records' mutexes); false when the list could not be allocated, which leaves the target without one.
bool copyFields(PropertyStruct* to, const PropertyStruct& from) {
    to->name = from.name;
    to->kind = from.kind;
    to->value = from.value;
    std::memcpy(to->valueText, from.valueText, sizeof to->valueText);
    to->enabled = from.enabled;
    to->form = from.form;
    to->rangeMin = from.rangeMin;
    to->rangeMax = from.rangeMax;
    to->rangeStep = from.rangeStep;
    to->recursive = from.recursive;
    to->valueCount = 0;
    to->values.reset();
    if (from.valueCount == 0 || !from.values) return true;
    to->values.reset(new (std::nothrow) PropertyValueNamesStruct[from.valueCount]);
    if (!to->values) return false;
    std::memcpy(to->values.get(), from.values.get(), sizeof(PropertyValueNamesStruct) * from.valueCount);
    to->valueCount = from.valueCount;
    return true;
}
}  // namespace

// Appends at index count, with no check for an existing code, so duplicates are possible and
// finders return the earliest. The record is locked before its code and the count are published,
// so a finder that locks it waits until the fields are cleared. Returns null when full. Example:
// count 3 fills slot 3, then count becomes 4.
PropertyStruct* propCreate(uint32_t code, bool lock, bool recursive) {
    PropertyStore& s = store();
    std::lock_guard<std::mutex> guard(s.writeMutex);
    uint16_t n = s.count.load(std::memory_order_acquire);
    if (n >= kPropStoreCapacity) return nullptr;
    PropertyStruct* r = &s.records[n];
    r->mutex.lock();
    clearFields(r);
    r->recursive = recursive;
    r->code.store(code, std::memory_order_release);
    s.count.store(static_cast<uint16_t>(n + 1), std::memory_order_release);
    if (!lock) r->mutex.unlock();
    return r;
}

// A linear scan of the published records; with lock set, the record comes back locked and the
// caller must unlock it.
PropertyStruct* propFind(uint32_t code, bool lock) {
    PropertyStore& s = store();
    uint16_t n = s.count.load(std::memory_order_acquire);
    for (uint16_t i = 0; i < n; ++i) {
        PropertyStruct* r = &s.records[i];
        if (r->code.load(std::memory_order_acquire) == code) {
            if (lock) r->mutex.lock();
            return r;
        }
    }
    return nullptr;
}

// Both return true every time and do nothing for a null record.
bool propLock(const PropertyStruct* record) {
    if (record) record->mutex.lock();
    return true;
}

bool propUnlock(const PropertyStruct* record) {
    if (record) record->mutex.unlock();
    return true;
}

bool propExists(uint32_t code) { return propFind(code, false) != nullptr; }

size_t propCount() { return store().count.load(std::memory_order_acquire); }

PropertyStruct* propAt(size_t index) {
    PropertyStore& s = store();
    return index < s.count.load(std::memory_order_acquire) ? &s.records[index] : nullptr;
}

// Works from the address alone: -1 outside the array or off a slot boundary, otherwise the slot
// index, even past the count. Example: records + 2 gives 2.
int propIndexOf(const PropertyStruct* record) {
    PropertyStore& s = store();
    auto at = reinterpret_cast<uintptr_t>(record), first = reinterpret_cast<uintptr_t>(s.records);
    if (at < first || at >= first + sizeof s.records || (at - first) % sizeof(PropertyStruct) != 0) return -1;
    return static_cast<int>((at - first) / sizeof(PropertyStruct));
}

// Copies under the source's mutex; null when the code is missing or an allocation fails.
PropertyCopy propCopyValues(uint32_t code) {
    PropertyStruct* r = propFind(code, true);
    if (!r) return nullptr;
    PropertyCopy copy(new (std::nothrow) PropertyStruct);
    if (copy) {
        copy->code.store(r->code.load());
        if (!copyFields(copy.get(), *r)) copy.reset();
    }
    r->mutex.unlock();
    return copy;
}

// The new record stays locked while it is filled, so nobody sees it half copied; a failed list
// allocation still returns it, without a list.
PropertyStruct* propCreateFrom(const PropertyStruct& from) {
    PropertyStruct* r = propCreate(from.code.load(), true, from.recursive);
    if (!r) return nullptr;
    copyFields(r, from);
    r->mutex.unlock();
    return r;
}

void propFreeValues(PropertyCopy& copy) { copy.reset(); }

// Only the last record can be removed; the count drops before the slot is cleared under its mutex.
bool propRemoveLast(PropertyStruct* record) {
    PropertyStore& s = store();
    std::lock_guard<std::mutex> guard(s.writeMutex);
    uint16_t n = s.count.load(std::memory_order_acquire);
    if (n == 0 || record != &s.records[n - 1]) return false;
    s.count.store(static_cast<uint16_t>(n - 1), std::memory_order_release);
    std::lock_guard<std::recursive_mutex> lock(record->mutex);
    clearFields(record);
    record->code.store(0, std::memory_order_release);
    return true;
}

// Frees only each record's list and code; the remaining fields are cleared when propCreate reuses
// the slot.
void propStoreClear() {
    PropertyStore& s = store();
    std::lock_guard<std::mutex> guard(s.writeMutex);
    uint16_t n = s.count.load(std::memory_order_acquire);
    // Hide the records from finders first, then clear each under its own mutex.
    s.count.store(0, std::memory_order_release);
    for (uint16_t i = 0; i < n; ++i) {
        PropertyStruct* r = &s.records[i];
        std::lock_guard<std::recursive_mutex> lock(r->mutex);
        r->values.reset();
        r->valueCount = 0;
        r->code.store(0, std::memory_order_release);
    }
}

// Replaces the list with a copy of the entries, taking no lock; when the count is zero, the
// entries are null or the allocation fails, the record is left with an empty list.
void propSetValueList(PropertyStruct* record, const PropertyValueNamesStruct* entries, uint16_t count) {
    if (!record) return;
    record->values.reset();
    record->valueCount = 0;
    if (count == 0 || !entries) return;
    record->values.reset(new (std::nothrow) PropertyValueNamesStruct[count]);
    if (!record->values) return;
    std::memcpy(record->values.get(), entries, sizeof(PropertyValueNamesStruct) * count);
    record->valueCount = count;
}

void propFreeValueList(PropertyStruct* record) { propSetValueList(record, nullptr, 0); }

void propSetNameTable(const PropertyNameStruct* table, uint32_t sentinel) {
    store().nameSentinel.store(sentinel);
    store().nameTable.store(table);
}

// The table must end with a sentinel row; a match is checked first, so asking for the sentinel
// code returns that row.
const PropertyNameStruct* propNameEntry(uint32_t code) {
    const PropertyNameStruct* row = store().nameTable.load();
    if (!row) return nullptr;
    uint32_t sentinel = store().nameSentinel.load();
    for (;; ++row) {
        if (row->code == code) return row;
        if (row->code == sentinel) return nullptr;
    }
}

const char* propNameTableEntry(uint32_t code) {
    const PropertyNameStruct* row = propNameEntry(code);
    return row ? row->name : nullptr;
}

// The table ends with a row whose name is empty.
const char* propValueNameInTable(const PropertyValueNamesStruct* table, uint32_t value) {
    if (!table) return nullptr;
    for (const PropertyValueNamesStruct* row = table; row->name[0] != '\0'; ++row)
        if (row->value == value) return row->name;
    return nullptr;
}

// Always terminates the target and truncates to targetSize - 1 characters: size 4 with "ISO100"
// gives "ISO". Null text gives an empty string.
void propCopyText(char* target, size_t targetSize, const char* text) {
    if (!target || targetSize == 0) return;
    size_t n = text ? strnlen(text, targetSize - 1) : 0;
    if (n) std::memcpy(target, text, n);
    target[n] = '\0';
}

void propCopyText(char* target, size_t targetSize, const std::string& text) {
    propCopyText(target, targetSize, text.c_str());
}

void propStoreReset() {
    propStoreClear();
    propSetNameTable(nullptr, 0);
}
