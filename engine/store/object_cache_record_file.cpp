// Record files: a camera object's 608-byte record, then the list of downloads made for objects of its file name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/store/object_cache_internal.h"

namespace {

// The list of downloads behind a record: its mark, version, and the most a record file holds.
constexpr char kDownloadsMark[4] = {'V', 'X', 'D', 'L'};
constexpr uint8_t kDownloadsVersion = 2;  // 1: without the content mark
constexpr size_t kDownloadsHeader = 4 + 1 + 2;
constexpr size_t kDownloadFixed = 4 + 4 + 8 + 4 + 1 + 8 + 1;
constexpr size_t kRecordFileMax = kObjCacheRecordSize + kDownloadsHeader + 255 * (kDownloadFixed + 255);

}  // namespace

namespace objcache_internal {

// Reads a record file: its record and the downloads behind it (for a file of an earlier version, those adopted
// from the save folder). False for a file that cannot be read or holds no record.
bool readRecordFile(const std::string& path, PtpObjectInfoStruct* record, std::vector<ObjCacheDownload>* downloads,
                    time_t* accessed) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::vector<uint8_t> buf(kRecordFileMax + 1);  // one byte more: a longer file is no record file of ours
    size_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        while (got < buf.size()) {
            ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!objCacheParseRecord(buf.data(), got, record)) return false;  // short or corrupt
    if (!objCacheParseDownloads(buf.data(), got, downloads)) *downloads = adoptEarlierDownloads(*record, st.st_mtime);
    if (accessed) *accessed = st.st_atime;
    return true;
}

}  // namespace objcache_internal

using namespace objcache_internal;

bool objCacheFileNameIsSafe(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool objCacheNameIsSafe(const char* name, size_t capacity) {
    if (!name) return false;
    size_t n = strnlen(name, capacity);
    if (n == capacity) return false;  // not terminated inside its field
    return nameIsSafe(std::string(name, n));
}

bool objCacheParseRecord(const uint8_t* data, size_t length, PtpObjectInfoStruct* out) {
    if (!data || !out || length < kObjCacheRecordSize) return false;
    PtpObjectInfoStruct r;
    std::memcpy(&r, data, kObjCacheRecordSize);
    if (!objCacheNameIsSafe(r.fileName, sizeof r.fileName)) return false;
    *out = r;
    return true;
}

std::vector<uint8_t> objCacheEncodeRecordFile(const PtpObjectInfoStruct& record,
                                              const std::vector<ObjCacheDownload>& downloads) {
    std::vector<uint8_t> out(kObjCacheRecordSize);
    std::memcpy(out.data(), &record, kObjCacheRecordSize);
    std::vector<const ObjCacheDownload*> kept;
    for (const ObjCacheDownload& d : downloads)
        if (d.kind <= kObjCacheExtracted && nameIsSafe(d.fileName) && d.fileName.size() <= 255) kept.push_back(&d);
    if (kept.size() > 255) kept.erase(kept.begin(), kept.end() - 255);
    // An empty list too: a record file of the record alone is an earlier version's, whose object's download is
    // taken to be the file of its name in the save folder (see adoptEarlierDownloads). Written alone for an object
    // not downloaded yet, a file of its name and size (the user's own, or one an earlier card left) passed for it,
    // and the picture was never fetched.
    const auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), kDownloadsMark, kDownloadsMark + 4);
    put(kDownloadsVersion, 1);
    put(kept.size(), 2);
    for (const ObjCacheDownload* d : kept) {
        put(d->objectId, 4);
        put(d->objectSize, 4);
        put(d->captureDate, 8);
        put(d->kind, 1);
        put(d->fileSize, 8);
        put(d->fileName.size(), 1);
        out.insert(out.end(), d->fileName.begin(), d->fileName.end());
        put(d->contentMark, 4);
    }
    return out;
}

bool objCacheParseDownloads(const uint8_t* data, size_t length, std::vector<ObjCacheDownload>* out) {
    if (!out) return false;
    out->clear();
    if (!data || length <= kObjCacheRecordSize) return false;
    const uint8_t* p = data + kObjCacheRecordSize;
    size_t left = length - kObjCacheRecordSize;
    const auto take = [&p, &left](int bytes, uint64_t* v) {
        if (left < static_cast<size_t>(bytes)) return false;
        *v = 0;
        for (int i = 0; i < bytes; ++i) *v |= static_cast<uint64_t>(p[i]) << (8 * i);
        p += bytes;
        left -= static_cast<size_t>(bytes);
        return true;
    };
    if (left < kDownloadsHeader || std::memcmp(p, kDownloadsMark, 4) != 0) return false;
    p += 4;
    left -= 4;
    uint64_t version = 0, count = 0;
    if (!take(1, &version) || version < 1 || version > kDownloadsVersion || !take(2, &count) || count > 255)
        return false;
    std::vector<ObjCacheDownload> list;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t id, size, date, mark = 0, kind, bytes, nameLength;
        if (!take(4, &id) || !take(4, &size) || !take(8, &date) || !take(1, &kind) || !take(8, &bytes) ||
            !take(1, &nameLength) || kind > kObjCacheExtracted || nameLength == 0 || nameLength > left)
            return false;
        ObjCacheDownload d;
        d.objectId = static_cast<uint32_t>(id);
        d.objectSize = static_cast<uint32_t>(size);
        d.captureDate = date;
        d.kind = static_cast<uint8_t>(kind);
        d.fileSize = bytes;
        d.fileName.assign(reinterpret_cast<const char*>(p), nameLength);
        p += nameLength;
        left -= nameLength;
        if (!nameIsSafe(d.fileName) || (version >= 2 && !take(4, &mark))) return false;
        d.contentMark = static_cast<uint32_t>(mark);
        list.push_back(std::move(d));
    }
    if (left != 0) return false;
    *out = std::move(list);
    return true;
}
