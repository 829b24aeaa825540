#include "platform/foundation/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// What the lock file holds: the holder's process id, so that a later start can say which process runs.
constexpr size_t kLockTextMost = 32;
// The one byte of a request to come forward.
constexpr char kComeForward = 'F';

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
  silentTimer_.reset();
  waitingNotifiers_.reset();  // before their descriptors close
  for (const Waiting& w : waiting_) ::close(w.fd);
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
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      if (errno == EINTR) continue;
      break;  // none left (EAGAIN), or a connection that went meanwhile
    }
    // The request is its one byte, sent as the connection is made: mostly here already. One not here yet is read
    // when it comes, never waited for on this thread.
    switch (readRequest(client)) {
      case Request::Asked: asked = true; [[fallthrough]];
      case Request::None: ::close(client); break;
      case Request::NotYet: waitForRequest(client); break;
    }
  }
  if (asked && comeForward_) comeForward_();
}

SingleInstance::Request SingleInstance::readRequest(int fd) {
  char byte = 0;
  ssize_t n;
  do n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n == 1) return byte == kComeForward ? Request::Asked : Request::None;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Request::NotYet;
  return Request::None;  // closed without a request, or a failed connection
}

void SingleInstance::waitForRequest(int fd) {
  if (!waitingNotifiers_) waitingNotifiers_ = std::make_unique<QObject>();
  // A local process that keeps connecting holds a few descriptors at most.
  if (waiting_.size() >= kConnectionsWaitingMost) dropWaiting(0);
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, waitingNotifiers_.get());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, fd] { requestReadable(fd); });
  waiting_.push_back({fd, notifier, std::chrono::steady_clock::now()});
  if (!silentTimer_) {
    silentTimer_ = std::make_unique<QTimer>();
    silentTimer_->setInterval(kRequestWaitLimit / 4);
    QObject::connect(silentTimer_.get(), &QTimer::timeout, silentTimer_.get(), [this] { dropSilent(); });
  }
  if (!silentTimer_->isActive()) silentTimer_->start();
}

void SingleInstance::requestReadable(int fd) {
  size_t index = 0;
  while (index < waiting_.size() && waiting_[index].fd != fd) ++index;
  if (index == waiting_.size()) return;
  const Request request = readRequest(fd);
  if (request == Request::NotYet) return;
  dropWaiting(index);
  if (request == Request::Asked && comeForward_) comeForward_();
}

void SingleInstance::dropWaiting(size_t index) {
  const Waiting w = waiting_[index];
  waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
  // It may be the notifier whose signal runs now: it is let go once the signal has returned.
  w.notifier->setEnabled(false);
  w.notifier->deleteLater();
  ::close(w.fd);
  if (waiting_.empty() && silentTimer_) silentTimer_->stop();
}

void SingleInstance::dropSilent() {
  const auto now = std::chrono::steady_clock::now();
  while (!waiting_.empty() && now - waiting_.front().since >= kRequestWaitLimit) dropWaiting(0);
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
