// The device battery report.
#include <cstdio>
#include <memory>

#include "engine/link/device_commands.h"
#include "platform/foundation/localized_strings.h"
#include "session/command.h"
#include "session/utilities.h"

// Widens every status field to int for %d, and prints the temperature as kelvin after dividing it
// by 10: a stored 2981 prints as "298 K".
std::string Utilities::batteryInfoMessage(const DeviceBatteryStatus& status) {
  char text[512];
  std::snprintf(text, sizeof text,
                "Voltage: %d mV\nNominal Total Capacity: %d mAh\nTotal Capacity: %d mAh\nRemaining Capacity: %d "
                "mAh\nCurrent: %d mA\nRemaining Time: %d mins\nRemaining Percentage: %d %%\nTemperature: %d K",
                int{status.voltage}, int{status.nominalCapacity}, int{status.totalCapacity},
                int{status.remainingCapacity}, int{status.current}, int{status.remainingTime},
                int{status.remainingPercentage}, int{status.temperature} / 10);
  return text;
}

void Utilities::showBatteryInfo() {
  // The status is shared by the command and the completion, so it stays alive until the completion
  // has formatted it.
  auto status = std::make_shared<DeviceBatteryStatus>();
  CommandBlock unit(
      [status]() -> int32_t {
        // Without a camera connected, the link is never asked, and the completion shows
        // ERROR_CANCELLED as the connect warning.
        if (currentConnectionStatus() != kConnectionStatusCameraConnected) return ERROR_CANCELLED;
        return linkGetStatus(status.get());
      },
      platform::localizedString("BatteryInfo"));
  Command::runCommands({unit}, [status](int32_t result) {
    if (result == PTP_RC_OK) {
      showInfoMessageWithoutWaiting(batteryInfoMessage(*status), platform::localizedString("BatteryInfoTitle"));
    } else if (result == ERROR_CANCELLED) {
      showWarningMessageWithoutWaiting("Must be connected to get battery info.");
    } else {
      // Any other result is narrowed to 16 bits for the error text.
      showErrorMessageWithoutWaiting(platform::localizedString("BatteryInfoFail"), static_cast<uint16_t>(result));
    }
  });
}
