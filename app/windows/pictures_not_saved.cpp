#include "app/windows/pictures_not_saved.h"

#include <cstring>

#include "engine/store/object_cache.h"
#include "platform/foundation/localized_strings.h"
#include "session/notification_names.h"
#include "session/write_failure_notice.h"
#include "session/object_record_values.h"

namespace pictures_not_saved {

std::string countText(size_t count) {
  return platform::localizedStringWithValues("PicturesNotSavedCount", {std::to_string(count)});
}

std::string waitingText(size_t count) {
  if (count == 1) return platform::localizedString("PictureWaitingToBeSaved");
  return platform::localizedStringWithValues("PicturesWaitingToBeSaved", {std::to_string(count)});
}

std::string explanation(const CameraController::ImageNotSaved& picture) {
  const PtpObjectInfoStruct& record = picture.record;
  const std::string name = object_record::fileNameOf(record);
  // Its card is elsewhere: that is what holds it now, whatever the folder once said; room alone will not bring it.
  if (picture.waitsForCard)
    return platform::localizedStringWithValues("PictureWaitsForItsCard", {"\u201C" + name + "\u201D"});
  // No write of it failed in this run (an earlier run left it owed, or its download failed otherwise): nothing is
  // said of a folder's reason that nobody saw.
  if (picture.cause.error == 0)
    return platform::localizedStringWithValues("PictureNotSavedYetOwed", {"\u201C" + name + "\u201D"});
  // A name the folder cannot take stays so however long one waits: no promise of a later fetch for it.
  const bool fetchedLater = writeFailureClearsByWaiting(writeFailureCause(picture.cause.error));
  return platform::localizedStringWithValues(
      fetchedLater ? "PictureNotSavedYet" : "PictureNotSavedByName", {"\u201C" + name + "\u201D", "\u201C" + picture.cause.folder + "\u201D",
                             writeFailureReason(picture.cause.error)});
}

std::string explanationTitle() { return platform::localizedString("PictureNotSavedTitle"); }

const CameraController::ImageNotSaved* find(const std::vector<CameraController::ImageNotSaved>& pictures,
                                            const PtpObjectInfoStruct& record) {
  for (const CameraController::ImageNotSaved& picture : pictures)
    if (picture.ofCameraConnected && objCacheSameObject(picture.record, record)) return &picture;
  return nullptr;
}

std::vector<PtpObjectInfoStruct> ofCameraConnected(const std::vector<CameraController::ImageNotSaved>& pictures) {
  std::vector<PtpObjectInfoStruct> records;
  for (const CameraController::ImageNotSaved& picture : pictures)
    if (picture.ofCameraConnected) records.push_back(picture.record);
  return records;
}

Watcher::Watcher(Changed changed) : changed_(std::move(changed)) {
  // Posted on the main queue.
  token_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kImagesNotSavedChangedNotification, nullptr, [this](const platform::Notification&) { refresh(); });
  refresh();
}

Watcher::~Watcher() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }

void Watcher::refresh() {
  if (changed_) changed_(CameraController::instance().imagesNotSaved());
}

}  // namespace pictures_not_saved
