/*
 * Reads the object listing of a Canon camera's storages and cuts embedded JPEG previews out of
 * thumbnail and raw-file data. canonLoadObjectTree walks each storage from the root parent through
 * listFolder. listFolder gets each folder's entries from folderEntries, which picks one of three
 * listing operations and parses the reply with canonParseObjectEntries. It then recurses into
 * subfolders and, when asked, attaches file numbers parsed by canonParseFileNumbers. One TreeWalk
 * per storage carries the set of folders already read. The thumbnail and preview helpers only
 * search bytes already received, using findBytes and findJpeg.
 */
#include "engine/vendors/canon/canon_card.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/link/byte_order.h"
#include "engine/ptp/datasets.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/transaction.h"
#include "engine/vendors/canon/canon_state.h"

namespace {
// Parent handle passed to a listing to get a storage's top level.
constexpr uint32_t kRootParent = 0xFFFFFFFF;
// Byte limit sent as the last parameter of every listing and value request here.
constexpr uint32_t kListingLimit = 0x200000;
constexpr uint32_t kThumbnailLimit = 0x19000;
constexpr uint32_t kNumbersKind = 3;
constexpr size_t kExRecordName = 36;      // 0x9170 / 0x9109: file name of 64 bytes at +36
constexpr size_t kEntriesRecordName = 44;  // 0x917A: PTP string at +44
constexpr size_t kNumberRow = 20;          // a row holds the number at +16

// Offset of the first copy of the n bytes of what at or after from, or -1. The guard rejects a
// from past the last place the pattern could start, so std::search never starts beyond end.
// Example: length 10 and n 4 accept from up to 6.
long findBytes(const uint8_t* data, size_t length, size_t from, const char* what, size_t n) {
    if (length < n || from > length - n) return -1;
    const uint8_t* end = data + length;
    const uint8_t* at = std::search(data + from, end, what, what + n);
    return at == end ? -1 : static_cast<long>(at - data);
}

// Offset of the first JPEG start-of-image marker (FF D8) followed by FF C4 or FF DB, at or after
// from, or -1. The bound i + 4 <= length keeps all four reads in range.
long findJpeg(const uint8_t* data, size_t length, size_t from) {
    for (size_t i = from; i + 4 <= length; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xD8 && data[i + 2] == 0xFF && (data[i + 3] == 0xC4 || data[i + 3] == 0xDB))
            return static_cast<long>(i);
    return -1;
}

// Cuts n so the terminator always fits in the entry's name.
void setName(CanonObjectEntry* e, const char* text, size_t n) {
    n = std::min(n, sizeof e->fileName - 1);
    std::memcpy(e->fileName, text, n);
    e->fileName[n] = '\0';
}

// Prefers the entries operation when the camera lists it. Otherwise it tries the extended-info
// operation if listed, and the tree operation whenever that one is unlisted or fails. The
// operation that answered goes to the parser because it decides the record layout.
ResponseCode folderEntries(uint32_t storage, uint32_t parent, uint16_t filter, std::vector<CanonObjectEntry>* out) {
    HeapBlock data;
    uint16_t used;
    ResponseCode rc;
    if (canonListed(kCanonOpObjectEntries)) {
        used = kCanonOpObjectEntries;
        rc = ptpTransaction(used, {storage, parent, kListingLimit}, &data);
    } else {
        used = kCanonOpObjectInfoEx;
        rc = PTP_ERROR_UNSUPPORTED_COMMAND;
        if (canonListed(kCanonOpObjectInfoEx)) rc = ptpTransaction(used, {storage, parent, kListingLimit}, &data);
        if (rc != PTP_RC_OK) {
            used = kCanonOpObjectTree;
            rc = ptpTransaction(used, {storage, parent, kListingLimit}, &data);
        }
    }
    if (rc != PTP_RC_OK) return rc;
    return canonParseObjectEntries(data.data(), data.size(), used, filter, out);
}

// Attaches file numbers to a folder's children with one value request. Any failure leaves
// fileNumber at zero, as the parser's memset left it. Each child takes the number of the first row
// with its handle.
void numberChildren(uint32_t storage, uint32_t folder, std::vector<CanonObjectEntry>* children) {
    HeapBlock data;
    if (ptpTransaction(kCanonOpObjectValue, {storage, folder, kNumbersKind, kListingLimit}, &data) != PTP_RC_OK)
        return;
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    if (canonParseFileNumbers(data.data(), data.size(), &rows) != PTP_RC_OK) return;
    for (CanonObjectEntry& child : *children)
        for (const auto& [handle, number] : rows)
            if (handle == child.handle) {
                child.fileNumber = number;
                break;
            }
}

// State of the recursive listing of one storage; a new one per storage keeps visited from carrying
// across storages.
struct TreeWalk {
    uint32_t storage;
    bool withNumbers;
    uint16_t filter;
    std::set<uint32_t> visited;  // a folder the camera lists twice (or inside itself) is read once
};

// Lists parent's entries, then appends each folder entry's whole subtree in order, so this level
// comes first and each folder's descendants follow. A folder is not descended into once depth
// reaches kCanonMaxFolderDepth or its handle was seen. Any failure below returns at once, and
// nothing of this level reaches out.
ResponseCode listFolder(TreeWalk& walk, uint32_t parent, int depth, std::vector<CanonObjectEntry>* out) {
    std::vector<CanonObjectEntry> entries;
    ResponseCode rc = folderEntries(walk.storage, parent, walk.filter, &entries);
    if (rc != PTP_RC_OK) return rc;
    std::vector<CanonObjectEntry> result = entries;
    for (const CanonObjectEntry& e : entries) {
        if (e.format != kCanonFolderFormat || depth >= kCanonMaxFolderDepth || !walk.visited.insert(e.handle).second)
            continue;
        std::vector<CanonObjectEntry> children;
        rc = listFolder(walk, e.handle, depth + 1, &children);
        if (rc != PTP_RC_OK) return rc;
        // Numbers are fetched per folder that has children, after its subtree is listed.
        if (walk.withNumbers && !children.empty()) numberChildren(walk.storage, e.handle, &children);
        result.insert(result.end(), children.begin(), children.end());
    }
    out->insert(out->end(), result.begin(), result.end());
    return PTP_RC_OK;
}
}  // namespace

// The record count is the first four bytes. Each record's handle, parent and format sit at +4, +8
// and +12 in both layouts. Records stop early without error when the data runs out or a length is
// out of range, so a short block gives a shorter list and PTP_RC_OK.
ResponseCode canonParseObjectEntries(const uint8_t* data, size_t length, uint16_t operation, uint16_t filter,
                                     std::vector<CanonObjectEntry>* entries) {
    if (!entries) return ERROR_INVALID_INPUT;
    if (!data || length == 0) return ERROR_BAD_PACKET;
    if (length < 4) return ERROR_BAD_PACKET;
    const uint32_t count = readLe32(data);
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        CanonObjectEntry e;
        std::memset(&e, 0, sizeof e);
        const uint8_t* r = data + at;
        const size_t room = length - at;
        if (operation == kCanonOpObjectEntries) {
            // This layout has no length field: the record ends with the string at +44, so its size
            // is 44 plus the bytes the string took. Needing more than 44 bytes also covers the
            // reads at +4 to +15.
            if (room <= kEntriesRecordName) break;
            size_t used = ptpReadString(r + kEntriesRecordName, room - kEntriesRecordName, e.fileName, sizeof e.fileName);
            if (used == 0) break;
            at += kEntriesRecordName + used;
        } else {
            if (room < kExRecordName) break;
            const uint32_t recordLength = readLe32(r);
            // A length under 36 would put the name outside the record, and one past room would run
            // beyond the data.
            if (recordLength < kExRecordName || recordLength > room) break;
            const char* name = reinterpret_cast<const char*>(r + kExRecordName);
            // The name is the part of the 64-byte field before its first NUL, never read past the
            // record's end.
            setName(&e, name, strnlen(name, std::min<size_t>(64, recordLength - kExRecordName)));
            e.value1 = readLe32(r + 24);
            e.value2 = readLe32(r + 28);
            at += recordLength;
        }
        e.handle = readLe32(r + 4);
        e.parent = readLe32(r + 8);
        e.format = readLe32(r + 12);
        // With a filter, entries of other formats are dropped but folders stay, so the walk can
        // still descend into them.
        if (filter && e.format != filter && e.format != kCanonFolderFormat) continue;
        entries->push_back(e);
    }
    return PTP_RC_OK;
}

// The header holds the count at +0 and the row length at +4. Rows follow from +8, each at least 20
// bytes, with the handle at +0 and the number at +16. Example: count 2 and row length 20 put rows
// at 8 and 28 and need 48 bytes; a row that does not fit ends the list.
ResponseCode canonParseFileNumbers(const uint8_t* data, size_t length, std::vector<std::pair<uint32_t, uint32_t>>* rows) {
    if (!rows) return ERROR_INVALID_INPUT;
    if (!data || length <= 8) return ERROR_BAD_PACKET;
    const uint32_t count = readLe32(data), rowLength = readLe32(data + 4);
    if (rowLength < kNumberRow) return ERROR_BAD_PACKET;
    // The 64-bit index and offset keep i * rowLength from wrapping.
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = 8 + i * rowLength;
        if (at + rowLength > length) break;
        const uint8_t* r = data + at;
        uint32_t number = readLe32(r + 16);
        rows->emplace_back(readLe32(r), number == 0xFFFFFFFF ? 0 : number);
    }
    return PTP_RC_OK;
}

// Clears list first. A failed storage query is returned, but a storage whose listing fails is
// simply left out; the others are still returned with PTP_RC_OK.
ResponseCode canonLoadObjectTree(std::vector<CanonObjectEntry>* list, bool withNumbers, uint16_t formatFilter) {
    if (!list) return ERROR_INVALID_INPUT;
    list->clear();
    std::vector<uint32_t> storages;
    // A camera without storages has an empty card; one whose storages cannot be asked for has an unknown one.
    const ResponseCode storageQuery = ptpGetStorageIds(&storages);
    if (storageQuery != PTP_RC_OK) return storageQuery;
    if (storages.empty()) return PTP_RC_OK;
    for (uint32_t storage : storages) {
        TreeWalk walk{storage, withNumbers, formatFilter, {}};
        std::vector<CanonObjectEntry> tree;
        if (listFolder(walk, kRootParent, 0, &tree) == PTP_RC_OK) list->insert(list->end(), tree.begin(), tree.end());
    }
    return PTP_RC_OK;
}

// Handles of every listed object in tree order, with the load's result code.
ResponseCode canonLoadObjectHandles(std::vector<uint32_t>* handles) {
    if (!handles) return ERROR_INVALID_INPUT;
    std::vector<CanonObjectEntry> tree;
    ResponseCode rc = canonLoadObjectTree(&tree, false, 0);
    handles->clear();
    for (const CanonObjectEntry& e : tree) handles->push_back(e.handle);
    return rc;
}

// Sends the same value request as numberChildren for one handle and returns the 32-bit value at
// +24, which needs at least 28 bytes.
ResponseCode canonGetObjectValue(uint32_t handle, uint32_t storage, uint32_t* out) {
    if (!out) return ERROR_INVALID_INPUT;
    HeapBlock data;
    ResponseCode rc = ptpTransaction(kCanonOpObjectValue, {storage, handle, kNumbersKind, kListingLimit}, &data);
    if (rc != PTP_RC_OK) return rc;
    if (data.size() <= 27) return ERROR_INVALID_INPUT;
    *out = readLe32(data.data() + 24);
    return PTP_RC_OK;
}

// When orientation is wanted, the byte 8 past the first two-byte tag is taken as it, and the JPEG
// search starts there; a tag at 10 gives p[18] and a search from 18. The data is then trimmed to
// start at the marker. Without a marker the data is left as it was and an error returned.
ResponseCode canonCleanThumbnail(HeapBlock* data, uint8_t* orientation) {
    if (!data) return ERROR_INVALID_INPUT;
    const uint8_t* p = data->data();
    const size_t length = data->size();
    size_t from = 0;
    if (orientation) {
        static const char kTag[] = {0x12, 0x01};
        long tag = findBytes(p, length, 0, kTag, 2);
        if (tag < 0 || static_cast<size_t>(tag) + 8 >= length) return ERROR_INVALID_INPUT;
        from = static_cast<size_t>(tag) + 8;
        *orientation = p[from];
    }
    long jpeg = findJpeg(p, length, from);
    if (jpeg < 0) return ERROR_INVALID_INPUT;
    data->dropFront(static_cast<size_t>(jpeg));
    return PTP_RC_OK;
}

ResponseCode canonGetThumbnail(uint32_t handle, HeapBlock* data, uint8_t* orientation, const PtpDataWrapper* wrapper) {
    if (!data) return ERROR_INVALID_INPUT;
    const uint32_t params[] = {handle, kThumbnailLimit};
    PtpRequest request;
    request.params = params;
    request.paramCount = 2;
    request.dataIn = data;
    request.wrapper = wrapper;
    ResponseCode rc = ptpTransaction(kCanonOpThumbnail, request);
    // An empty reply is passed on as it came, with no cleanup.
    if (rc != PTP_RC_OK || data->empty()) return rc;
    rc = canonCleanThumbnail(data, orientation);
    // A failed cleanup empties data, so the caller never gets the untrimmed bytes.
    if (rc != PTP_RC_OK) data->reset();
    return rc;
}

// Outputs are zeroed first, so every false return leaves 0 and 0. The code searches for JPEG, then
// stsz after it, then free after that, then co64 after that. The size is the big-endian word 8
// bytes before free, or the one 12 before when that is 99999 or less. The offset is the big-endian
// word 16 bytes into co64.
bool canonRawFindPreviewJpeg(const uint8_t* data, size_t length, uint64_t* offset, uint64_t* size) {
    if (offset) *offset = 0;
    if (size) *size = 0;
    if (!data || !offset || !size) return false;
    long jpeg = findBytes(data, length, 0, "JPEG", 4);
    long stsz = jpeg < 0 ? -1 : findBytes(data, length, static_cast<size_t>(jpeg) + 4, "stsz", 4);
    long freeAt = stsz < 0 ? -1 : findBytes(data, length, static_cast<size_t>(stsz) + 4, "free", 4);
    // Also covers a missed search (-1) and keeps freeAt - 12 inside the data.
    if (freeAt < 12) return false;
    uint64_t found = readBe32(data + freeAt - 8);
    if (found <= 99999) found = readBe32(data + freeAt - 12);
    long co64 = findBytes(data, length, static_cast<size_t>(freeAt) + 4, "co64", 4);
    if (co64 < 0 || static_cast<size_t>(co64) + 20 > length) return false;
    uint64_t at = readBe32(data + co64 + 16);
    // The preview must be non-empty and end within the data.
    if (found == 0 || at + found > length) return false;
    *offset = at;
    *size = found;
    return true;
}
