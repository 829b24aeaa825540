// The windows' downloads: an object's thumbnail through the serial thumbnail queue, and its whole image.
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
#include "session/card_file_identity.h"
#include "session/command.h"
#include "session/notification_names.h"
#include "session/object_record_values.h"
#include "session/utilities.h"
#include "session/write_failure_notice.h"

namespace {

// The relay flag that has the device hand what it transfers on to its sharing clients.
constexpr uint8_t kRelayToClients = 0xA1;

// How often one picture's thumbnail or image is asked for again after refusals while the link stays up.
constexpr int kBusyRefusalsAskedAgain = 8;

using platform::defaults;

using platform::postNotification;

struct ThumbnailDownload {
  PtpObjectInfoStruct record;
  std::optional<std::vector<uint8_t>> data;
};

}  // namespace

void CameraController::downloadThumbnail(PtpObjectInfoStruct record, bool forceAutoView) {
  std::shared_ptr<platform::DispatchQueue> queue;
  {
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (!mDownloadThumbnailQueue)
      mDownloadThumbnailQueue = platform::createSerialQueue("com.vorlaxent.thumbnail.bgqueue");
    queue = mDownloadThumbnailQueue;
  }
  // A reconnect asks again for every object still waiting for its thumbnail, and the window queues each ask: over
  // many dropped links the queue held the same objects many times over, each a transfer of its own.
  const std::string queued =
      objectKey(record) + "/" + std::to_string(record.objectCompressedSize) + (forceAutoView ? "/shown" : "");
  {
    std::lock_guard<std::mutex> lock(mThumbnailsQueuedLock);
    if (!mThumbnailsQueued.insert(queued).second) return;
  }
  Command::setWaitDialogOffsetToTop();
  ++mThumbnailDownloadsInFlight;
  auto download = std::make_shared<ThumbnailDownload>();
  download->record = record;
  CommandBlockArray commands;
  commands.emplace_back(
      [download]() -> int32_t {
        const uint8_t relay =
            defaults().boolForKey("VorlaxentShareEnabled") && defaults().boolForKey("AutoShareThumbnails")
                ? kRelayToClients
                : 0;
        // Dated before its thumbnail is read: shown, it joins the card as what it is. The cache's record stays as
        // the announcement stored it.
        PtpObjectInfoStruct dated = download->record;
        if (!dateAnnouncedCameraObject(&dated)) return int32_t{ERROR_CONNECTION_FAILURE};
        const int32_t rc = Utilities::downloadThumbnail(&download->record, &download->data, relay);
        if (download->record.captureDate == 0) download->record.captureDate = dated.captureDate;
        // Shown once the link has gone before a card file's first bytes came, it was shown without its mark, and
        // every later look at the card took it for another picture: it stays remembered, for the next session.
        if (rc == PTP_RC_OK && download->data && !download->data->empty() && !markShownCardFile(&download->record))
          return int32_t{ERROR_CONNECTION_FAILURE};
        return rc;
      },
      std::nullopt);
  Command::runCommandsWithQueue(
      std::move(commands),
      [this, download, forceAutoView, queued](int32_t result) {
        struct Returned {
          std::atomic<int>& count;
          ~Returned() { --count; }
        } returned{mThumbnailDownloadsInFlight};
        {
          std::lock_guard<std::mutex> lock(mThumbnailsQueuedLock);
          mThumbnailsQueued.erase(queued);
        }
        if (result != PTP_RC_OK || !download->data || download->data->empty()) {
          // The object stays remembered and is fetched again after the reconnect: a dropped link is said once, not
          // once per thumbnail queued behind it (hundreds in a burst, each a modal alert the main thread sits in).
          if (result != ERROR_CONNECTION_FAILURE || firstLinkLossOfSession(&CameraController::mThumbnailLinkLossSaid))
            Utilities::showErrorMessageWithoutWaiting(platform::localizedString("ThumbnailDownloadFail"));
          // A busy camera leaves the link up: the picture is asked for again in this connection, not only after a
          // reconnect that may never come. Other answers would only fail again.
          if (result == PTP_RC_DEVICE_BUSY) askAgainForPending(download->record, PendingStage::Announced);
          return;
        }
        const platform::Value object = platform::Value::object(std::make_shared<PtpObjectInfoClass>(download->record));
        postNotification(kThumbnailDownloadedNotification,
             platform::Value(platform::ValueDictionary{{"thumbnailData", platform::Value(std::move(*download->data))},
                                                       {"objectInfo", object}}));
        const bool movie = formatIsMovie(download->record.objectFormat);
        const int64_t mode = forceAutoView ? 1 : defaults().integerForKey("AutoViewImages");
        // Shown: in the session now, and remembered until its image is in the save folder when one is wanted.
        objectShown(download->record, !movie && (mode == 1 || mode == 3));
        if (movie) return;
        if (mode == 1)
          postNotification(kSelectMainThumbnailNotification, object);
        else if (mode == 3 && firstDownloadAsk(download->record))
          postNotification(kDownloadImageInBackgroundNotification, object);
      },
      queue.get());
}

std::optional<std::vector<uint8_t>> CameraController::doDownloadImage(const PtpObjectInfoClass& object,
                                                                      bool toggleOffLiveView, bool shouldRelay,
                                                                      bool showError) {
  std::optional<std::vector<uint8_t>> data;
  if (downloadImage(object, toggleOffLiveView, shouldRelay, showError, &data) != PTP_RC_OK) return std::nullopt;
  return data;
}

bool CameraController::downloadImageToSaveFolder(const PtpObjectInfoClass& object, bool toggleOffLiveView,
                                                 bool shouldRelay, bool showError, ObjCacheWriteFailure* notWritten,
                                                 bool sayNotWritten) {
  return downloadImage(object, toggleOffLiveView, shouldRelay, showError, nullptr, notWritten, sayNotWritten) ==
         PTP_RC_OK;
}

uint16_t CameraController::downloadImage(const PtpObjectInfoClass& object, bool toggleOffLiveView, bool shouldRelay,
                                         bool showError, std::optional<std::vector<uint8_t>>* bytes,
                                         ObjCacheWriteFailure* notWritten, bool sayNotWritten) {
  PtpObjectInfoStruct record = *object.origObjectInfo();
  // A failure is told only if no file landed in its folder since this try began.
  const uint64_t begun = writeBegins();
  uint16_t rc;
  ObjCacheWriteFailure failure;
  bool wrote = false;
  // Switching live view off waits for a main-queue block: on the main thread that fails at once instead. A
  // recording is never stopped for a download: the camera stays busy.
  if (toggleOffLiveView && !Utilities::blockForLiveViewOff())
    rc = PTP_RC_DEVICE_BUSY;
  else
    rc = Utilities::downloadImage(&record, bytes, shouldRelay ? kRelayToClients : 0, &failure, &wrote);
  if (rc == PTP_RC_OK) {
    imageLanded(record);
    // Only a file written shows the folder takes files again: a picture served from the cache writes nothing, and
    // asking again then for every owed picture downloaded each for nothing while the disk stayed full.
    if (wrote) imageSaved();
    return rc;
  }
  if (rc == ERROR_FILE_NOT_WRITTEN) {
    // Its bytes came, its file did not: owed, and fetched again once the folder takes files. A record known by a
    // card listing alone is owed with what the download learnt of it (its size: the room the folder must have).
    PtpObjectInfoStruct learnt{};
    if (record.objectCompressedSize == 0 && objCacheCopyObjectInfo(&record, &learnt) &&
        objCacheSameObject(learnt, record))
      record.objectCompressedSize = learnt.objectCompressedSize;
    const std::string name = object_record::fileNameOf(record);
    platform::systemLogf(platform::LogLevel::Warning, "%s not saved in %s: %s", name.c_str(), failure.folder.c_str(),
                         std::strerror(failure.error));
    imageNotSaved(record, failure);
    if (sayNotWritten) sayWriteFailure(failure, begun);
    if (notWritten != nullptr) *notWritten = failure;
    return rc;
  }
  // Owed still, and overdue now: the windows count it until it lands.
  imageNotLanded(record);
  // As for thumbnails: the downloads queued behind a dropped link all fail with it, and what they leave undone is
  // fetched after the reconnect.
  if (showError && (rc != ERROR_CONNECTION_FAILURE || firstLinkLossOfSession(&CameraController::mImageLinkLossSaid))) {
    const std::string name = object_record::fileNameOf(record);
    // Said only while it is so: a message that waits its turn (or a picture asked for again) may find the picture
    // landed by the time it would come up, and a failure said after the picture landed is false.
    Utilities::showErrorMessageWithoutWaiting("Unable to download " + name, rc,
                                              [record] { return objCacheGetImagePath(&record).empty(); });
  }
  // Refused with the link still up (or answered without its bytes): nothing else would ask for it before a
  // reconnect that may not come.
  if (rc == PTP_RC_DEVICE_BUSY || rc == ERROR_BAD_PACKET || rc == PTP_RC_INCOMPLETE_TRANSFER)
    askAgainForPending(record, PendingStage::ImageWanted);
  return rc;
}

bool CameraController::firstDownloadAsk(const PtpObjectInfoStruct& record) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  auto it = mPending.find(objectKey(record));
  if (it == mPending.end() || !objCacheSameObject(it->second.record, record)) return true;
  if (it->second.downloadAskedIn == mConnection) return false;  // the fetch of what is owed asked for it
  it->second.downloadAskedIn = mConnection;
  return true;
}

void CameraController::askAgainForPending(const PtpObjectInfoStruct& record, PendingStage stage) {
  uint64_t connection;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    auto it = mPending.find(objectKey(record));
    if (it == mPending.end() || it->second.stage != stage || !objCacheSameObject(it->second.record, record) ||
        it->second.connection != mConnection || it->second.busyRefusals >= kBusyRefusalsAskedAgain)
      return;
    ++it->second.busyRefusals;
    it->second.connection = 0;
    it->second.downloadAskedIn = 0;
    connection = mConnection;
  }
  retryMissedImages(connection, 1);
}

bool CameraController::firstSayingInConnection(uint64_t CameraController::*said, uint64_t connection) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  // A failure of an ended connection, reported after the next one began, is not said: the new one says its own.
  if (connection != mConnection || this->*said == connection) return false;
  this->*said = connection;
  return true;
}

bool CameraController::firstLinkLossOfSession(uint64_t CameraController::*said) {
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  if (this->*said == mConnection) return false;
  this->*said = mConnection;
  return true;
}
