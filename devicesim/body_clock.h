#pragma once
// The clocks of the simulated bodies and the dates their pictures carry. A body's clock is the host's clock plus an
// offset of its own (0 unless a test or the command line sets one); its wall-clock time is that instant in the host's
// time zone. A picture a body takes carries its clock's time at the shot; a picture put on a camera or a card without
// a shot carries a date from long before the stand-in started (older than any session a run could begin), one
// minute after the one placed before it.
#include <atomic>
#include <cstdint>
#include <string>

namespace devicesim {

// Times are seconds since the epoch.
class BodyClock {
public:
    void setOffset(int64_t seconds) { offset_ = seconds; }
    int64_t offset() const { return offset_; }
    // The host's time plus the offset.
    int64_t now() const;

private:
    std::atomic<int64_t> offset_{0};
};

// A time as a body writes it, in local time: the PTP date text "YYYYMMDDThhmmss" and the EXIF text
// "YYYY:MM:DD HH:MM:SS".
std::string ptpDateText(int64_t seconds);
std::string exifDateText(int64_t seconds);
// The wall-clock time counted as seconds since 1970 as though it were UTC, as a Canon body reports its clock.
uint32_t wallSecondsAsUtc(int64_t seconds);

// How long before the stand-in started the pictures placed without a shot are dated, and how many of them get dates
// of their own before the dates begin again.
inline constexpr int64_t kPlacedPicturesBefore = 30 * 24 * 3600;
inline constexpr int64_t kPlacedPictureDates = 28 * 24 * 60;
// The date of the next picture placed without a shot: kPlacedPicturesBefore before the stand-in started, one minute
// more for each picture placed before it.
int64_t placedPictureTime();

// The pictures a body's card held before the stand-in started (vorlaxent-devicesim --card-pictures): taken one
// minute apart, the first kPlacedPicturesBefore before the body's clock said `bodyNow` (older than any session a run
// could begin, whatever the body's clock). The date of the index-th of them (0-based, oldest first).
int64_t earlierPictureTime(int64_t bodyNow, int index);
// Their files share this many images (each file dated on its own, made as it is read): a card of thousands costs a
// few images. The image the index-th of them shares, 0 to kEarlierPictureImages - 1.
inline constexpr int kEarlierPictureImages = 8;
inline int earlierPictureImage(int index) { return index % kEarlierPictureImages; }
// A body numbers its files up to 9999: the most such pictures a card holds.
inline constexpr int kMostEarlierPictures = 9999;

}  // namespace devicesim
