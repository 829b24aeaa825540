#include "app/windows/card_contents_loader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/ptp/response_code.h"
#include "engine/ptp/standard_operations.h"
#include "engine/ptp/vendor_state.h"
#include "engine/store/image_files.h"
#include "engine/store/sd_listing.h"
#include "engine/vendors/canon/canon_models.h"
#include "engine/vendors/nikon/nikon_models.h"
#include "icons/properties/vorlaxent_style_kit.h"
#include "platform/foundation/localized_strings.h"
#include "platform/imaging/bounded_image_decode.h"
#include "session/card_file_identity.h"
#include "session/image_transfer.h"
#include "session/ptp_errors.h"
#include "session/ptp_object_info_class.h"
#include "session/utilities.h"

namespace card_contents {

namespace {

constexpr uint16_t kFormatJpeg = 0x3801;
// The largest picture taken as a thumbnail: cameras send a few hundred pixels a side (an embedded preview at
// most); a header claiming more is a damaged or hostile file, shown as no thumbnail.
constexpr uint64_t kThumbnailSourceMaxPixels = uint64_t(4096) * 4096;
constexpr uint16_t kFormatMp4 = 0xB982;

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string extensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : upper(name.substr(dot + 1));
}

// The format a device-SD name gives; MP4 movies, which the name table does not know, count as the MP4 format.
uint16_t sdFormatForName(const std::string& name) {
  const uint16_t format = fileFormatForName(name.c_str());
  if (format == 0 && extensionOf(name) == "MP4") return kFormatMp4;
  return format;
}

void updatePending(Shared& s) {
  s.pendingCount = s.fileNames.size() + s.handles.size() + s.canonEntries.size();
}

// The gate for the scope of a run; the downloading flag goes with it. The flag is cleared while the gate is still
// held: cleared after it, it would wipe the flag of whoever took the gate next (a listing, or the next run).
class RunScope {
 public:
  explicit RunScope(Shared& s) : s_(s) {
    s_.gate.wait();
    s_.downloading = true;
  }
  ~RunScope() {
    updatePending(s_);
    s_.downloading = false;
    s_.gate.signal();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  Shared& s_;
};

void showFailure(const char* key, uint16_t code) {
  Utilities::showErrorMessage(platform::localizedString(key), code);
}

std::shared_ptr<const PtpObjectInfoClass> wrap(const PtpObjectInfoStruct& record) {
  return std::make_shared<PtpObjectInfoClass>(record);
}

// Whether the run is to end before its next item: a stop was asked for, or a refresh has begun a new listing
// since the lists were made. A run on the old lists must not keep the gate from the new listing, whatever
// cleared the stop request meanwhile (a loader start clears it).
bool runMustEnd(const Shared& s, uint64_t generation) { return s.kill || s.generation != generation; }

void sdLoop(Shared& s, const HandOver& handOver, uint64_t generation) {
  const int filter = s.filter;
  int failures = 0;
  while (!s.fileNames.empty()) {
    if (runMustEnd(s, generation)) return;
    const std::string name = s.fileNames.front();
    const uint16_t format = sdFormatForName(name);
    if (!formatPassesFilter(format, filter) || name.size() >= sizeof(PtpObjectInfoStruct::fileName)) {
      s.fileNames.pop_front();
      continue;
    }
    // The file as the card has it now, with its size (and, where the cache knows a picture of its name and size,
    // its first bytes compared): a new file under a reused name is not shown with the older picture's thumbnail,
    // nor downloaded as its bytes.
    bool failed = false;
    std::optional<PtpObjectInfoStruct> current = currentCardFileRecord(name, &failed);
    uint16_t rc = PTP_RC_GENERAL_ERROR;
    std::optional<std::vector<uint8_t>> data;
    if (current) {
      PtpObjectInfoStruct& record = *current;
      record.objectFormat = format;
      rc = Utilities::downloadThumbnail(&record, &data, 0);
    } else if (!failed) {
      s.fileNames.pop_front();  // gone since the card was listed
      continue;
    }
    s.fileNames.pop_front();
    if (rc == PTP_RC_OK && data) {
      QByteArray thumbnail = storedThumbnail(*data);
      if (!thumbnail.isEmpty()) handOver(Record{std::move(thumbnail), wrap(*current), name}, generation);
      continue;
    }
    if (failures >= CardContentsViewController::kSdFailuresPerRun || rc == ERROR_CONNECTION_FAILURE) {
      showFailure("ThumbnailDownloadFail", rc);
      return;
    }
    ++failures;
  }
}

void cameraLoop(Shared& s, const HandOver& handOver, uint64_t generation) {
  const int filter = s.filter;
  while (!s.handles.empty()) {
    if (runMustEnd(s, generation)) return;
    PtpObjectInfoStruct record{};
    record.objectId = s.handles.front();
    // The camera's record, not the cache's: a handle given again after a card swap or a format is another picture,
    // whose thumbnail and image the older picture's cached ones must not stand for.
    uint16_t rc = refreshObjectInfo(&record, true);
    if (rc != PTP_RC_OK) {
      s.handles.pop_front();
      Utilities::showErrorMessage(PtpErrors::appendString(platform::localizedString("ThumbnailDownloadFail") + " ", rc));
      return;
    }
    if (record.thumbFormat == 0 || !formatPassesFilter(record.objectFormat, filter)) {
      s.handles.pop_front();
      continue;
    }
    if (runMustEnd(s, generation)) return;
    std::optional<std::vector<uint8_t>> data;
    rc = Utilities::downloadThumbnail(&record, &data, 0);
    if (rc == PTP_RC_NO_THUMBNAIL_PRESENT) {
      s.handles.pop_front();
      continue;
    }
    if (rc != PTP_RC_OK || !data) {
      s.handles.pop_front();
      showFailure("ThumbnailDownloadFail", rc);
      return;
    }
    QByteArray thumbnail = storedThumbnail(*data);
    if (thumbnail.isEmpty()) {
      s.handles.pop_front();
      showFailure("ThumbnailDisplayFail", PTP_RC_OK);
      return;
    }
    if (runMustEnd(s, generation)) return;  // the handle stays pending for the next run
    s.handles.pop_front();
    handOver(Record{std::move(thumbnail), wrap(record), "NA"}, generation);
  }
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return out;
}

// Drawn once; lossless, so that it shows exactly as drawn.
QByteArray unknownThumbnail() {
  static const QByteArray stored = encoded(
      VorlaxentStyleKit::imageOfUnknownThumbnailWithSize(
          {CardContentsViewController::kThumbnailWidth, CardContentsViewController::kThumbnailHeight})
          .render(),
      "PNG", -1);
  return stored;
}

void canonLoop(Shared& s, const HandOver& handOver, uint64_t generation) {
  while (!s.canonEntries.empty()) {
    if (runMustEnd(s, generation)) return;
    const CanonObjectEntry entry = s.canonEntries.front();
    if (entry.format == kCanonFolderFormat) {
      s.canonEntries.pop_front();
      continue;
    }
    // Only what the entry holds for certain: its size, time and rating are other fields here and stay 0 until a
    // download completes the record.
    PtpObjectInfoStruct record{};
    record.objectId = entry.handle;
    record.objectFormat = uint16_t(entry.format & 0xFFFF);
    record.parentObject = entry.parent;
    const size_t nameLength = strnlen(entry.fileName, sizeof(entry.fileName));
    std::memcpy(record.fileName, entry.fileName, std::min(nameLength, sizeof(record.fileName) - 1));
    record.fileNameLength = uint16_t(std::strlen(record.fileName) + 1);
    std::optional<std::vector<uint8_t>> data;
    const uint16_t rc = Utilities::downloadThumbnail(&record, &data, 0);
    if (rc != PTP_RC_OK || !data) {
      s.canonEntries.pop_front();
      showFailure("ThumbnailDownloadFail", rc);
      return;
    }
    QByteArray thumbnail = storedThumbnail(*data);
    if (thumbnail.isEmpty()) thumbnail = unknownThumbnail();
    if (runMustEnd(s, generation)) return;  // the entry stays pending for the next run
    s.canonEntries.pop_front();
    handOver(Record{std::move(thumbnail), wrap(record), "NA"}, generation);
  }
}

}  // namespace

bool formatPassesFilter(uint16_t format, int filter) {
  switch (filter) {
    case CardContentsViewController::kFilterJpeg: return formatIsJpegOrTiff(format);
    case CardContentsViewController::kFilterRaw: return formatIsRaw(format);
    case CardContentsViewController::kFilterMovie: return formatIsMovie(format);
    default: return true;
  }
}

std::vector<std::string> filterSdNames(const std::vector<std::string>& names, int filter) {
  if (filter == CardContentsViewController::kFilterAll) return names;
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    const std::string ext = extensionOf(name);
    bool keep = false;
    switch (filter) {
      case CardContentsViewController::kFilterJpeg: keep = ext == "JPG"; break;
      case CardContentsViewController::kFilterRaw:
        keep = ext == "CR2" || ext == "CR3" || ext == "NEF" || ext == "ARW" || ext == "RAF";
        break;
      case CardContentsViewController::kFilterMovie: keep = ext == "MOV" || ext == "MP4"; break;
      default: break;
    }
    if (keep) kept.push_back(name);
  }
  return kept;
}

bool nikonRawListedInReverse() {
  const uint8_t model = camModelIndex();
  for (const char* name : {"D500", "Z 5", "Z 6", "Z 6_2", "Z 7", "Z 7_2", "Z 50", "Z6_3"})
    if (nikonLookupModel(name).modelIndex == model) return true;
  return false;
}

QByteArray storedThumbnail(const std::vector<uint8_t>& bytes) {
  QImage image = platform::decodeImageWithin(bytes.data(), bytes.size(), kThumbnailSourceMaxPixels);
  if (image.isNull()) return {};
  const QSize box{int(CardContentsViewController::kThumbnailWidth),
                  int(CardContentsViewController::kThumbnailHeight)};
  if (image.width() <= box.width() && image.height() <= box.height())
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  return encoded(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation), "JPG", 90);
}

ListingResult loadThumbnailHandles(Shared& s, uint64_t generation) {
  ListingResult result;
  const int source = s.source;
  const int filter = s.filter;
  // Listed outside the gate: the loader may still finish its last item meanwhile.
  std::deque<std::string> names;
  std::deque<uint32_t> handles;
  std::deque<CanonObjectEntry> entries;
  if (source == CardContentsViewController::kSourceDeviceSd) {
    std::vector<SdCardRefusedName> refused;
    const std::optional<std::vector<std::string>> listed = Utilities::arrayOfSdCardImages(&refused);
    result.refusedNames = int(refused.size());
    if (listed) {
      for (std::string& name : filterSdNames(*listed, filter)) {
        if (name.size() >= sizeof(PtpObjectInfoStruct::fileName)) {
          ++result.refusedNames;
          continue;
        }
        names.push_back(std::move(name));
      }
    }
  } else if (source == CardContentsViewController::kSourceCamera && camIsCanon()) {
    const uint16_t format = filter == CardContentsViewController::kFilterJpeg  ? kFormatJpeg
                            : filter == CardContentsViewController::kFilterRaw ? canonRawObjectFormat()
                                                                               : 0;
    std::vector<CanonObjectEntry> list;
    const ResponseCode rc = canonLoadObjectTree(&list, false, format);
    if (rc != PTP_RC_OK) {
      Utilities::showErrorMessage(platform::localizedString("ThumbnailHandleError"), rc);
    } else {
      for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (formatPassesFilter(uint16_t(it->format & 0xFFFF), filter) || it->format == kCanonFolderFormat)
          entries.push_back(*it);
    }
  } else if (source == CardContentsViewController::kSourceCamera) {
    std::vector<uint32_t> list;
    if (camGetObjectHandles(0xFFFFFFFF, 0, 0, &list) == PTP_RC_OK) {
      handles.assign(list.rbegin(), list.rend());
      if (camIsNikon() && filter == CardContentsViewController::kFilterRaw && !nikonRawListedInReverse())
        std::reverse(handles.begin(), handles.end());
    }
  }
  s.gate.wait();
  // An older refresh's lists in place of a newer one's would hold items every run drops (their generation is no
  // longer the grid's), and no later listing would come to replace them: the grid would stay empty.
  if (generation < s.listGeneration) {
    s.gate.signal();
    return result;
  }
  s.fileNames = std::move(names);
  s.handles = std::move(handles);
  s.canonEntries = std::move(entries);
  s.listGeneration = generation;
  updatePending(s);
  s.gate.signal();
  return result;
}

void downloadThumbnails(Shared& s, const HandOver& handOver) {
  RunScope run(s);
  const uint64_t generation = s.listGeneration;
  switch (s.source) {
    case CardContentsViewController::kSourceDeviceSd: sdLoop(s, handOver, generation); break;
    case CardContentsViewController::kSourceCamera:
      if (camIsCanon()) canonLoop(s, handOver, generation);
      else cameraLoop(s, handOver, generation);
      break;
    default: break;
  }
}

}  // namespace card_contents
