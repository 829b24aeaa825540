#pragma once
// A camera's answer to a command, as the live-view and zoom controls take it.
#include <cstdint>

#include "engine/ptp/response_code.h"
#include "platform/foundation/localized_strings.h"
#include "session/utilities.h"

namespace command_answers {

inline constexpr int32_t kOk = PTP_RC_OK;

// The localized text of `key`, with the answer's code, in an alert.
inline void showError(const char* key, int32_t result) {
  Utilities::showErrorMessage(platform::localizedString(key), static_cast<uint16_t>(result));
}

}  // namespace command_answers
