#pragma once
// The device's own SD card: present or not, a capacity, and files by name (bytes, thumbnail and orientation).
// Thread-safe: the device's server thread and the tests use it at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicesim/file_bytes.h"

namespace devicesim {

struct JpegRecipe;

struct SdFile {
    FileBytes bytes;
    std::vector<uint8_t> thumbnail;
    uint8_t orientation = 1;
    uint64_t size = 0;  // the size the card reports; bytes->size() unless a test makes it larger
};

class SdCard {
public:
    explicit SdCard(uint64_t capacity = 32ull * 1024 * 1024 * 1024) : capacity_(capacity) {}

    void setPresent(bool present);
    bool present() const;
    uint64_t capacity() const;
    // A card of another size (its files stay); the free space follows.
    void setCapacity(uint64_t capacity);
    uint64_t freeSpace() const;

    // Adds (or replaces) a file; false when the card is absent or full. A generated picture not dated yet is dated
    // `takenAt` (seconds since the epoch) when given, else as a picture placed on the card before the stand-in
    // started (placedPictureTime); other files keep their bytes as given.
    bool addFile(const std::string& name, FileBytes bytes, std::vector<uint8_t> thumbnail = {},
                 uint8_t orientation = 1, std::optional<int64_t> takenAt = std::nullopt);
    // A generated JPEG of `size` bytes with EXIF and thumbnail, dated as addFile dates.
    bool addJpeg(const std::string& name, uint32_t size, uint8_t orientation = 1, uint32_t seed = 1,
                 std::optional<int64_t> takenAt = std::nullopt);
    // The pictures a body wrote on the card before the stand-in started: `count` JPEGs of `recipe` (its seed plus
    // earlierPictureImage(i)), the i-th named name(i) and dated earlierPictureTime(bodyNow, i). False when the card
    // took them not all.
    bool addEarlierPictures(int count, const JpegRecipe& recipe, int64_t bodyNow,
                            const std::function<std::string(int)>& name);
    // Adds a small file under each name (any bytes, as a card's directory may hold them); false when one could
    // not be added.
    bool addNamedFiles(const std::vector<std::string>& names);
    bool removeFile(const std::string& name);
    bool hasFile(const std::string& name) const;
    std::optional<SdFile> file(const std::string& name) const;
    // The bytes of the file of that name (none without one): what file() gives, without its thumbnail's copy.
    FileBytes bytesOf(const std::string& name) const;
    // Names in the order the files were added.
    std::vector<std::string> names() const;
    // Makes the card report a size other than the bytes it holds (for tests of sizes the fields cannot carry).
    void setReportedSize(const std::string& name, uint64_t size);
    // The next `times` asks for a file's size are answered with 0 bytes, whatever the file holds (a device seen to
    // answer so for a picture it announced), and how many such answers are left.
    void answerSizesWithZero(int times);
    int zeroSizeAnswersLeft() const;
    // The size the device answers for a file now (an ask: it uses up one answer of 0); none when there is no such
    // file or no card.
    std::optional<uint64_t> answerSize(const std::string& name);

    // Formatting empties the card after `duration` (the device answers only when it is done).
    void setFormatDuration(std::chrono::milliseconds duration);
    std::chrono::milliseconds formatDuration() const;
    void erase();

private:
    mutable std::mutex mutex_;
    bool present_ = true;
    uint64_t capacity_;
    std::chrono::milliseconds formatDuration_{300};
    std::map<std::string, SdFile> files_;
    std::vector<std::string> order_;
    int zeroSizeAnswers_ = 0;
};

// The JPEG picture inside a file: the file itself when it starts as a JPEG, else the first embedded SOI..EOI run
// (the preview of a RAW file); empty when there is none.
std::vector<uint8_t> embeddedJpeg(const std::vector<uint8_t>& file);

}  // namespace devicesim
