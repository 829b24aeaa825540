/*
 * Simulates a Nikon camera on top of PropertyCamera. The constructor builds the device
 * configuration and the body's property table, and handleVendorOperation routes vendor operation
 * codes to the capture, focus, live-view, movie and bulb handlers. Slow outcomes are not given in
 * a handler's own reply: they are queued in readyAnswers_, which the 0x90C8 poll hands out one per
 * call. Events go into events_ as (code, parameter) pairs, which pollEvents serializes and clears.
 * This class's own state sits behind nikonMutex_, which is released before calls into the base
 * such as addJpegObject, addObject or setQuietly. Callers arm faults through the on-demand setters
 * and read results back through the locked getters.
 */
#include "devicesim/nikon_camera.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "devicesim/device.h"
#include "devicesim/jpeg_factory.h"
#include "devicesim/wire.h"

namespace devicesim {

namespace {

// These are the reply and event codes the handlers return or queue; kStorage is the storage id
// given to every object this file adds.
constexpr uint16_t kOk = 0x2001, kBusy = 0x2019;
constexpr uint16_t kOutOfFocus = 0xA002, kInvalidStatus = 0xA004, kNotLiveView = 0xA00B, kStepEnd = 0xA00C;
constexpr uint16_t kBulbBusy = 0xA200, kBufferFull = 0xA207;
constexpr uint16_t kObjectAdded = 0x4002, kPropertyChanged = 0x4006;
constexpr uint32_t kStorage = 0x00010001;

// Only the Z6 counts as mirrorless here: it has live view from construction, ignores live-view
// start and stop, and alone answers 0x9428 with a frame.
bool isZ(NikonBody b) { return b == NikonBody::Z6; }

// Shorthands that fix the wire data type of an enumerated property, so the table below lists only
// code, values and default.
SimProperty u8Enum(uint16_t code, std::vector<int64_t> values, int64_t current) {
    return SimProperty::enumeration(code, kSimUint8, std::move(values), current);
}
SimProperty u16Enum(uint16_t code, std::vector<int64_t> values, int64_t current) {
    return SimProperty::enumeration(code, kSimUint16, std::move(values), current);
}
// Zeroes the getSet field, so the property's descriptor reports it as get-only.
SimProperty readOnly(SimProperty p) {
    p.getSet = 0;
    return p;
}

}  // namespace

// Gives the model string reported when options.model is empty; the trailing return covers a value
// outside the four enumerators.
std::string nikonBodyModel(NikonBody body) {
    switch (body) {
        case NikonBody::D850: return "D850";
        case NikonBody::D90: return "D90";
        case NikonBody::D7000: return "D7000";
        case NikonBody::Z6: return "Z 6";
    }
    return "D850";
}

// Inverts nikonBodyModel by exact string compare, so the Z6 is found by "Z 6" with its space, and
// "Z6" gives nullopt.
std::optional<NikonBody> nikonBodyNamed(const std::string& name) {
    for (NikonBody b : {NikonBody::D850, NikonBody::D90, NikonBody::D7000, NikonBody::Z6})
        if (nikonBodyModel(b) == name) return b;
    return std::nullopt;
}

// The base is built before options_ exists, so the configuration lambda must read the constructor
// parameter, not the member. Every body lists 13 operations; all but the D90 add 0x9207, the D850
// adds 0x9435 and the Z6 adds 0x9428. A D850 therefore lists 15 plus any extraOperations, and a
// D90 lists 13.
NikonCamera::NikonCamera(NikonCameraOptions options)
    : PropertyCamera([&] {
          GenericCameraConfig c;
          c.manufacturer = "Nikon Corporation";
          c.model = options.model.empty() ? nikonBodyModel(options.body) : options.model;
          c.vendorExtensionId = 0x0000000A;
          c.vendorExtensionDesc = "microsoft.com: 1.0";
          c.events = {0x4002, 0x4003, 0x4006};
          c.properties = {};
          std::vector<uint16_t> ops = {0x90C2, 0x90C8, 0x9206, 0x90C1, 0x9204, 0x910C, 0x9201,
                                       0x9202, 0x9203, 0x9205, 0x920A, 0x920B, 0x100E};
          if (options.body != NikonBody::D90) ops.push_back(0x9207);
          if (options.body == NikonBody::D850) ops.push_back(0x9435);
          if (isZ(options.body)) ops.push_back(0x9428);
          ops.insert(ops.end(), options.extraOperations.begin(), options.extraOperations.end());
          c.operations.insert(c.operations.end(), ops.begin(), ops.end());
          return c;
      }()),
      options_(options) {
    // Set reporting is turned off in the base; the 0x1016 case below queues its own
    // property-changed event instead.
    setReportSetsAsEvents(false);
    addBodyProperties();
    if (isZ(options_.body)) liveView_ = true;
    // The lens starts mid-travel, overriding the member's default: a travel of 1000 gives 500, and
    // a travel of 301 gives 150.
    focus_ = options_.focusTravel / 2;
}

void NikonCamera::addBodyProperties() {
    NikonBody b = options_.body;
    // D850 and Z6 share the longer 0x5004 list (13 values, default 4); the D90 and D7000 get seven
    // values with default 2.
    bool newer = b == NikonBody::D850 || b == NikonBody::Z6;
    addProperty(readOnly(SimProperty::range(0x5001, kSimUint8, 0, 100, 1, 80)));
    if (newer) addProperty(u8Enum(0x5004, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}, 4));
    else addProperty(u8Enum(0x5004, {0, 1, 2, 4, 5, 6, 7}, 2));
    addProperty(SimProperty::textEnumeration(0x5003, {"6048x4024", "4528x3016", "3024x2016"}, "6048x4024"));
    addProperty(u16Enum(0x5005, {2, 4, 5, 6, 7, 0x8010, 0x8011, 0x8012}, 2));
    addProperty(u16Enum(0x5007, {280, 320, 350, 400, 450, 500, 560, 630, 710, 800, 900, 1000, 1100}, 560));
    addProperty(readOnly(SimProperty::range(0x5008, kSimUint32, 2400, 12000, 100, 5000)));
    addProperty(u16Enum(0x500B, {2, 3, 4}, 3));
    addProperty(u16Enum(0x500C, {2, 4, 0x8010, 0x8011, 0x8012}, 0x8010));
    addProperty(readOnly(u16Enum(0x500E, {1, 2, 3, 4}, 3)));
    addProperty(u16Enum(0x500F, {100, 200, 400, 800, 1600, 3200, 6400}, 400));
    addProperty(SimProperty::enumeration(
        0x5010, kSimInt16, {-2000, -1666, -1333, -1000, -666, -333, 0, 333, 666, 1000, 1333, 1666, 2000}, 0));
    addProperty(u16Enum(0x5013, {1, 2, 0x8010, 0x8011, 0x8012}, 1));
    addProperty(SimProperty::range(0x5018, kSimUint16, 1, 100, 1, 1));
    // A current value of 0xFFFFFFFF here makes capture open the bulb, and the picture then waits
    // for 0x910C.
    addProperty(SimProperty::enumeration(0xD100, kSimUint32,
                                         {0x00010FA0, 0x000101F4, 0x000100FA, 0x0001007D, 0x0001003C, 0x0001001E,
                                          0x00010001, 0x001E0001, 0xFFFFFFFF},
                                         0x000100FA));
    addProperty(u8Enum(0xD0C0, {0, 1}, 0));
    addProperty(u8Enum(0xD0C1, {0, 1, 2, 3, 4, 5}, 0));
    addProperty(u8Enum(0xD0C2, {0, 1, 2, 3, 4, 5, 6, 7}, 0));
    addProperty(u8Enum(0xD078, {0, 1}, 0));
    addProperty(u8Enum(0xD056, {0, 1, 2}, 0));
    addProperty(readOnly(SimProperty::range(0xD1F1, kSimUint32, 0, 100000, 1, 850)));
    addProperty(readOnly(SimProperty::range(0xD1B4, kSimUint8, 0, 100, 1, 50)));
    if (b == NikonBody::D90) {
        // Focus by the camera's focus mode and its AF-S priority; live view kept by 0xD10B.
        addProperty(readOnly(u16Enum(0x500A, {1, 0x8010, 0x8011}, 0x8010)));
        addProperty(u8Enum(0xD049, {0, 1}, 0));
        addProperty(u8Enum(0xD048, {0, 1}, 1));
        addProperty(u8Enum(0xD10B, {0, 1}, 0));
        addProperty(u8Enum(0xD1F0, {0, 1}, 0));
    } else {
        addProperty(u8Enum(0xD161, {0, 1, 2, 4}, 0));
        addProperty(u8Enum(0xD061, {0, 1, 2, 4}, 0));
    }
    if (b == NikonBody::D7000) {
        addProperty(u8Enum(0xD1F0, {0, 1}, 0));
        addProperty(SimProperty::range(0xD01E, kSimUint8, 0, 30, 1, 20));  // an index into the kelvin table
    }
    // Non-Z bodies carry 0xD1A2, which the live-view start and stop operations set to 1 or 0
    // through setQuietly.
    if (!isZ(b)) {
        addProperty(readOnly(u8Enum(0xD1A2, {0, 1}, 0)));
        addProperty(SimProperty::range(0xD1A3, kSimUint8, 0, 7, 1, 0));
    }
    if (b == NikonBody::D850) {
        addProperty(SimProperty::textEnumeration(0xD0B6, {"L", "M", "S"}, "L"));
        addProperty(u8Enum(0xD1A6, {0, 1}, 0));
        addProperty(u8Enum(0xD16A, {0, 1}, 0));  // 0: auto ISO on
        addProperty(u16Enum(0xD0B5, {100, 200, 400, 800}, 400));
        addProperty(readOnly(u8Enum(0xD1F7, {0, 1}, 0)));  // the mirror is up
        addProperty(u16Enum(0xD1A1, {0, 1, 2, 0x8019}, 0));  // the drive mode used in live view
    }
    if (isZ(b)) addProperty(u16Enum(0xD1BD, {0, 360, 512, 720, 1024}, 0));
    addClockProperty();
    if (b == NikonBody::D850) {
        // Auto ISO in P, A, S and M (on request), and the movie exposure settings that take the shutter-speed,
        // aperture, ISO and compensation buttons in movie mode.
        if (options_.autoIsoInExposureModes) addProperty(u8Enum(0xD054, {0, 1}, 1));
        // In the stills' codes: shutter speeds as numerator << 16 | denominator, fastest first (1/8000 s to
        // 1/25 s in thirds), f-numbers in hundredths, ISO numbers (64 to 25600 in thirds).
        addProperty(SimProperty::enumeration(
            0xD1A8, kSimUint32,
            {0x00011F40, 0x00011900, 0x00011388, 0x00010FA0, 0x00010C80, 0x000109C4, 0x000107D0, 0x00010640,
             0x000104E2, 0x000103E8, 0x00010320, 0x00010280, 0x000101F4, 0x00010190, 0x00010140, 0x000100FA,
             0x000100C8, 0x000100A0, 0x0001007D, 0x00010064, 0x00010050, 0x0001003C, 0x00010032, 0x00010028,
             0x0001001E, 0x00010019},
            0x0001003C));
        addProperty(u16Enum(0xD1A9, {280, 320, 350, 400, 450, 500, 560, 630, 710, 800, 900, 1000, 1100}, 560));
        addProperty(SimProperty::enumeration(
            0xD1AA, kSimUint32,
            {64, 80, 100, 125, 160, 200, 250, 320, 400, 500, 640, 800, 1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000,
             6400, 8000, 10000, 12800, 16000, 20000, 25600},
            400));
        addProperty(SimProperty::enumeration(0xD1AB, kSimInt16, {-1000, -666, -333, 0, 333, 666, 1000}, 0));
        // The exposure indicator of manual exposure: signed sixths of a stop in the low byte.
        addProperty(readOnly(SimProperty::range(0xD1B1, kSimUint8, 0, 255, 1, 0)));
    }
}

// Emits a uint16 count, then six bytes (uint16 code, uint32 parameter) per event, so two queued
// events give 2 + 12 = 14 bytes. Clearing the queue under the same lock delivers each event to one
// poll only.
std::vector<uint8_t> NikonCamera::pollEvents(uint8_t pollFlag) {
    PropertyCamera::pollEvents(pollFlag);  // the generic records are not this camera's format
    std::lock_guard<std::mutex> g(nikonMutex_);
    std::vector<uint8_t> out;
    wire::put16(out, uint16_t(events_.size()));
    for (const auto& [code, parameter] : events_) {
        wire::put16(out, code);
        wire::put32(out, parameter);
    }
    events_.clear();
    return out;
}

bool NikonCamera::pollAnnouncesObject(const std::vector<uint8_t>& events) const {
    // A count, then (uint16 code, uint32 parameter) per event.
    if (events.size() < 2) return false;
    const size_t count = wire::get16(events.data());
    // Entry i sits at offset 2 + 6i. The size bound stops at the data actually present, so a count
    // of 3 over 14 bytes checks only the first two entries.
    for (size_t i = 0; i < count && 2 + 6 * i + 6 <= events.size(); ++i)
        if (wire::get16(events.data() + 2 + 6 * i) == kObjectAdded) return true;
    return false;
}

void NikonCamera::attach(Device& device) {
    // Command 0xEB expects exactly 64 uint32 codes (256 bytes). Any other size, or a device whose
    // camera is not a NikonCamera, gets 0x2002 with no data.
    device.setCommandHandler(0xEB, [](Device& d, const CommandRequest& r) {
        auto nikon = std::dynamic_pointer_cast<NikonCamera>(d.camera());
        if (!nikon || r.payload.size() != 256) return CommandReply::withCode(0x2002);
        std::vector<uint32_t> codes;
        for (size_t i = 0; i < 64; ++i) codes.push_back(wire::get32(r.payload.data() + 4 * i));
        return CommandReply::ok(nikon->snapshot(codes));
    });
}

std::vector<uint8_t> NikonCamera::snapshot(const std::vector<uint32_t>& codes) const {
    std::vector<uint8_t> out;
    for (uint32_t code : codes) {
        // Codes above 0xFFFF cannot name a property and, like unknown codes, give a zero-length
        // entry, so 64 unknown codes give 256 bytes, four per code.
        auto p = code <= 0xFFFF ? property(uint16_t(code)) : std::nullopt;
        std::vector<uint8_t> desc = p ? encodePropertyDesc(*p) : std::vector<uint8_t>{};
        wire::put32(out, uint32_t(desc.size()));
        wire::putBytes(out, desc);
    }
    return out;
}

int64_t NikonCamera::value(uint16_t code) const {
    auto p = property(code);
    // Returns -1 for an unknown code; capture compares 0xD100 with 0xFFFFFFFF, which that -1 never
    // equals as an int64.
    return p ? p->current : -1;
}

// Changes a current value and writes it back through addProperty without queueing an event;
// turnDial adds the event, while the live-view handlers do not. Unknown codes are ignored.
void NikonCamera::setQuietly(uint16_t code, int64_t value) {
    auto p = property(code);
    if (!p) return;
    p->current = value;
    addProperty(*p);
}

// The caller must hold nikonMutex_; queueNikonEvent is the locking wrapper.
void NikonCamera::queueLocked(uint16_t code, uint32_t parameter) { events_.push_back({code, parameter}); }

void NikonCamera::queueNikonEvent(uint16_t code, uint32_t parameter) {
    std::lock_guard<std::mutex> g(nikonMutex_);
    queueLocked(code, parameter);
}

// The event parameter is the property code itself, as in the 0x1016 case.
void NikonCamera::turnDial(uint16_t code, int64_t value) {
    setQuietly(code, value);
    queueNikonEvent(kPropertyChanged, code);
}

// Works like turnDial but sets currentText; an unknown code changes nothing and queues no event.
void NikonCamera::turnTextDial(uint16_t code, const std::string& text) {
    auto p = property(code);
    if (!p) return;
    p->currentText = text;
    addProperty(*p);
    queueNikonEvent(kPropertyChanged, code);
}

// Builds a 4096-byte JPEG seeded by the requested handle and names it DSC_RAM.JPG without taking a
// file number. The event, and the return value, carry whatever handle addObject returns.
uint32_t NikonCamera::announcePicture(uint32_t handle) {
    JpegRecipe recipe;
    recipe.size = 4096;
    recipe.make = "Nikon";
    recipe.model = nikonBodyModel(options_.body);
    recipe.seed = handle;
    auto image = jpegImage(recipe);
    SimObject o;
    o.handle = handle;
    o.storage = kStorage;
    o.name = "DSC_RAM.JPG";
    o.bytes = jpegFile(image);
    o.width = image->width;
    o.height = image->height;
    uint32_t added = addObject(o, clockNow());
    queueNikonEvent(kObjectAdded, added);
    return added;
}

// Capture reads and decrements these counters; each setter replaces the earlier count rather than
// adding to it.
void NikonCamera::fillBuffer(int count) {
    std::lock_guard<std::mutex> g(nikonMutex_);
    bufferFull_ = count;
}
void NikonCamera::fillBufferAfterCapture(int count) {
    std::lock_guard<std::mutex> g(nikonMutex_);
    bufferFullAfter_ = count;
}
// This count is never decremented: every later capture queues this many busy answers until it is
// set back to 0.
void NikonCamera::setReadyBusy(int count) {
    std::lock_guard<std::mutex> g(nikonMutex_);
    readyBusy_ = count;
}
void NikonCamera::failNextAutoFocus() {
    std::lock_guard<std::mutex> g(nikonMutex_);
    failAf_ = true;
}

// Each getter copies its field under the lock, so the vectors come back as snapshots the caller
// can keep while captures go on.
#define NIKON_GETTER(type, name, field)                \
    type NikonCamera::name() const {                   \
        std::lock_guard<std::mutex> g(nikonMutex_);    \
        return field;                                  \
    }
NIKON_GETTER(bool, hostMode, hostMode_)
NIKON_GETTER(bool, liveViewOn, liveView_)
NIKON_GETTER(bool, recording, recording_)
NIKON_GETTER(bool, bulbOpen, bulbOpen_)
NIKON_GETTER(int, shots, shots_)
NIKON_GETTER(int, autoFocusCount, afCount_)
NIKON_GETTER(int64_t, focusPosition, focus_)
NIKON_GETTER(std::vector<uint32_t>, captured, captured_)
NIKON_GETTER(std::vector<uint32_t>, captureFirstParams, captureParams_)
#undef NIKON_GETTER

std::pair<uint32_t, uint32_t> NikonCamera::zoomArea() const {
    std::lock_guard<std::mutex> g(nikonMutex_);
    return {zoomX_, zoomY_};
}

std::optional<PtpResult> NikonCamera::handleVendorOperation(const PtpOperation& op) {
    // Missing parameters read as 0, so an 0x90C2 with no parameter leaves host mode off.
    auto param = [&](size_t i) { return i < op.params.size() ? op.params[i] : 0u; };
    switch (op.code) {
        case 0x1016: {
            // A refusal armed in setLog_ answers before the base sees the set. Otherwise the
            // base's answer code is logged, and a property-changed event follows only when that
            // code is kOk and a property code was sent. A nullopt from the base passes through
            // unlogged.
            if (std::optional<PtpResult> refused = noteDescribedSet(setLog_, *this, op)) return refused;
            std::optional<PtpResult> r = PropertyCamera::handleVendorOperation(op);
            if (r) setLog_.answered(r->code);
            if (r && r->code == kOk && !op.params.empty()) {
                queueNikonEvent(kPropertyChanged, op.params[0]);
            }
            return r;
        }
        case 0x90C2: {
            std::lock_guard<std::mutex> g(nikonMutex_);
            // Only parameter 1 turns host mode on; any other value, including 0, turns it off.
            hostMode_ = param(0) == 1;
            return PtpResult::ok();
        }
        case 0x9207: return capture(op, true);
        case 0x100E: return capture(op, false);
        case 0x90C8: return deviceReady();
        case 0x9206: return PtpResult::ok();
        case 0x9435: return PtpResult::ok();
        case 0x90C1: {
            std::lock_guard<std::mutex> g(nikonMutex_);
            // Counts the autofocus and, when a failure was armed, leaves kOutOfFocus for the next
            // device-ready poll; the operation itself still answers kOk.
            ++afCount_;
            if (failAf_) {
                failAf_ = false;
                readyAnswers_.push_back(kOutOfFocus);
            }
            return PtpResult::ok();
        }
        case 0x9204: return mfDrive(op);
        case 0x910C: {
            {
                std::lock_guard<std::mutex> g(nikonMutex_);
                // Without an open bulb the answer is kInvalidStatus and nothing is taken. The flag
                // is cleared and the lock released before takePicture, which locks nikonMutex_
                // itself; std::mutex is not recursive, so holding it would deadlock.
                if (!bulbOpen_) return PtpResult::withCode(kInvalidStatus);
                bulbOpen_ = false;
            }
            takePicture();
            return PtpResult::ok();
        }
        case 0x9201:
        case 0x9202: {
            bool on = op.code == 0x9201;
            {
                std::lock_guard<std::mutex> g(nikonMutex_);
                // Z bodies keep live view on whatever the host sends. The mirror property 0xD1A2
                // is updated after the lock is dropped, since setQuietly goes through the base.
                if (!isZ(options_.body)) liveView_ = on;
            }
            if (!isZ(options_.body)) setQuietly(0xD1A2, on ? 1 : 0);
            return PtpResult::ok();
        }
        case 0x9203: return frame(false);
        // On a non-Z body 0x9428 is refused with 0x2005, even when it is listed through
        // extraOperations.
        case 0x9428: return isZ(options_.body) ? frame(true) : PtpResult::withCode(0x2005);
        case 0x9205: {
            std::lock_guard<std::mutex> g(nikonMutex_);
            // Zoom coordinates are accepted only during live view; otherwise the answer is
            // kNotLiveView and the stored area stays as it was.
            if (!liveView_) return PtpResult::withCode(kNotLiveView);
            zoomX_ = param(0);
            zoomY_ = param(1);
            return PtpResult::ok();
        }
        case 0x920A: {
            std::lock_guard<std::mutex> g(nikonMutex_);
            // Recording can start only in live view, and 0x920B then fails with kInvalidStatus
            // unless recording is on.
            if (!liveView_) return PtpResult::withCode(kInvalidStatus);
            recording_ = true;
            return PtpResult::ok();
        }
        case 0x920B: {
            {
                std::lock_guard<std::mutex> g(nikonMutex_);
                if (!recording_) return PtpResult::withCode(kInvalidStatus);
                recording_ = false;
            }
            // Stopping adds a 4096-byte movie object filled with 0x4D and announces it. The object
            // is built after the lock is released, because addObject is a base call.
            SimObject movie;
            movie.format = 0x300D;
            movie.name = "DSC_MOV.MOV";
            movie.storage = kStorage;
            movie.bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(4096, 0x4D));
            uint32_t handle = addObject(movie, clockNow());
            queueNikonEvent(kObjectAdded, handle);
            return PtpResult::ok();
        }
        // Every code not handled above goes to PropertyCamera.
        default: return PropertyCamera::handleVendorOperation(op);
    }
}

void NikonCamera::shootOnCamera(int count) {
    // Each shot goes through takePicture, so each one queues its own object-added event and
    // records a focus position.
    for (int i = 0; i < count; ++i) takePicture();
}

void NikonCamera::holdEarlierPictures(int count) {
    // All pictures share one clock reading, which earlierPictureTime offsets per index. Each takes
    // the next file number, so after holding 3 on a fresh card the next shot is DSC_0004.JPG; none
    // of them queues an event.
    const int64_t now = clockNow();
    for (int i = 0; i < count; ++i) {
        uint32_t number;
        {
            std::lock_guard<std::mutex> g(nikonMutex_);
            number = fileNumber_++;
        }
        char name[16];
        std::snprintf(name, sizeof name, "DSC_%04u.JPG", number);
        // Seeds of their own, below the ones of this run's shots: a few images for the whole card.
        addJpegObject(options_.jpegSize, 1, name, kStorage, 0x4D000 + uint32_t(earlierPictureImage(i)),
                      earlierPictureTime(now, i));
    }
}

void NikonCamera::swapCard() {
    // Objects are removed before the lock is taken, since removeObject is a base call. Only the
    // file number restarts; shots_ and captured_ keep their history.
    for (uint32_t handle : handles()) removeObject(handle);
    std::lock_guard<std::mutex> g(nikonMutex_);
    fileNumber_ = 1;
}

uint32_t NikonCamera::exchangeNextFileNumber(uint32_t next) {
    std::lock_guard<std::mutex> g(nikonMutex_);
    // std::exchange stores next and returns the old value: after five pictures numbered from 1,
    // exchanging 100 returns 6, and the next picture is DSC_0100.JPG.
    return std::exchange(fileNumber_, next);
}

// Counts the shot in shots_ and captured_ as takePicture does, but queues no object-added event
// and passes no seed, leaving the image to addJpegObject's default.
uint32_t NikonCamera::shootUnannounced() {
    uint32_t number;
    {
        std::lock_guard<std::mutex> g(nikonMutex_);
        number = fileNumber_++;
    }
    char name[16];
    std::snprintf(name, sizeof name, "DSC_%04u.JPG", number);
    const uint32_t handle = addJpegObject(options_.jpegSize, 1, name, kStorage, std::nullopt, clockNow());
    std::lock_guard<std::mutex> g(nikonMutex_);
    ++shots_;
    captured_.push_back(handle);
    return handle;
}

// The file number is reserved under the lock, the lock is dropped for addJpegObject, and then it
// is retaken to record the shot. Queueing the event under that same lock means a poll never
// announces a handle that is not yet in captured_. File number 3 gives DSC_0003.JPG with seed
// 0x4E003.
uint32_t NikonCamera::takePicture() {
    uint32_t number;
    {
        std::lock_guard<std::mutex> g(nikonMutex_);
        number = fileNumber_++;
    }
    char name[16];
    std::snprintf(name, sizeof name, "DSC_%04u.JPG", number);
    // Each picture taken is a picture of its own (its file number seeds it), so that one saved under another's
    // name shows.
    const uint32_t handle = addJpegObject(options_.jpegSize, 1, name, kStorage, 0x4E000 + number, clockNow());
    std::lock_guard<std::mutex> g(nikonMutex_);
    ++shots_;
    shotFocus_.push_back(focus_);
    captured_.push_back(handle);
    queueLocked(kObjectAdded, handle);
    return handle;
}

PtpResult NikonCamera::capture(const PtpOperation& op, bool withAf) {
    // Bulb is read before the lock is taken, because value() goes through the base.
    bool bulb = value(0xD100) == 0xFFFFFFFF;
    {
        std::lock_guard<std::mutex> g(nikonMutex_);
        // Every request records its first parameter, 0 when absent, even when it is refused below.
        captureParams_.push_back(op.params.empty() ? 0 : op.params[0]);
        if (bufferFull_ > 0) {
            --bufferFull_;
            return PtpResult::withCode(kBufferFull);
        }
        // Autofocus runs only for 0x9207 whose first parameter is 0xFFFFFFFE. A failed focus
        // answers kOk now, takes no picture and leaves kOutOfFocus for the poll.
        bool autofocus = withAf && !op.params.empty() && op.params[0] == 0xFFFFFFFE;
        if (autofocus) ++afCount_;
        if (autofocus && failAf_) {
            failAf_ = false;
            readyAnswers_.push_back(kOutOfFocus);
            return PtpResult::ok();
        }
        // Answers are queued in poll order: with readyBusy_ at 2 and one buffer-after pending, the
        // polls return kBusy, kBusy, kBufferFull, then kOk, while the picture itself is taken at
        // once.
        for (int i = 0; i < readyBusy_; ++i) readyAnswers_.push_back(kBusy);
        if (bufferFullAfter_ > 0) {
            --bufferFullAfter_;
            readyAnswers_.push_back(kBufferFull);
        }
        // In bulb the shutter opens instead: kBulbBusy is queued and the picture waits for 0x910C.
        if (bulb) {
            bulbOpen_ = true;
            readyAnswers_.push_back(kBulbBusy);
            return PtpResult::ok();
        }
    }
    takePicture();
    return PtpResult::ok();
}

// Hands out queued answers first in, first out, one per poll; an empty queue means ready.
PtpResult NikonCamera::deviceReady() {
    std::lock_guard<std::mutex> g(nikonMutex_);
    if (readyAnswers_.empty()) return PtpResult::ok();
    uint16_t code = readyAnswers_.front();
    readyAnswers_.pop_front();
    return PtpResult::withCode(code);
}

void NikonCamera::busyFocusDrives(int count) {
    std::lock_guard<std::mutex> g(nikonMutex_);
    busyDrives_ = count;
}

std::vector<int64_t> NikonCamera::shotFocusPositions() const {
    std::lock_guard<std::mutex> g(nikonMutex_);
    return shotFocus_;
}

PtpResult NikonCamera::mfDrive(const PtpOperation& op) {
    // Needs a direction and a step count: a parameter 0 of 1 drives toward 0, and any other value
    // drives toward focusTravel.
    if (op.params.size() < 2) return PtpResult::withCode(0x201D);
    std::lock_guard<std::mutex> g(nikonMutex_);
    if (!liveView_) return PtpResult::withCode(kNotLiveView);
    // The checks run in order, live view first and armed busy drives second, so a busy count is
    // not spent outside live view.
    if (busyDrives_ > 0) {
        --busyDrives_;
        return PtpResult::withCode(0x2019);
    }
    int64_t steps = op.params[1];
    int64_t target = op.params[0] == 1 ? focus_ - steps : focus_ + steps;
    // Clamping to the travel queues kStepEnd: from 500 with a travel of 1000, 700 outward steps
    // aim at 1200, stop at 1000, and the next poll answers kStepEnd.
    int64_t clamped = std::clamp<int64_t>(target, 0, options_.focusTravel);
    focus_ = clamped;
    if (clamped != target) readyAnswers_.push_back(kStepEnd);
    return PtpResult::ok();
}

PtpResult NikonCamera::frame(bool extended) {
    uint32_t seed;
    {
        std::lock_guard<std::mutex> g(nikonMutex_);
        if (!liveView_) return PtpResult::withCode(kNotLiveView);
        // frameSeed_ counts every frame served. The JPEG cycles through seeds 100, 101 and 102,
        // while the frame header carries the full count.
        seed = frameSeed_++;
    }
    JpegRecipe recipe;
    recipe.size = 6 * 1024;
    recipe.width = 320;
    recipe.height = 212;
    recipe.make = "Nikon";
    recipe.model = nikonBodyModel(options_.body);
    recipe.seed = 100 + seed % 3;
    auto jpeg = jpegImage(recipe);
    NikonFrameFields f;
    f.frameWidth = options_.liveViewWidth;
    f.frameHeight = options_.liveViewHeight;
    f.orientation = 2;
    f.seed = seed;
    // 0x9428 always gets the extended form; 0x9203 picks the form by body, and the D850 and Z6
    // both fall to the length-prefixed form.
    NikonFrameForm form = extended                           ? NikonFrameForm::Extended
                          : options_.body == NikonBody::D90   ? NikonFrameForm::Fixed128
                          : options_.body == NikonBody::D7000 ? NikonFrameForm::Fixed384
                                                              : NikonFrameForm::LengthPrefixed;
    return PtpResult::withData(nikonFrameReply(form, f, jpeg->bytes));
}

// Every option except the body keeps its default.
std::shared_ptr<NikonCamera> makeNikonCamera(NikonBody body) {
    NikonCameraOptions o;
    o.body = body;
    return std::make_shared<NikonCamera>(o);
}

}  // namespace devicesim
