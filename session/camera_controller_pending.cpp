// The objects between their announcement and the save folder: each announced once, remembered while a thumbnail
// or an image it should get is still missing, and fetched again after a dropped link.
#include <algorithm>
#include <cstdio>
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
#include "session/camera_controller.h"
#include "session/card_file_identity.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "session/object_record_values.h"
#include "session/session_file.h"
#include "session/write_failure_notice.h"

namespace {

// The save folder is looked at this often while pictures are owed for a cause that clears by waiting (a stat and a
// statvfs: nothing is downloaded for the look). The wait from room made to the pictures asked for is at most one
// period, however long the folder took nothing.
constexpr std::chrono::milliseconds kSaveFolderLookEvery{2000};
// A cause the look cannot see (the folder passes, the write still fails) is tried again after this many looks,
// doubled after each try that still wrote nothing, up to the most: 6 s, then up to about 5 minutes.
constexpr int kUnsavedLooksFirst = 3;
constexpr int kUnsavedLooksMost = 160;

void postRecord(const char* name, const PtpObjectInfoStruct& record) {
  platform::NotificationCenter::defaultCenter().postNotificationName(
      name, platform::Value::object(std::make_shared<PtpObjectInfoClass>(record)));
}

template <typename T>
bool lists(const std::vector<T>& list, const T& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

bool imageInSaveFolder(const PtpObjectInfoStruct& record) {
  return !objCacheGetImagePath(&record).empty() || !objCacheGetExtractedJpegPath(&record).empty();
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
  sight.remembered = mPending.count(objectKey(record)) != 0;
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
  if (known) {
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
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    const ClaimSight now = claimSightLocked(record);
    if (!before.shown && now.shown) return false;
    if (!lastLook && before.remembered && !now.remembered) return std::nullopt;
    // The session's entry of that name or handle is the known picture, not this one.
    if (!another && containsLocked(record, known ? &cached : nullptr)) return false;
    const std::string key = objectKey(record);
    auto it = mPending.find(key);
    // The same object again; another one under the same handle or name replaces it (the older one is gone).
    if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) {
      if (it != mPending.end()) erasePendingLocked(it);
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
  if (learnt != 0) objCacheNoteContentMark(&record, learnt);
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

void CameraController::objectShown(const PtpObjectInfoStruct& record, bool imageWanted) {
  const bool landed = imageWanted && imageInSaveFolder(record);
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  addObjectToSessionLocked(record);
  auto it = mPending.find(objectKey(record));
  if (it == mPending.end()) return;
  if (imageWanted && !landed) {
    const bool already = it->second.stage == PendingStage::ImageWanted;
    it->second.stage = PendingStage::ImageWanted;
    it->second.record = record;
    if (!already) wantImageLocked(it->second);
  } else {
    erasePendingLocked(it);
  }
}

void CameraController::imageWanted(const PtpObjectInfoStruct& record) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  auto it = mPending.find(objectKey(record));
  if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) return;
  if (it->second.stage == PendingStage::ImageWanted) return;
  it->second.stage = PendingStage::ImageWanted;
  wantImageLocked(it->second);
}

void CameraController::imageLanded(const PtpObjectInfoStruct& record) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  auto it = mPending.find(objectKey(record));
  if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) return;
  // Remembered by nothing else once it leaves the list: a look at the card (the start's, racing this download, or a
  // later try's) took the picture for one the session missed, and announced it and asked for it again. In the
  // session, the cache's record of it tells it from a later picture of its name.
  if (it->second.earlier) addObjectToSessionLocked(record);
  erasePendingLocked(it);
}

void CameraController::imageNotSaved(const PtpObjectInfoStruct& record, const ObjCacheWriteFailure& cause) {
  // A name the folder cannot take stays so however long the timer waits: it is owed, and asked for by the next
  // connection's fetch (or a later file written, for a name taken by now), not on the timer.
  const WriteFailureCause kind = writeFailureCause(cause.error);
  const bool waits = cause.error == 0 || writeFailureClearsByWaiting(kind);
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    const std::string key = objectKey(record);
    auto it = mPending.find(key);
    // Another picture under its handle or name is gone: this one takes its place.
    if (it != mPending.end() && !objCacheSameObject(it->second.record, record)) {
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
    // Asked for in this connection by the tries of unsaved pictures, not by the next fetch of what is pending.
    pending.connection = mConnection;
    pending.unsaved = waits;
    pending.notSaved = cause;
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
  platform::dispatchAfter(engineWait(kSaveFolderLookEvery), [this, generation] { lookAtSaveFolder(generation); });
}

void CameraController::lookAtSaveFolder(uint64_t generation) {
  uint64_t smallest = UINT64_MAX;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (generation != mUnsavedRetryGeneration) return;  // the controller was reset since
    mUnsavedRetryArmed = false;
    for (const auto& [key, pending] : mPending)
      if (pending.unsaved) smallest = std::min<uint64_t>(smallest, pending.record.objectCompressedSize);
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

void CameraController::retryUnsavedImages(uint64_t generation) {
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (generation != mUnsavedRetryGeneration) return;  // the controller was reset since
    bool any = false;
    for (auto& [key, pending] : mPending) {
      if (!pending.unsaved) continue;
      pending.unsaved = false;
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
  retryUnsavedImages(generation);
}

bool CameraController::saveFolderRefusesOwed(const PtpObjectInfoStruct& record) {
  if (objCacheSaveFolderRefusal(record.objectCompressedSize) == 0) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    auto it = mPending.find(objectKey(record));
    if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) return false;
    it->second.unsaved = true;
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
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  std::vector<ImageNotSaved> out;
  for (const auto& [key, pending] : mPending)
    if (pending.notSaved) out.push_back({pending.record, *pending.notSaved});
  return out;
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
  fetchPendingObjects(1);
  // A window that stayed open across a dropped link takes the new session up with no check and no reload. What the
  // pending list holds is fetched above; a picture whose event was in an answer the link cut is in no list, and the
  // camera never tells of it again (its event queue let go of it): only a look at the camera, or the device's card,
  // finds it. Once per connection, whatever else opens the gate again.
  bool resumed;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    resumed = mSessionCheckedIn != 0 && mSessionCheckedIn != mConnection && mResumeLookIn != mConnection;
    if (resumed) mResumeLookIn = mConnection;
  }
  if (resumed) loadMissedImages(1);
}

void CameraController::fetchPendingObjects(int attempt) {
  // What this camera owes from earlier is asked for with the rest, as soon as the camera is ready; another camera's
  // waits for it.
  if (!camSerialNumber().empty()) takeUpEarlierWanted(false);
  auto due = std::make_shared<std::vector<PendingObject>>();
  uint64_t connection;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
    for (auto& [key, pending] : mPending) {
      if (pending.connection == connection) continue;  // asked for in this session already
      pending.connection = connection;
      due->push_back(pending);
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
    if (rc != PTP_RC_OK) {
      // The link failed again: the next session asks once more.
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      for (const PendingObject& p : *due) {
        auto it = mPending.find(objectKey(p.record));
        if (it != mPending.end() && it->second.connection == connection) it->second.connection = 0;
      }
      // A busy camera or a late reply may leave the link up: nothing would ask again before a reconnect.
      retryMissedImages(connection, attempt + 1);
      return rc;
    }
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
          // Not on this camera: owed by another (taken up by a camera that tells no serial number), it goes back
          // to wait for its own.
          const std::string owner = it->second.owner;
          if (it->second.stage == PendingStage::ImageWanted && !owner.empty() && owner != camSerialNumber()) {
            SessionFileContents& owed = mEarlierWanted[owner];
            if (byName) {
              if (!lists(owed.fileNames, name)) owed.fileNames.push_back(name);
            } else if (!lists(owed.handles, p.record.objectId)) {
              owed.handles.push_back(p.record.objectId);
            }
            mPending.erase(it);
            continue;
          }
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
      if (stage == PendingStage::Announced)
        postRecord(announced ? kObjectAskedAgainNotification : kNewObjectNotification, p.record);
      else if (!formatIsMovie(p.record.objectFormat) && !saveFolderRefusesOwed(p.record))
        postRecord(kDownloadImageInBackgroundNotification, p.record);
    }
    return PTP_RC_OK;
  });
}

// --- the images still owed, on disk ---

namespace {

std::string nameOf(const PtpObjectInfoStruct& record) { return object_record::fileNameOf(record); }

}  // namespace

ImagesWantedLog& CameraController::wantedLogLocked() {
  const std::string path = imagesWantedPath(sessionFilePath());
  if (!mWantedLog || mWantedLog->path() != path) {
    mWantedLog = std::make_unique<ImagesWantedLog>(path);
    // Read before this run adds to it: what earlier runs left owed stays in the log until its camera takes it up.
    mEarlierWanted = readOwedByCamera(path);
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
    SessionFileContents& owed = all[pending.owner];
    if (pending.record.objectId == kObjectIdByName) {
      if (!lists(owed.fileNames, nameOf(pending.record))) owed.fileNames.push_back(nameOf(pending.record));
    } else if (!lists(owed.handles, pending.record.objectId)) {
      owed.handles.push_back(pending.record.objectId);
    }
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
  // A line after a failed one may continue a line the failure cut short, and be lost with it: noted only once the
  // log is whole again.
  const bool whole = log.lastError() == 0;
  const bool written = pending.record.objectId == kObjectIdByName ? log.add(nameOf(pending.record), pending.owner)
                                                                  : log.add(pending.record.objectId, pending.owner);
  if (written && whole)
    mNotNoted.erase(owedKey(pending.owner, pending.record));
  else
    mNotNoted.insert(owedKey(pending.owner, pending.record));
  if (log.needsRewrite()) rewriteWantedLogLocked();
}

void CameraController::erasePendingLocked(std::map<std::string, PendingObject>::iterator it) {
  if (it->second.notSaved) imagesNotSavedChangedLocked();
  if (it->second.stage == PendingStage::ImageWanted) {
    ImagesWantedLog& log = wantedLogLocked();
    const PtpObjectInfoStruct& record = it->second.record;
    mNotNoted.erase(owedKey(it->second.owner, record));
    if (record.objectId == kObjectIdByName)
      log.remove(nameOf(record), it->second.owner);
    else
      log.remove(record.objectId, it->second.owner);
    mPending.erase(it);
    if (log.needsRewrite()) rewriteWantedLogLocked();
    return;
  }
  mPending.erase(it);
}

void CameraController::keepOwedOfOtherCamerasLocked(const std::string& camera) {
  // A camera without a serial number cannot be told from another: what is pending stays, as it always did.
  if (camera.empty()) return;
  wantedLogLocked();
  for (auto it = mPending.begin(); it != mPending.end();) {
    PendingObject& pending = it->second;
    if (pending.stage == PendingStage::ImageWanted && pending.owner != camera) {
      // The log holds it under its camera already: it waits there, and in memory, for that camera.
      SessionFileContents& owed = mEarlierWanted[pending.owner];
      if (pending.record.objectId == kObjectIdByName) {
        if (!lists(owed.fileNames, nameOf(pending.record))) owed.fileNames.push_back(nameOf(pending.record));
      } else if (!lists(owed.handles, pending.record.objectId)) {
        owed.handles.push_back(pending.record.objectId);
      }
      it = mPending.erase(it);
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
  for (const auto& [key, pending] : mPending) {
    if (pending.stage != PendingStage::ImageWanted) continue;
    const bool nameRefused = pending.notSaved && pending.notSaved->error != 0 &&
                             !writeFailureClearsByWaiting(writeFailureCause(pending.notSaved->error));
    owed[owedKey(pending.owner, pending.record)] |= nameRefused;
  }
  OwedImages counts;
  counts.total = owed.size();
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
  OwedByCamera earlier;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    wantedLogLocked();
    keepOwedOfOtherCamerasLocked(camera);
    for (const auto& [owner, owed] : mEarlierWanted)
      if (camera.empty() || owner == camera || (unattributedToo && owner.empty())) earlier[owner] = owed;
  }
  if (earlier.empty()) return;
  // Each with its record as the cache keeps it, where it does (the download then needs no further question), read
  // before the monitor is taken: the cache's lock is never taken inside it.
  std::vector<std::pair<PtpObjectInfoStruct, std::string>> owed;
  const auto owe = [&owed](PtpObjectInfoStruct record, const std::string& owner) {
    PtpObjectInfoStruct cached{};
    owed.emplace_back(objCacheCopyObjectInfo(&record, &cached) ? cached : record, owner);
  };
  for (const auto& [owner, list] : earlier) {
    // What no camera in particular owed is this camera's once it carries the stored session on.
    const std::string whose = owner.empty() ? camera : owner;
    for (uint32_t handle : list.handles) {
      PtpObjectInfoStruct record{};
      record.objectId = handle;
      owe(record, whose);
    }
    for (const std::string& name : list.fileNames) {
      if (name.size() >= sizeof(PtpObjectInfoStruct{}.fileName)) continue;
      PtpObjectInfoStruct record{};
      record.objectId = kObjectIdByName;
      std::memcpy(record.fileName, name.data(), name.size());
      record.fileNameLength = static_cast<uint16_t>(name.size() + 1);
      record.objectFormat = fileFormatForName(record.fileName);
      owe(record, whose);
    }
  }
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  for (const auto& [owner, list] : earlier) {
    auto now = mEarlierWanted.find(owner);
    if (now == mEarlierWanted.end() || !(now->second == list)) return;  // dropped or taken up meanwhile
  }
  // They are this run's own now: the log keeps them as such (what no camera owed, as this camera's).
  for (const auto& [owner, list] : earlier) mEarlierWanted.erase(owner);
  for (const auto& [record, owner] : owed) {
    // Asked for by the next fetch of what is pending, which first looks whether the camera still has it; one
    // remembered in this run already is asked for as it is.
    PendingObject pending{record, PendingStage::ImageWanted, 0};
    pending.earlier = true;
    pending.owner = owner;
    const auto [it, added] = mPending.emplace(objectKey(record), pending);
    if (added || it->second.owner == owner) continue;
    if (it->second.stage == PendingStage::Announced) {
      // Found on the card first: once its image is wanted it is owed as the log had it.
      it->second.owner = owner;
    } else {
      // Owed in this run already: its own line stands for it, and the earlier one goes.
      if (record.objectId == kObjectIdByName)
        wantedLogLocked().remove(nameOf(record), owner);
      else
        wantedLogLocked().remove(record.objectId, owner);
      if (wantedLogLocked().needsRewrite()) rewriteWantedLogLocked();
    }
  }
  if (!camera.empty() && earlier.count(std::string())) rewriteWantedLogLocked();
}

void CameraController::dropEarlierWanted() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  wantedLogLocked();
  if (mEarlierWanted.erase(std::string()) == 0) return;
  rewriteWantedLogLocked();
}
