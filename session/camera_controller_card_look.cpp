// The session controller's look at the body's card, by the card ledger: this run's session with each body, its
// tether, what the body announced at the session's opening, the look at every connection and what it claims, and
// the reconnect's missed pictures that land before the stored session is reloaded and before the polls go on.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "engine/link/link.h"
#include "engine/ptp/event_thread.h"
#include "engine/ptp/response_code.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_state.h"
#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"
#include "engine/timing.h"
#include "engine/vendors/dispatch.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
#include "session/card_file_identity.h"
#include "session/card_look_carry.h"
#include "session/notification_names.h"
#include "session/object_record_values.h"
#include "session/picture_fate.h"
#include "session/session_file.h"
#include "session/tether_liveness.h"
#include "session/utilities.h"

namespace {

// How long the reload of a reconnect waits for what was missed to land first, at most, and how often it looks.
constexpr std::chrono::milliseconds kMissedFirstWaitMost{60000};
constexpr std::chrono::milliseconds kMissedFirstLookEvery{50};
// The look at a connection's card waits for a window of the camera's on the screen this long at most, and the event
// thread's polls wait for the look this long once it began (a poll or two: what the body kept while the link was down
// is handed out by the next poll, and a link that drops with it dropped before anything missed was found).
constexpr std::chrono::milliseconds kLookAwaitsWindowMost{1000};
constexpr std::chrono::milliseconds kPollsHeldForTheLook{1000};
// New pictures a look at a device's card reads at most, before it claims them; the next look reads on.
constexpr size_t kCardLookNewReadsMost = 3;
// A look at the card that could not be finished (a busy device, a reply that came late) is tried again: its result.
constexpr int32_t kCardLookFailed = ERROR_GENERAL;
// A ledger file past this size holds more than the ledger keeps (its cards are bounded): it is written anew.
constexpr size_t kLedgerLargestExpected = 16 * 1024 * 1024;
// Folders among a camera's objects (a Canon body lists its card's folders with its pictures).
constexpr uint16_t kFolderFormat = 0x3001;

int64_t hostSeconds(HostTime t) { return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count(); }

bool cardFilesOnly() { return camIsSony() || camIsFuji(); }

// A picture fetched as this run's only because nothing tells it from one taken moments before the session began.
void logFetchedThoughUnsure(const CardLedger::Key& key) {
  platform::systemLogf(platform::LogLevel::Warning,
                       "Shown as taken now, though it may have been taken moments before the session began (on the "
                       "card as the tether opened, dated since only by a clock the body does not tell): %s",
                       key.substr(1).c_str());
}

// What the card in the body lists: its pictures by name (a card of the device's) or by handle, oldest first. One
// exchange of names or handles, however many pictures the card holds; nothing of a picture is read.
ResponseCode listCard(std::vector<CardLedger::Key>* listing) {
  listing->clear();
  if (cardFilesOnly()) {
    ResponseCode listed = PTP_RC_OK;
    const std::vector<std::string> names =
        Utilities::arrayOfSdCardImages(nullptr, &listed).value_or(std::vector<std::string>{});
    // The device answers "no card" when its slot is empty: what the body holds then is nothing, and a card found
    // later went in since (what was taken onto it after this look is this run's). Taken for a failure, the look was
    // tried again until a card was in, and took what was taken onto it meanwhile for what it held.
    if (listed != PTP_RC_OK && listed != ERROR_CANCELLED) return listed;
    for (const std::string& name : names) listing->push_back("@" + name);
    return PTP_RC_OK;
  }
  std::vector<uint32_t> handles;
  const ResponseCode listed = camLoadObjectHandles(&handles);
  if (listed != PTP_RC_OK) return listed;
  // Handles are given in the order the pictures came.
  std::sort(handles.begin(), handles.end());
  for (uint32_t h : handles) listing->push_back("#" + std::to_string(h));
  return PTP_RC_OK;
}

// The card at a tether's boundary: what it lists, and what the body holds that the device has not copied onto it yet (a
// body that hands its pictures to the device's card, at the program's next look: each stays among its objects until
// then, under the name it gets on the card). Those were taken before the boundary as much as the card's: left out, a
// picture taken while no program ran, copied once the program was back, passed for one taken since the tether opened,
// and one taken just before a quit for one taken after it.
ResponseCode listCardAtBoundary(std::vector<CardLedger::Key>* listing) {
  if (const ResponseCode listed = listCard(listing); listed != PTP_RC_OK) return listed;
  if (!camIsFuji()) return PTP_RC_OK;
  std::vector<uint32_t> handles;
  if (const ResponseCode listed = camLoadObjectHandles(&handles); listed != PTP_RC_OK) return listed;
  const std::set<CardLedger::Key> onCard(listing->begin(), listing->end());
  for (uint32_t h : handles) {
    PtpObjectInfoStruct record{};
    if (const ResponseCode rc = camGetObjectInfo(h, &record); rc == PTP_RC_INVALID_OBJECT_HANDLE) {
      continue;  // copied meanwhile: the card lists it now, or the next listing does
    } else if (rc != PTP_RC_OK) {
      return rc;
    }
    const std::string name = object_record::fileNameOf(record);
    if (!name.empty() && !onCard.count("@" + name)) listing->push_back("@" + name);
  }
  return PTP_RC_OK;
}

// The picture under a ledger key as the device has it now; with `mark`, its first bytes' mark too (and a card file's
// date, which they tell). A device that keeps the first bytes to itself with the link up leaves the picture told by
// its record alone; with the link gone the look ends.
CardLedger::ReadResult readOnDevice(const CardLedger::Key& key, bool mark, PtpObjectInfoStruct* out) {
  using R = CardLedger::ReadResult;
  const PtpObjectInfoStruct where = CardLedger::recordOf(key);
  if (where.objectId == kObjectIdByName) {
    bool failed = false;
    const std::optional<PtpObjectInfoStruct> file = cardFileRecord(object_record::fileNameOf(where), &failed);
    if (failed) return R::Failed;
    if (!file) return R::Gone;
    *out = *file;
  } else {
    PtpObjectInfoStruct record{};
    const ResponseCode rc = camGetObjectInfo(where.objectId, &record);
    if (rc == PTP_RC_INVALID_OBJECT_HANDLE) return R::Gone;
    if (rc != PTP_RC_OK) return R::Failed;
    record.objectId = where.objectId;
    *out = record;
    if (record.objectFormat == kFolderFormat) return R::NotAPicture;
  }
  if (mark && out->contentMark == 0 && !learnObjectMark(out) && (!linkIsConnected() || linkIsBroken()))
    return R::Failed;
  return R::Ok;
}

}  // namespace

// --- this run's session with each body ---

std::optional<uint64_t> CameraController::beginRunSession() {
  const std::string camera = camSerialNumber();
  const HostTime now = tether_liveness::now();
  bool first = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    first = mRunSessions.find(camera) == nullptr;
    mRunSessions.begin(camera, now, mConnection);
  }
  // The body's clock, where it tells it, as the session begins: what it announced as it opened is judged by it. A
  // reconnect's opening polls nothing (see openingPollHeld); its look at the card reads the clock.
  if (first) readBodyClock(camera);
  uint64_t connection = 0;
  bool opens = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
    // A tether that opens now (none was open with the body) has its card listed as it opens: the boundary what
    // appears on the card is judged by until a look finds the card.
    const CardLedger::Camera* known = cardLedgerLocked().camera(camera);
    opens = known == nullptr || !known->open;
    if (opens) mOpenListings.erase(camera);
    // Tethered from now on: a lost link, another body, a quit while reconnecting leave it so.
    cardLedgerLocked().noteSessionOpen(camera, hostSeconds(now));
    noteLedgerCameraLocked(camera);
    // Its sign of life on disk every few seconds, connected or reconnecting, until no tether is open.
    tetherHeartbeat().start([this] {
      int handle = -1;
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        CardLedger& ledger = cardLedgerLocked();
        const int64_t alive = hostSeconds(tether_liveness::now());
        const std::vector<std::string> open = ledger.noteAlive(alive);
        if (open.empty()) return false;
        if (!mCardLedgerFile->note(formatAlive(open, alive)) || mCardLedgerFile->needsRewrite())
          writeCardLedgerLocked();
        handle = mCardLedgerFile->duplicateHandle();
      }
      // On the disk, not only in the system's cache: a power cut keeps it. Outside the lock: a slow disk holds no one
      // up.
      if (handle >= 0) {
        ::fdatasync(handle);
        ::close(handle);
      }
      return true;
    });
  }
  if (!opens) return std::nullopt;
  return connection;
}

bool CameraController::readBodyClock(const std::string& camera) {
  uint64_t cameraNow = 0;
  if (camReadClock(&cameraNow) != PTP_RC_OK) return false;
  const HostTime at = tether_liveness::now();
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  CameraRunSession* run = mRunSessions.find(camera);
  if (run == nullptr) return false;
  run->noteClockRead(cameraNow, at);
  return true;
}

bool CameraController::runSessionBeganEarlierLocked(const std::string& camera) const {
  const CameraRunSession* run = mRunSessions.find(camera);
  return run != nullptr && run->beganIn() != mConnection;
}

void CameraController::noteAnnouncedPicture(const PtpObjectInfoStruct& record, HostTime announced) {
  const std::string camera = camSerialNumber();
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  CameraRunSession* run = mRunSessions.find(camera);
  if (run == nullptr) return;
  run->notePictureAnnounced(record.captureDate, announced);
  // The ledger keeps it for the next run (a body that tells no clock is known by its pictures only), on disk at once:
  // a run that ends without a word judges what its body took after by it.
  if (!run->clockOffset()) return;
  const CardLedger::Camera* known = cardLedgerLocked().camera(camera);
  if (known != nullptr && known->clockOffset == run->clockOffset()) return;
  cardLedgerLocked().noteClockOffset(camera, *run->clockOffset());
  noteLedgerCameraLocked(camera);
}

bool CameraController::deferredToTheCardLook(PtpObjectInfoStruct& record) {
  const std::string camera = camSerialNumber();
  const CardLedger::Key key = CardLedger::keyOf(record);
  std::optional<int64_t> began, offset;
  bool clockRead = false;  // read from the body in this run, not only estimated from its pictures
  std::optional<OwedIdentity> heldThere;  // what the look found under the key, when it listed the card
  bool looked = false, held = false;
  std::optional<bool> heldAtOpen;  // whether the card held it as the tether opened (none: not listed then)
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    const CameraRunSession* run = mRunSessions.find(camera);
    if (run == nullptr || run->beganIn() != mConnection) return false;
    offset = run->clockOffset();
    clockRead = run->clockRead();
    const CardLedger::Camera* known = cardLedgerLocked().camera(camera);
    if (!offset && known != nullptr) offset = known->clockOffset;
    if (const auto open = mOpenListings.find(camera); open != mOpenListings.end())
      heldAtOpen = open->second.keys.count(key) != 0;
    // Not on the card as the tether opened, and no look since: taken while tethered, shown now.
    if (heldAtOpen == std::optional<bool>(false) && !cardKnownNowLocked()) return false;
    // A body whose clock is not known at all cannot tell a picture it kept from one taken now, unless the listing as
    // the tether opened does: a second copy is better than a lost picture.
    if (!offset && heldAtOpen != std::optional<bool>(true)) {
      if (!heldAtOpen && !cardKnownNowLocked())
        platform::systemLogf(platform::LogLevel::Warning,
                             "Shown as taken now, though nothing tells when it was taken (the card not listed as the "
                             "tether opened, the body's clock not known): %s",
                             key.substr(1).c_str());
      return false;
    }
    began = hostSeconds(run->began());
    looked = cardKnownNowLocked();
    // Held as the tether opened, on a body that tells no clock: only the look judges it, by the body having announced
    // it as the session opened. The look is told so now, before this announcement's own reads (a card file's first
    // bytes, at the link's pace): a look that judged the card during them took it for one the body kept from before.
    if (!offset && !looked) noteAnnouncedAtOpeningLocked(record);

    if (looked && known != nullptr) {
      if (const auto card = known->cards.find(mCardInBody); card != known->cards.end() && card->second.keys.count(key)) {
        held = true;
        if (const auto identity = card->second.identities.find(key); identity != card->second.identities.end())
          heldThere = identity->second;
      }
    }
  }
  // The look listed the card, which did not hold it: taken since. Held it: judged by the look unless its date says
  // it was taken since the session began (the look may have passed by the picture under its key, announced then and
  // on its way: one taken later under that key, a card swapped whose body numbers anew, was never shown).
  if (looked && !held) return false;
  if (const auto pause = announcementBeforeItsReads.load(); pause != nullptr && heldAtOpen == std::optional<bool>(true))
    pause();
  // Its date, and a card file's mark, where the announcement left them out (a camera object's event carries handle,
  // name and size; a card file's first bytes tell both), read once: what they tell is kept with it for its claim.
  if (record.captureDate == 0 && record.objectId != kObjectIdByName) {
    PtpObjectInfoStruct full{};
    if (camGetObjectInfo(record.objectId, &full) == PTP_RC_OK) record.captureDate = full.captureDate;
  } else if (record.objectId == kObjectIdByName && record.contentMark == 0) {
    learnCardFileMark(&record);
  }
  // Taken since the session began, by its date on the body's clock (where the clock is not known, the computer's with
  // a wide margin, as the look judges an announced picture): shown now.
  const auto datedSinceSession = [&] {
    picture_fate::Evidence evidence;
    evidence.date = picture_fate::bodyDate(record.captureDate);
    evidence.clockOffset = offset;
    evidence.clockRead = clockRead;
    evidence.sessionBeganOnBody = *began + offset.value_or(0);
    evidence.heldAtOpen = heldAtOpen;
    evidence.announcedAtOpening = true;
    if (!picture_fate::datedSinceSession(evidence)) return false;
    if (picture_fate::sinceSessionUnsure(evidence)) logFetchedThoughUnsure(key);
    return true;
  };
  // On the card as the tether opened too: taken as the program connected, moments before the card was listed. A clock
  // not known leaves a picture the card held as the tether opened to the look, which knows the card's listing at the
  // last quit too.
  if (offset && datedSinceSession()) return false;
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  if (looked || cardKnownNowLocked()) {
    // The look judged it before it knew of this announcement (it came as the look read the card, or after): taken for
    // a picture the body kept from before, it was left to the setting. Judged now as the look judges an announced one.
    if (!offset && mJudgedUnannouncedIn == mConnection && mJudgedUnannounced.count(key) && datedSinceSession())
      return false;
    // The picture the card held under its key was judged by the look (claimed, or left as one taken while no program
    // was tethered), unless what the look knew of it tells this is another (a name given again).
    if (!looked) return cardLedgerLocked().cardHolds(camera, mCardInBody, key);
    if (!heldThere) return true;
    const std::optional<bool> same = CardLedger::samePicture(*heldThere, CardLedger::identityOf(record));
    // Its first bytes unread (a busy device) where the look read those of the picture it held: nothing tells them
    // apart yet, and its claim does, reading them again while the link stays up. Taken for the held one, a new
    // picture under its name and size was lost.
    if (!same && record.objectId == kObjectIdByName && record.contentMark == 0 && heldThere->mark != 0) return false;
    return same != std::optional<bool>(false);
  }
  noteAnnouncedAtOpeningLocked(record);
  return true;
}

void CameraController::noteAnnouncedAtOpeningLocked(const PtpObjectInfoStruct& record) {
  if (mAtOpeningIn != mConnection) {
    mAnnouncedAtOpening.clear();
    mAtOpeningIn = mConnection;
  }
  // Once per picture, as the most that is known of it (its date and mark, once its announcement read them).
  const CardLedger::Key key = CardLedger::keyOf(record);
  const auto same = [&key](const PtpObjectInfoStruct& r) { return CardLedger::keyOf(r) == key; };
  if (const auto it = std::find_if(mAnnouncedAtOpening.begin(), mAnnouncedAtOpening.end(), same);
      it != mAnnouncedAtOpening.end())
    *it = record;
  else
    mAnnouncedAtOpening.push_back(record);
}

void CameraController::unclaim(const PtpObjectInfoStruct& record) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  auto it = mPending.find(objectKey(record));
  if (it != mPending.end() && it->second.stage == PendingStage::Announced && objCacheSameObject(it->second.record, record))
    erasePendingLocked(it);
}

// --- the ledger ---

CardLedger& CameraController::cardLedgerLocked() {
  const std::string path = cardLedgerPath(sessionFilePath());
  if (!mCardLedgerFile || mCardLedgerFile->path() != path) {
    mCardLedgerFile = std::make_unique<CardLedgerFile>(path);
    CardLedgerRead read = readCardLedgerFile(path);
    // Whatever could be read stands (its open tethers and unclean ends first of all); what could not is said, and the
    // file written whole at the next chance.
    if (read.unreadable || read.skippedLines != 0) {
      platform::systemLogf(platform::LogLevel::Error, "Card ledger %s: %zu damaged lines left out%s", path.c_str(),
                           read.skippedLines, read.unreadable ? ", not read to its end" : "");
      mCardLedgerFile->compactSoon();
    }
    if (read.bytes > kLedgerLargestExpected) {
      platform::systemLogf(platform::LogLevel::Warning, "Card ledger %s: %zu bytes, written anew", path.c_str(),
                           read.bytes);
      mCardLedgerFile->compactSoon();
    }
    mCardLedger.replace(std::move(read.cameras));
  }
  return mCardLedger;
}

void CameraController::writeCardLedgerLocked() {
  cardLedgerLocked();
  const std::string error = mCardLedgerFile->rewrite(mCardLedger);
  if (!error.empty()) platform::systemLogf(platform::LogLevel::Error, "Card ledger not written: %s", error.c_str());
}

void CameraController::noteLedgerCameraLocked(const std::string& camera) {
  CardLedger& ledger = cardLedgerLocked();
  const CardLedger::Camera* state = ledger.camera(camera);
  if (state == nullptr) return;
  if (!mCardLedgerFile->noteCamera(camera, *state) || mCardLedgerFile->needsRewrite()) writeCardLedgerLocked();
}

void CameraController::noteJoinedInLedgerLocked(const PtpObjectInfoStruct& record) {
  const std::string camera = camSerialNumber();
  CardLedger& ledger = cardLedgerLocked();
  // Shown while a look runs, it may come from the card that look finds or from the one it replaces: the next look
  // tells. Taken for the card found before, it went onto that card at the next look, one of another card's pictures
  // there under its key.
  const uint64_t card = cardKnownNowLocked() && mCardLookRunningIn != mConnection ? mCardInBody : 0;
  const int64_t now = hostSeconds(tether_liveness::now());
  const bool another = ledger.noteJoined(camera, record, now, card);
  const bool lookAgain = lookAgainForAWaitedCardLocked(camera, another);
  if (another) {
    // The card was swapped since the look: which card is in the body is not known until the next look.
    if (mCardLookedIn == mConnection) mCardLookedIn = 0;
  }
  const CardLedger::Key key = CardLedger::keyOf(record);
  OwedIdentity identity = CardLedger::identityOf(record);
  identity.card = card;
  // A picture shown is news of the body: on disk with it, the tether's end after a kill is known no earlier than the
  // last picture shown, whenever the beat last came (its body date and the clock estimated from it then agree).
  const CardLedger::Camera* state = ledger.camera(camera);
  const std::string alive = state != nullptr && state->open ? formatAlive({camera}, now) : std::string();
  if (!mCardLedgerFile->noteJoined(camera, key, identity) || !mCardLedgerFile->note(alive) ||
      mCardLedgerFile->needsRewrite())
    writeCardLedgerLocked();
  // A card file's first bytes are read by its claim, and again when it is shown (markShownCardFile).
  if (record.objectId != kObjectIdByName && record.captureDate == 0 && record.contentMark == 0)
    mJoinedToLearn.emplace_back(camera, record);
  if (lookAgain) lookAtCardAgain(mConnection);
}

void CameraController::lookAtCardAgain(uint64_t connection) {
  platform::mainQueue().async([this, connection] {
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      if (mConnection != connection) return;
      // A look running now may have listed the card before it was swapped: one more follows it.
      if (mCardLookRunningIn == connection) {
        mCardLookAgainIn = connection;
        return;
      }
    }
    lookAtCard(1);
  });
}

bool CameraController::lookAgainForAWaitedCardLocked(const std::string& camera, bool swapped) {
  // Nothing announces a card put in or put back with the link up: a picture shown while some of this body's pictures
  // wait for their card may come from that card, put back, or from another card put in since the look (pictures that
  // wait for the very card the look found were found missing from it: the card in the body is another by now); and
  // one shown that is another picture than the card found held under its key tells the card was swapped, which
  // matters while pictures are owed on a known card. The card is looked at again (it reads what is new since the last
  // look, a read or two); once it tells which card is in the body, what is owed and what waits for its card is looked
  // for again. The ledger tells a card put in with the link up from the one seen last by what that one held. Only
  // once this connection's own look began.
  if (mResumeLookIn != mConnection || mLookAwaitsWindowIn == mConnection) return false;
  const auto ours = [&camera](const std::string& owner) { return owner == camera || owner.empty(); };
  if (std::any_of(mWaiting.begin(), mWaiting.end(),
                  [&](const WaitingPicture& w) { return ours(w.owner) && w.card != 0; }))
    return true;
  return swapped && std::any_of(mPending.begin(), mPending.end(), [&](const auto& entry) {
           const PendingObject& p = entry.second;
           return ours(p.owner) && p.card != 0 && p.stage == PendingStage::ImageWanted;
         });
}

void CameraController::learnJoinedIdentities() {
  // Begun from the main queue, as the look for owed pictures' marks is: a worker would wait for it to be queued.
  if (!platform::isMainThread()) {
    platform::mainQueue().async([this] { learnJoinedIdentities(); });
    return;
  }
  std::vector<std::pair<std::string, PtpObjectInfoStruct>> due;
  uint64_t connection;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    due.swap(mJoinedToLearn);
    connection = mConnection;
  }
  if (due.empty()) return;
  runQuietly([this, due = std::move(due), connection]() -> int32_t {
    for (const auto& [camera, joined] : due) {
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        // The next connection's device may hold another picture under its handle or name: not read there.
        if (mConnection != connection || camSerialNumber() != camera) return PTP_RC_OK;
      }
      PtpObjectInfoStruct now{};
      if (camGetObjectInfo(joined.objectId, &now) != PTP_RC_OK) continue;
      now.objectId = joined.objectId;
      // Another picture under its handle by now: nothing of the one shown is learnt.
      if ((joined.objectCompressedSize != 0 && now.objectCompressedSize != joined.objectCompressedSize) ||
          strncmp(now.fileName, joined.fileName, sizeof now.fileName) != 0)
        continue;
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      CardLedger& ledger = cardLedgerLocked();
      ledger.noteIdentity(camera, now);
      if (const CardLedger::Camera* c = ledger.camera(camera))
        for (const auto& [key, identity] : c->joinedSinceLook)
          if (key == CardLedger::keyOf(now)) mCardLedgerFile->noteJoined(camera, key, identity);
    }
    return PTP_RC_OK;
  });
}

void CameraController::noteDeletedInLedgerLocked(const PtpObjectInfoStruct& record) {
  const std::string camera = camSerialNumber();
  cardLedgerLocked().noteDeleted(camera, record);
  if (!mCardLedgerFile->noteDeleted(camera, CardLedger::keyOf(record)) || mCardLedgerFile->needsRewrite())
    writeCardLedgerLocked();
}

void CameraController::endTether(bool programEnds) {
  const std::string camera = camSerialNumber();
  // Connected now: its link up and its events polled. A window that a lost link closed ends no tether: the program
  // reconnects, and what the body takes meanwhile is this run's.
  const bool connected = linkIsConnected() && !linkIsBroken() && camEventThreadRunning();
  const int64_t now = hostSeconds(tether_liveness::now());
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    CardLedger& ledger = cardLedgerLocked();
    if (connected) ledger.noteTetherEnd(camera, true, now);
    // The next tether lists the card again as it opens.
    if (connected) mOpenListings.erase(camera);
    if (programEnds) ledger.noteRunEnd(connected ? camera : std::string(), now);
    // Each camera's state as it stands (the tethers that ended): a line each.
    std::string lines;
    for (const auto& [name, state] : ledger.cameras()) lines += formatCameraState(name, state, false);
    if (!mCardLedgerFile->note(lines) || mCardLedgerFile->needsRewrite()) writeCardLedgerLocked();
  }
  if (!connected) return;
  // The card as the tether ended: what appears on it after this was taken while no program ran. Listed on a worker,
  // its exchange bounded by the link's read time-out: a window closes at once whatever the link does (a download may
  // hold it), and a quit waits a read time-out at most. A listing that comes later still counts, as long as no other
  // tether began since.
  struct Listed {
    std::mutex lock;
    std::condition_variable done;
    bool over = false;
  };
  const auto listed = std::make_shared<Listed>();
  platform::globalQueue().async([this, listed, camera, now] {
    std::vector<CardLedger::Key> keys;
    const auto began = std::chrono::steady_clock::now();
    ResponseCode rc;
    {
      const LinkDeadline bounded(began + engineWait(linkReadTimeout()));
      rc = listCardAtBoundary(&keys);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    if (rc == PTP_RC_OK) {
      platform::systemLogf(platform::LogLevel::Info, "Card listed as the tether ended: %zu pictures in %lld ms",
                           keys.size(), static_cast<long long>(took.count()));
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      if (cardLedgerLocked().noteHeldAtEnd(camera, now, std::set<CardLedger::Key>(keys.begin(), keys.end())))
        noteLedgerCameraLocked(camera);
    } else {
      platform::systemLogf(platform::LogLevel::Warning,
                           "Card not listed as the tether ended (0x%04X): what appears on it is judged by its dates",
                           static_cast<unsigned>(rc));
    }
    std::lock_guard<std::mutex> lock(listed->lock);
    listed->over = true;
    listed->done.notify_all();
  });
  if (!programEnds) return;
  std::unique_lock<std::mutex> wait(listed->lock);
  listed->done.wait_for(wait, engineWait(linkReadTimeout()), [&listed] { return listed->over; });
}

// --- the card as the tether opens ---

void CameraController::listCardAtOpen(uint64_t connection) {
  const std::string camera = camSerialNumber();
  std::vector<CardLedger::Key> listing;
  const auto began = std::chrono::steady_clock::now();
  const ResponseCode listed = listCardAtBoundary(&listing);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  if (connectionEndedLocked(connection) || cardKnownNowLocked()) return;
  if (listed != PTP_RC_OK) {
    // No boundary: the look judges what it finds by the ledger and the body's clock, and fetches where nothing tells.
    platform::systemLogf(platform::LogLevel::Warning,
                         "Card not listed as the tether opens (0x%04X): what appears on it is judged by its dates",
                         static_cast<unsigned>(listed));
    return;
  }
  platform::systemLogf(platform::LogLevel::Info, "Card listed as the tether opens: %zu pictures in %lld ms",
                       listing.size(), static_cast<long long>(took.count()));
  mOpenListings[camera] = OpenListing{std::set<CardLedger::Key>(listing.begin(), listing.end()), false};
}

// --- the look at the card ---

void CameraController::cameraWindowLoaded() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  mCameraWindow = CameraWindow::Loaded;
}

void CameraController::cameraWindowShown(bool shown) {
  uint64_t awaited = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    mCameraWindow = shown ? CameraWindow::Shown : CameraWindow::None;
    // An earlier connection's window that goes late (closed with its lost link, deleted later) leaves the wait of
    // this one's look as it is: the window shown, or the wait's end, begins it.
    if (!shown) return;
    if (mLookAwaitsWindowIn != 0 && mLookAwaitsWindowIn == mConnection) awaited = mLookAwaitsWindowIn;
    mLookAwaitsWindowIn = 0;
    ++mLookWindowWait;
  }
  if (awaited != 0) lookAtCard(1);
}

bool CameraController::cardLookedAtNow() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  return cardKnownNowLocked();
}

void CameraController::lookAtCardOnceShown() {
  uint64_t connection = 0, wait = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
    if (connection != 0 && mCameraWindow == CameraWindow::Loaded) {
      mLookAwaitsWindowIn = connection;
      wait = ++mLookWindowWait;
      // The polls held for the look are held while it waits for the window too.
      if (mPollsHeldIn.load() == connection)
        mPollsHeldUntil = std::chrono::duration_cast<std::chrono::milliseconds>(
                              (std::chrono::steady_clock::now() + engineWait(kLookAwaitsWindowMost) +
                               engineWait(kPollsHeldForTheLook))
                                  .time_since_epoch())
                              .count();
    }
  }
  if (connection == 0) return;
  if (wait == 0) {
    lookAtCard(1);
    return;
  }
  // A window that never paints (hidden at once, a screen that shows nothing) holds no look up for long.
  platform::dispatchAfter(engineWait(kLookAwaitsWindowMost), [this, connection, wait] {
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      if (mLookWindowWait != wait || mLookAwaitsWindowIn != connection || mConnection != connection) return;
      mLookAwaitsWindowIn = 0;
    }
    lookAtCard(1);
  });
}

bool CameraController::owedByAnotherCamera(const std::string& camera, const PtpObjectInfoStruct& record) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  wantedLogLocked();
  const OwedIdentity identity = CardLedger::identityOf(record);
  const auto isIt = [&](const PtpObjectInfoStruct& owed) {
    return objectKey(owed) == objectKey(record) &&
           CardLedger::samePicture(CardLedger::identityOf(owed), identity).value_or(false);
  };
  for (const auto& [owner, list] : mEarlierWanted) {
    if (owner.empty() || owner == camera) continue;
    for (uint32_t h : list.handles)
      if (const auto told = list.handleIdentities.find(h); told != list.handleIdentities.end() &&
                                                             record.objectId == h &&
                                                             CardLedger::samePicture(told->second, identity).value_or(false))
        return true;
    for (const std::string& n : list.fileNames)
      if (const auto told = list.nameIdentities.find(n); told != list.nameIdentities.end() &&
                                                           record.objectId == kObjectIdByName &&
                                                           object_record::fileNameOf(record) == n &&
                                                           CardLedger::samePicture(told->second, identity).value_or(false))
        return true;
  }
  for (const WaitingPicture& w : mWaiting)
    if (!w.owner.empty() && w.owner != camera && isIt(w.record)) return true;
  return false;
}

void CameraController::lookAtCard(int attempt) {
  uint64_t connection;
  bool later = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
    // One look at a time, whichever connection it is for: one asked for while another of this connection runs is
    // that one (which tries again itself when it cannot finish); one of an ended connection still running is let end
    // first, and this one tried again. Two would each take the ledger back from what they began with.
    if (mCardLookRunningIn == connection) return;
    later = mCardLookRunningIn != 0;
    if (!later) mCardLookRunningIn = connection;
  }
  if (later) {
    mCardLedgerLookOwed = connection;
    retryMissedImages(connection, attempt + 1);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (mMissedFirst.connection != connection) mMissedFirst = MissedFirst{connection, false, 0, {}};
    mMissedFirst.lookRuns = true;
    ++mMissedFirst.looks;
    if (mPollsHeldIn.load() == connection)
      mPollsHeldUntil = std::chrono::duration_cast<std::chrono::milliseconds>(
                            (std::chrono::steady_clock::now() + engineWait(kPollsHeldForTheLook)).time_since_epoch())
                            .count();
  }
  mCardLedgerLookOwed = connection;
  runQuietly([this, attempt, connection]() -> int32_t {
    const std::string camera = camSerialNumber();
    // Whichever way it ends, what waits for it (the reload, the held polls) goes on.
    struct Ended {
      CameraController* controller;
      uint64_t connection;
      ~Ended() {
        std::lock_guard<std::recursive_mutex> lock(controller->mSessionHandlesLock);
        MissedFirst& first = controller->mMissedFirst;
        if (first.connection == connection && first.looks > 0 && --first.looks == 0) first.lookRuns = false;
      }
    } ended{this, connection};
    struct Running {
      CameraController* controller;
      uint64_t connection;
      ~Running() {
        std::lock_guard<std::recursive_mutex> lock(controller->mSessionHandlesLock);
        if (controller->mCardLookRunningIn == connection) controller->mCardLookRunningIn = 0;
        // A picture shown while it ran asked for a look of its own.
        if (controller->mCardLookAgainIn != connection) return;
        controller->mCardLookAgainIn = 0;
        if (controller->mConnection == connection) controller->lookAtCardAgain(connection);
      }
    } running{this, connection};
    const auto done = [this, connection] {
      uint64_t owed = connection;
      mCardLedgerLookOwed.compare_exchange_strong(owed, 0);
      return int32_t{PTP_RC_OK};
    };
    // Not finished while the link is up: tried again. The link went, or another camera came: that connection's own
    // look looks for itself.
    const auto failed = [this, connection, attempt](int32_t rc) {
      retryMissedImages(connection, attempt + 1);
      return rc;
    };
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      if (connectionEndedLocked(connection) || mRunSessions.find(camera) == nullptr) return done();
    }
    // The body's clock as it is now, where it tells it (it may have been set since): it only helps, where the ledger
    // cannot tell alone, on a card it does not know. Read here only where this run has not read it yet; else after the
    // listing, where the card turns out to be another (a body may tell its clock through an event poll, and the poll
    // hands out what the body took meanwhile, which this look would rather claim first).
    bool clockRead = false;
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      const CameraRunSession* run = mRunSessions.find(camera);
      clockRead = run != nullptr && run->clockOffset().has_value();
    }
    const bool clockToldNow = !clockRead && readBodyClock(camera);

    std::vector<CardLedger::Key> listing;
    if (const ResponseCode listed = listCard(&listing); listed != PTP_RC_OK) return failed(listed);
    if (const auto pause = lookAfterListing.load(); pause != nullptr) pause();

    CardLedger part;
    CardLedger::Camera before;
    CardLedger::LookInput input;
    std::vector<PtpObjectInfoStruct> announcedMeanwhile;
    input.listing = std::move(listing);
    input.clockToldNow = clockToldNow;
    // A device's card files are read whole where one range holds them: a look reads a few, claims them (their downloads
    // take those bytes) and the next reads on, so that a link that drops every few dozen exchanges lands them a few at
    // a time instead of losing every read of a look it cut.
    if (cardFilesOnly()) input.newReadsMost = kCardLookNewReadsMost;
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      if (connectionEndedLocked(connection)) return done();
      CardLedger& ledger = cardLedgerLocked();
      const CameraRunSession* run = mRunSessions.find(camera);
      input.now = hostSeconds(tether_liveness::now());
      // The body's clock as this run knows it, else as the ledger last knew it; where neither knows it, the
      // computer's stands in for it (and the ledger judges with a wide margin).
      if (run != nullptr && run->clockOffset()) ledger.noteClockOffset(camera, *run->clockOffset());
      if (run != nullptr) {
        const CardLedger::Camera* known = ledger.camera(camera);
        const int64_t offset = known != nullptr && known->clockOffset ? *known->clockOffset : 0;
        input.sessionBeganOnBody = hostSeconds(run->began()) + offset;
        input.sessionBeganNow = run->beganIn() == connection;
        input.clockRead = run->clockRead();
      }
      if (mAtOpeningIn == connection) input.announcedAtOpening = mAnnouncedAtOpening;
      // The card as the tether opened, until a look finds the card: what it did not hold then was taken since.
      if (const auto open = mOpenListings.find(camera); open != mOpenListings.end() && !open->second.lookedSince)
        input.heldAtOpen = open->second.keys;
      // The card seen last alone, as a rule: what is copied under the lock does not grow with the cards kept.
      part = ledger.extract(camera, true);
      if (const CardLedger::Camera* c = part.camera(camera)) before = CardLedger::stateOf(*c);
    }
    // What the cache learnt of the pictures shown since the last look (a download's mark) tells the card by them.
    const auto learnFromCache = [&camera](CardLedger& taken) {
      CardLedger::Camera* c = taken.cameraToLearn(camera);
      if (c == nullptr) return;
      for (auto& [key, identity] : c->joinedSinceLook) {
        if (identity.captureDate != 0 && identity.mark != 0) continue;
        const PtpObjectInfoStruct where = CardLedger::recordOf(key);
        PtpObjectInfoStruct cached{};
        if (!objCacheCopyObjectInfo(&where, &cached)) continue;
        const OwedIdentity told = CardLedger::identityOf(cached);
        if (CardLedger::samePicture(identity, told) == std::optional<bool>(false) ||
            (identity.size != 0 && told.size != identity.size))
          continue;
        if (identity.captureDate == 0) identity.captureDate = told.captureDate;
        if (identity.mark == 0) identity.mark = told.mark;
      }
    };
    learnFromCache(part);
    // What is announced already is on its way: neither judged nor taken for seen (it joins the card once shown). An
    // owed picture under the key is no such thing: the key may hold another picture now.
    const auto onItsWay = [this](const CardLedger::Key& key) {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      const auto it = mPending.find(objectKey(CardLedger::recordOf(key)));
      return it != mPending.end() && it->second.stage == PendingStage::Announced;
    };
    // A picture the ledger knows on one of the camera's cards is read to tell the card by: its mark alone, whatever the
    // card holds (a new one is read whole for its download where one range holds it).
    // A new one a reconnect's look finds, the body took while the link was down: the read of its first bytes is its
    // download, and a session that lives for that read alone lands it.
    const CardLedger::Reader device = [&part, &camera, &input](const CardLedger::Key& key, bool mark,
                                                               PtpObjectInfoStruct* out) {
      bool known = false;
      if (const CardLedger::Camera* c = part.camera(camera))
        for (const auto& [id, card] : c->cards) known = known || card.keys.count(key) != 0;
      std::optional<CardFileMarkOnly> markOnly;
      std::optional<CameraObjectReadWhole> whole;
      if (known)
        markOnly.emplace();
      else if (!input.sessionBeganNow)
        whole.emplace();
      return readOnDevice(key, mark, out);
    };
    // Each picture read once in this look, however often it is judged (with every card the camera met, by the clock
    // as the body tells it now): the passes judge one listing, and a read of the device is the link's likeliest
    // victim. What the last look read before it was cut short counts as read (card_look_carry.h), and what this one
    // reads is left to the next unless this one's verdict is taken in.
    CardLookCarry::Reads readInThisLook = mCardLookCarry.take(camera, input.listing, device);
    struct Carried {
      CardLookCarry& carry;
      const std::string& camera;
      CardLookCarry::Reads& reads;
      bool takenIn = false;
      ~Carried() {
        if (takenIn)
          carry.clear();
        else
          carry.leave(camera, std::move(reads));
      }
    } carried{mCardLookCarry, camera, readInThisLook};
    const CardLedger::Reader readOnce = CardLookCarry::readingOnce(readInThisLook, device);
    CardLedger::LookResult result;
    {
      CardLedger trial = part;
      result = trial.look(camera, input, readOnce, onItsWay);
      if (result.needsAllCards) {
        // Another card than the one seen last: looked at again with every card the camera met.
        {
          std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
          if (connectionEndedLocked(connection)) return done();
          part = cardLedgerLocked().extract(camera);
          if (const CardLedger::Camera* c = part.camera(camera)) before = CardLedger::stateOf(*c);
        }
        learnFromCache(part);
        trial = part;
        result = trial.look(camera, input, readOnce, onItsWay);
      }
      bool again = false;
      // Another card, or pictures on the known one dated before the session (the card went into another body and
      // came back, or the clock was set back since it was read): judged again, by the clock as the body tells it now.
      if (clockRead && (result.cardChanged || result.clockWanted) && readBodyClock(camera)) {
        input.clockToldNow = true;
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        const CameraRunSession* run = mRunSessions.find(camera);
        if (run != nullptr && run->clockOffset()) {
          part.noteClockOffset(camera, *run->clockOffset());
          input.sessionBeganOnBody = hostSeconds(run->began()) + *run->clockOffset();
          again = true;
        }
      }
      if (again)
        result = part.look(camera, input, readOnce, onItsWay);
      else
        part = std::move(trial);
    }
    if (const auto pause = lookBeforeTakenIn.load(); pause != nullptr) pause();
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      // The link went while it looked: the next connection's look looks for itself. Taken now, what this one judged
      // would pass for seen there, and nothing would claim it.
      if (connectionEndedLocked(connection)) return done();
      // What the look changed goes to the file as lines of what changed: a look that found nothing new writes a
      // line or two, however much the ledger holds.
      CardLedger& ledger = cardLedgerLocked();
      std::string lines;
      std::vector<std::pair<CardLedger::Key, OwedIdentity>> joinedBefore;
      if (const CardLedger::Camera* was = ledger.camera(camera)) {
        if (const CardLedger::Camera* looked = part.camera(camera))
          lines = formatCardChanges(camera, was->cards, looked->cards, part.partial());
        joinedBefore = was->joinedSinceLook;
      }
      // The pictures it put on the card now, each judged without an announcement unless the body's was in its input. On
      // the card seen last, listed as the last tether ended cleanly, that listing judged them, announced or not.
      std::vector<CardLedger::Key> judgedNow;
      const bool byListingAtEnd =
          before.gap == CardLedger::TetherEnd::Clean && before.heldAtEnd && result.card == before.current;
      if ((result.complete || result.more) && !byListingAtEnd) {
        const CardLedger::Card* heldBefore = nullptr;
        if (const CardLedger::Camera* was = ledger.camera(camera))
          if (const auto card = was->cards.find(result.card); card != was->cards.end()) heldBefore = &card->second;
        if (const CardLedger::Camera* looked = part.camera(camera))
          if (const auto card = looked->cards.find(result.card); card != looked->cards.end())
            for (const CardLedger::Key& key : card->second.keys)
              if (heldBefore == nullptr || !heldBefore->keys.count(key)) judgedNow.push_back(key);
      }
      ledger.takeLook(camera, std::move(part), before);
      if (mJudgedUnannouncedIn != connection) {
        mJudgedUnannounced.clear();
        mJudgedUnannouncedIn = connection;
      }
      // Only what the card held as the tether opened waits for the look (see deferredToTheCardLook).
      for (const CardLedger::Key& key : judgedNow)
        if (input.heldAtOpen && input.heldAtOpen->count(key) &&
            std::none_of(input.announcedAtOpening.begin(), input.announcedAtOpening.end(),
                         [&key](const PtpObjectInfoStruct& r) { return CardLedger::keyOf(r) == key; }))
          mJudgedUnannounced.insert(key);
      // What it read is in the ledger now, or decided (a look that reads on claimed what it read).
      carried.takenIn = result.complete || result.more;
      // Cards met long ago, or the oldest beyond the ledger's most, are forgotten; never one a picture is owed on.
      wantedLogLocked();
      const auto owes = [this](const std::string& owner, uint64_t card) {
        for (const auto& [key, pending] : mPending)
          if (pending.card == card && pending.owner == owner) return true;
        for (const WaitingPicture& w : mWaiting)
          if (w.card == card && w.owner == owner) return true;
        if (const auto list = mEarlierWanted.find(owner); list != mEarlierWanted.end()) {
          for (const auto& [h, identity] : list->second.handleIdentities)
            if (identity.card == card) return true;
          for (const auto& [n, identity] : list->second.nameIdentities)
            if (identity.card == card) return true;
        }
        return false;
      };
      lines += formatForgotten(ledger.forgetOldCards(input.now, owes));
      if (const CardLedger::Camera* now = ledger.camera(camera))
        lines += formatCameraState(camera, *now, now->joinedSinceLook != joinedBefore);
      if (!mCardLedgerFile->note(lines) || mCardLedgerFile->needsRewrite()) writeCardLedgerLocked();
      if (result.complete) {
        cardFoundLocked(connection, result.card);
        // The card is known from now on by what this look listed and read.
        if (const auto open = mOpenListings.find(camera); open != mOpenListings.end()) open->second.lookedSince = true;
      }
      // What waited for the look goes through the pump's judgement again: what the card held when listed was
      // judged by the look; what it did not hold was taken since, and is announced now.
      if (result.complete && mAtOpeningIn == connection) announcedMeanwhile.swap(mAnnouncedAtOpening);
    }
    // Past the pump's filter of a picture announced twice in a row: each was let through it once already, and is the
    // last announced as a rule.
    for (const PtpObjectInfoStruct& record : announcedMeanwhile) announceReceivedObject(record, tether_liveness::now());

    // Claimed now, whatever the settings, what the body took while this program was tethered to it; what it took (or a
    // card brought) while no program was, only as "LoadMissedImages" says.
    std::vector<PtpObjectInfoStruct> wanted = result.tethered;
    for (const CardLedger::Key& key : result.tetheredUnsure) logFetchedThoughUnsure(key);
    if (platform::defaults().boolForKey("LoadMissedImages"))
      wanted.insert(wanted.end(), result.missed.begin(), result.missed.end());
    // Shown in the order the body took them, as the pump would have shown them.
    std::map<CardLedger::Key, size_t> place;
    for (size_t i = 0; i < input.listing.size(); ++i) place[input.listing[i]] = i;
    std::stable_sort(wanted.begin(), wanted.end(), [&place](const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
      return place[CardLedger::keyOf(a)] < place[CardLedger::keyOf(b)];
    });
    // In the connection that began the session with the body nothing holds its polls: the pump announces what the body
    // announced of these (fresh pictures this look listed), a poll or two from now. The look claims what is left of
    // them then, so that both do not race to announce one picture.
    bool sessionBeganNow = false;
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      const CameraRunSession* run = mRunSessions.find(camera);
      sessionBeganNow = run != nullptr && run->beganIn() == connection;
    }
    if (sessionBeganNow && !wanted.empty()) {
      const uint64_t from = camEventThreadCycles();
      const auto until = std::chrono::steady_clock::now() + engineWait(engine_timing::kEventPollInterval) * 4;
      while (camEventThreadRunning() && camEventThreadCycles() < from + 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(engineWait(kMissedFirstLookEvery));
    }
    if (const auto pause = lookBeforeClaims.load(); pause != nullptr && !wanted.empty()) pause();
    ClaimedObjects claimed{this, {}};
    for (size_t i = 0; i < wanted.size(); ++i) {
      PtpObjectInfoStruct& record = wanted[i];
      bool ended = false;
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        ended = connectionEndedLocked(connection);
      }
      if (ended) {
        // The link went before these were claimed: the ledger forgets those that nothing else holds (neither
        // announced nor owed, nor landed), so that the next connection's look judges them again. Seen and never
        // claimed, they were lost.
        std::vector<PtpObjectInfoStruct> unclaimed;
        for (size_t j = i; j < wanted.size(); ++j)
          if (!landedAsItself(wanted[j])) unclaimed.push_back(wanted[j]);
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        CardLedger& ledger = cardLedgerLocked();  // read again if a restart let it go meanwhile
        std::string lines;
        for (const PtpObjectInfoStruct& r : unclaimed)
          if (mPending.find(objectKey(r)) == mPending.end()) {
            ledger.forgetUnclaimed(camera, result.card, r);
            lines += formatLetGo(camera, result.card, CardLedger::keyOf(r));
          }
        if (!mCardLedgerFile->note(lines) || mCardLedgerFile->needsRewrite()) writeCardLedgerLocked();
        break;
      }
      {
        // A shot taken for the lens's focal length is read and deleted by the pump, never shown.
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        if (record.objectId != kObjectIdByName &&
            (focalLengthShotFlag() || mFocalLengthShots.count(record.objectId) != 0))
          continue;
      }
      // Owed by another camera: fetched when it comes back, never taken for one of this body's. This one's own owed
      // picture (a write that failed) is claimed as any other: where the look took its card for another, the fetch of
      // what is owed leaves it waiting for that card, and this claim lands it.
      if (landedAsItself(record) || owedByAnotherCamera(camera, record)) continue;
      {
        // Owed already as this very picture (its image wanted, a write that failed; a date or a mark both give
        // agree): the fetch of what is pending asks for it, once. Another picture under its handle or name is claimed.
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        auto it = mPending.find(objectKey(record));
        if (it != mPending.end() && it->second.stage == PendingStage::ImageWanted &&
            objCacheSameObject(it->second.record, record) &&
            CardLedger::samePicture(CardLedger::identityOf(it->second.record), CardLedger::identityOf(record))
                .value_or(false))
          continue;
      }
      if (record.objectId == kObjectIdByName) {
        // Claimed here and announced by the fetch of what is pending, as the pick-up's are: what a failure leaves
        // claimed is fetched by the next try or the next connection.
        if (!claimObject(record)) continue;
        objCacheStoreObjectInfo(&record);
        claimed.records.push_back(record);
      } else {
        // What the pump would have done with its announcement: the kind the user does not shoot for stays unshown.
        if (!shouldDownloadThumbnail(&record, object_record::fileNameOf(record), std::string())) continue;
        // Still there (deleted on the body or through the program since it was read, it is no picture to show).
        PtpObjectInfoStruct now{};
        if (camGetObjectInfo(record.objectId, &now) == PTP_RC_INVALID_OBJECT_HANDLE) continue;
        if (!claimObject(record, true, true)) continue;
        storeClaimedCameraObject(record);
        platform::NotificationCenter::defaultCenter().postNotificationName(kNewObjectNotification,
                                                                           object_record::wrap(record));
      }
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      noteMissedFirstLocked(connection, objectKey(record));
    }
    leaveForNextSession(claimed.records);
    claimed.records.clear();
    // What it claimed, and the owed pictures that waited for this look to tell their card, are asked for.
    if (eventGate()) fetchPendingObjects(attempt);
    if (result.more) {
      // The next few, a moment from now (this look has let go by then).
      retryMissedImages(connection, 1);
      return int32_t{kCardLookFailed};
    }
    if (!result.complete) return failed(kCardLookFailed);
    return done();
  });
}

void CameraController::cardFoundLocked(uint64_t connection, uint64_t card) {
  if (connection != mConnection) return;
  mCardLookedIn = connection;
  mCardInBody = card;
  // Which card is in the body is told anew: the pictures waiting for a card are looked for again (those of another
  // card read nothing).
  for (WaitingPicture& w : mWaiting)
    if (w.lookedIn == connection) w.lookedIn = 0;
  // The card an answer to the offer of this connection holds for; a check that waited for it decides now.
  mSessionAnswers.cardFound(camSerialNumber(), connection, card);
  if (mSessionAnswers.checkAwaitedCardIn(connection)) {
    platform::mainQueue().async([this, connection, card] { offerOrApplyHeldAnswer(connection, card); });
  }
  // Announced or read in this connection: on this card.
  for (auto& [key, pending] : mPending) {
    if (pending.card != 0) continue;
    const bool announcedNow = pending.stage == PendingStage::Announced && pending.connection == connection;
    const bool owedNow = pending.stage == PendingStage::ImageWanted && !pending.earlier && pending.readIn == connection;
    if (!announcedNow && !owedNow) continue;
    pending.card = card;
    if (owedNow) identifyOwedLocked(pending);
  }
}

// --- what a reconnect missed, first ---

void CameraController::noteMissedFirstLocked(uint64_t connection, const std::string& key) {
  // Work of an ended connection says nothing of this one's.
  if (connection != mConnection) return;
  if (mMissedFirst.connection != connection) mMissedFirst = MissedFirst{connection, false, 0, {}};
  mMissedFirst.asked.insert(key);
}

bool CameraController::missedFirstSettled(uint64_t connection) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  if (mConnection != connection || mMissedFirst.connection != connection) return true;
  if (mMissedFirst.lookRuns) return false;
  // Each asked for is shown, and landed or owed to a folder that did not take it (or forgotten, or deleted).
  for (const std::string& key : mMissedFirst.asked) {
    const auto it = mPending.find(key);
    if (it == mPending.end()) continue;
    const PendingObject& p = it->second;
    if (p.stage == PendingStage::Announced) return false;
    if (!p.unsaved && !p.overdue) return false;
  }
  return true;
}

void CameraController::awaitMissedFirst(uint64_t connection) {
  const auto deadline = std::chrono::steady_clock::now() + engineWait(kMissedFirstWaitMost);
  while (!missedFirstSettled(connection) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(engineWait(kMissedFirstLookEvery));
}

ResponseCode CameraController::pollEventsOnceMissedLanded(HeapBlock* data, uint8_t flag) {
  CameraController& c = instance();
  if (c.openingPollHeld()) {
    if (data != nullptr) data->reset();
    return ERROR_BUSY;
  }
  // Only the event thread's own polls wait: a setting's confirmation and a clock read poll for what they need now.
  const uint64_t held = c.mPollsHeldIn.load();
  if (held != 0 && camIsEventThread()) {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    bool looking = false;
    {
      std::lock_guard<std::recursive_mutex> lock(c.mSessionHandlesLock);
      looking = c.mConnection == held && c.mMissedFirst.connection == held && c.mMissedFirst.lookRuns;
    }
    if (now < c.mPollsHeldUntil.load() && looking) {
      // Nothing polled yet: the body keeps its announcements until the poll that follows.
      if (data != nullptr) data->reset();
      return ERROR_BUSY;
    }
    uint64_t expected = held;
    c.mPollsHeldIn.compare_exchange_strong(expected, 0);
  }
  return linkPollEvents(data, flag);
}
