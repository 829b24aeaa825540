// Owed pictures whose card is not in their camera now: each waits for that card, counted and marked, and is fetched
// once its camera's card holds it again, as itself, in any later connection; only landing or the user's "Forget"
// takes it out.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/link/device_commands.h"
#include "engine/ptp/standard_operations.h"
#include "engine/store/object_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/system_log.h"
#include "session/camera_controller.h"
#include "session/card_ledger.h"
#include "session/card_file_identity.h"
#include "session/object_record_values.h"
#include "session/owed_pictures_waiting.h"
#include "session/owed_records.h"
#include "session/session_file.h"

using owed_records::owedPictureName;
using owed_records::waitingLine;

namespace {

// One line of the waiting list: the same owner's picture under the same handle or name, and the same object, of the
// same card where both tell theirs. Two cards' pictures of one name whose sizes agree and whose dates and first bytes
// were never read are told apart by their cards alone: taken for one line, the second was never kept, and lost.
bool sameWaitingLine(const std::string& ownerA, const PtpObjectInfoStruct& a, uint64_t cardA, const std::string& ownerB,
                     const PtpObjectInfoStruct& b, uint64_t cardB) {
  return ownerA == ownerB && (cardA == 0 || cardB == 0 || cardA == cardB) &&
         CardLedger::keyOf(a) == CardLedger::keyOf(b) && objCacheSameObject(a, b);
}
template <typename Waiting>
bool sameWaitingLine(const Waiting& a, const Waiting& b) {
  return sameWaitingLine(a.owner, a.record, a.card, b.owner, b.record, b.card);
}

// Whether `found` is the waiting picture `waiting`: under its handle or name, by what both records tell (a date or a
// first bytes' mark that both give, agreeing; what nothing tells apart is never taken for it: another picture of its
// name never settles it); a camera object under another handle (a body may give the card's pictures new ones when it
// comes back) only by its file name and the mark of its first bytes, both told, and its size and date where both tell
// them; or, a waiting picture whose first bytes were never read, by its file name, size and capture date, all three
// told by both and agreeing (name and size alone are never enough).
bool waitingPictureIs(const PtpObjectInfoStruct& waiting, const PtpObjectInfoStruct& found) {
  if ((waiting.objectId == kObjectIdByName) != (found.objectId == kObjectIdByName)) return false;
  if (waiting.objectId == found.objectId) {
    if (!objCacheSameObject(waiting, found)) return false;
    const std::optional<bool> same = CardLedger::samePicture(CardLedger::identityOf(waiting), CardLedger::identityOf(found));
    return same.value_or(false);
  }
  if (waiting.objectId == kObjectIdByName) return false;
  if (waiting.fileName[0] == '\0' || strncasecmp(waiting.fileName, found.fileName, sizeof waiting.fileName) != 0)
    return false;
  if (waiting.contentMark == 0)
    return waiting.objectCompressedSize != 0 && waiting.objectCompressedSize == found.objectCompressedSize &&
           waiting.captureDate != 0 && waiting.captureDate == found.captureDate;
  const auto agree = [](uint64_t a, uint64_t b) { return a == 0 || b == 0 || a == b; };
  return waiting.contentMark == found.contentMark && agree(waiting.objectCompressedSize, found.objectCompressedSize) &&
         agree(waiting.captureDate, found.captureDate);
}

}  // namespace

void CameraController::writeWaitingLocked() {
  std::vector<OwedWaiting> lines;
  for (const WaitingPicture& w : mWaiting) lines.push_back(waitingLine(w.record, w.owner, w.card));
  const std::string error = writeOwedWaiting(owedWaitingPath(sessionFilePath()), lines);
  if (!error.empty()) platform::systemLogf(platform::LogLevel::Error, "Pictures waiting for their card not written: %s",
                                           error.c_str());
}

void CameraController::waitForCardLocked(const PtpObjectInfoStruct& record, const std::string& owner, uint64_t card,
                                         std::vector<WaitingPicture>* toSay) {
  wantedLogLocked();
  // The same picture once (a crash between the two files, or a second look at it).
  const auto same = [&](const WaitingPicture& w) {
    return sameWaitingLine(w.owner, w.record, w.card, owner, record, card);
  };
  if (std::none_of(mWaiting.begin(), mWaiting.end(), same)) {
    WaitingPicture waiting{record, owner, mConnection, false, card};
    // Said when the camera connected now owes it, or no camera in particular does (nothing tells that it is not
    // this one's): another camera's pictures are never said to be missing because this body lacks them.
    if (toSay != nullptr && (owner.empty() || owner == camSerialNumber())) {
      waiting.said = true;
      toSay->push_back(waiting);
    }
    mWaiting.push_back(std::move(waiting));
    // Kept before its line leaves the log: a run that ends between the two has it twice, never nowhere.
    writeWaitingLocked();
  }
  imagesNotSavedChangedLocked();
}

void CameraController::waitForCardLocked(std::map<std::string, PendingObject>::iterator it,
                                         std::vector<WaitingPicture>* toSay) {
  const PtpObjectInfoStruct record = it->second.record;
  const std::string owner = logOwner(it->second);
  waitForCardLocked(record, owner, it->second.card, toSay);
  erasePendingLocked(it);
}

void CameraController::stopWaitingLocked(const PtpObjectInfoStruct& record) {
  const size_t before = mWaiting.size();
  std::erase_if(mWaiting, [&record](const WaitingPicture& w) { return waitingPictureIs(w.record, record); });
  if (mWaiting.size() == before) return;
  writeWaitingLocked();
  imagesNotSavedChangedLocked();
}

void CameraController::sayWaitingForTheirCard(std::vector<WaitingPicture> pictures) {
  if (pictures.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mWaitingToSayLock);
    for (WaitingPicture& w : pictures) {
      const bool held = std::any_of(mWaitingToSay.begin(), mWaitingToSay.end(), [&w](const WaitingPicture& s) {
        return sameWaitingLine(s, w);
      });
      if (!held) mWaitingToSay.push_back(std::move(w));
    }
  }
  platform::mainQueue().async([this] { sayWaitingOnceSettled(); });
}

void CameraController::sayWaitingOnceSettled() {
  if (sessionWorkInFlight() > 0) return;  // the end of that work says them
  std::vector<WaitingPicture> pictures;
  {
    std::lock_guard<std::mutex> lock(mWaitingToSayLock);
    pictures.swap(mWaitingToSay);
  }
  {
    // Only what still waits: one back on its card meanwhile, or forgotten, is not said.
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    std::erase_if(pictures, [this](const WaitingPicture& said) {
      return std::none_of(mWaiting.begin(), mWaiting.end(), [&said](const WaitingPicture& w) {
        return sameWaitingLine(w, said);
      });
    });
  }
  if (pictures.empty()) return;
  // In the order the body took them, whichever work found them first.
  std::stable_sort(pictures.begin(), pictures.end(), [](const WaitingPicture& a, const WaitingPicture& b) {
    return objectKey(a.record) < objectKey(b.record);
  });
  std::vector<std::string> names;
  for (const WaitingPicture& w : pictures) names.push_back(owedPictureName(w.record));
  sayOwedPicturesWaitForTheirCard(names, [this, pictures = std::move(pictures)] { forgetWaiting(pictures); });
}

void CameraController::forgetWaiting(const std::vector<WaitingPicture>& pictures) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  const size_t before = mWaiting.size();
  for (const WaitingPicture& forgotten : pictures)
    std::erase_if(mWaiting, [&forgotten](const WaitingPicture& w) {
      return sameWaitingLine(w, forgotten);
    });
  if (mWaiting.size() == before) return;
  writeWaitingLocked();
  imagesNotSavedChangedLocked();
}

void CameraController::lookForWaitingPictures() {
  const std::string camera = camSerialNumber();
  std::vector<WaitingPicture> due;
  uint64_t connection;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    wantedLogLocked();
    connection = mConnection;
    for (WaitingPicture& w : mWaiting) {
      // Its camera's (a body that tells no serial number cannot be told from another: it holds only what no camera
      // in particular owes), or no camera's in particular (any body may hold it).
      if (w.lookedIn == connection || !(w.owner == camera || w.owner.empty())) continue;
      // One of a known card is looked for once this connection's look at the card has told which card is in the
      // body (the look asks again then), and only when that is its card: no read for a card that is not there.
      if (w.card != 0 && !cardKnownNowLocked()) continue;
      w.lookedIn = connection;
      if (w.card != 0 && w.card != mCardInBody) continue;
      due.push_back(w);
    }
  }
  if (due.empty()) return;
  runQuietly([this, due = std::move(due), connection, camera]() -> int32_t {
    const auto lookAgain = [this, connection](const WaitingPicture& picture) {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      for (WaitingPicture& w : mWaiting)
        if (w.lookedIn == connection && objectKey(w.record) == objectKey(picture.record) &&
            objCacheSameObject(w.record, picture.record))
          w.lookedIn = 0;
    };
    const bool anyHandle = std::any_of(due.begin(), due.end(),
                                       [](const WaitingPicture& w) { return w.record.objectId != kObjectIdByName; });
    const bool anyName = std::any_of(due.begin(), due.end(),
                                     [](const WaitingPicture& w) { return w.record.objectId == kObjectIdByName; });
    std::vector<uint32_t> handles;
    std::vector<std::string> names;
    ResponseCode rc = PTP_RC_OK;
    if (anyHandle) rc = camLoadObjectHandles(&handles);
    if (rc == PTP_RC_OK && anyName) rc = linkListSdCardImages(&names);
    if (rc != PTP_RC_OK) {
      for (const WaitingPicture& w : due) lookAgain(w);
      return rc;
    }
    bool back = false;
    std::vector<WaitingPicture> waitingNow;
    // Its card back: it is owed again (as an earlier run's picture is) as the object `now` the device holds, and
    // fetched by the fetch of what is pending. What is remembered under its handle or name now is not on the card.
    const auto owedAgain = [&](const WaitingPicture& w, PtpObjectInfoStruct now) {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      const auto it = std::find_if(mWaiting.begin(), mWaiting.end(), [&w](const WaitingPicture& m) {
        return sameWaitingLine(m, w);
      });
      if (it == mWaiting.end()) return;  // forgotten meanwhile
      const std::string key = objectKey(now);
      if (auto held = mPending.find(key); held != mPending.end()) {
        if (held->second.stage == PendingStage::Announced && objCacheSameObject(held->second.record, now)) {
          // Announced already, as itself (the body's own look found it first): owed as the waiting list had it once
          // its image is wanted, which takes it off that list; until then the list keeps it.
          held->second.owner = w.owner.empty() ? camera : w.owner;
          held->second.unattributed = w.owner.empty();
          held->second.earlier = true;
          held->second.card = w.card;
          if (held->second.record.contentMark == 0) held->second.record.contentMark = now.contentMark;
          // Found as itself: the waiting line learns what tells it, so that the image wanted takes it off the list.
          if (it->record.contentMark == 0) it->record.contentMark = now.contentMark;
          if (it->record.captureDate == 0) it->record.captureDate = now.captureDate;
          writeWaitingLocked();
          back = true;
          return;
        }
        if (held->second.stage == PendingStage::ImageWanted)
          waitForCardLocked(held, &waitingNow);
        else
          erasePendingLocked(held);
      }
      if (now.contentMark == 0) now.contentMark = w.record.contentMark;
      if (now.objectCompressedSize == 0) now.objectCompressedSize = w.record.objectCompressedSize;
      if (now.captureDate == 0) now.captureDate = w.record.captureDate;
      if (now.fileName[0] == '\0') std::memcpy(now.fileName, w.record.fileName, sizeof now.fileName);
      if (now.fileNameLength == 0) now.fileNameLength = w.record.fileNameLength;
      PendingObject pending{now, PendingStage::ImageWanted, 0};
      pending.earlier = true;
      pending.owner = w.owner.empty() ? camera : w.owner;
      pending.unattributed = w.owner.empty();
      pending.overdue = true;
      pending.card = w.card;
      pending.readIn = connection;
      mWaiting.erase(it);
      wantImageLocked(mPending[key] = pending);
      writeWaitingLocked();
      imagesNotSavedChangedLocked();
      back = true;
    };
    // Camera objects not under their handle (a body that gives each object a handle of its own gives the card's
    // pictures new ones when it comes back): looked for among the camera's objects by what they are.
    std::vector<WaitingPicture> elsewhere;
    for (const WaitingPicture& w : due) {
      const bool byName = w.record.objectId == kObjectIdByName;
      const std::string name = object_record::fileNameOf(w.record);
      const bool listed = byName ? std::find(names.begin(), names.end(), name) != names.end()
                                 : std::find(handles.begin(), handles.end(), w.record.objectId) != handles.end();
      if (!listed) {
        if (!byName) elsewhere.push_back(w);
        continue;  // still away
      }
      PtpObjectInfoStruct now{};
      now.objectId = w.record.objectId;
      bool failed = false;
      if (byName) {
        const std::optional<PtpObjectInfoStruct> file = cardFileRecord(name, &failed);
        if (!file && !failed) continue;  // gone since the listing
        if (file) now = *file;
      }
      bool untold = false;
      CardFileIdentity identity = failed ? CardFileIdentity::Unknown : owedPictureIdentity(w.record, &now, &untold);
      if (identity == CardFileIdentity::Unknown) {
        lookAgain(w);
        continue;
      }
      // Its card back, under its own handle or name: what nothing tells from it is it.
      if (identity == CardFileIdentity::Another && untold && w.card != 0) identity = CardFileIdentity::Same;
      // Only itself: what nothing tells from it (no mark of it, the device gave no first bytes) is another picture
      // at worst, which the body's session fetches as its own if it is; the owed one keeps waiting.
      if (identity == CardFileIdentity::Same) {
        owedAgain(w, now);
      } else if (!byName) {
        elsewhere.push_back(w);
      }
    }
    if (!elsewhere.empty()) {
      for (uint32_t handle : handles) {
        if (elsewhere.empty()) break;
        if (handlePending(handle)) continue;
        PtpObjectInfoStruct found{};
        const ResponseCode read = camGetObjectInfo(handle, &found);
        if (read == PTP_RC_INVALID_OBJECT_HANDLE) continue;
        if (read != PTP_RC_OK) {
          for (const WaitingPicture& w : elsewhere) lookAgain(w);
          break;
        }
        found.objectId = handle;
        for (auto w = elsewhere.begin(); w != elsewhere.end(); ++w) {
          // Its name and capture date, then its first bytes, read under the handle it has now: the picture itself
          // (one whose first bytes were never read: its name, size and date).
          if (w->record.captureDate == 0 || found.captureDate != w->record.captureDate ||
              strncasecmp(found.fileName, w->record.fileName, sizeof found.fileName) != 0)
            continue;
          if (w->record.contentMark != 0 && found.contentMark == 0 && !learnObjectMark(&found)) {
            lookAgain(*w);
            continue;
          }
          if (!waitingPictureIs(w->record, found)) continue;
          owedAgain(*w, found);
          elsewhere.erase(w);
          break;
        }
      }
    }
    sayWaitingForTheirCard(std::move(waitingNow));
    if (back && eventGate()) fetchPendingObjects(1);
    return PTP_RC_OK;
  });
}
