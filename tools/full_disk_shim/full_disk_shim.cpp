// A full disk for one folder, for the end-to-end test of the shipped program (never linked into it): preloaded
// (LD_PRELOAD), it fails every write into a file of the folder VX_FULL_FOLDER, every file created there and every
// rename into it with ENOSPC while the file VX_FULL_WHILE exists, and answers a look at the folder's free space
// (statvfs) with none left meanwhile, as a full disk does. The test "makes room" by deleting that file.
// Where the machine lets no test mount a file system, it also plays the folder as the mount point of a drive: while
// the file "<VX_AWAY_WHILE>.number" exists and VX_AWAY_WHILE does not, the folder is a drive attached there, under
// the device number that file holds ("major:minor"): the table of mounts (/proc/self/mountinfo, as this process
// reads it) holds a mount at the folder with that number, and a look at the folder itself (stat) finds it there.
// While VX_AWAY_WHILE exists the drive is pulled: the table holds no such mount, and the folder is what it is, a
// folder of the disk below. A new number written before the drive comes back plays the same drive plugged in again.
// Everything else passes straight through to the C library.
// The 32-bit names are defined here as themselves: not redirected to their 64-bit twins.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace {

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The folder as given and as the file system resolves it (once it exists), each with its closing slash.
struct Folder {
  std::mutex mutex;
  char given[PATH_MAX + 1] = {};
  char resolved[PATH_MAX + 1] = {};
};

// A copy of the folder's two forms; false when none is set.
bool folder(char* given, char* resolved) {
  static Folder f;
  const char* env = getenv("VX_FULL_FOLDER");
  if (!env || !*env || strlen(env) >= PATH_MAX - 1) return false;
  std::lock_guard<std::mutex> lock(f.mutex);
  if (!f.given[0]) snprintf(f.given, sizeof f.given, "%s/", env);
  if (!f.resolved[0]) {
    char real[PATH_MAX];
    if (realpath(env, real) && strlen(real) < PATH_MAX - 1) snprintf(f.resolved, sizeof f.resolved, "%s/", real);
  }
  memcpy(given, f.given, sizeof f.given);
  memcpy(resolved, f.resolved, sizeof f.resolved);
  return true;
}

// The disk counts as full while the control file exists.
bool full() {
  const char* control = getenv("VX_FULL_WHILE");
  if (!control || !*control) return false;
  struct stat st;
  return stat(control, &st) == 0;
}

bool begins(const char* path, const char* prefix) { return prefix[0] && strncmp(path, prefix, strlen(prefix)) == 0; }

bool pathInside(const char* path) {
  char given[PATH_MAX + 1], resolved[PATH_MAX + 1];
  if (!path || !folder(given, resolved)) return false;
  if (begins(path, given) || begins(path, resolved)) return true;
  // A relative path, or one through a link: the folder it would be made in, resolved.
  char copy[PATH_MAX];
  if (strlen(path) >= sizeof copy) return false;
  strcpy(copy, path);
  char* slash = strrchr(copy, '/');
  if (slash) *slash = '\0';
  char real[PATH_MAX + 1];
  if (!realpath(slash ? (copy[0] ? copy : "/") : ".", real)) return false;
  strcat(real, "/");
  return begins(real, resolved) || begins(real, given);
}

// The folder itself, or a path inside it.
bool folderOrInside(const char* path) {
  char withSlash[PATH_MAX + 2];
  if (!path || strlen(path) >= PATH_MAX) return false;
  snprintf(withSlash, sizeof withSlash, "%s/", path);
  char given[PATH_MAX + 1], resolved[PATH_MAX + 1];
  if (folder(given, resolved) && (strcmp(withSlash, given) == 0 || strcmp(withSlash, resolved) == 0)) return true;
  char real[PATH_MAX + 1];
  if (realpath(path, real) && strlen(real) < PATH_MAX) {
    strcat(real, "/");
    if (strcmp(real, resolved) == 0) return true;
  }
  return pathInside(path);
}

bool fdInside(int fd) {
  char link[64], path[PATH_MAX + 1];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, PATH_MAX);
  if (n <= 0) return false;
  path[n] = '\0';
  return pathInside(path);
}

bool away() {
  const char* control = getenv("VX_AWAY_WHILE");
  if (!control || !*control) return false;
  struct stat st;
  return stat(control, &st) == 0;
}

// The played drive's device number while it is attached; false when none is (no drive played, or pulled).
bool attachedDrive(unsigned* major, unsigned* minor) {
  const char* control = getenv("VX_AWAY_WHILE");
  if (!control || !*control || away()) return false;
  char path[PATH_MAX];
  if (snprintf(path, sizeof path, "%s.number", control) >= int(sizeof path)) return false;
  static auto realOpen = next<int (*)(const char*, int, ...)>("open");
  const int fd = realOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[64] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  return n > 0 && sscanf(text, "%u:%u", major, minor) == 2;
}

// The table of mounts with the played drive's mount at the folder: a file of its own (in memory), read from its
// start. -1 (errno set) when it could not be made.
int playedMountTable(int realFd, unsigned major, unsigned minor) {
  std::string table;
  char buffer[8192];
  for (ssize_t n; (n = read(realFd, buffer, sizeof buffer)) > 0;) table.append(buffer, size_t(n));
  close(realFd);
  char given[PATH_MAX + 1], resolved[PATH_MAX + 1];
  if (folder(given, resolved)) {
    std::string place = resolved[0] ? resolved : given;
    if (place.size() > 1 && place.back() == '/') place.pop_back();
    std::string escaped;
    for (char c : place) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
        char octal[8];
        snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
        escaped += octal;
      } else {
        escaped += c;
      }
    }
    char line[PATH_MAX * 4 + 128];
    snprintf(line, sizeof line, "999999 1 %u:%u / %s rw,nosuid,nodev - vxdrive vxdrive rw\n", major, minor,
             escaped.c_str());
    table += line;
  }
  const int fd = memfd_create("mountinfo", MFD_CLOEXEC);
  if (fd < 0) return -1;
  static auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
  for (size_t done = 0; done < table.size();) {
    const ssize_t n = realWrite(fd, table.data() + done, table.size() - done);
    if (n <= 0) {
      close(fd);
      errno = EIO;
      return -1;
    }
    done += size_t(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// An open of this process's table of mounts while a played drive is attached: the played table in its place.
int playTableOf(const char* path, int realFd) {
  unsigned major = 0, minor = 0;
  if (realFd < 0 || !path || (strcmp(path, "/proc/self/mountinfo") != 0 && strcmp(path, "/proc/thread-self/mountinfo") != 0) ||
      !attachedDrive(&major, &minor))
    return realFd;
  return playedMountTable(realFd, major, minor);
}

// The folder itself, looked at while a played drive is attached: it stands on that drive.
template <typename Stat>
void playDrive(const char* path, Stat* buf) {
  unsigned major = 0, minor = 0;
  if (S_ISDIR(buf->st_mode) && folderOrInside(path) && !pathInside(path) && attachedDrive(&major, &minor))
    buf->st_dev = makedev(major, minor);
}

bool refuseFd(int fd) {
  if (!full() || !fdInside(fd)) return false;
  errno = ENOSPC;
  return true;
}

bool refusePath(const char* path) {
  if (!full() || !pathInside(path)) return false;
  errno = ENOSPC;
  return true;
}

mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t count) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (refuseFd(fd)) return -1;
  return real(fd, data, count);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (refuseFd(fd)) return -1;
  return real(fd, data, count, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off64_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (refuseFd(fd)) return -1;
  return real(fd, data, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (refuseFd(fd)) return -1;
  return real(fd, iov, count);
}

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if ((flags & O_CREAT) && refusePath(path)) return -1;
  return playTableOf(path, real(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if ((flags & O_CREAT) && refusePath(path)) return -1;
  return playTableOf(path, real(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if ((flags & O_CREAT) && (dir == AT_FDCWD || path[0] == '/') && refusePath(path)) return -1;
  return playTableOf(path, real(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if ((flags & O_CREAT) && (dir == AT_FDCWD || path[0] == '/') && refusePath(path)) return -1;
  return playTableOf(path, real(dir, path, flags, mode));
}

int creat(const char* path, mode_t mode) {
  static auto real = next<int (*)(const char*, mode_t)>("creat");
  if (refusePath(path)) return -1;
  return real(path, mode);
}

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  if (refusePath(to)) return -1;
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if ((toDir == AT_FDCWD || (to && to[0] == '/')) && refusePath(to)) return -1;
  return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if ((toDir == AT_FDCWD || (to && to[0] == '/')) && refusePath(to)) return -1;
  return real(fromDir, from, toDir, to, flags);
}

int stat(const char* path, struct stat* buf) {
  static auto real = next<int (*)(const char*, struct stat*)>("stat");
  const int rc = real(path, buf);
  if (rc == 0) playDrive(path, buf);
  return rc;
}

int stat64(const char* path, struct stat64* buf) {
  static auto real = next<int (*)(const char*, struct stat64*)>("stat64");
  const int rc = real(path, buf);
  if (rc == 0) playDrive(path, buf);
  return rc;
}

int statvfs(const char* path, struct statvfs* buf) {
  static auto real = next<int (*)(const char*, struct statvfs*)>("statvfs");
  const int rc = real(path, buf);
  if (rc == 0 && full() && folderOrInside(path)) buf->f_bavail = buf->f_bfree = 0;
  return rc;
}

int statvfs64(const char* path, struct statvfs64* buf) {
  static auto real = next<int (*)(const char*, struct statvfs64*)>("statvfs64");
  const int rc = real(path, buf);
  if (rc == 0 && full() && folderOrInside(path)) buf->f_bavail = buf->f_bfree = 0;
  return rc;
}

}  // extern "C"
