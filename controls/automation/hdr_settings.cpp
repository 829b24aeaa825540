/*
 * Builds the HDR panel's step-size and shot-count lists, maps picked shot counts to panel indices
 * and back for each start point, and converts bulb times between milliseconds, shown text and
 * typed seconds. No state is kept between calls.
 */
#include "controls/automation/hdr_settings.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/localized_strings.h"

namespace hdr {

std::vector<std::string> stepList(int stepsPerStop) {
  switch (stepsPerStop) {
    case 1:
      return {"1", "2", "3"};
    case 2:
      return {"1/2", "1", "1 1/2", "2", "2 1/2", "3"};
    default:
      return {"1/3", "2/3", "1", "1 1/3", "1 2/3", "2", "2 1/3", "2 2/3", "3"};
  }
}

std::vector<int64_t> shotChoices(int max, unsigned startPoint) {
  std::vector<int64_t> out;
  // Around the middle, counts start at 1 and step by 2, so a max of 6 gives 1, 3, 5.
  const int stride = startPoint == kMid ? 2 : 1;
  for (int shots = 1; shots <= max; shots += stride) out.push_back(shots);
  return out;
}

unsigned shotCount(unsigned index, unsigned startPoint) { return startPoint == kMid ? 2 * index + 1 : index + 1; }

unsigned shotIndex(int64_t shots, unsigned startPoint) {
  if (shots < 1) return 0;
  // Integer division maps an even count down: 4 around the middle gives index 1, which shotCount
  // turns back into 3.
  return static_cast<unsigned>(startPoint == kMid ? (shots - 1) / 2 : shots - 1);
}

unsigned largestShotIndex(int max, unsigned startPoint) { return max < 1 ? 0 : shotIndex(max, startPoint); }

std::string startPointText(unsigned startPoint) {
  switch (startPoint) {
    case kLow:
      return platform::localizedString("Low-Point");
    case kHi:
      return platform::localizedString("Hi-Point");
    default:
      return platform::localizedString("Mid-Point");
  }
}

std::string bulbTimeText(uint32_t milliseconds) {
  // For 754300 ms: 12 minutes, 754 % 60 = 34 seconds, 7543 % 10 = 3 tenths, giving "12:34.3".
  // Minutes are not wrapped, so 6000000 gives "100:00.0".
  const uint32_t minutes = milliseconds / 60000;
  const uint32_t seconds = (milliseconds / 1000) % 60;
  const uint32_t tenths = (milliseconds / 100) % 10;
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u.%01u", minutes, seconds, tenths);
  return text;
}

std::optional<double> bulbSecondsFromText(const QString& text) {
  bool ok = false;
  const double typed = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(typed)) return std::nullopt;
  // Rounded as it is shown ("%.1f"), so that the value kept is the value the user sees.
  const double rounded = QString::asprintf("%.1f", typed).toDouble();
  // The range is checked after rounding, so "0.04" rounds to 0.0 and is refused.
  if (rounded < kBulbSecondsMin || rounded > kBulbSecondsMax) return std::nullopt;
  return rounded;
}

}  // namespace hdr
