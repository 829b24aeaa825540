#pragma once
// What every test program does before its first test, so that a test program that dies still says where:
//  - its standard output is line buffered: CTest reads it through a pipe, where it would otherwise be fully
//    buffered and whatever a test printed before a crash would die with the process;
//  - the name of the test that runs is kept, and a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) first
//    writes "*** crashed in Suite.Test (SIGSEGV)" on the standard error, then goes on as it would have: to the
//    handler that was there before (a sanitizer's, which then reports), or to the default action (the process ends
//    by that signal).
namespace vx_testing {

// Once, after InitGoogleTest and before RUN_ALL_TESTS.
void installCrashReport();

}  // namespace vx_testing
