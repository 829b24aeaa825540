// The session controller's session: the check at window opening, the reload, the pick-up of images taken while
// away, forgetting, and the membership that the event pump asks about.
#include <strings.h>

#include <QString>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_set>

#include "engine/link/device_commands.h"
#include "engine/link/link.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_state.h"
#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"
#include "engine/timing.h"
#include "engine/vendors/dispatch.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
#include "session/card_file_identity.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "session/session_file.h"
#include "session/object_record_values.h"
#include "session/utilities.h"
#include "widgets/jw_alert.h"

namespace {

using platform::defaults;

// Under six hours between the last object and now counts as the same session.
constexpr int64_t kSessionMaxAgeSeconds = 21599;
constexpr int32_t kReloadFailed = ERROR_GENERAL;
constexpr uint16_t kAssociationFormat = 0x3001;

using object_record::fileNameOf;
bool namesOnly() { return camIsSony() || camIsFuji(); }

using object_record::wrap;

using platform::postNotification;

// Seconds between now and the date, or none when they lie further apart than a signed 32-bit count holds (a
// value that would wrap round to a small age).
bool withinSessionAge(platform::Date last) {
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - last).count();
  if (seconds > std::numeric_limits<int32_t>::max() || seconds < -int64_t{std::numeric_limits<int32_t>::max()})
    return false;
  return (seconds < 0 ? -seconds : seconds) <= kSessionMaxAgeSeconds;
}

// Refreshes a camera object's record; the result as the reload counts it: 1 loaded, 0 skipped, -1 failure. A stored
// picture shown again is read from the cache where it knows the handle; a picture looked for as one the session
// lacks is read from the camera (`fromCamera`): the cache's record of its handle may be another picture's (a card
// swapped, its handles begun again), and a new picture read as that one was taken for it and never fetched.
int refreshForReload(uint32_t handle, PtpObjectInfoStruct* record, bool fromCamera = false) {
  *record = PtpObjectInfoStruct{};
  record->objectId = handle;
  // Read from the camera, it is not stored: what the cache knows of the handle is decided about by the claim.
  const uint16_t rc = fromCamera ? camGetObjectInfo(handle, record) : Utilities::getObjectInfo(record);
  record->objectId = handle;
  if (rc == PTP_RC_OK) return 1;
  if (rc == PTP_RC_INVALID_OBJECT_HANDLE) return 0;
  return -1;
}

std::atomic<int>& workInFlight() {
  static std::atomic<int> count{0};
  return count;
}

// Tries of the pick-up in one connection after a failed reload or pick-up. Past them, pictures still waiting to be
// asked for keep the tries going, as long as the link is up: each wait is longer, up to the last of these.
constexpr int kMissedImagesRetries = 4;
constexpr std::chrono::milliseconds kMissedImagesRetryAfter{1000};

// The connection a try is scheduled for (0: none). Failures of the pick-up and of the fetch each ask for one; the
// try fetches and picks up both, so one at a time is enough, and chains that each asked again would multiply.
std::atomic<uint64_t>& retryScheduledFor() {
  static std::atomic<uint64_t> connection{0};
  return connection;
}

// The reload and the pick-up: one titled block; a result other than 0x2001 runs `failed`, and is said in an alert
// when `sayFailure` agrees (once per connection: the reload and every try after it fail alike while a device stays
// busy, and each alert was a modal session of its own, one after the other).
void runLoadingSession(CommandBlock::Block work, std::function<void()> failed, std::function<bool()> sayFailure) {
  CommandBlockArray commands;
  commands.emplace_back(std::move(work), platform::localizedString("LoadingSession"));
  ++workInFlight();
  Command::runCommands(std::move(commands), [failed = std::move(failed), sayFailure = std::move(sayFailure)](int32_t result) {
    if (result != PTP_RC_OK) {
      if (sayFailure && sayFailure())
        Utilities::showErrorMessageWithoutWaiting(platform::localizedString("LoadSessionFailure"));
      if (failed) failed();
    }
    if (--workInFlight() == 0) CameraController::instance().sayWaitingOnceSettled();
  });
}

}  // namespace

int CameraController::sessionWorkInFlight() { return workInFlight(); }

void CameraController::runQuietly(CommandBlock::Block work) {
  CommandBlockArray commands;
  commands.emplace_back(std::move(work), std::nullopt);
  ++workInFlight();
  // Without an overlay, and failures unsaid: what the work leaves undone stays for the next session.
  Command::runCommandsInView(
      std::move(commands), [](int32_t) { if (--workInFlight() == 0) instance().sayWaitingOnceSettled(); }, nullptr);
}

std::optional<std::vector<uint32_t>> CameraController::sessionHandles() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  return mSessionHandles;
}

std::optional<std::vector<std::string>> CameraController::sessionFileNames() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  return mSessionFileNames;
}

void CameraController::writeSessionFileLocked() {
  SessionFileContents contents;
  if (mSessionHandles) contents.handles = *mSessionHandles;
  if (mSessionFileNames) contents.fileNames = *mSessionFileNames;
  const std::string error = writeSessionFile(sessionFilePath(), contents);
  if (!error.empty()) platform::systemLogf(platform::LogLevel::Error, "Session file not written: %s", error.c_str());
  mSessionJournalLines = 0;
}

void CameraController::keepSessionEntryLocked(const SessionFileContents& added) {
  // The journal keeps a long shoot from rewriting the whole list per picture; now and then the list takes it in.
  // The first entry creates the list itself, so that the file is there for the next check.
  std::error_code ec;
  if (mSessionJournalLines >= kSessionJournalMax || !std::filesystem::exists(sessionFilePath(), ec)) {
    writeSessionFileLocked();
    return;
  }
  const std::string error = appendToSessionFile(sessionFilePath(), added);
  if (error.empty()) {
    ++mSessionJournalLines;
    return;
  }
  platform::systemLogf(platform::LogLevel::Warning, "Session file journal not written (%s); written whole", error.c_str());
  writeSessionFileLocked();
}

// --- the check ---

namespace {

// Whether the stored session is this camera's and recent enough to carry on; `stored` says whether there is a
// stored session at all. This camera and now are kept before any question is asked: the reload alert waits for its
// answer, and they reach the file from the settings' own writer meanwhile, so the window never waits for the disk.
bool storedSessionCarriesOn(const std::string& cameraId, bool* stored) {
  std::error_code ec;
  const std::string path = sessionFilePath();
  *stored = !path.empty() && std::filesystem::exists(path, ec);
  const bool same = *stored && defaults().stringForKey("LastSessionCameraId") == cameraId &&
                    withinSessionAge(defaults().dateForKey("LastSessionTime"));
  defaults().setString(cameraId, "LastSessionCameraId");
  defaults().setDate(std::chrono::system_clock::now(), "LastSessionTime");
  return same;
}

}  // namespace

void CameraController::checkSession() {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([this] { checkSession(); });
    return;
  }
  noteSessionChecked();
  const std::string cameraId = camSerialNumber();
  if (cameraId.empty()) return;

  bool stored = false;
  const bool same = storedSessionCarriesOn(cameraId, &stored);
  // What this camera still owes (from an earlier run, or from before another camera's session) is asked for once
  // it is ready, whatever the offer's answer, and while the offer is still up: it is this camera's, however old.
  runQuietly([this]() -> int32_t {
    takeUpEarlierWanted(false);
    if (eventGate()) fetchPendingObjects(1);
    return PTP_RC_OK;
  });
  if (!same) {
    // Another camera's stored session, or one too old: forgotten, and with it what the offer still up asks about.
    withdrawSessionOffer();
    clearSession();
    return;
  }
  // Where this run's session with the camera began is kept by its run session (begun at the session start), whatever
  // becomes of the offer: what it takes from now on is fetched either way, and what it took while away stays with
  // "LoadMissedImages".
  if (defaults().boolForKey("AutoReloadSession")) {
    loadPreviousSession();
    return;
  }
  // Still up from an earlier connection of this run (the link dropped before the user answered): its answer is this
  // connection's.
  if (mSessionQuestion && mSessionQuestionCamera == cameraId) return;
  closeSessionQuestion();
  std::optional<SessionOfferAnswers::Answer> givenWhileAway;
  bool answered = false, cardKnown = false;
  uint64_t connection = 0, card = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
    givenWhileAway = mSessionAnswers.takeAnsweredWhileAway(cameraId);
    answered = mSessionAnswers.answeredFor(cameraId);
    cardKnown = cardKnownNowLocked();
    card = mCardInBody;
    // Answered for a card of this camera: which card is in the body now is told by this connection's look. Until
    // then the stored session stays as it is, neither reloaded onto a card it may not be of nor forgotten; what is
    // owed, and what the body takes meanwhile, is fetched whatever the answer.
    mSessionAnswers.checkAwaitsCardIn(!givenWhileAway && answered && !cardKnown ? connection : 0);
  }
  if (givenWhileAway) applySessionAnswer(cameraId, *givenWhileAway);
  else if (!answered) askToLoadPreviousSession();
  else if (cardKnown) offerOrApplyHeldAnswer(connection, card);
}

void CameraController::applySessionAnswer(const std::string& camera, SessionOfferAnswers::Answer answer) {
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    mSessionAnswers.answered(camera, mConnection, answer,
                             cardKnownNowLocked() ? std::optional<uint64_t>(mCardInBody) : std::nullopt);
  }
  if (answer == SessionOfferAnswers::Answer::Load) loadPreviousSession();
  else clearSession();
}

void CameraController::offerOrApplyHeldAnswer(uint64_t connection, uint64_t card) {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([this, connection, card] { offerOrApplyHeldAnswer(connection, card); });
    return;
  }
  const std::string camera = camSerialNumber();
  std::optional<SessionOfferAnswers::Answer> held;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (connectionEndedLocked(connection)) return;
    held = mSessionAnswers.answerFor(camera, card);
  }
  if (!held) askToLoadPreviousSession();
  else if (*held == SessionOfferAnswers::Answer::Load) loadPreviousSession();
  else clearSession();
}

void CameraController::askToLoadPreviousSession() {
  // One offer at a time: a later check's takes the place of one still up.
  closeSessionQuestion();
  std::shared_ptr<JW_Alert> alert = JW_Alert::jwAlertWithStyle(1);
  alert->setTitleText(QStringLiteral("Load Session"));
  alert->setInformationText(QStringLiteral("Would you like to load the previous session?"));
  // Not modal: a modal session here ran inside the main-queue block that opened the window, before the gate was
  // opened, and every picture taken on the body waited in the camera (its announcement, thumbnail and download)
  // until the user answered. It stays up when the link drops and its window closes: gone by itself and put up again
  // at the reconnect, it was answered by clicks meant for the camera window. The answer acts once, and only while this
  // offer is the one up: on the connection up now when it is this camera's and checked, else on the next check of the
  // camera; it holds for the camera and the card in its body for the rest of the run.
  std::weak_ptr<JW_Alert> asked = alert;
  const std::string camera = camSerialNumber();
  const auto answered = [this, asked, camera](bool load) {
    const std::shared_ptr<JW_Alert> question = asked.lock();
    if (!question || question != mSessionQuestion) return;
    mSessionQuestion.reset();
    const SessionOfferAnswers::Answer answer = load ? SessionOfferAnswers::Answer::Load : SessionOfferAnswers::Answer::Cancel;
    bool now = false;
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      now = mSessionCheckedIn == mConnection && !connectionEndedLocked(mConnection) && camSerialNumber() == camera;
      if (!now) mSessionAnswers.answeredWhileAway(camera, answer);
    }
    if (now) applySessionAnswer(camera, answer);
  };
  alert->setOkButtonText(QStringLiteral("Load Session"), [answered](QObject*) { answered(true); });
  alert->setCancelButtonText(QStringLiteral("Cancel"), [answered](QObject*) { answered(false); });
  mSessionQuestion = alert;
  mSessionQuestionCamera = camera;
  // From an event of its own: the window that asks opens first and the offer stands over it, as its transient.
  QTimer::singleShot(0, alert.get(), [this, asked] {
    const std::shared_ptr<JW_Alert> question = asked.lock();
    if (question && question == mSessionQuestion) question->showNonModal();
  });
}

void CameraController::withdrawSessionOffer() {
  closeSessionQuestion();
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  mSessionAnswers.withdraw();
}

void CameraController::closeSessionQuestion() {
  std::shared_ptr<JW_Alert> question;
  question.swap(mSessionQuestion);
  if (question && question->isWindowLoaded()) question->close();
}

void CameraController::continueSession() {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([this] { continueSession(); });
    return;
  }
  noteSessionChecked();
  // This window offers nothing and decides for itself: an offer still up from an earlier connection's camera window
  // (or answered while the link was down) would reload into a window without a strip.
  withdrawSessionOffer();
  // Without the camera's identity no stored session can be told to be its own: a new one begins. What an earlier
  // run still owed stays owed, as the camera window keeps it: nothing tells it is another camera's, and a picture
  // asked for again is a second copy at worst, where one dropped is lost.
  const std::string cameraId = camSerialNumber();
  bool stored = false;
  if (cameraId.empty()) {
    beginSessionAnew();
  } else if (!storedSessionCarriesOn(cameraId, &stored)) {
    clearSession();
  } else {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    SessionFileContents stored;
    reloadSessionArraysLocked(&stored);
  }
  // What an earlier run still owed is this run's, as the reload makes it: asked for once the camera shows it has it.
  runQuietly([this]() -> int32_t {
    takeUpEarlierWanted(true);
    if (eventGate()) fetchPendingObjects(1);
    return PTP_RC_OK;
  });
  // With no reload beside it, the pick-up looks at the device's card itself, as its later tries do.
  if (defaults().boolForKey("LoadMissedImages")) loadMissedImages(1);
}

void CameraController::noteSessionChecked() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  mSessionCheckedIn = mConnection;
}

// --- forgetting, adding, membership ---

void CameraController::clearSession() { beginSessionAnew(); }

void CameraController::beginSessionAnew() {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  mSessionHandles.emplace();
  mSessionFileNames.emplace();
  // What an earlier run owed stays owed, whatever becomes of the earlier session: each picture leaves only when it
  // lands or the user forgets it (what no camera in particular owes included: nothing tells that this body is not
  // its own, and the one that is may come back).
  if (!removeSessionFile(sessionFilePath()))
    platform::systemLog("Session file could not be deleted", platform::LogLevel::Error);
  // What was shown since this session started (before the user declined the earlier session) stays in it.
  if (mJoinedHandles.empty() && mJoinedFileNames.empty()) return;
  *mSessionHandles = mJoinedHandles;
  *mSessionFileNames = mJoinedFileNames;
  writeSessionFileLocked();
}

void CameraController::addObjectToSessionLocked(const PtpObjectInfoStruct& record) {
  if (record.objectId == kObjectIdByName) {
    const std::string name = fileNameOf(record);
    if (name.empty()) return;
    if (std::find(mJoinedFileNames.begin(), mJoinedFileNames.end(), name) == mJoinedFileNames.end())
      mJoinedFileNames.push_back(name);
    noteJoinedInLedgerLocked(record);
    if (!mSessionFileNames) return;
    // Each object once: a second entry would be shown twice by the next reload.
    if (std::find(mSessionFileNames->begin(), mSessionFileNames->end(), name) != mSessionFileNames->end()) return;
    mSessionFileNames->push_back(name);
    keepSessionEntryLocked({{}, {name}});
  } else {
    if (std::find(mJoinedHandles.begin(), mJoinedHandles.end(), record.objectId) == mJoinedHandles.end())
      mJoinedHandles.push_back(record.objectId);
    noteJoinedInLedgerLocked(record);
    if (!mSessionHandles) return;
    if (std::find(mSessionHandles->begin(), mSessionHandles->end(), record.objectId) != mSessionHandles->end()) return;
    mSessionHandles->push_back(record.objectId);
    keepSessionEntryLocked({{record.objectId}, {}});
  }
}

// Its record leaves the object cache with it: listed without one, the name or handle would stand for whatever
// picture bears it next.
void CameraController::removeObjectFromSessionLocked(const PtpObjectInfoStruct& record) {
  const auto drop = [](auto& entries, const auto& entry) {
    const auto from = std::remove(entries.begin(), entries.end(), entry);
    const bool had = from != entries.end();
    entries.erase(from, entries.end());
    return had;
  };
  bool listed = false;
  if (record.objectId == kObjectIdByName) {
    const std::string name = fileNameOf(record);
    if (name.empty()) return;
    drop(mJoinedFileNames, name);
    listed = mSessionFileNames && drop(*mSessionFileNames, name);
  } else {
    drop(mJoinedHandles, record.objectId);
    listed = mSessionHandles && drop(*mSessionHandles, record.objectId);
  }
  // Gone from the card: its name or handle may come back as another picture, which the look at the card then finds.
  noteDeletedInLedgerLocked(record);
  // The journal only adds: the list is written whole without the entry.
  if (listed) writeSessionFileLocked();
}

void CameraController::addObjectToSession(const PtpObjectInfoStruct* record) {
  if (record == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  addObjectToSessionLocked(*record);
}

bool CameraController::containsLocked(const PtpObjectInfoStruct& record, const PtpObjectInfoStruct* cached) {
  bool listed;
  if (record.objectId == kObjectIdByName) {
    const std::string name = fileNameOf(record);
    listed = !name.empty() && mSessionFileNames &&
             std::find(mSessionFileNames->begin(), mSessionFileNames->end(), name) != mSessionFileNames->end();
    // A card file's name is given again by the next card: a name whose record the cache no longer holds (cleared,
    // or pruned) cannot tell the session's picture from a later one, and a picture passed by is lost for good,
    // where one taken again is only a second copy.
    if (listed && cached == nullptr) return false;
  } else {
    listed = mSessionHandles &&
             std::find(mSessionHandles->begin(), mSessionHandles->end(), record.objectId) != mSessionHandles->end();
  }
  return listed && (cached == nullptr || objCacheSameObject(*cached, record));
}

bool CameraController::doesSessionContainObject(const PtpObjectInfoStruct* record) {
  if (record == nullptr) return false;
  PtpObjectInfoStruct cached{};
  const bool known = objCacheCopyObjectInfo(record, &cached);
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  return containsLocked(*record, known ? &cached : nullptr);
}

// --- the reload ---

SessionFileReadResult CameraController::reloadSessionArraysLocked(SessionFileContents* stored) {
  mSessionHandles.reset();
  mSessionFileNames.reset();
  // Both kinds are read back: a session may hold camera objects and card files together.
  SessionFileReadResult file = loadSessionFile(sessionFilePath());
  mSessionHandles = file.contents.handles;
  mSessionFileNames = file.contents.fileNames;
  *stored = {};
  for (uint32_t h : file.contents.handles)
    if (std::find(mJoinedHandles.begin(), mJoinedHandles.end(), h) == mJoinedHandles.end())
      stored->handles.push_back(h);
  for (const std::string& n : file.contents.fileNames)
    if (std::find(mJoinedFileNames.begin(), mJoinedFileNames.end(), n) == mJoinedFileNames.end())
      stored->fileNames.push_back(n);
  // Objects shown before the arrays were read back (the gate opened before the reload) stay in the session.
  bool added = false;
  for (uint32_t h : mJoinedHandles)
    if (std::find(mSessionHandles->begin(), mSessionHandles->end(), h) == mSessionHandles->end()) {
      mSessionHandles->push_back(h);
      added = true;
    }
  for (const std::string& n : mJoinedFileNames)
    if (std::find(mSessionFileNames->begin(), mSessionFileNames->end(), n) == mSessionFileNames->end()) {
      mSessionFileNames->push_back(n);
      added = true;
    }
  if (added) writeSessionFileLocked();
  return file;
}

namespace {

// A card file's record as the session knows it: by name, with what the cache holds for it when it holds it.
PtpObjectInfoStruct storedCardRecord(const std::string& name, bool* cachedKnown) {
  PtpObjectInfoStruct record{};
  record.objectId = kObjectIdByName;
  std::memcpy(record.fileName, name.data(), std::min(name.size(), sizeof record.fileName - 1));
  record.fileNameLength = static_cast<uint16_t>(strnlen(record.fileName, sizeof record.fileName) + 1);
  PtpObjectInfoStruct cached{};
  *cachedKnown = objCacheCopyObjectInfo(&record, &cached);
  return *cachedKnown ? cached : record;
}

// Whether the device card's file of a name the session stored is another picture now (a card swapped or formatted
// while away): a picture the session never saw. None when the device did not answer (its size or its first bytes):
// asked again, never taken for the stored picture.
std::optional<bool> storedNameHoldsAnotherPicture(const std::string& name) {
  switch (storedCardFileIdentity(name)) {
    case CardFileIdentity::Same:
      return false;
    case CardFileIdentity::Another:
      return true;
    case CardFileIdentity::Unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace

bool CameraController::claimCardFiles(const std::vector<std::string>& names, std::vector<PtpObjectInfoStruct>* claimed) {
  for (const std::string& name : names) {
    bool failed = false;
    std::optional<PtpObjectInfoStruct> record = cardFileRecord(name, &failed);
    if (failed) return false;
    if (!record || !claimObject(*record)) continue;
    // The card's file as it is now takes the place of what the cache knew of its name (a picture of a swapped
    // card): its thumbnail and image were otherwise found in the older picture's files.
    objCacheStoreObjectInfo(&*record);
    claimed->push_back(*record);
  }
  return true;
}

bool CameraController::settleCardNames(const std::vector<std::string>& card, std::vector<std::string>* replaced) {
  std::vector<std::string> unsettled;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    unsettled = mUnsettledCardNames;
  }
  for (const std::string& name : unsettled) {
    if (std::find(card.begin(), card.end(), name) != card.end()) {
      const std::optional<bool> another = storedNameHoldsAnotherPicture(name);
      if (!another) return false;
      if (*another && std::find(replaced->begin(), replaced->end(), name) == replaced->end()) replaced->push_back(name);
    }
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    std::erase(mUnsettledCardNames, name);
  }
  return true;
}

bool CameraController::settleCameraObjects() {
  std::vector<uint32_t> unsettled;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    unsettled.swap(mUnsettledHandles);
  }
  for (size_t i = 0; i < unsettled.size(); ++i) {
    PtpObjectInfoStruct record{};
    const ResponseCode rc = camGetObjectInfo(unsettled[i], &record);
    if (rc == PTP_RC_INVALID_OBJECT_HANDLE) continue;  // deleted since: nothing to fetch
    if (rc == PTP_RC_OK) {
      record.objectId = unsettled[i];
      // Landed as itself meanwhile (a look claimed it while its announcement's claim could not tell it, and the link
      // went): nothing to fetch. Claimed again, it was shown and fetched a second time.
      if (landedAsItself(record)) continue;
      // Its record now carries its capture date: the claim tells it from the known picture (or leaves it unsettled
      // again when the camera still does not give its first bytes).
      if (claimObject(record, true)) {
        objCacheStoreObjectInfo(&record);
        postNotification(kNewObjectNotification, wrap(record));
      }
      continue;
    }
    // Not answered: the rest stay for the next try.
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    for (size_t k = i; k < unsettled.size(); ++k)
      if (std::find(mUnsettledHandles.begin(), mUnsettledHandles.end(), unsettled[k]) == mUnsettledHandles.end())
        mUnsettledHandles.push_back(unsettled[k]);
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  return mUnsettledHandles.empty();
}

void CameraController::loadPreviousSession() {
  uint64_t connection;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
  }
  runLoadingSession([this, connection]() -> int32_t {
    // A reload whose session has ended leaves the rest to the next session's: every reconnect starts one, and
    // reloads of a long session that ran on after theirs had ended piled up, each walking every picture.
    const auto superseded = [this, connection] {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      return mConnection != connection;
    };
    // The monitor is taken only for the arrays and the file: the camera traffic below runs without it.
    SessionFileContents stored, session;
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      reloadSessionArraysLocked(&stored);
      session = {mSessionHandles.value_or(std::vector<uint32_t>{}),
                 mSessionFileNames.value_or(std::vector<std::string>{})};
    }
    // The images an earlier run still owed when it ended (the program quit with downloads queued) are owed by this
    // one: the fetch of what is pending asks for each the camera still has, now or once the gate opens.
    takeUpEarlierWanted(true);
    if (eventGate()) fetchPendingObjects(1);
    // What the reconnect found missing lands first: the stored pictures' checks and thumbnails can wait, and behind
    // them, on a link that drops every few seconds, the missed pictures waited for a reload that rarely ended.
    awaitMissedFirst(connection);
    if (superseded()) return PTP_RC_OK;
    const bool loadMissed = defaults().boolForKey("LoadMissedImages");
    // What is shown again is kept by handle or name only and its record read again (from the cache) when shown:
    // the records of a long session held at once, by each reload a reconnect started, grew with every picture.
    std::vector<uint32_t> loadedHandles;
    std::vector<std::string> loadedNames;
    // Missed objects are claimed here before they are shown; any not shown when the block ends, whichever way, is
    // fetched again, as an object left half way is.
    ClaimedObjects unshown{this, {}};
    // Stopped for a new session: what this reload claimed and did not show goes to that session, whose gate may
    // have opened (and fetched what was left) before it was let go.
    const auto endSuperseded = [this, &unshown]() -> int32_t {
      leaveForNextSession(unshown.records);
      unshown.records.clear();
      if (eventGate()) fetchPendingObjects(1);
      return PTP_RC_OK;
    };

    std::vector<uint32_t> cameraHandles;
    if (namesOnly()) {
      // An unanswered listing is no empty card: the stored pictures and what is owed for them would be passed by.
      ResponseCode listed = PTP_RC_OK;
      const std::vector<std::string> card =
          Utilities::arrayOfSdCardImages(nullptr, &listed).value_or(std::vector<std::string>{});
      if (listed != PTP_RC_OK) return kReloadFailed;
      // Pictures the card holds that the session lacks (their announcements went with a dropped link, or they were
      // taken while the camera was away) are claimed first, an exchange each; the stored pictures' checks, an
      // exchange per stored picture, come after. Claimed, a picture is fetched whatever becomes of this reload:
      // behind a long session's checks, cut short by a link that dropped again and again, it waited for ever.
      if (loadMissed && !claimCardFiles(namesMissedBySession(card, stored.fileNames, session.fileNames, true), &unshown.records))
        return kReloadFailed;
      std::vector<std::string> replaced;
      for (const std::string& name : stored.fileNames) {
        if (superseded()) return endSuperseded();
        if (std::find(card.begin(), card.end(), name) == card.end()) continue;
        // Another picture of that name now: fetched as one taken while away.
        const std::optional<bool> another = storedNameHoldsAnotherPicture(name);
        if (!another) return kReloadFailed;
        if (*another) {
          if (loadMissed) replaced.push_back(name);
          continue;
        }
        loadedNames.push_back(name);
      }
      if (!settleCardNames(card, &replaced) || !claimCardFiles(replaced, &unshown.records)) return kReloadFailed;
    } else {
      // Without the camera's list nothing could be told apart from a deleted object.
      if (camLoadObjectHandles(&cameraHandles) != PTP_RC_OK) return kReloadFailed;
      if (loadMissed) {
        // Every handle the session lacks from its first stored picture on: what joined since this start (or in a
        // connection whose reload was cut short) raises no mark, so a picture whose announcement was lost is found
        // however the gate, the reload and the link's drops interleave. Claimed before the stored pictures are
        // looked at again, as card files are.
        for (uint32_t handle : handlesMissedBySession(cameraHandles, stored.handles, session.handles, true)) {
          if (handlePending(handle)) continue;  // announced already: the gate's opening fetches it again
          PtpObjectInfoStruct record;
          const int got = refreshForReload(handle, &record, true);
          if (got < 0) return kReloadFailed;
          // A folder (Canon lists its card's folders among the handles) is no picture taken while away.
          if (got == 0 || record.objectFormat == kAssociationFormat) continue;
          // Announced already (by the pump once the gate opened, or left by an earlier session), or in the session.
          if (!claimObject(record, false, true)) continue;
          // It takes the place of what the cache knew of its handle, with the mark of its first bytes: shown and
          // not yet downloaded, its record had none, and its own announcement from the camera, behind the gate, was
          // taken for another picture and shown and fetched again.
          storeClaimedCameraObject(record);
          unshown.records.push_back(record);
        }
      }
      const std::unordered_set<uint32_t> onCamera(cameraHandles.begin(), cameraHandles.end());
      for (uint32_t handle : stored.handles) {
        if (superseded()) return endSuperseded();
        if (!onCamera.count(handle)) continue;
        PtpObjectInfoStruct record;
        const int got = refreshForReload(handle, &record);
        if (got < 0) return kReloadFailed;
        if (got > 0) loadedHandles.push_back(handle);
      }
    }

    // Everything claimed is shown after the stored pictures, and until it is shown it is left for the next fetch
    // whichever way the block ends.
    std::vector<PtpObjectInfoStruct> missed = unshown.records;
    const int64_t autoView = defaults().integerForKey("AutoViewImages");
    const bool imagesWanted = autoView == 1 || autoView == 3;
    const auto showThumbnail = [](PtpObjectInfoStruct& record) -> int {
      std::optional<std::vector<uint8_t>> data;
      const uint16_t rc = Utilities::downloadThumbnail(&record, &data, 0);
      // A failed transfer brings no data either: taken for a picture without a thumbnail, the reload succeeded and
      // its claimed picture was left for a reconnect that might never come.
      if (rc != PTP_RC_OK) return -1;
      if (!data || data->empty()) return 0;
      // The link gone before a card file's first bytes came: shown without its mark, it is taken for another
      // picture by every later look at the card.
      if (!markShownCardFile(&record)) return -1;
      postNotification(kThumbnailDownloadedNotification,
           platform::Value(platform::ValueDictionary{{"thumbnailData", platform::Value(std::move(*data))},
                                                     {"objectInfo", wrap(record)}}));
      return 1;
    };
    for (const std::string& name : loadedNames) {
      if (superseded()) return endSuperseded();
      bool cached = false;
      PtpObjectInfoStruct record = storedCardRecord(name, &cached);
      // Shown meanwhile as a new picture of this connection (the look for what was missed claimed it, and the
      // cache's record of its name is that picture now): shown once, not again as the stored one.
      if (shownOrComingInThisConnection(record)) continue;
      // A stored picture is in the session already: one whose thumbnail fails is only missing from the strip.
      showThumbnail(record);
    }
    for (uint32_t handle : loadedHandles) {
      if (superseded()) return endSuperseded();
      PtpObjectInfoStruct key{};
      key.objectId = handle;
      if (shownOrComingInThisConnection(key)) continue;
      PtpObjectInfoStruct record;
      const int got = refreshForReload(handle, &record);
      if (got < 0) return kReloadFailed;
      if (got > 0) showThumbnail(record);
    }
    for (PtpObjectInfoStruct& record : missed) {
      const int shown = showThumbnail(record);
      if (shown < 0) return kReloadFailed;
      if (shown == 0) continue;
      const bool wanted = imagesWanted && !formatIsMovie(record.objectFormat);
      objectShown(record, wanted);
      // By key: every card file has the same objectId, and the others left with this one were never fetched.
      std::erase_if(unshown.records,
                    [&record](const PtpObjectInfoStruct& r) { return objectKey(r) == objectKey(record); });
      // Asked for as soon as it is shown: asked for once the last was shown, a picture shown before a thumbnail
      // that failed was left marked as asked for, and waited for a reconnect.
      if (wanted) postNotification(kDownloadImageInBackgroundNotification, wrap(record));
    }
    // Claimed and not shown (no thumbnail came): fetched again in this connection, not only after a reconnect.
    if (!unshown.records.empty()) {
      leaveForNextSession(unshown.records);
      unshown.records.clear();
      retryMissedImages(connection, 1);
    }
    return PTP_RC_OK;
  }, [this, connection] {
    if (namesOnly()) mCardLookOwed = connection;
    retryMissedImages(connection, 1);
  }, [this, connection] { return firstSayingInConnection(&CameraController::mLoadSessionFailureSaid, connection); });
}

void CameraController::retryMissedImages(uint64_t connection, int attempt) {
  // A picture the camera announced is fetched while the link is up, however often that failed: past the pick-up's
  // own tries, what is remembered and not yet asked for in this connection keeps them going, and so does a look at
  // the device's card that has not succeeded yet (pictures taken while away are found by nothing else).
  const auto unasked = [this, connection] {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    return std::any_of(mPending.begin(), mPending.end(),
                       [connection](const auto& entry) { return entry.second.connection != connection; });
  };
  if (attempt > kMissedImagesRetries && !unasked() && mCardLookOwed.load() != connection &&
      mCardLedgerLookOwed.load() != connection)
    return;
  uint64_t scheduledNow = 0;
  if (!retryScheduledFor().compare_exchange_strong(scheduledNow, connection)) {
    if (scheduledNow == connection) return;  // the one scheduled asks for this as well
    retryScheduledFor() = connection;         // one for an ended connection, which will find itself stale
  }
  const int step = std::min(attempt, kMissedImagesRetries);
  platform::dispatchAfter(engineWait(kMissedImagesRetryAfter * step), [this, connection, attempt] {
    uint64_t scheduled = connection;
    retryScheduledFor().compare_exchange_strong(scheduled, 0);
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      if (mConnection != connection) return;  // a new session looks for itself
    }
    if (!eventGate()) return;  // the link went: the next session's gate fetches what is left
    fetchPendingObjects(attempt);
    loadMissedImages(attempt);
    if (mCardLedgerLookOwed.load() == connection) lookAtCard(attempt);
  });
}

// The pick-up at a session start is try 0: beside the reload, which looks at the device's card itself.
void CameraController::loadMissedImages() { loadMissedImages(0); }

void CameraController::loadMissedImages(int attempt) {
  uint64_t connection;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    connection = mConnection;
  }
  runLoadingSession([this, attempt, connection]() -> int32_t {
    SessionFileContents stored, session;
    {
      std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
      if (reloadSessionArraysLocked(&stored).status == SessionFileReadResult::Unreadable) return PTP_RC_OK;
      session.handles = mSessionHandles.value_or(std::vector<uint32_t>{});
    }
    // Pictures the body took while no program was connected to it are fetched only as the setting says; what this
    // run's own claims left unsettled (an identity the device did not tell) is claimed again whatever it says, as
    // the pictures of this run's session are (the look since the session began finds those).
    const bool pickUp = defaults().boolForKey("LoadMissedImages");
    if (namesOnly()) {
      // The reload looks at the device's card for pictures taken while away; when it failed with the link still
      // up (a busy device), a try looks again, or those pictures would wait for a reconnect, and a card swapped
      // before it would take them away. What is found is announced through the fetch of what is pending.
      if (attempt == 0) return PTP_RC_OK;
      ResponseCode listed = PTP_RC_OK;
      const std::vector<std::string> card =
          Utilities::arrayOfSdCardImages(nullptr, &listed).value_or(std::vector<std::string>{});
      if (listed != PTP_RC_OK) return kReloadFailed;
      {
        std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
        session.fileNames = mSessionFileNames.value_or(std::vector<std::string>{});
      }
      // What is claimed is announced by the fetch of what is pending: now, or when this try failed, by the try
      // that follows.
      ClaimedObjects claimed{this, {}};
      // Names the session lacks first, then stored names that hold another picture now: the first cost an
      // exchange per new picture, the second one per stored picture, and new pictures do not wait behind a long
      // session's checks (nor, behind a link that drops often, for checks that never end).
      if (pickUp &&
          !claimCardFiles(namesMissedBySession(card, stored.fileNames, session.fileNames, true), &claimed.records))
        return kReloadFailed;
      std::vector<std::string> replaced;
      for (const std::string& name : stored.fileNames) {
        if (!pickUp) break;
        if (std::find(card.begin(), card.end(), name) == card.end()) continue;
        const std::optional<bool> another = storedNameHoldsAnotherPicture(name);
        if (!another) return kReloadFailed;
        if (*another) replaced.push_back(name);
      }
      if (!settleCardNames(card, &replaced) || !claimCardFiles(replaced, &claimed.records)) return kReloadFailed;
      leaveForNextSession(claimed.records);
      if (!claimed.records.empty() && eventGate()) fetchPendingObjects(attempt);
      claimed.records.clear();
      uint64_t owed = connection;
      mCardLookOwed.compare_exchange_strong(owed, 0);
      return PTP_RC_OK;
    }

    // Objects announced under a known handle whose identity the camera left untold are claimed again first.
    if (!settleCameraObjects()) return kReloadFailed;
    uint64_t owed = connection;
    mCardLookOwed.compare_exchange_strong(owed, 0);
    if (!pickUp) return PTP_RC_OK;
    std::vector<uint32_t> cameraHandles;
    if (camLoadObjectHandles(&cameraHandles) != PTP_RC_OK) return kReloadFailed;
    std::vector<uint32_t> missedHandles;
    if (pickUp) missedHandles = handlesMissedBySession(cameraHandles, stored.handles, session.handles, false);
    for (uint32_t handle : missedHandles) {
      if (handlePending(handle)) continue;  // announced already: the gate's opening fetches it again
      PtpObjectInfoStruct record;
      const int got = refreshForReload(handle, &record, true);
      if (got < 0) return kReloadFailed;
      // Objects without a real thumbnail (folders, sidecar files) are not worth a strip entry. Each is announced as
      // soon as it is found: a dropped link later in the list keeps what was found so far.
      if (got > 0 && record.thumbCompressedSize > 2048 && !formatIsMovie(record.objectFormat) &&
          claimObject(record, true, true)) {
        storeClaimedCameraObject(record);
        postNotification(kNewObjectNotification, wrap(record));
      }
    }
    return PTP_RC_OK;
  }, [this, connection, attempt] {
    if (namesOnly() && attempt > 0) mCardLookOwed = connection;
    retryMissedImages(connection, std::max(attempt, 1) + 1);
  }, [this, connection] { return firstSayingInConnection(&CameraController::mLoadSessionFailureSaid, connection); });
}
