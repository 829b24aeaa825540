/*
 * Keeps a simulated SD card's files in a name-keyed map plus a list of names in the order they
 * were added, and every member takes the one mutex so the device thread and tests can share the
 * card. When the card is absent, the name, file and size queries answer nothing and additions and
 * removals fail, but the files stay in memory. addFile is the single way files are stored: it
 * dates undated pictures, checks room against capacity, and keeps order_ in step with files_.
 * addJpeg, addEarlierPictures and addNamedFiles all go through it. A separate reported size and a
 * countdown of zero-size answers let tests make answerSize differ from the stored bytes, and
 * embeddedJpeg pulls a preview JPEG out of a RAW file by walking its segments.
 */
#include "devicesim/sd_card.h"

#include <algorithm>

#include "devicesim/body_clock.h"
#include "devicesim/jpeg_factory.h"

namespace devicesim {

void SdCard::setPresent(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
}

bool SdCard::present() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return present_;
}

void SdCard::setCapacity(uint64_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacity;
}

uint64_t SdCard::capacity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

// Used space is the sum of the stored bytes, not of the reported sizes. A capacity shrunk below
// that gives 0 rather than wrapping: capacity 100 with files of 60 and 50 bytes answers 0.
uint64_t SdCard::freeSpace() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return 0;
    uint64_t used = 0;
    for (const auto& [name, f] : files_) used += f.bytes.size();
    return used >= capacity_ ? 0 : capacity_ - used;
}

bool SdCard::addFile(const std::string& name, FileBytes bytes, std::vector<uint8_t> thumbnail, uint8_t orientation,
                     std::optional<int64_t> takenAt) {
    if (!bytes || name.empty()) return false;
    // A given takenAt redates the bytes whatever they are. Without one, only a generated picture
    // that is still undated is dated, to placedPictureTime.
    if (takenAt || bytes.undatedPicture()) bytes = bytes.withDate(exifDateText(takenAt ? *takenAt : placedPictureTime()));
    // Read before taking the lock because freeSpace locks the same std::mutex itself, and that
    // mutex is not recursive.
    const uint64_t room = freeSpace();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return false;
    auto existing = files_.find(name);
    // Replacing a file frees its old bytes first. With 10 bytes free and an existing 30-byte file
    // of that name, a new 40-byte file fits, since 40 <= 10 + 30.
    uint64_t reclaimed = existing != files_.end() ? existing->second.bytes.size() : 0;
    if (bytes.size() > room + reclaimed) return false;
    // Only a new name is appended, so a replaced file keeps its original place in names().
    if (existing == files_.end()) order_.push_back(name);
    SdFile f;
    // The reported size starts as the byte count, so replacing a file undoes an earlier
    // setReportedSize.
    f.size = bytes.size();
    f.bytes = std::move(bytes);
    f.thumbnail = std::move(thumbnail);
    f.orientation = orientation;
    files_[name] = std::move(f);
    return true;
}

bool SdCard::addJpeg(const std::string& name, uint32_t size, uint8_t orientation, uint32_t seed,
                     std::optional<int64_t> takenAt) {
    JpegRecipe recipe;
    recipe.size = size;
    recipe.orientation = orientation;
    recipe.seed = seed;
    auto image = jpegImage(recipe);
    return addFile(name, jpegFile(image), image->thumbnail, orientation, takenAt);
}

bool SdCard::addEarlierPictures(int count, const JpegRecipe& recipe, int64_t bodyNow,
                                const std::function<std::string(int)>& name) {
    bool all = true;
    for (int i = 0; i < count; ++i) {
        JpegRecipe r = recipe;
        // Each picture gets its own offset from the recipe's seed, so the generated images differ
        // from one another.
        r.seed += uint32_t(earlierPictureImage(i));
        auto image = jpegImage(r);
        // addFile comes first in the && so every picture is still tried after one fails; `all`
        // only records whether any failed.
        all = addFile(name(i), jpegFile(image), image->thumbnail, r.orientation, earlierPictureTime(bodyNow, i)) && all;
    }
    return all;
}

bool SdCard::addNamedFiles(const std::vector<std::string>& names) {
    bool all = true;
    for (const std::string& name : names)
        all = addFile(name, std::make_shared<const std::vector<uint8_t>>(name.begin(), name.end())) && all;
    return all;
}

bool SdCard::removeFile(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing from the map first makes a missing name return false before the order list is
    // touched.
    if (!present_ || files_.erase(name) == 0) return false;
    order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
    return true;
}

bool SdCard::hasFile(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return present_ && files_.count(name) != 0;
}

std::optional<SdFile> SdCard::file(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return std::nullopt;
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

FileBytes SdCard::bytesOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return {};
    auto it = files_.find(name);
    return it == files_.end() ? FileBytes() : it->second.bytes;
}

std::vector<std::string> SdCard::names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return {};
    return order_;
}

void SdCard::setReportedSize(const std::string& name, uint64_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(name);
    // An unknown name is ignored. This works whether or not the card is present.
    if (it != files_.end()) it->second.size = size;
}

void SdCard::answerSizesWithZero(int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    zeroSizeAnswers_ = times;
}

int SdCard::zeroSizeAnswersLeft() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return zeroSizeAnswers_;
}

std::optional<uint64_t> SdCard::answerSize(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return std::nullopt;
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    // Only asks for a file that exists on a present card use up the countdown; asks that answer
    // none leave it unchanged.
    if (zeroSizeAnswers_ > 0) {
        --zeroSizeAnswers_;
        return 0;
    }
    return it->second.size;
}

void SdCard::setFormatDuration(std::chrono::milliseconds duration) {
    std::lock_guard<std::mutex> lock(mutex_);
    formatDuration_ = duration;
}

std::chrono::milliseconds SdCard::formatDuration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return formatDuration_;
}

// Empties the files whether or not the card is present, leaving the capacity, the zero-size
// countdown and the format duration as they were.
void SdCard::erase() {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
    order_.clear();
}

namespace {

// The end of the JPEG stream that starts at `soi`, found by walking its segments: an end marker inside a segment (the
// EXIF thumbnail of a camera's preview has its own) is not the end. 0 when the structure breaks off.
size_t jpegStreamEnd(const std::vector<uint8_t>& f, size_t soi) {
    // Starts just past the two-byte SOI marker.
    size_t p = soi + 2;
    for (;;) {
        if (p >= f.size() || f[p] != 0xFF) return 0;
        while (p < f.size() && f[p] == 0xFF) ++p;  // fill bytes
        if (p >= f.size()) return 0;
        const uint8_t marker = f[p++];
        if (marker == 0xD9) return p;
        // TEM and the restart markers stand alone with no length, so the walk goes straight on to
        // the next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (p + 2 > f.size()) return 0;
        // The length is big-endian and counts its own two bytes. Bytes 00 10 therefore skip 16
        // bytes starting at the length field.
        const size_t length = (size_t(f[p]) << 8) | f[p + 1];
        if (length < 2 || p + length > f.size()) return 0;
        p += length;
        // Only start-of-scan is followed by entropy-coded data; every other segment ends where its
        // length says.
        if (marker != 0xDA) continue;
        // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
        while (p + 1 < f.size() && !(f[p] == 0xFF && f[p + 1] != 0x00 && (f[p + 1] < 0xD0 || f[p + 1] > 0xD7))) ++p;
        // Reaching the end without finding a marker means the scan never finished.
        if (p + 1 >= f.size()) return 0;
    }
}

}  // namespace

std::vector<uint8_t> embeddedJpeg(const std::vector<uint8_t>& file) {
    // A file that opens with SOI followed by another 0xFF is returned whole, without looking for
    // where its stream ends.
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) return file;
    // Only the first SOI found is tried, since every path out of a match either returns or breaks.
    for (size_t i = 0; i + 3 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xD8 && file[i + 2] == 0xFF) {
            size_t end = jpegStreamEnd(file, i);
            // A stream whose segments do not parse ends at its first end marker, as a simple reader would take it.
            for (size_t j = i + 2; end == 0 && j + 1 < file.size(); ++j)
                if (file[j] == 0xFF && file[j + 1] == 0xD9) end = j + 2;
            // With no end marker at all, the search gives up and returns empty rather than trying
            // a later SOI.
            if (end == 0) break;
            return std::vector<uint8_t>(file.begin() + long(i), file.begin() + long(end));
        }
    }
    return {};
}

}  // namespace devicesim
