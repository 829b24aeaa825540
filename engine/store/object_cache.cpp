// The object cache's entries: lookup by handle or name, records stored and renamed, the cache folder's side files,
// the resident limit, opening and removal. The downloads are in object_cache_downloads.cpp, the record-file format
// in object_cache_record_file.cpp, the atomic file writes in object_cache_files.cpp.
#include "engine/store/object_cache.h"

#include "engine/store/content_mark.h"
#include "engine/store/object_cache_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace objcache_internal {

std::string safeName(const PtpObjectInfoStruct* record) {
    if (!record || !objCacheNameIsSafe(record->fileName, sizeof record->fileName)) return {};
    return std::string(record->fileName);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t fileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace objcache_internal

using namespace objcache_internal;

namespace {

// Sets `out` to the side file's path when it exists (true), else leaves it empty (false).
bool findSide(ObjCacheEntry* e, std::string* out, const std::string& folder, const char* suffix) {
    out->clear();
    std::string name = safeName(&e->info);
    if (name.empty() || folder.empty()) return false;
    *out = objCacheFileExists(name + suffix, folder);
    return !out->empty();
}
// The cache folder's side files of the entry's name, when they are this entry's.
bool findCacheSide(ObjCacheEntry* e, std::string* out, const char* suffix) {
    if (!e->ownsSideFiles) {
        out->clear();
        return false;
    }
    return findSide(e, out, state().cacheFolder, suffix);
}
bool findImage(ObjCacheEntry* e) {
    e->image = ownDownload(e, kObjCacheImage);
    return !e->image.empty();
}
bool findExtracted(ObjCacheEntry* e) {
    e->extractedJpeg = ownDownload(e, kObjCacheExtracted);
    return !e->extractedJpeg.empty();
}
// The user's modified copy sits beside the object's own download: "<image>.mod.jpg", or for a JPEG extracted from a
// RAW file "<name>.mod.jpg" beside "<name>.ext.jpg".
bool findModified(ObjCacheEntry* e) {
    e->modifiedJpeg.clear();
    for (uint8_t kind : {kObjCacheImage, kObjCacheExtracted}) {
        std::string base = ownDownload(e, kind);
        if (base.empty()) continue;
        if (kind == kObjCacheExtracted) base.resize(base.size() - std::strlen(kExtractedSuffix));
        if (fileExists(base + kModifiedSuffix)) {
            e->modifiedJpeg = base + kModifiedSuffix;
            return true;
        }
    }
    return false;
}
bool findThumbnail(ObjCacheEntry* e) { return findCacheSide(e, &e->thumbnail, kThumbSuffix); }
bool findEdit(ObjCacheEntry* e) { return findCacheSide(e, &e->editFile, kEditSuffix); }
bool findSmall(ObjCacheEntry* e) { return findCacheSide(e, &e->smallImage, kSmallSuffix); }

void removeFile(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

void unlinkEntry(ObjCacheEntry* target) {
    ObjectCacheState& s = state();
    ObjCacheEntry* prev = nullptr;
    for (ObjCacheEntry* e = s.head; e; prev = e, e = e->next) {
        if (e != target) continue;
        if (prev) prev->next = e->next;
        else s.head = e->next;
        if (s.tail == e) s.tail = prev;
        e->next = nullptr;
        --s.count;
        return;
    }
}

void appendEntry(ObjCacheEntry* e) {
    ObjectCacheState& s = state();
    e->next = nullptr;
    if (s.tail) s.tail->next = e;
    else s.head = e;
    s.tail = e;
    ++s.count;
}

// The last entry in the list, other than `except`, whose record file has the given name.
ObjCacheEntry* lastOfName(const std::string& name, const ObjCacheEntry* except) {
    ObjCacheEntry* found = nullptr;
    for (ObjCacheEntry* e = state().head; e; e = e->next)
        if (e != except && name == e->info.fileName) found = e;
    return found;
}

}  // namespace

namespace objcache_internal {

bool writeRecordFile(ObjCacheEntry* e) {
    e->recordStored = false;
    std::string name = safeName(&e->info);
    if (name.empty() || state().cacheFolder.empty()) return false;
    static const std::vector<ObjCacheDownload> none;
    const std::vector<ObjCacheDownload>* list = downloadsOf(e);
    const std::vector<uint8_t> bytes = objCacheEncodeRecordFile(e->info, list ? *list : none);
    const bool written = !objCacheWriteFile(state().cacheFolder, name, kObjSuffix, bytes.data(), bytes.size()).empty();
    // The file of a name holds one record: another entry of that name no longer has its own there.
    for (ObjCacheEntry* other = state().head; other && written; other = other->next)
        if (other != e && other->recordStored && name == other->info.fileName) other->recordStored = false;
    e->recordStored = written;
    return written;
}

}  // namespace objcache_internal

namespace {

// The record file of `name` loses the entry `e`: it is written again for the last other entry of that name, whose
// downloads it also holds, or deleted when there is none.
void retireRecordFile(const ObjCacheEntry* e, const std::string& name) {
    if (name.empty() || state().cacheFolder.empty()) return;
    if (ObjCacheEntry* other = lastOfName(name, e)) {
        writeRecordFile(other);
        return;
    }
    removeFile(joinPath(state().cacheFolder, name + kObjSuffix));
}

// Deletes the entry's record file and, while they are its own, its cache-folder side files (thumbnail, edit,
// small); save-folder files stay.
void deleteCacheFiles(ObjCacheEntry* e) {
    std::string name = safeName(&e->info);
    if (name.empty() || state().cacheFolder.empty()) return;
    retireRecordFile(e, name);
    if (findThumbnail(e)) removeFile(e->thumbnail);
    if (findEdit(e)) removeFile(e->editFile);
    if (findSmall(e)) removeFile(e->smallImage);
}

// Drops an entry as pruning does: cache-folder files deleted, save-folder files left, entry freed. The downloads
// noted for it stay known: they are the user's files, and the object may come back.
void dropEntry(ObjCacheEntry* e) {
    unlinkEntry(e);
    deleteCacheFiles(e);
    delete e;
}

void freeList() {
    ObjectCacheState& s = state();
    for (ObjCacheEntry* e = s.head; e;) {
        ObjCacheEntry* next = e->next;
        delete e;
        e = next;
    }
    s.head = s.tail = nullptr;
    s.count = 0;
    s.downloads.clear();
    s.letGo.clear();
}

// The entry takes over the cache-folder side files of its name: every other entry of that name forgets them.
void takeSideFiles(ObjCacheEntry* owner) {
    for (ObjCacheEntry* e = state().head; e; e = e->next) {
        if (e == owner || std::strcmp(e->info.fileName, owner->info.fileName) != 0) continue;
        e->ownsSideFiles = false;
        e->thumbnail.clear();
        e->editFile.clear();
        e->smallImage.clear();
    }
    owner->ownsSideFiles = true;
}

// Objects known only by name: a name matches only the whole stored name, ignoring case. Camera cards are FAT
// file systems, where names differ by more than letter case or not at all, so a case-blind whole-name match finds
// the one object of that name and never another object whose name merely begins the same way.
bool namesMatch(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
    size_t n = strnlen(a.fileName, sizeof a.fileName);
    if (n == 0 || n >= sizeof a.fileName) return false;
    if (strnlen(b.fileName, sizeof b.fileName) != n) return false;
    return strncasecmp(a.fileName, b.fileName, n) == 0;
}

ObjCacheEntry* scanEntries(const PtpObjectInfoStruct* record) {
    for (ObjCacheEntry* e = state().head; e; e = e->next) {
        if (record->objectId != kObjectIdByName) {
            if (e->info.objectId == record->objectId) return e;
        } else if (namesMatch(e->info, *record)) {
            return e;
        }
    }
    return nullptr;
}

// Whether the cache holds anything of this name in memory (an entry, or downloads noted for it).
bool resident(const std::string& name) {
    if (state().downloads.count(name)) return true;
    for (ObjCacheEntry* e = state().head; e; e = e->next)
        if (name == e->info.fileName) return true;
    return false;
}

// A name let go earlier is read back from its record file, with its downloads, as opening the cache reads it: true
// when an entry came back.
bool recallName(const std::string& name) {
    ObjectCacheState& s = state();
    if (!s.loaded || s.cacheFolder.empty() || !nameIsSafe(name) || resident(name)) return false;
    PtpObjectInfoStruct record;
    std::vector<ObjCacheDownload> list;
    if (!readRecordFile(joinPath(s.cacheFolder, name + kObjSuffix), &record, &list, nullptr)) return false;
    if (name != record.fileName) return false;  // a file renamed by hand: not this name's
    auto* e = new (std::nothrow) ObjCacheEntry;
    if (!e) return false;
    e->info = record;
    e->recordStored = true;
    appendEntry(e);
    if (!list.empty()) s.downloads[name] = std::move(list);
    return true;
}

ObjCacheEntry* findEntry(const PtpObjectInfoStruct* record) {
    if (!record) return nullptr;
    if (ObjCacheEntry* e = scanEntries(record)) return e;
    // Let go earlier: the object's record file, found by its name (or by the name its handle had), may hold it.
    const std::string name = safeName(record);
    if (!name.empty() && recallName(name))
        if (ObjCacheEntry* e = scanEntries(record)) return e;
    if (record->objectId == kObjectIdByName) return nullptr;
    auto it = state().letGo.find(record->objectId);
    if (it == state().letGo.end() || it->second == name) return nullptr;
    const std::string known = it->second;  // recalling may change the map
    return recallName(known) ? scanEntries(record) : nullptr;
}

}  // namespace

namespace objcache_internal {

// Lets go of the oldest names while more entries than the limit are held: every entry of such a name and the
// downloads noted for it leave memory, where the record file holds the name's last record and all its downloads.
// An entry whose record file could not be written has nothing to come back from and stays. Run only where no
// entry pointer is held.
void trimResident() {
    ObjectCacheState& s = state();
    if (s.count <= kObjCacheResidentLimit) return;
    // The names that stay, found in one pass: with cards swapped many names have an older entry beside the newer
    // one that holds the name's record file, and a pass over every entry for each such name, on every call, held
    // the event thread for seconds once a long shoot passed the limit.
    std::unordered_set<std::string> unstored;
    for (ObjCacheEntry* e = s.head; e; e = e->next, ++s.trimVisits)
        if (!e->recordStored) unstored.insert(e->info.fileName);
    ObjCacheEntry* keep = nullptr;  // entries kept at the front, oldest first (never let go below: their names stay)
    while (s.count > kObjCacheResidentLimit) {
        ObjCacheEntry* first = keep ? keep->next : s.head;
        if (!first) return;
        const std::string name = first->info.fileName;
        if (unstored.count(name)) {
            keep = first;
            continue;
        }
        for (ObjCacheEntry* e = s.head; e; ++s.trimVisits) {
            ObjCacheEntry* next = e->next;
            if (name == e->info.fileName) {
                if (e->info.objectId != kObjectIdByName) s.letGo[e->info.objectId] = name;
                unlinkEntry(e);
                delete e;
            }
            e = next;
        }
        s.downloads.erase(name);
    }
}

}  // namespace objcache_internal

ObjectCacheState& objCacheState() {
    static ObjectCacheState s;
    return s;
}

std::mutex& objCacheMutex() { return state().mutex; }

void objCacheReset() {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    freeList();
    ObjectCacheState& s = state();
    s.loaded = 0;
    s.saveFolder.clear();
    s.cacheFolder.clear();
    s.prefix.clear();
    s.counter = 0;
    s.prependOriginalName = 0;
    s.trimVisits = 0;
    std::lock_guard<std::mutex> hookLock(s.writeHookMutex);
    s.writeHook.reset();
    s.syncHook.reset();
    s.mountFolder.clear();
    s.mount.clear();
    s.mountDevice = 0;
    s.folderProbe.reset();
    s.mountTable.reset();
    s.fileSystemNumbers.reset();
}

bool objCacheSameObject(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
    if (a.objectId != b.objectId) return false;
    if (a.objectId == kObjectIdByName && !namesMatch(a, b)) return false;
    return objCacheIdentitiesAgree(a, b);
}

bool objCacheIdentitiesAgree(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
    return agree<uint32_t>(a.objectCompressedSize, b.objectCompressedSize) &&
           agree<uint64_t>(a.captureDate, b.captureDate) && agree<uint32_t>(markOf(a), markOf(b));
}

void objCacheOpen(const std::string& cacheFolder, const std::string& saveFolder,
                  const std::unordered_set<std::string>& keepNames) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    ObjectCacheState& s = state();
    s.saveFolder = saveFolder;
    freeList();
    s.cacheFolder = cacheFolder;
    s.loaded = 0;
    sweepTemporaries(saveFolder);
    if (cacheFolder.empty()) return;
    sweepTemporaries(cacheFolder);

    std::vector<std::string> names;
    if (DIR* dir = ::opendir(cacheFolder.c_str())) {
        while (dirent* d = ::readdir(dir))
            if (strEndsWith(d->d_name, kObjSuffix)) names.emplace_back(d->d_name);
        ::closedir(dir);
    } else {
        s.loaded = 1;  // an unlistable folder: loaded, empty
        return;
    }
    std::sort(names.begin(), names.end());

    struct Noted {
        ObjCacheEntry* entry;
        time_t accessed;
    };
    std::vector<Noted> noted;
    for (const std::string& name : names) {
        PtpObjectInfoStruct record;
        std::vector<ObjCacheDownload> list;
        time_t accessed = 0;
        if (!readRecordFile(joinPath(cacheFolder, name), &record, &list, &accessed)) continue;
        auto* e = new (std::nothrow) ObjCacheEntry;
        if (!e) continue;
        e->info = record;
        e->recordStored = true;
        appendEntry(e);
        noted.push_back({e, accessed});
        if (!list.empty()) s.downloads[record.fileName] = std::move(list);
    }
    s.loaded = 1;

    if (noted.size() > kObjCachePruneLimit) {
        std::sort(noted.begin(), noted.end(), [](const Noted& a, const Noted& b) { return a.accessed > b.accessed; });
        for (size_t i = kObjCachePruneKeep; i < noted.size(); ++i)
            if (!keepNames.count(noted[i].entry->info.fileName)) dropEntry(noted[i].entry);
    }
}

void objCacheSetSaveFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    state().saveFolder = folder;
    sweepTemporaries(folder);
    rescanCounter();
}

void objCacheSetFileNamePrefix(const std::string& prefix, bool prependOriginalName) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    ObjectCacheState& s = state();
    if (prefix.empty()) {
        s.prefix.clear();
        s.counter = 0;
        return;
    }
    s.prefix = prefix;
    s.prependOriginalName = prependOriginalName ? 1 : 0;
    if (!prependOriginalName) {
        s.counter = 1;
        rescanCounter();
    }
}

ObjCacheEntry* objCacheCreateEntry(const PtpObjectInfoStruct* record) {
    if (safeName(record).empty()) return nullptr;  // never create an entry whose name could escape the folder
    auto* e = new (std::nothrow) ObjCacheEntry;
    if (!e) return nullptr;
    e->info = *record;
    appendEntry(e);
    // A new object never inherits the cache-folder files of an older object of the same name, nor that object's
    // downloads: those are found only for the object they were made for.
    takeSideFiles(e);
    if (!writeRecordFile(e)) return nullptr;  // the entry stays in the list without its record file
    if (findThumbnail(e)) removeFile(e->thumbnail);
    if (findEdit(e)) removeFile(e->editFile);
    if (findSmall(e)) removeFile(e->smallImage);
    e->image.clear();
    e->thumbnail.clear();
    e->modifiedJpeg.clear();
    e->extractedJpeg.clear();
    e->editFile.clear();
    e->smallImage.clear();
    return e;
}

ObjCacheEntry* objCacheLookupLocked(const PtpObjectInfoStruct* record, bool create) {
    if (!record) return nullptr;
    ObjCacheEntry* e = findEntry(record);
    if (!e && create) e = objCacheCreateEntry(record);
    return e;
}

bool objCacheLookup(const PtpObjectInfoStruct* record, bool create) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();
    return objCacheLookupLocked(record, create) != nullptr;
}

bool objCacheCopyObjectInfo(const PtpObjectInfoStruct* record, PtpObjectInfoStruct* out) {
    if (!out) return false;
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();
    ObjCacheEntry* e = objCacheLookupLocked(record, false);
    if (!e) return false;
    *out = e->info;
    return true;
}

bool objCacheStoreObjectInfoLocked(const PtpObjectInfoStruct* record) {
    if (!record || record->fileName[0] == '\0' || safeName(record).empty()) return false;
    ObjCacheEntry* e = findEntry(record);
    if (e) {
        // Another object under a reused handle or name: another capture date (none given counts as the same), or
        // another size where both are known (objects known by name have no capture date).
        const bool sameDate = record->captureDate == e->info.captureDate || record->captureDate == 0;
        const bool sameSize = agree<uint32_t>(record->objectCompressedSize, e->info.objectCompressedSize);
        // An object of the same name and size whose first bytes differ is another picture too.
        const bool sameMark = agree<uint32_t>(markOf(*record), markOf(e->info));
        if (sameDate && sameSize && sameMark) {
            // What the record leaves unknown (a card file named without its size, a record without its date) is
            // kept from the entry: stored as unknown, it made the entry stand for any later picture of its name.
            PtpObjectInfoStruct merged = *record;
            if (merged.objectCompressedSize == 0) merged.objectCompressedSize = e->info.objectCompressedSize;
            if (merged.captureDate == 0) merged.captureDate = e->info.captureDate;
            if (markOf(merged) == 0) merged.contentMark = e->info.contentMark;
            record = &merged;
            const std::string oldName = safeName(&e->info);
            if (!oldName.empty() && oldName != record->fileName) {
                // The record file is renamed with the record, and the object's downloads go with it.
                std::vector<ObjCacheDownload> moved;
                if (std::vector<ObjCacheDownload>* list = downloadsOf(e)) {
                    for (const ObjCacheDownload& d : *list)
                        if (madeFor(d, e->info)) moved.push_back(d);
                    forgetDownloads(e);
                }
                e->info = *record;
                retireRecordFile(e, oldName);
                takeSideFiles(e);
                std::vector<ObjCacheDownload>& list = state().downloads[e->info.fileName];
                list.insert(list.end(), moved.begin(), moved.end());
            } else {
                // The same record again (the pump stores it, the thumbnail's orientation stores it once more):
                // its file already holds it, and every write is a synced file.
                if (e->recordStored && std::memcmp(&e->info, record, sizeof *record) == 0) return true;
                e->info = *record;
            }
            return writeRecordFile(e);
        }
        dropEntry(e);
    }
    return objCacheCreateEntry(record) != nullptr;
}

bool objCacheStoreObjectInfo(const PtpObjectInfoStruct* record) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();
    return objCacheStoreObjectInfoLocked(record);
}

bool objCacheReplaceObjectInfo(const PtpObjectInfoStruct* record) {
    if (!record || record->fileName[0] == '\0' || safeName(record).empty()) return false;
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();
    if (ObjCacheEntry* e = findEntry(record)) dropEntry(e);
    return objCacheCreateEntry(record) != nullptr;
}

namespace {
using Finder = bool (*)(ObjCacheEntry*);

// The save folder's files are looked for again at each request: the user may have moved or replaced them.
bool inSaveFolder(Finder find) { return find == findImage || find == findExtracted || find == findModified; }

std::string pathOf(const PtpObjectInfoStruct* record, std::string ObjCacheEntry::*field, Finder find) {
    ObjCacheEntry* e = objCacheLookupLocked(record, false);
    if (!e) return {};
    if ((e->*field).empty() || inSaveFolder(find)) find(e);
    return e->*field;
}

// Reads the side file into `data`; an unreadable file makes the entry forget it when `forget` is set.
bool readSide(ObjCacheEntry* e, std::string ObjCacheEntry::*field, Finder find, HeapBlock* data, bool forget) {
    if (((e->*field).empty() || inSaveFolder(find)) && !find(e)) return false;
    int64_t n = readWholeFile(e->*field, data);
    if (n <= 0) {
        if (n < 0 && forget) (e->*field).clear();
        data->reset();
        return false;
    }
    return true;
}
}  // namespace

std::string objCacheGetImagePath(const PtpObjectInfoStruct* record) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();  // a name let go and read back for this request stays within the limit
    return pathOf(record, &ObjCacheEntry::image, findImage);
}

std::string objCacheGetModifiedJpegPathLocked(const PtpObjectInfoStruct* record) {
    return pathOf(record, &ObjCacheEntry::modifiedJpeg, findModified);
}

std::string objCacheGetModifiedJpegPath(const PtpObjectInfoStruct* record) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();  // a name let go and read back for this request stays within the limit
    return objCacheGetModifiedJpegPathLocked(record);
}

std::string objCacheGetExtractedJpegPath(const PtpObjectInfoStruct* record) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();  // a name let go and read back for this request stays within the limit
    return pathOf(record, &ObjCacheEntry::extractedJpeg, findExtracted);
}

std::string objCacheGetBestImagePath(const PtpObjectInfoStruct* record, bool preferExtracted) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();  // a name let go and read back for this request stays within the limit
    ObjCacheEntry* e = objCacheLookupLocked(record, false);
    if (!e) return {};
    const bool m = findModified(e), x = findExtracted(e), i = findImage(e);
    if (m) return e->modifiedJpeg;
    if (preferExtracted && x) return e->extractedJpeg;
    return i ? e->image : std::string();
}

bool objCacheReadImage(const PtpObjectInfoStruct* record, HeapBlock* data) {
    if (!data) return false;
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();  // a name let go and read back for this request stays within the limit
    ObjCacheEntry* e = objCacheLookupLocked(record, false);
    // Only the picture the entry is: another under its handle or name (a card swapped) has files of its own.
    return e && objCacheSameObject(e->info, *record) && readSide(e, &ObjCacheEntry::image, findImage, data, true);
}

bool objCacheReadThumbnail(PtpObjectInfoStruct* record, HeapBlock* data) {
    if (!data) return false;
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();  // a name let go and read back for this request stays within the limit
    ObjCacheEntry* e = objCacheLookupLocked(record, false);
    if (!e || !objCacheSameObject(e->info, *record) || !readSide(e, &ObjCacheEntry::thumbnail, findThumbnail, data, false))
      return false;
    record->orientation = e->info.orientation;
    return true;
}

bool objCacheReadModifiedJpeg(const PtpObjectInfoStruct* record, HeapBlock* data) {
    if (!data) return false;
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();  // a name let go and read back for this request stays within the limit
    ObjCacheEntry* e = objCacheLookupLocked(record, false);
    // Only the picture the entry is: another under its handle or name (a card swapped) has files of its own.
    return e && objCacheSameObject(e->info, *record) && readSide(e, &ObjCacheEntry::modifiedJpeg, findModified, data, false);
}

bool objCacheReadExtractedJpeg(const PtpObjectInfoStruct* record, HeapBlock* data) {
    if (!data) return false;
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();  // a name let go and read back for this request stays within the limit
    ObjCacheEntry* e = objCacheLookupLocked(record, false);
    // Only the picture the entry is: another under its handle or name (a card swapped) has files of its own.
    return e && objCacheSameObject(e->info, *record) && readSide(e, &ObjCacheEntry::extractedJpeg, findExtracted, data, false);
}

namespace objcache_internal {

// The bytes of a save staged, before the cache mutex is taken, in the folder they are to go to (the save folder
// or the cache folder as it is now): written and synced there without holding the cache. A folder changed
// meanwhile, or bytes that could not be staged, are written under the mutex as before.
void stageSave(ObjCacheStagedFile* staged, bool inSaveFolder, const std::string& label, const uint8_t* data,
               size_t length) {
    if (label.empty() || (!data && length > 0)) return;
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(objCacheMutex());
        if (!state().loaded) return;
        folder = inSaveFolder ? saveFolder() : state().cacheFolder;
    }
    staged->stage(folder, label, data, length);
}

}  // namespace objcache_internal

bool objCacheSaveThumbnail(const PtpObjectInfoStruct* record, const uint8_t* data, size_t length,
                           ObjCacheWriteFailure* failure) {
    // Where it fails, the cache folder did not take the write (read under the cache mutex).
    const auto notWritten = [failure](int error, bool locked = true) {
        if (failure) {
            failure->error = error != 0 ? error : EIO;
            failure->folder = locked ? state().cacheFolder : std::string();
        }
        return false;
    };
    if (!record) return notWritten(EINVAL, false);
    ObjCacheStagedFile staged;
    stageSave(&staged, false, safeName(record), data, length);
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();
    if (!state().loaded) return notWritten(EAGAIN);
    ObjCacheEntry* e = objCacheLookupLocked(record, true);
    if (!e) return notWritten(errno);
    if (record->orientation > 1 && record->orientation != e->info.orientation) {
        objCacheStoreObjectInfoLocked(record);
        e = objCacheLookupLocked(record, true);
        if (!e) return notWritten(errno);
    }
    if (!e->ownsSideFiles) {
        // The name's side files are another object's: this one takes them over, without inheriting any.
        takeSideFiles(e);
        if (findEdit(e)) removeFile(e->editFile);
        if (findSmall(e)) removeFile(e->smallImage);
        e->editFile.clear();
        e->smallImage.clear();
    }
    e->thumbnail = staged.commit(state().cacheFolder, e->info.fileName, kThumbSuffix);
    if (e->thumbnail.empty())
        e->thumbnail = objCacheWriteFile(state().cacheFolder, e->info.fileName, kThumbSuffix, data, length);
    return !e->thumbnail.empty() || notWritten(errno);
}

bool objCacheRemoveEntry(const PtpObjectInfoStruct* record) {
    ObjectCacheState& s = state();
    if (!s.loaded || !record) return false;
    // The same identity as every lookup: removal by name never takes another object's record and files.
    ObjCacheEntry* e = findEntry(record);
    if (!e) return false;
    // The cache folder's own files go; the save folder is the user's, and whatever was downloaded stays there.
    s.letGo.erase(e->info.objectId);
    unlinkEntry(e);
    forgetDownloads(e);
    deleteCacheFiles(e);
    delete e;
    return true;
}

bool objCacheRemove(const PtpObjectInfoStruct* record) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    return objCacheRemoveEntry(record);
}

bool objCacheRemoveUnchanged(const PtpObjectInfoStruct* record) {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    if (!state().loaded || !record) return false;
    const ObjCacheEntry* e = findEntry(record);
    if (!e || std::memcmp(&e->info, record, sizeof *record) != 0) return false;
    return objCacheRemoveEntry(record);
}

void objCacheClear() {
    std::lock_guard<std::mutex> lock(objCacheMutex());
    freeList();
}

