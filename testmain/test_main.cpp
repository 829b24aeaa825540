// The main of every test program: GoogleTest's, in folders of its own (private_folders.h), with the crash report of
// crash_report.h.
#include <gtest/gtest.h>

#include <cstdio>

#include "testmain/crash_report.h"
#include "testmain/private_folders.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (vx_testing::usePrivateFolders().empty()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  vx_testing::installCrashReport();
  return RUN_ALL_TESTS();
}
