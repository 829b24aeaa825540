// Record, image and thumbnail fetches through the object cache.
#include "session/image_transfer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/link/device_commands.h"
#include "engine/link/link.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_state.h"
#include "engine/store/content_mark.h"
#include "engine/store/image_files.h"
#include "engine/store/object_cache.h"
#include "platform/foundation/system_log.h"
#include "session/card_file_bytes.h"
#include "session/object_record_values.h"
#include "session/utilities.h"
#include "session/write_failure_notice.h"

namespace {

constexpr uint32_t kNikonOrientationQueryMinSize = 2048;  // smaller objects have no orientation worth asking for
constexpr uint16_t kNikonGetThumb = 0x100A;
constexpr uint16_t kRelayedGetThumb = 0x910A;

bool isCardObject(const PtpObjectInfoStruct& record) { return record.objectId == kObjectIdByName; }

using object_record::fileNameOf;

// Nikon bodies tell the device an object's orientation only when asked; a failed query changes nothing.
// True when the record's orientation byte changed.
bool askNikonOrientation(PtpObjectInfoStruct* record) {
  if (!camIsNikon() || record->orientation != 0 || record->objectCompressedSize <= kNikonOrientationQueryMinSize)
    return false;
  uint8_t orientation = 0;
  if (linkNewObjectNotice(record->objectId, &orientation) != PTP_RC_OK) return false;
  record->orientation = orientation;
  return true;
}

// The cache folder the object cache writes its record files and thumbnails into.
std::string cacheFolderNow() {
  std::lock_guard<std::mutex> lock(objCacheMutex());
  return objCacheState().cacheFolder;
}

}  // namespace

uint16_t thumbnailOperationForPendingData() { return camIsNikon() ? kNikonGetThumb : kRelayedGetThumb; }

ResponseCode refreshObjectInfo(PtpObjectInfoStruct* record, bool force) {
  if (record == nullptr || isCardObject(*record)) return ERROR_INVALID_INPUT;
  PtpObjectInfoStruct cached{};
  const bool known = objCacheCopyObjectInfo(record, &cached);
  if (!force && known) {
    *record = cached;
    if (askNikonOrientation(record)) objCacheStoreObjectInfo(record);
    return PTP_RC_OK;
  }
  PtpObjectInfoStruct fetched{};
  const ResponseCode rc = camGetObjectInfo(record->objectId, &fetched);
  if (rc != PTP_RC_OK) return rc;
  // The same picture keeps the orientation learnt for it; another one under the handle replaces the cache's.
  if (known && fetched.orientation == 0 && objCacheSameObject(cached, fetched)) fetched.orientation = cached.orientation;
  *record = fetched;
  askNikonOrientation(record);
  objCacheStoreObjectInfo(record);
  return PTP_RC_OK;
}

ResponseCode downloadObjectImage(const PtpObjectInfoStruct* record, HeapBlock* image, uint8_t relay,
                                 bool* downloaded, bool quickRaw, ObjCacheWriteFailure* notWritten) {
  if (downloaded != nullptr) *downloaded = false;
  if (record == nullptr || image == nullptr || downloaded == nullptr) return ERROR_INVALID_INPUT;
  PtpObjectInfoStruct object = *record;
  if (object.imagePixWidth == 0 && !isCardObject(object)) refreshObjectInfo(&object, false);

  HeapBlock data;
  if (objCacheReadModifiedJpeg(&object, &data)) {
    *image = std::move(data);
    return PTP_RC_OK;
  }

  // Which copy is wanted: the JPEG extracted from a raw file, or the whole file.
  const std::string name = fileNameOf(object);
  const bool card = isCardObject(object);
  if (card && name.empty()) return ERROR_INVALID_INPUT;
  const bool extracted = quickRaw && (card ? fileIsRaw(name.c_str()) : formatIsRaw(object.objectFormat));
  const bool cached = extracted ? objCacheReadExtractedJpeg(&object, &data) : objCacheReadImage(&object, &data);
  if (!cached) {
    uint64_t length = 0;
    ResponseCode rc = PTP_RC_OK;
    // A picture read whole just now to tell it by its first bytes is that read's bytes: its name (and handle), size
    // and mark are this picture's.
    if (!extracted && relay == kShareNone &&
        cardFileBytesTake(cardFileBytesKey(object), object.objectCompressedSize, object.contentMark, &data))
      rc = PTP_RC_OK;
    else if (card)
      rc = extracted ? linkDownloadFilePart(name, &data, relay) : linkDownloadFile(name, &data, &length, relay, &object);
    else
      rc = extracted ? linkTransferObject(object, &data, relay) : linkDownloadObject(object, &data, &length, relay);
    if (rc != PTP_RC_OK) return rc;
    // A card file whose record carries the mark of its first bytes is downloaded as that picture only: another one
    // under its name by now (a card swapped since its first bytes were read) lands nowhere under its record.
    if (card && !extracted && object.contentMark != 0 && !data.empty() &&
        contentMark(data.data(), std::min(data.size(), kContentMarkBytes)) != object.contentMark)
      return PTP_RC_INCOMPLETE_TRANSFER;
    // No bytes for a picture whose record has some (a card file's size answered 0, an empty reply): nothing is in
    // the folder, and the picture is not downloaded. Its data shared with the device's clients only comes back
    // without bytes, as asked.
    if (data.empty() && object.objectCompressedSize != 0 && relay != kShareOnly) return PTP_RC_INCOMPLETE_TRANSFER;
    *downloaded = true;
    if (!data.empty()) {
      ObjCacheWriteFailure failure;
      const std::string saved =
          extracted ? objCacheSaveExtractedJpeg(&object, std::string(), data.data(), data.size(), &failure)
                    : objCacheSaveImage(&object, data.data(), data.size(), &failure);
      // Its bytes arrived, but the picture is downloaded only once its file is on disk under its name.
      if (saved.empty()) {
        if (notWritten != nullptr) *notWritten = failure;
        return ERROR_FILE_NOT_WRITTEN;
      }
      noteFileWritten(saved);
      // Its record file went into the cache folder with it.
      noteFolderTookFile(cacheFolderNow());
      Utilities::rememberSaveFolderMount();
    }
  }
  if (!data.empty()) *image = std::move(data);
  return PTP_RC_OK;
}

ResponseCode downloadObjectThumbnail(PtpObjectInfoStruct* record, HeapBlock* thumbnail, uint8_t relay) {
  if (record == nullptr || thumbnail == nullptr) return ERROR_INVALID_INPUT;
  thumbnail->reset();
  HeapBlock data;
  if (objCacheReadThumbnail(record, &data)) {
    *thumbnail = std::move(data);
    return PTP_RC_OK;
  }

  ResponseCode rc = PTP_RC_OK;
  if (isCardObject(*record)) {
    uint8_t state = 0;
    rc = linkGetThumbnail(fileNameOf(*record), &data, &state, relay);
    if (rc != PTP_RC_OK) return rc;
    record->orientation = state;
    objCacheStoreObjectInfo(record);
  } else {
    uint8_t state = 0;
    if (relay != 0) {
      // The device wraps the camera's answer for its sharing clients with the object's record.
      const uint32_t key = thumbnailOperationForPendingData();
      DataWrapperHeader header;
      header.length = 10 + sizeof *record;
      header.subCodeA = kShareRelay;
      header.subCodeB = kWrapObjectRecord;
      header.dataLength = sizeof *record;
      const PtpObjectInfoStruct sent = ptpRecordForDevice(*record);
      linkSetPendingObject(key, &sent, header);
      rc = ptpGetThumb(record->objectId, &data, &state);
      linkRemovePendingObject(key);
    } else {
      rc = ptpGetThumb(record->objectId, &data, &state);
    }
    if (rc != PTP_RC_OK) return rc;
    if (camIsCanon()) {
      record->orientation = state;
      objCacheStoreObjectInfo(record);
    }
  }
  if (!data.empty()) {
    // The thumbnail is shown all the same; the cache only lacks it, and asks the camera for it again next time.
    ObjCacheWriteFailure failure;
    if (!objCacheSaveThumbnail(record, data.data(), data.size(), &failure))
      platform::systemLogf(platform::LogLevel::Warning, "Thumbnail of %s not kept in %s: %s",
                           fileNameOf(*record).c_str(), failure.folder.c_str(), std::strerror(failure.error));
    else
      noteFolderTookFile(cacheFolderNow());
    *thumbnail = std::move(data);
  }
  return PTP_RC_OK;
}
