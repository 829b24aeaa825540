/*
 * Keeps a process-wide, mutex-guarded list of screenshot states and runs the command-line tool
 * over it. registerShot appends states, typically from static initialisers in other units.
 * runWindowShots takes a sorted copy from registeredShots, parses the arguments and calls shoot
 * once per chosen state; the exit status is 0 when all succeed, 1 when any fail and 2 for usage
 * errors. For each state, shoot captures guitest failure reports, builds the state in a fresh
 * Harness, shows and renders the widget, and then either checks its layout or writes the PNG.
 */
#include "guitest/shot_registry.h"

#include <QDir>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "guitest/layout_check.h"
#include "guitest/user_actions.h"

namespace window_shots {
namespace {

// The shared list lives in a function-local static, so registrations from static initialisers in
// any unit find it constructed whatever the initialisation order.
struct Registry {
  std::mutex mutex;
  std::vector<ShotState> states;
};

Registry& registry() {
  static Registry r;
  return r;
}

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: vorlaxent-window-shots FOLDER [name ...]   renders the named states (all when none) into "
               "FOLDER/<name>.png\n"
               "       vorlaxent-window-shots --check-layout [name ...]   checks the layout of the named states (all\n"
               "                                                  when none): overlaps, widgets outside their window, cut text\n"
               "       vorlaxent-window-shots --list              names every state\n"
               "Offscreen unless QT_QPA_PLATFORM says otherwise (xcb under Xvfb).\n");
}

// Builds one state in a harness of its own and writes its picture into `folder`, or (with an empty folder) checks
// its layout. The reason when that fails.
std::string shoot(const ShotState& state, const QString& folder) {
  std::string reported;
  // Every guitest failure during this state is collected into `reported`, joined with "; ",
  // instead of going to stderr.
  const guitest::FailureReporter previous =
      guitest::setFailureReporter([&reported](const std::string& what) { reported += (reported.empty() ? "" : "; ") + what; });
  // Puts the previous reporter back on every return path, including the early ones below.
  struct Restore {
    guitest::FailureReporter previous;
    ~Restore() { guitest::setFailureReporter(std::move(previous)); }
  } restore{previous};

  // A fresh harness per state, so settings or a device left by one state cannot leak into the
  // next.
  guitest::Harness harness;
  if (!harness.startError().empty()) return "start: " + harness.startError();
  std::string why;
  if (!state.vendor.empty() && !harness.connect(state.vendor, &why)) return "connect " + state.vendor + ": " + why;
  ShotContext shot(harness);
  // A missing builder is treated like one that returned no widget; the builder's own fail() reason
  // is checked first so it wins.
  QWidget* widget = state.build ? state.build(shot) : nullptr;
  if (!shot.failure().empty()) return shot.failure();
  if (!widget) return "the builder returned no widget";
  // A window the builder showed itself (a popover, a window that must stay behind another) is left as it is.
  if (!widget->window()->isVisible() && !guitest::showWindow(widget)) return "the window did not show: " + reported;
  guitest::Harness::settle();
  const QImage image = guitest::render(widget);
  if (image.isNull() || image.width() == 0 || image.height() == 0) return "the widget has no size";
  // Anything reported while settling or rendering fails the state even though a picture exists.
  if (!reported.empty()) return reported;
  // An empty folder means --check-layout.
  if (folder.isEmpty()) {
    std::string problems;
    for (const std::string& problem : guitest::layoutProblems(widget)) problems += "\n  " + problem;
    if (!problems.empty()) return "layout:" + problems;
    std::printf("%s: layout fine\n", state.name.c_str());
    return {};
  }
  // For example, folder "out" and name "status-bar-connected" give out/status-bar-connected.png.
  const QString path = QDir(folder).filePath(QString::fromStdString(state.name) + ".png");
  QString error;
  if (!guitest::writePng(image, path, &error)) return "cannot write " + path.toStdString() + ": " + error.toStdString();
  std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
  return {};
}

}  // namespace

// Returns true only so that the call can initialise a namespace-scope bool.
bool registerShot(ShotState state) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().states.push_back(std::move(state));
  return true;
}

void letSettle() {
  // Waits 200 ms by giving waitUntil a condition that becomes true only when that time has passed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  guitest::Harness::waitUntil([end] { return std::chrono::steady_clock::now() >= end; });
}

std::vector<ShotState> registeredShots() {
  std::vector<ShotState> states;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // The list is copied under the lock and sorted outside it; the stable sort keeps duplicate
    // names in registration order.
    states = registry().states;
  }
  std::stable_sort(states.begin(), states.end(), [](const ShotState& a, const ShotState& b) { return a.name < b.name; });
  return states;
}

int runWindowShots(int argc, char** argv) {
  // byName and chosen point into `states`, so it must outlive both.
  const std::vector<ShotState> states = registeredShots();
  std::map<std::string, const ShotState*> byName;
  for (const ShotState& s : states) {
    // A name registered twice stops the program with status 2 before any argument is read, even
    // for --help.
    if (!byName.emplace(s.name, &s).second) {
      std::fprintf(stderr, "vorlaxent-window-shots: the state \"%s\" is registered twice\n", s.name.c_str());
      return 2;
    }
  }

  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    usage(stdout);
    return 0;
  }
  if (args[0] == "--list") {
    for (const ShotState& s : states)
      std::printf("%-36s %-6s %s\n", s.name.c_str(), s.vendor.empty() ? "-" : s.vendor.c_str(), s.description.c_str());
    return 0;
  }
  // Any other argument starting with "--" is an unknown option; anything else is taken as the
  // folder.
  if (args[0].rfind("--", 0) == 0 && args[0] != "--check-layout") {
    std::fprintf(stderr, "vorlaxent-window-shots: unknown option %s\n", args[0].c_str());
    usage(stderr);
    return 2;
  }

  const bool checkLayout = args[0] == "--check-layout";
  const QString folder = checkLayout ? QString() : QString::fromStdString(args[0]);
  std::vector<const ShotState*> chosen;
  // Names run in command-line order; a name given twice is shot twice.
  for (size_t i = 1; i < args.size(); ++i) {
    const auto found = byName.find(args[i]);
    if (found == byName.end()) {
      std::fprintf(stderr, "vorlaxent-window-shots: no state \"%s\" (see --list)\n", args[i].c_str());
      return 2;
    }
    chosen.push_back(found->second);
  }
  // With no names given, every state runs, sorted by name.
  if (chosen.empty())
    for (const ShotState& s : states) chosen.push_back(&s);
  // mkpath also succeeds when the folder already exists.
  if (!checkLayout && !QDir().mkpath(folder)) {
    std::fprintf(stderr, "vorlaxent-window-shots: cannot make the folder %s\n", qPrintable(folder));
    return 1;
  }

  int failures = 0;
  for (const ShotState* state : chosen) {
    const std::string failure = shoot(*state, folder);
    if (!failure.empty()) {
      std::fprintf(stderr, "vorlaxent-window-shots: %s: %s\n", state->name.c_str(), failure.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace window_shots
