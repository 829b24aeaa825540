// The command runner: batches run on a worker one block after the other and stop at the first negative result,
// report on the main queue, post "ConnectionFailure" for a final 0xFF0E, run side by side on the global queue and
// in order on a serial queue, and put their overlay on the right window for as long as they run.
#include "session/command.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/test_application.h"
#include "platform/ui/window.h"
#include "widgets/jw_alert.h"
#include "widgets/mb_progress_hud.h"
#include "widgets/sfb_popover.h"

namespace {

using namespace std::chrono_literals;
// Bounds every wait in these tests, so a batch that hangs fails an assertion instead of blocking
// the run.
constexpr auto kCommandWait = 10s;

// What a return block saw.
struct Outcome {
  std::atomic<bool> done{false};
  // Starts at a value no case expects, so a return block that never ran cannot pass for one that
  // did.
  std::atomic<int32_t> result{12345};
  std::atomic<bool> onMainThread{false};

  // The block captures this, so the Outcome must stay alive until its batch has ended; each test
  // awaits it before leaving scope.
  Command::ReturnBlock block() {
    return [this](int32_t r) {
      onMainThread = platform::isMainThread();
      result = r;
      done = true;
    };
  }
  // The return block arrives on the main queue, so this pumps the main thread until it has run or
  // the wait runs out.
  bool await() {
    return platform::runMainUntil([this] { return done.load(); }, kCommandWait);
  }
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ensureTestApplication(); }
  void TearDown() override {
    // Each window is hidden before its unique_ptr deletes it.
    for (auto& w : windows_) w->orderOut();
    windows_.clear();
    // Let overlays and windows that were let go be deleted before the next test looks at the window order.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Takes ownership of the window and orders it front, so it becomes the front window that the
  // overlay host is chosen from.
  platform::Window* openWindow(platform::Window* w = nullptr) {
    if (w == nullptr) w = new platform::Window();
    w->setFrame({100, 100, 400, 300});
    w->orderFront();
    windows_.emplace_back(w);
    return w;
  }

  std::vector<std::unique_ptr<platform::Window>> windows_;
};

// A block that returns `value` and notes that it ran.
CommandBlock noting(std::vector<int>& ran, std::mutex& m, int index, int32_t value) {
  // Records the index under the mutex, because blocks run on a worker while the test reads `ran`
  // on the main thread.
  return CommandBlock(
      [&ran, &m, index, value] {
        std::lock_guard<std::mutex> lock(m);
        ran.push_back(index);
        return value;
      },
      "step");
}

TEST_F(CommandTest, BatchRunsInOrderAndStopsAtTheFirstNegativeResult) {
  struct Case {
    const char* name;
    std::vector<int32_t> results;
    std::vector<int> expectedRan;
    int32_t expectedResult;
  };
  // For example, in {-1, 0x2001, 0x2001} block 0 returns -1 and nothing more runs; 0xFFFF stays
  // positive as int32_t (65535), so the batch goes on to 0x2001.
  const Case cases[] = {
      {"positive failures do not stop", {0x2001, 0x2019, 0x2002}, {0, 1, 2}, 0x2002},
      {"first negative stops at once", {-1, 0x2001, 0x2001}, {0}, -1},
      {"negative in the middle", {0x2001, -7, 0x2001}, {0, 1}, -7},
      {"the largest code is not negative", {0xFFFF, 0x2001}, {0, 1}, 0x2001},
      {"empty batch", {}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> ran;
    std::mutex m;
    CommandBlockArray batch;
    for (size_t i = 0; i < c.results.size(); ++i) batch.push_back(noting(ran, m, int(i), c.results[i]));
    Outcome outcome;
    // A null view asks for no overlay, so no window is needed.
    Command::runCommandsInView(std::move(batch), outcome.block(), nullptr);
    ASSERT_TRUE(outcome.await());
    EXPECT_EQ(outcome.result, c.expectedResult);
    EXPECT_TRUE(outcome.onMainThread) << "the return block runs on the main queue";
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(ran, c.expectedRan);
  }
}

TEST_F(CommandTest, BlocksRunOffTheMainThread) {
  std::atomic<bool> onMain{true};
  Outcome outcome;
  Command::runCommandsInView({CommandBlock(
                                 [&] {
                                   // Notes whether the block itself ran on the main thread.
                                   onMain = platform::isMainThread();
                                   return int32_t{0x2001};
                                 },
                                 "off the main thread")},
                             outcome.block(), nullptr);
  ASSERT_TRUE(outcome.await());
  EXPECT_FALSE(onMain);
  EXPECT_EQ(outcome.result, 0x2001);
}

TEST_F(CommandTest, OnlyAFinalLinkFailurePostsConnectionFailureBeforeTheReturnBlock) {
  std::vector<std::string> events;
  int64_t posted = 0;
  // Each posting is logged into the same list as the return block, so the list shows their order.
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      kConnectionFailureNotification, nullptr, [&](const platform::Notification& n) {
        events.push_back("notification");
        // 65294 is 0xFF0E written as a decimal number.
        posted = n.object.toInteger();
      });
  struct Case {
    std::vector<int32_t> results;
    std::vector<std::string> expected;
  };
  // 0xFF0E is positive, so it never stops a batch; only its place as the last result matters.
  const Case cases[] = {
      {{0x2001, 0xFF0E}, {"notification", "return"}},
      {{0xFF0E, 0x2001}, {"return"}},  // an earlier 0xFF0E that is not the last result posts nothing
      {{0x2002}, {"return"}},
  };
  for (const Case& c : cases) {
    events.clear();
    CommandBlockArray batch;
    for (int32_t r : c.results) batch.emplace_back([r] { return r; }, "t");
    std::atomic<bool> done{false};
    Command::runCommandsInView(std::move(batch), [&](int32_t) { events.push_back("return"); done = true; }, nullptr);
    ASSERT_TRUE(platform::runMainUntil([&] { return done.load(); }, kCommandWait));
    EXPECT_EQ(events, c.expected);
  }
  // Only the first case posts, so this checks the object of that posting.
  EXPECT_EQ(posted, 65294);
  platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(CommandTest, BatchesOnTheGlobalQueueRunAtTheSameTime) {
  // Each batch waits for the other to have started: only batches that overlap get past the rendezvous.
  platform::Semaphore aStarted, bStarted;
  Outcome a, b;
  // Each block signals its own semaphore and then waits for the other's; if the batches ran one
  // after the other, the first would time out and return -1.
  Command::runCommandsInView({CommandBlock(
                                 [&] {
                                   aStarted.signal();
                                   return int32_t(bStarted.waitFor(kCommandWait) ? 1 : -1);
                                 },
                                 "A")},
                             a.block(), nullptr);
  Command::runCommandsInView({CommandBlock(
                                 [&] {
                                   bStarted.signal();
                                   return int32_t(aStarted.waitFor(kCommandWait) ? 2 : -2);
                                 },
                                 "B")},
                             b.block(), nullptr);
  ASSERT_TRUE(a.await());
  ASSERT_TRUE(b.await());
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(b.result, 2);
}

TEST_F(CommandTest, BatchesOnASerialQueueRunOneAfterTheOtherInTheirOrder) {
  // One serial queue for four batches of two blocks each.
  auto queue = platform::createSerialQueue("test.commands");
  platform::Semaphore gate, firstStarted;
  std::mutex m;
  std::vector<std::string> log;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  // Counts the blocks running at once; a count above zero before the increment means two batches
  // overlapped.
  auto enter = [&](const std::string& what) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::lock_guard<std::mutex> lock(m);
    log.push_back(what);
  };
  auto leave = [&] { inside.fetch_sub(1); };

  std::vector<std::unique_ptr<Outcome>> outcomes;
  for (int i = 0; i < 4; ++i) {
    outcomes.push_back(std::make_unique<Outcome>());
    CommandBlockArray batch;
    batch.emplace_back(
        [&, i] {
          enter("start " + std::to_string(i));
          if (i == 0) {
            firstStarted.signal();
            // Holds batch 0 inside its first block; behind it on the serial queue, batches 1 to 3
            // cannot start.
            gate.wait();  // later batches must wait behind this one
          }
          leave();
          return int32_t(i);
        },
        "serial");
    batch.emplace_back(
        [&, i] {
          enter("end " + std::to_string(i));
          leave();
          return int32_t(i);
        },
        std::nullopt);
    // The queue stays alive through the whole test, as runCommands requires for the call.
    Command::runCommands(std::move(batch), outcomes.back()->block(), nullptr, queue.get());
  }
  ASSERT_TRUE(firstStarted.waitFor(kCommandWait));
  {
    std::lock_guard<std::mutex> lock(m);
    // While batch 0 is held at the gate, only its first block has logged.
    EXPECT_EQ(log, (std::vector<std::string>{"start 0"})) << "nothing else ran while the first batch waits";
  }
  gate.signal();
  for (auto& o : outcomes) ASSERT_TRUE(o->await());
  EXPECT_FALSE(overlapped);
  // Every batch's two blocks run before the next batch begins, in the order the batches were
  // started.
  EXPECT_EQ(log, (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1", "start 2", "end 2", "start 3",
                                           "end 3"}));
  // A batch's result is its last block's value, which is its index.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(outcomes[i]->result, i);
}

// A menu, a pop-up list or a tooltip open in front is not a window: the overlay goes on the window under it.
TEST_F(CommandTest, OverlayHostSkipsMenusPopupsAndTooltips) {
  platform::Window* window = openWindow();
  // Both widget types are top-level, yet the overlay must not choose them as hosts.
  for (Qt::WindowType type : {Qt::Popup, Qt::ToolTip}) {
    SCOPED_TRACE(int(type));
    QWidget transient(nullptr, type);
    transient.resize(80, 40);
    transient.show();
    QCoreApplication::processEvents();
    platform::Semaphore gate;
    Outcome outcome;
    // The block waits on the gate, so the batch is still running while the overlay is checked.
    Command::runCommands({CommandBlock([&] { gate.wait(); return int32_t{0x2001}; }, "Working")}, outcome.block());
    EXPECT_NE(MBProgressHUD::HUDForView(window->contentView()), nullptr);
    EXPECT_EQ(MBProgressHUD::HUDForView(&transient), nullptr);
    gate.signal();
    ASSERT_TRUE(outcome.await());
  }
}

// The overlay's host for each arrangement of windows, while the batch runs, and its removal afterwards.
TEST_F(CommandTest, OverlayCoversTheRightWindowWhileTheBatchRuns) {
  enum Front { Plain, Alert, Popover };
  struct Case {
    const char* name;
    Front front;
    bool windowBehind;
  };
  const Case cases[] = {
      {"plain window in front of another", Plain, true},
      {"alert in front: the window behind it", Alert, true},
      {"popover in front: the window behind it", Popover, true},
      {"an alert alone gets the overlay itself", Alert, false},
      {"a popover alone gets the overlay itself", Popover, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Window* behind = c.windowBehind ? openWindow() : nullptr;
    std::shared_ptr<JW_Alert> alert;
    platform::Window* front = nullptr;
    if (c.front == Plain) {
      front = openWindow();
    } else if (c.front == Alert) {
      alert = JW_Alert::jwAlertWithStyle(1);
      alert->showNonModal();
      front = alert->window();
    } else {
      front = openWindow(new SFBPopoverWindow({200, 200, 150, 100}));
    }
    ASSERT_FALSE(platform::Window::orderedWindows().empty());
    ASSERT_EQ(platform::Window::orderedWindows().front(), front);
    // With an alert or popover in front and a window behind, the window behind hosts the overlay;
    // otherwise the front window does.
    QWidget* expected = (c.front != Plain && behind) ? behind->contentView() : front->contentView();
    // The one other window, which must get no overlay; null when only one window is open.
    QWidget* other = expected == front->contentView() ? (behind ? behind->contentView() : nullptr) : front->contentView();

    platform::Semaphore gate;
    Outcome outcome;
    // The label must come from the first block's title and never from the second's.
    Command::runCommands({CommandBlock([&] { gate.wait(); return int32_t{0x2001}; }, "Downloading..."),
                          CommandBlock([] { return int32_t{0x2001}; }, "Later title")},
                         outcome.block());
    MBProgressHUD* hud = MBProgressHUD::HUDForView(expected);
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->isVisible());
    // The overlay shows the first block's title.
    EXPECT_EQ(hud->labelText().value_or(QString()), QStringLiteral("Downloading..."));
    EXPECT_TRUE(hud->removeFromSuperViewOnHide());
    // The overlay is set to be removed on hide, with a one-second grace time.
    EXPECT_FLOAT_EQ(hud->graceTime(), 1.0f);
    if (other) {
      EXPECT_EQ(MBProgressHUD::HUDForView(other), nullptr);
    }
    // Becomes null once the hidden overlay is deleted.
    QPointer<MBProgressHUD> watched(hud);

    gate.signal();
    ASSERT_TRUE(outcome.await());
    EXPECT_EQ(outcome.result, 0x2001);
    EXPECT_TRUE(platform::runMainUntil([&] { return watched.isNull(); }, kCommandWait)) << "the overlay went away";
    EXPECT_EQ(MBProgressHUD::HUDForView(expected), nullptr);

    // Each case cleans up its own windows, because the loop shares one fixture.
    if (alert) alert->close();
    for (auto& w : windows_) w->orderOut();
    windows_.clear();
  }
}

// A picker's popover riding on a panel's popover over a window: the overlay skips both popovers.
TEST_F(CommandTest, OverlaySkipsEveryPopoverStandingOverTheWindow) {
  platform::Window* window = openWindow();
  platform::Window* panel = openWindow(new SFBPopoverWindow({200, 200, 150, 100}));
  // The window carries the panel as a child, and the panel carries the picker.
  window->addChildWindow(panel);
  platform::Window* picker = openWindow(new platform::Window(true));
  panel->addChildWindow(picker);
  // Puts the picker in front, so two popovers stand over the window.
  picker->orderFront();
  ASSERT_EQ(platform::Window::orderedWindows().front(), picker);

  platform::Semaphore gate;
  Outcome outcome;
  Command::runCommands({CommandBlock([&] { gate.wait(); return int32_t{0x2001}; }, "Starting")}, outcome.block());
  EXPECT_NE(MBProgressHUD::HUDForView(window->contentView()), nullptr);
  EXPECT_EQ(MBProgressHUD::HUDForView(panel->contentView()), nullptr);
  EXPECT_EQ(MBProgressHUD::HUDForView(picker->contentView()), nullptr);
  gate.signal();
  ASSERT_TRUE(outcome.await());
}

TEST_F(CommandTest, LabelComesFromTheFirstBlockAndChangesOnlyOnRequest) {
  platform::Window* window = openWindow();
  platform::Semaphore gate;
  std::atomic<bool> labelChanged{false};
  Outcome outcome;
  // The untitled first block sets the label; the title "Second" is never shown.
  Command::runCommands({CommandBlock([] { return int32_t{0x2001}; }, std::nullopt),
                        CommandBlock(
                            [&] {
                              gate.wait();
                              // The main thread is pumping in runMainUntil below, so this call can
                              // complete.
                              Command::changeWaitDialog("Step two");  // from the worker: waits for the main queue
                              labelChanged = true;
                              // Keeps the batch running until the new label has been checked.
                              gate.wait();
                              return int32_t{0x2001};
                            },
                            "Second")},
                       outcome.block());
  MBProgressHUD* hud = MBProgressHUD::HUDForView(window->contentView());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText(), std::optional<QString>(QString())) << "an untitled first block labels it empty";
  gate.signal();
  ASSERT_TRUE(platform::runMainUntil([&] { return labelChanged.load(); }, kCommandWait));
  EXPECT_EQ(hud->labelText().value_or(QString()), QStringLiteral("Step two"));
  gate.signal();
  ASSERT_TRUE(outcome.await());

  // Without a running batch the request does nothing.
  Command::changeWaitDialog("nobody listens");
}

TEST_F(CommandTest, WithoutAReturnBlockTheOverlayIsStillRemoved) {
  platform::Window* window = openWindow();
  std::atomic<bool> ran{false};
  // A null return block: the batch still runs and still ends.
  Command::runCommands({CommandBlock([&] { ran = true; return int32_t{0x2001}; }, "Quiet")}, nullptr);
  QPointer<MBProgressHUD> hud = MBProgressHUD::HUDForView(window->contentView());
  ASSERT_FALSE(hud.isNull());
  EXPECT_TRUE(platform::runMainUntil([&] { return hud.isNull(); }, kCommandWait));
  EXPECT_TRUE(ran);
}

TEST_F(CommandTest, WithoutAnyWindowTheBatchRunsWithoutOverlay) {
  // Relies on TearDown having hidden all windows and flushed deferred deletions.
  ASSERT_TRUE(platform::Window::orderedWindows().empty());
  Outcome outcome;
  Command::runCommands({CommandBlock([] { return int32_t{0x2001}; }, "Nowhere")}, outcome.block());
  ASSERT_TRUE(outcome.await());
  EXPECT_EQ(outcome.result, 0x2001);
}

// Watches a view for an overlay being added to it (on the main thread).
struct ChildAddedWatcher : QObject {
  std::atomic<bool> added{false};
  bool eventFilter(QObject*, QEvent* e) override {
    // Notes only children that are overlays; returning false lets every event through.
    if (e->type() == QEvent::ChildAdded && qobject_cast<MBProgressHUD*>(static_cast<QChildEvent*>(e)->child()))
      added = true;
    return false;
  }
};

TEST_F(CommandTest, StartedFromAWorkerItReturnsOnceTheOverlayIsUp) {
  platform::Window* window = openWindow();
  ChildAddedWatcher watcher;
  window->contentView()->installEventFilter(&watcher);
  platform::Semaphore gate;
  Outcome outcome;
  std::atomic<bool> returned{false};
  std::atomic<bool> overlayUpOnReturn{false};
  // From a worker, runCommands hops to the main queue synchronously, so the main thread must keep
  // pumping until the call returns.
  std::thread worker([&] {
    Command::runCommands({CommandBlock([&] { gate.wait(); return int32_t{7}; }, "From a worker")},
                         outcome.block());
    // Read right after the call returns, so it shows whether the overlay was already up at that
    // moment.
    overlayUpOnReturn = watcher.added.load();
    returned = true;
  });
  ASSERT_TRUE(platform::runMainUntil([&] { return returned.load(); }, kCommandWait));
  worker.join();
  EXPECT_TRUE(overlayUpOnReturn);
  MBProgressHUD* hud = MBProgressHUD::HUDForView(window->contentView());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText().value_or(QString()), QStringLiteral("From a worker"));
  gate.signal();
  ASSERT_TRUE(outcome.await());
  EXPECT_EQ(outcome.result, 7);
  // Removes the filter before the watcher goes out of scope.
  window->contentView()->removeEventFilter(&watcher);
}

}  // namespace
