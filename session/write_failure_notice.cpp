#include "session/write_failure_notice.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/foundation/localized_strings.h"
#include "platform/foundation/system_log.h"
#include "session/utilities.h"

namespace {

// The pictures a message names at most; more are counted: every line of the message stays readable.
constexpr size_t kFilesNamed = 10;

// The kind of reason, as the user reads it: a cause is a folder and one of these.
std::string reasonKind(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "not writable";
    case ENOENT:
    case ENOTDIR:
      return "gone";
    default:
      return "error " + std::to_string(error);
  }
}

struct SaidCause {
  std::mutex mutex;
  std::string folder;  // empty: none said since the last write
  std::string kind;
  uint64_t saying = 0;  // counts the sayings: a notice let go unread forgets only its own cause
};

SaidCause& saidCause() {
  static SaidCause said;
  return said;
}

// The cause counts as said once the user has read the notice: one let go unread (the window closed with the
// application, or by a test) leaves it to be said again by the next failure.
void sayNow(const std::string& message, uint64_t saying) {
  platform::systemLog(message, platform::LogLevel::Error);
  Utilities::showErrorMessageWithoutWaiting(message, [saying](bool read) {
    if (read) return;
    SaidCause& said = saidCause();
    std::lock_guard<std::mutex> lock(said.mutex);
    if (said.saying != saying) return;
    said.folder.clear();
    said.kind.clear();
  });
}

}  // namespace

std::string writeFailureReason(int error) {
  const std::string kind = reasonKind(error);
  if (kind == "full") return platform::localizedString("WriteFailedDiskFull");
  if (kind == "not writable") return platform::localizedString("WriteFailedNotWritable");
  if (kind == "gone") return platform::localizedString("WriteFailedFolderGone");
  return std::strerror(error);
}

std::string writeFailureMessage(const ObjCacheWriteFailure& failure, const std::vector<std::string>& files) {
  const std::string folder = "\u201C" + failure.folder + "\u201D";
  std::string message = platform::localizedStringWithValues("PicturesNotSaved", {folder, writeFailureReason(failure.error)});
  if (files.empty()) return message;
  std::string names;
  for (size_t i = 0; i < files.size() && i < kFilesNamed; ++i) names += (i ? ", " : "") + files[i];
  if (files.size() > kFilesNamed)
    names = platform::localizedStringWithValues("PicturesNotSavedMore", {names, std::to_string(files.size() - kFilesNamed)});
  return message + " " + platform::localizedStringWithValues("PicturesNotSavedFiles", {names});
}

bool sayWriteFailure(const ObjCacheWriteFailure& failure) {
  SaidCause& said = saidCause();
  uint64_t saying;
  {
    std::lock_guard<std::mutex> lock(said.mutex);
    const std::string kind = reasonKind(failure.error);
    if (!said.folder.empty() && said.folder == failure.folder && said.kind == kind) return false;
    said.folder = failure.folder.empty() ? std::string("/") : failure.folder;
    said.kind = kind;
    saying = ++said.saying;
  }
  sayNow(writeFailureMessage(failure), saying);
  return true;
}

void sayWriteFailureOfFiles(const ObjCacheWriteFailure& failure, const std::vector<std::string>& files) {
  SaidCause& said = saidCause();
  uint64_t saying;
  {
    std::lock_guard<std::mutex> lock(said.mutex);
    said.folder = failure.folder.empty() ? std::string("/") : failure.folder;
    said.kind = reasonKind(failure.error);
    saying = ++said.saying;
  }
  sayNow(writeFailureMessage(failure, files), saying);
}

void noteFileWritten(const std::string& path) {
  SaidCause& said = saidCause();
  std::lock_guard<std::mutex> lock(said.mutex);
  if (said.folder.empty()) return;
  // A path in the folder: the folder, a slash (or the object cache's two), then the name.
  if (path.size() > said.folder.size() && path.compare(0, said.folder.size(), said.folder) == 0 &&
      path[said.folder.size()] == '/') {
    said.folder.clear();
    said.kind.clear();
  }
}

void forgetWriteFailuresSaid() {
  SaidCause& said = saidCause();
  std::lock_guard<std::mutex> lock(said.mutex);
  said.folder.clear();
  said.kind.clear();
}

void sayOwedNotNoted(const std::string& folder, int error) {
  const std::string message = platform::localizedStringWithValues(
      "PicturesNotNotedForLater", {"\u201C" + folder + "\u201D", writeFailureReason(error)});
  platform::systemLog(message, platform::LogLevel::Error);
  Utilities::showWarningMessageWithoutWaiting(message);
}
