// The main of every test program: GoogleTest's, with the crash report of crash_report.h.
#include <gtest/gtest.h>

#include <cstdio>

#include "testmain/crash_report.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  vx_testing::installCrashReport();
  return RUN_ALL_TESTS();
}
