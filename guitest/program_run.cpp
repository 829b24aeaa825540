/*
 * Starts child programs for tests through posix_spawn, with their environment changed by name.
 * runProgram runs one to its end with stdin from /dev/null, reading its stdout and stderr through
 * two pipes until a time limit, and returns the output and exit status. StartedProgram starts one
 * in the background with both output streams appended to one file, and stops it later. Once the
 * child is reaped, StartedProgram keeps its exit status, so running() and stop() can be called
 * repeatedly and in any order. The destructor stops a program still running.
 */
#include "guitest/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

extern char** environ;

namespace guitest {
namespace {

// This process's environment with `changes` applied, as "NAME=value" strings.
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
  // A name listed in `changes` drops the inherited entry. A value re-adds it, and nullopt leaves
  // it out. Example: {"DISPLAY": ":1", "HOME": nullopt} gives this environment without HOME and
  // with "DISPLAY=:1" in place of the old value.
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (changes.count(name) == 0) entries.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) entries.push_back(name + "=" + *value);
  return entries;
}

// The pointers point into `strings`, which must outlive them and not be resized. The closing null
// is what argv and envp need.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Entries still -1 are skipped, so a pair whose creation failed halfway can be closed.
void closeBoth(int pipe[2]) {
  for (int i = 0; i < 2; ++i)
    if (pipe[i] >= 0) close(pipe[i]);
}

// Starts `program` with stdin from /dev/null and its other streams as `streams` sets them; its process id, or -1 with
// the reason in `failure`.
pid_t spawnWith(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::optional<std::string>>& environment,
                const std::function<void(posix_spawn_file_actions_t*)>& streams, std::string* failure) {
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = environmentWith(environment);
  std::vector<char*> argv = pointersTo(argStrings), envp = pointersTo(envStrings);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in order: stdin is set first, then whatever `streams` adds.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  streams(&actions);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno, which is why strerror is given
  // `spawned`.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) return pid;
  *failure = "posix_spawn " + program + ": " + std::strerror(spawned);
  return -1;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      std::chrono::milliseconds limit) {
  ProgramRun run;
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // With close-on-exec, only the dup2'd copies on descriptors 1 and 2 reach the child. If the
  // second pipe fails, closeBoth also releases the first.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    run.failure = std::string("pipe: ") + std::strerror(errno);
    closeBoth(outPipe);
    closeBoth(errPipe);
    return run;
  }
  const pid_t pid = spawnWith(program, args, environment,
                              [&](posix_spawn_file_actions_t* actions) {
                                posix_spawn_file_actions_adddup2(actions, outPipe[1], 1);  // dup2 clears close-on-exec
                                posix_spawn_file_actions_adddup2(actions, errPipe[1], 2);
                              },
                              &run.failure);
  // The parent's write ends must be closed, or reads would never see end of file and the loop
  // below would wait for the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
  }

  // Both streams are read as they come (a full pipe would hold the program up) until both are closed.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  bool timedOut = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // The time left is recomputed on each turn, so retries after EINTR do not stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      run.failure = std::string("poll: ") + std::strerror(errno);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // revents also reports POLLHUP. The read then returns 0 and the stream is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  // The child is killed on timeout or poll failure so that the waitpid below cannot block forever.
  if (timedOut || !run.failure.empty()) {
    kill(pid, SIGKILL);
    if (timedOut) run.failure = "did not finish";
  }
  int status = 0;
  // The child is reaped in every case, so none is left behind unreaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // status keeps its default unless the child exited normally and nothing failed. A child killed
  // by a signal leaves it unset.
  if (run.failure.empty() && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::optional<std::string>>& environment,
                               const std::string& outputFile) {
  // stdout is opened on the file for appending, and stderr is duplicated from it, so both streams
  // share one file in the order they are written. If spawning fails, pid_ is -1 and failure_ holds
  // the reason.
  pid_ = spawnWith(program, args, environment,
                   [&outputFile](posix_spawn_file_actions_t* actions) {
                     posix_spawn_file_actions_addopen(actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                     posix_spawn_file_actions_adddup2(actions, 1, 2);
                   },
                   &failure_);
}

StartedProgram::~StartedProgram() {
  // SIGTERM with five seconds' grace, then SIGKILL.
  if (running()) stop(std::chrono::seconds(5));
}

bool StartedProgram::running() {
  // A process can be reaped only once, so after that the cached status answers.
  if (pid_ < 0 || status_) return false;
  int status = 0;
  pid_t waited;
  do waited = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  while (waited < 0 && errno == EINTR);
  if (waited == 0) return true;
  // An exit gives its code. Death by a signal, or a waitpid error, gives -1.
  status_ = waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

int StartedProgram::stop(std::chrono::milliseconds limit) {
  if (pid_ < 0) return -1;
  if (running()) {
    kill(static_cast<pid_t>(pid_), SIGTERM);
    // Its end, awaited on a descriptor of the process that becomes readable when it ends.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid_), 0));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        // poll returns when the process ends or the time runs out. running() then reaps it or the
        // deadline check ends the loop.
        poll(&ended, 1, static_cast<int>(left.count()));
      } else {
        timespec pause{0, 10'000'000};  // no such descriptor on this system: looked at every little while
        nanosleep(&pause, nullptr);
      }
    }
    if (process >= 0) close(process);
    // The program ignored SIGTERM within the limit. It is killed and awaited without a time limit,
    // and its status counts as -1.
    if (running()) {
      kill(static_cast<pid_t>(pid_), SIGKILL);
      int status = 0;
      while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
      }
      status_ = -1;
    }
  }
  // The exit code, or -1 when the program never started, was killed by a signal or needed SIGKILL.
  return status_.value_or(-1);
}

}  // namespace guitest
