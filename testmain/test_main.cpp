// The main of every test program: GoogleTest's, in folders of its own (private_folders.h), with the crash report of
// crash_report.h.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "testmain/crash_report.h"
#include "testmain/private_folders.h"

namespace {

size_t threadsOfThisProcess() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 1;
  size_t n = 0;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++n;
  closedir(tasks);
  return n;
}

// LeakSanitizer's check as the program ends stops and reads every thread of the process. A thread that a test joined
// can still be on its way out of the kernel then, and reading it has crashed the check's tracer: the program ends
// once it is the only thread left, or after two seconds (a library's own idle thread may stay for the program's life).
void awaitOtherThreadsGone() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (threadsOfThisProcess() > 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (vx_testing::usePrivateFolders().empty()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  vx_testing::installCrashReport();
  const int result = RUN_ALL_TESTS();
  awaitOtherThreadsGone();
  return result;
}
