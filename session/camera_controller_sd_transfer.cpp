// The device's automatic copy of new images onto its SD card.
#include "engine/link/device_commands.h"
#include "engine/ptp/vendor_state.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
#include "session/command.h"
#include "session/utilities.h"

// Queues one titled command that sends the auto-copy setting to the device and, when the setting
// is on, checks for a card; the completion reports only a failed send.
void CameraController::sdTransferChangedNotification(const platform::Notification* notification) {
  (void)notification;
  CommandBlockArray commands;
  commands.emplace_back(
      [] {
        const ResponseCode sent = setSdTransfer();
        // The card check runs only after the device accepted the setting; a failed send's code
        // goes straight to the completion.
        if (sent != PTP_RC_OK) return int32_t{sent};
        if (platform::UserDefaults::standardUserDefaults().boolForKey("SdCardAutoTransfer")) {
          uint64_t present = 0, freeBytes = 0;
          // A failed query, no shots or no free bytes all count as no usable card: the warning
          // appears, but the block still returns the send's OK result.
          if (linkGetSdShotsAvailable(&present, &freeBytes) != PTP_RC_OK || present == 0 || freeBytes == 0)
            Utilities::showErrorMessageWithoutWaiting("Auto copy to Vorlaxent SD card requires an SD card in the Vorlaxent.");
        }
        return int32_t{sent};
      },
      platform::localizedString("SdTransferUpdate"));
  Command::runCommands(std::move(commands), [](int32_t result) {
    // The block's 16-bit response code was widened to int32_t; it is narrowed back for the
    // message.
    if (result != PTP_RC_OK)
      Utilities::showErrorMessageWithoutWaiting(platform::localizedString("SdTransferUpdateFailed"),
                                                static_cast<uint16_t>(result));
  });
}

ResponseCode CameraController::setSdTransfer() {
  // With no connected camera nothing is sent.
  if (Utilities::currentConnectionStatus() != kConnectionStatusCameraConnected) return ERROR_CONNECTION_FAILURE;
  const platform::UserDefaults& settings = platform::UserDefaults::standardUserDefaults();
  // Sony and Fujifilm bodies store their images on the device's card themselves.
  const bool autoCopy = settings.boolForKey("SdCardAutoTransfer") && !camIsSony() && !camIsFuji();
  // Sends 1 or 0 together with the stored "SdPrefix" value.
  return linkSetSdTransfer(autoCopy ? 1 : 0, settings.stringForKey("SdPrefix"), std::string());
}
