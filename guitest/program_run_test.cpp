// A program run to its end: each stream kept apart, the exit code, the environment as asked, a time limit; and,
// under ThreadSanitizer, the starting thread's locks still seen afterwards.
#include "guitest/program_run.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace guitest {
namespace {

using namespace std::chrono_literals;

TEST(ProgramRunTest, StreamsExitCodeEnvironmentAndTimeLimit) {
  ::setenv("VX_PROGRAM_RUN_KEPT", "kept", 1);
  ::setenv("VX_PROGRAM_RUN_GONE", "gone", 1);
  const ProgramRun run = runProgram(
      "/bin/sh", {"-c", "echo \"$VX_PROGRAM_RUN_KEPT,${VX_PROGRAM_RUN_GONE-unset},$VX_PROGRAM_RUN_SET\"; echo e >&2; exit 3"},
      {{"VX_PROGRAM_RUN_GONE", std::nullopt}, {"VX_PROGRAM_RUN_SET", "set"}}, 60s);
  ::unsetenv("VX_PROGRAM_RUN_KEPT");
  ::unsetenv("VX_PROGRAM_RUN_GONE");
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "kept,unset,set\n");
  EXPECT_EQ(run.err, "e\n");

  // More than a pipe holds on each stream: read as it comes, nothing lost, nothing held up.
  const ProgramRun big = runProgram("/bin/sh", {"-c", "head -c 200000 /dev/zero; head -c 100000 /dev/zero >&2"}, {}, 60s);
  EXPECT_EQ(big.status, 0) << big.failure;
  EXPECT_EQ(big.out.size(), 200000u);
  EXPECT_EQ(big.err.size(), 100000u);

  const ProgramRun late = runProgram("/bin/sh", {"-c", "exec sleep 600"}, {}, 100ms);
  EXPECT_EQ(late.status, -1);
  EXPECT_EQ(late.failure, "did not finish");

  const ProgramRun missing = runProgram("/nonexistent/program", {}, {}, 60s);
  EXPECT_EQ(missing.status, -1);
  EXPECT_NE(missing.failure, "");
}

// A thread already waiting when the program starts is handed a value under a mutex afterwards. ThreadSanitizer
// reports this as a race (and stops the test program) when starting the program has made it lose sight of this
// thread's locks, as a start through a vfork-style clone does.
TEST(ProgramRunTest, TheStartingThreadsLocksAreStillSeenAfterwards) {
  std::mutex mutex;
  std::condition_variable handedOver;
  bool ready = false;
  int value = 0;
  std::thread reader([&] {
    std::unique_lock lock(mutex);
    handedOver.wait(lock, [&] { return ready; });
    EXPECT_EQ(value, 7);
  });
  EXPECT_EQ(runProgram("/bin/true", {}, {}, 60s).status, 0);
  {
    std::lock_guard lock(mutex);
    value = 7;
    ready = true;
  }
  handedOver.notify_one();
  reader.join();
  std::thread([] {}).join();  // a thread started afterwards, as after a fork the runtime could not follow
}

}  // namespace
}  // namespace guitest
