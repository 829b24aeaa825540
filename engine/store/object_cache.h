#pragma once
// The object cache: every camera object the application has seen, remembered across runs. Each object's 608-byte
// ObjectInfo record lives as <fileName>.obj in the cache folder; its cache-folder files (thumbnail, edit settings,
// small image) are found by name there.
//
// The save folder is the user's. A file there stands for an object only when the cache wrote it for that object:
// every download (the image, or the JPEG extracted from a RAW file) is noted with the object it was made for (its
// handle, size and capture date), the file's name and the file's size, behind the record in the record file of
// that camera file name (see objCacheEncodeRecordFile). An older picture of the same name, left by another card,
// another body or an earlier numbering, is never taken for a new object: the new one downloads under a free name,
// and the older file stays as it is. The user's modified copy is "<download>.mod.jpg" beside the object's own
// download. Deleting an object removes only the cache folder's own files for it; nothing in the save folder.
//
// Record files of earlier versions hold the record alone. They still load; a picture of the record's file name in
// the save folder is taken as the object's download when its size is the object's size, and a JPEG extracted from
// it ("<fileName>.ext.jpg") when it was written after the record file.
//
// Safety rules that hold throughout:
// - A camera's file name is never used as a path: a name that is empty, ".", "..", contains '/' or is not
//   terminated inside its 256-byte field is refused, so nothing is read, written or deleted outside the folders.
// - Files are written atomically (a temporary file in the same folder, synced, then renamed, then the folder
//   synced, so that a file called saved outlives a power cut). Temporaries an earlier run left are swept at opening.
// - A record file shorter than 608 bytes, or whose name is unsafe, is corrupt and adds no entry.
// - The cache mutex stands alone in the lock order: nothing here takes another engine lock while holding it.
// - Paths handed to callers are owned copies (std::string, empty = none); they never dangle.
// - An object known only by name (objectId 0xFFFFFFFF) is found, and removed, by its whole file name, ignoring
//   letter case as the cards' FAT file systems do: "DSC_0042" never finds or removes "DSC_0042.JPG".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/link/heap_block.h"
#include "engine/ptp/datasets.h"

inline constexpr size_t kObjCacheRecordSize = sizeof(PtpObjectInfoStruct);  // 608
inline constexpr size_t kObjCachePruneLimit = 2000;                         // more entries than this: prune
inline constexpr size_t kObjCachePruneKeep = 2001;                          // entries kept by a prune
// Entries held in memory at most. Past this the names of the oldest entries are let go: their record files, with
// the downloads made for them, stay in the cache folder and are read back by name when an object of that name is
// asked for again (as a restart reads them), so that a long shoot's memory does not grow with its pictures.
inline constexpr size_t kObjCacheResidentLimit = 2048;

// One known object. Path texts are empty until found or written.
struct ObjCacheEntry {
    PtpObjectInfoStruct info{};
    std::string image;
    std::string thumbnail;
    std::string modifiedJpeg;
    std::string extractedJpeg;
    std::string editFile;
    std::string smallImage;
    // The cache-folder side files of a name (thumbnail, edit, small) belong to one object at a time: the one of that
    // name seen last, or that wrote its thumbnail last. Another object of the same name never reads them.
    bool ownsSideFiles = true;
    // Its record file holds `info` as it is now (written by this run, or read at opening).
    bool recordStored = false;
    ObjCacheEntry* next = nullptr;
};

// What a download is.
inline constexpr uint8_t kObjCacheImage = 0;      // the whole file, under its download name
inline constexpr uint8_t kObjCacheExtracted = 1;  // the JPEG extracted from a RAW file, "<name>.ext.jpg"
// Downloads kept per camera file name (the oldest go first): objects of one name over many cards.
inline constexpr size_t kObjCacheDownloadsPerName = 16;

// One download the cache made: the object it was made for, as its record had it (0 = not known), what it is, the
// file's name in the downloads folder and the file's size when written.
struct ObjCacheDownload {
    uint32_t objectId = 0;
    uint32_t objectSize = 0;
    uint64_t captureDate = 0;
    uint8_t kind = kObjCacheImage;
    uint64_t fileSize = 0;
    std::string fileName;
    uint32_t contentMark = 0;  // of its first bytes, for a card file's own download (content_mark.h); 0 = not known

    bool operator==(const ObjCacheDownload&) const = default;
};

// Why a write into the cache's folders did not happen: the system's error number and the folder it was meant for
// (the save folder, or the cache folder for a record file or a thumbnail).
struct ObjCacheWriteFailure {
    int error = 0;  // 0: no failure
    std::string folder;
};

// The file layer's test seam: asked before a file is written or renamed into place, with the path it is meant for.
// An error number fails that step with it (the temporary removed, as a real failure leaves it); 0 lets it through.
// It may be called with the cache mutex held, on any thread: it must not call into the cache.
using ObjCacheWriteHook = std::function<int(const std::string& path)>;

// The file layer's sync seam: asked before a file's bytes are synced (with the path the file is meant for) and before
// a folder's names are synced (with the folder's path and a closing slash). An error number fails that sync with it,
// as a disk that reports an input/output error does; 0 lets it through. The same rules as the write hook's.
using ObjCacheSyncHook = std::function<int(const std::string& path)>;

// What a look at a folder finds: 0 or the error a write into it would meet for what the folder is (ENOENT, ENOTDIR,
// EACCES, EROFS), the device number of the file system it is on now (handed out anew each time a drive is attached:
// it tells whether the folder is on the device that had that number, not which drive it is), the mount point of the
// mount that holds it (empty when the table of mounts could not be read), and the bytes free there for this program
// (none known when the file system does not tell: its look fails, or it reports a total of 0).
struct ObjCacheFolderLook {
    int error = 0;
    uint64_t drive = 0;
    std::string mount;
    std::optional<uint64_t> freeBytes;
};
// The folder look's test seam (a drive pulled, a disk filled): replaces stat, access, statvfs (unless the file
// system's numbers are played as well, below) and the table of mounts. Called without the cache mutex, or with it
// held: it must not call into the cache.
using ObjCacheFolderProbe = std::function<ObjCacheFolderLook(const std::string& folder)>;
// The table of mounts' test seam (a drive mounted, pulled, back under another number, where a test cannot mount):
// the table's text, none when it cannot be read. The same rules as the folder probe's.
using ObjCacheMountTable = std::function<std::optional<std::string>()>;
// The file system's numbers' test seam (a disk filled, a file system that tells no total, as some network and FUSE
// file systems answer): what statvfs answers for the folder, its numbers in `numbers` and 0, or the error it failed
// with. It plays the file system under every look, the folder probe's too: the room and the read-only flag of a
// look are read from it whenever it is installed. The same rules as the folder probe's.
struct statvfs;
using ObjCacheFileSystemNumbers = std::function<int(const std::string& folder, struct statvfs* numbers)>;

// The cache's module state; objCacheReset() returns it to process start (for tests).
struct ObjectCacheState {
    std::mutex mutex;
    ObjCacheEntry* head = nullptr;
    ObjCacheEntry* tail = nullptr;
    size_t count = 0;  // entries in the list
    uint8_t loaded = 0;
    std::string saveFolder;   // empty: the cache folder holds downloads too
    std::string cacheFolder;
    std::string prefix;       // download-name prefix; empty = none
    uint32_t counter = 0;     // download counter
    uint8_t prependOriginalName = 0;
    // The downloads made for objects of each camera file name, oldest first; kept in that name's record file.
    std::map<std::string, std::vector<ObjCacheDownload>> downloads;
    // The name of each object let go from memory by its handle, so that a lookup by handle alone finds its record
    // file again without asking the camera (a few dozen bytes a picture, against the entry's eight hundred).
    std::unordered_map<uint32_t, std::string> letGo;
    // Entries looked at by the trims past the limit, all told: what a long shoot's requests cost (for tests).
    uint64_t trimVisits = 0;
    // The write hook (for tests), under a mutex of its own: files are staged without the cache mutex.
    std::mutex writeHookMutex;
    std::shared_ptr<const ObjCacheWriteHook> writeHook;
    // The sync hook (for tests), under the write hook's mutex.
    std::shared_ptr<const ObjCacheSyncHook> syncHook;
    // The save folder as known by the mount that holds it, under the write hook's mutex (a write looks at it with or
    // without the cache mutex held): a write into `mountFolder` while the mount that holds it lies above `mount`
    // fails with ENODEV, so that nothing lands under the mount point of a drive that was pulled (an empty folder of
    // the disk below). Empty: none known yet, the first look that finds one takes it.
    std::string mountFolder;
    std::string mount;
    // With no mount known: the device number an earlier version kept for `mountFolder` in place of its mount (0:
    // none). The mount is taken only from a look that finds the folder on that device; until one does, the folder is
    // refused as its drive pulled.
    uint64_t mountDevice = 0;
    std::shared_ptr<const ObjCacheFolderProbe> folderProbe;
    std::shared_ptr<const ObjCacheMountTable> mountTable;
    std::shared_ptr<const ObjCacheFileSystemNumbers> fileSystemNumbers;
};

ObjectCacheState& objCacheState();
// Frees the list and clears every setting, the write hook and the loaded flag (files stay).
void objCacheReset();
// Installs the file layer's write hook (nullptr removes it). For tests that fill a folder or take it away.
void objCacheSetWriteHook(ObjCacheWriteHook hook);
// Installs the sync seam (nullptr removes it). For tests of a disk that fails to sync.
void objCacheSetSyncHook(ObjCacheSyncHook hook);
// Installs the folder look's seam (nullptr: the file system is asked). For tests that pull a drive or fill a disk.
void objCacheSetFolderProbe(ObjCacheFolderProbe probe);
// Installs the table of mounts' seam (nullptr: the system's table is read).
void objCacheSetMountTable(ObjCacheMountTable table);
// Installs the file system's numbers' seam (nullptr: statvfs is asked, or the folder probe tells the room).
void objCacheSetFileSystemNumbers(ObjCacheFileSystemNumbers numbers);
// A look at `folder` (through the seam when one is installed).
ObjCacheFolderLook objCacheLookAtFolder(const std::string& folder);
// The mount point of the mount the save folder is to be held by (empty: the one that holds it at its next look), as
// the user chose it or as it was when the folder was first looked at. Set with the save folder it belongs to.
// `earlierDevice` (with no mount; 0: none) is the device number an earlier version kept for the folder: a device
// number says nothing of where a drive is mounted, only whether the folder is on it. The mount is taken only from a
// look that finds the folder on that device; a folder on another one is the empty mount point of a drive pulled, as
// far as anything tells, and is refused (ENODEV) until a look finds it on that device, or the folder is set again.
void objCacheSetSaveFolderMount(const std::string& folder, const std::string& mount, uint64_t earlierDevice = 0);
// The mount remembered for the save folder now (empty: none yet), taken from a look at it when none is.
std::string objCacheTakeSaveFolderMount();
// The mount remembered for the save folder now (empty: none yet).
std::string objCacheSaveFolderMount();
// Whether the save folder can take a file of `size` bytes now, by a look (no write): 0, or ENODEV when the mount that
// holds it lies above the remembered one (its drive was pulled) or it is not on the device an earlier version kept
// for it, ENOSPC when its file system tells of less room, or
// what the look found. Where the file system does not tell its room, only a write tells whether the folder is full.
int objCacheSaveFolderRefusal(uint64_t size);
// What the write hook answers for a file meant for `path`: 0 (none installed, or it lets the write through) or the
// error number a write there is to fail with. For the program's other files that a full disk refuses alike.
int objCacheWriteHookError(const std::string& path);
// The cache mutex, for the callers of the ...Locked operations and objCacheRemoveEntry.
std::mutex& objCacheMutex();

// --- file names ---
// True when `name` (the camera's file name field, at most `capacity` bytes) may be used as one path component.
bool objCacheNameIsSafe(const char* name, size_t capacity = 256);
// The same rule for a name of any bytes: not empty, not "." or "..", no '/' and no NUL.
bool objCacheFileNameIsSafe(const std::string& name);
// Builds a record from the bytes of a record file: false when fewer than 608 bytes or the name is unsafe.
bool objCacheParseRecord(const uint8_t* data, size_t length, PtpObjectInfoStruct* out);

// Record files: the 608-byte record, then the list of downloads known for its name, "VXDL", a version byte (2), a
// u16 count (0 to 255) and per download u32 objectId, u32 object size, u64 capture date, u8 kind, u64 file size,
// u8 name length (1 to 255), the name and a u32 content mark (all little-endian). The list is written when it is
// empty too: only an earlier version's file is the record alone. Version 1 lists lack the content mark and still
// load (mark 0). Earlier versions read only the first 608 bytes, so either reads the other's files.
std::vector<uint8_t> objCacheEncodeRecordFile(const PtpObjectInfoStruct& record,
                                              const std::vector<ObjCacheDownload>& downloads);
// The downloads behind the record of a record file's bytes. False, with none, for a file of the record alone or
// one whose list is garbled (a wrong mark or version, a count or name past the end, an unknown kind, an unsafe
// name, bytes after the list).
bool objCacheParseDownloads(const uint8_t* data, size_t length, std::vector<ObjCacheDownload>* out);
// Whether two records can be the same object: the same handle (for objects known by name, the same name ignoring
// case), and sizes, capture dates and content marks that agree wherever both are known.
bool objCacheSameObject(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b);
// Whether two records' sizes, capture dates and content marks agree wherever both are known, whatever their handles
// or names: nothing in them tells two pictures apart.
bool objCacheIdentitiesAgree(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b);
// The download name of `fileName` under the current prefix settings (caller holds the mutex).
std::string objCacheDownloadNameLocked(const char* fileName);

// --- opening and settings ---
// Loads every record file of the cache folder and prunes it past 2000 entries. Empty cache folder: nothing loaded.
// The temporaries an earlier run left in either folder (it ended between a write and its rename) are deleted.
// The prune keeps the records of the names in `keepNames` whatever their age (the card files a session still
// holds: without its record such a name would stand for any later picture of that name).
void objCacheOpen(const std::string& cacheFolder, const std::string& saveFolder,
                  const std::unordered_set<std::string>& keepNames = {});
void objCacheSetSaveFolder(const std::string& saveFolder);
void objCacheSetFileNamePrefix(const std::string& prefix, bool prependOriginalName);

// --- lookup and records ---
// Whether the object has (or, with create, now has) an entry. The entry itself is reachable only under the mutex,
// through objCacheLookupLocked, so that no caller keeps a pointer to an entry another thread may free.
bool objCacheLookup(const PtpObjectInfoStruct* record, bool create);
ObjCacheEntry* objCacheLookupLocked(const PtpObjectInfoStruct* record, bool create);
ObjCacheEntry* objCacheCreateEntry(const PtpObjectInfoStruct* record);  // caller holds the mutex
bool objCacheCopyObjectInfo(const PtpObjectInfoStruct* record, PtpObjectInfoStruct* out);
bool objCacheStoreObjectInfo(const PtpObjectInfoStruct* record);
bool objCacheStoreObjectInfoLocked(const PtpObjectInfoStruct* record);
// Another picture under the handle or name of one the cache knows (told apart by the caller, where the records
// alone may not tell: the known one without a mark): it takes the known one's place, which keeps its downloads
// and loses its record and cache-folder files, as a store of a disagreeing record does.
bool objCacheReplaceObjectInfo(const PtpObjectInfoStruct* record);
// The object of a record, as the cache knows it, has this content mark (read from its download or its first bytes
// on the device): its record and its unmarked downloads keep it. Nothing for an object the cache does not know, or
// that has a mark.
void objCacheNoteContentMark(const PtpObjectInfoStruct* record, uint32_t mark);

// --- paths (owned copies; empty = none) ---
std::string objCacheGetImagePath(const PtpObjectInfoStruct* record);
std::string objCacheGetModifiedJpegPath(const PtpObjectInfoStruct* record);
std::string objCacheGetModifiedJpegPathLocked(const PtpObjectInfoStruct* record);
std::string objCacheGetExtractedJpegPath(const PtpObjectInfoStruct* record);
std::string objCacheGetBestImagePath(const PtpObjectInfoStruct* record, bool preferExtracted);

// --- file contents: false when there is no entry, no file or an empty file ---
bool objCacheReadImage(const PtpObjectInfoStruct* record, HeapBlock* data);
// Also copies the entry's orientation into `record`.
bool objCacheReadThumbnail(PtpObjectInfoStruct* record, HeapBlock* data);
bool objCacheReadModifiedJpeg(const PtpObjectInfoStruct* record, HeapBlock* data);
bool objCacheReadExtractedJpeg(const PtpObjectInfoStruct* record, HeapBlock* data);

// --- saving (nothing before the cache is loaded) ---
// A picture's bytes are written and synced into a temporary file before the cache mutex is taken, and only renamed
// to their name under it: a save holds the cache no longer than its bookkeeping and its record file, so that the
// event thread storing the next object's record, a thumbnail and the main thread's lookups do not wait behind
// another picture's sync.
// A save happens whole or not at all: its path once the file is under its name and its record file notes it; empty
// otherwise, and, when `failure` is given, the error and the folder that did not take the write. The record file is
// written before the file is given its name: a save that fails leaves nothing under a new name, and an earlier
// download of the object (a picture saved again) stays as it was.
std::string objCacheSaveImage(const PtpObjectInfoStruct* record, const uint8_t* data, size_t length,
                              ObjCacheWriteFailure* failure = nullptr);
bool objCacheSaveThumbnail(const PtpObjectInfoStruct* record, const uint8_t* data, size_t length,
                           ObjCacheWriteFailure* failure = nullptr);
// `name` empty: the record's file name.
std::string objCacheSaveExtractedJpeg(const PtpObjectInfoStruct* record, const std::string& name,
                                      const uint8_t* data, size_t length, ObjCacheWriteFailure* failure = nullptr);

// --- removal: the entry, its record file and its cache-folder side files; never a file of the save folder ---
bool objCacheRemove(const PtpObjectInfoStruct* record);
bool objCacheRemoveEntry(const PtpObjectInfoStruct* record);  // caller holds the mutex
// The same, only while the entry still holds this very record: a caller that decided from a copy, without the lock,
// never removes what another thread stored or downloaded for the object since (a claim of the same picture whose
// thumbnail and download landed while this one read the device). False, with the entry kept, otherwise.
bool objCacheRemoveUnchanged(const PtpObjectInfoStruct* record);
// Frees the list and forgets the downloads (the cache folder is being emptied); files stay.
void objCacheClear();

// --- module routines ---
// folder + "//" + name (+ suffix) when that file exists; empty otherwise (also for an unsafe name).
std::string objCacheFileExists(const std::string& name, const std::string& folder);
// Whether the folder downloads go to holds a file of this name at this size (its path into `path` when given).
bool objCacheDownloadsFolderHolds(const std::string& name, uint64_t size, std::string* path = nullptr);
// Writes the file atomically; the joined path when every byte was written, empty otherwise (errno says why).
std::string objCacheWriteFile(const std::string& folder, const std::string& name, const char* suffix,
                              const uint8_t* data, size_t length);
// The whole file into `data`: its length, or -1 when it cannot be read.
int64_t readWholeFile(const std::string& path, HeapBlock* data);
// A name for `name` in `folder` that no file uses, as downloads get theirs: the name itself when it is free, else
// "<stem>-<n><extension>" with the first free n. Empty when none is (or the name is unsafe).
std::string objCacheFreeName(const std::string& folder, const std::string& name);
// Writes through a temporary file in the same folder and renames it over `path`; false, with errno set, when the
// file could not be written whole (nothing is then left behind, and `path` is as it was).
bool writeWholeFile(const std::string& path, const uint8_t* data, size_t length);

// A file's bytes written and synced under a temporary name in a folder, waiting to be renamed to their own name
// there; dropped (the temporary deleted) when never committed. Needs no lock: the temporary's name is its own.
class ObjCacheStagedFile {
public:
    ObjCacheStagedFile() = default;
    ~ObjCacheStagedFile();
    ObjCacheStagedFile(const ObjCacheStagedFile&) = delete;
    ObjCacheStagedFile& operator=(const ObjCacheStagedFile&) = delete;

    // Writes the bytes beside where `name` would go in `folder` (the name only labels the temporary). False, with
    // errno set, when they could not all be written and synced.
    bool stage(const std::string& folder, const std::string& name, const uint8_t* data, size_t length);
    // Renames the staged bytes to folder + "//" + name + suffix, as objCacheWriteFile names its file: that path,
    // or empty when nothing is staged for this folder, the name is unsafe or the rename fails (the bytes then
    // stay staged; errno says why).
    std::string commit(const std::string& folder, const std::string& name, const char* suffix);
    // Whether bytes are staged for `folder`, waiting for their name.
    bool holds(const std::string& folder) const;
    void discard();

    // The same, for a file too large to hold in memory (a movie): begun, its bytes appended piece by piece, then
    // finished (synced) before it is committed. Each is false, with errno set and nothing left, when it failed.
    bool begin(const std::string& folder, const std::string& name);
    bool append(const uint8_t* data, size_t length);
    bool finish();

private:
    std::string folder_;
    std::string path_;
    std::string meantFor_;  // the path the appended bytes are meant for, as the sync hook is told
    int fd_ = -1;           // while bytes are being appended
};
bool strEndsWith(const char* text, const char* suffix);
