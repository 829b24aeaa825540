/*
 * Pure arithmetic for focus stacking: the lens steps between shots from vendor formulas on
 * aperture and focal length, the number of shots that covers a range, the drive command (code,
 * count, units moved) for a range or a single nudge, and which of the near and far points are
 * shown. Canon drives move in increments of size 1, 2 or 3, worth 1, 8 or 25 units each; other
 * vendors move one unit per count. Nikon step counts are shown divided by 15.
 */
#include "controls/automation/focus_stack_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace focus_stack {

// Vendors other than Canon, Nikon and Fuji give no result, and so do results that are not finite,
// below 1, or above half the largest int.
std::optional<int> stepsBetweenShots(VendorType vendor, bool fujiLargeSteps, float aperture, float focalLength,
                                     float factor) {
  float b = 0.0f;
  switch (vendor) {
    case VENDOR_CANON: b = aperture * 57.75f / focalLength * 8.0f; break;
    case VENDOR_NIKON: b = std::pow(focalLength, -2.0f) * (aperture * 4330.0f) * 15.0f; break;
    case VENDOR_FUJI: b = aperture * (fujiLargeSteps ? 1500.0f : 400.0f) / focalLength; break;
    default: return std::nullopt;
  }
  const float steps = std::floor(factor * b);
  // A focal length of 0 gives an infinite (or, with an f-number of 0, an undefined) number; a factor of 0 gives 0.
  // Neither may reach a division or an integer conversion.
  if (!std::isfinite(steps) || steps < 1.0f || steps > static_cast<float>(std::numeric_limits<int>::max() / 2))
    return std::nullopt;
  return static_cast<int>(steps);
}

// Counts both ends: a range of 100 at 30 steps apart gives ceil(3.33) + 1 = 5 shots; a spacing
// below 1 gives 0.
int64_t shotsForRange(int64_t range, int stepsBetween) {
  if (stepsBetween < 1) return 0;
  const float span = static_cast<float>(range < 0 ? -static_cast<double>(range) : static_cast<double>(range));
  return static_cast<int64_t>(std::ceil(span / static_cast<float>(stepsBetween))) + 1;
}

// The inverse: 5 shots over a range of 100 are ceil(100 / 4) = 25 apart; fewer than 2 shots give
// no spacing.
std::optional<int64_t> runStepForShots(int64_t range, int64_t shots) {
  if (shots < 2) return std::nullopt;
  const double span = std::fabs(static_cast<double>(range));
  return static_cast<int64_t>(std::ceil(span / static_cast<double>(shots - 1)));
}

// Settings 2 and 3 are kept as increment sizes; every other setting means size 1.
int canonIncrementSize(int64_t setting) { return setting == 2 || setting == 3 ? static_cast<int>(setting) : 1; }

int64_t canonUnitsPerStep(int incrementSize) {
  switch (incrementSize) {
    case 2: return 8;
    case 3: return 25;
    default: return 1;
  }
}

LensDrive lensDriveForUnits(VendorType vendor, int canonIncrementSetting, int64_t units) {
  if (units == 0) return {};
  const int direction = units < 0 ? -1 : 1;
  // The magnitude is taken in unsigned arithmetic, so the most negative int64 value also converts.
  const uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  LensDrive drive;
  if (vendor == VENDOR_CANON) {
    const int size = canonIncrementSize(canonIncrementSetting);
    const int64_t per = canonUnitsPerStep(size);
    // Round to the nearest whole step, but never to none: a drive that was asked for moves the lens.
    const uint64_t steps = std::max<uint64_t>(1, (magnitude + static_cast<uint64_t>(per) / 2) / static_cast<uint64_t>(per));
    drive.code = direction * size;
    drive.count = static_cast<uint32_t>(std::min<uint64_t>(steps, 0xFFFFFFFFu));
    drive.units = direction * static_cast<int64_t>(drive.count) * per;
    return drive;
  }
  drive.code = direction;
  // Counts are capped at the largest uint32, and the units actually moved follow from the capped
  // count.
  drive.count = static_cast<uint32_t>(std::min<uint64_t>(magnitude, 0xFFFFFFFFu));
  drive.units = direction * static_cast<int64_t>(drive.count);
  return drive;
}

int64_t shotsForRun(VendorType vendor, int canonIncrementSetting, int64_t range, int64_t step) {
  if (step < 1) return 0;
  // Units that one drive of the requested step actually moves after rounding: Canon setting 3 with
  // a step of 30 moves 25, so a range of 100 takes 4 + 1 = 5 shots.
  const int64_t per = -lensDriveForUnits(vendor, canonIncrementSetting, -step).units;
  const uint64_t span = range < 0 ? 0 - static_cast<uint64_t>(range) : static_cast<uint64_t>(range);
  return static_cast<int64_t>((span + static_cast<uint64_t>(per) - 1) / static_cast<uint64_t>(per)) + 1;
}

LensDrive lensDriveForNudge(VendorType vendor, int canonIncrementSetting, int64_t tag, int nudgeSteps) {
  // Tags below 1 drive backward, all others forward; a negative nudge count becomes 0.
  const int direction = tag < 1 ? -1 : 1;
  LensDrive drive;
  drive.count = nudgeSteps > 0 ? static_cast<uint32_t>(nudgeSteps) : 0;
  if (vendor == VENDOR_CANON) {
    const int size = canonIncrementSize(canonIncrementSetting);
    drive.code = direction * size;
    drive.units = direction * static_cast<int64_t>(drive.count) * canonUnitsPerStep(size);
  } else {
    drive.code = direction;
    drive.units = direction * static_cast<int64_t>(drive.count);
  }
  return drive;
}

PointsShown pointsShown(int64_t nearStep, int64_t farStep, PointButton pressed) {
  PointsShown shown;
  // Distinct points are each shown when set; points on the same step, including both unset, show
  // only the side the pressed button allows.
  if (nearStep != farStep) {
    shown.nearSet = nearStep != kUnsetPoint;
    shown.farSet = farStep != kUnsetPoint;
  } else {
    shown.nearSet = nearStep != kUnsetPoint && pressed != PointButton::End;
    shown.farSet = farStep != kUnsetPoint && pressed != PointButton::Start;
  }
  return shown;
}

// Integer division by 15 rounds toward zero.
int64_t shownSteps(VendorType vendor, int64_t steps) { return vendor == VENDOR_NIKON ? steps / 15 : steps; }

}  // namespace focus_stack
