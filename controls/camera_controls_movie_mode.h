#pragma once
// Movie mode as the capture control panel and its popovers read it.
#include <cstdint>

#include "session/camera_controller.h"

namespace controls {

// Nikon's exposure compensation for movies, in place of the still one while the body is in movie mode.
inline constexpr uint32_t kNikonMovieExposureComp = 0xD1AB;

// 2 movie mode, 3 recording.
inline bool inMovieMode() {
  const uint64_t status = CameraController::instance().liveViewStatus();
  return status == 2 || status == 3;
}

}  // namespace controls
