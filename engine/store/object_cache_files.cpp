// The object cache's file layer: files written atomically (synced under a temporary name, then renamed), staged
// saves, whole-file reads, and the look at the save folder (what it is, its room, the mount that holds it).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/store/mount_table.h"
#include "engine/store/object_cache_internal.h"

using namespace objcache_internal;

std::string objCacheFileExists(const std::string& name, const std::string& folder) {
    if (!nameIsSafe(name) || folder.empty()) return {};
    std::string path = joinPath(folder, name);
    return fileExists(path) ? path : std::string();
}

std::string objCacheWriteFile(const std::string& folder, const std::string& name, const char* suffix,
                              const uint8_t* data, size_t length) {
    std::string full = name + (suffix ? suffix : "");
    if (!nameIsSafe(name) || !nameIsSafe(full) || folder.empty() || (!data && length > 0)) {
        errno = EINVAL;
        return {};
    }
    std::string path = joinPath(folder, full);
    return writeWholeFile(path, data, length) ? path : std::string();
}

void objCacheSetWriteHook(ObjCacheWriteHook hook) {
    std::shared_ptr<const ObjCacheWriteHook> installed;
    if (hook) installed = std::make_shared<const ObjCacheWriteHook>(std::move(hook));
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    state().writeHook = std::move(installed);
}

void objCacheSetSyncHook(ObjCacheSyncHook hook) {
    std::shared_ptr<const ObjCacheSyncHook> installed;
    if (hook) installed = std::make_shared<const ObjCacheSyncHook>(std::move(hook));
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    state().syncHook = std::move(installed);
}

void objCacheSetFolderProbe(ObjCacheFolderProbe probe) {
    std::shared_ptr<const ObjCacheFolderProbe> installed;
    if (probe) installed = std::make_shared<const ObjCacheFolderProbe>(std::move(probe));
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    state().folderProbe = std::move(installed);
}

void objCacheSetMountTable(ObjCacheMountTable table) {
    std::shared_ptr<const ObjCacheMountTable> installed;
    if (table) installed = std::make_shared<const ObjCacheMountTable>(std::move(table));
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    state().mountTable = std::move(installed);
}

void objCacheSetFileSystemNumbers(ObjCacheFileSystemNumbers numbers) {
    std::shared_ptr<const ObjCacheFileSystemNumbers> installed;
    if (numbers) installed = std::make_shared<const ObjCacheFileSystemNumbers>(std::move(numbers));
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    state().fileSystemNumbers = std::move(installed);
}

namespace {
// The room a file system tells of for this program; none known when it reports no total (some network and FUSE
// file systems do): a free count of 0 there says nothing of whether a file fits.
std::optional<uint64_t> roomOf(const struct statvfs& vfs) {
    if (vfs.f_blocks == 0) return std::nullopt;
    return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

// The room and the read-only flag of the look, from what the folder's file system tells (through the seam when one
// is installed); a file system that tells nothing leaves the room not known.
void readFileSystemNumbers(const std::string& folder, const std::shared_ptr<const ObjCacheFileSystemNumbers>& seam,
                           ObjCacheFolderLook* look) {
    struct statvfs vfs {};
    look->freeBytes.reset();
    const int failed = seam && *seam ? (*seam)(folder, &vfs) : (::statvfs(folder.c_str(), &vfs) == 0 ? 0 : errno);
    if (failed != 0) return;
    look->freeBytes = roomOf(vfs);
    if (look->error == 0 && (vfs.f_flag & ST_RDONLY)) look->error = EROFS;
}

// The mount point of the mount that holds `folder` now; empty when the table cannot be read or names none.
std::string mountHolding(const std::string& folder) {
    std::shared_ptr<const ObjCacheMountTable> seam;
    {
        std::lock_guard<std::mutex> lock(state().writeHookMutex);
        seam = state().mountTable;
    }
    const std::optional<std::string> text = seam && *seam ? (*seam)() : mountTableReadSystem();
    if (!text) return {};
    // The table names the places as the system resolves them (no links, no "..").
    std::string place = folder;
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        place = resolved;
        std::free(resolved);
    }
    const std::vector<MountTableEntry> table = mountTableParse(*text);
    const MountTableEntry* holder = mountTableHolder(table, place);
    return holder ? holder->mountPoint : std::string();
}
}  // namespace

ObjCacheFolderLook objCacheLookAtFolder(const std::string& folder) {
    std::shared_ptr<const ObjCacheFolderProbe> probe;
    std::shared_ptr<const ObjCacheFileSystemNumbers> numbers;
    {
        std::lock_guard<std::mutex> lock(state().writeHookMutex);
        probe = state().folderProbe;
        numbers = state().fileSystemNumbers;
    }
    if (probe && *probe) {
        ObjCacheFolderLook look = (*probe)(folder);
        // The probe plays the folder; the numbers, when played too, its file system.
        if (look.error == 0 && numbers && *numbers) readFileSystemNumbers(folder, numbers, &look);
        return look;
    }
    ObjCacheFolderLook look;
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0) {
        look.error = folder.empty() ? ENOENT : errno;
        return look;
    }
    look.drive = static_cast<uint64_t>(st.st_dev);
    if (!S_ISDIR(st.st_mode)) {
        look.error = ENOTDIR;
        return look;
    }
    look.mount = mountHolding(folder);
    readFileSystemNumbers(folder, numbers, &look);
    if (look.error == 0 && ::access(folder.c_str(), W_OK | X_OK) != 0) look.error = errno;
    return look;
}

void objCacheSetSaveFolderMount(const std::string& folder, const std::string& mount, uint64_t earlierDevice) {
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    state().mountFolder = folder;
    state().mount = mount;
    state().mountDevice = mount.empty() ? earlierDevice : 0;
}

std::string objCacheSaveFolderMount() {
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    return state().mount;
}

namespace {
// The save folder as known by its mount, read together.
struct KnownMount {
    std::string folder;    // the folder the rest belongs to
    std::string mount;     // empty: none remembered yet
    uint64_t device = 0;   // with no mount: the device an earlier version kept, that the folder must be on first
};

// The mount the save folder is to be held by, with the folder; none remembered yet is taken from `look` (a look at
// `looked`, the same folder, that could see it, in a table it could read), when the folder is on the device an earlier
// version kept for it, if one did.
KnownMount rememberedMount(const std::string* looked = nullptr, const ObjCacheFolderLook* look = nullptr) {
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    ObjectCacheState& s = state();
    if (look && looked && *looked == s.mountFolder && !s.mountFolder.empty() && s.mount.empty() && look->error == 0 &&
        !look->mount.empty() && (s.mountDevice == 0 || look->drive == s.mountDevice)) {
        s.mount = look->mount;
        s.mountDevice = 0;  // from now on the mount tells
    }
    return {s.mountFolder, s.mount, s.mountDevice};
}

// ENODEV when the mount that holds the folder now lies above the remembered one: its drive was pulled, and its mount
// point is left as a folder of the disk below. The same mount point is the same place, whatever device number its
// drive has now. Without a table of mounts nothing is refused: a folder that is there is never refused for it. A
// folder known only by the device an earlier version kept is refused while it is on another one: its mount point
// left behind looks so, and nothing else tells it from the drive.
int mountRefusal(const KnownMount& known, const ObjCacheFolderLook& look) {
    if (known.mount.empty()) return known.device != 0 && look.drive != known.device ? ENODEV : 0;
    if (look.mount.empty()) return 0;
    return mountPointIsAbove(look.mount, known.mount) ? ENODEV : 0;
}

// ENODEV when `dir` is in the save folder and its drive was pulled; 0 otherwise, and for a folder the look cannot
// see: the write then meets that itself.
int driveRefusal(const std::string& dir) {
    const std::string folder = rememberedMount().folder;
    if (folder.empty() || dir.compare(0, folder.size(), folder) != 0 ||
        (dir.size() > folder.size() && dir[folder.size()] != '/'))
        return 0;
    const ObjCacheFolderLook look = objCacheLookAtFolder(folder);
    if (look.error != 0) return 0;
    return mountRefusal(rememberedMount(&folder, &look), look);
}

// The folder the remembered mount belongs to, or else the save folder.
std::string folderToLookAt() {
    std::string folder = rememberedMount().folder;
    if (folder.empty()) {
        std::lock_guard<std::mutex> lock(objCacheMutex());
        folder = saveFolder();
    }
    return folder;
}
}  // namespace

std::string objCacheTakeSaveFolderMount() {
    const KnownMount known = rememberedMount();
    if (!known.mount.empty() || known.folder.empty()) return known.mount;
    const ObjCacheFolderLook look = objCacheLookAtFolder(known.folder);
    return rememberedMount(&known.folder, &look).mount;
}

int objCacheSaveFolderRefusal(uint64_t size) {
    const std::string folder = folderToLookAt();
    const ObjCacheFolderLook look = objCacheLookAtFolder(folder);
    if (look.error != 0) return look.error;
    if (int refused = mountRefusal(rememberedMount(&folder, &look), look)) return refused;
    // Where the file system does not tell its room, the write decides.
    return look.freeBytes && *look.freeBytes < size ? ENOSPC : 0;
}

int64_t readWholeFile(const std::string& path, HeapBlock* data) {
    if (!data || path.empty()) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return -1;
    }
    size_t size = static_cast<size_t>(st.st_size);
    HeapBlock block = HeapBlock::allocate(size + 1);  // one byte more, so that text files can be terminated
    if (!block) {
        ::close(fd);
        return -1;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, block.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return -1;
        }
        if (n == 0) break;  // the file shrank meanwhile: keep what is there
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    block[got] = 0;
    block.truncate(got);
    *data = std::move(block);
    return static_cast<int64_t>(got);
}

namespace {
// When this process started: a temporary older than that was left by an earlier run that never renamed it.
const time_t kObjCacheFilesStartedAt = std::time(nullptr);

// Every temporary of the file layer begins so (a dot: the folders' listings skip it).
constexpr const char* kTemporaryPrefix = ".vxtmp.";

// What the write hook answers for a file meant for `path`: 0 (none installed, or it lets the write through) or the
// error the write is to fail with.
int writeHookError(const std::string& path) {
    std::shared_ptr<const ObjCacheWriteHook> hook;
    {
        std::lock_guard<std::mutex> lock(state().writeHookMutex);
        hook = state().writeHook;
    }
    return hook && *hook ? (*hook)(path) : 0;
}

// A new temporary file in `dir` for a file that is to be called `base` there (a name that begins with a dot, as the
// folders' listings skip): its descriptor, its path into `path`; -1 with errno set when none could be made, or the
// write hook fails files meant for that name.
int openTemporary(const std::string& dir, const std::string& base, std::string* path) {
    if (base.empty()) {
        errno = EINVAL;
        return -1;
    }
    // Kept short so that a long name still leaves room for the temporary's own characters.
    std::string tmpl = dir + kTemporaryPrefix + base.substr(0, 64) + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (int refused = driveRefusal(dir)) {
        errno = refused;
        return -1;
    }
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return -1;
    if (int error = writeHookError(dir + base)) {
        ::close(fd);
        ::unlink(buf.data());
        errno = error;
        return -1;
    }
    *path = buf.data();
    return fd;
}

// Every byte written: 0, or the error of the write that failed (a disk that fills in the middle of a file).
int writeAllTo(int fd, const uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// What the sync hook answers for `path`: 0 (none installed, or it lets the sync through) or the error the sync is to
// fail with.
int syncHookError(const std::string& path) {
    std::shared_ptr<const ObjCacheSyncHook> hook;
    {
        std::lock_guard<std::mutex> lock(state().writeHookMutex);
        hook = state().syncHook;
    }
    return hook && *hook ? (*hook)(path) : 0;
}

// Syncs a file's bytes to the disk: 0, or the error (the sync hook's first).
int syncFile(int fd, const std::string& meantFor) {
    if (int error = syncHookError(meantFor)) return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Ends a temporary whose bytes were written (error 0) or not: synced and closed, readable by the user's other
// programs; deleted when anything failed. 0, or the error. A file whose bytes the disk could not sync is not
// saved, however whole it reads now.
int finishTemporary(int fd, const std::string& path, const std::string& meantFor, int error) {
    if (error == 0) (void)::fchmod(fd, 0644);  // mkstemp's 0600 would hide downloads from the user's other programs
    if (error == 0) error = syncFile(fd, meantFor);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(path.c_str());
    return error;
}

// The bytes written and synced into a new temporary file in `dir`. Its path, or empty, with errno set, when a byte
// could not be written or synced (nothing is then left behind).
std::string writeSyncedTemporary(const std::string& dir, const std::string& base, const uint8_t* data, size_t length) {
    if (!data && length > 0) {
        errno = EINVAL;
        return {};
    }
    std::string path;
    int fd = openTemporary(dir, base, &path);
    if (fd < 0) return {};
    if (int error = finishTemporary(fd, path, dir + base, writeAllTo(fd, data, length))) {
        errno = error;
        return {};
    }
    return path;
}

// The folder part of a path, with its slash ("./" for a bare name), and the name after it.
void splitPath(const std::string& path, std::string* dir, std::string* base) {
    size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Syncs a folder's own entries (the names in it), so that a file renamed into it survives a power cut. A file
// system that cannot sync a folder (EINVAL) keeps its names by its own means, and a folder this user may write but
// not read cannot be opened to be synced: neither is a failure. One the disk could not sync is.
bool syncFolder(const std::string& dir) {
    if (int error = syncHookError(dir)) {
        errno = error;
        return false;
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    errno = error;
    return error == 0;
}

// Renames a written temporary to `target` and syncs the folder: false, with errno set, when that failed. A new name
// its folder could not keep is taken away again: a file is saved only once its name is on the disk too. A name that
// was there before (a picture saved again over its own download) stays: it was on the disk already, and what it
// holds now is whole and synced, where taking it away would lose the earlier file with it.
bool renameInto(const std::string& temporary, const std::string& target) {
    if (int error = writeHookError(target)) {
        errno = error;
        return false;
    }
    std::string dir, base;
    splitPath(target, &dir, &base);
    if (int refused = driveRefusal(dir)) {
        errno = refused;
        return false;
    }
    struct stat before {};
    const bool replaces = ::lstat(target.c_str(), &before) == 0;
    if (::rename(temporary.c_str(), target.c_str()) != 0) return false;
    if (syncFolder(dir)) return true;
    const int error = errno;
    if (!replaces) ::unlink(target.c_str());
    errno = error;
    return false;
}

}  // namespace

namespace objcache_internal {
void sweepTemporaries(const std::string& folder) {
    if (folder.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const size_t prefixLength = std::strlen(kTemporaryPrefix);
    while (dirent* d = ::readdir(dir)) {
        if (std::strncmp(d->d_name, kTemporaryPrefix, prefixLength) != 0) continue;
        const std::string path = joinPath(folder, d->d_name);
        struct stat st;
        // This run's own temporaries (a save staged on another thread) are not touched.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < kObjCacheFilesStartedAt)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}
}  // namespace objcache_internal

int objCacheWriteHookError(const std::string& path) { return writeHookError(path); }

bool writeWholeFile(const std::string& path, const uint8_t* data, size_t length) {
    if (path.empty() || (!data && length > 0)) {
        errno = EINVAL;
        return false;
    }
    std::string dir, base;
    splitPath(path, &dir, &base);
    const std::string temporary = writeSyncedTemporary(dir, base, data, length);
    if (temporary.empty()) return false;
    if (renameInto(temporary, path)) return true;
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

ObjCacheStagedFile::~ObjCacheStagedFile() { discard(); }

void ObjCacheStagedFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    folder_.clear();
    meantFor_.clear();
}

bool ObjCacheStagedFile::stage(const std::string& folder, const std::string& name, const uint8_t* data,
                               size_t length) {
    discard();
    if (folder.empty() || !nameIsSafe(name)) {
        errno = EINVAL;
        return false;
    }
    // The temporary goes where objCacheWriteFile puts its own for this folder, so that the rename stays inside it.
    std::string dir, base;
    splitPath(joinPath(folder, name), &dir, &base);
    path_ = writeSyncedTemporary(dir, base, data, length);
    if (!path_.empty()) folder_ = folder;
    return !path_.empty();
}

bool ObjCacheStagedFile::begin(const std::string& folder, const std::string& name) {
    discard();
    if (folder.empty() || !nameIsSafe(name)) {
        errno = EINVAL;
        return false;
    }
    std::string dir, base;
    splitPath(joinPath(folder, name), &dir, &base);
    fd_ = openTemporary(dir, base, &path_);
    if (fd_ < 0) {
        path_.clear();
        return false;
    }
    folder_ = folder;
    meantFor_ = dir + base;
    return true;
}

bool ObjCacheStagedFile::append(const uint8_t* data, size_t length) {
    int error = fd_ < 0 || (!data && length > 0) ? EINVAL : writeAllTo(fd_, data, length);
    if (error == 0) return true;
    discard();
    errno = error;
    return false;
}

bool ObjCacheStagedFile::finish() {
    if (fd_ < 0) {
        errno = EINVAL;
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (int error = finishTemporary(fd, path_, meantFor_, 0)) {
        path_.clear();
        folder_.clear();
        errno = error;
        return false;
    }
    return true;
}

bool ObjCacheStagedFile::holds(const std::string& folder) const {
    return !path_.empty() && fd_ < 0 && folder == folder_;
}

std::string ObjCacheStagedFile::commit(const std::string& folder, const std::string& name, const char* suffix) {
    std::string full = name + (suffix ? suffix : "");
    if (!holds(folder) || !nameIsSafe(name) || !nameIsSafe(full)) {
        errno = EINVAL;
        return {};
    }
    std::string target = joinPath(folder, full);
    if (!renameInto(path_, target)) return {};
    path_.clear();
    folder_.clear();
    return target;
}

bool strEndsWith(const char* text, const char* suffix) {
    if (!text || !suffix) return false;
    size_t t = std::strlen(text), s = std::strlen(suffix);
    return s <= t && std::memcmp(text + t - s, suffix, s) == 0;
}
