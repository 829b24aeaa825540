/*
 * Puts a replaceable clock and one-shot scheduler behind TimeSource, with a Timer built on top of
 * it. The real source reads steady_clock in seconds and runs single-shot QTimers kept under
 * increasing ids. A process-wide slot holds the current source, which ScopedTimeSource replaces
 * for its own lifetime and then restores. A Timer keeps the source that was current when it
 * started, so later swaps leave it alone.
 */
#include "platform/ui/time_source.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <map>

namespace platform {

namespace {

class RealTimeSource final : public TimeSource {
 public:
  double now() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }

  TimerId schedule(double delay, std::function<void()> fn) override {
    const TimerId id = ++next_;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Timers then fire from the application thread's event loop, whatever thread scheduled them.
    if (QCoreApplication::instance()) timer->moveToThread(QCoreApplication::instance()->thread());
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, fn = std::move(fn)] {
      auto it = timers_.find(id);
      // No entry means the timer was cancelled.
      if (it == timers_.end()) return;
      // Deleted later, as the timer is still emitting this signal.
      it->second->deleteLater();
      timers_.erase(it);
      fn();
    });
    timers_[id] = timer;
    // Seconds become milliseconds, rounded up so the timer never fires early: 0.0101 s waits 11
    // ms, and a negative delay waits 0.
    timer->start(int(std::max(0.0, std::ceil(delay * 1000.0))));
    return id;
  }

  void cancel(TimerId id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
  }

 private:
  TimerId next_ = 0;
  std::map<TimerId, QTimer*> timers_;
};

std::shared_ptr<TimeSource>& timeSourceSlot() {
  static std::shared_ptr<TimeSource> current = realTimeSource();
  return current;
}

}  // namespace

std::shared_ptr<TimeSource> realTimeSource() {
  static std::shared_ptr<TimeSource> real = std::make_shared<RealTimeSource>();
  return real;
}

std::shared_ptr<TimeSource> currentTimeSource() { return timeSourceSlot(); }

// Nested scopes restore in reverse order, each putting back the source it found.
ScopedTimeSource::ScopedTimeSource(std::shared_ptr<TimeSource> source) : previous_(timeSourceSlot()) {
  timeSourceSlot() = std::move(source);
}

ScopedTimeSource::~ScopedTimeSource() { timeSourceSlot() = previous_; }

Timer::~Timer() {
  *alive_ = false;
  invalidate();
}

void Timer::start(double interval, bool repeats, std::function<void()> fn) {
  invalidate();
  source_ = currentTimeSource();
  interval_ = interval;
  repeats_ = repeats;
  fn_ = std::make_shared<std::function<void()>>(std::move(fn));
  arm(source_->now() + std::max(0.0, interval));
}

void Timer::arm(double due) {
  std::weak_ptr<bool> alive = alive_;
  auto fn = fn_;
  const double delay = std::max(0.0, due - source_->now());
  // Repeats count from the due time, not from when the callback ran: started at 10 with interval
  // 1, a call at 11.003 re-arms for 12 with a delay of 0.997, so lateness does not add up.
  id_ = source_->schedule(delay, [this, alive, fn, due] {
    if (alive.expired()) return;
    // A repeating timer with an interval of 0 fires only once.
    if (repeats_ && interval_ > 0) {
      // Re-arm first so that the callback may invalidate the timer.
      arm(due + interval_);
    } else {
      // Cleared before the call so the callback may start the timer again.
      id_ = 0;
    }
    (*fn)();
  });
}

void Timer::invalidate() {
  if (id_ != 0 && source_) source_->cancel(id_);
  id_ = 0;
}

}  // namespace platform
