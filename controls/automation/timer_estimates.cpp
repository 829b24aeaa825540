/*
 * Turns a time-lapse's settings into seconds and texts. estimatedSeconds and remainingSeconds
 * first work out the waiting between shots, before and during a run. They then pass it through
 * withExposures, which adds the shots' exposures through roundedSeconds (in bulb, the float sum
 * instead). durationText, remainingText and bulbDurationText format the results, and
 * intervalFromDevice turns the device's float interval into an int.
 */
#include "controls/automation/timer_estimates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "controls/automation/hdr_settings.h"
#include "engine/automation/automation_feedback.h"
#include "platform/foundation/localized_strings.h"

namespace timer {

int64_t roundedSeconds(double seconds) {
  // The negated comparison sends NaN, zero, negatives and exactly 0.5 to 0, while 0.51 gives 1.
  if (!(seconds > 0.5)) return 0;
  // Totals too big for llround return a quarter of the int64 maximum, which leaves room for the
  // waiting time it is added to.
  if (seconds >= 9.2e18) return std::numeric_limits<int64_t>::max() / 4;
  return static_cast<int64_t>(std::llround(seconds));
}

int64_t withExposures(int64_t seconds, int64_t shots, const Exposure& exposure) {
  if (exposure.bulb) {
    // Summed in float because bulbSeconds is a float: 4 s of waiting and 3 shots of 0.3 s give
    // 4.9, which trunc cuts to 4.
    const float total = static_cast<float>(seconds) + static_cast<float>(shots) * exposure.bulbSeconds;
    // Only a sum an int64 holds is converted (a damaged duration may be huge).
    if (!std::isfinite(total) || std::fabs(total) >= 9.2e18f) return seconds;
    return static_cast<int64_t>(std::trunc(static_cast<double>(total)));
  }
  // Each shot is a bracket of hdrShots exposures, each of hdrExposureMs plus a second: 10 shots of
  // 3 x (250 + 1000) ms make 37.5 s, rounded to 38.
  if (exposure.hdr)
    return seconds + roundedSeconds(double(shots) * (double(exposure.hdrExposureMs) + 1000.0) *
                                    double(exposure.hdrShots) / 1000.0);
  // 120 shots of 16 ms make 1.92 s, so 2 s are added.
  if (exposure.shutterMs) return seconds + roundedSeconds(double(shots) * double(*exposure.shutterMs) / 1000.0);
  return seconds;
}

int64_t estimatedSeconds(int64_t initialDelaySeconds, int64_t intervalSeconds, int64_t shots,
                         const Exposure& exposure) {
  // Only shots - 1 intervals, because the first shot follows the initial delay. With 0 shots one
  // interval is subtracted, and a negative result is raised to 0 below.
  const int64_t waiting = initialDelaySeconds + (shots - 1) * intervalSeconds;
  return std::max<int64_t>(0, withExposures(waiting, shots, exposure));
}

std::string durationText(int64_t seconds, int64_t shots) {
  // 1440 frames are one minute at 24 per second. For 3000 shots that is 2 minutes, and 3000 / 24 -
  // 120 = 5 seconds.
  const int64_t movieMinutes = shots / 1440;
  const int64_t movieSeconds = shots / 24 - movieMinutes * 60;
  return platform::localizedStringWithValues(
      "DurationInfo", {std::to_string(seconds / 3600), std::to_string((seconds % 3600) / 60),
                       std::to_string(seconds % 60), std::to_string(movieMinutes), std::to_string(movieSeconds)});
}

int64_t remainingSeconds(int64_t taken, int64_t total, int64_t interval, int64_t initialDelaySeconds,
                         const Exposure& exposure) {
  // The device starts a shot every interval, as the estimate before the start counts them: each shot left is one
  // interval away (the first one the initial delay), and its exposure.
  const int64_t left = total - taken;
  int64_t seconds = left * interval;
  // Before the first shot one interval becomes the initial delay: 0 of 3 shots 5 s apart after 2 s
  // gives 15 + 2 - 5 = 12, as estimatedSeconds does.
  if (taken == 0) seconds += initialDelaySeconds - interval;
  return withExposures(seconds, left, exposure);
}

std::string remainingText(int64_t seconds) {
  return platform::localizedStringWithValues(
      "TimeLapseTimeRemaining",
      {std::to_string(seconds / 3600), std::to_string((seconds % 3600) / 60), std::to_string(seconds % 60)});
}

std::string bulbDurationText(double seconds) {
  // floor keeps the remaining seconds from 0 to under 60: 75 s gives minute 1 and 15.0 s, shown as
  // 01:15.0.
  const double minutes = std::floor(seconds / 60);
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%04.1f", static_cast<int>(minutes), seconds - minutes * 60);
  return text;
}

int intervalFromDevice(float interval) {
  const uint32_t whole = automationIntervalSeconds(interval);
  // automationIntervalSeconds returns an unsigned count. Anything above the int maximum is capped,
  // so the cast cannot turn it negative.
  return static_cast<int>(std::min<uint32_t>(whole, std::numeric_limits<int>::max()));
}

}  // namespace timer
