#include "platform/foundation/folder_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string moveFailure(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

// A name for a file being put into `folder`, unused so far; the dot keeps it out of listings of whole files.
fs::path temporaryIn(const fs::path& folder) {
  static std::atomic<unsigned> counter{0};
  return folder / (".vx-move-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t readFully(int fd, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += size_t(n);
  }
  return ssize_t(got);
}

bool writeFully(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

// Whether the two files hold the same bytes; false also when either cannot be read (errno says why).
bool sameBytes(const fs::path& a, const fs::path& b) {
  errno = 0;
  Fd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
  Fd fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
  if (fa.get() < 0 || fb.get() < 0) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    const ssize_t na = readFully(fa.get(), ba.data(), ba.size());
    const ssize_t nb = readFully(fb.get(), bb.data(), bb.size());
    if (na < 0 || nb < 0 || na != nb) return false;
    if (na == 0) return true;
    if (std::memcmp(ba.data(), bb.data(), size_t(na)) != 0) return false;
  }
}

// Copies `from` into `temporary` (new), durably, with its permissions and times, and reads it back to compare.
std::string copyWhole(const fs::path& from, const struct stat& st, const fs::path& temporary) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return moveFailure(from, errno);
  Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return moveFailure(temporary, errno);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = readFully(in.get(), buffer.data(), buffer.size());
    if (n < 0) return moveFailure(from, errno);
    if (n == 0) break;
    if (!writeFully(out.get(), buffer.data(), size_t(n))) return moveFailure(temporary, errno ? errno : EIO);
  }
  if (::fchmod(out.get(), st.st_mode & 07777) != 0 || ::fsync(out.get()) != 0) return moveFailure(temporary, errno);
  if (!sameBytes(from, temporary))
    return errno ? moveFailure(temporary, errno) : temporary.string() + ": the copy differs from " + from.string();
  // The times last: reading the copy back marks it read. The cache ages its files by them.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.get(), times) != 0) return moveFailure(temporary, errno);
  return {};
}

// Puts the file `from` at `to` (replacing what is there) as a whole: a hard link, or a checked copy.
std::string placeFile(const fs::path& from, const struct stat& st, const fs::path& to, bool copyOnly) {
  const fs::path temporary = temporaryIn(to.parent_path());
  std::string error;
  if (copyOnly || ::link(from.c_str(), temporary.c_str()) != 0) {
    error = copyWhole(from, st, temporary);
  }
  if (error.empty() && ::rename(temporary.c_str(), to.c_str()) != 0) error = moveFailure(to, errno);
  if (!error.empty()) ::unlink(temporary.c_str());
  return error;
}

// Puts one entry of the folder being moved at its place in `to`; empty when it is there.
std::string placeEntry(const fs::path& from, const fs::path& to, bool copyOnly) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return moveFailure(from, errno);
  struct stat there;
  const bool exists = ::lstat(to.c_str(), &there) == 0;
  if (!exists && errno != ENOENT) return moveFailure(to, errno);
  if (S_ISDIR(st.st_mode)) {
    if (exists) return S_ISDIR(there.st_mode) ? std::string() : moveFailure(to, EEXIST);
    if (::mkdir(to.c_str(), st.st_mode & 07777) != 0) return moveFailure(to, errno);
    return {};
  }
  if (S_ISLNK(st.st_mode)) {
    if (exists) return S_ISLNK(there.st_mode) ? std::string() : moveFailure(to, EEXIST);
    std::error_code ec;
    const fs::path target = fs::read_symlink(from, ec);
    if (!ec) fs::create_symlink(target, to, ec);
    return ec ? to.string() + ": " + ec.message() : std::string();
  }
  if (!S_ISREG(st.st_mode)) return from.string() + ": neither a file, a folder nor a link";
  if (exists) {
    if (!S_ISREG(there.st_mode)) return moveFailure(to, EEXIST);
    // The same file (an earlier move that stopped on the way linked it), or the same bytes: nothing to do. Two
    // versions: the one modified last.
    if (there.st_dev == st.st_dev && there.st_ino == st.st_ino) return {};
    if (there.st_size == st.st_size && sameBytes(from, to)) return {};
    const bool newer = st.st_mtim.tv_sec != there.st_mtim.tv_sec ? st.st_mtim.tv_sec > there.st_mtim.tv_sec
                                                                 : st.st_mtim.tv_nsec > there.st_mtim.tv_nsec;
    if (!newer) return {};
  }
  return placeFile(from, st, to, copyOnly);
}

}  // namespace

FolderMove moveFolder(const std::string& fromPath, const std::string& toPath, bool copyOnly) {
  FolderMove result;
  const fs::path from(fromPath), to(toPath);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      result.complete = true;
      return result;
    }
    result.error = moveFailure(from, errno);
    return result;
  }
  if (!S_ISDIR(st.st_mode)) {
    result.error = from.string() + ": not a folder of its own (a link or a file): left where it is";
    return result;
  }
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!copyOnly && ::rename(from.c_str(), to.c_str()) == 0) {
    result.complete = result.moved = true;
    return result;
  }
  // Every entry first, then the move: a folder comes before what it holds.
  std::vector<fs::path> entries;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  if (ec) {
    result.error = from.string() + ": " + ec.message();
    return result;
  }
  if (std::string error = placeEntry(from, to, copyOnly); !error.empty()) {
    result.error = error;
    return result;
  }
  for (const fs::path& entry : entries) {
    std::string error = placeEntry(entry, to / entry.lexically_relative(from), copyOnly);
    if (!error.empty()) {
      result.error = error;
      return result;
    }
    result.moved = true;
  }
  result.moved = true;
  result.complete = true;
  // Everything is in `to`: what cannot be removed of `from` now is a leftover, moved again (to nothing) next time.
  fs::remove_all(from, ec);
  if (ec) result.error = from.string() + " is left behind: " + ec.message();
  return result;
}

}  // namespace platform
