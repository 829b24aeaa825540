#include "session/images_wanted_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "engine/store/object_cache.h"
#include "platform/foundation/files.h"

namespace {

// Larger than any list a shoot leaves: a file past it is not read (what it held is then not fetched on its own).
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

template <typename T>
void takeOut(std::vector<T>* list, const T& entry) {
  list->erase(std::remove(list->begin(), list->end(), entry), list->end());
}

template <typename T>
void putIn(std::vector<T>* list, const T& entry) {
  if (std::find(list->begin(), list->end(), entry) == list->end()) list->push_back(entry);
}

}  // namespace

std::string imagesWantedPath(const std::string& sessionFile) {
  return sessionFile.empty() ? std::string() : sessionFile + ".wanted";
}

OwedByCamera parseOwedByCamera(const void* data, size_t size) {
  OwedByCamera wanted;
  const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  size_t start = 0;
  // Only whole lines: the last one, without its end, was cut short and never reported as written.
  for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const std::string_view line = bytes.substr(start, end - start);
    if (line.size() < 2 || (line[0] != '+' && line[0] != '-')) continue;
    std::string_view text = line.substr(1);
    std::string camera;
    // The camera's serial number after the entry's own text, which holds no blank past its kind's.
    if (const size_t blank = text.find(' ', 2); blank != std::string_view::npos) {
      SessionFileContents serial;
      if (!takeSessionJournalLine("n " + std::string(text.substr(blank + 1)), &serial) || serial.fileNames.empty())
        continue;
      camera = serial.fileNames.front();
      text = text.substr(0, blank);
    }
    SessionFileContents entry;
    if (!takeSessionJournalLine(std::string(text), &entry)) continue;
    const bool in = line[0] == '+';
    SessionFileContents& owed = wanted[camera];
    for (uint32_t h : entry.handles) in ? putIn(&owed.handles, h) : takeOut(&owed.handles, h);
    for (const std::string& n : entry.fileNames) in ? putIn(&owed.fileNames, n) : takeOut(&owed.fileNames, n);
  }
  std::erase_if(wanted, [](const auto& entry) { return entry.second == SessionFileContents{}; });
  return wanted;
}

SessionFileContents parseImagesWanted(const void* data, size_t size) {
  SessionFileContents all;
  for (const auto& [camera, owed] : parseOwedByCamera(data, size)) {
    for (uint32_t h : owed.handles) putIn(&all.handles, h);
    for (const std::string& n : owed.fileNames) putIn(&all.fileNames, n);
  }
  return all;
}

OwedByCamera readOwedByCamera(const std::string& path) {
  if (path.empty()) return {};
  std::string error;
  const auto bytes = platform::readWholeFile(path, kMaxFileSize, &error);
  if (!bytes) return {};
  return parseOwedByCamera(bytes->data(), bytes->size());
}

SessionFileContents readImagesWanted(const std::string& path) {
  if (path.empty()) return {};
  std::string error;
  const auto bytes = platform::readWholeFile(path, kMaxFileSize, &error);
  if (!bytes) return {};
  return parseImagesWanted(bytes->data(), bytes->size());
}

ImagesWantedLog::~ImagesWantedLog() { close(); }

void ImagesWantedLog::close() {
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
}

namespace {

// The camera's part of a line: a blank and its serial number in hexadecimal, or nothing for no camera in particular.
std::string cameraPart(const std::string& camera) {
  if (camera.empty()) return {};
  const std::string entry = sessionJournalEntry(camera);
  return entry.empty() ? std::string() : " " + entry.substr(2);
}

}  // namespace

bool ImagesWantedLog::appendName(char sign, const std::string& name, const std::string& camera) {
  const std::string entry = sessionJournalEntry(name);
  if (entry.empty()) return false;
  return append(sign, entry[0], entry.substr(2), camera);
}

bool ImagesWantedLog::append(char sign, char kind, const std::string& text, const std::string& camera) {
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
    // A line an earlier run left cut short never counted: it goes, so that this run's first line does not continue it.
    if (takeOffCutLine(mFd) < 0) {
      mError = errno;
      mFailed = true;
    }
  }
  std::string line;
  line.reserve(text.size() + camera.size() * 2 + 5);
  line.push_back(sign);
  line.push_back(kind);
  line.push_back(' ');
  line += text;
  line += cameraPart(camera);
  line.push_back('\n');
  // One write per line: it is in the file whole, or cut and left out by the reader.
  ssize_t n;
  do n = ::write(mFd, line.data(), line.size());
  while (n < 0 && errno == EINTR);
  ++mLines;
  if (n == static_cast<ssize_t>(line.size())) return true;
  mError = n < 0 ? errno : ENOSPC;
  mFailed = true;  // a short write leaves a cut line; the next rewrite replaces the log
  return false;
}

std::string ImagesWantedLog::rewriteOwed(const OwedByCamera& wanted) {
  if (mPath.empty()) return "no documents folder";
  std::string bytes;
  for (const auto& [camera, owed] : wanted) {
    const std::string whose = cameraPart(camera);
    for (uint32_t h : owed.handles) bytes += "+" + sessionJournalEntry(h) + whose + "\n";
    for (const std::string& n : owed.fileNames) {
      const std::string entry = sessionJournalEntry(n);
      if (!entry.empty()) bytes += "+" + entry + whose + "\n";
    }
  }
  // The open log is let go first: its appends would land in the file the rename replaces.
  close();
  if (!writeWholeFile(mPath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    mError = errno ? errno : EIO;
    mFailed = true;
    return mPath + ": " + std::strerror(mError);
  }
  mLines = 0;
  mFailed = false;
  mError = 0;
  return {};
}
