// The object cache's file layer: files written atomically (synced under a temporary name, then renamed), staged
// saves, whole-file reads.
#include <fcntl.h>
#include <sys/stat.h>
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
    if (!nameIsSafe(name) || !nameIsSafe(full) || folder.empty() || (!data && length > 0)) return {};
    std::string path = joinPath(folder, full);
    return writeWholeFile(path, data, length) ? path : std::string();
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
// The bytes written and synced into a new temporary file in `dir` (a name that begins with a dot, as the folders'
// listings skip). Its path, or empty when a byte could not be written or synced (nothing is then left behind).
std::string writeSyncedTemporary(const std::string& dir, const std::string& base, const uint8_t* data, size_t length) {
    if (base.empty() || (!data && length > 0)) return {};
    // Kept short so that a long name still leaves room for the temporary's own characters.
    std::string tmpl = dir + ".vxtmp." + base.substr(0, 64) + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return {};
    bool ok = true;
    size_t done = 0;
    while (ok && done < length) {
        ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (ok) (void)::fchmod(fd, 0644);  // mkstemp's 0600 would hide downloads from the user's other programs
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(buf.data());
        return {};
    }
    return std::string(buf.data());
}

// The folder part of a path, with its slash ("./" for a bare name), and the name after it.
void splitPath(const std::string& path, std::string* dir, std::string* base) {
    size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

bool writeWholeFile(const std::string& path, const uint8_t* data, size_t length) {
    if (path.empty() || (!data && length > 0)) return false;
    std::string dir, base;
    splitPath(path, &dir, &base);
    const std::string temporary = writeSyncedTemporary(dir, base, data, length);
    if (temporary.empty()) return false;
    if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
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
    if (folder.empty() || !nameIsSafe(name)) return false;
    // The temporary goes where objCacheWriteFile puts its own for this folder, so that the rename stays inside it.
    std::string dir, base;
    splitPath(joinPath(folder, name), &dir, &base);
    path_ = writeSyncedTemporary(dir, base, data, length);
    if (!path_.empty()) folder_ = folder;
    return !path_.empty();
}

std::string ObjCacheStagedFile::commit(const std::string& folder, const std::string& name, const char* suffix) {
    std::string full = name + (suffix ? suffix : "");
    if (path_.empty() || folder != folder_ || !nameIsSafe(name) || !nameIsSafe(full)) return {};
    std::string target = joinPath(folder, full);
    if (::rename(path_.c_str(), target.c_str()) != 0) return {};
    path_.clear();
    folder_.clear();
    return target;
}

bool strEndsWith(const char* text, const char* suffix) {
    if (!text || !suffix) return false;
    size_t t = std::strlen(text), s = std::strlen(suffix);
    return s <= t && std::memcmp(text + t - s, suffix, s) == 0;
}
