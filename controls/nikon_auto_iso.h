#pragma once
// Nikon's "Auto" entry of the ISO picker.
#include <cstdint>

namespace controls {

// The value the entry carries: it stands for the automatic-ISO switch, not for an ISO value.
inline constexpr uint32_t kNikonAutoIsoEntry = 0xFFFF;

}  // namespace controls
