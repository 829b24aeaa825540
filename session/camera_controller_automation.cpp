// Sequences that the device runs by itself (HDR bracket, time-lapse, timed bulb): the start and cancel requests
// through the command runner, and what the device's feedback says of the sequence. The device-message handler
// shows the feedback's alerts and posts its notifications; here the counts and the end state are kept for the
// panels to read.
#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/automation/automation_feedback.h"
#include "engine/automation/automation_request.h"
#include "engine/link/device_commands.h"
#include "session/camera_controller.h"
#include "session/single_command.h"

namespace {

struct FollowedSequence {
  std::mutex mutex;
  AutomationSequenceProgress progress;
  size_t shots = 0;                           // progress feedbacks of the run: a picture each
  std::vector<PtpObjectInfoStruct> pictures;  // announced while it ran
};

FollowedSequence& followed() {
  static FollowedSequence s;
  return s;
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
        size_t shotsBefore;
        std::vector<PtpObjectInfoStruct> picturesBefore;
        {
          std::lock_guard<std::mutex> lock(f.mutex);
          before = f.progress;
          shotsBefore = f.shots;
          picturesBefore.swap(f.pictures);
          f.shots = 0;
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
          f.shots += shotsBefore;
          f.pictures.insert(f.pictures.begin(), picturesBefore.begin(), picturesBefore.end());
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
  std::lock_guard<std::mutex> lock(f.mutex);
  if (f.progress.state == AutomationSequenceState::Starting || f.progress.state == AutomationSequenceState::Running)
    f.pictures.push_back(record);
}

CameraController::AutomationPicturesNotSaved CameraController::takeAutomationPicturesNotSaved() {
  size_t shots;
  std::vector<PtpObjectInfoStruct> pictures;
  {
    std::lock_guard<std::mutex> lock(followed().mutex);
    shots = followed().shots;
    followed().shots = 0;
    pictures.swap(followed().pictures);
  }
  // Settled: shown, and its image in the save folder or not wanted there. A run's last picture is often announced
  // after the run's end: not yet announced, it is not saved yet either.
  size_t settled = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mSessionHandlesLock);
    for (const PtpObjectInfoStruct& record : pictures) settled += mPending.count(objectKey(record)) == 0;
  }
  return {shots - std::min(shots, settled), shots};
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
      ++followed().shots;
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
}
