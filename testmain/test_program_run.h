#pragma once
// Runs the test program of testmain's own tests (crashing_test_program.cpp) as CTest runs one: its output and
// error output through one pipe, VX_CRASH_ON_PURPOSE set, and this program's environment with the given
// variables in place of its own.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace vx_testing {

struct TestProgramRun {
  int status = 0;  // as waitpid gives it
  std::string output;
  std::string failure;  // why it could not be run; empty when it ran
};

// filter: --gtest_filter's value. environment: "NAME=value" entries replacing the variables of those names.
inline TestProgramRun runTestProgram(const std::string& filter, const std::vector<std::string>& environment = {}) {
  TestProgramRun run;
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
  std::vector<std::string> variables = environment;
  variables.emplace_back("VX_CRASH_ON_PURPOSE=1");
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string inherited = *e;
    const std::string name = inherited.substr(0, inherited.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : variables) replaced = replaced || given.rfind(name, 0) == 0;
    if (!replaced) variables.push_back(inherited);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& v : variables) envp.push_back(v.data());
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
  // Read to the end; a program that hangs instead of ending is killed after a minute.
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

}  // namespace vx_testing
