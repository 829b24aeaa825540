/*
 * Derives body clock times and picture dates from the host's system clock: each time is seconds
 * since the epoch, formatted in the host's local zone. Placed pictures share one atomic counter
 * and a start time fixed once, and are dated a minute apart.
 */
#include "devicesim/body_clock.h"

#include <chrono>
#include <ctime>

namespace devicesim {
namespace {

int64_t hostNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The stand-in's start: noted at the program's start, and on the first use of a date before that.
int64_t startedAt() {
    static const int64_t t = hostNow();
    return t;
}
// Calling startedAt during static initialization fixes the start at program start rather than at
// the first date asked.
[[maybe_unused]] const int64_t kStartNoted = startedAt();
std::atomic<int64_t> placedSoFar{0};

std::string localText(int64_t seconds, const char* format) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    // Both formats yield at most 19 characters, within the 32-byte buffer.
    std::strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

int64_t BodyClock::now() const { return hostNow() + offset_.load(); }

std::string ptpDateText(int64_t seconds) { return localText(seconds, "%Y%m%dT%H%M%S"); }
std::string exifDateText(int64_t seconds) { return localText(seconds, "%Y:%m:%d %H:%M:%S"); }

uint32_t wallSecondsAsUtc(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    // Adding the zone's offset makes local wall time read as UTC: at UTC+2, 7200 seconds are
    // added.
    return static_cast<uint32_t>(seconds + local.tm_gmtoff);
}

int64_t placedPictureTime() {
    // The counter wraps, so the third picture placed (n = 2) is dated 30 days before the start
    // plus 120 seconds.
    const int64_t n = placedSoFar++ % kPlacedPictureDates;
    return startedAt() - kPlacedPicturesBefore + 60 * n;
}

int64_t earlierPictureTime(int64_t bodyNow, int index) {
    return bodyNow - kPlacedPicturesBefore + 60 * int64_t(index % kPlacedPictureDates);
}

}  // namespace devicesim
