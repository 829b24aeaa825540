// The session controller: creation, connecting, session start and what follows it, and the class-wide values.
#include "session/camera_controller.h"
#include "session/tether_liveness.h"

#include <QString>
#include <algorithm>
#include <filesystem>

#include "engine/link/device_commands.h"
#include "engine/link/exchange_retry.h"
#include "engine/link/link.h"
#include "engine/ptp/event_thread.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/start_reads.h"
#include "engine/ptp/vendor_state.h"
#include "engine/timing.h"
#include "engine/vendors/available_modules.h"
#include "engine/vendors/fujifilm/fuji_live_view.h"
#include "engine/vendors/vendor_module.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_event_pump.h"
#include "session/card_file_bytes.h"
#include "session/card_file_identity.h"
#include "session/command.h"
#include "session/comms_manager.h"
#include "session/notification_names.h"
#include "session/utilities.h"
#include "session/write_failure_notice.h"
#include "widgets/jw_alert.h"

namespace {

struct ClassWideState {
  std::atomic<bool> eventGate{false};
  std::atomic<bool> focalLengthShot{false};
  std::atomic<int32_t> emptyDrainCounter{0};
  std::atomic<bool> liveViewKill{false};
  std::atomic<bool> liveViewRunning{false};
  std::atomic<int32_t> focalLength{0};
};

ClassWideState& classWide() {
  static ClassWideState s;
  return s;
}

using platform::defaults;

using platform::postNotification;

// The answer to a step of connection attempt `attempt` carries its number (none for a status of the session's own).
platform::ValueDictionary attemptInfo(uint64_t attempt) {
  if (attempt == 0) return {};
  return {{kConnectionAttemptKey, platform::Value(attempt)}};
}

// The code word that switches the hidden mode on when it is the watermark text.
constexpr const char* kHiddenModeWord = "QUIBT";

// How long after a reconnect's start the event thread's polls wait, at most, for what was missed to land.
// Until the look at the card begins (it waits for the window a second at most; then it holds them a second more).
constexpr std::chrono::milliseconds kPollsHeldMost{1000};

// A session start's result when it found its link gone on the way (any other failure is -1).
constexpr int32_t kStartFoundLinkGone = -2;

}  // namespace

// --- creation ---

CameraController& CameraController::instance() {
  // Created once and never destroyed: the engine's threads may still call into it while the process ends.
  static CameraController* const shared = new CameraController();
  return *shared;
}

CameraController::CameraController() {
  mLastLiveViewCmdStatus = 0;
  mLastMovieCmdStatus = 0;
  mLiveViewStatus = 0;
  setFocalLengthShotFlag(false);
  mIsBulbActive = false;
  mIgnoreShutterRelease = false;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, [this](const platform::Notification& n) { sdTransferChangedNotification(&n); },
      kUpdateSdTransferNotification);
  installLiveViewObservers();
}

CameraController::~CameraController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// --- connecting ---

void CameraController::connectToVorlaxent(uint64_t attempt) {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([this, attempt] { connectToVorlaxent(attempt); });
    return;
  }
  postNotification(kConnectingToVorlaxentNotification);
  CommandBlockArray commands;
  commands.emplace_back(
      [attempt] {
        const bool opened = CommsManager::connectToServer(
            [attempt](const std::function<void()>& change) { return instance().changeLinkFor(attempt, change); });
        return int32_t{opened ? 1 : 0};
      },
      platform::localizedString("ConnectingVorlaxent"));
  Command::runCommands(std::move(commands), [attempt](int32_t result) {
    postAttemptStatus(result > 0 ? kConnectionStatusDeviceConnected : kConnectionStatusLinkFailed, attempt);
  });
}

void CameraController::connectToCamera(const std::optional<std::string>& title, uint64_t attempt) {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([this, title, attempt] { connectToCamera(title, attempt); });
    return;
  }
  const std::string label = title && !title->empty() ? *title : platform::localizedString("ConnectingCamera");
  auto attached = std::make_shared<uint8_t>(0);
  CommandBlockArray commands;
  commands.emplace_back(
      [attached] {
        // The camera busy for a spell (a storm of busy answers) is outlasted here, as the session start's reads
        // outlast it: given up at the first busy answer, each attempt of a reconnect met one answer of the storm and
        // then waited its pause, and a storm of ten kept the program away for minutes.
        const LinkRetryScope retried;
        return int32_t{linkRetried([&] { return linkCommand10(attached.get()); })};
      },
      label);
  Command::runCommands(std::move(commands), [attached, attempt](int32_t result) {
    if (result != PTP_RC_OK)
      postAttemptStatus(kConnectionStatusLinkFailed, attempt);
    else
      postAttemptStatus(*attached ? kConnectionStatusCameraConnected : kConnectionStatusDeviceConnected, attempt);
  });
}

void CameraController::dropConnectionAttempts(uint64_t attempt) {
  std::lock_guard<std::mutex> lock(mAttemptsLock);
  if (attempt > mDroppedAttempts.load()) mDroppedAttempts.store(attempt);
}

bool CameraController::changeLinkFor(uint64_t attempt, const std::function<void()>& change) {
  std::lock_guard<std::mutex> lock(mAttemptsLock);
  if (attemptDropped(attempt)) return false;
  change();
  mLinkAttempt = attempt;
  return true;
}

uint64_t CameraController::linkAttempt() {
  std::lock_guard<std::mutex> lock(mAttemptsLock);
  return mLinkAttempt;
}

void CameraController::letGoOfAttempt(uint64_t attempt) {
  std::lock_guard<std::mutex> lock(mAttemptsLock);
  if (attempt == 0 || mLinkAttempt != attempt) return;
  // No event thread runs on it: a given-up attempt's session is never taken up.
  linkDisconnect();
  mLinkAttempt = 0;
}

void CameraController::postAttemptStatus(int32_t status, uint64_t attempt) {
  if (instance().attemptDropped(attempt)) {
    instance().letGoOfAttempt(attempt);
    return;
  }
  platform::NotificationCenter::defaultCenter().postNotificationName(kVorlaxentConnectionStatusNotification,
                                                                     platform::Value(status), attemptInfo(attempt));
}

// --- session start ---

void CameraController::startSession(uint64_t attempt) {
  if (!platform::isMainThread()) {
    platform::mainQueue().async([this, attempt] { startSession(attempt); });
    return;
  }
  mLiveViewStatus = 0;
  setEventGate(false);
  mIsFocusing = false;
  {
    // A new session: what joins from now on is this session's, and whatever an earlier one left pending is fetched
    // again once the gate opens.
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    ++mConnection;
    mJoinedHandles.clear();
    mJoinedFileNames.clear();
  }
  linkSetEventHandler(handleDeviceStatusMessage);

  if (defaults().stringForKey("WatermarkText") == kHiddenModeWord) {
    defaults().setBool(true, "JWSetting_HRHOME");
    defaults().setBool(false, "ShowWatermark");
  } else {
    defaults().setBool(false, "JWSetting_HRHOME");
  }

  CommandBlockArray commands;
  const std::chrono::milliseconds budget = engineWait(linkReadTimeout());
  commands.emplace_back([attempt, budget] { return startSessionWork(attempt, budget); },
                        platform::localizedString("StartingSession"));
  Command::runCommands(std::move(commands), [attempt](int32_t result) { sessionStartReturned(result, attempt); });
}

int32_t CameraController::startSessionWork(uint64_t attempt, std::chrono::milliseconds budget) {
  // A read of the start that fails while the link stays up is made again, not the whole start: through a link that
  // fails one exchange in fifteen, a start of some twenty-five given up at its first failure seldom got through.
  const LinkRetryScope retried;
  if (!instance().autoShareCheck()) return -1;
  // The rest of the start, as a whole, ends within a read time-out: a device that stops answering, or answers late
  // one read after another (each outwaited and made again), fails the start then, not minutes later, and the next
  // attempt begins. (The sharing check above may wait for the user's answer.)
  const LinkDeadline bounded(std::chrono::steady_clock::now() + budget);
  // Given up while the device was asked (Stop, or a new Connect whose attempt may own the link by now): the camera's
  // session is not opened for it.
  if (instance().attemptDropped(attempt)) return -1;

  vendorRegisterAvailableModules();
  // Until the event thread takes over, a reconnect's polls are held (see openingPollHeld).
  instance().beginOpening();
  struct Opening {
    ~Opening() { instance().endOpening(); }
  } opening;
  ptpInstallTransport(linkPtpSend, linkPtpReceive, linkLockHook, processCameraEvents);
  ptpSetEventPollFunction(pollEventsOnceMissedLanded);

  const ResponseCode opened = camStartSession(defaults().boolForKey("HostMode") ? 1 : 0);
  if (opened != PTP_RC_OK && retried.foundLinkGone()) return kStartFoundLinkGone;
  if (opened != PTP_RC_OK) {
    // An unknown model is told apart from every other failure.
    if (opened == ERROR_CAMERA_NOT_SUPPORTED || opened == ERROR_RESERVED_FF10) return opened;
    return -1;
  }

  Utilities::refreshFirmwareVersion();
  if (camIsNikon() && !loadNikonPropertySnapshot()) return -1;
  linkSetClock();  // a clock the device does not take is no reason to give up the session
  // Where this run's session with the body begins, on its own clock where it tells it: one small read. Nothing of
  // the card is listed here: the start waits on no card, however many pictures it holds.
  const std::optional<uint64_t> tetherOpens = instance().beginRunSession();
  prepareCacheFolder();
  refreshSharingCapabilities();
  // Live view of a Fujifilm camera ends through the device, which ends the camera's open capture.
  if (camIsFuji()) camSetLiveViewStopHandler(linkFujiCallback);
  // A link found gone on the way (cut, the device restarted, the camera unplugged) is no session, whatever reads the
  // start could spare: the reconnect takes over.
  if (retried.foundLinkGone()) return kStartFoundLinkGone;
  // The card of a tether that opens is listed last in the start: before the event thread's first poll and before the
  // camera window shows, so that whatever the photographer takes once the window is up is not on it (one exchange of
  // names or handles). Asked once: busy or late, the card is not listed and the session starts all the same (what
  // appears is judged without it); a listing that lost the link ends the start as a lost link, and the reconnect
  // opens the session without it (the tether is open by then).
  if (tetherOpens) {
    const LinkSingleTries once;
    instance().listCardAtOpen(*tetherOpens);
    if (!linkIsConnected() || linkIsBroken()) return kStartFoundLinkGone;
  }
  // A session from here on: its events keep the values current, and the next start reads them again.
  startReadsSessionOpened();
  return 1;
}

void CameraController::refreshSharingCapabilities() { Utilities::refreshSharingCapabilties(); }

void CameraController::prepareCacheFolder() {
  const std::string folder = Utilities::cacheFolderPath();
  if (folder.empty()) return;
  namespace fs = std::filesystem;
  const fs::path cache = folder;
  std::error_code error;  // the folders are a convenience: their failures do not stop the session
  if (!fs::exists(cache, error)) fs::create_directory(cache, error);
  const fs::path watermark = cache / "Watermark";
  fs::remove_all(watermark, error);
  fs::create_directory(watermark, error);
}

bool CameraController::loadNikonPropertySnapshot() {
  // The Nikon module asks the device for its property snapshot and rebuilds the store from it.
  NikonModule* module = vendorNikon();
  return module && module->loadPropertySnapshot() == PTP_RC_OK;
}

void CameraController::sessionStartReturned(int32_t result, uint64_t attempt) {
  const bool failed = result < 0 || result == ERROR_CAMERA_NOT_SUPPORTED;
  // An attempt given up says nothing: its failure is no news to anyone, and a session it started after all is not
  // taken up (no event thread, no "session started" for the windows); the link it ran on goes.
  if (instance().attemptDropped(attempt)) {
    instance().letGoOfAttempt(attempt);
    return;
  }
  // The link went (cut, the device restarted, the camera unplugged): a lost link, which the connection window says
  // and reconnects after as it does every other, not a start that failed.
  if (result == kStartFoundLinkGone) {
    postAttemptStatus(kConnectionStatusLinkFailed, attempt);
    return;
  }
  // No session. With "AutoReconnect" on, the connection window takes it for one more failed attempt and tries
  // again: the status moves on at once (a message that waits for a click would hold the next attempt), and why is
  // said in passing; a camera no module supports is told so in a message that stays up until read but waits for no
  // one, said once while it is up however many attempts meet the camera. Otherwise the status moves on once the
  // user has read why, as the connection window answers it with a message of its own.
  if (failed && defaults().boolForKey("AutoReconnect")) {
    if (result == ERROR_CAMERA_NOT_SUPPORTED)  // asked to hear it read: it stays up while reconnecting too
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("UnsupportedCamera"), [](bool) {});
    else
      Utilities::showAndDismissErrorMessage(platform::localizedString("FailedStartSession"),
                                            Utilities::kPassingErrorSeconds);
    postAttemptStatus(kConnectionStatusUnknown, attempt);
    return;
  }
  if (failed) {
    Utilities::showErrorMessage(
        platform::localizedString(result == ERROR_CAMERA_NOT_SUPPORTED ? "UnsupportedCamera" : "FailedStartSession"),
        [attempt] { postAttemptStatus(kConnectionStatusUnknown, attempt); });
    return;
  }
  if (result == ERROR_RESERVED_FF10) Utilities::showWarningMessage(platform::localizedString("UnsupportedCamera"));
  instance().sessionStarted();
  platform::NotificationCenter::defaultCenter().postNotificationName(kSessionStartedNotification, {},
                                                                     attemptInfo(attempt));
}

bool CameraController::autoShareCheck() {
  uint8_t sharing = 0;
  if (linkGetAutoShare(&sharing) != PTP_RC_OK || sharing == 0) return true;

  std::shared_ptr<JW_Alert> alert;
  platform::mainQueue().sync([&alert] {
    alert = JW_Alert::jwAlertWithStyle(1);
    alert->setTitleText(QStringLiteral("Vorlaxent Sharing Detected"));
    alert->setInformationText(QStringLiteral(
        "The Vorlaxent is currently configured to automatically transfer or print images. Do you want to cancel "
        "this transfer/printing?"));
    alert->setOkButtonText(QStringLiteral("Keep Sharing"), nullptr);
    alert->setCancelButtonText(QStringLiteral("Cancel Sharing"), nullptr);
  });
  const int64_t answer = alert->blockingShow();
  // The alert and its window belong to the main thread: they are let go there.
  platform::mainQueue().sync([&alert] { alert.reset(); });
  if (answer == JW_Alert::kOkResponse) return false;  // the user keeps the device's sharing
  return linkSetAutoShare() == PTP_RC_OK;
}

// --- after the start ---

void CameraController::sessionStarted() {
  {
    // A reconnect to the body whose session began earlier in this run: what it missed (the look since the session
    // began, run once the window opens the gate, and what that look and the fetch of what is pending ask for) lands
    // before the event thread's polls hand out the announcements kept meanwhile, and before the stored session is
    // reloaded.
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    if (runSessionBeganEarlierLocked(camSerialNumber())) {
      mMissedFirst = MissedFirst{mConnection, true, 0, {}};
      mPollsHeldIn = mConnection;
      mPollsHeldUntil = std::chrono::duration_cast<std::chrono::milliseconds>(
                            (std::chrono::steady_clock::now() + engineWait(kPollsHeldMost)).time_since_epoch())
                            .count();
    }
  }
  updateFocalLength(0);
  if (camIsSony()) defaults().setBool(true, "ClassicFocusStacking");
  sdTransferChangedNotification(nullptr);
  if (camIsFuji()) {
    getFujiFocalLength();
    Utilities::sendSaveFujiRaws(defaults().boolForKey("SaveFujiRaws"));
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    mEventThreadIn = mConnection;
  }
  camStartEventThread(handlePollError);
  if (liveViewSelectorIsMovie())
    Utilities::showWarningMessage(
        "Please set the live view selector on the camera to stills. Certain controls will not work if it is set to "
        "video.");
}

bool CameraController::liveViewSelectorIsMovie() {
  uint32_t code = 0, movie = 0;
  if (camIsNikon()) {
    code = 0xD1A6;
    movie = 1;
  } else if (camIsCanon()) {
    code = 0xD1B1;
    movie = 2;
  } else {
    return false;
  }
  PropertyStruct* record = propFind(code, true);
  if (!record) return false;
  const bool isMovie = record->value == movie;
  propUnlock(record);
  return isMovie;
}

void handlePollError(ResponseCode result) {
  if (result == PTP_RC_DEVICE_BUSY || result == ERROR_BUSY) return;
  CameraController::instance().connectionError();
}

void CameraController::connectionError() {
  {
    // The connection whose polls failed: a reconnect may have begun the next one while this poll waited on the
    // lost link.
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    mLinkLostIn = mEventThreadIn;
  }
  camStopEventThread(false);  // this is the event thread: it is told to stop, never joined from here
  killLiveViewLoop();
  // The check belongs to the attempt whose link was lost: given up before it answers (Connect pressed meanwhile),
  // what it finds is no news of the attempt that followed.
  connectToCamera(platform::localizedString("CheckingConnection"), linkAttempt());
}

// --- focal length and the live-view loop ---

void CameraController::updateFocalLength(int32_t millimetres) {
  classWide().focalLength = millimetres;
  postNotification(kCanonFocalLengthUpdatedNotification);
}

void CameraController::getFujiFocalLength() {
  platform::globalQueue().async([] {
    FujiModule* fuji = vendorFuji();
    int32_t millimetres = 0;
    if (fuji && fuji->readFocalLength(&millimetres) == PTP_RC_OK) classWide().focalLength = millimetres;
  });
}

int32_t CameraController::focalLength() {
  if (camIsCanon() || camIsFuji()) return classWide().focalLength;
  if (!camIsNikon()) return 0;
  // A Nikon lens reports its focal length in hundredths of a millimetre.
  PropertyStruct* record = propFind(0x5008, true);
  if (!record) return 0;
  const auto millimetres = static_cast<int32_t>(record->value / 100);
  propUnlock(record);
  return millimetres;
}

void CameraController::killLiveViewLoop() { setLiveViewKillFlag(true); }

// --- class-wide values ---

bool CameraController::eventGate() { return classWide().eventGate; }
void CameraController::setEventGate(bool open) { classWide().eventGate = open; }
bool CameraController::focalLengthShotFlag() { return classWide().focalLengthShot; }
void CameraController::setFocalLengthShotFlag(bool on) { classWide().focalLengthShot = on; }
std::atomic<int32_t>& CameraController::emptyDrainCounter() { return classWide().emptyDrainCounter; }
bool CameraController::liveViewKillFlag() { return classWide().liveViewKill; }
void CameraController::setLiveViewKillFlag(bool on) { classWide().liveViewKill = on; }
bool CameraController::liveViewRunning() { return classWide().liveViewRunning; }
void CameraController::setLiveViewRunning(bool running) { classWide().liveViewRunning = running; }

void CameraController::resetClassWideState() {
  ClassWideState& s = classWide();
  s.eventGate = false;
  s.focalLengthShot = false;
  s.emptyDrainCounter = 0;
  s.liveViewKill = false;
  s.liveViewRunning = false;
  s.focalLength = 0;
  // What the one controller remembers of the camera's objects belongs to the session too: a picture seen before
  // would otherwise hide a new one of the same name or handle.
  CameraController& c = instance();
  // An offer of the stored session still up belongs to the session that asked.
  if (platform::isMainThread()) c.closeSessionQuestion();
  cardFileIdentityReset();
  cardFileBytesReset();
  c.mCardLookCarry.clear();
  {
    std::lock_guard<std::recursive_mutex> lock(c.mSessionHandlesLock);
    c.mSessionHandles.reset();
    c.mSessionFileNames.reset();
    if (!c.mEarlierWanted.empty() ||
        std::any_of(c.mPending.begin(), c.mPending.end(), [](const auto& p) { return p.second.overdue; }))
      c.imagesNotSavedChangedLocked();
    c.mPending.clear();
    c.mUnsettledCardNames.clear();
    c.mUnsettledHandles.clear();
    c.mWantedLog.reset();
    c.mEarlierWanted = {};
    c.mWaiting.clear();
    {
      std::lock_guard<std::mutex> said(c.mWaitingToSayLock);
      c.mWaitingToSay.clear();
    }
    c.mNotNoted.clear();
    c.mWantedLogFailureSaid = false;
    c.mCardLookOwed = 0;
    c.mCardLedgerLookOwed = 0;
    // The program's end as a crash leaves it: no further sign of life of its tethers.
    tetherHeartbeat().stop();
    c.mCardLedgerFile.reset();
    c.mCardLedger = CardLedger();
    c.mAnnouncedAtOpening.clear();
    c.mJoinedToLearn.clear();
    c.mFocalLengthShots.clear();
    c.mAtOpeningIn = 0;
    c.mCardLookedIn = 0;
    c.mCardLookRunningIn = 0;
    c.mCardLookAgainIn = 0;
    c.mCameraWindow = CameraWindow::None;
    c.mLookAwaitsWindowIn = 0;
    ++c.mLookWindowWait;
    c.mCardInBody = 0;
    c.mMissedFirst = {};
    c.mPollsHeldIn = 0;
    c.mPollsHeldUntil = 0;
    c.mKeptProperties = {};
    c.mOpeningConnection = 0;
    c.mOpeningPolls = OpeningPolls::Undecided;
    c.mSessionCheckedIn = 0;
    c.mSessionAnswers = SessionOfferAnswers();
    c.mResumeLookIn = 0;
    c.mJoinedHandles.clear();
    c.mJoinedFileNames.clear();
    c.mConnection = 1;
    c.mLinkLostIn = 0;
    c.mEventThreadIn = 0;
    c.mThumbnailLinkLossSaid = 0;
    c.mImageLinkLossSaid = 0;
    c.mLoadSessionFailureSaid = 0;
    c.mHostModeLinkLossSaid = false;
    c.mRunSessions.clear();
    c.mUnsavedRetryArmed = false;
    c.mUnsavedLookRefused = false;
    c.mUnsavedAskedOnLook = false;
    c.mUnsavedLooksWaited = 0;
    c.mUnsavedLooksToWait = 0;
    ++c.mUnsavedRetryGeneration;
  }
  forgetWriteFailuresSaid();
  automationRunsReset();
  {
    std::lock_guard<std::mutex> lock(c.mAttemptsLock);
    c.mDroppedAttempts = 0;
    c.mLinkAttempt = 0;
  }
  {
    std::lock_guard<std::mutex> lock(c.mThumbnailsQueuedLock);
    c.mThumbnailsQueued.clear();
  }
  std::lock_guard<std::mutex> lock(c.mLastFileNameLock);
  c.mLastFileNameString.clear();
  c.mLastFileSize = 0;
}
