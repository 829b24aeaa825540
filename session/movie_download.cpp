// The chunked movie download and its place in the interface (progress bar with Cancel over the front window).
#include "session/movie_download.h"

#include <QPointer>
#include <QString>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/link/device_commands.h"
#include "engine/store/object_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "session/command.h"
#include "session/object_record_values.h"
#include "session/utilities.h"
#include "session/write_failure_notice.h"
#include "widgets/mb_progress_hud.h"

namespace {

// A null cancel pointer means the download can never be cancelled; otherwise the flag is read
// atomically, because the overlay's button sets it from another thread.
bool cancelled(const MovieDownloadHooks& hooks) { return hooks.cancel != nullptr && hooks.cancel->load(); }

}  // namespace

// Only the part after the last '/' is kept, so "DCIM/100CANON/MVI_0003.MOV" becomes
// "MVI_0003.MOV"; an empty return tells the caller the name is refused.
std::string movieFileName(const PtpObjectInfoStruct& record) {
  std::string name = object_record::fileNameOf(record);
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return objCacheFileNameIsSafe(name) ? name : std::string();
}

MovieDownloadResult downloadMovieToFolder(const PtpObjectInfoStruct& record, const std::string& folder,
                                          const MovieDownloadHooks& hooks) {
  MovieDownloadResult result;
  const std::string name = movieFileName(record);
  // A refused name returns before the device is asked for anything.
  if (name.empty()) {
    result.outcome = MovieDownloadOutcome::BadName;
    return result;
  }
  // What the folder did not take: the outcome, the system's reason and the folder, as a picture's failure says.
  const auto notWritten = [&](MovieDownloadOutcome outcome) {
    result.outcome = outcome;
    // The error is read when the lambda runs, so it must be called right after the failing file
    // operation; an errno of 0 is reported as EIO so the failure always carries a cause.
    result.failure.error = errno != 0 ? errno : EIO;
    result.failure.folder = folder;
    return result;
  };
  // Written and synced under a hidden temporary name (deleted unless committed), named only when whole.
  ObjCacheStagedFile file;
  // An unwritable folder is reported before any chunk is read.
  if (!file.begin(folder, name)) return notWritten(MovieDownloadOutcome::CreateFailed);

  const uint32_t total = record.objectCompressedSize;
  uint32_t offset = 0;
  HeapBlock chunk;
  while (offset < total) {
    // Each read asks for at most kMovieChunkSize; for 5 MiB the requests are 2, 2 and 1 MiB.
    const uint32_t count = std::min<uint32_t>(kMovieChunkSize, total - offset);
    const ResponseCode rc = linkReadObjectPart(record, offset, count, &chunk, kShareNone);
    if (rc != PTP_RC_OK) {
      result.outcome = MovieDownloadOutcome::ChunkFailed;
      result.code = rc;
      return result;
    }
    // The cancel flag is checked after the read and before the write, so a chunk that arrives
    // after Cancel is dropped; returning here lets the staged file remove its temporary.
    if (cancelled(hooks)) {
      result.outcome = MovieDownloadOutcome::Cancelled;
      return result;
    }
    if (!file.append(chunk.data(), chunk.size())) return notWritten(MovieDownloadOutcome::WriteFailed);
    // Progress is the chunk's start offset, taken before offset advances: for 5 MiB it reports 0,
    // 0.4 and 0.8, never 1.
    if (hooks.progress) hooks.progress(static_cast<double>(offset) / total);
    if (cancelled(hooks)) {
      result.outcome = MovieDownloadOutcome::Cancelled;
      return result;
    }
    // The offset advances by the bytes actually received, not by the count asked for.
    offset += static_cast<uint32_t>(chunk.size());
  }
  // The file is finished first, and only then given a name.
  if (!file.finish()) return notWritten(MovieDownloadOutcome::WriteFailed);
  // A file of its name in the folder (a movie of another card, the numbering begun again) is never replaced: the
  // movie takes a free name beside it, as a picture does.
  const std::string chosen = objCacheFreeName(folder, name);
  if (chosen.empty()) {
    // EEXIST gives the failure a cause when no free name is left.
    errno = EEXIST;
    return notWritten(MovieDownloadOutcome::WriteFailed);
  }
  if (file.commit(folder, chosen, "").empty()) return notWritten(MovieDownloadOutcome::WriteFailed);
  // The reported path uses the free name that was chosen, which may differ from the record's name.
  result.path = folder + "/" + chosen;
  noteFileWritten(result.path);
  return result;
}

void Utilities::downloadVideoToLibrary(PtpObjectInfoStruct record) {
  // Shared ownership keeps the flag and the overlay pointer alive for both the main-queue and
  // worker-queue lambdas.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto hud = std::make_shared<QPointer<MBProgressHUD>>();
  // This runs synchronously, so the overlay exists before the worker can post progress to it.
  platform::mainQueue().sync([cancel, hud] {
    QWidget* host = Command::overlayHostView();
    // With no host view no overlay is made, and the null pointer makes every later update a no-op.
    if (host == nullptr) return;
    MBProgressHUD* overlay = MBProgressHUD::showHUDAddedTo(host, true);
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->setLabelText(QStringLiteral("0%"));
    overlay->setMode(2);
    overlay->setProgress(0);
    overlay->setupButton(QStringLiteral("Cancel"), [cancel] { cancel->store(true); });
    overlay->show(true);
    *hud = overlay;
  });

  // The save folder is read once, before the worker starts.
  const std::string folder = platform::UserDefaults::standardUserDefaults().stringForKey("SaveFolderPath");
  platform::globalQueue(platform::QueuePriority::Default).async([record, folder, cancel, hud] {
    MovieDownloadHooks hooks;
    hooks.cancel = cancel.get();
    hooks.progress = [hud](double fraction) {
      // A QPointer becomes null if the overlay is deleted, so the check stops updates to a
      // destroyed widget.
      platform::mainQueue().async([hud, fraction] {
        if (*hud == nullptr) return;
        (*hud)->setProgress(static_cast<float>(fraction));
        char label[16];
        // "%0.f" rounds to a whole percent: 0.4 gives "40%".
        std::snprintf(label, sizeof label, "%0.f%%", fraction * 100);
        (*hud)->setLabelText(QString::fromLatin1(label));
      });
    };
    const MovieDownloadResult result = downloadMovieToFolder(record, folder, hooks);
    switch (result.outcome) {
      case MovieDownloadOutcome::Saved:
      // A save or a cancel needs no message; the overlay simply hides.
      case MovieDownloadOutcome::Cancelled:
        break;
      case MovieDownloadOutcome::BadName:
        showErrorMessage("Failed to create video file.");
        break;
      case MovieDownloadOutcome::ChunkFailed:
        showErrorMessage("Failed to download video.", result.code);
        break;
      case MovieDownloadOutcome::CreateFailed:
      case MovieDownloadOutcome::WriteFailed:
        // Which folder did not take it and why, as for a picture.
        sayWriteFailureOfFiles(result.failure, {movieFileName(record)});
        break;
    }
    // Hiding is queued on the main queue, like the progress updates.
    platform::mainQueue().async([hud] {
      if (*hud != nullptr) (*hud)->hide(true);
      *hud = nullptr;
    });
  });
}
