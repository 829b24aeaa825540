#pragma once
// One program at a time on a data folder (where the owed-pictures log, the session file and the cache live): a
// lock on a file in it, held for the life of the process, which the system lets go of when the process ends however
// it ends; and a socket beside it on which a later start asks the running program to bring its window forward.
// Two programs on one folder would share the owed log and sweep each other's temporaries, and the later one would
// wait for a device the earlier one holds.
//
//   platform::SingleInstance instance(platform::documentsFolder());   // before anything reads or writes the folder
//   if (instance.status() == platform::SingleInstance::Status::Running) {
//     instance.askRunningToComeForward();
//     return 1;
//   }
//   instance.listen([] { /* bring the window forward */ });
//
// Another folder is another lock: test programs that run side by side, each with its own folders, do not meet.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QSocketNotifier;
class QTimer;

namespace platform {

class SingleInstance {
 public:
  enum class Status {
    Held,        // this process holds the folder
    Running,     // another process holds it
    Unavailable  // the lock could not be taken or asked for (no folder, a file system without locks)
  };

  // Takes the lock of `folder` when no other process holds it.
  explicit SingleInstance(const std::string& folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Status status() const { return status_; }
  // Running: the process id of the one that holds it (0 when it did not note one).
  long holder() const { return holder_; }
  // Unavailable: why.
  const std::string& error() const { return error_; }

  // Held: from now on a later start's request calls `comeForward` on the main thread (a QCoreApplication runs).
  // The requests are read as they come, never waited for: a local process that connects and sends nothing, or
  // sends slowly, holds up no window; one silent for kRequestWaitLimit is let go.
  void listen(std::function<void()> comeForward);
  // Running: asks the running program to bring its window forward; false when it could not be reached.
  bool askRunningToComeForward() const;

  // The files in the folder: the lock, and the socket of the requests.
  static std::string lockPath(const std::string& folder);
  static std::string socketPath(const std::string& folder);

  // How long a connection may stay without its request before it is let go, and how many such connections are
  // kept at most (the oldest goes first): a later start sends its request as it connects.
  static constexpr std::chrono::milliseconds kRequestWaitLimit{2000};
  static constexpr size_t kConnectionsWaitingMost = 16;
  // The connections whose request has not come yet (for tests).
  size_t connectionsWaiting() const { return waiting_.size(); }

 private:
  // A connection taken whose request has not come yet, and the notifier that tells when it can be read.
  struct Waiting {
    int fd;
    QSocketNotifier* notifier;
    std::chrono::steady_clock::time_point since;
  };
  enum class Request { Asked, None, NotYet };

  void accept();
  // Reads what a connection sent without waiting: the request, nothing more to come, or nothing yet.
  static Request readRequest(int fd);
  void waitForRequest(int fd);
  void requestReadable(int fd);
  void dropWaiting(size_t index);
  void dropSilent();

  std::string folder_;
  Status status_ = Status::Unavailable;
  long holder_ = 0;
  std::string error_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> comeForward_;
  // The waiting connections' notifiers are its children, so that they go with it.
  std::unique_ptr<QObject> waitingNotifiers_;
  std::vector<Waiting> waiting_;
  std::unique_ptr<QTimer> silentTimer_;
};

}  // namespace platform
