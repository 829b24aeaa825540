#pragma once
// What the camera and tether-only windows post on the default centre.
#include <cstdint>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"

namespace window_notifications {

inline void post(const std::string& name, const platform::Value& object = {}) {
  platform::NotificationCenter::defaultCenter().postNotificationName(name, object);
}

// Nikon's shots-available property: announced at session start so that the status bar reads the count at once.
inline constexpr uint32_t kNikonShotsAvailable = 0xD1F1;

}  // namespace window_notifications
