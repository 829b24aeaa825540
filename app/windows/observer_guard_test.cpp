// A handler running on another thread when its controller goes: the close waits for it, and nothing runs after.
#include "app/windows/observer_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "guitest/camera_rig.h"
#include "platform/foundation/notification_center.h"

namespace {

constexpr const char* kPosted = "ObserverGuardTest_Posted";

TEST(ObserverGuardTest, ACloseWaitsForAHandlerRunningOnAnotherThreadAndStopsTheNext) {
  struct Shared {
    std::atomic<bool> entered{false}, closing{false}, controllerAlive{true}, usedAfterClose{false};
    std::atomic<int> calls{0};
  };
  auto shared = std::make_shared<Shared>();
  auto guard = std::make_unique<ObserverGuard>();
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  const platform::ObserverToken token = center.addObserverForName(kPosted, nullptr, guard->wrap([shared](const platform::Notification&) {
    ++shared->calls;
    shared->entered = true;
    while (!shared->closing) std::this_thread::yield();
    // The controller is being closed: while this handler runs it must stay. A close that did not wait lets it go
    // within this bound; one that waits holds it past it.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (shared->controllerAlive && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    if (!shared->controllerAlive) shared->usedAfterClose = true;
  }));

  std::thread poster([&center] { center.postNotificationName(kPosted); });
  const auto limit = std::chrono::steady_clock::now() + guitest::kWaitLimit;
  while (!shared->entered && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(shared->entered);
  // The controller goes, as its destructor does it: the guard closed first, then the observer removed.
  shared->closing = true;
  guard->close();
  shared->controllerAlive = false;
  center.removeObserver(token);
  poster.join();
  EXPECT_FALSE(shared->usedAfterClose) << "the handler ran on after its controller had gone";

  // A post after the close calls nothing, whatever the thread.
  const platform::ObserverToken again =
      center.addObserverForName(kPosted, nullptr, guard->wrap([shared](const platform::Notification&) { ++shared->calls; }));
  std::thread([&center] { center.postNotificationName(kPosted); }).join();
  center.postNotificationName(kPosted);
  center.removeObserver(again);
  EXPECT_EQ(shared->calls, 1);
}

}  // namespace
