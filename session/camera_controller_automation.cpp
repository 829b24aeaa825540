// Sequences that the device runs by itself (HDR bracket, time-lapse, timed bulb): the start and cancel requests
// through the command runner, and what the device's feedback says of the sequence. The device-message handler
// shows the feedback's alerts and posts its notifications; here the counts and the end state are kept for the
// panels to read. The pictures of a run that the program drives itself (a focus stack) are counted here too.
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/automation/automation_feedback.h"
#include "engine/automation/automation_request.h"
#include "engine/link/device_commands.h"
#include "engine/timing.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "session/camera_controller.h"
#include "session/single_command.h"

using RunClock = std::chrono::steady_clock;

// The pictures of one run, device-run or the program's own: its shots as reported, the pictures that are its own,
// and those announced while none of its shots waited for one, which a report may still claim. Guarded by the
// followed sequence's mutex.
struct AutomationRunPictures {
  size_t shots = 0;
  std::vector<PtpObjectInfoStruct> own;
  std::deque<std::pair<PtpObjectInfoStruct, RunClock::time_point>> loose;
  bool ended = false;

  size_t awaited() const { return shots > own.size() ? shots - own.size() : 0; }
  // A picture announced now: taken when a shot waits for its picture (pictures come in the order they were
  // taken); else, while the run goes on, kept for a report that may follow. True when it is the run's.
  bool offer(const PtpObjectInfoStruct& record, RunClock::time_point now) {
    if (awaited() > 0) {
      own.push_back(record);
      return true;
    }
    if (!ended) loose.emplace_back(record, now);
    return false;
  }
  // A shot reported: its picture is the first one announced since `pressed` and not taken yet; those announced
  // before were taken on the body. Without one, the shot waits for its picture.
  void shot(RunClock::time_point pressed) {
    ++shots;
    while (!loose.empty() && loose.front().second < pressed) loose.pop_front();
    if (loose.empty()) return;
    own.push_back(loose.front().first);
    loose.pop_front();
  }
  // The run is over: no picture announced from now on is kept for a later report.
  void end() {
    ended = true;
    loose.clear();
  }
  // Another count of the same run (a start the device refused while it still ran it) comes back into this one.
  void takeIn(AutomationRunPictures& other) {
    shots += other.shots;
    own.insert(own.end(), other.own.begin(), other.own.end());
    loose.insert(loose.end(), other.loose.begin(), other.loose.end());
  }
};

namespace {

// At its end a run waits for its last pictures at most this long (a large RAW file takes seconds over the device's
// WiFi), looking this often, before it says how many of them are not saved yet.
constexpr std::chrono::milliseconds kRunEndWait{20000};
constexpr std::chrono::milliseconds kRunEndLookEvery{100};

struct FollowedSequence {
  std::mutex mutex;
  AutomationSequenceProgress progress;
  std::shared_ptr<AutomationRunPictures> run = std::make_shared<AutomationRunPictures>();
  std::shared_ptr<AutomationRunPictures> endedRun;  // the one whose end the device reported last, until taken
  // Ended runs whose pictures are still awaited: the last pictures of a run come after its end.
  std::vector<std::shared_ptr<AutomationRunPictures>> ending;
};

FollowedSequence& followed() {
  static FollowedSequence s;
  return s;
}

// A run that the program drives itself (a focus stack): it counts its own shots, and notes the pictures announced
// while it is open as the device's sequence does. Guarded by the followed sequence's mutex.
struct ProgramRun {
  bool open = false;
  RunClock::time_point lastShot;
  std::shared_ptr<AutomationRunPictures> run = std::make_shared<AutomationRunPictures>();
};

ProgramRun& programRun() {
  static ProgramRun r;
  return r;
}

uint8_t requestFlags(const AutomationSequence& s) {
  return static_cast<uint8_t>((s.timeLapseShots > 0 ? kFeedbackTimeLapse : 0) | (s.hdrShots > 0 ? kFeedbackHdr : 0));
}

}  // namespace

void CameraController::startAutomationSequence(const AutomationSequence& sequence) {
  runSingleCommand(
      platform::localizedString("AutomationStart"),
      [sequence] {
        FollowedSequence& f = followed();
        AutomationSequenceProgress before;
        std::shared_ptr<AutomationRunPictures> runBefore;
        {
          std::lock_guard<std::mutex> lock(f.mutex);
          before = f.progress;
          runBefore = std::exchange(f.run, std::make_shared<AutomationRunPictures>());
          f.progress = AutomationSequenceProgress{};
          f.progress.state = AutomationSequenceState::Starting;
          f.progress.flags = requestFlags(sequence);
          f.progress.hdrTotal = sequence.hdrShots;
          f.progress.timeLapseTotal = sequence.timeLapseShots;
        }
        const ResponseCode result = linkStartSequence(
            sequence.timeLapseShots, sequence.hdrProperty, sequence.hdrStartValue, sequence.hdrStep,
            sequence.hdrShots, sequence.hdrOrder, sequence.initialDelay, sequence.interval, sequence.bulbTime,
            sequence.hdrDelay, sequence.flag);
        std::lock_guard<std::mutex> lock(f.mutex);
        if (result == PTP_RC_OK) {
          // Feedback may already have moved the sequence on (or even ended it).
          if (f.progress.state == AutomationSequenceState::Starting) f.progress.state = AutomationSequenceState::Running;
        } else if (result == AUTOMATION_BUSY) {
          // The device still runs the sequence it had: keep following that one, with its pictures.
          f.progress = before;
          runBefore->takeIn(*f.run);
          f.run = runBefore;
        } else {
          f.progress.state = AutomationSequenceState::Failed;
          f.progress.status = result;
        }
        return int32_t{result};
      },
      [](uint16_t result) { showFailureUnlessOk(result, "AutomationStartFailed"); });
}

void CameraController::cancelAutomationSequence() {
  runSingleCommand(
      platform::localizedString("AutomationCancel"),
      [] {
        {
          std::lock_guard<std::mutex> lock(followed().mutex);
          followed().progress.cancelRequested = true;
        }
        return int32_t{linkCancelSequence()};
      },
      [](uint16_t result) { showFailureUnlessOk(result, "AutomationCancelFailed"); });
}

AutomationSequenceProgress CameraController::automationProgress() const {
  std::lock_guard<std::mutex> lock(followed().mutex);
  return followed().progress;
}

void CameraController::automationNotePicture(const PtpObjectInfoStruct& record) {
  FollowedSequence& f = followed();
  const RunClock::time_point now = RunClock::now();
  std::lock_guard<std::mutex> lock(f.mutex);
  // Ended runs first: their last pictures were taken before anything of a run begun since.
  for (const auto& run : f.ending)
    if (run->offer(record, now)) return;
  if (f.progress.state == AutomationSequenceState::Starting || f.progress.state == AutomationSequenceState::Running)
    if (f.run->offer(record, now)) return;
  if (programRun().open) programRun().run->offer(record, now);
}

CameraController::RunPicturesState CameraController::runPicturesState(const std::vector<PtpObjectInfoStruct>& pictures) {
  // Settled: shown, and its image in the save folder or not wanted there. One whose write failed is owed: it waits
  // for the folder, not for its download.
  RunPicturesState state;
  std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
  for (const PtpObjectInfoStruct& record : pictures) {
    auto it = mPending.find(objectKey(record));
    if (it == mPending.end())
      ++state.settled;
    else if (!it->second.notSaved)
      ++state.onTheirWay;
  }
  return state;
}

void CameraController::awaitRunPictures(std::shared_ptr<AutomationRunPictures> run, RunClock::time_point deadline,
                                        std::function<void(const AutomationPicturesNotSaved&)> then) {
  size_t shots, awaited;
  std::vector<PtpObjectInfoStruct> own;
  {
    FollowedSequence& f = followed();
    std::lock_guard<std::mutex> lock(f.mutex);
    // Let go by a reset: its end is said no more.
    if (std::find(f.ending.begin(), f.ending.end(), run) == f.ending.end()) return;
    shots = run->shots;
    awaited = run->awaited();
    own = run->own;
  }
  const RunPicturesState state = runPicturesState(own);
  if ((awaited > 0 || state.onTheirWay > 0) && RunClock::now() < deadline) {
    platform::dispatchAfter(engineWait(kRunEndLookEvery), platform::globalQueue(),
                            [this, run = std::move(run), deadline, then = std::move(then)]() mutable {
                              awaitRunPictures(std::move(run), deadline, std::move(then));
                            });
    return;
  }
  {
    FollowedSequence& f = followed();
    std::lock_guard<std::mutex> lock(f.mutex);
    std::erase(f.ending, run);
  }
  const size_t settled = std::min(state.settled, shots);
  then(AutomationPicturesNotSaved{shots - settled, shots});
}

namespace {

// Ends `run`: from now on it takes only the pictures its shots still wait for, among the ended runs.
void endRun(const std::shared_ptr<AutomationRunPictures>& run) {
  run->end();
  followed().ending.push_back(run);
}

}  // namespace

void CameraController::endAutomationRun(std::function<void(const AutomationPicturesNotSaved&)> then) {
  std::shared_ptr<AutomationRunPictures> run;
  {
    FollowedSequence& f = followed();
    std::lock_guard<std::mutex> lock(f.mutex);
    // Ended by the device's report, or (no report of an end) the one running now.
    run = f.endedRun ? std::exchange(f.endedRun, nullptr) : std::exchange(f.run, std::make_shared<AutomationRunPictures>());
    if (!run->ended) endRun(run);
  }
  awaitRunPictures(std::move(run), RunClock::now() + engineWait(kRunEndWait), std::move(then));
}

void CameraController::beginProgramRun() {
  std::lock_guard<std::mutex> lock(followed().mutex);
  programRun() = ProgramRun{};
  programRun().open = true;
  programRun().lastShot = RunClock::now();
}

void CameraController::programRunNoteShot(std::optional<RunClock::time_point> pressed) {
  std::lock_guard<std::mutex> lock(followed().mutex);
  ProgramRun& r = programRun();
  if (!r.open) return;
  r.run->shot(pressed.value_or(r.lastShot));
  r.lastShot = RunClock::now();
}

void CameraController::endProgramRun(std::function<void(const AutomationPicturesNotSaved&)> then) {
  std::shared_ptr<AutomationRunPictures> run;
  {
    std::lock_guard<std::mutex> lock(followed().mutex);
    run = std::exchange(programRun().run, std::make_shared<AutomationRunPictures>());
    programRun().open = false;
    endRun(run);
  }
  awaitRunPictures(std::move(run), RunClock::now() + engineWait(kRunEndWait), std::move(then));
}

void automationRunsReset() {
  std::lock_guard<std::mutex> lock(followed().mutex);
  followed().progress = AutomationSequenceProgress{};
  followed().run = std::make_shared<AutomationRunPictures>();
  followed().endedRun.reset();
  followed().ending.clear();
  programRun() = ProgramRun{};
}

std::string CameraController::runPicturesNotSavedText(const AutomationPicturesNotSaved& run) {
  if (run.notSaved == 0) return std::string();
  return " " + platform::localizedStringWithValues("RunPicturesNotSaved",
                                                   {std::to_string(run.notSaved), std::to_string(run.taken)});
}

void automationFollowFeedback(uint8_t flags, uint16_t status, const uint8_t* payload, uint32_t payloadLength) {
  AutomationProgress parsed;
  automationParseProgress(flags, payload, payloadLength, &parsed);
  std::lock_guard<std::mutex> lock(followed().mutex);
  AutomationSequenceProgress& p = followed().progress;
  p.flags = flags;
  p.status = status;
  switch (automationStateOf(status)) {
    case AutomationState::Progress:
      p.state = AutomationSequenceState::Running;
      followed().run->shot(RunClock::now() - engineWait(kRunPictureBeforeReport));
      if (parsed.hasHdr) {
        p.hdrTotal = parsed.hdrTotal;
        p.hdrTaken = parsed.hdrTaken;
      }
      if (parsed.hasTimeLapse) {
        p.timeLapseTotal = parsed.timeLapseTotal;
        p.timeLapseTaken = parsed.timeLapseTaken;
        p.intervalSeconds = automationIntervalSeconds(parsed.interval);
      }
      break;
    case AutomationState::Completed: p.state = AutomationSequenceState::Completed; break;
    case AutomationState::Cancelled: p.state = AutomationSequenceState::Cancelled; break;
    case AutomationState::Failed: p.state = AutomationSequenceState::Failed; break;
  }
  // Ended: its count waits for the end's message (endAutomationRun), and the run for its last pictures meanwhile.
  if (p.state != AutomationSequenceState::Running) {
    FollowedSequence& f = followed();
    f.endedRun = std::exchange(f.run, std::make_shared<AutomationRunPictures>());
    endRun(f.endedRun);
  }
}
