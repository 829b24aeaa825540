// A test program that dies still says in which test, and keeps what it printed before: the deliberately crashing
// program (crashing_test_program.cpp) run as CTest runs one, its output and error output through one pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct CrashedRun {
  int status = 0;  // as waitpid gives it
  std::string output;
  std::string failure;  // why it could not be run; empty when it ran
};

CrashedRun runCrashingProgram(const std::string& filter) {
  CrashedRun run;
  int fds[2];
  if (pipe(fds) != 0) {
    run.failure = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> args = {VX_CRASHING_TEST_PROGRAM, "--gtest_brief=1", "--gtest_filter=" + filter};
  std::vector<std::string> environment = {"VX_CRASH_ON_PURPOSE=1"};
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    run.failure = std::string("spawn: ") + std::strerror(spawned);
    return run;
  }
  // Read to the end; a program that hangs instead of dying is killed after a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
      kill(pid, SIGKILL);
      run.failure = "the program did not end within a minute";
      break;
    }
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

// Under a sanitizer, its own report of a fault ends the program (with an exit code of its own); without, the signal
// does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct CrashCase {
  const char* test;
  int signal;
};

class CrashReportTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReportTest, TheTestThatCrashedIsNamedAndWhatWasPrintedBeforeIsKept) {
  const CrashCase& c = GetParam();
  const std::string name = std::string("OnPurpose.") + c.test;
  const CrashedRun run = runCrashingProgram("OnPurpose.FailsFirst:" + name);
  ASSERT_EQ(run.failure, "") << run.output;
  EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  if (!kSanitized) {
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal)
        << "ended by the signal itself (status " << run.status << ")\n"
        << run.output;
  }
  // The cause: the signal, or (a fault under a sanitizer) the sanitizer's report before the line.
  std::string crashed = "*** crashed in " + name + " (";
  if (!kSanitized || c.signal == SIGABRT) crashed += c.signal == SIGSEGV ? "SIGSEGV)" : "SIGABRT)";
  const size_t earlierTest = run.output.find("the failure of an earlier test");
  const size_t failure = run.output.find("the failure before the crash");
  const size_t note = run.output.find("a note of the test before the crash");
  const size_t report = run.output.find(crashed);
  EXPECT_NE(earlierTest, std::string::npos) << run.output;
  EXPECT_NE(failure, std::string::npos) << run.output;
  EXPECT_NE(note, std::string::npos) << "a line printed before the crash was lost\n" << run.output;
  ASSERT_NE(report, std::string::npos) << run.output;
  EXPECT_LT(earlierTest, report) << run.output;
  EXPECT_LT(failure, report) << run.output;
  EXPECT_LT(note, report) << run.output;
  if (kSanitized && c.signal == SIGSEGV) {
    // The sanitizer's own report is whole (its stack and summary), and comes first.
    const size_t summary = run.output.find("SUMMARY: ");
    EXPECT_NE(summary, std::string::npos) << run.output;
    EXPECT_LT(summary, report) << run.output;
    EXPECT_EQ(run.output.find("nested bug"), std::string::npos) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(FaultAndAbort, CrashReportTest,
                         ::testing::Values(CrashCase{"FaultsOnAWorkerThread", SIGSEGV}, CrashCase{"Aborts", SIGABRT}),
                         [](const auto& info) { return std::string(info.param.test); });

}  // namespace
