#pragma once
// The one session controller of the application. The connection view, the camera and tether windows and the
// control panels ask it to open the link to the Vorlaxent device, to ask the device for its camera and to start
// the camera session; it installs the engine's callbacks, starts the engine's event thread and turns what the
// device and the camera report into notifications.
//
// Every piece of device work runs as a CommandBlock through the command runner: the work off the main thread,
// the return block on the main queue. The connection status is not kept here: each step posts it
// ("JWNotification_VorlaxentConnectionStatus") and the connection view drives the next step: 3 leads to
// connectToCamera, 5 to startSession; a started session posts "JWNotification_SessionStarted", after which the
// camera or tether window opens the event gate (startCameraEventDispatch).
//
// Class-wide values (the event gate, the focal-length shot flag, the pump's empty-drain counter, the live-view
// loop's kill and running flags and the focal length) are single process-wide atomics, shared by the main
// queue, the command runner's workers, the event thread and the live-view thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/link/heap_block.h"
#include "engine/link/link.h"
#include "engine/ptp/camera_events.h"
#include "engine/ptp/property_store.h"
#include "engine/ptp/response_code.h"
#include "engine/store/object_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/geometry.h"
#include "session/automation_sequence.h"
#include "session/camera_run_session.h"
#include "session/card_ledger.h"
#include "session/card_ledger_file.h"
#include "session/card_look_carry.h"
#include "session/images_wanted_file.h"
#include "session/ptp_object_info_class.h"
#include "session/session_offer_answers.h"

struct SessionFileReadResult;
struct SessionFileContents;
class JW_Alert;
struct AutomationRunPictures;

class CameraController {
 public:
  // The one instance, created on first use. It lives for the rest of the process.
  static CameraController& instance();

  CameraController(const CameraController&) = delete;
  CameraController& operator=(const CameraController&) = delete;

  // --- connecting (any thread; both move to the main queue first) ---
  // Posts "JWNotification_ConnectingToVorlaxent", opens the link (CommsManager::connectToServer) and posts the
  // status 3 (device connected) or 2 (link failed).
  //
  // `attempt` (not 0) is the number of the connection attempt that asks; its answers carry it under
  // kConnectionAttemptKey. An attempt given up (dropConnectionAttempts) says nothing more to anyone.
  void connectToVorlaxent(uint64_t attempt = 0);
  // Asks the device whether a camera is attached and posts the status 5 (camera connected), 3 (no camera) or 2
  // (the device did not answer). `title` labels the progress overlay; none or empty shows "ConnectingCamera".
  void connectToCamera(const std::optional<std::string>& title, uint64_t attempt = 0);
  // The connection attempts up to `attempt` are given up (Stop, or a new Connect). This is the one place that
  // decides it for every window: whatever a given-up attempt's steps bring later is posted to no one (no status, no
  // "JWNotification_SessionStarted", no message of a failed start), and none of them changes the link of the
  // attempt that came after it. A dial still on its way closes its own socket; a link the attempt had opened is
  // closed when its step returns, unless a newer attempt's link has replaced it; a session it started after all is
  // not taken up.
  void dropConnectionAttempts(uint64_t attempt);

  // --- the session ---
  // Starts the camera session (main thread; from another thread it moves there). Closes the event gate, installs
  // the device-message handler, then in the background: the device-sharing check, the engine's callbacks, the
  // vendor's session open, the firmware version, the Nikon property snapshot, the device clock, the cache folder
  // and the sharing state. A failed start shows "FailedStartSession" ("UnsupportedCamera" for a model the engine
  // does not know) and posts the status 0; a started one runs sessionStarted and posts
  // "JWNotification_SessionStarted". `attempt` as for connectToVorlaxent.
  void startSession(uint64_t attempt = 0);
  // The steps after a successful start: focal length cleared, vendor settings, the SD auto-transfer setting sent,
  // the event thread started, and a warning when the camera's live-view selector is set to movie. Main thread.
  void sessionStarted();
  // The event thread's reaction to a failed poll (called on the event thread): the thread is told to stop, the
  // live-view loop to end, and the device is asked for the camera again (its status decides what follows).
  void connectionError();
  // A window that takes the camera's pictures (the camera window, the tether-only window) was made and will be shown
  // (loaded), is on the screen (its first paint; shown true), or is closed (false). While one is loaded and not yet
  // shown, the look at the card of a connection waits for it (a second at most), so that the window comes before any
  // listing of the card; with no such window the look begins when the events do. Main thread.
  void cameraWindowLoaded();
  void cameraWindowShown(bool shown);
  // Whether the look at the card of the connection now has listed the card and judged what it held: from then on
  // a new picture's announcement is judged by that listing, without a read of its own on the camera.
  bool cardLookedAtNow();
  // The tether with the camera connected now ends (its window closed, or the program ends): cleanly when the
  // program is connected to it now (its link up, its events polled), else as a lost link's. With `programEnds`,
  // every other body's open tether ends too (uncleanly: the program was reconnecting to it, or connected to
  // another). What the body takes from then on was taken while no program was tethered to it. Any thread.
  void endTether(bool programEnds);
  // The device-sharing check of session start, on a worker thread: true when the session may go on. A device
  // that shares with another client asks the user (a modal alert); keeping the sharing answers false, ending it
  // answers whether the device accepted that.
  bool autoShareCheck();

  // --- the device's SD-card auto-transfer ---
  // Sends the setting to the device through the command runner (the notification is unused; none is fine).
  // With the auto-transfer on and no usable card in the device, warns that the copy needs a card.
  void sdTransferChangedNotification(const platform::Notification* notification = nullptr);
  // The device command behind it, on a worker thread: 0xFF0E unless the camera is connected (status 5).
  static ResponseCode setSdTransfer();

  // --- focal length (millimetres) ---
  // Stores the value and posts "JWNotification_CanonFocalLengthUpdated".
  static void updateFocalLength(int32_t millimetres);
  // Reads the Fujifilm lens's focal length in the background; on success it becomes the focal length (no
  // notification).
  static void getFujiFocalLength();
  static int32_t focalLength();

  // --- live-view loop ---
  // Tells the live-view loop to end at its next check.
  static void killLiveViewLoop();

  // --- class-wide values ---
  // The event gate: while closed the camera-event pump leaves queued events where they are.
  static bool eventGate();
  static void setEventGate(bool open);
  static bool focalLengthShotFlag();
  static void setFocalLengthShotFlag(bool on);
  static std::atomic<int32_t>& emptyDrainCounter();
  static bool liveViewKillFlag();
  static void setLiveViewKillFlag(bool on);
  static bool liveViewRunning();
  static void setLiveViewRunning(bool running);
  // Every class-wide value, and what the controller remembers of the camera's objects, back to a fresh process's
  // (tests).
  static void resetClassWideState();

  // --- instance state ---
  // 0 off, 1 live view, 2 movie mode, 3 movie recording.
  uint64_t liveViewStatus() const { return mLiveViewStatus.load(); }
  bool isFocusing() const { return mIsFocusing.load(); }

  // --- session file, event pump and downloads: the objects seen with this camera, new objects, changes ---
  // The session is kept in "handles.dat" in the documents folder (see session_file.h). checkSession (main
  // queue; from another thread it moves there) reloads it, offers to, or forgets it; loadPreviousSession and
  // loadMissedImages run through the command runner and take the session monitor only for the arrays and the
  // file, never across their exchanges with the camera. Pictures newer than the session as an earlier connection
  // left it count as missed, whatever joined since this session started. The offer ("Load Session") waits for no
  // answer: the check returns at once, so that the window opens the gate and pictures come in while it is up, and
  // the answer reloads or forgets the stored session then (what joined meanwhile stays in the session either way).
  // The offer is made once per camera and card in a run: a reconnect to the same camera with the same card (as the
  // connection's look at the card tells it; until then the stored session stays as it is) applies the answer given
  // then without asking; another card asks again. The offer stays up across a dropped link and its window's close:
  // it never goes by itself under a click meant for something else; its answer applies to the connection up when it
  // is given, or to the next check of its camera.
  void checkSession();
  // Closes the offer while it is still up, unanswered (main thread): the session it asks about is gone (another
  // camera's check forgot it) or the program ends. An answer comes at most once, and never after this.
  void closeSessionQuestion();
  // Whether the offer is up, unanswered (main thread).
  bool sessionQuestionUp() const { return mSessionQuestion != nullptr; }
  void loadPreviousSession();
  void clearSession();
  // This connection's start checked the session: its gate leaves the look at the camera to that check.
  void noteSessionChecked();
  // A new session: the stored one and its file forgotten, what this one has shown kept. What is owed stays owed,
  // whichever camera owes it.
  void beginSessionAnew();
  void loadMissedImages();
  // The tether-only window's start: no reload is offered or shown (it has no strip), but the session carries on as
  // checkSession would keep it (same camera, under six hours) or begins anew, its list read back so that every
  // picture joins it and its file; what an earlier run still owed is fetched, and with "LoadMissedImages" what the
  // camera, or the device's card, took while away. Main queue (from another thread it moves there).
  void continueSession();
  // A picture downloaded without its thumbnail being shown first (the tether-only window): its image is owed from
  // now on, as a shown picture's is, so that a refusal is asked again in this connection and a failure after the
  // next reconnect or start.
  void imageWanted(const PtpObjectInfoStruct& record);
  // A reload or pick-up that failed while the link stayed up (a busy camera, a late reply) is tried again a few
  // times in the same connection: the pictures it did not reach would otherwise wait for a reconnect that may not
  // come. What it announced and left unshown is fetched again first.
  void retryMissedImages(uint64_t connection, int attempt);
  void loadMissedImages(int attempt);
  // Any thread; a null record does nothing / is no member.
  void addObjectToSession(const PtpObjectInfoStruct* record);
  bool doesSessionContainObject(const PtpObjectInfoStruct* record);
  // Copies of the arrays as they are now (none while absent).
  std::optional<std::vector<uint32_t>> sessionHandles();
  std::optional<std::vector<std::string>> sessionFileNames();

  // --- objects from their announcement until they are where the settings want them ---
  // Each object is announced once ("JWNotification_NewObject" from the pump or the pick-up, or shown as missed by
  // the reload), whichever comes first, and is then remembered until its thumbnail was shown and, when the settings
  // have images fetched on arrival ("AutoViewImages" 1 or 3), until its image is in the save folder. A link that
  // drops in between leaves it remembered: when the gate opens after the next session start, each such object
  // still on the camera (for Sony and Fujifilm: on the device's card) is asked for again: its thumbnail
  // ("JWNotification_ObjectAskedAgain"; announced only when no announcement went out for it yet) or its download
  // ("JWNotification_DownloadImageInBackground"). A deleted object is forgotten, and leaves the session:
  // its name (a card's names after a swap) or handle may come back as another picture, which is then a new one.
  void forgetDeletedObject(const PtpObjectInfoStruct* record);
  // The objects remembered so, in no particular order (tests).
  std::vector<PtpObjectInfoStruct> pendingObjects();
  // Called by every claim of an object after its look at the cache and the device and before its look at what was
  // shown meanwhile, on the claiming thread (tests: a claim held there while another path shows the object).
  static inline std::atomic<void (*)(const PtpObjectInfoStruct&)> claimBetweenLooks{nullptr};
  // Called by the look at the card once its judgement is in the ledger and before it claims what it judged new, on
  // the look's thread (tests: the link lost and the body connected again before the claims).
  static inline std::atomic<void (*)()> lookBeforeClaims{nullptr};
  // Called by the look at the card once it has listed the card and before it reads what the listing holds, on the
  // look's thread (tests: a picture announced while the look runs, after its listing).
  static inline std::atomic<void (*)()> lookAfterListing{nullptr};
  // Called by the look at the card once it has judged what it found and before its judgement goes into the ledger,
  // on the look's thread (tests: the link lost while the look read the card).
  static inline std::atomic<void (*)()> lookBeforeTakenIn{nullptr};
  // Called by an announcement of a picture the card held as the tether opened, once it is left to the look at the
  // card and before it reads the picture's date or mark, on the pump's thread (tests: the look ends meanwhile).
  static inline std::atomic<void (*)()> announcementBeforeItsReads{nullptr};
  // The pictures whose image is owed and not yet in the save folder, of every camera, this run's and earlier runs'
  // (the quit says how many). Any thread.
  size_t owedImageCount();
  // The same by what becomes of them after a quit. Of the `total`, `notNoted` could not be written into the log of
  // what is owed, so nothing fetches them at the next connection; `nameRefused` have a name the save folder cannot
  // take, which no wait clears. The others are fetched the next time their camera connects. Any thread.
  struct OwedImages {
    size_t total = 0;
    size_t notNoted = 0;
    size_t nameRefused = 0;
  };
  OwedImages owedImages();
  // Called by startCameraEventDispatch once the gate is open: fetches again what an earlier session left pending,
  // through the command runner. In a connection that took up the session without checking it (a window that stayed
  // open across a dropped link), it also looks at the camera for pictures the session lacks.
  void eventGateOpened();
  // The objects remembered from earlier sessions asked for again; `attempt` 1 (the gate's opening) tries the
  // pick-up again after a failure while the link stays up.
  void fetchPendingObjects(int attempt);
  // Reloads, pick-ups and fetches of pending objects begun and not yet returned (their return blocks run on the
  // main queue).
  static int sessionWorkInFlight();
  // Says which pictures wait for their card once no such work runs (main thread; the end of each work calls it): the
  // look at the card, the fetch of what is owed and their tries each find some of one card's pictures missing, and
  // one message names them all.
  void sayWaitingOnceSettled();
  // Thumbnail downloads asked for and not yet returned (their return blocks run on the main queue).
  int thumbnailDownloadsInFlight() const { return mThumbnailDownloadsInFlight.load(); }

  // What the pump does with each event (event thread).
  void receivedNewObject(PtpObjectInfoStruct record);
  // A new picture past the pump's filter of one announced twice in a row (at `announced`): held for the look at the
  // card, or claimed and shown. The look hands back what it held through it.
  void announceReceivedObject(PtpObjectInfoStruct record, HostTime announced);
  bool shouldDownloadThumbnail(const PtpObjectInfoStruct* record, const std::string& fileName,
                               const std::string& lastFileName);
  void receivedNewSdCardObject(PtpObjectInfoStruct record);
  void getLensLength(const PtpObjectInfoStruct* record);
  void cameraObjectChanged(uint32_t handle);
  void olcInfoUpdated(OlcInfoStruct info);
  void propertyUpdatedInitial(const PropertyStruct* record, uint32_t propertyCode);
  void checkBattery();
  std::string lastFileName();

  // The windows' downloads. The thumbnail goes through the serial thumbnail queue and its result to the main
  // queue; the image download blocks the calling thread and returns the image, or none on failure (at once on the
  // main thread when live view would have to be switched off first).
  void downloadThumbnail(PtpObjectInfoStruct record, bool forceAutoView);
  // Whether the object announced is still waiting for its thumbnail (main queue: the thumbnail's answer is handled
  // there too). An object asked for again whose earlier answer came in meanwhile is fetched no second time.
  bool awaitsThumbnail(const PtpObjectInfoStruct& record);
  std::optional<std::vector<uint8_t>> doDownloadImage(const PtpObjectInfoClass& object, bool toggleOffLiveView,
                                                      bool shouldRelay, bool showError);
  // The same download for a caller that wants the picture in the save folder only: true when it is there. Its
  // bytes are not handed back, so no copy of them is made. When its file could not be written, `notWritten` (when
  // given) gets the cause.
  // Either download whose file could not be written into the save folder has failed, whatever arrived: the picture
  // is owed (imageNotSaved), and the cause is said once (write_failure_notice.h) whatever `showError`, unless
  // `sayNotWritten` is false: then the caller says it, with the files of its batch (sayWriteFailureOfFiles).
  bool downloadImageToSaveFolder(const PtpObjectInfoClass& object, bool toggleOffLiveView, bool shouldRelay,
                                 bool showError, ObjCacheWriteFailure* notWritten = nullptr, bool sayNotWritten = true);
  // A picture whose file could not be written: owed from now on (remembered as pending, its image wanted, and in the
  // owed-images log). For a cause that clears by waiting (a full disk, a drive pulled) it is asked for again while
  // the link is up: as soon as a later picture is saved, and as soon as a look at the save folder, made every few
  // seconds, finds it can take the picture (its drive, its room); at the latest by the next connection's fetch of
  // what is pending, or the next start's. One whose name the folder cannot take waits for those. `cause` is the
  // failed write (none: not known, taken as one that clears by waiting), kept with the picture until it lands
  // (imagesNotSaved). Any thread.
  void imageNotSaved(const PtpObjectInfoStruct& record, const ObjCacheWriteFailure& cause = {});
  // The pictures not saved, as the windows count and mark them: what is owed (what a quit counts, of every camera),
  // but for a picture whose first download in this run is still on its way. One is in the list once a download of
  // it ended without its file (a write the folder refused, a link or a camera that failed it), once a look found
  // the folder unable to take it, or when an earlier run (or another camera's session) left it owed; it leaves when
  // it lands or its card no longer holds it. "JWNotification_ImagesNotSavedChanged" follows each change of this
  // list. Any thread.
  struct ImageNotSaved {
    // A picture of an earlier run is known by its handle or name, with the object cache's record where it has one.
    PtpObjectInfoStruct record{};
    // Its latest failed write in this run; error 0: none known (an earlier run's, or one not written for another
    // reason).
    ObjCacheWriteFailure cause;
    std::string camera;              // the serial number of the camera that owes it ("": none told)
    bool ofCameraConnected = false;  // owed by the camera connected now: a picture of the strip can be it
    // Its card is not in its camera now: it is fetched once that card is back (its camera's session looks for it).
    bool waitsForCard = false;
  };
  std::vector<ImageNotSaved> imagesNotSaved();

  // --- shooting and automation: shutter, bulb, flash, mirror-up, client mode, property sets, device sequences ---
  // The shutter button down and up (main thread). A press records a movie in movie mode (stops it while it
  // records), stops a running bulb, captures when the exposure is not bulb or the mirror still has to go up, and
  // otherwise starts a bulb; a release ends a capture unless the press did something else.
  void shutterPress();
  void shutterRelease();
  // Half press and its release, and the capture and its release, on the serial shutter queue in the order asked.
  void initiateHalfPress();
  void halfPressRelease();
  void initiateCapture();
  void initiateCaptureRelease();
  // Blocks until the shutter-queue batches asked for so far have run (their return blocks still go to the main
  // queue). Not on the main thread (tests, before the device goes).
  void waitForShutterQueue();
  // Bulb exposure start and stop (global queue); "JWNotification_BulbCaptureToggled" tells the outcome.
  void startBulb();
  void stopBulb();
  void toggleFlash(bool on);
  // Canon mirror-up mode; the setting "MirrorUp" follows the camera.
  void toggleCanonMirrorUpMode(bool on);
  // Client mode; live view or movie mode is switched off first. The setting "HostMode" follows.
  void toggleHostMode(bool on);
  // Writes a property with confirmation; failures other than a cancel are shown with the property's name.
  static void setProperty(uint32_t code, uint32_t value);
  bool isBulbActive() const { return mIsBulbActive.load(); }
  bool ignoresShutterRelease() const { return mIgnoreShutterRelease.load(); }
  // The shutter button's way to movie recording (toggleMovieRecording, with the live-view state).
  void shutterPressMovie(bool start);
  // Starts a sequence that the device runs by itself (HDR bracket, time-lapse, timed bulb), follows it through
  // the device's feedback and cancels it. Failures to start or cancel are shown as alerts.
  void startAutomationSequence(const AutomationSequence& sequence);
  void cancelAutomationSequence();
  // What the device last reported of the sequence started here.
  AutomationSequenceProgress automationProgress() const;
  // A picture announced (each claim that announces one tells): one of a run's own while one of its shots waits for
  // its picture, even after the run's end (its last picture often comes after it). One announced while none waits
  // is the run's only when the run reports a shot soon after (the device reports a shot once its shutter closed,
  // and the announcement may be read first); else it was taken on the body, and is none of the run's. Any thread.
  void automationNotePicture(const PtpObjectInfoStruct& record);
  // At the end of a sequence: of the pictures the device reported taking in it (one per progress feedback), how
  // many are not saved yet (not yet announced, announced and waiting for their thumbnail, or their image wanted and
  // not yet in the save folder: on its way, or owed to a folder that did not take it), and how many it took. A
  // picture taken on the body meanwhile is not one of them.
  struct AutomationPicturesNotSaved {
    size_t notSaved = 0;
    size_t taken = 0;
  };
  // Closes the sequence's count (the next one starts from none) and hands it to `then`, on a worker thread, once
  // the run's pictures have settled: every shot's picture announced, and none of them still on its way (each landed,
  // shown without its image wanted, or owed to a folder that did not take it), or kRunEndWait at the latest. Counted
  // at once, the end said the last picture was not saved while it was still being announced.
  void endAutomationRun(std::function<void(const AutomationPicturesNotSaved&)> then);
  // The same for a run that the program drives shot by shot itself (a focus stack): begun before its first shot,
  // told of each shot it took, and ended, which closes it. A picture announced since `pressed` (the start of the
  // shot's press; none: the previous shot's note, or the run's start) is the shot's own.
  void beginProgramRun();
  void programRunNoteShot(std::optional<std::chrono::steady_clock::time_point> pressed = std::nullopt);
  void endProgramRun(std::function<void(const AutomationPicturesNotSaved&)> then);
  // What the end of a run adds to its message: " Pictures not saved yet: N of M.", or nothing when every picture
  // it took is saved.
  static std::string runPicturesNotSavedText(const AutomationPicturesNotSaved& run);

  // --- live view and movie state; zoom, touch focus and focal length ---
  // With `any`, whether live view, movie mode or recording is on (status 1, 2 or 3); without, live view only.
  bool isLiveViewOn(bool any) const;
  // Switches live view through the command runner. On leaves movie mode first. The return block posts
  // "JWNotification_LiveViewToggled" with the state that holds afterwards, alerts on failure and, when a
  // semaphore is given, stores the result (lastToggleLiveViewStatus) and signals it on every path.
  void toggleLiveView(bool on, std::shared_ptr<platform::Semaphore> signalSemaphore);
  // The switch itself, on a worker thread under the live-view lock; starts the loop when live view came on.
  int32_t toggleLiveView(bool on);
  // The same pair for movie mode ("JWNotification_MovieModeToggled"); on leaves live view first.
  void toggleMovieMode(bool on, std::shared_ptr<platform::Semaphore> signalSemaphore);
  int32_t toggleMovieMode(bool on);
  // Starts or stops a movie recording through the command runner.
  void toggleMovieRecording(bool start);
  // Ends the frame stream and switches live view or movie mode off. Without waiting: true. With waiting (worker
  // threads only; on the main thread false at once): whether the switch-off succeeded.
  bool stopLiveViewStream(bool wait);
  // The low 8 bits of the stored results of the last waited-for switches (0x2001 reads 1).
  uint8_t lastToggleLiveViewStatus() const { return static_cast<uint8_t>(mLastLiveViewCmdStatus.load() & 0xFF); }
  uint8_t lastToggleMovieStatus() const { return static_cast<uint8_t>(mLastMovieCmdStatus.load() & 0xFF); }
  // Starts the frame loop on a thread of its own unless one runs that has not been told to stop.
  static void startLiveViewLoop();
  // The property-change observer of the camera's recording state (property 0xD21D); any thread.
  void propertyUpdatedNotification(const platform::Notification& notification);
  // The watermark settings' observer: sends the watermark to the device's sharing clients.
  void observeValueForKeyPath(const std::string& keyPath);
  // Gives the device housekeeping this controller's live-view switch (done at creation; again after a test has
  // replaced it).
  void installLiveViewSwitch();

  // Double tap: the next zoom step at the point; single tap: touch focus at the point. The point runs 0..1 in
  // the view, y upward; `orientation` is the picture's EXIF orientation. Main thread.
  void liveViewDoubleTap(platform::Point point, uint8_t orientation);
  void liveViewSingleTap(platform::Point point, uint8_t orientation);
  // Stops a running touch-focus drive.
  void stopFocus();
  // Moves the zoomed area: tag 0 up, 1 down, 2 left, 3 right.
  void nudgeLiveView(int tag);
  // Canon: a shot in manual focus whose picture is read for the lens's focal length and then deleted.
  void takeImageForFocalLength();
  // The view's point as a point of the picture, 0,0 at its top left, turned by the orientation (3, 6, 8).
  static platform::Point liveViewTapPoint(platform::Point point, uint8_t orientation);
  // A point of the zoomed picture as a point of the whole frame, from the vendor's last live-view header.
  // 0xFF15 when the header holds a zero size or divisor; 0 for a Canon camera without a header.
  static ResponseCode zoomedPointToFramePoint(platform::Point* point);

 private:
  CameraController();
  ~CameraController();

  // Start-up steps of the session's work block that have a step of their own.
  // `budget`: the time in which the start, past the sharing check, ends (a read time-out, as the start was asked).
  static int32_t startSessionWork(uint64_t attempt, std::chrono::milliseconds budget);
  static void prepareCacheFolder();
  static void refreshSharingCapabilities();
  static bool loadNikonPropertySnapshot();
  static bool liveViewSelectorIsMovie();
  static void sessionStartReturned(int32_t result, uint64_t attempt);
  // Whether the connection attempt `attempt` was given up (0: asked by no attempt, never given up).
  bool attemptDropped(uint64_t attempt) const { return attempt != 0 && attempt <= mDroppedAttempts.load(); }
  // The link changes of attempt `attempt`'s dial (CommsManager's gate): `change` runs, and the link becomes the
  // attempt's, unless the attempt was given up (false).
  bool changeLinkFor(uint64_t attempt, const std::function<void()>& change);
  // A step of the given-up attempt `attempt` has returned: the link it opened goes, unless another has replaced it.
  void letGoOfAttempt(uint64_t attempt);
  // The attempt whose dial made the present link (0: none known).
  uint64_t linkAttempt();
  // Posts the status answering a step of `attempt` (0: the session's own) unless the attempt was given up, in which
  // case what it opened is let go instead. Main thread.
  static void postAttemptStatus(int32_t status, uint64_t attempt);

  // Session file (object handles, and names of objects known only by name) and its monitor. The arrays are
  // absent until a clear, a reload or a pick-up creates them; the monitor is re-entered by the reload's adds.
  std::optional<std::vector<uint32_t>> mSessionHandles;
  std::optional<std::vector<std::string>> mSessionFileNames;
  std::recursive_mutex mSessionHandlesLock;
  std::string mLastFileNameString;
  std::atomic<int32_t> mLastLiveViewCmdStatus{0};
  // The connection attempts numbered up to this one were given up; written under mAttemptsLock.
  std::atomic<uint64_t> mDroppedAttempts{0};
  // Giving attempts up, and the link changes of their dials, one at a time: a given-up attempt never touches the
  // link after dropConnectionAttempts returned. Taken outside every engine lock (the link's own are taken inside
  // it), on the main thread and the dialling worker.
  std::mutex mAttemptsLock;
  // The attempt whose dial made the present link (0: none known, or a link opened without an attempt).
  uint64_t mLinkAttempt = 0;
  std::atomic<int32_t> mLastMovieCmdStatus{0};
  std::atomic<uint64_t> mLiveViewStatus{0};
  // Serial queues of captures and thumbnail downloads, created on first use.
  std::shared_ptr<platform::DispatchQueue> mShutterQueue;
  std::shared_ptr<platform::DispatchQueue> mDownloadThumbnailQueue;
  std::atomic<int> mThumbnailDownloadsInFlight{0};
  // The objects whose thumbnail is queued and not yet answered (a leaf lock): an object asked for again meanwhile
  // is answered by the one queued.
  std::mutex mThumbnailsQueuedLock;
  std::set<std::string> mThumbnailsQueued;
  std::atomic<bool> mIsBulbActive{false};
  std::atomic<bool> mIgnoreShutterRelease{false};
  // A press started a capture whose release has not been sent yet (main thread).
  bool mCaptureHeld = false;
  std::atomic<bool> mIsFocusing{false};

  // --- session file, event pump and downloads ---
  // The monitor is held only for the arrays, the file and the objects below, never across an exchange with the
  // device: the main queue and the event thread take it.
  void writeSessionFileLocked();
  // One entry added to the file: appended to its journal, the whole file written again once the journal is long.
  void keepSessionEntryLocked(const SessionFileContents& added);
  size_t mSessionJournalLines = 0;  // lines appended since the file was last written whole
  void addObjectToSessionLocked(const PtpObjectInfoStruct& record);
  void removeObjectFromSessionLocked(const PtpObjectInfoStruct& record);
  // Membership by handle or name; an object of the same handle or name that the object cache knows as another
  // picture (another size or capture date: a card swapped, a numbering begun again) is no member, nor is a card
  // file whose name the cache no longer knows.
  bool containsLocked(const PtpObjectInfoStruct& record, const PtpObjectInfoStruct* cached);
  // The session as stored, read back into the arrays, with what joined since this session started added to it (and
  // to the file); the monitor is held. `stored` gets the file's entries that did not join since this start: the
  // session as an earlier connection left it.
  SessionFileReadResult reloadSessionArraysLocked(SessionFileContents* stored);
  std::mutex mLastFileNameLock;  // a leaf: guards mLastFileNameString and mLastFileSize
  uint32_t mLastFileSize = 0;    // the size of the last object announced, 0 when not known

  enum class PendingStage { Announced, ImageWanted };
  struct PendingObject {
    PtpObjectInfoStruct record{};
    PendingStage stage = PendingStage::Announced;
    uint64_t connection = 0;  // the session start it was last asked for in
    bool announced = false;   // "JWNotification_NewObject" was posted for it: asked for again, it is not announced
    int busyRefusals = 0;     // its thumbnail or image refused, each asked again in the same connection
    bool unsaved = false;     // its file could not be written: the next try of unsaved pictures asks for it again
    // Asked for again because a file was written into the save folder: the next fetch downloads it whatever the
    // look at the folder says (a file written tells more than a file system's count of its room).
    bool writeDecides = false;
    bool earlier = false;     // owed by an earlier run (taken up from the log): fetched without being shown
    std::optional<ObjCacheWriteFailure> notSaved{};  // its latest failed write, until it lands or is forgotten
    std::string owner = {};   // the serial number of the camera that owes its image ("": none told)
    // Its image is overdue: a download of it ended without its file, a look found the folder unable to take it, or
    // an earlier run owed it. The windows count and mark it (imagesNotSaved) until it lands or is forgotten.
    bool overdue = false;
    // The connection in which its record was last read from the device (0: taken up from the owed log, never read
    // in this run): only then may what the device holds under its handle or name give it its first bytes' mark.
    uint64_t readIn = 0;
    uint64_t markAskedIn = 0;  // the connection whose look for its mark was begun
    // Owed by no camera in particular (a body that told no serial number, or a log of an earlier version), taken up
    // by the camera connected now (`owner`) to be fetched where it holds it: the log, and the list of pictures
    // waiting for their card, keep it as no camera's.
    bool unattributed = false;
    // The card that holds it, as the card ledger numbers them (0: not known yet: the look at the card of the
    // connection that announced it had not told which card is in the body). An owed picture is looked for only on
    // its card: another card's picture under its handle or name never settles it.
    uint64_t card = 0;
    // The connection in which the fetch of what is pending asked for its image, its download not ended since: one
    // download at a time, however many fetches find it due.
    uint64_t downloadAskedIn = 0;
  };
  // What the log keeps to tell an owed picture from another: its record's identity, and its card.
  static OwedIdentity owedIdentityOfPending(const PendingObject& pending);
  // The camera the log keeps an owed picture under.
  static const std::string& logOwner(const PendingObject& pending) {
    static const std::string none;
    return pending.unattributed ? none : pending.owner;
  }
  static std::string objectKey(const PtpObjectInfoStruct& record);
  // Takes the object for announcing: false when it is in the session or already announced. `announcing`: the caller
  // posts "JWNotification_NewObject" for it now (a claim that shows the object itself, or leaves it for the fetch of
  // what is pending, does not).
  // `missedBySession`: the caller found it missing from the session; shown since, it is not claimed again.
  bool claimObject(PtpObjectInfoStruct& record, bool announcing = false, bool missedBySession = false);
  // What a claim sees of an object under the monitor: whether it is remembered, and whether it was shown in this
  // connection.
  struct ClaimSight {
    bool remembered = false;
    bool shown = false;
    // A card file of its name and size (and first bytes, where both marks are known) is remembered as announced, its
    // thumbnail not shown yet.
    bool awaitsThumbnail = false;
  };
  ClaimSight claimSightLocked(const PtpObjectInfoStruct& record);
  // One look of the claim: none when the object's image landed while it looked (and `lastLook` is false), to look
  // again.
  std::optional<bool> claimObjectLook(PtpObjectInfoStruct& record, bool announcing, bool missedBySession,
                                      bool lastLook);
  // Claims the device card's files of these names as the card holds them now (an exchange each), each added to
  // `claimed` as it is claimed, so that what was claimed before a failure is known; false when the device did not
  // answer. A name gone from the card since it was listed is passed by.
  bool claimCardFiles(const std::vector<std::string>& names, std::vector<PtpObjectInfoStruct>* claimed);
  // The card files announced under a name and size the session holds whose first bytes the device did not give:
  // looked at again by the next look at the card (a reload, or a try while the link stays up), which adds to
  // `replaced` those that are another picture now. False when the device did not answer again.
  bool settleCardNames(const std::vector<std::string>& card, std::vector<std::string>* replaced);
  // Whether an object of this handle was announced and is still remembered (the gate's opening fetches it again).
  bool handlePending(uint32_t handle);
  // Whether the picture under this name or handle was shown in this connection, or is announced and on its way to
  // be: a stored session's entry of it is not shown again (the look for what was missed may have shown it as a new
  // picture).
  bool shownOrComingInThisConnection(const PtpObjectInfoStruct& key);
  // Its thumbnail was shown: it joins the session, and stays remembered only while its image is wanted and not yet
  // in the save folder.
  void objectShown(const PtpObjectInfoStruct& record, bool imageWanted);
  // Its image is in the save folder. One an earlier run owed joins the session with it (shown, it joined already).
  void imageLanded(const PtpObjectInfoStruct& record);
  // A download of its image ended without its file for a cause other than the folder (the link, the camera): it is
  // overdue from now on.
  void imageNotLanded(const PtpObjectInfoStruct& record);
  // Objects claimed by a reload that ended before showing them are left for the next session's fetch.
  void leaveForNextSession(const std::vector<PtpObjectInfoStruct>& records);
  // Objects a reload or a pick-up claimed: those still held when it ends, whichever way, are left for the next fetch
  // (claimed and left marked as asked for, a picture waited for the next reconnect).
  struct ClaimedObjects {
    CameraController* controller;
    std::vector<PtpObjectInfoStruct> records;
    ~ClaimedObjects() { controller->leaveForNextSession(records); }
  };
  // Runs one block through the command runner without an overlay, its failure unsaid.
  static void runQuietly(std::function<int32_t()> work);
  std::map<std::string, PendingObject> mPending;
  // Of a run's pictures, how many are settled (shown, and in the save folder or not wanted there), and how many are
  // still on their way (not settled, and no write of theirs failed).
  struct RunPicturesState {
    size_t settled = 0;
    size_t onTheirWay = 0;
  };
  RunPicturesState runPicturesState(const std::vector<PtpObjectInfoStruct>& pictures);
  // Looks at an ended run's pictures until they settled or `deadline` passed, then hands its count to `then`.
  void awaitRunPictures(std::shared_ptr<AutomationRunPictures> run, std::chrono::steady_clock::time_point deadline,
                        std::function<void(const AutomationPicturesNotSaved&)> then);
  std::vector<std::string> mUnsettledCardNames;  // see settleCardNames; guarded by mSessionHandlesLock
  // Camera objects announced under a handle, name and size the cache knows, whose record or first bytes the camera
  // did not give: claimed again by the next pick-up's try (settleCameraObjects). Guarded by mSessionHandlesLock.
  std::vector<uint32_t> mUnsettledHandles;
  // Claims the unsettled camera objects again, announcing those that are new pictures; false when the camera did not
  // answer for one.
  bool settleCameraObjects();
  // Every object whose image is wanted and not yet in the save folder is also in a log beside the session file, so
  // that a program that quits with downloads owed fetches them at its next start. Entered and left through these
  // (the monitor held):
  void wantImageLocked(PendingObject& pending);
  // What identifies an owed picture, as its record has it now, into the log.
  void identifyOwedLocked(const PendingObject& pending);
  void erasePendingLocked(std::map<std::string, PendingObject>::iterator it);
  // The list of pictures not saved changed: its notification goes out from the main queue (one for a burst of
  // changes), never from under the monitor.
  void imagesNotSavedChangedLocked();
  // Marks a remembered picture overdue (see PendingObject), telling the windows when it was not yet.
  void markOverdueLocked(PendingObject& pending);
  std::atomic<bool> mImagesNotSavedChangePosted{false};
  // The log of the session file as it is now, opened (and what earlier runs left in it read) at first use.
  ImagesWantedLog& wantedLogLocked();
  void rewriteWantedLogLocked();
  // What the camera connected now owes from earlier runs and other connections becomes pending again (image
  // wanted), asked for by the next fetch, whatever becomes of the offer to load the stored session; with
  // `unattributedToo`, what no camera in particular owes as well (the stored session carries on). A camera without
  // a serial number cannot be told from the one that owes: it takes up everything, as the pictures it does not hold
  // go back to their own camera.
  void takeUpEarlierWanted(bool unattributedToo);
  // Another camera's owed pictures wait for it, out of the pending list (its handles and names are other pictures
  // on this camera); with a camera that tells no serial number, every camera's do. The monitor is held.
  void keepOwedOfOtherCamerasLocked(const std::string& camera);
  // One owed picture back to wait in the log's list for its camera (the log holds it so already). Monitor held.
  void parkOwedLocked(const PendingObject& pending);
  // The owed pictures read from the device in this connection whose first bytes' mark is not known yet get it, in
  // the background, and the log keeps it with them: without it a later picture under their handle, name and size
  // could not be told from them at the next start.
  void learnOwedMarks();
  // Owed pictures whose card is not in their camera now ("<session file>.waiting"): each waits for that card,
  // counted and marked as such, until it lands or the user forgets it. Read with the log; guarded by the monitor.
  struct WaitingPicture {
    PtpObjectInfoStruct record{};  // as the log identified it
    std::string owner;             // the camera that owes it ("": none in particular)
    uint64_t lookedIn = 0;         // the connection whose look for it on the device began last
    bool said = false;             // the user was told in this run that it waits for its card
    uint64_t card = 0;             // the card that holds it (the card ledger's; 0: not known)
  };
  std::vector<WaitingPicture> mWaiting;
  // An owed picture waits for its card from now on: its pending entry (`it`) leaves the pending list and the log,
  // and the waiting list keeps it, in its file. Added to `toSay` when the camera connected now owes it (another
  // body's owed pictures are never said to be missing because this body lacks them). Monitor held.
  void waitForCardLocked(std::map<std::string, PendingObject>::iterator it, std::vector<WaitingPicture>* toSay);
  void waitForCardLocked(const PtpObjectInfoStruct& record, const std::string& owner, uint64_t card,
                         std::vector<WaitingPicture>* toSay);
  void writeWaitingLocked();
  // A picture owed again (its image wanted, or landed) waits no more: its line leaves the waiting list. Monitor held.
  void stopWaitingLocked(const PtpObjectInfoStruct& record);
  // The waiting pictures the camera connected now may hold (its own; what no camera in particular owes) are looked
  // for on the device once per connection: each there as itself is owed again and fetched.
  void lookForWaitingPictures();
  // Tells the user which of this camera's pictures wait for their card and what to do, offering to forget them
  // (only then do they leave the list). Nothing for none; any thread.
  void sayWaitingForTheirCard(std::vector<WaitingPicture> pictures);
  std::mutex mWaitingToSayLock;
  std::vector<WaitingPicture> mWaitingToSay;
  void forgetWaiting(const std::vector<WaitingPicture>& pictures);
  // The log written whole, and a failure to write it said once (until it is written again).
  void noteWantedLogWrittenLocked(const std::string& error);
  std::unique_ptr<ImagesWantedLog> mWantedLog;
  // An owed picture as the log knows it: the camera that owes it, its handle, and its name (a card file's).
  using OwedKey = std::tuple<std::string, uint32_t, std::string>;
  static OwedKey owedKey(const std::string& camera, const PtpObjectInfoStruct& record);
  // The owed pictures whose line the log did not take (a write that failed, or one after a failure the log has not
  // recovered from), until the log is written whole again or they land.
  std::set<OwedKey> mNotNoted;
  OwedByCamera mEarlierWanted;  // read from the log at its opening; each camera's until taken up (or dropped)
  bool mWantedLogFailureSaid = false;
  // The connection whose look at the device's card (the reload's, or a try's after it) failed and has not
  // succeeded since (0: none): its tries go on while the link is up, since pictures taken while away are found
  // only so, and a card swapped meanwhile takes them away.
  std::atomic<uint64_t> mCardLookOwed{0};
  // The connection whose start checked the session (checkSession, continueSession), and the last one whose gate
  // looked at the camera because no check came (0: none).
  uint64_t mSessionCheckedIn = 0;
  uint64_t mResumeLookIn = 0;
  // What joined the session since this session started (also while the arrays are absent: a reload adds it).
  std::vector<uint32_t> mJoinedHandles;
  std::vector<std::string> mJoinedFileNames;
  uint64_t mConnection = 1;
  // The connection whose link was lost (its event thread stopped on a failed poll): it is over, though the next one
  // has not started yet. A look at the card still running in it takes nothing into the ledger: what the card lists
  // once the link went (pictures taken since, on a device that lists its card without the camera's session) would
  // pass for seen at the next connection's look, and never be claimed.
  uint64_t mLinkLostIn = 0;
  uint64_t mEventThreadIn = 0;  // the connection whose event thread polls now
  bool connectionEndedLocked(uint64_t connection) const { return mConnection != connection || mLinkLostIn == connection; }
  // The offer to load the previous session while it is up (main thread); held here, as nothing waits on it.
  std::shared_ptr<JW_Alert> mSessionQuestion;
  std::string mSessionQuestionCamera;  // the camera whose stored session it offers
  void askToLoadPreviousSession();
  // This run's answers to the offer, per camera and card, with the check waiting for its card and an answer given
  // while the link was down. Guarded by the monitor.
  SessionOfferAnswers mSessionAnswers;
  // The answer given now, for this connection (main thread): the stored session reloaded, or forgotten.
  void applySessionAnswer(const std::string& camera, SessionOfferAnswers::Answer answer);
  // The card in the body of `connection` is known: the answer that holds for it applied, else the offer made (main
  // thread; nothing for a connection that ended).
  void offerOrApplyHeldAnswer(uint64_t connection, uint64_t card);
  // The offer closed unanswered, and nothing left waiting to answer it for this connection or the next (main thread).
  void withdrawSessionOffer();
  // The session starts whose dropped link was last said by a failed thumbnail, and by a failed image download.
  uint64_t mThumbnailLinkLossSaid = 0;
  uint64_t mImageLinkLossSaid = 0;
  // True the first time in this session start that a transfer of the kind failed on the dropped link: every
  // transfer queued behind it fails the same way, and their objects stay remembered for the reconnect's fetch.
  bool firstLinkLossOfSession(uint64_t CameraController::*said);
  // A host-mode set that failed on a dropped link was said, and no set has succeeded since.
  std::atomic<bool> mHostModeLinkLossSaid{false};
  // The session start whose failed reload or pick-up was last said: one alert per connection, however many tries.
  uint64_t mLoadSessionFailureSaid = 0;
  // True the first time in this connection (`connection` still the current one) that the failure of the kind is
  // said; false for an ended connection.
  bool firstSayingInConnection(uint64_t CameraController::*said, uint64_t connection);
  // An announced picture whose thumbnail the camera refused as busy, or a shown one whose image download it refused
  // with the link still up (busy, a bad reply): asked for again in this connection, a few times at most (a camera
  // busy for good leaves it for the next connection).
  void askAgainForPending(const PtpObjectInfoStruct& record, PendingStage stage);
  // Whether the image of a picture just shown is to be asked for now: not when this connection asked for it already
  // (the fetch of what is owed and the window's own ask are one ask); the ask is noted. Any thread.
  bool firstDownloadAsk(const PtpObjectInfoStruct& record);
  // A picture landed that an earlier run left owed by this camera (by a date or a mark both give), not taken up yet:
  // owed no more, in memory and in the log (monitor held).
  void landedEarlierOwedLocked(const std::string& camera, const PtpObjectInfoStruct& record);
  // The image download behind doDownloadImage and downloadImageToSaveFolder; `bytes` (may be null) gets the image,
  // `notWritten` (may be null) the cause of a file not written, said unless `sayNotWritten` is false.
  uint16_t downloadImage(const PtpObjectInfoClass& object, bool toggleOffLiveView, bool shouldRelay, bool showError,
                         std::optional<std::vector<uint8_t>>* bytes, ObjCacheWriteFailure* notWritten = nullptr,
                         bool sayNotWritten = true);
  // The tries of pictures whose file was not written (see imageNotSaved), under the monitor: the look at the save
  // folder (one armed at a time), whether a look found the folder refusing since the last try, the looks waited
  // and to wait for a cause the look cannot see (an input/output error), and the generation that a reset moves on
  // (a look of an earlier one does nothing).
  bool mUnsavedRetryArmed = false;
  bool mUnsavedLookRefused = false;
  bool mUnsavedAskedOnLook = false;  // the last try was asked for by a look that found the folder taking files again
  int mUnsavedLooksWaited = 0;
  int mUnsavedLooksToWait = 0;
  uint64_t mUnsavedRetryGeneration = 0;
  void armUnsavedRetry();
  // The look, off the main thread (a stat of a network share that stops answering holds up no window): the unsaved
  // pictures are asked for again once the folder can take the smallest of them, at once when an earlier look found
  // it refusing (room was made, the drive came back), else after the looks to wait.
  void lookAtSaveFolder(uint64_t generation);
  // The unsaved pictures asked for again (through the fetch of what is pending) when the gate is open;
  // `afterWrite`: because a file was written, which the look at the folder does not overrule.
  void retryUnsavedImages(uint64_t generation, bool afterWrite = false);
  // A file was written into the save folder: the unsaved ones are tried at once, and the looks to wait start from
  // the first again.
  void imageSaved();
  // Whether the save folder refuses a picture the fetch of what is pending would download now: then it stays
  // unsaved, for the look to ask for, and is not downloaded for nothing.
  bool saveFolderRefusesOwed(const PtpObjectInfoStruct& record);
  // What this run knows of its session with each body: where it began, on the computer's clock and (once read or
  // estimated) on the body's. Guarded by the monitor.
  CameraRunSessions mRunSessions;
  // The run's session with the camera connected now begins (unless it began in an earlier connection of this run),
  // and its tether with the body opens in the card ledger (session start, on the start's worker). Returns the
  // connection when a tether opens in it (none was open with the body): its card is to be listed (listCardAtOpen).
  std::optional<uint64_t> beginRunSession();
  // The body's clock read again, where it tells it, into its run session; false when it was not read.
  bool readBodyClock(const std::string& camera);
  // Whether the run's session with this camera began in an earlier connection of this run. The monitor is held.
  bool runSessionBeganEarlierLocked(const std::string& camera) const;
  // In the connection that began the run's session with the body, what it announces may be of a picture it kept from
  // while no program was tethered to it (a body hands those out at its first polls, whenever they come): until this
  // connection's look at the card has told what the card held, an announcement waits for it (true: the look judges
  // it), and after it, one of a picture the card held then was judged by it (true), unless the look judged it before it
  // knew of the announcement: then it is judged as the look judges an announced picture. Any other announcement, and
  // every one in a later connection (tethered since), is of a picture taken now (false), and tells the body's clock
  // where nothing else does (noteAnnouncedPicture).
  bool deferredToTheCardLook(PtpObjectInfoStruct& record);
  void noteAnnouncedPicture(const PtpObjectInfoStruct& record, HostTime announced);
  // A claim let go: nothing remembers it, nothing fetches it (the look at the card may claim it again).
  void unclaim(const PtpObjectInfoStruct& record);
  // What the program has seen on each camera's cards ("<session file>.cards"; see card_ledger.h), read at first use.
  // Guarded by the monitor.
  CardLedger mCardLedger;
  std::unique_ptr<CardLedgerFile> mCardLedgerFile;
  CardLedger& cardLedgerLocked();
  // The ledger written whole, or the camera's state appended; a failure is logged (the ledger only helps: what it
  // loses is judged as a card met anew).
  void writeCardLedgerLocked();
  void noteLedgerCameraLocked(const std::string& camera);
  // A picture shown in the strip (it is on the card the next look finds), or deleted.
  void noteJoinedInLedgerLocked(const PtpObjectInfoStruct& record);
  // Pictures shown whose record told neither a date nor a mark (a camera's announcement gives handle, name and size):
  // what they are is read in the background, once each, so that the next look tells the card by them and a later
  // picture under their handle, name and size is told from them.
  std::vector<std::pair<std::string, PtpObjectInfoStruct>> mJoinedToLearn;
  void learnJoinedIdentities();
  // The shots taken to read the lens's focal length and deleted (monitor held): no picture of the user's.
  std::set<uint32_t> mFocalLengthShots;
  void noteDeletedInLedgerLocked(const PtpObjectInfoStruct& record);
  // What the card of each body listed as its tether opened (before the event thread's first poll), and whether a look
  // found the card since (then the ledger knows it by that look). Guarded by the monitor; what a tether opened in
  // this run only.
  struct OpenListing {
    std::set<CardLedger::Key> keys;
    bool lookedSince = false;
  };
  std::map<std::string, OpenListing> mOpenListings;
  // Lists the card of a tether that opens (see beginRunSession) on the start's worker, once, as its boundary.
  void listCardAtOpen(uint64_t connection);
  // The announcements left to the look at the card (see deferredToTheCardLook), of the connection `mAtOpeningIn`.
  std::vector<PtpObjectInfoStruct> mAnnouncedAtOpening;
  uint64_t mAtOpeningIn = 0;
  // The pictures the card held as the tether opened that a look of the connection `mJudgedUnannouncedIn` judged while
  // no announcement of them was known to it: one that comes later (as the look read the card, or after) found them
  // judged as kept from before.
  std::set<CardLedger::Key> mJudgedUnannounced;
  uint64_t mJudgedUnannouncedIn = 0;
  // Adds an announcement left to the look to those of the current connection, once per picture (lock held).
  void noteAnnouncedAtOpeningLocked(const PtpObjectInfoStruct& record);
  // The look at the body's card, at every connection once the window opened the gate: lists the card and asks the
  // ledger which card it is and what on it is new (a read or two, and one per new picture). What the body took
  // while this program was tethered to it (connected, or reconnecting) is claimed and announced whatever
  // "LoadMissedImages" says and whatever the answer to the offer was; what it took, or a card brought, while no
  // program was, only with "LoadMissedImages". A failure while the link stays up is tried again (retryMissedImages).
  void lookAtCard(int attempt);
  // Whether a picture of this body shown now asks for a look at the card again: some of its pictures wait for their
  // card, which may be the one in the body now (put back with the link up), or (`swapped`: the picture is another than
  // the card found held under its key) some are owed on a known card. Monitor held.
  bool lookAgainForAWaitedCardLocked(const std::string& camera, bool swapped);
  // The connection whose look at the card has not succeeded yet (0: none).
  std::atomic<uint64_t> mCardLedgerLookOwed{0};
  // Where the window of the camera's is, the connection whose look waits for it to be shown, and the wait's number
  // (a wait's fallback from an earlier wait does nothing) (monitor held).
  enum class CameraWindow { None, Loaded, Shown };
  CameraWindow mCameraWindow = CameraWindow::None;
  uint64_t mLookAwaitsWindowIn = 0;
  uint64_t mLookWindowWait = 0;
  // The look of this connection, once a window is on the screen (at once when one is), or after kLookAwaitsWindowMost.
  void lookAtCardOnceShown();
  // Whether another camera owes this very picture (its card is in this body now): it is that camera's, fetched when
  // it comes back, and never taken for one of this body's.
  bool owedByAnotherCamera(const std::string& camera, const PtpObjectInfoStruct& record);
  // What a look at the card cut short read, for the next look at the body (card_look_carry.h).
  CardLookCarry mCardLookCarry;
  // The connection whose look at the card runs now (0: none; monitor held).
  uint64_t mCardLookRunningIn = 0;
  // The connection in which a picture shown asked for a look while one ran: it runs once that one ended (monitor held).
  uint64_t mCardLookAgainIn = 0;
  // A look at the card in this connection, once the one running (if any) ended: the card may have been swapped with
  // the link up since the last look. Any thread; monitor not held.
  void lookAtCardAgain(uint64_t connection);
  // The connection whose look at the card succeeded last, and the card it found in the body (monitor held).
  uint64_t mCardLookedIn = 0;
  uint64_t mCardInBody = 0;
  // Whether the look of this connection told which card is in the body, and that card (monitor held).
  bool cardKnownNowLocked() const { return mCardLookedIn == mConnection; }
  // The look of this connection told the card: what this connection announced and owes gets it.
  void cardFoundLocked(uint64_t connection, uint64_t card);
  // A reconnect lands what was missed first: the reload of the stored session (its thumbnails) waits for this
  // connection's look and for the pictures that look and the fetch of what is pending asked for, until they settled
  // or kMissedFirstWaitMost passed. The monitor guards it.
  struct MissedFirst {
    uint64_t connection = 0;
    bool lookRuns = false;             // the look at the card is under way, or to come
    int looks = 0;                     // the looks of this connection begun and not yet ended
    std::set<std::string> asked;       // the pending keys asked for at the gate's opening and by the look
  };
  MissedFirst mMissedFirst;
  // Notes pending keys the reconnect asked for first (monitor held).
  void noteMissedFirstLocked(uint64_t connection, const std::string& key);
  // Blocks the calling worker until what the reconnect asked for first has settled (see MissedFirst), the connection
  // ended, or the bound passed.
  void awaitMissedFirst(uint64_t connection);
  // Whether what the reconnect `connection` asked for first has settled: its look ended, and each picture it and the
  // fetch of what is pending asked for shown, and landed or owed to a folder that did not take it.
  bool missedFirstSettled(uint64_t connection);
  // The event thread's polls hand out the announcements the body kept while the link was down, and a link that drops
  // every few seconds drops with them: after a reconnect they wait for the look at the card to have found what was
  // missed (the event thread's polls of the connection `mPollsHeldIn`, until `mPollsHeldUntil` on the steady clock
  // at most: a poll or two). Any other poll (a setting's confirmation, a clock read) is never held.
  std::atomic<uint64_t> mPollsHeldIn{0};
  std::atomic<int64_t> mPollsHeldUntil{0};
  static ResponseCode pollEventsOnceMissedLanded(HeapBlock* data, uint8_t flag);
  // The session start of a reconnect polls nothing either: a Canon body's opening reads its event list, which hands
  // out the announcements kept meanwhile, and a link that drops with them dropped at every reconnect before anything
  // missed had landed. Its properties are shown as the body last told them (the store as the last connection left
  // it, kept when this one began) until the event thread's first poll tells them again. Held only where that body's
  // properties were kept: a start with nothing to show polls as a first connection does.
  struct KeptProperties {
    std::string camera;                 // the serial number of the body they belong to
    std::vector<PropertyCopy> records;
  };
  KeptProperties mKeptProperties;
  // The connection whose session start is under way (0: none), and what its first poll decided (the monitor guards
  // it).
  std::atomic<uint64_t> mOpeningConnection{0};
  enum class OpeningPolls { Undecided, Held, Polled } mOpeningPolls = OpeningPolls::Undecided;
  // Keeps the store as the last connection left it, before a session start clears it, and marks the start under way.
  void beginOpening();
  void endOpening();
  // Whether a poll now belongs to a reconnect's session start, and is held (the kept properties shown at its first).
  bool openingPollHeld();

  // --- live view and movie state; zoom, touch focus and focal length ---
  // The observers of the recording property and the watermark settings, and the housekeeping's live-view switch.
  void installLiveViewObservers();
  static void liveViewLoop(uint64_t generation);
  // Both background switches: live view, or movie mode (`movie`), on or off.
  void runSwitch(bool movie, bool on, std::shared_ptr<platform::Semaphore> signalSemaphore);
  static ResponseCode fetchLiveViewFrame(HeapBlock* frame);
  // The touch-focus work under the live-view lock: a running drive stopped, the point placed, the drive started.
  int32_t touchFocusAt(platform::Point at);
  void setLiveViewStatus(uint64_t status) { mLiveViewStatus = status; }
};

// The handler of asynchronous device messages, installed into the link at session start. Called on a thread of
// the link with one whole packet, which it owns: automation feedback (0xF7) and SD-card status (0xFD). Packets
// that are too short, inconsistent or of another type are dropped silently.
void handleDeviceStatusMessage(DeviceStatusMessage message);
// The event thread's poll-error callback: every failure but a busy camera leads to connectionError.
void handlePollError(ResponseCode result);
