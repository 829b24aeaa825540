/*
 * Provides waits that a Cancellation can cut short, timed by a clock that a test can swap.
 * Cancellation keeps a flag and a table of wakers; cancel() sets the flag, then calls the wakers
 * outside its lock. RealWaitClock sleeps on a condition variable until the deadline or a waker's
 * notify. The current clock sits in one mutex-guarded slot that ScopedWaitClock swaps and
 * restores. waitFor and afterDelay both go through that clock; afterDelay waits on the global
 * queue, then posts its block to the target queue unless cancelled.
 */
#include "platform/foundation/wait_clock.h"

#include <chrono>
#include <condition_variable>
#include <utility>
#include <vector>

namespace platform {

void Cancellation::cancel() {
  cancelled_.store(true);
  // Copied so the wakers run without mutex_: a waiter holds its own lock while calling addWaker,
  // and a waker takes that lock, so waking under mutex_ could deadlock.
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, wake] : wakers_) wakers.push_back(wake);
  }
  for (const auto& wake : wakers) wake();
}

uint64_t Cancellation::addWaker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  // Ids start at 1, so the 0 a wait without a Cancellation uses never names a waker.
  wakers_[++next_] = std::move(wake);
  return next_;
}

void Cancellation::removeWaker(uint64_t id) {
  std::lock_guard lock(mutex_);
  wakers_.erase(id);
}

namespace {

class RealWaitClock final : public WaitClock {
 public:
  // A scale of 0.01 makes a 2-second wait last 0.02 real seconds, while now() advances by 2 over
  // it.
  explicit RealWaitClock(double scale) : scale_(scale > 0 ? scale : 1.0) {}

  double now() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count() / scale_;
  }

  bool waitFor(double seconds, Cancellation* cancel) override {
    if (cancel && cancel->isCancelled()) return false;
    BlockingScope blocked;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, seconds) * scale_));
    // Shared with the waker, which a cancel may still be running after this wait has returned.
    struct Sync {
      std::mutex mutex;
      std::condition_variable woken;
    };
    auto sync = std::make_shared<Sync>();
    std::unique_lock lock(sync->mutex);
    // The waker takes the same lock: a cancel between the check and the sleep is not missed.
    const uint64_t waker = cancel ? cancel->addWaker([sync] {
      std::lock_guard wakeLock(sync->mutex);
      sync->woken.notify_all();
    })
                                  : 0;
    // False when the deadline passes with no cancellation; true once the flag is seen.
    const bool cancelled =
        sync->woken.wait_until(lock, deadline, [cancel] { return cancel && cancel->isCancelled(); });
    lock.unlock();
    if (cancel) cancel->removeWaker(waker);
    return !cancelled;
  }

 private:
  double scale_;
};

struct Slot {
  std::mutex mutex;
  std::shared_ptr<WaitClock> clock = realWaitClock();
};

Slot& clockSlot() {
  static Slot s;
  return s;
}

}  // namespace

std::shared_ptr<WaitClock> realWaitClock(double scale) {
  if (scale == 1.0) {
    static std::shared_ptr<WaitClock> real = std::make_shared<RealWaitClock>(1.0);
    return real;
  }
  return std::make_shared<RealWaitClock>(scale);
}

std::shared_ptr<WaitClock> currentWaitClock() {
  std::lock_guard lock(clockSlot().mutex);
  return clockSlot().clock;
}

// Scopes must end in the reverse order of their creation for each to restore the clock it
// replaced.
ScopedWaitClock::ScopedWaitClock(std::shared_ptr<WaitClock> clock) {
  std::lock_guard lock(clockSlot().mutex);
  previous_ = std::exchange(clockSlot().clock, std::move(clock));
}

ScopedWaitClock::~ScopedWaitClock() {
  std::lock_guard lock(clockSlot().mutex);
  clockSlot().clock = std::move(previous_);
}

bool waitFor(double seconds, Cancellation* cancel) { return currentWaitClock()->waitFor(seconds, cancel); }

void afterDelay(double seconds, DispatchQueue& queue, DispatchBlock block, std::shared_ptr<Cancellation> cancel) {
  // Taken now, so a later scope change does not alter this delay; `queue` is held by reference and
  // must outlive it.
  std::shared_ptr<WaitClock> clock = currentWaitClock();
  globalQueue().async([clock, seconds, &queue, block = std::move(block), cancel]() mutable {
    if (!clock->waitFor(seconds, cancel.get())) return;
    if (cancel && cancel->isCancelled()) return;
    queue.async(std::move(block));
  });
}

}  // namespace platform
