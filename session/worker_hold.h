#pragma once
// For tests (header only): a point where a worker thread (a dialling command, the stand-in's server thread) waits
// until the test lets it through, so that a step is still on its way, for certain, while the test acts.
#include <condition_variable>
#include <mutex>

namespace session_testing {

class WorkerHold {
 public:
  // Called on the worker: waits until open() (at once when it was opened already).
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Lets every worker through, now and from then on.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // A worker has come to the hold.
  bool reached() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reached_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false, open_ = false;
};

}  // namespace session_testing
