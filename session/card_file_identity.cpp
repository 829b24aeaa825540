#include "session/card_file_identity.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/link/device_commands.h"
#include "engine/link/heap_block.h"
#include "engine/link/link.h"
#include "engine/ptp/standard_operations.h"
#include "engine/store/capture_date.h"
#include "engine/store/content_mark.h"
#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"
#include "session/card_file_bytes.h"
#include "session/card_ledger.h"
#include "session/object_record_values.h"

namespace {

// How often one object may be left unanswered, with the link up, before it is taken for another picture: a device
// that never gives its first bytes had its card listed again and again, for as long as the link stayed up.
constexpr int kUnansweredReadsLimit = 6;

struct UnansweredReads {
    std::mutex mutex;
    std::unordered_map<std::string, int> counts;  // by identityKey
};

UnansweredReads& unansweredReads() {
    static UnansweredReads reads;
    return reads;
}

// A card file by its name (letter case aside, as the cards' file systems have it), a camera object by its handle.
std::string identityKey(const PtpObjectInfoStruct& r) {
    if (r.objectId != kObjectIdByName) return "#" + std::to_string(r.objectId);
    std::string name = object_record::fileNameOf(r);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "@" + name;
}

// The device did not answer for the object. With the link gone the next session asks again; with it up, the
// object is asked about again later, and past the limit it is another picture: fetched again at worst. `untold`
// (may be null) learns that nothing told it apart.
CardFileIdentity unanswered(const PtpObjectInfoStruct& now, bool* untold = nullptr) {
    if (!linkIsConnected()) return CardFileIdentity::Unknown;
    UnansweredReads& reads = unansweredReads();
    std::lock_guard<std::mutex> lock(reads.mutex);
    const std::string key = identityKey(now);
    if (++reads.counts[key] < kUnansweredReadsLimit) return CardFileIdentity::Unknown;
    reads.counts.erase(key);
    if (untold != nullptr) *untold = true;
    return CardFileIdentity::Another;
}

CardFileIdentity answered(const PtpObjectInfoStruct& now, CardFileIdentity identity) {
    UnansweredReads& reads = unansweredReads();
    std::lock_guard<std::mutex> lock(reads.mutex);
    reads.counts.erase(identityKey(now));
    return identity;
}

// The mark of the first `count` bytes of a downloaded file; 0 when they cannot be read.
uint32_t savedFileMark(const std::string& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::vector<uint8_t> head(count);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
    if (static_cast<size_t>(in.gcount()) != count) return 0;
    return contentMark(head.data(), head.size());
}

// Set on a thread within a CardFileMarkOnly scope.
thread_local bool markOnly = false;
// Set on a thread within a CameraObjectReadWhole scope.
thread_local bool cameraObjectWhole = false;

// Whether a picture is read whole for its mark: one range holds it, its image has not landed, and it is not looked
// at only to tell the card by. A card file, or a camera object within a CameraObjectReadWhole scope, whose range is
// the smallest any body is read in.
bool readWholeForMark(const PtpObjectInfoStruct& now, size_t count) {
    const bool card = now.objectId == kObjectIdByName;
    if (markOnly || (!card && !cameraObjectWhole)) return false;
    const uint32_t size = now.objectCompressedSize;
    return size > count && size <= (card ? kFileRange : kCr3ObjectRange) && size <= kCardFileBytesMost &&
           objCacheGetImagePath(&now).empty();
}

// Gives `now` the mark of its first `count` bytes on the device, when it has none yet, read as a download reads
// them. False when the device did not give them all. A picture that one range holds is read whole in that
// exchange, and its bytes are kept for its download (card_file_bytes.h).
bool markFromDevice(PtpObjectInfoStruct* now, size_t count) {
    if (now->contentMark != 0) return true;
    const bool whole = readWholeForMark(*now, count);
    const size_t asked = whole ? now->objectCompressedSize : count;
    HeapBlock head;
    if (linkReadObjectBytes(*now, 0, static_cast<uint32_t>(asked), kObjectRange, &head, 0) != PTP_RC_OK ||
        head.size() != asked)
        return false;
    now->contentMark = contentMark(head.data(), count);
    if (whole) cardFileBytesKeep(cardFileBytesKey(*now), now->contentMark, head);
    // A card file's record tells no date: its first bytes do, and the date tells it from a later picture of its name
    // and size as well as whether it was taken since a session began.
    if (now->captureDate == 0) now->captureDate = captureDateFromFirstBytes(head.data(), head.size());
    return true;
}

// How many of an object's first bytes its mark covers; 0 when its size is known to neither record.
size_t markedBytes(const PtpObjectInfoStruct& known, const PtpObjectInfoStruct& now) {
    const uint32_t size = now.objectCompressedSize != 0 ? now.objectCompressedSize : known.objectCompressedSize;
    return std::min<size_t>(size, kContentMarkBytes);
}

// Names that differ where both are given: a camera object's handle given to another file.
bool namesDiffer(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
    const size_t n = strnlen(a.fileName, sizeof a.fileName), m = strnlen(b.fileName, sizeof b.fileName);
    return n != 0 && m != 0 && (n != m || strncasecmp(a.fileName, b.fileName, n) != 0);
}

// A camera object announced without its record (its event carries handle, name and size): the record the camera
// keeps for it, whose capture date tells most pictures apart. False when the camera did not answer.
bool completeCameraRecord(PtpObjectInfoStruct* now) {
    if (now->objectId == kObjectIdByName || now->captureDate != 0) return true;
    PtpObjectInfoStruct record{};
    if (camGetObjectInfo(now->objectId, &record) != PTP_RC_OK) return false;
    record.objectId = now->objectId;
    if (record.orientation == 0) record.orientation = now->orientation;
    *now = record;
    return true;
}

// `untold` (may be null) learns whether an answer of Another was decided by nothing that told the two apart: no
// mark of the known picture to compare with, or a device that never gave the object's. `known` learns the mark its
// download gave, which the cache then keeps too.
// `savedIsKnown`: the save folder's file under the known picture's handle or name is that picture's download (false:
// it may be another picture's, of a card that held another under that name).
CardFileIdentity decideIdentity(PtpObjectInfoStruct& known, PtpObjectInfoStruct* now, bool* untold = nullptr,
                                bool savedIsKnown = true) {
    if (!objCacheSameObject(known, *now) || namesDiffer(known, *now)) return CardFileIdentity::Another;
    if (!completeCameraRecord(now)) return unanswered(*now, untold);
    if (!objCacheSameObject(known, *now) || namesDiffer(known, *now)) return answered(*now, CardFileIdentity::Another);
    const size_t count = markedBytes(known, *now);
    if (count == 0) return CardFileIdentity::Same;  // an empty file, as the known one is
    uint32_t knownMark = known.contentMark;
    if (knownMark == 0) {
        // The known picture's download tells, where there is one: its first bytes, which the cache then keeps.
        const std::string saved = savedIsKnown ? objCacheGetImagePath(&known) : std::string();
        knownMark = saved.empty() ? 0 : savedFileMark(saved, count);
        if (knownMark == 0) {
            // Nothing of the known picture to compare with (shown and never downloaded before marks were kept, its
            // download moved, changed or unreadable): nothing tells that this is it. Taken for another picture, a
            // second copy at worst, and given its own mark so that it is told apart from here on.
            markFromDevice(now, count);
            if (untold != nullptr) *untold = true;
            return CardFileIdentity::Another;
        }
        objCacheNoteContentMark(&known, knownMark);
        known.contentMark = knownMark;
    }
    if (!markFromDevice(now, count)) return unanswered(*now, untold);
    return answered(*now, now->contentMark == knownMark ? CardFileIdentity::Same : CardFileIdentity::Another);
}

}  // namespace

CardFileIdentity cardFileIdentity(const PtpObjectInfoStruct& known, PtpObjectInfoStruct* now) {
    PtpObjectInfoStruct decided = known;
    const CardFileIdentity identity = decideIdentity(decided, now);
    // Another picture whose record nothing tells from the known one (its first bytes never came, or the known one
    // has no mark to compare with) would be found as the known picture by the cache: its thumbnail and download
    // would stand for it and it would never be fetched. The known picture's entry goes (its files in the save
    // folder stay), so that this one gets an entry, a thumbnail and a download of its own, under a free name. Only
    // the entry decided about goes: the decision read the device without the cache's lock, and another claim of
    // the same picture may have stored its record, with the mark it read, and landed its download meanwhile.
    if (identity == CardFileIdentity::Another && objCacheSameObject(known, *now)) objCacheRemoveUnchanged(&decided);
    return identity;
}

CardFileIdentity owedPictureIdentity(const PtpObjectInfoStruct& owed, PtpObjectInfoStruct* now, bool* untold) {
    *untold = false;
    PtpObjectInfoStruct decided = owed;
    // An owed picture has not landed: the file the cache keeps under its handle or name is its download only where
    // the cache's record is this very picture by a date or mark both tell. Another card's picture of its name landed
    // there (the card swapped, its numbering begun again) is not it, and its first bytes say nothing of the owed one.
    bool savedIsOwed = owed.contentMark != 0;
    if (!savedIsOwed) {
        PtpObjectInfoStruct cached{};
        savedIsOwed = objCacheCopyObjectInfo(&owed, &cached) &&
                      CardLedger::samePicture(CardLedger::identityOf(cached), CardLedger::identityOf(owed)).value_or(false);
    }
    const CameraObjectReadWhole whole;
    return decideIdentity(decided, now, untold, savedIsOwed);
}

CardFileIdentity cardFileIdentityWithFile(PtpObjectInfoStruct* now, const std::string& path) {
    const size_t count = std::min<size_t>(now->objectCompressedSize, kContentMarkBytes);
    if (count == 0) return CardFileIdentity::Same;
    const uint32_t fileMark = savedFileMark(path, count);
    if (fileMark == 0) return CardFileIdentity::Another;  // the file cannot be read: nothing tells
    if (!markFromDevice(now, count)) return unanswered(*now);
    return answered(*now, now->contentMark == fileMark ? CardFileIdentity::Same : CardFileIdentity::Another);
}

bool learnObjectMark(PtpObjectInfoStruct* now) {
    const size_t count = std::min<size_t>(now->objectCompressedSize, kContentMarkBytes);
    return count != 0 && markFromDevice(now, count);
}

bool learnCardFileMark(PtpObjectInfoStruct* now) { return now->objectId == kObjectIdByName && learnObjectMark(now); }

bool markShownCardFile(PtpObjectInfoStruct* record) {
    if (record->objectId != kObjectIdByName || record->contentMark != 0) return true;
    if (!learnCardFileMark(record)) return linkIsConnected() && !linkIsBroken();
    objCacheNoteContentMark(record, record->contentMark);
    return true;
}

bool dateAnnouncedCameraObject(PtpObjectInfoStruct* record) {
    if (record->objectId == kObjectIdByName || record->captureDate != 0) return true;
    PtpObjectInfoStruct now{};
    if (camGetObjectInfo(record->objectId, &now) != PTP_RC_OK) return linkIsConnected() && !linkIsBroken();
    const bool itself = strncmp(now.fileName, record->fileName, sizeof now.fileName) == 0 &&
                        (record->objectCompressedSize == 0 || now.objectCompressedSize == record->objectCompressedSize);
    if (itself) record->captureDate = now.captureDate;
    return true;
}

bool landedAsItself(PtpObjectInfoStruct& record) {
    PtpObjectInfoStruct cached{};
    if (!objCacheCopyObjectInfo(&record, &cached) || objCacheGetImagePath(&cached).empty()) return false;
    std::optional<bool> same = CardLedger::samePicture(CardLedger::identityOf(cached), CardLedger::identityOf(record));
    if (!same && cached.contentMark != 0 && record.contentMark == 0 && learnObjectMark(&record))
        same = CardLedger::samePicture(CardLedger::identityOf(cached), CardLedger::identityOf(record));
    return same.value_or(false);
}

void storeClaimedCameraObject(PtpObjectInfoStruct& record) {
    if (record.contentMark == 0) learnObjectMark(&record);
    objCacheStoreObjectInfo(&record);
}

CardFileMarkOnly::CardFileMarkOnly() : mWas(markOnly) { markOnly = true; }
CardFileMarkOnly::~CardFileMarkOnly() { markOnly = mWas; }

CameraObjectReadWhole::CameraObjectReadWhole() : mWas(cameraObjectWhole) { cameraObjectWhole = true; }
CameraObjectReadWhole::~CameraObjectReadWhole() { cameraObjectWhole = mWas; }

void cardFileIdentityReset() {
    UnansweredReads& reads = unansweredReads();
    std::lock_guard<std::mutex> lock(reads.mutex);
    reads.counts.clear();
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

CardFileIdentity storedCardFileIdentity(const std::string& name) {
    bool failed = false;
    std::optional<PtpObjectInfoStruct> now = cardFileRecord(name, &failed);
    if (failed) {
        PtpObjectInfoStruct asked{};
        asked.objectId = kObjectIdByName;
        std::memcpy(asked.fileName, name.data(), std::min(name.size(), sizeof asked.fileName - 1));
        return unanswered(asked);
    }
    if (!now) return CardFileIdentity::Same;  // gone since the card was listed: nothing of it to fetch
    PtpObjectInfoStruct cached{};
    if (objCacheCopyObjectInfo(&*now, &cached)) return cardFileIdentity(cached, &*now);
    // No record of the name (the cache cleared): only its download under its own name, at the device file's size
    // and with its first bytes, shows that the file is the stored picture.
    std::string path;
    if (!objCacheDownloadsFolderHolds(name, now->objectCompressedSize, &path)) return CardFileIdentity::Another;
    return cardFileIdentityWithFile(&*now, path);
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
