#include "testmain/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_CRASH_REPORT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VX_CRASH_REPORT_SANITIZED 1
#endif
#endif
#ifdef VX_CRASH_REPORT_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace vx_testing {
namespace {

#ifdef VX_CRASH_REPORT_SANITIZED
// A sanitizer reports a fault itself, with its stack; a handler of ours in front of its own spoils that report
// (ThreadSanitizer's loses its stack). Its death (of these, or of any error it found) names the test instead, after
// the report. It leaves an abort alone.
constexpr int kFatalSignals[] = {SIGABRT};
#else
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
#endif
constexpr size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// The running test's name, readable from a signal handler on any thread: lock-free characters, zero-terminated.
// A name longer than the buffer is cut.
constexpr size_t kNameCapacity = 512;
std::atomic<char> g_testName[kNameCapacity];
enum class Phase : int { BeforeAnyTest, InTest, AfterTest };
std::atomic<Phase> g_phase{Phase::BeforeAnyTest};

// What each signal did before: handed the signal on after the report.
struct sigaction g_previous[kSignalCount];

// The stack the handler runs on in the main thread, so that a stack overflow is reported too.
alignas(16) char g_alternateStack[256 * 1024];

void setTestName(const char* suite, const char* name) {
  size_t at = 0;
  for (const char* part : {suite, ".", name})
    for (const char* c = part; *c != '\0' && at + 1 < kNameCapacity; ++c)
      g_testName[at++].store(*c, std::memory_order_relaxed);
  g_testName[at].store('\0', std::memory_order_release);
}

class TestNameListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    g_phase.store(Phase::BeforeAnyTest, std::memory_order_release);  // while the name changes
    setTestName(info.test_suite_name(), info.name());
    g_phase.store(Phase::InTest, std::memory_order_release);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { g_phase.store(Phase::AfterTest, std::memory_order_release); }
};

// --- async-signal-safe from here on: only write(2), sigaction(2), raise(3) and the atomics above ---

struct Line {
  char text[kNameCapacity + 96];
  size_t size = 0;
  void add(const char* s) {
    while (*s != '\0' && size < sizeof text) text[size++] = *s++;
  }
  void addName() {
    for (size_t i = 0; i < kNameCapacity && size < sizeof text; ++i) {
      const char c = g_testName[i].load(std::memory_order_acquire);
      if (c == '\0') break;
      text[size++] = c;
    }
  }
};

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "a fatal signal";
  }
}

void writeToStandardError(const char* text, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<size_t>(written);
  }
}

// "*** crashed in Suite.Test (cause)" on the standard error.
void reportCrash(const char* cause) {
  Line line;
  line.add("\n*** crashed ");
  switch (g_phase.load(std::memory_order_acquire)) {
    case Phase::InTest:
      line.add("in ");
      line.addName();
      break;
    case Phase::AfterTest:
      line.add("after ");
      line.addName();
      line.add(" had ended");
      break;
    case Phase::BeforeAnyTest:
      line.add("outside any test");
      break;
  }
  line.add(" (");
  line.add(cause);
  line.add(")\n");
  writeToStandardError(line.text, line.size);
}

#ifdef VX_CRASH_REPORT_SANITIZED
void onSanitizerDeath() { reportCrash("the sanitizer's report is above"); }
#endif

void onFatalSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  reportCrash(signalName(signal));

  // The signal goes on to what was there before this report.
  const struct sigaction* previous = nullptr;
  for (size_t i = 0; i < kSignalCount; ++i)
    if (kFatalSignals[i] == signal) previous = &g_previous[i];
  if (previous == nullptr) return;
  ::sigaction(signal, previous, nullptr);
  errno = savedErrno;
  if (previous->sa_flags & SA_SIGINFO) {
    previous->sa_sigaction(signal, info, context);
    return;
  }
  if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
    previous->sa_handler(signal);
    return;
  }
  // The default action (or none). A fault of the code meets it when the faulting instruction runs again on return;
  // a signal that was sent (raise, abort, kill) is sent once more, and arrives once this handler has returned.
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

void installCrashReport() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestNameListener);
#ifdef VX_CRASH_REPORT_SANITIZED
  __sanitizer_set_death_callback(onSanitizerDeath);
#endif

  // The main thread's own stack may be what ran out; a sanitizer may have given it another stack already.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&alternate, nullptr);
  }
  for (size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(kFatalSignals[i], &action, &g_previous[i]) != 0)
      std::fprintf(stderr, "The crash report could not handle signal %d: %s\n", kFatalSignals[i], std::strerror(errno));
  }
}

}  // namespace vx_testing
