#pragma once
// Notification handlers that call into a window's controller. A post from another thread (the event thread, a
// download) may already be running such a handler when the main thread deletes the controller: removing the
// observer stops later calls, not one that has begun. Handlers wrapped here run on other threads under the guard's
// lock and only while it is open; the controller closes it (main thread) before it goes, which waits for a
// handler running on another thread to end. Handlers called on the main thread cannot race the deletion and run
// without the lock (a modal alert they raise never holds up the other threads' posts). A wrapped handler off the
// main thread must not wait for the main thread: it hops there asynchronously.
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/foundation/dispatch.h"

class ObserverGuard {
 public:
  ObserverGuard() = default;
  ~ObserverGuard() { close(); }
  ObserverGuard(const ObserverGuard&) = delete;
  ObserverGuard& operator=(const ObserverGuard&) = delete;

  template <class Handler>
  auto wrap(Handler handler) const {
    return [state = state_, handler = std::move(handler)](auto&&... args) {
      if (platform::isMainThread()) {
        if (state->open.load()) handler(std::forward<decltype(args)>(args)...);
        return;
      }
      std::lock_guard<std::recursive_mutex> lock(state->mutex);
      if (state->open.load()) handler(std::forward<decltype(args)>(args)...);
    };
  }

  // No handler runs after this returns.
  void close() {
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    state_->open = false;
  }

 private:
  struct State {
    std::recursive_mutex mutex;
    std::atomic<bool> open{true};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
