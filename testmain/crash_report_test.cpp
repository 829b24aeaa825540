// A test program that dies still says in which test, and keeps what it printed before: the deliberately crashing
// program (crashing_test_program.cpp) run as CTest runs one, its output and error output through one pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "testmain/test_program_run.h"

namespace {

using vx_testing::runTestProgram;
using vx_testing::TestProgramRun;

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
  const TestProgramRun run = runTestProgram("OnPurpose.FailsFirst:" + name);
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
