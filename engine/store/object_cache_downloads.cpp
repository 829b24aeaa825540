// The downloads the object cache made into the save folder: which object each was made for, free names for new
// ones, the download counter, and saving a picture's bytes as an object's download.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/store/content_mark.h"
#include "engine/store/object_cache_internal.h"

namespace objcache_internal {

// Whether a noted download was made for the object of this record.
bool madeFor(const ObjCacheDownload& d, const PtpObjectInfoStruct& r) {
    return d.objectId == r.objectId && agree<uint32_t>(d.objectSize, r.objectCompressedSize) &&
           agree<uint64_t>(d.captureDate, r.captureDate) && agree<uint32_t>(d.contentMark, markOf(r));
}

std::vector<ObjCacheDownload>* downloadsOf(const ObjCacheEntry* e) {
    auto it = state().downloads.find(e->info.fileName);
    return it == state().downloads.end() ? nullptr : &it->second;
}

namespace {

// The object's own download of `kind` whose file is still there at the size it was written, with its path.
ObjCacheDownload* ownDownloadNote(const ObjCacheEntry* e, uint8_t kind, std::string* path) {
    std::vector<ObjCacheDownload>* list = downloadsOf(e);
    const std::string& folder = saveFolder();
    if (!list || folder.empty()) return nullptr;
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        if (it->kind != kind || !madeFor(*it, e->info)) continue;
        *path = joinPath(folder, it->fileName);
        if (fileSize(*path) == static_cast<int64_t>(it->fileSize)) return &*it;
    }
    path->clear();
    return nullptr;
}

}  // namespace

// The path of the object's own download of `kind`, while its file is still there at the size it was written.
std::string ownDownload(const ObjCacheEntry* e, uint8_t kind) {
    std::string path;
    ownDownloadNote(e, kind, &path);
    return path;
}

// Forgets the downloads noted for the entry's object (it was deleted); the files stay.
void forgetDownloads(const ObjCacheEntry* e) {
    auto it = state().downloads.find(e->info.fileName);
    if (it == state().downloads.end()) return;
    std::vector<ObjCacheDownload>& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ObjCacheDownload& d) { return madeFor(d, e->info); }),
               list.end());
    if (list.empty()) state().downloads.erase(it);
}

// A record file of an earlier version holds no downloads. Its object's download is taken to be the picture of
// its file name in the save folder when that has the object's size, and its extracted JPEG "<name>.ext.jpg" when
// that was written after the record file (an older object's would be older).
std::vector<ObjCacheDownload> adoptEarlierDownloads(const PtpObjectInfoStruct& record, time_t recordWritten) {
    std::vector<ObjCacheDownload> out;
    const std::string& folder = saveFolder();
    const std::string name = record.fileName;
    if (folder.empty()) return out;
    ObjCacheDownload d;
    d.objectId = record.objectId;
    d.objectSize = record.objectCompressedSize;
    d.captureDate = record.captureDate;
    if (record.objectCompressedSize != 0 && fileSize(joinPath(folder, name)) == record.objectCompressedSize) {
        d.kind = kObjCacheImage;
        d.fileSize = record.objectCompressedSize;
        d.fileName = name;
        out.push_back(d);
    }
    struct stat st;
    const std::string extracted = joinPath(folder, name + kExtractedSuffix);
    if (::stat(extracted.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime >= recordWritten &&
        nameIsSafe(name + kExtractedSuffix)) {
        d.kind = kObjCacheExtracted;
        d.fileSize = static_cast<uint64_t>(st.st_size);
        d.fileName = name + kExtractedSuffix;
        out.push_back(d);
    }
    return out;
}

// Counter scan: the largest number after the prefix and one separator, plus one; never below the counter.
void rescanCounter() {
    ObjectCacheState& s = state();
    if (s.prefix.empty()) {
        s.counter = 0;
        return;
    }
    const std::string& folder = saveFolder();
    if (folder.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* d = ::readdir(dir)) {
        const char* name = d->d_name;
        if (std::strncmp(name, s.prefix.c_str(), s.prefix.size()) != 0) continue;
        if (!fileExists(joinPath(folder, name))) continue;
        size_t len = std::strlen(name);
        if (len <= s.prefix.size()) continue;
        const char* digits = name + s.prefix.size() + 1;  // past the separator
        std::string number;
        for (const char* p = digits; *p && *p != '.' && number.size() < 63; ++p) number.push_back(*p);
        unsigned long long n = std::strtoull(number.c_str(), nullptr, 10);
        if (n >= 0xFFFFFFFFull) continue;  // would wrap the counter
        if (n + 1 > s.counter) s.counter = static_cast<uint32_t>(n + 1);
    }
    ::closedir(dir);
}

}  // namespace objcache_internal

using namespace objcache_internal;

namespace {

// A name for `name` + `suffix` in `folder` that no other file uses: the name itself, unless a file of that name
// exists that is not `keep` (this object's own download); then "<stem>-<n><extension>". Empty when none is free.
std::string freeName(const std::string& folder, const std::string& name, const char* suffix, const std::string& keep) {
    std::string path = joinPath(folder, name + suffix);
    if (!fileExists(path) || path == keep) return name;
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int i = 1; i < 100000; ++i) {
        std::string candidate = stem + "-" + std::to_string(i) + ext;
        if (!nameIsSafe(candidate + suffix)) return {};
        if (!fileExists(joinPath(folder, candidate + suffix))) return candidate;
    }
    return {};
}

// A save that did not happen: the error and the folder into `failure` (when given), and no path.
std::string notSaved(ObjCacheWriteFailure* failure, int error, const std::string& folder) {
    if (failure) {
        failure->error = error != 0 ? error : EIO;
        failure->folder = folder;
    }
    return {};
}

// Puts a picture's bytes under d.fileName in the downloads folder as the download `d` of `object`, noted in the list
// of its name (in place of the object's own earlier one of that kind when `replacesOwn`, the oldest let go past the
// limit) and in the record file of `holder` (none: no record file holds that name yet). The bytes are written
// first, the record file next and the name last: a record file that cannot be written leaves every file as it was
// (an earlier download of the object under that name too), and a name that cannot be given takes the note back.
// The path, or empty with the failure.
std::string putDownload(const PtpObjectInfoStruct& object, ObjCacheEntry* holder, bool replacesOwn,
                        ObjCacheDownload d, const uint8_t* data, size_t length, ObjCacheStagedFile* staged,
                        ObjCacheWriteFailure* failure) {
    const std::string& folder = saveFolder();
    if (!staged->holds(folder) && !staged->stage(folder, d.fileName, data, length))
        return notSaved(failure, errno, folder);
    const std::string name = object.fileName;
    std::vector<ObjCacheDownload>& list = state().downloads[name];
    const std::vector<ObjCacheDownload> before = list;
    if (replacesOwn)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const ObjCacheDownload& o) { return o.kind == d.kind && madeFor(o, object); }),
                   list.end());
    const std::string fileName = d.fileName;
    list.push_back(std::move(d));
    if (list.size() > kObjCacheDownloadsPerName)
        list.erase(list.begin(), list.begin() + static_cast<long>(list.size() - kObjCacheDownloadsPerName));
    // The list goes back to what its record file holds (or held before this note).
    auto takeBack = [&] {
        if (before.empty()) state().downloads.erase(name);
        else state().downloads[name] = before;
    };
    if (holder && !writeRecordFile(holder)) {
        const int error = errno;
        takeBack();
        return notSaved(failure, error, state().cacheFolder);
    }
    std::string path = staged->commit(folder, fileName, "");
    if (path.empty()) {
        const int error = errno;
        takeBack();
        if (holder) writeRecordFile(holder);  // at worst it notes a file that is not there, which stands for nothing
        return notSaved(failure, error, folder);
    }
    return path;
}

// The note of a download of `object` of `kind`: these bytes under the file name `fileName`.
ObjCacheDownload downloadOf(const PtpObjectInfoStruct& object, uint8_t kind, const std::string& fileName,
                            size_t length, uint32_t mark) {
    ObjCacheDownload d;
    d.objectId = object.objectId;
    d.objectSize = object.objectCompressedSize;
    d.captureDate = object.captureDate;
    d.contentMark = mark;
    d.kind = kind;
    d.fileSize = length;
    d.fileName = fileName;
    return d;
}

// Writes a download for the entry into the downloads folder under a free name (its own earlier download of that
// kind may be replaced, nobody else's) and notes it. The path, or empty with the failure: then no file stays under
// a new name, and an earlier download of the object stays as it was.
std::string saveDownload(ObjCacheEntry* e, uint8_t kind, const std::string& name, const uint8_t* data,
                         size_t length, ObjCacheStagedFile* staged, ObjCacheWriteFailure* failure) {
    const char* suffix = kind == kObjCacheExtracted ? kExtractedSuffix : "";
    const std::string& folder = saveFolder();
    if (!nameIsSafe(name) || !nameIsSafe(name + suffix) || folder.empty()) return notSaved(failure, EINVAL, folder);
    const std::string chosen = freeName(folder, name, suffix, ownDownload(e, kind));
    if (chosen.empty()) return notSaved(failure, EEXIST, folder);
    // An object's own download carries the mark of its first bytes; the JPEG extracted from it, the object's.
    const uint32_t mark = kind == kObjCacheImage ? contentMark(data, length) : markOf(e->info);
    return putDownload(e->info, e, true, downloadOf(e->info, kind, chosen + suffix, length, mark), data, length,
                       staged, failure);
}

// Whether a picture's bytes, saved for `record`, belong to the entry found for it: the same object as far as both
// records tell, and no download of its own with other first bytes.
bool entryTakesBytes(const ObjCacheEntry* e, const PtpObjectInfoStruct& record, uint32_t mark) {
    if (!objCacheSameObject(e->info, record)) return false;
    std::string path;
    const ObjCacheDownload* own = ownDownloadNote(e, kObjCacheImage, &path);
    return !own || agree<uint32_t>(own->contentMark, mark);
}

// Bytes of an object the cache holds no entry for any more: written under a free name beside everything else and
// noted as that object's download, in the record file of its name, which holds every download of that name. The
// path, or empty.
std::string saveStray(const PtpObjectInfoStruct& record, const std::string& name, const uint8_t* data,
                      size_t length, uint32_t mark, ObjCacheStagedFile* staged, ObjCacheWriteFailure* failure) {
    const std::string& folder = saveFolder();
    if (folder.empty() || !nameIsSafe(name) || safeName(&record).empty()) return notSaved(failure, EINVAL, folder);
    const std::string chosen = freeName(folder, name, "", std::string());
    if (chosen.empty()) return notSaved(failure, EEXIST, folder);
    ObjCacheEntry* holder = state().head;
    while (holder && (std::strcmp(holder->info.fileName, record.fileName) != 0 || !holder->recordStored))
        holder = holder->next;
    return putDownload(record, holder, false, downloadOf(record, kObjCacheImage, chosen, length, mark), data, length,
                       staged, failure);
}

}  // namespace

std::string objCacheFreeName(const std::string& folder, const std::string& name) {
    if (folder.empty() || !nameIsSafe(name)) return {};
    return freeName(folder, name, "", std::string());
}

std::string objCacheDownloadNameLocked(const char* fileName) {
    ObjectCacheState& s = state();
    std::string name = fileName ? fileName : "";
    if (s.prefix.empty()) return name;
    if (s.prependOriginalName) return s.prefix + "_" + name;
    size_t dot = name.rfind('.');
    return s.prefix + "_" + std::to_string(s.counter) + (dot == std::string::npos ? "" : name.substr(dot));
}

std::string objCacheSaveImage(const PtpObjectInfoStruct* record, const uint8_t* data, size_t length,
                              ObjCacheWriteFailure* failure) {
    if (!record) return notSaved(failure, EINVAL, {});
    ObjCacheStagedFile staged;  // declared first: a temporary left uncommitted is deleted after the mutex is let go
    stageSave(&staged, true, safeName(record), data, length);
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();
    ObjectCacheState& s = state();
    if (!s.loaded) return notSaved(failure, EAGAIN, saveFolder());
    ObjCacheEntry* e = objCacheLookupLocked(record, true);
    if (!e) {
        objCacheStoreObjectInfoLocked(record);
        e = objCacheLookupLocked(record, true);
        if (!e) return notSaved(failure, safeName(record).empty() ? EINVAL : errno, s.cacheFolder);
    }
    const uint32_t mark = contentMark(data, length);
    // The entry of the name or handle may stand for a later picture by now (these bytes were asked for before it
    // came): they are saved under a free name that replaces nothing, and that picture's record stays its own.
    if (!entryTakesBytes(e, *record, mark)) {
        std::string name = objCacheDownloadNameLocked(record->fileName);
        const uint32_t counter = s.counter;
        if (!s.prefix.empty()) ++s.counter;
        std::string path = saveStray(*record, name, data, length, mark, &staged, failure);
        if (path.empty()) s.counter = counter;
        return path;
    }
    // The record follows the bytes: its mark is theirs, so that its download is found as its own and a later file
    // of its name and size is told apart (a card file read by name is whatever the card holds when it is read).
    e->info.contentMark = mark;
    std::string name = objCacheDownloadNameLocked(e->info.fileName);
    const uint32_t counter = s.counter;
    if (!s.prefix.empty()) ++s.counter;
    e->image = saveDownload(e, kObjCacheImage, name, data, length, &staged, failure);
    if (e->image.empty()) s.counter = counter;  // the number goes to the picture when it is saved
    return e->image;
}

std::string objCacheSaveExtractedJpeg(const PtpObjectInfoStruct* record, const std::string& name,
                                      const uint8_t* data, size_t length, ObjCacheWriteFailure* failure) {
    if (!record) return notSaved(failure, EINVAL, {});
    ObjCacheStagedFile staged;
    stageSave(&staged, true, name.empty() ? safeName(record) : name, data, length);
    std::lock_guard<std::mutex> lock(objCacheMutex());
    trimResident();
    if (!state().loaded) return notSaved(failure, EAGAIN, saveFolder());
    ObjCacheEntry* e = objCacheLookupLocked(record, true);
    if (!e) return notSaved(failure, safeName(record).empty() ? EINVAL : errno, state().cacheFolder);
    std::string base = name.empty() ? std::string(e->info.fileName) : name;
    e->extractedJpeg = saveDownload(e, kObjCacheExtracted, base, data, length, &staged, failure);
    return e->extractedJpeg;
}

bool objCacheDownloadsFolderHolds(const std::string& name, uint64_t size, std::string* path) {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(objCacheMutex());
        folder = saveFolder();
    }
    const std::string found = objCacheFileExists(name, folder);
    const bool holds = !found.empty() && fileSize(found) == static_cast<int64_t>(size);
    if (path) *path = holds ? found : std::string();
    return holds;
}

void objCacheNoteContentMark(const PtpObjectInfoStruct* record, uint32_t mark) {
    if (!record || mark == 0) return;
    std::lock_guard<std::mutex> lock(objCacheMutex());
    ObjCacheEntry* e = objCacheLookupLocked(record, false);
    if (!e || !objCacheSameObject(e->info, *record) || markOf(e->info) != 0) return;
    // Its download without a mark (written before marks were kept), whose bytes gave the mark, learns it too, so
    // that a later file of its name and size never takes it for its own.
    std::string path;
    if (ObjCacheDownload* own = ownDownloadNote(e, kObjCacheImage, &path); own && own->contentMark == 0)
        own->contentMark = mark;
    e->info.contentMark = mark;
    writeRecordFile(e);
}
