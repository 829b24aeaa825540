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

SessionFileContents parseImagesWanted(const void* data, size_t size) {
  SessionFileContents wanted;
  const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  size_t start = 0;
  // Only whole lines: the last one, without its end, was cut short and never reported as written.
  for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const std::string_view line = bytes.substr(start, end - start);
    if (line.size() < 2 || (line[0] != '+' && line[0] != '-')) continue;
    SessionFileContents entry;
    if (!takeSessionJournalLine(std::string(line.substr(1)), &entry)) continue;
    const bool in = line[0] == '+';
    for (uint32_t h : entry.handles) in ? putIn(&wanted.handles, h) : takeOut(&wanted.handles, h);
    for (const std::string& n : entry.fileNames) in ? putIn(&wanted.fileNames, n) : takeOut(&wanted.fileNames, n);
  }
  return wanted;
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

bool ImagesWantedLog::appendName(char sign, const std::string& name) {
  const std::string entry = sessionJournalEntry(name);
  if (entry.empty()) return false;
  return append(sign, entry[0], entry.substr(2));
}

bool ImagesWantedLog::append(char sign, char kind, const std::string& text) {
  if (mPath.empty()) return false;
  if (mFd < 0) {
    mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (mFd < 0) {
      mFailed = true;
      return false;
    }
    // A line an earlier run left cut short never counted: it goes, so that this run's first line does not continue it.
    if (takeOffCutLine(mFd) < 0) mFailed = true;
  }
  std::string line;
  line.reserve(text.size() + 4);
  line.push_back(sign);
  line.push_back(kind);
  line.push_back(' ');
  line += text;
  line.push_back('\n');
  // One write per line: it is in the file whole, or cut and left out by the reader.
  ssize_t n;
  do n = ::write(mFd, line.data(), line.size());
  while (n < 0 && errno == EINTR);
  ++mLines;
  if (n == static_cast<ssize_t>(line.size())) return true;
  mFailed = true;  // a short write leaves a cut line; the next rewrite replaces the log
  return false;
}

std::string ImagesWantedLog::rewrite(const SessionFileContents& wanted) {
  if (mPath.empty()) return "no documents folder";
  std::string bytes;
  for (uint32_t h : wanted.handles) bytes += "+" + sessionJournalEntry(h) + "\n";
  for (const std::string& n : wanted.fileNames) {
    const std::string entry = sessionJournalEntry(n);
    if (!entry.empty()) bytes += "+" + entry + "\n";
  }
  // The open log is let go first: its appends would land in the file the rename replaces.
  close();
  if (!writeWholeFile(mPath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
    return mPath + ": " + std::strerror(errno);
  mLines = 0;
  mFailed = false;
  return {};
}
