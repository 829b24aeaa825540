#include "session/card_file_identity.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/link/device_commands.h"
#include "engine/link/heap_block.h"
#include "engine/store/content_mark.h"
#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"

namespace {

// The mark of the first `count` bytes of a downloaded file; 0 when it holds fewer.
uint32_t savedFileMark(const std::string& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::vector<uint8_t> head(count);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
    if (static_cast<size_t>(in.gcount()) != count) return 0;
    return contentMark(head.data(), head.size());
}

// Gives `now` the mark of its first `count` bytes on the card, when it has none yet: one ranged read. False when the
// device did not answer.
bool markFromCard(PtpObjectInfoStruct* now, size_t count) {
    if (now->contentMark != 0) return true;
    HeapBlock head;
    if (linkReadObjectPart(*now, 0, static_cast<uint32_t>(count), &head, 0) != PTP_RC_OK || head.size() != count)
        return false;
    now->contentMark = contentMark(head.data(), head.size());
    return true;
}

}  // namespace

CardFileIdentity cardFileIdentity(const PtpObjectInfoStruct& known, PtpObjectInfoStruct* now) {
    if (!objCacheSameObject(known, *now)) return CardFileIdentity::Another;
    if (now->objectId != kObjectIdByName) return CardFileIdentity::Same;
    const uint32_t size = now->objectCompressedSize != 0 ? now->objectCompressedSize : known.objectCompressedSize;
    if (size == 0) return CardFileIdentity::Same;
    const size_t count = std::min<size_t>(size, kContentMarkBytes);
    uint32_t knownMark = known.contentMark;
    std::string saved;
    if (knownMark == 0) {
        // Nothing of the known picture to compare with: it was shown but never downloaded.
        saved = objCacheGetImagePath(&known);
        if (saved.empty()) return CardFileIdentity::Same;
    }
    if (!markFromCard(now, count)) return CardFileIdentity::Unknown;
    if (knownMark == 0) {
        knownMark = savedFileMark(saved, count);
        if (knownMark == 0) return CardFileIdentity::Same;  // the download cannot be read: nothing tells
        objCacheNoteContentMark(&known, knownMark);
    }
    return now->contentMark == knownMark ? CardFileIdentity::Same : CardFileIdentity::Another;
}

std::optional<PtpObjectInfoStruct> cardFileRecord(const std::string& name, bool* failed) {
    if (name.empty() || name.size() >= sizeof(PtpObjectInfoStruct{}.fileName)) return std::nullopt;
    PtpObjectInfoStruct record{};
    record.objectId = kObjectIdByName;
    std::memcpy(record.fileName, name.data(), name.size());
    record.fileNameLength = static_cast<uint16_t>(name.size() + 1);
    record.objectFormat = fileFormatForName(record.fileName);
    uint64_t size = 0;
    const ResponseCode rc = linkGetFileSize(name, &size);
    if (rc == PTP_RC_INVALID_OBJECT_HANDLE) return std::nullopt;
    if (rc != PTP_RC_OK) {
        *failed = true;
        return std::nullopt;
    }
    if (size <= std::numeric_limits<uint32_t>::max()) record.objectCompressedSize = static_cast<uint32_t>(size);
    return record;
}

std::optional<PtpObjectInfoStruct> currentCardFileRecord(const std::string& name, bool* failed) {
    std::optional<PtpObjectInfoStruct> record = cardFileRecord(name, failed);
    if (!record) return std::nullopt;
    PtpObjectInfoStruct cached{};
    if (!objCacheCopyObjectInfo(&*record, &cached)) return record;
    switch (cardFileIdentity(cached, &*record)) {
        case CardFileIdentity::Same:
            // The cache's record keeps what the device's lacks (the orientation, the mark); the size is the file's.
            if (cached.objectCompressedSize == 0) cached.objectCompressedSize = record->objectCompressedSize;
            if (cached.contentMark == 0) cached.contentMark = record->contentMark;
            return cached;
        case CardFileIdentity::Another:
            objCacheStoreObjectInfo(&*record);
            return record;
        case CardFileIdentity::Unknown:
            break;
    }
    *failed = true;
    return std::nullopt;
}

CardFileIdentity cardFileIdentityWithFile(PtpObjectInfoStruct* now, const std::string& path) {
    if (now->objectCompressedSize == 0) return CardFileIdentity::Same;
    const size_t count = std::min<size_t>(now->objectCompressedSize, kContentMarkBytes);
    const uint32_t fileMark = savedFileMark(path, count);
    if (fileMark == 0) return CardFileIdentity::Same;  // the file cannot be read: nothing tells
    if (!markFromCard(now, count)) return CardFileIdentity::Unknown;
    return now->contentMark == fileMark ? CardFileIdentity::Same : CardFileIdentity::Another;
}
