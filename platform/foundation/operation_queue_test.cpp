/*
 * Checks that an OperationQueue runs one operation at a time, in the order added, and how
 * cancelling and destroying it treat waiting and running work. Semaphores hold the first operation
 * inside its body, so the operations behind it are reliably still waiting while the test cancels,
 * counts or destroys. The tests check counts, flags and a shared log only after
 * waitUntilAllOperationsAreFinished or a semaphore wait.
 */
#include "platform/foundation/operation_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Bounds each semaphore wait so that a queue that never starts an operation fails the test instead
// of hanging it.
constexpr auto kQueueNoDeadlock = 20s;

// A log written from the queue's thread and read after a wait.
struct QueueLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

TEST(OperationQueueTest, RunsOneAtATimeInTheOrderAddedFromManyThreads) {
    OperationQueue queue("test.width-one");
    std::atomic<int> running{0}, mostAtOnce{0};
    QueueLog log;
    auto work = [&](std::string name) {
        return [&, name] {
            // mostAtOnce keeps the highest number of bodies seen running together.
            // compare_exchange_weak reloads `seen` when it fails, so the loop ends once the stored
            // peak is at least `now`. For example, with running at 2 and the peak at 1, the peak
            // becomes 2 and the check at 115 fails.
            const int now = ++running;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            // Widens the window in which a second body would overlap if the queue ran two at once.
            std::this_thread::yield();
            log.add(name);
            --running;
        };
    };
    for (int i = 0; i < 20; ++i) queue.addOperation(work("main " + std::to_string(i)));
    // Operations added from other threads at the same time still run alone.
    std::vector<std::thread> adders;
    for (int t = 0; t < 3; ++t)
        adders.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) queue.addOperation(work("t" + std::to_string(t)));
        });
    for (auto& a : adders) a.join();
    queue.waitUntilAllOperationsAreFinished();
    const auto lines = log.get();
    // 80 is the 20 added here plus 3 threads × 20.
    ASSERT_EQ(lines.size(), 80u);
    EXPECT_EQ(mostAtOnce.load(), 1);
    // Only the first 20 have a known order, since they were all added before any adder thread
    // started. The 60 from the threads interleave freely.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], "main " + std::to_string(i));
    EXPECT_EQ(queue.operationCount(), 0u);
}

// What a direction pad does: every new move drops the moves still waiting, while the one being sent finishes.
TEST(OperationQueueTest, CancelAllDropsWaitingOperationsAndLetsTheRunningOneFinish) {
    OperationQueue queue("test.cancel");
    Semaphore started, gate;
    QueueLog log;
    bool runningSawCancel = false;
    auto first = queue.addOperation([&](const Operation& self) {
        started.signal();
        gate.wait();
        runningSawCancel = self.isCancelled();
        log.add("first");
    });
    // Makes sure the first operation is running, not waiting, before the others are queued behind
    // it.
    ASSERT_TRUE(started.waitFor(kQueueNoDeadlock));
    auto second = queue.addOperation([&] { log.add("second"); });
    auto third = queue.addOperation([&] { log.add("third"); });
    // The count includes the running operation as well as the two waiting ones.
    EXPECT_EQ(queue.operationCount(), 3u);

    queue.cancelAllOperations();
    // The waiting two leave at once; the running one stays counted until it returns.
    EXPECT_EQ(queue.operationCount(), 1u);
    EXPECT_TRUE(second->isFinished());
    EXPECT_TRUE(third->isCancelled());
    EXPECT_FALSE(first->isFinished());

    // Added after the cancel, so it is unaffected: cancelAllOperations touches only the operations
    // present when it is called.
    auto after = queue.addOperation([&] { log.add("after"); });
    EXPECT_FALSE(after->isCancelled());
    gate.signal();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(log.get(), (std::vector<std::string>{"first", "after"}));
    EXPECT_TRUE(runningSawCancel);
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(after->isFinished());
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, AnOperationCancelledOnItsOwnIsSkippedWhenItsTurnComes) {
    OperationQueue queue("test.single-cancel");
    Semaphore gate;
    QueueLog log;
    queue.addOperation([&] {
        gate.wait();
        log.add("a");
    });
    auto b = queue.addOperation([&] { log.add("b"); });
    queue.addOperation([&] { log.add("c"); });
    // Cancelled while `a` still blocks the queue, so `b` has not started. It still ends up
    // finished, and `c` runs after it.
    b->cancel();
    gate.signal();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.get(), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(b->isFinished());
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, DestroyingTheQueueDropsWaitingWorkButNotTheRunningOperation) {
    Semaphore started, gate, firstDone;
    std::atomic<bool> laterRan{false};
    // Declared outside the scope so that its flags can be read after the queue is gone.
    std::shared_ptr<Operation> later;
    {
        OperationQueue queue("test.destroy");
        queue.addOperation([&] {
            started.signal();
            gate.wait();
            firstDone.signal();
        });
        later = queue.addOperation([&] { laterRan = true; });
        ASSERT_TRUE(started.waitFor(kQueueNoDeadlock));
    }
    // The gate opens only after the queue's destructor has returned. A destructor that waited for
    // the running operation would never let the test reach this line.
    gate.signal();
    ASSERT_TRUE(firstDone.waitFor(kQueueNoDeadlock));
    EXPECT_TRUE(later->isCancelled());
    EXPECT_TRUE(later->isFinished());
    EXPECT_FALSE(laterRan.load());
}

}  // namespace
}  // namespace platform
