// The objects between their announcement and the save folder: each announced once, remembered while a thumbnail
// or an image it should get is still missing, and fetched again after a dropped link.
#include <algorithm>
#include <cstdio>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "engine/link/device_commands.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_state.h"
#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"
#include "engine/timing.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
#include "session/card_file_identity.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "session/object_record_values.h"
#include "session/owed_records.h"
#include "session/session_file.h"
#include "session/write_failure_notice.h"

namespace {

using owed_records::identifiedRecord;
using owed_records::owedIdentityOf;
using owed_records::waitingRecord;

// The save folder is looked at this often while pictures are owed for a cause that clears by waiting (a stat, a
// statvfs and the table of mounts: nothing is downloaded for the look). The wait from room made to the pictures
// asked for is at most one period, however long the folder took nothing.
constexpr std::chrono::milliseconds kSaveFolderLookEvery{2000};
// A cause the look cannot see (the folder passes, the write still fails) is tried again after this many looks,
// doubled after each try that still wrote nothing, up to the most: 6 s, then up to about 5 minutes.
constexpr int kUnsavedLooksFirst = 3;
constexpr int kUnsavedLooksMost = 160;

void postRecord(const char* name, const PtpObjectInfoStruct& record) {
  platform::NotificationCenter::defaultCenter().postNotificationName(
      name, platform::Value::object(std::make_shared<PtpObjectInfoClass>(record)));
}

// The looks at the save folder run here, one at a time: a look at a network share that stops answering holds up
// neither the main thread nor a worker of the shared pool, and the next look is armed only once it returned.
platform::DispatchQueue& saveFolderLookQueue() {
  static const std::shared_ptr<platform::DispatchQueue> queue = platform::createSerialQueue("save-folder-look");
  return *queue;
}

template <typename T>
bool lists(const std::vector<T>& list, const T& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

// The room an owed picture needs in the save folder, for a look at it. A picture known by its card listing alone
// (a Canon card's, in the card browser) has no size until the camera tells it: it needs a byte at least, so that a
// folder with no room at all is seen as such. Taken for none, a full folder passed every look, and its pictures
// were asked for only on the slow turns kept for causes a look cannot see.
uint64_t roomNeeded(const PtpObjectInfoStruct& record) {
  return std::max<uint64_t>(record.objectCompressedSize, 1);
}

bool imageInSaveFolder(const PtpObjectInfoStruct& record) {
  return !objCacheGetImagePath(&record).empty() || !objCacheGetExtractedJpegPath(&record).empty();
}

// The pictures an owed list names, each as a record of its handle, or of its name for a card file (a name longer than
// a record holds is passed by), as the log identifies it, with the card that holds it (0: not known). The cache is not
// asked: its lock is never taken inside the monitor, under which the list is read.
struct OwedRecord {
  PtpObjectInfoStruct record;
  uint64_t card = 0;
};
std::vector<OwedRecord> recordsOwed(const OwedPictures& list) {
  std::vector<OwedRecord> records;
  for (uint32_t handle : list.handles) {
    PtpObjectInfoStruct record{};
    record.objectId = handle;
    const auto identity = list.handleIdentities.find(handle);
    const OwedIdentity* told = identity == list.handleIdentities.end() ? nullptr : &identity->second;
    records.push_back({identifiedRecord(record, told), told ? told->card : 0});
  }
  for (const std::string& name : list.fileNames) {
    if (name.size() >= sizeof(PtpObjectInfoStruct{}.fileName)) continue;
    PtpObjectInfoStruct record{};
    record.objectId = kObjectIdByName;
    std::memcpy(record.fileName, name.data(), name.size());
    record.fileNameLength = static_cast<uint16_t>(name.size() + 1);
    record.objectFormat = fileFormatForName(record.fileName);
    const auto identity = list.nameIdentities.find(name);
    const OwedIdentity* told = identity == list.nameIdentities.end() ? nullptr : &identity->second;
    records.push_back({identifiedRecord(record, told), told ? told->card : 0});
  }
  return records;
}

// An owed picture's record completed from the cache's record of its handle or name where that is of this picture (it
// knows more: the format, the orientation, the mark); a cache record of another picture since (the card swapped) is
// not taken for it.
PtpObjectInfoStruct withCachedRecord(const PtpObjectInfoStruct& record) {
  PtpObjectInfoStruct cached{};
  if (!objCacheCopyObjectInfo(&record, &cached) || !objCacheSameObject(cached, record)) return record;
  if (record.fileName[0] != '\0' && strncasecmp(cached.fileName, record.fileName, sizeof record.fileName) != 0)
    return record;
  if (cached.objectCompressedSize == 0) cached.objectCompressedSize = record.objectCompressedSize;
  if (cached.captureDate == 0) cached.captureDate = record.captureDate;
  if (cached.contentMark == 0) cached.contentMark = record.contentMark;
  return cached;
}

}  // namespace

std::string CameraController::objectKey(const PtpObjectInfoStruct& record) {
  if (record.objectId != kObjectIdByName) {
    char key[16];
    std::snprintf(key, sizeof key, "#%08X", record.objectId);
    return key;
  }
  return "@" + object_record::fileNameOf(record);
}

CameraController::ClaimSight CameraController::claimSightLocked(const PtpObjectInfoStruct& record) {
  ClaimSight sight;
  const auto it = mPending.find(objectKey(record));
  sight.remembered = it != mPending.end();
  sight.awaitsThumbnail = sight.remembered && record.objectId == kObjectIdByName &&
                          it->second.stage == PendingStage::Announced && objCacheSameObject(it->second.record, record);
  // Shown, not read back with a stored session: a stored entry of its handle or name may be an older picture.
  if (record.objectId == kObjectIdByName)
    sight.shown = lists(mJoinedFileNames, objectKey(record).substr(1));
  else
    sight.shown = lists(mJoinedHandles, record.objectId);
  return sight;
}

bool CameraController::claimObject(PtpObjectInfoStruct& record, bool announcing, bool missedBySession) {
  // The cache and the device are looked at outside the monitor, and the object may settle meanwhile. One shown
  // meanwhile was claimed first by another, in this connection; one whose image lands, remembered no more, is looked
  // at again, as the cache now holds its download and its mark. Decided from what the cache knew
  // before, a picture whose known record had no mark yet was taken for another one, and shown and fetched twice.
  constexpr int kClaimLooks = 4;
  for (int look = 1;; ++look) {
    const std::optional<bool> claimed = claimObjectLook(record, announcing, missedBySession, look == kClaimLooks);
    if (!claimed) continue;
    // A new picture, whichever way it was found: while a sequence runs, one of the run's.
    if (*claimed && announcing) automationNotePicture(record);
    return *claimed;
  }
}

std::optional<bool> CameraController::claimObjectLook(PtpObjectInfoStruct& record, bool announcing,
                                                      bool missedBySession, bool lastLook) {
  ClaimSight before;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    before = claimSightLocked(record);
  }
  // Found missing from the session as the caller read it (what was shown in this connection with it): shown now,
  // it was shown since.
  if (missedBySession) before.shown = false;
  PtpObjectInfoStruct cached{};
  const bool known = objCacheCopyObjectInfo(&record, &cached);
  const bool byName = record.objectId == kObjectIdByName;
  bool another = false;
  // An object of a name (or a handle) and size the cache knows whose first bytes, or whose camera record's capture
  // date, differ from the known picture's is a new picture: it takes the place of the known one in the cache (with
  // its mark) and is fetched under a free name. When the device does not answer, the object is looked at again
  // (while the link stays up, or by the next session's reload).
  // A card file remembered as announced whose thumbnail has not come yet, known to the cache without a mark (its
  // first bytes went unanswered when it was claimed, or another claim has read them since this one looked at the
  // cache): it is shown and fetched by name, so what the card holds under its name and size is the picture it
  // stands for, unless its first bytes differ from those the remembered one learnt. They are read now, and below
  // the remembered picture takes their mark, or another picture its place. Decided as a known picture without a
  // mark, it was taken for another one and its record let go: shown without it and never downloaded (a movie), it
  // was taken for another picture by the next look at the card and announced a second time.
  const bool awaited = known && before.awaitsThumbnail && cached.contentMark == 0 && objCacheSameObject(cached, record);
  if (awaited) {
    learnCardFileMark(&record);
  } else if (known) {
    const CardFileIdentity identity = cardFileIdentity(cached, &record);
    if (identity == CardFileIdentity::Unknown) {
      uint64_t connection;
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        if (byName) {
          const std::string name = objectKey(record).substr(1);
          if (std::find(mUnsettledCardNames.begin(), mUnsettledCardNames.end(), name) == mUnsettledCardNames.end())
            mUnsettledCardNames.push_back(name);
        } else if (std::find(mUnsettledHandles.begin(), mUnsettledHandles.end(), record.objectId) ==
                   mUnsettledHandles.end()) {
          mUnsettledHandles.push_back(record.objectId);
        }
        connection = mConnection;
      }
      mCardLookOwed = connection;
      retryMissedImages(connection, 1);
      return false;
    }
    another = identity == CardFileIdentity::Another;
  } else if (byName) {
    // A new card file's first bytes are marked now, downloaded or not: a later picture of its name and size (a card
    // swapped, the numbering begun again) is then told from it by them. Unread, its download gives the mark.
    learnCardFileMark(&record);
  }
  if (const auto pause = claimBetweenLooks.load()) pause(record);
  uint32_t learnt = 0;
  bool claimed = false;
  std::vector<WaitingPicture> waiting;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    const ClaimSight now = claimSightLocked(record);
    if (!before.shown && now.shown) return false;
    if (!lastLook && before.remembered && !now.remembered) return std::nullopt;
    // The session's entry of that name or handle is the known picture, not this one.
    if (!another && containsLocked(record, known ? &cached : nullptr)) return false;
    const std::string key = objectKey(record);
    auto it = mPending.find(key);
    // The same object again; another one under the same handle or name replaces it: the older one is no longer
    // on the card, and waits for its card when its image was owed.
    if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) {
      if (it != mPending.end()) {
        if (it->second.stage == PendingStage::ImageWanted)
          waitForCardLocked(it, &waiting);
        else
          erasePendingLocked(it);
      }
      PendingObject& pending = mPending[key] = PendingObject{record, PendingStage::Announced, mConnection};
      pending.announced = announcing;
      claimed = true;
    } else if (byName && it->second.record.contentMark == 0 && record.contentMark != 0) {
      // A card file remembered without its mark (its reads went unanswered) is shown and fetched by name, so it is
      // the file the card holds now: it takes that file's mark, read here, which then tells it from a later picture
      // of its name and size. Without it, a picture never downloaded (a movie) was taken for another one later.
      it->second.record.contentMark = record.contentMark;
      learnt = record.contentMark;
    }
  }
  // The cache's lock is never taken inside the monitor. Another picture takes the known one's place in the cache
  // here: stored by the caller over a known record without a mark, it was taken for that picture, and shown with
  // its thumbnail. Not written, it is fetched all the same.
  if (claimed && another && !objCacheReplaceObjectInfo(&record))
    platform::systemLogf(platform::LogLevel::Error, "Object record not replaced: %s", objectKey(record).c_str());
  // The cache keeps the mark the remembered picture learnt, or had learnt already (another claim's read).
  if (learnt != 0 || (awaited && !claimed)) objCacheNoteContentMark(&record, record.contentMark);
  sayWaitingForTheirCard(std::move(waiting));
  return claimed;
}

bool CameraController::awaitsThumbnail(const PtpObjectInfoStruct& record) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  auto it = mPending.find(objectKey(record));
  return it != mPending.end() && it->second.stage == PendingStage::Announced &&
         objCacheSameObject(it->second.record, record);
}

bool CameraController::handlePending(uint32_t handle) {
  PtpObjectInfoStruct record{};
  record.objectId = handle;
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  return mPending.count(objectKey(record)) != 0;
}

bool CameraController::shownOrComingInThisConnection(const PtpObjectInfoStruct& key) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  // Announced and not shown yet: the window shows it once its thumbnail comes. One whose image alone is owed was
  // shown in an earlier connection, and is shown again with the stored session.
  auto it = mPending.find(objectKey(key));
  if (it != mPending.end() && it->second.stage == PendingStage::Announced) return true;
  if (key.objectId == kObjectIdByName) return lists(mJoinedFileNames, objectKey(key).substr(1));
  return lists(mJoinedHandles, key.objectId);
}

void CameraController::objectShown(const PtpObjectInfoStruct& record, bool imageWanted) {
  const bool landed = imageWanted && imageInSaveFolder(record);
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    addObjectToSessionLocked(record);
    auto it = mPending.find(objectKey(record));
    if (it == mPending.end()) {
      // Nothing pending of it; what it is may still be worth learning.
    } else if (imageWanted && !landed) {
      const bool already = it->second.stage == PendingStage::ImageWanted;
      it->second.stage = PendingStage::ImageWanted;
      // The record of the picture shown keeps the mark the pending one learnt, where it lacks one.
      const uint32_t mark = it->second.record.contentMark;
      const OwedIdentity before = owedIdentityOf(it->second.record);
      it->second.record = record;
      if (it->second.record.contentMark == 0) it->second.record.contentMark = mark;
      if (!already)
        wantImageLocked(it->second);
      else if (owedIdentityOf(it->second.record) != before)
        identifyOwedLocked(it->second);  // owed already: the log learns what identifies it now
    } else {
      erasePendingLocked(it);
    }
  }
  learnOwedMarks();
  learnJoinedIdentities();
}

void CameraController::landedEarlierOwedLocked(const std::string& camera, const PtpObjectInfoStruct& record) {
  auto owed = mEarlierWanted.find(camera);
  if (owed == mEarlierWanted.end()) return;
  OwedPictures& list = owed->second;
  const OwedIdentity identity = CardLedger::identityOf(record);
  bool removed = false;
  if (record.objectId == kObjectIdByName) {
    const std::string name = object_record::fileNameOf(record);
    const auto told = list.nameIdentities.find(name);
    if (told == list.nameIdentities.end() || !CardLedger::samePicture(told->second, identity).value_or(false)) return;
    std::erase(list.fileNames, name);
    list.nameIdentities.erase(told);
    removed = wantedLogLocked().remove(name, camera);
  } else {
    const auto told = list.handleIdentities.find(record.objectId);
    if (told == list.handleIdentities.end() || !CardLedger::samePicture(told->second, identity).value_or(false)) return;
    std::erase(list.handles, record.objectId);
    list.handleIdentities.erase(told);
    removed = wantedLogLocked().remove(record.objectId, camera);
  }
  if (!removed || wantedLogLocked().needsRewrite()) rewriteWantedLogLocked();
}

void CameraController::imageWanted(const PtpObjectInfoStruct& record) {
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    auto it = mPending.find(objectKey(record));
    if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) return;
    if (it->second.stage == PendingStage::ImageWanted) return;
    it->second.stage = PendingStage::ImageWanted;
    wantImageLocked(it->second);
  }
  learnOwedMarks();
}

void CameraController::imageLanded(const PtpObjectInfoStruct& record) {
  const std::string camera = camSerialNumber();
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  // Landed, however it was fetched (the card browser's download too): it waits for its card no more.
  stopWaitingLocked(record);
  // Nor is it owed as an earlier run left it, where this run has not taken that up yet (a look claimed it first):
  // taken up after, it was asked for a second time.
  landedEarlierOwedLocked(camera, record);
  auto it = mPending.find(objectKey(record));
  if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) return;
  // Remembered by nothing else once it leaves the list: a look at the card (the start's, racing this download, or a
  // later try's) took the picture for one the session missed, and announced it and asked for it again. In the
  // session, the cache's record of it tells it from a later picture of its name.
  if (it->second.earlier) addObjectToSessionLocked(record);
  erasePendingLocked(it);
}

void CameraController::imageNotLanded(const PtpObjectInfoStruct& record) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  auto it = mPending.find(objectKey(record));
  if (it == mPending.end() || it->second.stage != PendingStage::ImageWanted ||
      !objCacheSameObject(it->second.record, record))
    return;
  it->second.downloadAskedIn = 0;
  markOverdueLocked(it->second);
}

void CameraController::imageNotSaved(const PtpObjectInfoStruct& record, const ObjCacheWriteFailure& cause) {
  // A name the folder cannot take stays so however long the timer waits: it is owed, and asked for by the next
  // connection's fetch (or a later file written, for a name taken by now), not on the timer.
  const WriteFailureCause kind = writeFailureCause(cause.error);
  const bool waits = cause.error == 0 || writeFailureClearsByWaiting(kind);
  std::vector<WaitingPicture> waiting;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    const std::string key = objectKey(record);
    auto it = mPending.find(key);
    // Another picture under its handle or name is no longer on the card (it waits for its card when owed): this one
    // takes its place.
    if (it != mPending.end() && !objCacheSameObject(it->second.record, record)) {
      if (it->second.stage == PendingStage::ImageWanted)
        waitForCardLocked(it, &waiting);
      else
        erasePendingLocked(it);
      it = mPending.end();
    }
    if (it == mPending.end()) {
      // Not remembered (a picture the card browser downloaded, or the viewer showed): its strip item or its own
      // announcement is there already; what is owed is its image.
      it = mPending.emplace(key, PendingObject{record, PendingStage::Announced, mConnection}).first;
      it->second.announced = true;
    }
    PendingObject& pending = it->second;
    pending.downloadAskedIn = 0;  // its download ended
    // Remembered without its size (known by a card listing): the download that failed learnt it, and the look at
    // the folder asks for room for it.
    if (pending.record.objectCompressedSize == 0) pending.record.objectCompressedSize = record.objectCompressedSize;
    // Asked for in this connection by the tries of unsaved pictures, not by the next fetch of what is pending.
    pending.connection = mConnection;
    pending.unsaved = waits;
    pending.notSaved = cause;
    pending.overdue = true;
    imagesNotSavedChangedLocked();
    // A cause the look can see counts as a refusal it saw (room made before the first look, the picture is asked
    // for at that look) unless a look just found the folder taking files and this try failed all the same: then the
    // look cannot see it, and the try waits its turn.
    if (cause.error != 0 && !mUnsavedAskedOnLook &&
        (kind == WriteFailureCause::Full || kind == WriteFailureCause::NotWritable || kind == WriteFailureCause::Gone))
      mUnsavedLookRefused = true;
    if (pending.stage != PendingStage::ImageWanted) {
      pending.stage = PendingStage::ImageWanted;
      wantImageLocked(pending);
    }
  }
  sayWaitingForTheirCard(std::move(waiting));
  learnOwedMarks();
  if (waits) armUnsavedRetry();
}

void CameraController::armUnsavedRetry() {
  uint64_t generation;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (mUnsavedRetryArmed) return;
    mUnsavedRetryArmed = true;
    generation = mUnsavedRetryGeneration;
  }
  platform::dispatchAfter(engineWait(kSaveFolderLookEvery), saveFolderLookQueue(),
                          [this, generation] { lookAtSaveFolder(generation); });
}

void CameraController::lookAtSaveFolder(uint64_t generation) {
  uint64_t smallest = UINT64_MAX;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (generation != mUnsavedRetryGeneration) return;  // the controller was reset since
    mUnsavedRetryArmed = false;
    // A size not known yet counts only when no other is known.
    uint64_t unknownSize = UINT64_MAX;
    for (const auto& [key, pending] : mPending) {
      if (!pending.unsaved) continue;
      if (pending.record.objectCompressedSize == 0)
        unknownSize = roomNeeded(pending.record);
      else
        smallest = std::min(smallest, roomNeeded(pending.record));
    }
    if (smallest == UINT64_MAX) smallest = unknownSize;
    if (smallest == UINT64_MAX) return;  // all landed, or asked for otherwise
  }
  // Outside the monitor: a stat of a slow drive holds up nothing else.
  const int refusal = objCacheSaveFolderRefusal(smallest);
  bool ask = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (generation != mUnsavedRetryGeneration) return;
    if (mUnsavedLooksToWait == 0) mUnsavedLooksToWait = kUnsavedLooksFirst;
    if (refusal != 0) {
      mUnsavedLookRefused = true;
      mUnsavedAskedOnLook = false;
    } else if (mUnsavedLookRefused) {
      // The look saw the cause and sees it gone: asked for now, however long it lasted.
      ask = true;
      mUnsavedAskedOnLook = true;
      mUnsavedLooksToWait = kUnsavedLooksFirst;
    } else if (++mUnsavedLooksWaited >= mUnsavedLooksToWait) {
      ask = true;
      mUnsavedLooksToWait = std::min(mUnsavedLooksToWait * 2, kUnsavedLooksMost);
    }
    if (ask) {
      mUnsavedLookRefused = false;
      mUnsavedLooksWaited = 0;
    }
  }
  if (ask)
    retryUnsavedImages(generation);
  else
    armUnsavedRetry();
}

void CameraController::retryUnsavedImages(uint64_t generation, bool afterWrite) {
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (generation != mUnsavedRetryGeneration) return;  // the controller was reset since
    bool any = false;
    for (auto& [key, pending] : mPending) {
      if (!pending.unsaved) continue;
      pending.unsaved = false;
      pending.writeDecides = afterWrite;
      pending.connection = 0;  // asked for by the next fetch, this connection's or the next one's
      any = true;
    }
    if (!any) return;
  }
  // Without the gate the link is down: the next session's gate fetches them. A try that fails again arms the look
  // again; one that finds nothing unsaved leaves it unarmed.
  if (eventGate()) fetchPendingObjects(1);
}

void CameraController::imageSaved() {
  uint64_t generation;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    mUnsavedLooksToWait = kUnsavedLooksFirst;
    mUnsavedLooksWaited = 0;
    mUnsavedAskedOnLook = false;
    if (std::none_of(mPending.begin(), mPending.end(), [](const auto& entry) { return entry.second.unsaved; }))
      return;
    generation = mUnsavedRetryGeneration;
  }
  retryUnsavedImages(generation, true);
}

bool CameraController::saveFolderRefusesOwed(const PtpObjectInfoStruct& record) {
  if (objCacheSaveFolderRefusal(roomNeeded(record)) == 0) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    auto it = mPending.find(objectKey(record));
    if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) return false;
    it->second.unsaved = true;
    markOverdueLocked(it->second);
    mUnsavedLookRefused = true;
  }
  armUnsavedRetry();
  return true;
}

void CameraController::forgetDeletedObject(const PtpObjectInfoStruct* record) {
  if (record == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  auto it = mPending.find(objectKey(*record));
  if (it != mPending.end()) erasePendingLocked(it);
  removeObjectFromSessionLocked(*record);
}

void CameraController::leaveForNextSession(const std::vector<PtpObjectInfoStruct>& records) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  for (const PtpObjectInfoStruct& r : records) {
    auto it = mPending.find(objectKey(r));
    if (it != mPending.end() && it->second.stage == PendingStage::Announced) it->second.connection = 0;
  }
}

std::vector<CameraController::ImageNotSaved> CameraController::imagesNotSaved() {
  std::vector<ImageNotSaved> out;
  size_t fromLog;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    wantedLogLocked();
    const std::string camera = camSerialNumber();
    // Each picture once per camera that owes it, as a quit counts them.
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto& [key, pending] : mPending) {
      if (!pending.overdue) continue;
      listed.emplace(pending.owner, key);
      out.push_back({pending.record, pending.notSaved.value_or(ObjCacheWriteFailure{}), pending.owner,
                     pending.owner == camera});
    }
    fromLog = out.size();
    for (const auto& [owner, list] : mEarlierWanted)
      for (const OwedRecord& owed : recordsOwed(list))
        if (listed.emplace(owner, objectKey(owed.record)).second)
          out.push_back({owed.record, {}, owner, owner == camera});
    // Each waiting for its card: several may share a handle or a name (another card's picture of it is owed too).
    for (const WaitingPicture& w : mWaiting) out.push_back({w.record, {}, w.owner, w.owner == camera, true});
  }
  // What the log names is completed from the cache's record of that picture, where it has one (the cache's lock is
  // never taken inside the monitor): a strip's picture of that handle or name is told from it so.
  for (size_t i = fromLog; i < out.size(); ++i) out[i].record = withCachedRecord(out[i].record);
  return out;
}

void CameraController::markOverdueLocked(PendingObject& pending) {
  if (pending.overdue) return;
  pending.overdue = true;
  imagesNotSavedChangedLocked();
}

void CameraController::imagesNotSavedChangedLocked() {
  if (mImagesNotSavedChangePosted.exchange(true)) return;
  platform::mainQueue().async([this] {
    mImagesNotSavedChangePosted = false;
    platform::NotificationCenter::defaultCenter().postNotificationName(kImagesNotSavedChangedNotification);
  });
}

std::vector<PtpObjectInfoStruct> CameraController::pendingObjects() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  std::vector<PtpObjectInfoStruct> out;
  for (const auto& [key, pending] : mPending) out.push_back(pending.record);
  return out;
}

void CameraController::eventGateOpened() {
  // What the pending list holds is fetched first; a picture whose event was in an answer the link cut is in no list,
  // and the camera never tells of it again (its event queue let go of it): only a look at the camera, or the
  // device's card, finds it. The look at the card, at every connection, finds what is new on it by what the card held
  // (the ledger), whichever window takes the session up and whatever the settings and the answer to the offer; the
  // reload waits for it. A window that stayed open across a dropped link takes the session up with no check and no
  // reload: with "LoadMissedImages" it also looks for what the body took while away, as the pick-up does. Once per
  // connection, whatever else opens the gate again.
  fetchPendingObjects(1);
  bool resumed = false, look = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (mResumeLookIn != mConnection) {
      resumed = mSessionCheckedIn != 0 && mSessionCheckedIn != mConnection;
      look = true;
      mResumeLookIn = mConnection;
    }
  }
  if (look) lookAtCardOnceShown();
  if (resumed && platform::defaults().boolForKey("LoadMissedImages")) loadMissedImages(1);
}

void CameraController::fetchPendingObjects(int attempt) {
  // What this camera owes from earlier is asked for with the rest, as soon as the camera is ready; another camera's
  // waits for it. A camera that tells no serial number cannot be told from another: it is asked for no camera's.
  if (const std::string camera = camSerialNumber(); !camera.empty()) {
    takeUpEarlierWanted(false);
  } else {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    keepOwedOfOtherCamerasLocked(camera);
  }
  // Pictures waiting for their card: the camera connected now may hold it again.
  lookForWaitingPictures();
  auto due = std::make_shared<std::vector<PendingObject>>();
  uint64_t connection;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
    for (auto& [key, pending] : mPending) {
      if (pending.connection == connection) continue;  // asked for in this session already
      pending.connection = connection;
      due->push_back(pending);
      pending.writeDecides = false;  // for this fetch only
      // What a reconnect asks for again lands before the stored session is reloaded.
      noteMissedFirstLocked(connection, key);
    }
  }
  if (due->empty()) return;
  runQuietly([this, due, connection, attempt]() -> int32_t {
    // Which of them the camera (or, for card files, the device's card) still has.
    std::vector<uint32_t> handles;
    std::vector<std::string> names;
    const bool anyHandle = std::any_of(due->begin(), due->end(),
                                       [](const PendingObject& p) { return p.record.objectId != kObjectIdByName; });
    const bool anyName = std::any_of(due->begin(), due->end(),
                                     [](const PendingObject& p) { return p.record.objectId == kObjectIdByName; });
    ResponseCode rc = PTP_RC_OK;
    if (anyHandle) rc = camLoadObjectHandles(&handles);
    if (rc == PTP_RC_OK && anyName) rc = linkListSdCardImages(&names);
    // Left for the next fetch: the link failed again (the next session asks once more), or the device did not tell
    // what it holds under an owed picture's handle or name.
    const auto askAgain = [this, connection](const PtpObjectInfoStruct& record) {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      auto it = mPending.find(objectKey(record));
      if (it != mPending.end() && it->second.connection == connection) it->second.connection = 0;
    };
    if (rc != PTP_RC_OK) {
      for (const PendingObject& p : *due) askAgain(p.record);
      // A busy camera or a late reply may leave the link up: nothing would ask again before a reconnect.
      retryMissedImages(connection, attempt + 1);
      return rc;
    }
    std::vector<WaitingPicture> waiting;  // owed pictures their camera's card does not hold now
    bool unanswered = false;        // what the device holds under an owed picture's handle or name went untold
    for (const PendingObject& p : *due) {
      const bool byName = p.record.objectId == kObjectIdByName;
      const std::string name = object_record::fileNameOf(p.record);
      const bool present = byName ? std::find(names.begin(), names.end(), name) != names.end()
                                  : std::find(handles.begin(), handles.end(), p.record.objectId) != handles.end();
      PendingStage stage;
      bool announced;
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        auto it = mPending.find(objectKey(p.record));
        // Shown, downloaded or deleted meanwhile: nothing to do.
        if (it == mPending.end() || !objCacheSameObject(it->second.record, p.record)) continue;
        if (!present) {
          if (it->second.stage == PendingStage::ImageWanted)
            waitForCardLocked(it, &waiting);
          else
            erasePendingLocked(it);
          continue;
        }
        stage = it->second.stage;
        announced = it->second.announced;
        it->second.announced = true;
      }
      // Each object is announced once, whichever of the pump, a reload, a pick-up or this fetch found it first: one
      // announced before (its thumbnail lost with a dropped link, or its answer still on its way) is asked for
      // again instead, or the strip showed it twice.
      if (stage == PendingStage::Announced) {
        postRecord(announced ? kObjectAskedAgainNotification : kNewObjectNotification, p.record);
        continue;
      }
      if (formatIsMovie(p.record.objectFormat) || (!p.writeDecides && saveFolderRefusesOwed(p.record))) continue;
      // An owed picture of a known card is looked for on that card only: another card's picture under its handle or
      // name never settles it, and it waits for its card without a read. Until this connection's look at the card has
      // told which card is in the body, its own first bytes tell: found as itself it is fetched at once, ahead of what
      // the look finds (a link that dropped every few seconds took it each time before the look's pictures were done
      // with, and it waited for minutes), and another picture in its place means its card is not in the body; where
      // they tell nothing, the look asks again once it knows.
      bool beforeLook = false;
      if (p.card != 0) {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        auto it = mPending.find(objectKey(p.record));
        if (it == mPending.end() || !objCacheSameObject(it->second.record, p.record)) continue;
        beforeLook = !cardKnownNowLocked();
        if (!beforeLook && mCardInBody != p.card) {
          waitForCardLocked(it, &waiting);
          continue;
        }
      }
      // An owed picture is fetched only if its handle or name still holds it: another picture there (a card swapped,
      // its numbering begun again) is no longer the owed one, whose download would land that picture under the
      // owed one's name and record (at the owed one's size: cut short when the other is larger).
      PtpObjectInfoStruct now{};
      now.objectId = p.record.objectId;
      bool failed = false;
      if (byName) {
        const std::optional<PtpObjectInfoStruct> file = cardFileRecord(name, &failed);
        if (file) now = *file;
        if (!file && !failed) {
          // Gone since the card was listed: it waits for its card.
          std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
          auto it = mPending.find(objectKey(p.record));
          if (it != mPending.end() && objCacheSameObject(it->second.record, p.record)) waitForCardLocked(it, &waiting);
          continue;
        }
      }
      bool nothingTells = false;
      const CardFileIdentity identity =
          failed ? CardFileIdentity::Unknown : owedPictureIdentity(p.record, &now, &nothingTells);
      if (beforeLook) {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        auto it = mPending.find(objectKey(p.record));
        if (it == mPending.end() || !objCacheSameObject(it->second.record, p.record)) continue;
        if (cardKnownNowLocked()) {
          // Told while the reads ran: the look's fetch passed this picture by, and it is decided here.
          if (mCardInBody != p.card) {
            waitForCardLocked(it, &waiting);
            continue;
          }
        } else if (identity == CardFileIdentity::Unknown || nothingTells || now.contentMark == 0) {
          // Its first bytes did not tell: the look does.
          if (it->second.connection == connection) it->second.connection = 0;
          continue;
        }
      }
      if (identity == CardFileIdentity::Unknown) {
        askAgain(p.record);
        unanswered = true;
        continue;
      }
      PtpObjectInfoStruct fetched;
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        auto it = mPending.find(objectKey(p.record));
        if (it == mPending.end() || !objCacheSameObject(it->second.record, p.record)) continue;
        if (identity == CardFileIdentity::Another && !nothingTells) {
          // Another picture in its place: the owed one is not on the card now and waits for its card, and the other
          // is any picture the body holds, for the session, the pick-up and the pump to take as such.
          waitForCardLocked(it, &waiting);
          continue;
        }
        // The same picture, or one that nothing tells from it: fetched as the object the device holds now, with its
        // record (its size now), never the owed record's. What the owed record knew and the device's does not (the
        // orientation a thumbnail gave) stays.
        const PtpObjectInfoStruct& owedRecord = it->second.record;
        if (now.orientation == 0) now.orientation = owedRecord.orientation;
        if (identity == CardFileIdentity::Same) {
          if (now.contentMark == 0) now.contentMark = owedRecord.contentMark;
          // A size the device answered with 0 for the very picture tells nothing: its download asks again, and
          // fails while no bytes come.
          if (now.objectCompressedSize == 0) now.objectCompressedSize = owedRecord.objectCompressedSize;
        }
        if (it->second.downloadAskedIn == connection) continue;  // asked for by another fetch, on its way
        it->second.downloadAskedIn = connection;
        // What the log says of an earlier run's picture may be less than its record here knows (the cache's record
        // it was completed from): it learns what identifies it, so that whichever body holds it next tells it.
        const bool identityChanged = owedIdentityOf(now) != owedIdentityOf(owedRecord) || it->second.earlier;
        it->second.record = now;
        it->second.readIn = connection;
        if (identityChanged) identifyOwedLocked(it->second);
        fetched = now;
      }
      postRecord(kDownloadImageInBackgroundNotification, fetched);
    }
    sayWaitingForTheirCard(std::move(waiting));
    if (unanswered) retryMissedImages(connection, attempt + 1);
    return PTP_RC_OK;
  });
}

// --- the images still owed, on disk ---

namespace {

std::string nameOf(const PtpObjectInfoStruct& record) { return object_record::fileNameOf(record); }

// A picture into a camera's list of what it owes, with what identifies it.
void putOwed(OwedPictures* owed, const PtpObjectInfoStruct& record, const OwedIdentity& identity) {
  if (record.objectId == kObjectIdByName) {
    if (!lists(owed->fileNames, nameOf(record))) owed->fileNames.push_back(nameOf(record));
    owed->nameIdentities[nameOf(record)] = identity;
  } else {
    if (!lists(owed->handles, record.objectId)) owed->handles.push_back(record.objectId);
    owed->handleIdentities[record.objectId] = identity;
  }
}

}  // namespace

ImagesWantedLog& CameraController::wantedLogLocked() {
  const std::string path = imagesWantedPath(sessionFilePath());
  if (!mWantedLog || mWantedLog->path() != path) {
    mWantedLog = std::make_unique<ImagesWantedLog>(path);
    // Read before this run adds to it: what earlier runs left owed stays in the log until its camera takes it up.
    const bool owedBefore = !mEarlierWanted.empty() || !mWaiting.empty();
    mEarlierWanted = readOwedByCamera(path);
    mWaiting.clear();
    for (const OwedWaiting& picture : readOwedWaiting(owedWaitingPath(sessionFilePath())))
      mWaiting.push_back({waitingRecord(picture), picture.camera, 0, false, picture.identity.card});
    if (owedBefore || !mEarlierWanted.empty() || !mWaiting.empty()) imagesNotSavedChangedLocked();
  }
  return *mWantedLog;
}

void CameraController::noteWantedLogWrittenLocked(const std::string& error) {
  if (error.empty()) {
    mWantedLogFailureSaid = false;
    mNotNoted.clear();  // the log holds everything owed now
    return;
  }
  platform::systemLogf(platform::LogLevel::Error, "Owed images not written: %s", error.c_str());
  if (mWantedLogFailureSaid || !mWantedLog) return;
  mWantedLogFailureSaid = true;
  sayOwedNotNoted(std::filesystem::path(mWantedLog->path()).parent_path().string(), mWantedLog->lastError());
}

void CameraController::rewriteWantedLogLocked() {
  OwedByCamera all = mEarlierWanted;
  for (const auto& [key, pending] : mPending) {
    if (pending.stage != PendingStage::ImageWanted) continue;
    putOwed(&all[logOwner(pending)], pending.record, owedIdentityOfPending(pending));
  }
  noteWantedLogWrittenLocked(wantedLogLocked().rewriteOwed(all));
}

CameraController::OwedKey CameraController::owedKey(const std::string& camera, const PtpObjectInfoStruct& record) {
  return {camera, record.objectId, record.objectId == kObjectIdByName ? nameOf(record) : std::string()};
}

void CameraController::wantImageLocked(PendingObject& pending) {
  ImagesWantedLog& log = wantedLogLocked();
  // Owed by the camera it came from: the one connected now, unless an earlier run's log named it.
  if (pending.owner.empty()) pending.owner = camSerialNumber();
  // Its record was read from the device in this connection (the log's own record is not: the device may hold
  // another picture under its handle by now), on the card the look found, once it found one. It is on that card, as
  // a picture shown is (the tether-only window asks for images it shows no thumbnail of).
  if (!pending.earlier) {
    pending.readIn = mConnection;
    noteJoinedInLedgerLocked(pending.record);
  }
  if (pending.card == 0 && !pending.earlier && cardKnownNowLocked()) pending.card = mCardInBody;
  const OwedIdentity identity = owedIdentityOfPending(pending);
  // A line after a failed one may continue a line the failure cut short, and be lost with it: noted only once the
  // log is whole again.
  const bool whole = log.lastError() == 0;
  const bool written = pending.record.objectId == kObjectIdByName
                           ? log.add(nameOf(pending.record), logOwner(pending), identity)
                           : log.add(pending.record.objectId, logOwner(pending), identity);
  if (written && whole)
    mNotNoted.erase(owedKey(pending.owner, pending.record));
  else
    mNotNoted.insert(owedKey(pending.owner, pending.record));
  // Found again where it waited for its card: the log holds it now.
  if (written) stopWaitingLocked(pending.record);
  if (log.needsRewrite()) rewriteWantedLogLocked();
}

void CameraController::identifyOwedLocked(const PendingObject& pending) {
  // The card ledger learns it too: a picture shown since its last look tells the card by it.
  cardLedgerLocked().noteIdentity(pending.owner, pending.record);
  ImagesWantedLog& log = wantedLogLocked();
  const OwedIdentity identity = owedIdentityOfPending(pending);
  if (pending.record.objectId == kObjectIdByName)
    log.identify(nameOf(pending.record), logOwner(pending), identity);
  else
    log.identify(pending.record.objectId, logOwner(pending), identity);
  if (log.needsRewrite()) rewriteWantedLogLocked();
}

void CameraController::learnOwedMarks() {
  // Begun from the main queue: a worker (a download that asked for its picture) would wait for the main thread to
  // queue the look, and a download never waits for it.
  if (!platform::isMainThread()) {
    platform::mainQueue().async([this] { learnOwedMarks(); });
    return;
  }
  std::vector<PtpObjectInfoStruct> unmarked;
  uint64_t connection;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
    for (auto& [key, pending] : mPending) {
      if (pending.stage != PendingStage::ImageWanted || pending.record.contentMark != 0 ||
          pending.readIn != connection || pending.markAskedIn == connection)
        continue;
      pending.markAskedIn = connection;
      unmarked.push_back(pending.record);
    }
  }
  if (unmarked.empty()) return;
  runQuietly([this, unmarked = std::move(unmarked), connection]() mutable -> int32_t {
    const auto stillOwed = [this, connection](const PtpObjectInfoStruct& record) {
      auto it = mPending.find(objectKey(record));
      return mConnection == connection && it != mPending.end() && it->second.stage == PendingStage::ImageWanted &&
                     it->second.record.contentMark == 0 && objCacheSameObject(it->second.record, record)
                 ? it
                 : mPending.end();
    };
    for (PtpObjectInfoStruct& record : unmarked) {
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        if (mConnection != connection) return PTP_RC_OK;  // the next connection's device may hold another picture
        if (stillOwed(record) == mPending.end()) continue;  // landed (or marked) meanwhile
      }
      // Not given: the picture stays of unknown identity, fetched as what its handle or name holds then.
      if (!learnObjectMark(&record)) continue;
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        auto it = stillOwed(record);
        if (it == mPending.end()) continue;
        it->second.record.contentMark = record.contentMark;
        identifyOwedLocked(it->second);
      }
      // The cache keeps it too: a later picture of its handle, name and size is told from it by any claim.
      objCacheNoteContentMark(&record, record.contentMark);
    }
    return PTP_RC_OK;
  });
}

void CameraController::erasePendingLocked(std::map<std::string, PendingObject>::iterator it) {
  if (it->second.overdue) imagesNotSavedChangedLocked();
  if (it->second.stage == PendingStage::ImageWanted) {
    ImagesWantedLog& log = wantedLogLocked();
    const PtpObjectInfoStruct& record = it->second.record;
    mNotNoted.erase(owedKey(it->second.owner, record));
    if (record.objectId == kObjectIdByName)
      log.remove(nameOf(record), logOwner(it->second));
    else
      log.remove(record.objectId, logOwner(it->second));
    mPending.erase(it);
    if (log.needsRewrite()) rewriteWantedLogLocked();
    return;
  }
  mPending.erase(it);
}

void CameraController::parkOwedLocked(const PendingObject& pending) {
  putOwed(&mEarlierWanted[logOwner(pending)], pending.record, owedIdentityOfPending(pending));
}

OwedIdentity CameraController::owedIdentityOfPending(const PendingObject& pending) {
  OwedIdentity identity = owedIdentityOf(pending.record);
  identity.card = pending.card;
  return identity;
}

void CameraController::keepOwedOfOtherCamerasLocked(const std::string& camera) {
  wantedLogLocked();
  for (auto it = mPending.begin(); it != mPending.end();) {
    PendingObject& pending = it->second;
    // Another camera's, or, with a camera that tells no serial number, any camera's: nothing tells that the one
    // connected is theirs, and their handles and names here may be other pictures.
    if (pending.stage == PendingStage::ImageWanted && pending.owner != camera) {
      // The log holds it under its camera already: it waits there, and in memory, for that camera.
      parkOwedLocked(pending);
      it = mPending.erase(it);
      imagesNotSavedChangedLocked();
    } else {
      ++it;
    }
  }
}

size_t CameraController::owedImageCount() { return owedImages().total; }

CameraController::OwedImages CameraController::owedImages() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  // What earlier runs left owed counts from the start, before any camera has connected.
  wantedLogLocked();
  // Each picture once per camera that owes it, whether it waits in the log or is pending; whether the folder refused
  // its name, as its latest failed write said.
  std::map<OwedKey, bool> owed;
  for (const auto& [camera, earlier] : mEarlierWanted) {
    for (uint32_t h : earlier.handles) owed.emplace(OwedKey{camera, h, std::string()}, false);
    for (const std::string& n : earlier.fileNames) owed.emplace(OwedKey{camera, kObjectIdByName, n}, false);
  }
  // Each picture waiting for its card: another picture from it (another card's, under its handle or name).
  const size_t waiting = mWaiting.size();
  for (const auto& [key, pending] : mPending) {
    // An earlier run's picture found on the card before it was taken up is owed as the log holds it, though its
    // image is asked for only once it is shown.
    if (pending.stage != PendingStage::ImageWanted && !pending.overdue) continue;
    const bool nameRefused = pending.notSaved && pending.notSaved->error != 0 &&
                             !writeFailureClearsByWaiting(writeFailureCause(pending.notSaved->error));
    owed[owedKey(pending.owner, pending.record)] |= nameRefused;
  }
  OwedImages counts;
  counts.total = owed.size() + waiting;
  for (const auto& [key, nameRefused] : owed) {
    if (mNotNoted.count(key))
      ++counts.notNoted;
    else if (nameRefused)
      ++counts.nameRefused;
  }
  return counts;
}

void CameraController::takeUpEarlierWanted(bool unattributedToo) {
  const std::string camera = camSerialNumber();
  // Of what no camera in particular owes, what its line identifies (its first bytes' mark) is taken up by any camera:
  // it is fetched from the body that holds it, as itself, and waits for its card on every other. What nothing
  // identifies is taken up only by a camera that carries the stored session on (`unattributedToo`), whose it most
  // likely is: fetched as what that camera holds under its handle or name.
  const auto takesUp = [&](const std::string& owner, const OwedIdentity* identity) {
    if (owner == camera) return true;
    if (!owner.empty()) return false;
    return unattributedToo || (identity != nullptr && identity->mark != 0);
  };
  OwedByCamera earlier;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    wantedLogLocked();
    keepOwedOfOtherCamerasLocked(camera);
    // A camera that tells no serial number takes up only what no camera in particular owes: another camera's
    // handles and names on it are other pictures, and that camera's entries wait for it.
    for (const auto& [owner, owed] : mEarlierWanted) {
      OwedPictures taken;
      for (uint32_t h : owed.handles) {
        const auto identity = owed.handleIdentities.find(h);
        const OwedIdentity* told = identity == owed.handleIdentities.end() ? nullptr : &identity->second;
        if (!takesUp(owner, told)) continue;
        taken.handles.push_back(h);
        if (told) taken.handleIdentities[h] = *told;
      }
      for (const std::string& n : owed.fileNames) {
        const auto identity = owed.nameIdentities.find(n);
        const OwedIdentity* told = identity == owed.nameIdentities.end() ? nullptr : &identity->second;
        if (!takesUp(owner, told)) continue;
        taken.fileNames.push_back(n);
        if (told) taken.nameIdentities[n] = *told;
      }
      if (!taken.handles.empty() || !taken.fileNames.empty()) earlier[owner] = std::move(taken);
    }
  }
  if (earlier.empty()) return;
  // Each with its record as the log identifies it and the cache keeps it, where it does (the download then needs
  // no further question), read before the monitor is taken: the cache's lock is never taken inside it.
  struct TakenUp {
    PtpObjectInfoStruct record;
    std::string owner;   // the log's camera ("": none in particular)
    uint64_t card = 0;
  };
  std::vector<TakenUp> owed;
  for (const auto& [owner, list] : earlier)
    for (const OwedRecord& o : recordsOwed(list)) owed.push_back({withCachedRecord(o.record), owner, o.card});
  std::vector<WaitingPicture> waiting;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    // Dropped or taken up meanwhile: each taken is still where it was.
    for (const auto& [owner, list] : earlier) {
      auto now = mEarlierWanted.find(owner);
      if (now == mEarlierWanted.end()) return;
      for (uint32_t h : list.handles)
        if (!lists(now->second.handles, h)) return;
      for (const std::string& n : list.fileNames)
        if (!lists(now->second.fileNames, n)) return;
    }
    for (const auto& [owner, list] : earlier) {
      OwedPictures& left = mEarlierWanted[owner];
      for (uint32_t h : list.handles) {
        std::erase(left.handles, h);
        left.handleIdentities.erase(h);
      }
      for (const std::string& n : list.fileNames) {
        std::erase(left.fileNames, n);
        left.nameIdentities.erase(n);
      }
      if (left.handles.empty() && left.fileNames.empty()) mEarlierWanted.erase(owner);
    }
    imagesNotSavedChangedLocked();
    for (const TakenUp& up : owed) {
      // Asked for by the next fetch of what is pending, which first looks whether the camera still has it; one
      // remembered in this run already is asked for as it is. What no camera in particular owes is fetched from
      // the camera connected now when it holds it, and stays no camera's in particular (in the log, and when it
      // waits for its card): it may be another body's.
      PendingObject pending{up.record, PendingStage::ImageWanted, 0};
      pending.earlier = true;
      pending.owner = up.owner.empty() ? camera : up.owner;
      pending.unattributed = up.owner.empty();
      pending.card = up.card;
      const auto [it, added] = mPending.emplace(objectKey(up.record), pending);
      // Overdue, as an earlier run owed it, unless another picture holds its handle or name now.
      if (added || objCacheSameObject(it->second.record, up.record)) markOverdueLocked(it->second);
      if (added) continue;
      const auto dropLine = [&] {
        if (up.record.objectId == kObjectIdByName)
          wantedLogLocked().remove(nameOf(up.record), up.owner);
        else
          wantedLogLocked().remove(up.record.objectId, up.owner);
        if (wantedLogLocked().needsRewrite()) rewriteWantedLogLocked();
      };
      if (!objCacheSameObject(it->second.record, up.record)) {
        // Another picture holds its handle or name in this run (found on the card, or owed itself): the owed one is
        // not on the card now, and waits for its card. Its line goes, unless it is the other one's too.
        waitForCardLocked(up.record, up.owner, up.card, &waiting);
        if (logOwner(it->second) != up.owner || it->second.stage != PendingStage::ImageWanted) dropLine();
      } else if (it->second.owner == pending.owner) {
        // The same picture, owed in this run already under the same camera.
        continue;
      } else if (it->second.stage == PendingStage::Announced) {
        // Found on the card first: once its image is wanted it is owed as the log had it.
        it->second.owner = pending.owner;
        it->second.unattributed = pending.unattributed;
      } else {
        // Owed in this run already: its own line stands for it, and the earlier one goes.
        dropLine();
      }
    }
  }
  sayWaitingForTheirCard(std::move(waiting));
}

