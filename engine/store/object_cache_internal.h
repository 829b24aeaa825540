#pragma once
// What the object cache's own files share: its folders and suffixes, the identity rules of its records and downloads,
// and the routines that keep the record files and the download lists in step. Only engine/store/object_cache*.cpp
// include it; every function here expects the cache mutex held unless it says otherwise.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/store/object_cache.h"

namespace objcache_internal {

inline constexpr const char* kObjSuffix = ".obj";
inline constexpr const char* kThumbSuffix = ".thumb";
inline constexpr const char* kModifiedSuffix = ".mod.jpg";
inline constexpr const char* kExtractedSuffix = ".ext.jpg";
inline constexpr const char* kEditSuffix = ".edit";
inline constexpr const char* kSmallSuffix = ".small";

inline ObjectCacheState& state() { return objCacheState(); }

inline std::string joinPath(const std::string& folder, const std::string& name) { return folder + "//" + name; }

// Not empty, not "." or "..", no '/' and no NUL: usable as one path component.
inline bool nameIsSafe(const std::string& name) { return objCacheFileNameIsSafe(name); }

// The record's file name when it is safe to use as a path component; empty otherwise.
std::string safeName(const PtpObjectInfoStruct* record);

// The folder downloads go to.
inline const std::string& saveFolder() {
    return state().saveFolder.empty() ? state().cacheFolder : state().saveFolder;
}

bool fileExists(const std::string& path);
// The size of a regular file, or -1.
int64_t fileSize(const std::string& path);

// Two values of a record that agree: equal, or one of them not known (0).
template <typename T>
bool agree(T a, T b) {
    return a == 0 || b == 0 || a == b;
}

// The mark of an object's first bytes, as its record has it (0 = not known). A camera object's capture date tells
// most pictures apart, and its mark those of one date: a body whose clock was never set, or a stand-in.
inline uint32_t markOf(const PtpObjectInfoStruct& r) { return r.contentMark; }

// Deletes the hidden temporaries an earlier run left in `folder` (it ended before renaming them); never one this
// run is still writing (object_cache_files.cpp). Needs no lock.
void sweepTemporaries(const std::string& folder);

// --- record files (object_cache_record_file.cpp) ---
// Reads a record file: its record and the downloads behind it (for a file of an earlier version, those adopted
// from the save folder). False for a file that cannot be read or holds no record.
bool readRecordFile(const std::string& path, PtpObjectInfoStruct* record, std::vector<ObjCacheDownload>* downloads,
                    time_t* accessed);
// Writes the entry's record file with the downloads of its name (object_cache.cpp).
bool writeRecordFile(ObjCacheEntry* e);

// --- the downloads (object_cache_downloads.cpp) ---
bool madeFor(const ObjCacheDownload& d, const PtpObjectInfoStruct& r);
std::vector<ObjCacheDownload>* downloadsOf(const ObjCacheEntry* e);
std::string ownDownload(const ObjCacheEntry* e, uint8_t kind);
void forgetDownloads(const ObjCacheEntry* e);
std::vector<ObjCacheDownload> adoptEarlierDownloads(const PtpObjectInfoStruct& record, time_t recordWritten);
void rescanCounter();

// --- entries and saving (object_cache.cpp) ---
void trimResident();
// Stages a save's bytes in its folder before the mutex is taken (takes the mutex itself, briefly).
void stageSave(ObjCacheStagedFile* staged, bool inSaveFolder, const std::string& label, const uint8_t* data,
               size_t length);

}  // namespace objcache_internal
