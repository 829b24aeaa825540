#include "platform/foundation/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// What the lock file holds: the holder's process id, so that a later start can say which process runs.
constexpr size_t kLockTextMost = 32;
// The one byte of a request to come forward, and how long it is waited for once its connection is taken.
constexpr char kComeForward = 'F';
constexpr suseconds_t kRequestWaitMicroseconds = 200000;

std::string errorText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The socket's address, when its path fits one (a very long folder has none: the requests are left out).
bool socketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// The process id the lock file names (0 when it names none).
long noted(int fd) {
  char text[kLockTextMost + 1] = {};
  const ssize_t n = ::pread(fd, text, kLockTextMost, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 0 && end != text ? pid : 0;
}

}  // namespace

std::string SingleInstance::lockPath(const std::string& folder) { return folder + "/vorlaxent.lock"; }
std::string SingleInstance::socketPath(const std::string& folder) { return folder + "/vorlaxent.socket"; }

SingleInstance::SingleInstance(const std::string& folder) : folder_(folder) {
  if (folder.empty()) {
    error_ = "no data folder";
    return;
  }
  const std::string path = lockPath(folder);
  lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) {
    error_ = errorText(path, errno);
    return;
  }
  int locked;
  do locked = ::flock(lockFd_, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      status_ = Status::Running;
      holder_ = noted(lockFd_);
    } else {
      error_ = errorText(path, error);
    }
    ::close(lockFd_);
    lockFd_ = -1;
    return;
  }
  status_ = Status::Held;
  // Noted for a later start's message; the lock holds whether or not this is written.
  const std::string pid = std::to_string(static_cast<long>(::getpid()));
  if (::ftruncate(lockFd_, 0) == 0 && ::pwrite(lockFd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
    (void)::ftruncate(lockFd_, 0);
}

SingleInstance::~SingleInstance() {
  notifier_.reset();
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath(folder_).c_str());
  }
  // The lock goes with its descriptor; the file stays (removing it would let a start that opened it meanwhile lock a
  // file no longer in the folder).
  if (lockFd_ >= 0) ::close(lockFd_);
}

void SingleInstance::listen(std::function<void()> comeForward) {
  if (status_ != Status::Held || listenFd_ >= 0) return;
  comeForward_ = std::move(comeForward);
  sockaddr_un address;
  const std::string path = socketPath(folder_);
  if (!socketAddress(path, &address)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // One left by a program that ended without removing it: the lock says that no other one runs.
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return;
  }
  listenFd_ = fd;
  notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { accept(); });
}

void SingleInstance::accept() {
  bool asked = false;
  for (;;) {
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      break;  // none left (EAGAIN), or a connection that went meanwhile
    }
    // The request is its one byte, sent as the connection is made: waited for a moment at most, so that a start
    // that connects and sends nothing never holds the window up.
    timeval wait{0, kRequestWaitMicroseconds};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    ssize_t n;
    do n = ::recv(client, &byte, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n == 1 && byte == kComeForward) asked = true;
    ::close(client);
  }
  if (asked && comeForward_) comeForward_();
}

bool SingleInstance::askRunningToComeForward() const {
  if (status_ != Status::Running) return false;
  sockaddr_un address;
  if (!socketAddress(socketPath(folder_), &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The running program's listener queues the connection at once, busy or not: this never waits for it.
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ssize_t n = -1;
  if (connected) {
    do n = ::send(fd, &kComeForward, 1, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
  }
  ::close(fd);
  return n == 1;
}

}  // namespace platform
