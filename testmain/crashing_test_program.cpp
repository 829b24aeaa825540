// A test program that fails and then crashes on purpose, for crash_report_test.cpp, and that shows where it keeps
// its files, for private_folders_test.cpp; both run it as CTest runs a test program. Its tests do nothing unless
// VX_CRASH_ON_PURPOSE is set: it is not a test of its own.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

class OnPurpose : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VX_CRASH_ON_PURPOSE") == nullptr) GTEST_SKIP() << "run by crash_report_test only";
  }
  // What a test says before it dies: a failure (GoogleTest flushes it) and a line of its own (printf, left in the
  // buffer of a fully buffered output).
  static void sayWhatWentWrong() {
    ADD_FAILURE() << "the failure before the crash";
    std::printf("a note of the test before the crash\n");
  }
};

TEST_F(OnPurpose, FailsFirst) { ADD_FAILURE() << "the failure of an earlier test"; }

// A real fault of the code (not a signal sent), on a thread of the test's own: a write to a page that allows none.
// Not a null pointer: the undefined-behaviour sanitizer would stop that before it faults.
TEST_F(OnPurpose, FaultsOnAWorkerThread) {
  sayWhatWentWrong();
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  std::thread([page] { *static_cast<volatile int*>(page) = 1; }).join();
}

TEST_F(OnPurpose, Aborts) {
  sayWhatWentWrong();
  std::abort();
}

// Prints "NAME=value" for each folder a test keeps files in, and leaves a file in each, as a test's settings,
// documents and temporary files would.
TEST_F(OnPurpose, KeepsFilesInItsFolders) {
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    ASSERT_NE(value, nullptr) << variable;
    std::printf("%s=%s\n", variable, value);
    std::ofstream(std::string(value) + "/kept") << "a file a test left";
  }
}

}  // namespace
