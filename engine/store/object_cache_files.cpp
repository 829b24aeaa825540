// The object cache's file layer: files written atomically (synced under a temporary name, then renamed), staged
// saves, whole-file reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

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

void objCacheSetFolderProbe(ObjCacheFolderProbe probe) {
    std::shared_ptr<const ObjCacheFolderProbe> installed;
    if (probe) installed = std::make_shared<const ObjCacheFolderProbe>(std::move(probe));
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    state().folderProbe = std::move(installed);
}

ObjCacheFolderLook objCacheLookAtFolder(const std::string& folder) {
    std::shared_ptr<const ObjCacheFolderProbe> probe;
    {
        std::lock_guard<std::mutex> lock(state().writeHookMutex);
        probe = state().folderProbe;
    }
    if (probe && *probe) return (*probe)(folder);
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
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) == 0) {
        look.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
        if (vfs.f_flag & ST_RDONLY) look.error = EROFS;
    }
    if (look.error == 0 && ::access(folder.c_str(), W_OK | X_OK) != 0) look.error = errno;
    return look;
}

void objCacheSetSaveFolderDrive(const std::string& folder, uint64_t drive) {
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    state().driveFolder = folder;
    state().drive = drive;
}

uint64_t objCacheSaveFolderDrive() {
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    return state().drive;
}

namespace {
// The drive the save folder is to be on, and the folder, read together; a drive of 0 is taken from `look`.
uint64_t rememberedDrive(std::string* folder, const ObjCacheFolderLook* look) {
    std::lock_guard<std::mutex> lock(state().writeHookMutex);
    *folder = state().driveFolder;
    if (look && state().drive == 0 && look->error == 0 && !folder->empty()) state().drive = look->drive;
    return state().drive;
}

// ENODEV when `dir` is in the save folder and the folder stands on another drive than the remembered one (a drive
// pulled leaves its mount point as an empty folder of the computer's own disk); 0 otherwise, and for a folder the
// look cannot see: the write then meets that itself.
int driveRefusal(const std::string& dir) {
    std::string folder;
    rememberedDrive(&folder, nullptr);
    if (folder.empty() || dir.compare(0, folder.size(), folder) != 0 ||
        (dir.size() > folder.size() && dir[folder.size()] != '/'))
        return 0;
    const ObjCacheFolderLook look = objCacheLookAtFolder(folder);
    if (look.error != 0) return 0;
    const uint64_t drive = rememberedDrive(&folder, &look);
    return drive != look.drive ? ENODEV : 0;
}
}  // namespace

int objCacheSaveFolderRefusal(uint64_t size) {
    std::string folder;
    rememberedDrive(&folder, nullptr);
    if (folder.empty()) {
        std::lock_guard<std::mutex> lock(objCacheMutex());
        folder = saveFolder();
    }
    const ObjCacheFolderLook look = objCacheLookAtFolder(folder);
    if (look.error != 0) return look.error;
    const uint64_t drive = rememberedDrive(&folder, &look);
    if (drive != 0 && drive != look.drive) return ENODEV;
    return look.freeBytes < size ? ENOSPC : 0;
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

// The bytes written and synced into a new temporary file in `dir` (a name that begins with a dot, as the folders'
// listings skip). Its path, or empty, with errno set, when a byte could not be written or synced (nothing is then
// left behind).
std::string writeSyncedTemporary(const std::string& dir, const std::string& base, const uint8_t* data, size_t length) {
    if (base.empty() || (!data && length > 0)) {
        errno = EINVAL;
        return {};
    }
    // Kept short so that a long name still leaves room for the temporary's own characters.
    std::string tmpl = dir + ".vxtmp." + base.substr(0, 64) + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (int refused = driveRefusal(dir)) {
        errno = refused;
        return {};
    }
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return {};
    int error = writeHookError(dir + base);
    size_t done = 0;
    while (error == 0 && done < length) {
        ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        else if (n == 0) error = EIO;
        else done += static_cast<size_t>(n);
    }
    if (error == 0) (void)::fchmod(fd, 0644);  // mkstemp's 0600 would hide downloads from the user's other programs
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(buf.data());
        errno = error;
        return {};
    }
    return std::string(buf.data());
}

void splitPath(const std::string& path, std::string* dir, std::string* base);

// Renames a written temporary to `target`: false, with errno set, when that failed.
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
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}

// The folder part of a path, with its slash ("./" for a bare name), and the name after it.
void splitPath(const std::string& path, std::string* dir, std::string* base) {
    size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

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
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    folder_.clear();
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

std::string ObjCacheStagedFile::commit(const std::string& folder, const std::string& name, const char* suffix) {
    std::string full = name + (suffix ? suffix : "");
    if (path_.empty() || folder != folder_ || !nameIsSafe(name) || !nameIsSafe(full)) {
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
