/*
 * Serves the standard PTP operations of a simulated camera from its config and a handle-ordered
 * map of objects, all under `mutex_`, and encodes the DeviceInfo and ObjectInfo datasets it sends.
 * Every operation goes through handleOperation: first an optional hold that parks the calling
 * thread until released, then the busy countdown, then the subclass's vendor handler, and only
 * then handleStandard. Objects enter through addObject, which dates them and gives them a handle,
 * storage and name when they come without. An open session gates the standard operations other
 * than GetDeviceInfo and OpenSession.
 */
#include "devicesim/generic_camera.h"

#include <algorithm>
#include <cstdio>

#include "devicesim/jpeg_factory.h"
#include "devicesim/wire.h"

namespace devicesim {
namespace {

// A PTP string: a count byte that includes the terminating null, then 16-bit units, each widened
// from one byte of `s` with no UTF-8 decoding. The text is cut to 254 characters so the count fits
// a byte; "X-T3" gives 5, four units and a zero, 11 bytes. An empty string is a lone zero byte
// with no terminator.
void putString(std::vector<uint8_t>& out, const std::string& s) {
    if (s.empty()) {
        wire::put8(out, 0);
        return;
    }
    const size_t n = std::min<size_t>(s.size(), 254);
    wire::put8(out, uint8_t(n + 1));
    for (size_t i = 0; i < n; ++i) wire::put16(out, uint8_t(s[i]));
    wire::put16(out, 0);
}

void putCodes(std::vector<uint8_t>& out, const std::vector<uint16_t>& codes) {
    wire::put32(out, uint32_t(codes.size()));
    for (uint16_t c : codes) wire::put16(out, c);
}

// A PTP array: a 32-bit count, then each value; {0x1001, 0x1002} gives 12 bytes.
std::vector<uint8_t> uint32Array(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> out;
    wire::put32(out, uint32_t(values.size()));
    for (uint32_t v : values) wire::put32(out, v);
    return out;
}

enum : uint16_t {
    kOk = 0x2001,
    kSessionNotOpen = 0x2003,
    kNotSupported = 0x2005,
    kInvalidHandle = 0x2009,
    kInvalidStorage = 0x2008,
    kNoThumbnail = 0x2010,
    kSessionAlreadyOpen = 0x201E,
};

}  // namespace

// Handle and storage stay 0 here, so addObject assigns them; the bytes are undated until addObject
// dates them.
SimObject pictureObject(const std::shared_ptr<const GeneratedJpeg>& image, std::string name) {
    SimObject o;
    o.name = std::move(name);
    o.bytes = jpegFile(image);
    o.thumbnail = image->thumbnail;
    o.thumbWidth = image->thumbWidth;
    o.thumbHeight = image->thumbHeight;
    o.width = image->width;
    o.height = image->height;
    return o;
}

GenericCamera::GenericCamera(GenericCameraConfig config) : config_(std::move(config)) {}

GenericCameraConfig GenericCamera::config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

void GenericCamera::setConfig(GenericCameraConfig config) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = std::move(config);
}

void GenericCamera::setOperations(std::vector<uint16_t> operations) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.operations = std::move(operations);
}

std::string GenericCamera::modelName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_.model;
}

uint32_t GenericCamera::addJpegObject(uint32_t size, uint8_t orientation, std::string name, uint32_t storage,
                                      std::optional<uint32_t> seed, std::optional<int64_t> takenAt) {
    // Only make and model are read under the lock; generating the image is left outside it so that
    // encoding never holds `mutex_`.
    JpegRecipe recipe;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recipe.make = config_.manufacturer;
        recipe.model = config_.model;
    }
    recipe.size = size;
    recipe.orientation = orientation;
    // Without a seed, size 1000 and orientation 6 give 1000 ^ 6 = 1006, so equal sizes and
    // orientations draw the same picture.
    recipe.seed = seed.value_or(size ^ orientation);
    SimObject o = pictureObject(jpegImage(recipe), std::move(name));
    o.storage = storage;
    o.orientation = orientation;
    return addObject(std::move(o), takenAt);
}

uint32_t GenericCamera::addObject(SimObject object, std::optional<int64_t> takenAt) {
    // Dating happens before the lock is taken. An object with neither a time nor a capture date is
    // dated as a placed picture.
    if (!takenAt && object.captureDate.empty()) takenAt = placedPictureTime();
    if (takenAt) {
        object.captureDate = object.modificationDate = ptpDateText(*takenAt);
        if (object.bytes.undatedPicture()) object.bytes = object.bytes.withDate(exifDateText(*takenAt));
    } else if (object.modificationDate.empty()) {
        object.modificationDate = object.captureDate;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // An object that comes with a handle replaces any object under that handle, and `nextHandle_`
    // is left as it is.
    if (object.handle == 0) object.handle = nextHandle_++;
    if (object.storage == 0) object.storage = config_.storages.empty() ? 0x00010001 : config_.storages.front();
    if (object.name.empty()) {
        char name[32];
        // Only the low 16 bits of the handle are named: 0x1001 gives "IMG_4097.JPG", 0x10000 gives
        // "IMG_0000.JPG".
        std::snprintf(name, sizeof name, "IMG_%04u.JPG", object.handle & 0xFFFF);
        object.name = name;
    }
    const uint32_t handle = object.handle;
    objects_[handle] = std::move(object);
    return handle;
}

void GenericCamera::numberHandlesAnew() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbering continues after the highest handle held (the map is ordered), or at 0x1001 when
    // none is.
    nextHandle_ = objects_.empty() ? 0x1001 : objects_.rbegin()->first + 1;
}

bool GenericCamera::removeObject(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.erase(handle) != 0;
}

std::optional<SimObject> GenericCamera::object(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

std::vector<uint32_t> GenericCamera::handles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> out;
    for (const auto& [h, o] : objects_) out.push_back(h);
    return out;
}

void GenericCamera::answerBusy(int times, uint16_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    busyLeft_ = times;
    busyCode_ = code;
}

bool GenericCamera::sessionOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionOpen_;
}

std::vector<uint16_t> GenericCamera::operationsReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<uint8_t> GenericCamera::deviceInfoDataset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const GenericCameraConfig& c = config_;
    std::vector<uint8_t> d;
    wire::put16(d, c.standardVersion);
    wire::put32(d, c.vendorExtensionId);
    wire::put16(d, c.vendorExtensionVersion);
    putString(d, c.vendorExtensionDesc);
    wire::put16(d, 0);  // functional mode
    putCodes(d, c.operations);
    putCodes(d, c.events);
    putCodes(d, c.properties);
    putCodes(d, c.captureFormats);
    putCodes(d, c.imageFormats);
    putString(d, c.manufacturer);
    putString(d, c.model);
    putString(d, c.deviceVersion);
    putString(d, c.serialNumber);
    return d;
}

// The Canon form (0x9170) inserts one extra 32-bit zero after the thumbnail's size, moving every
// later field by four bytes.
std::vector<uint8_t> GenericCamera::objectInfoDataset(const SimObject& o, bool canonForm) const {
    std::vector<uint8_t> d;
    wire::put32(d, o.storage);
    wire::put16(d, o.format);
    wire::put16(d, 0);  // protection
    wire::put32(d, uint32_t(o.bytes.size()));
    // The thumbnail format is 0x3808 only when a thumbnail exists, else 0.
    wire::put16(d, o.thumbnail.empty() ? 0 : 0x3808);
    wire::put32(d, uint32_t(o.thumbnail.size()));
    if (canonForm) wire::put32(d, 0);
    wire::put32(d, uint32_t(o.thumbWidth));
    wire::put32(d, uint32_t(o.thumbHeight));
    wire::put32(d, uint32_t(o.width));
    wire::put32(d, uint32_t(o.height));
    wire::put32(d, 24);
    wire::put32(d, 0);  // parent
    wire::put16(d, o.associationType);
    wire::put32(d, 0);
    wire::put32(d, 0);  // sequence
    putString(d, o.name);
    putString(d, o.captureDate);
    putString(d, o.modificationDate);
    putString(d, o.keywords);
    return d;
}

void GenericCamera::holdNext(uint16_t code) {
    std::lock_guard<std::mutex> lock(holdMutex_);
    holdCode_ = code;
}

bool GenericCamera::holding() const {
    std::lock_guard<std::mutex> lock(holdMutex_);
    return held_;
}

void GenericCamera::releaseHeld() {
    std::lock_guard<std::mutex> lock(holdMutex_);
    holdCode_.reset();
    held_ = false;
    holdChanged_.notify_all();
}

PtpResult GenericCamera::handleOperation(const PtpOperation& op) {
    {
        // Only the first operation with the held code is parked: the code is cleared before the
        // wait, so later ones pass. The wait uses `holdMutex_` alone, so other threads keep using
        // `mutex_` while one is held.
        std::unique_lock<std::mutex> lock(holdMutex_);
        if (holdCode_ && *holdCode_ == op.code) {
            holdCode_.reset();
            held_ = true;
            holdChanged_.wait(lock, [this] { return !held_; });
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The code is noted before the busy check, so operations answered busy still appear in
        // operationsReceived.
        received_.push_back(op.code);
        if (busyLeft_ > 0) {
            --busyLeft_;
            return PtpResult::withCode(busyCode_);
        }
    }
    // The vendor handler runs with neither lock held; a result from it replaces the standard
    // handling.
    if (auto vendor = handleVendorOperation(op)) return *vendor;
    return handleStandard(op);
}

PtpResult GenericCamera::handleStandard(const PtpOperation& op) {
    // Parameters the host left out read as 0.
    const auto param = [&](size_t i) { return i < op.params.size() ? op.params[i] : 0u; };
    std::unique_lock<std::mutex> lock(mutex_);
    const bool listed =
        std::find(config_.operations.begin(), config_.operations.end(), op.code) != config_.operations.end();
    // The operation list is checked before the session: an unlisted code answers NotSupported even
    // with no session, while GetDeviceInfo answers whether listed or not.
    if (!listed && op.code != 0x1001) return PtpResult::withCode(kNotSupported);
    if (op.code == 0x1001) {
        // The lock is released first because deviceInfoDataset takes `mutex_` itself, and taking a
        // non-recursive mutex twice on one thread would deadlock.
        lock.unlock();
        return PtpResult::withData(deviceInfoDataset());
    }
    if (op.code == 0x1002) {
        // A second OpenSession is refused and leaves the open session as it is.
        if (sessionOpen_) return PtpResult::withCode(kSessionAlreadyOpen);
        sessionOpen_ = true;
        return PtpResult::ok();
    }
    if (!sessionOpen_) return PtpResult::withCode(kSessionNotOpen);
    switch (op.code) {
        case 0x1003:
            sessionOpen_ = false;
            return PtpResult::ok();
        case 0x1004:
            return PtpResult::withData(uint32Array(config_.storages));
        case 0x1006:
        case 0x1007: {
            const uint32_t storage = param(0), format = param(1);
            // Storage 0 and 0xFFFFFFFF both mean every storage, and any other storage must be
            // configured; format 0 matches every format.
            if (storage != 0xFFFFFFFF && storage != 0 &&
                std::find(config_.storages.begin(), config_.storages.end(), storage) == config_.storages.end())
                return PtpResult::withCode(kInvalidStorage);
            std::vector<uint32_t> found;
            for (const auto& [h, o] : objects_)
                if ((storage == 0xFFFFFFFF || storage == 0 || o.storage == storage) && (format == 0 || o.format == format))
                    found.push_back(h);
            if (op.code == 0x1007) return PtpResult::withData(uint32Array(found));
            // GetNumObjects answers the count as its one response parameter, with no data phase.
            PtpResult r;
            r.params = {uint32_t(found.size())};
            return r;
        }
        case 0x1008:
        case 0x9170: {
            auto it = objects_.find(param(0));
            if (it == objects_.end()) return PtpResult::withCode(kInvalidHandle);
            return PtpResult::withData(objectInfoDataset(it->second, op.code == 0x9170));
        }
        case 0x1009: {
            auto it = objects_.find(param(0));
            if (it == objects_.end()) return PtpResult::withCode(kInvalidHandle);
            // The bytes are copied under the lock so that building the whole file runs after it is
            // released.
            const FileBytes bytes = it->second.bytes;
            lock.unlock();
            return PtpResult::withData(bytes.whole());
        }
        case 0x100A: {
            auto it = objects_.find(param(0));
            if (it == objects_.end()) return PtpResult::withCode(kInvalidHandle);
            if (it->second.thumbnail.empty()) return PtpResult::withCode(kNoThumbnail);
            return PtpResult::withData(it->second.thumbnail);
        }
        case 0x100B: {
            const uint32_t handle = param(0);
            // Handle 0xFFFFFFFF deletes every object and answers OK even when there were none.
            if (handle == 0xFFFFFFFF) {
                objects_.clear();
                return PtpResult::ok();
            }
            return PtpResult::withCode(objects_.erase(handle) ? kOk : kInvalidHandle);
        }
        default:
            return PtpResult::withCode(kNotSupported);
    }
}

}  // namespace devicesim
