#include "session/write_failure_notice.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/foundation/localized_strings.h"
#include "platform/foundation/system_log.h"
#include "session/utilities.h"

namespace {

// The pictures a message names at most; more are counted: every line of the message stays readable.
constexpr size_t kFilesNamed = 10;

// A cause said: its folder, its kind, and for the system's own reasons the error itself.
struct Cause {
  std::string folder;
  WriteFailureCause kind;
  int error;
  bool operator<(const Cause& o) const {
    return std::tie(folder, kind, error) < std::tie(o.folder, o.kind, o.error);
  }
};

Cause causeOf(const ObjCacheWriteFailure& failure) {
  const WriteFailureCause kind = writeFailureCause(failure.error);
  // A folder whose drive was pulled is said in words of its own, apart from a folder taken away.
  const bool ownWords = kind == WriteFailureCause::Failing || failure.error == ENODEV;
  return Cause{failure.folder, kind, ownWords ? failure.error : 0};
}

// The causes said and not cleared since, each with the count of the saying that said it: each is said once, and
// again after its folder took a file, or when its notice was let go unread. The files written are counted, and each
// cause a file cleared keeps that count: a write begun before it that fails says nothing.
struct SaidCauses {
  std::mutex mutex;
  std::map<Cause, uint64_t> said;
  uint64_t saying = 0;
  uint64_t written = 0;
  std::map<Cause, uint64_t> clearedAt;
};

SaidCauses& saidCauses() {
  static SaidCauses said;
  return said;
}

// Whether `path` is `folder` or inside it (the folder, a slash or the object cache's two, then the name). A
// failure without a folder is cleared by any file written.
bool inFolder(const std::string& path, const std::string& folder) {
  if (folder.empty()) return true;
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

// The cause counts as said once the user has read the notice: one let go unread (the window closed with the
// application, or by a test) leaves it to be said again by the next failure.
void sayNow(const std::string& message, const Cause& cause, uint64_t saying) {
  platform::systemLog(message, platform::LogLevel::Error);
  Utilities::showErrorMessageWithoutWaiting(message, [cause, saying](bool read) {
    if (read) return;
    SaidCauses& causes = saidCauses();
    std::lock_guard<std::mutex> lock(causes.mutex);
    auto it = causes.said.find(cause);
    if (it != causes.said.end() && it->second == saying) causes.said.erase(it);
  });
}

}  // namespace

WriteFailureCause writeFailureCause(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return WriteFailureCause::Full;
    case EACCES:
    case EPERM:
    case EROFS:
      return WriteFailureCause::NotWritable;
    case ENOENT:
    case ENOTDIR:
    case ENODEV:  // the folder's drive was pulled: its mount point is left on the disk below
    case ENXIO:
    case ESTALE:
      return WriteFailureCause::Gone;
    case EINVAL:
      return WriteFailureCause::UnsafeName;
    case EEXIST:
      return WriteFailureCause::NoFreeName;
    case ENAMETOOLONG:
      return WriteFailureCause::NameTooLong;
    default:
      return WriteFailureCause::Failing;
  }
}

bool writeFailureClearsByWaiting(WriteFailureCause cause) {
  switch (cause) {
    case WriteFailureCause::UnsafeName:
    case WriteFailureCause::NoFreeName:
    case WriteFailureCause::NameTooLong:
      return false;
    case WriteFailureCause::Full:
    case WriteFailureCause::NotWritable:
    case WriteFailureCause::Gone:
    case WriteFailureCause::Failing:
      return true;
  }
  return true;
}

std::string writeFailureReason(int error) {
  // The folder is there, and is refused all the same: why, and what to do.
  if (error == ENODEV) return platform::localizedString("WriteFailedDriveAway");
  switch (writeFailureCause(error)) {
    case WriteFailureCause::Full:
      return platform::localizedString("WriteFailedDiskFull");
    case WriteFailureCause::NotWritable:
      return platform::localizedString("WriteFailedNotWritable");
    case WriteFailureCause::Gone:
      return platform::localizedString("WriteFailedFolderGone");
    case WriteFailureCause::UnsafeName:
      return platform::localizedString("WriteFailedUnsafeName");
    case WriteFailureCause::NoFreeName:
      return platform::localizedString("WriteFailedNoFreeName");
    case WriteFailureCause::NameTooLong:
      return platform::localizedString("WriteFailedNameTooLong");
    case WriteFailureCause::Failing:
      break;
  }
  return std::strerror(error);
}

std::string writeFailureMessage(const ObjCacheWriteFailure& failure, const std::vector<std::string>& files) {
  const std::string folder = "\u201C" + failure.folder + "\u201D";
  const bool waits = writeFailureClearsByWaiting(writeFailureCause(failure.error));
  std::string message = platform::localizedStringWithValues(waits ? "PicturesNotSaved" : "PicturesNotSavedByName",
                                                            {folder, writeFailureReason(failure.error)});
  if (files.empty()) return message;
  return message + " " + platform::localizedStringWithValues("PicturesNotSavedFiles", {picturesNamed(files)});
}

std::string picturesNamed(const std::vector<std::string>& files) {
  std::string names;
  for (size_t i = 0; i < files.size() && i < kFilesNamed; ++i) names += (i ? ", " : "") + files[i];
  if (files.size() > kFilesNamed)
    names = platform::localizedStringWithValues("PicturesNotSavedMore", {names, std::to_string(files.size() - kFilesNamed)});
  return names;
}

uint64_t writeBegins() {
  SaidCauses& causes = saidCauses();
  std::lock_guard<std::mutex> lock(causes.mutex);
  return causes.written;
}

bool sayWriteFailure(const ObjCacheWriteFailure& failure, uint64_t begun) {
  SaidCauses& causes = saidCauses();
  const Cause cause = causeOf(failure);
  uint64_t saying;
  {
    std::lock_guard<std::mutex> lock(causes.mutex);
    if (causes.said.count(cause)) return false;
    if (auto cleared = causes.clearedAt.find(cause); cleared != causes.clearedAt.end() && cleared->second > begun)
      return false;
    saying = ++causes.saying;
    causes.said[cause] = saying;
  }
  sayNow(writeFailureMessage(failure), cause, saying);
  return true;
}

void sayWriteFailureOfFiles(const ObjCacheWriteFailure& failure, const std::vector<std::string>& files) {
  SaidCauses& causes = saidCauses();
  const Cause cause = causeOf(failure);
  uint64_t saying;
  {
    std::lock_guard<std::mutex> lock(causes.mutex);
    saying = ++causes.saying;
    causes.said[cause] = saying;
  }
  sayNow(writeFailureMessage(failure, files), cause, saying);
}

void FilesNotSaved::add(const ObjCacheWriteFailure& failure, const std::string& file) {
  const Cause cause = causeOf(failure);
  for (auto& [said, files] : causes_) {
    const Cause other = causeOf(said);
    if (!(cause < other) && !(other < cause)) {
      files.push_back(file);
      return;
    }
  }
  causes_.emplace_back(failure, std::vector<std::string>{file});
}

void FilesNotSaved::say() const {
  for (const auto& [failure, files] : causes_) sayWriteFailureOfFiles(failure, files);
}

void noteFileWritten(const std::string& path) {
  SaidCauses& causes = saidCauses();
  std::lock_guard<std::mutex> lock(causes.mutex);
  const uint64_t written = ++causes.written;
  std::erase_if(causes.said, [&](const auto& entry) {
    if (!inFolder(path, entry.first.folder)) return false;
    causes.clearedAt[entry.first] = written;
    return true;
  });
}

void noteFolderTookFile(const std::string& folder) { noteFileWritten(folder); }

void forgetWriteFailuresSaid() {
  SaidCauses& causes = saidCauses();
  std::lock_guard<std::mutex> lock(causes.mutex);
  causes.said.clear();
  causes.clearedAt.clear();
}

void sayOwedNotNoted(const std::string& folder, int error) {
  const std::string message = platform::localizedStringWithValues(
      "PicturesNotNotedForLater", {"\u201C" + folder + "\u201D", writeFailureReason(error)});
  platform::systemLog(message, platform::LogLevel::Error);
  Utilities::showWarningMessageWithoutWaiting(message);
}
