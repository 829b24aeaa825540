#include "session/append_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/store/object_cache.h"
#include "session/session_file.h"

void AppendLog::close() {
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
}

bool AppendLog::appendLines(const std::string& lines) {
  if (mPath.empty()) return false;
  // A write the file layer's seam refuses fails here as it does there (a full disk under the documents folder).
  if (const int refused = objCacheWriteHookError(mPath)) {
    mError = refused;
    mFailed = true;
    return false;
  }
  if (mFd < 0) {
    mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (mFd < 0) {
      mError = errno;
      mFailed = true;
      return false;
    }
    struct stat st {};
    if (::fstat(mFd, &st) == 0 && mLines == 0 && mBytes == 0) mBaseBytes = static_cast<size_t>(st.st_size);
    // A line an earlier run left cut short never counted: it goes, so that this run's first line does not continue it.
    if (takeOffCutLine(mFd) < 0) {
      mError = errno;
      mFailed = true;
    }
  }
  // One write: each line is in the file whole, or cut and left out by the reader.
  ssize_t n;
  do n = ::write(mFd, lines.data(), lines.size());
  while (n < 0 && errno == EINTR);
  ++mLines;
  if (n > 0) mBytes += static_cast<size_t>(n);
  if (n == static_cast<ssize_t>(lines.size())) return true;
  mError = n < 0 ? errno : ENOSPC;
  mFailed = true;  // a short write leaves a cut line; the next rewrite replaces the file
  return false;
}

int AppendLog::duplicateHandle() const { return mFd < 0 ? -1 : ::fcntl(mFd, F_DUPFD_CLOEXEC, 0); }

std::string AppendLog::rewrite(const std::string& bytes) {
  if (mPath.empty()) return "no documents folder";
  // The open file is let go first: its appends would land in the file the rename replaces.
  close();
  if (!writeWholeFile(mPath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    mError = errno ? errno : EIO;
    mFailed = true;
    return mPath + ": " + std::strerror(mError);
  }
  mLines = 0;
  mBytes = 0;
  mBaseBytes = bytes.size();
  mFailed = false;
  mError = 0;
  return {};
}
