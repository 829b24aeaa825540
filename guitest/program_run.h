#pragma once
// For tests: a program run to its end, as a shell runs it, with what it wrote to each stream and how it ended.
//
// The child is started with posix_spawn, not QProcess. QProcess starts it with a vfork-style clone (the child
// shares the parent's memory until it execs), and ThreadSanitizer's runtime of gcc 12 does its fork bookkeeping
// for such a clone in the child as well as in the parent, on the same memory: from then on it sees none of the
// calling thread's mutex operations (its reads and writes still), and every lock that thread takes afterwards
// looks absent. posix_spawn's own clone is inside the C library, where the runtime neither sees nor follows it.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace guitest {

struct ProgramRun {
  int status = -1;  // the exit code; -1 when the program did not end by itself in time, or was killed
  std::string out, err;
  std::string failure;  // why it could not be run or waited for; empty when it was
};

// Runs `program` with `args` and this process's environment, in which each of `environment` is set to its value
// (or removed, when the value is empty). A program still running after `limit` is killed.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      std::chrono::milliseconds limit);

// A program started and left running beside the test (as a user leaves one open), its output going into a file.
// One still running when this goes is killed.
class StartedProgram {
 public:
  // Started as runProgram starts one; stdout and stderr both go into `outputFile`.
  StartedProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& environment, const std::string& outputFile);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Its process id; -1 when it could not be started (see failure).
  long pid() const { return pid_; }
  const std::string& failure() const { return failure_; }
  // Whether it has not ended yet.
  bool running();
  // Asks it to end (SIGTERM) and waits up to `limit`, then kills it. Its exit code; -1 when it did not end by itself.
  int stop(std::chrono::milliseconds limit);

 private:
  long pid_ = -1;
  std::optional<int> status_;  // once it has ended and been waited for
  std::string failure_;
};

}  // namespace guitest
