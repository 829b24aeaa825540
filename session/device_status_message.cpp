// What the session does with the device's asynchronous messages: automation feedback and SD-card status.
#include "engine/ptp/property_access.h"
#include "engine/ptp/session_open.h"
#include "engine/ptp/vendor_state.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/notification_center.h"
#include "session/automation_sequence.h"
#include "session/camera_controller.h"
#include "session/device_status_message_parser.h"
#include "session/notification_names.h"
#include "session/ptp_errors.h"
#include "session/utilities.h"

namespace {

// Progress payloads shorter than these carry no progress record.
constexpr uint32_t kTimeLapseProgressMin = 17;
constexpr uint32_t kHdrProgressMin = 22;

using platform::postNotification;

std::string withAutomationName(const std::string& key, uint8_t flags) {
  return platform::localizedString(key) + " " + Utilities::stringForDelayType(flags) + ".";
}

void handleAutomationFeedback(const DeviceMessageContent& m) {
  automationFollowFeedback(m.flags, m.status, m.payload, m.payloadLength);
  if (m.status == AUTOMATION_PROGRESS) {
    const platform::Data payload(m.payload, m.payload + m.payloadLength);
    if ((m.flags & kFeedbackTimeLapse) && m.payloadLength >= kTimeLapseProgressMin)
      postNotification(kIntervalometerFeedbackNotification, payload);
    else if ((m.flags & kFeedbackHdr) && m.payloadLength >= kHdrProgressMin)
      postNotification(kHdrFeedbackNotification, payload);
    return;
  }
  // The end of a run only informs, and comes while the run's last pictures (and any the user takes on the body)
  // are still on their way: it is shown without waiting, so that their downloads and the panels' own clean-up
  // (the notification below) go on while it is up. It says how many of the run's pictures are not saved yet (still
  // on their way, or owed to a folder that did not take them): "completed" over pictures that are not in the folder
  // would have the user believe they are. It waits for the run's last pictures to come first, which are often
  // announced after the end. Every end closes the run's counts, the bracket's too (which says nothing of its end).
  CameraController::instance().endAutomationRun([flags = m.flags, status = m.status](
                                                    const CameraController::AutomationPicturesNotSaved& run) {
    const std::string notSaved = CameraController::runPicturesNotSavedText(run);
    switch (status) {
      case AUTOMATION_COMPLETED:
        if (!(flags & kFeedbackHdr))
          Utilities::showInfoMessageWithoutWaiting(withAutomationName("SuccessfullyCompleted", flags) + notSaved, "");
        break;
      case AUTOMATION_CANCELLED: Utilities::showWarningMessageWithoutWaiting("Automation Cancelled." + notSaved); break;
      default:
        Utilities::showErrorMessageWithoutWaiting(
            PtpErrors::appendString(withAutomationName("FailedToComplete", flags) + " ", status) + notSaved);
        break;
    }
  });
  postNotification(kAutomateRemoveFeedbackNotification);

  // An HDR sequence leaves a Nikon body's exposure settings changed behind the store's back: read them again.
  if ((m.flags & kFeedbackHdr) && camIsNikon()) {
    const VendorPropertyCodes codes = camVendorPropertyCodes();
    for (uint32_t code : {codes.shutterSpeed, codes.aperture, codes.iso})
      if (camRefreshProperty(code) != 1) break;
  }
}

void handleSdCardStatus(const DeviceMessageContent& m) {
  switch (m.status) {
    case PTP_RC_OK: postNotification(kSdCardStatusNotification, platform::Value(true)); break;
    case ERROR_CANCELLED: postNotification(kSdCardStatusNotification, platform::Value(false)); break;
    default: Utilities::showErrorMessageWithoutWaiting(platform::localizedString("SdCardError")); break;
  }
}

}  // namespace

void handleDeviceStatusMessage(DeviceStatusMessage message) {
  const DeviceMessageContent m = parseDeviceMessage(message.data(), message.size());
  switch (m.kind) {
    case DeviceMessageKind::AutomationFeedback: handleAutomationFeedback(m); break;
    case DeviceMessageKind::SdCardStatus: handleSdCardStatus(m); break;
    case DeviceMessageKind::Ignored: break;
  }
}
