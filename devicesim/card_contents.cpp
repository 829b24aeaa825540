/*
 * Builds large simulated cards and fault sources for tests. fillCameraCard and fillSdCard make one
 * JPEG per index through pictureFor, name it with cardFileName or sdFileName, and add it to the
 * camera or SD card, returning handles or names in index order. Each fault-source factory returns
 * a lambda holding a shared Counter. The device asks such a source once before answering and once
 * after.
 */
#include "devicesim/card_contents.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "devicesim/jpeg_factory.h"

namespace devicesim {

namespace {

constexpr uint16_t kMovieFormat = 0x300D;
// Framed as a JPEG (start and end markers), so that it passes as one on the wire, but no picture decodes from it.
const std::vector<uint8_t> kNoPicture = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 'b', 'a', 'd', '!', 0x13, 0x37, 0xFF, 0xD9};

std::shared_ptr<const GeneratedJpeg> pictureFor(int index, int distinct, uint32_t size) {
    JpegRecipe recipe;
    recipe.size = size;
    recipe.width = 640;
    recipe.height = 480;
    // Indices below distinct get seeds 1 to distinct; every later index gets seed 0, one recipe
    // shared by all.
    recipe.seed = uint32_t(index < distinct ? index + 1 : 0);
    return jpegImage(recipe);
}

// Counts the exchanges of one kind and answers the chosen ones with a fault.
struct Counter {
    // Each lambda holds it by shared_ptr, so every copy of a fault source shares one count.
    std::atomic<int> seen{0};
};

}  // namespace

std::string cardFileName(const CardFill& fill, int index) {
    char number[16];
    // Four digits that wrap at 10000, plus a suffix per wrap. Example: index 0 is IMG_0001.JPG and
    // index 9999 is IMG_0000_1.JPG.
    std::snprintf(number, sizeof number, "%04d", (index + 1) % 10000);
    std::string extension = "JPG";
    // Movie wins over RAW when both divide. With movieEvery 10 and rawEvery 5, index 9 is MOV and
    // index 4 is NEF.
    if (fill.movieEvery > 0 && (index + 1) % fill.movieEvery == 0) extension = "MOV";
    else if (fill.rawEvery > 0 && (index + 1) % fill.rawEvery == 0) extension = fill.rawExtension;
    return fill.prefix + number + (index >= 9999 ? "_" + std::to_string(index / 9999) : "") + "." + extension;
}

std::vector<uint32_t> fillCameraCard(GenericCamera& camera, const CardFill& fill) {
    std::vector<uint32_t> handles;
    handles.reserve(size_t(fill.count));
    for (int i = 0; i < fill.count; ++i) {
        auto picture = pictureFor(i, fill.distinct, fill.jpegSize);
        SimObject o;
        o.name = cardFileName(fill, i);
        o.format = 0x3801;
        if (fill.movieEvery > 0 && (i + 1) % fill.movieEvery == 0) o.format = kMovieFormat;
        else if (fill.rawEvery > 0 && (i + 1) % fill.rawEvery == 0) o.format = fill.rawFormat;
        o.bytes = jpegFile(picture);
        o.thumbnail = picture->thumbnail;
        if (fill.undecodableThumbnails.count(i)) o.thumbnail = kNoPicture;
        // This runs after the undecodable bytes are set, so an index in both sets ends with no
        // thumbnail.
        if (fill.missingThumbnails.count(i)) o.thumbnail.clear();
        o.thumbWidth = picture->thumbWidth;
        o.thumbHeight = picture->thumbHeight;
        o.width = picture->width;
        o.height = picture->height;
        handles.push_back(camera.addObject(std::move(o)));
    }
    return handles;
}

std::string sdFileName(int index) {
    static const char* const kExtensions[] = {"JPG", "NEF", "CR3", "MOV", "MP4"};
    char name[32];
    std::snprintf(name, sizeof name, "SD_%05d.%s", index + 1, kExtensions[index % 5]);
    return name;
}

std::vector<std::string> fillSdCard(SdCard& card, const SdFill& fill) {
    std::vector<std::string> names;
    for (int i = 0; i < fill.count; ++i) {
        auto picture = pictureFor(i, fill.distinct, fill.jpegSize);
        const std::string name = sdFileName(i);
        card.addFile(name, jpegFile(picture), picture->thumbnail);
        names.push_back(name);
    }
    auto picture = pictureFor(0, 1, fill.jpegSize);
    for (int i = 0; i < fill.overlong; ++i) {
        // For i = 0 the name is 305 bytes: 300 letters, the index and .JPG.
        const std::string name = std::string(300, char('a' + i % 26)) + std::to_string(i) + ".JPG";
        card.addFile(name, jpegFile(picture), picture->thumbnail);
        names.push_back(name);
    }
    return names;
}

FaultSource failPtpOperation(uint16_t operation, uint16_t code, int times, int skip) {
    auto counter = std::make_shared<Counter>();
    return [counter, operation, code, times, skip](const Exchange& e) -> std::optional<Fault> {
        // Only the device's first ask counts here, made before answering with answerBytes 0.
        // Example: skip 1 and times 2 pass exchange 0, fail exchanges 1 and 2, then pass the rest.
        if (e.ptpOperation != operation || e.answerBytes != 0) return std::nullopt;
        const int n = counter->seen++;
        if (n < skip || n >= skip + times) return std::nullopt;
        return Fault::busy(code);
    };
}

FaultSource failDeviceCommand(uint8_t command, uint16_t code, int times, int skip) {
    auto counter = std::make_shared<Counter>();
    return [counter, command, code, times, skip](const Exchange& e) -> std::optional<Fault> {
        if (e.command != command || e.answerBytes != 0) return std::nullopt;
        const int n = counter->seen++;
        if (n < skip || n >= skip + times) return std::nullopt;
        return Fault::busy(code);
    };
}

FaultSource disconnectDuringObject(int nth, uint16_t operation) {
    auto counter = std::make_shared<Counter>();
    return [counter, nth, operation](const Exchange& e) -> std::optional<Fault> {
        if (e.ptpOperation != operation) return std::nullopt;
        // Each GetObject is counted on its first ask. On the second ask, which carries answer
        // bytes, the nth one gets the close; it is 1-based because the count was already raised.
        if (e.answerBytes == 0) {
            ++counter->seen;
            return std::nullopt;
        }
        if (counter->seen != nth) return std::nullopt;
        return Fault::closeWithin(0.5);
    };
}

}  // namespace devicesim
