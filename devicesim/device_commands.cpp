/*
 * Answers the vendor command set of a simulated camera accessory: install() registers one handler
 * per command byte on a Device, and each handler checks the payload's exact size or layout, reads
 * the attached camera, the SD card or the settings held here, and returns a CommandReply. Settings
 * and counters are shared between handler threads and the test-side setters and getters, so each
 * access to them happens under mutex_. The card itself is reached through card_ without that lock.
 * Wrapped requests whose sub-code A is 0xA0 or 0xA1 are recorded with their answer size, and for
 * 0xA0 the answer body is left empty.
 */
#include "devicesim/device_commands.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "devicesim/generic_camera.h"
#include "devicesim/wire.h"

namespace devicesim {
namespace {

constexpr uint16_t kGeneralError = 0x2002;
constexpr uint16_t kInvalidHandle = 0x2009;
constexpr uint16_t kUnknownCommand = 0xFF15;
constexpr uint16_t kNoCard = 0xFF16;

// Builds a reply that carries only an error code and no body.
CommandReply fail(uint16_t code) { return CommandReply::withCode(code); }

// A zero-terminated name at `at` in the payload; none when there is no terminator.
std::optional<std::string> nameAt(const std::vector<uint8_t>& payload, size_t at) {
    // Guards the iterator arithmetic below: an offset at or past the end has no name. A terminator
    // right at `at` yields an empty name, not none.
    if (at >= payload.size()) return std::nullopt;
    auto end = std::find(payload.begin() + long(at), payload.end(), uint8_t(0));
    if (end == payload.end()) return std::nullopt;
    return std::string(payload.begin() + long(at), end);
}

// True only for a wrapped request with sub-code A 0xA0. Handlers still compute and record the full
// answer size, then send an empty body.
bool sharedOnly(const CommandRequest& r) { return r.wrapper && r.wrapper->subCodeA == 0xA0; }

// Null when there is no camera or the camera is not a GenericCamera, since dynamic_pointer_cast
// yields null on a type mismatch. Handlers then answer kInvalidHandle.
std::shared_ptr<GenericCamera> genericCamera(Device& device) {
    return std::dynamic_pointer_cast<GenericCamera>(device.camera());
}

// Bytes [offset, offset + count) of a file, clipped at its end; none when the offset lies past it.
std::optional<std::vector<uint8_t>> range(const FileBytes& file, uint64_t offset, uint64_t count) {
    // An offset equal to the size passes, so a read starting exactly at the end reaches file.range
    // rather than failing.
    if (offset > file.size()) return std::nullopt;
    return file.range(offset, count);
}

}  // namespace

DeviceCommandSet::DeviceCommandSet(std::shared_ptr<SdCard> card) : card_(std::move(card)) {
    // Default battery answer until setBatteryStatus replaces it. Traced through batteryReply: 80
    // percent gives a remaining capacity of 2000 * 80 / 100 = 1600.
    battery_ = batteryReply(7400, 80, -350, 240, 2981);
}

// Lays out a 44-byte little-endian record with every unnamed byte zero. A negative current is
// stored as its 16-bit two's complement, so -350 becomes 0xFEA2.
std::vector<uint8_t> DeviceCommandSet::batteryReply(uint16_t voltage, uint16_t percentage, int16_t current,
                                                    uint16_t remainingMinutes, uint16_t temperatureDeciKelvin) {
    std::vector<uint8_t> r(44, 0);
    auto set16 = [&](size_t at, uint16_t v) {
        r[at] = uint8_t(v);
        r[at + 1] = uint8_t(v >> 8);
    };
    set16(8, voltage);
    set16(14, 2000);                            // nominal capacity
    // Computed in int before narrowing, so the product cannot wrap for percentages up to 100.
    set16(16, uint16_t(2000 * percentage / 100));  // remaining
    set16(18, 1950);                            // total
    set16(20, uint16_t(current));
    set16(22, remainingMinutes);
    set16(32, percentage);
    set16(36, temperatureDeciKelvin);
    return r;
}

void DeviceCommandSet::noteShared(const CommandRequest& request, size_t bytes) {
    // Only wrapped requests with sub-code A 0xA0 or 0xA1 are recorded. The record keeps the
    // command, both sub-codes, the wrapper's data and the answer's byte count.
    if (!request.wrapper || (request.wrapper->subCodeA != 0xA0 && request.wrapper->subCodeA != 0xA1)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    shared_.push_back({request.command, request.wrapper->subCodeA, request.wrapper->subCodeB, request.wrapper->data,
                       bytes});
}

void DeviceCommandSet::install(Device& device) {
    // Every handler captures `this`, so this object must outlive the device's use of the handlers.
    auto on = [&device](uint8_t command, CommandHandler handler) { device.setCommandHandler(command, std::move(handler)); };

    // One byte: 1 while a camera is attached, 0 otherwise.
    on(0x10, [](Device& d, const CommandRequest&) { return CommandReply::ok({uint8_t(d.camera() ? 1 : 0)}); });
    on(0x30, [this](Device&, const CommandRequest&) {
        std::lock_guard<std::mutex> lock(mutex_);
        return CommandReply::ok({firmware_});
    });
    on(0x31, [this](Device&, const CommandRequest&) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Until a hardware version is set, the command answers as if unknown.
        if (!hardware_) return fail(kUnknownCommand);
        uint32_t bits;
        // Sends the float's raw 32-bit pattern as a little-endian word, not a converted integer.
        std::memcpy(&bits, &*hardware_, 4);
        std::vector<uint8_t> out;
        wire::put32(out, bits);
        return CommandReply::ok(out);
    });
    on(0x41, [this](Device& d, const CommandRequest& r) {
        // Payload: object handle, byte offset and byte count, each a 32-bit little-endian word.
        if (r.payload.size() != 12) return fail(kGeneralError);
        auto camera = genericCamera(d);
        auto object = camera ? camera->object(wire::get32(r.payload.data())) : std::nullopt;
        if (!object || !object->bytes) return fail(kInvalidHandle);
        auto part = range(object->bytes, wire::get32(r.payload.data() + 4), wire::get32(r.payload.data() + 8));
        if (!part) return fail(kGeneralError);
        noteShared(r, part->size());
        // The size is recorded before the body is dropped, so shared transfers log what would have
        // been sent.
        return CommandReply::ok(sharedOnly(r) ? std::vector<uint8_t>{} : std::move(*part));
    });
    on(0x70, [this](Device&, const CommandRequest& r) {
        if (r.payload.size() != 1) return fail(kGeneralError);
        std::lock_guard<std::mutex> lock(mutex_);
        // A nonzero refusal code answers every request with that code and leaves sharingFlag_
        // unchanged; the attempt is still logged.
        if (sharingRefusal_ != 0) {
            settingsLog_.push_back("sharing refused " + std::to_string(r.payload[0]));
            return fail(sharingRefusal_);
        }
        sharingFlag_ = r.payload[0];
        settingsLog_.push_back("sharing " + std::to_string(sharingFlag_));
        return CommandReply::ok();
    });
    on(0x81, [this](Device&, const CommandRequest& r) {
        if (r.payload.size() != 1) return fail(kGeneralError);
        std::lock_guard<std::mutex> lock(mutex_);
        clientsCanSave_ = r.payload[0];
        settingsLog_.push_back("clients-can-save " + std::to_string(clientsCanSave_));
        return CommandReply::ok();
    });
    on(0x80, [this](Device&, const CommandRequest& r) {
        // Layout: a 32-bit length that must itself equal 135, then show, location and size bytes,
        // then a 128-byte text field (7 + 128 = 135).
        if (r.payload.size() != 135 || wire::get32(r.payload.data()) != 135) return fail(kGeneralError);
        WatermarkSettings w;
        w.show = r.payload[4] != 0;
        w.location = r.payload[5];
        w.size = r.payload[6];
        const char* text = reinterpret_cast<const char*>(r.payload.data() + 7);
        // strnlen caps the read at the field's 128 bytes, so text without a terminator stays
        // inside the payload.
        w.text.assign(text, strnlen(text, 128));
        std::lock_guard<std::mutex> lock(mutex_);
        watermark_ = w;
        settingsLog_.push_back(w.show ? "watermark on size " + std::to_string(w.size) + " location " +
                                            std::to_string(w.location) + " text " + w.text
                                      : std::string("watermark off"));
        return CommandReply::ok();
    });
    on(0x82, [this](Device& d, const CommandRequest& r) {
        if (r.payload.size() != 1) return fail(kGeneralError);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The poll flag is stored before the camera check, so it is kept even when the poll
            // fails. The scope ends the lock before the camera is polled.
            lastPollFlag_ = r.payload[0];
        }
        auto camera = d.camera();
        // A camera pulled off the USB port mid-session: the poll fails, so that the host looks for it again.
        if (!camera) return fail(kGeneralError);
        std::vector<uint8_t> events = camera->pollEvents(r.payload[0]);
        // Marks the answer as one that hands out a new object. A fault schedule's event cut waits
        // for such an answer.
        if (camera->pollAnnouncesObject(events)) d.noteAnswerAnnouncesObject();
        return CommandReply::ok(std::move(events));
    });
    on(0x86, [this](Device&, const CommandRequest&) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<uint8_t> out;
        wire::put16(out, fujiCallback_);
        return CommandReply::ok(out);
    });
    on(0x87, [this](Device&, const CommandRequest&) {
        std::lock_guard<std::mutex> lock(mutex_);
        return CommandReply::ok(battery_);
    });
    on(0x88, [this](Device&, const CommandRequest& r) {
        std::vector<uint8_t> frame;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The frame is copied under the lock and answered from the copy, so setLiveViewFrame
            // can run meanwhile.
            frame = liveViewFrame_;
        }
        if (frame.empty()) return fail(0xA102);  // no frame yet
        noteShared(r, frame.size());
        return CommandReply::ok(sharedOnly(r) ? std::vector<uint8_t>{} : frame);
    });
    on(0xB1, [this](Device& d, const CommandRequest& r) {
        if (r.payload.size() != 4) return fail(kGeneralError);
        auto camera = genericCamera(d);
        auto object = camera ? camera->object(wire::get32(r.payload.data())) : std::nullopt;
        if (!object || !object->bytes) return fail(kInvalidHandle);
        // The whole object is scanned. An object with no embedded JPEG fails rather than answering
        // an empty body.
        std::vector<uint8_t> jpeg = embeddedJpeg(object->bytes.whole());
        if (jpeg.empty()) return fail(kGeneralError);
        noteShared(r, jpeg.size());
        return CommandReply::ok(sharedOnly(r) ? std::vector<uint8_t>{} : std::move(jpeg));
    });
    on(0xB2, [this](Device&, const CommandRequest& r) {
        // Layout: one auto-copy byte, then two 64-byte text fields at offsets 1 and 65 (1 + 64 +
        // 64 = 129), each cut at its first zero or at 64 bytes.
        if (r.payload.size() != 129) return fail(kGeneralError);
        SdTransferSettings s;
        s.autoCopy = r.payload[0] != 0;
        s.prefix.assign(reinterpret_cast<const char*>(r.payload.data() + 1), strnlen(reinterpret_cast<const char*>(r.payload.data() + 1), 64));
        s.second.assign(reinterpret_cast<const char*>(r.payload.data() + 65), strnlen(reinterpret_cast<const char*>(r.payload.data() + 65), 64));
        std::lock_guard<std::mutex> lock(mutex_);
        sdTransfer_ = s;
        return CommandReply::ok();
    });
    on(0xD0, [this](Device&, const CommandRequest& r) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Any payload is accepted, empty included, and kept whole in arrival order.
        files_.push_back(r.payload);
        return CommandReply::ok();
    });
    on(0xD1, [this](Device&, const CommandRequest&) {
        std::lock_guard<std::mutex> lock(mutex_);
        return CommandReply::ok({autoShare_});
    });
    on(0xD2, [this](Device&, const CommandRequest&) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reading and clearing are separate commands: 0xD1 reports the value and only 0xD2 resets
        // it to 0.
        autoShare_ = 0;
        return CommandReply::ok();
    });
    on(0xD5, [this](Device&, const CommandRequest& r) {
        if (r.payload.size() != 1) return fail(kGeneralError);
        std::lock_guard<std::mutex> lock(mutex_);
        saveFujiRaws_ = r.payload[0];
        settingsLog_.push_back("save-fuji-raws " + std::to_string(saveFujiRaws_));
        return CommandReply::ok();
    });
    on(0xD6, [this](Device&, const CommandRequest&) {
        if (!card_->present()) return fail(kNoCard);
        // The wait runs on the handler's thread before the erase, so the reply is sent only after
        // the full format duration.
        std::this_thread::sleep_for(card_->formatDuration());
        card_->erase();
        std::lock_guard<std::mutex> lock(mutex_);
        ++formatCount_;
        return CommandReply::ok();
    });
    on(0xD7, [this](Device& d, const CommandRequest&) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // While usbPortReport_ holds a value, that value alone decides the answer: an empty
            // inner value fails and a name is sent as is. Only when it holds nothing is the
            // attached camera asked.
            if (usbPortReport_) {
                if (!*usbPortReport_) return fail(kGeneralError);
                const std::string& name = **usbPortReport_;
                return CommandReply::ok(std::vector<uint8_t>(name.begin(), name.end()));
            }
        }
        auto camera = d.camera();
        if (!camera) return fail(kGeneralError);
        std::string name = camera->modelName();
        return CommandReply::ok(std::vector<uint8_t>(name.begin(), name.end()));
    });
    on(0xE0, [this](Device&, const CommandRequest&) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++cancels_;
        return CommandReply::ok();
    });
    on(0xE3, [this](Device& d, const CommandRequest& r) {
        if (r.payload.size() != 4) return fail(kGeneralError);
        const uint32_t handle = wire::get32(r.payload.data());
        auto camera = genericCamera(d);
        auto object = camera ? camera->object(handle) : std::nullopt;
        // Unlike 0x41 and 0xB1, an object without bytes is accepted here, since only its
        // orientation is answered.
        if (!object) return fail(kInvalidHandle);
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(handle);
        return CommandReply::ok({object->orientation});
    });
    on(0xEB, [this](Device&, const CommandRequest& r) {
        if (r.payload.size() != 256) return fail(kGeneralError);
        std::vector<uint32_t> codes;
        // The 256-byte payload is read as 64 little-endian property codes of 4 bytes each.
        for (size_t i = 0; i < 64; ++i) codes.push_back(wire::get32(r.payload.data() + 4 * i));
        std::function<std::vector<uint8_t>(const std::vector<uint32_t>&)> provider;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The provider is copied under the lock and called after it is released, so it may
            // take time without blocking the setters.
            provider = snapshot_;
        }
        if (provider) return CommandReply::ok(provider(codes));
        std::vector<uint8_t> out;  // no descriptions: every property with length 0
        // Without a provider the answer is 64 zero words, 256 bytes in all.
        for (size_t i = 0; i < codes.size(); ++i) wire::put32(out, 0);
        return CommandReply::ok(out);
    });
    on(0xF0, [this](Device&, const CommandRequest&) {
        if (!card_->present()) return fail(kNoCard);
        std::string text;
        // Joins the card's names with ':' separators, so names A and B give "A:B". A present card
        // with no files answers an empty body.
        for (const std::string& name : card_->names()) text += (text.empty() ? "" : ":") + name;
        return CommandReply::ok(std::vector<uint8_t>(text.begin(), text.end()));
    });
    on(0xF2, [this](Device&, const CommandRequest& r) {
        auto name = nameAt(r.payload, 0);
        if (!name || name->size() > 255) return fail(kGeneralError);
        if (!card_->present()) return fail(kNoCard);
        auto file = card_->file(*name);
        if (!file) return fail(kInvalidHandle);
        noteShared(r, file->thumbnail.size());
        // A shared-only request gets an ok with no body. The recorded size counts the thumbnail
        // alone, without the orientation byte.
        if (sharedOnly(r)) return CommandReply::ok();
        // Answer: one orientation byte followed by the thumbnail bytes.
        std::vector<uint8_t> out{file->orientation};
        out.insert(out.end(), file->thumbnail.begin(), file->thumbnail.end());
        return CommandReply::ok(out);
    });
    on(0xF3, [this](Device&, const CommandRequest& r) {
        auto name = nameAt(r.payload, 0);
        if (!name || name->size() > 256) return fail(kGeneralError);
        if (!card_->present()) return fail(kNoCard);
        const std::optional<uint64_t> size = card_->answerSize(*name);
        if (!size) return fail(kInvalidHandle);
        std::vector<uint8_t> out;
        // The size is sent as a 64-bit little-endian word.
        wire::put64(out, *size);
        return CommandReply::ok(out);
    });
    on(0xF4, [this](Device&, const CommandRequest& r) {
        if (r.payload.size() != 8) return fail(kGeneralError);
        std::lock_guard<std::mutex> lock(mutex_);
        // The 64-bit value is stored as a signed count; the setting is visible through clock().
        clock_ = int64_t(wire::get64(r.payload.data()));
        return CommandReply::ok();
    });
    on(0xF5, [this](Device&, const CommandRequest&) {
        std::vector<uint8_t> out;
        // Answered even with no card: a 64-bit presence flag of 1 or 0, followed by the card's
        // free space.
        wire::put64(out, card_->present() ? 1 : 0);
        wire::put64(out, card_->freeSpace());
        return CommandReply::ok(out);
    });
    on(0xF8, [this](Device&, const CommandRequest& r) {
        // Payload: 32-bit offset, 32-bit count, then a zero-terminated name from byte 8. Fewer
        // than 9 bytes leaves no room even for an empty name.
        if (r.payload.size() < 9) return fail(kGeneralError);
        auto name = nameAt(r.payload, 8);
        if (!name) return fail(kGeneralError);
        if (!card_->present()) return fail(kNoCard);
        auto file = card_->file(*name);
        if (!file) return fail(kInvalidHandle);
        auto part = range(file->bytes, wire::get32(r.payload.data()), wire::get32(r.payload.data() + 4));
        if (!part) return fail(kGeneralError);
        noteShared(r, part->size());
        return CommandReply::ok(sharedOnly(r) ? std::vector<uint8_t>{} : std::move(*part));
    });
    on(0xF9, [this](Device&, const CommandRequest& r) {
        auto name = nameAt(r.payload, 0);
        if (!name || r.payload.size() > 200) return fail(kGeneralError);
        if (!card_->present()) return fail(kNoCard);
        auto file = card_->file(*name);
        if (!file) return fail(kInvalidHandle);
        std::vector<uint8_t> jpeg = embeddedJpeg(file->bytes.whole());
        if (jpeg.empty()) return fail(kGeneralError);
        noteShared(r, jpeg.size());
        return CommandReply::ok(sharedOnly(r) ? std::vector<uint8_t>{} : std::move(jpeg));
    });
    on(0xFC, [this](Device&, const CommandRequest& r) {
        auto name = nameAt(r.payload, 0);
        if (!name || r.payload.size() > 200) return fail(kGeneralError);
        if (!card_->present()) return fail(kNoCard);
        // A name that removeFile does not remove answers kInvalidHandle.
        return card_->removeFile(*name) ? CommandReply::ok() : fail(kInvalidHandle);
    });
    on(0xFD, [this](Device& d, const CommandRequest& r) {
        // Layout: a 32-bit object handle at offset 0 and a name field of up to 256 bytes at offset
        // 60. The other bytes are not read here.
        if (r.payload.size() != 608) return fail(kGeneralError);
        const uint32_t handle = wire::get32(r.payload.data());
        const char* text = reinterpret_cast<const char*>(r.payload.data() + 60);
        std::string name(text, strnlen(text, 256));
        auto camera = genericCamera(d);
        auto object = camera ? camera->object(handle) : std::nullopt;
        // The object is checked before the card, so a bad handle is reported ahead of a missing
        // card.
        if (!object || !object->bytes) return fail(kInvalidHandle);
        if (!card_->present()) return fail(kNoCard);
        // An empty name in the request falls back to the camera object's own name.
        if (name.empty()) name = object->name;
        return card_->addFile(name, object->bytes, object->thumbnail, object->orientation) ? CommandReply::ok()
                                                                                         : fail(kGeneralError);
    });
}

void DeviceCommandSet::setFirmwareVersion(uint8_t v) {
    std::lock_guard<std::mutex> lock(mutex_);
    firmware_ = v;
}
bool DeviceCommandSet::setCardPresent(Device& device, bool present) {
    // The card state changes even when no client is connected. The return value only tells whether
    // the status message was sent.
    card_->setPresent(present);
    return device.sendSdCardStatus(present ? 0x2001 : kNoCard);
}

void DeviceCommandSet::setUsbPortReport(std::optional<std::string> modelName) {
    std::lock_guard<std::mutex> lock(mutex_);
    usbPortReport_ = std::move(modelName);
}
void DeviceCommandSet::setHardwareVersion(std::optional<float> v) {
    std::lock_guard<std::mutex> lock(mutex_);
    hardware_ = v;
}
void DeviceCommandSet::setBatteryStatus(std::vector<uint8_t> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    battery_ = std::move(reply);
}
void DeviceCommandSet::setFujiCallbackValue(uint16_t v) {
    std::lock_guard<std::mutex> lock(mutex_);
    fujiCallback_ = v;
}
void DeviceCommandSet::setAutoShare(uint8_t sharing) {
    std::lock_guard<std::mutex> lock(mutex_);
    autoShare_ = sharing;
}
void DeviceCommandSet::setLiveViewFrame(std::vector<uint8_t> frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    liveViewFrame_ = std::move(frame);
}
void DeviceCommandSet::setSnapshotProvider(
    std::function<std::vector<uint8_t>(const std::vector<uint32_t>& codes)> provider) {
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot_ = std::move(provider);
}

// Empty until a client sends 0xF4. Each getter below likewise returns a copy taken under mutex_,
// so it can be read while handlers run.
std::optional<int64_t> DeviceCommandSet::clock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clock_;
}
uint8_t DeviceCommandSet::sharingFlag() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sharingFlag_;
}
WatermarkSettings DeviceCommandSet::watermark() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watermark_;
}
SdTransferSettings DeviceCommandSet::sdTransfer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sdTransfer_;
}
uint8_t DeviceCommandSet::autoShare() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return autoShare_;
}
void DeviceCommandSet::setSharingRefusal(uint16_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    sharingRefusal_ = code;
}

uint8_t DeviceCommandSet::clientsCanSave() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clientsCanSave_;
}

std::vector<std::string> DeviceCommandSet::settingsLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settingsLog_;
}

uint8_t DeviceCommandSet::saveFujiRaws() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return saveFujiRaws_;
}
int DeviceCommandSet::formatCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return formatCount_;
}
uint8_t DeviceCommandSet::lastPollFlag() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastPollFlag_;
}
// Handles in the order 0xE3 requests named them, repeats included.
std::vector<uint32_t> DeviceCommandSet::newObjectNotices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
}
std::vector<std::vector<uint8_t>> DeviceCommandSet::filesReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_;
}
int DeviceCommandSet::cancelCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancels_;
}
// One entry per shared transfer recorded by noteShared, in arrival order.
std::vector<SharedTransfer> DeviceCommandSet::sharedTransfers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shared_;
}

}  // namespace devicesim
