/*
 * Simulates a Sony body over PTP: a table of property descriptors built for each body model, and
 * vendor operations that read the properties, set them by value, or step them and press buttons.
 * Live-view frames are served through the standard object-info and object operations on one
 * reserved handle. State shared by the host's operation thread, tests and background picture
 * threads sits behind simMutex_. change() updates a property and queues an event record, which
 * pollEvents hands to the host. A button sequence or shootOnCamera starts a shot on its own
 * thread, which stores a JPEG on the card, queues an object-added record and sets 0xD215 back to
 * 0; waitForPictures, also run by the destructor, joins those threads.
 */
#include "devicesim/sony_camera.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "devicesim/canon_frames.h"
#include "devicesim/jpeg_factory.h"
#include "devicesim/sony_frames.h"
#include "devicesim/wire.h"

namespace devicesim {
namespace {

constexpr uint16_t kNotSupported = 0x2005, kBadParameter = 0x2006;
enum : uint16_t { kInt8 = 1, kUint8 = 2, kInt16 = 3, kUint16 = 4, kInt32 = 5, kUint32 = 6, kInt64 = 7, kUint64 = 8 };
constexpr uint16_t kText = 0xFFFF;

// Byte widths of the integer type codes 1 to 8. The text type and any other code give 0, so
// putValue writes nothing for them.
size_t typeBytes(uint16_t type) {
    static const size_t sizes[] = {0, 1, 1, 2, 2, 4, 4, 8, 8};
    return type <= 8 ? sizes[type] : 0;
}

// Little-endian and cut to the type's width: putValue(out, kUint16, 0x12345) writes 45 23.
void putValue(std::vector<uint8_t>& out, uint16_t type, uint64_t v) {
    for (size_t i = 0; i < typeBytes(type); ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The property and value of a host's set (0x9205, a value; 0x9207, a button's signed step); none without them.
std::optional<std::pair<uint16_t, int64_t>> sonySetAsked(const PtpOperation& op) {
    if ((op.code != 0x9205 && op.code != 0x9207) || op.params.empty() || !op.dataOut) return std::nullopt;
    const std::vector<uint8_t>& d = *op.dataOut;
    // A 0x9207 payload of exactly 2 bytes is read as 16 bits and anything else as 32. 0x9205 reads
    // 64 bits only for 8-byte data. The 0x9207 form is read signed, so a step of -1 stays
    // negative.
    const size_t size = op.code == 0x9207 ? (d.size() == 2 ? 2 : 4) : (d.size() == 8 ? 8 : 4);
    return std::make_pair(uint16_t(op.params[0]), setValueFromData(d, size, op.code == 0x9207));
}

void putText(std::vector<uint8_t>& out, const std::string& text) {
    // An empty string is a lone zero length byte with no terminator.
    if (text.empty()) {
        out.push_back(0);
        return;
    }
    // Otherwise the length byte counts the characters plus the terminating zero, and each char is
    // widened to a 16-bit unit: "1.0x" becomes the byte 5 followed by ten bytes.
    out.push_back(uint8_t(text.size() + 1));
    for (char c : text) wire::put16(out, uint8_t(c));
    wire::put16(out, 0);
}

// Shutter speeds written as the camera shows them: "30" seconds, "0.8" seconds, "1/250".
uint32_t shutterFromText(const std::string& t) {
    // Values are packed with the numerator in the high 16 bits and the denominator in the low 16;
    // bulb is 0.
    if (t == "bulb") return 0;
    // "1/250" gives 0x000100FA.
    if (t.rfind("1/", 0) == 0) return 1u << 16 | uint32_t(std::stoul(t.substr(2)));
    // Whole or decimal seconds are counted in tenths over 10: "0.8" gives 8/10 and "30" gives
    // 300/10. Adding 0.5 before truncating keeps a product like 7.9999 from becoming 7.
    return uint32_t(std::stod(t) * 10.0 + 0.5) << 16 | 10u;
}

std::vector<uint64_t> shutterList(bool to4000) {
    std::istringstream in(
        "bulb 30 25 20 15 13 10 8 6 5 4 3.2 2.5 2 1.6 1.3 1 0.8 0.6 0.5 0.4 0.3 1/4 1/5 1/6 1/8 1/10 1/13 1/15 "
        "1/20 1/25 1/30 1/40 1/50 1/60 1/80 1/100 1/125 1/160 1/200 1/250 1/320 1/400 1/500 1/640 1/800 1/1000 "
        "1/1250 1/1600 1/2000 1/2500 1/3200 1/4000 1/5000 1/6400 1/8000");
    std::vector<uint64_t> out;
    for (std::string t; in >> t;) {
        out.push_back(shutterFromText(t));
        // With to4000 the list stops after 1/4000, which is included; otherwise it runs to 1/8000.
        if (to4000 && t == "1/4000") break;
    }
    return out;
}

// ISO in thirds of a stop from `lowest`, `count` numbers, then AUTO.
std::vector<uint64_t> isoList(uint32_t lowest, size_t count) {
    static const uint32_t thirds[] = {64, 80, 100, 125, 160, 200, 250, 320, 400, 500, 640, 800,
                                      1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800,
                                      16000, 20000, 25600, 32000, 40000, 51200, 64000, 80000, 102400, 128000,
                                      160000, 204800};
    std::vector<uint64_t> out;
    // A lowest value of 50 puts 50 ahead of the table, and it counts toward `count`.
    if (lowest == 50) out.push_back(50);
    for (uint32_t iso : thirds)
        if (iso >= lowest && out.size() < count) out.push_back(iso);
    // With the AUTO entry the list holds count + 1 values when the table has enough.
    out.push_back(0xFFFFFF);
    return out;
}

std::vector<uint64_t> apertureList() {
    return {280, 320, 350, 400, 450, 500, 560, 630, 710, 800, 900, 1000, 1100, 1300, 1400, 1600, 1800, 2000, 2200};
}

// These are the codes writeControl's button path accepts. 0xD2D1 and 0xD2D2 are built as
// properties too, but they are handled before that check.
bool isButton(uint16_t code) {
    return code == 0xD2C1 || code == 0xD2C2 || code == 0xD2C8 || code == 0xD2CB || (code >= 0xD2CD && code <= 0xD2D0);
}
}  // namespace

std::string sonyBodyModel(SonyBody body) {
    switch (body) {
        case SonyBody::A7M3: return "ILCE-7M3";
        case SonyBody::A7RM4: return "ILCE-7RM4";
        case SonyBody::A6300: return "ILCE-6300";
    }
    return {};
}

std::optional<SonyBody> sonyBodyNamed(const std::string& name) {
    if (name == "a7m3") return SonyBody::A7M3;
    if (name == "a7rm4") return SonyBody::A7RM4;
    if (name == "a6300") return SonyBody::A6300;
    return std::nullopt;
}

// Joins the picture threads before the members go away, since each thread captures this.
SonyCamera::~SonyCamera() { waitForPictures(); }

void SonyCamera::waitForPictures() {
    std::vector<std::thread> fetches;
    {
        std::lock_guard<std::mutex> lock(simMutex_);
        // The list is swapped out under the lock and the threads are joined outside it, because
        // takePicture locks simMutex_ itself. Threads started during the join stay in fetches_ for
        // a later call.
        fetches.swap(fetches_);
    }
    for (std::thread& t : fetches) t.join();
}

void SonyCamera::shootOnCamera(int count) {
    std::lock_guard<std::mutex> lock(simMutex_);
    for (int i = 0; i < count; ++i) {
        const int number = ++shots_;
        change(0xD215, 1);
        // Each shot captures its number, file number, card and the current time, so a later
        // setCard or clock change cannot reach a picture already started.
        fetches_.emplace_back([this, number, file = nextFileNumber_++, card = options_.card, takenAt = clockNow()] {
            takePicture(number, file, card, takenAt);
        });
    }
}

bool SonyCamera::holdEarlierPictures(int count) {
    const std::shared_ptr<SdCard> card = this->card();
    if (!card) return false;
    JpegRecipe r;
    r.size = options_.jpegSize;
    r.make = "Sony";
    r.model = sonyBodyModel(options_.body);
    r.seed = 0x5E000;  // apart from the seeds of this run's shots
    // The name callback draws from the same file counter as the shots, so later shots are numbered
    // after the earlier pictures.
    return card->addEarlierPictures(count, r, clockNow(), [this](int) {
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05u.JPG", nextFileNumber_++);
        return std::string(name);
    });
}

SonyCamera::SonyCamera(SonyCameraOptions options) : options_(std::move(options)) {
    GenericCameraConfig c;
    c.manufacturer = "Sony Corporation";
    c.model = sonyBodyModel(options_.body);
    c.vendorExtensionId = 0x11;
    c.vendorExtensionDesc = "Sony PTP Extensions";
    c.operations = GenericCameraConfig::defaultOperations();
    // Adds the four vendor operations that handleVendorOperation answers to the advertised set.
    for (uint16_t op : {0x9204, 0x9205, 0x9207, 0x9209}) c.operations.push_back(op);
    setConfig(c);
    // A camera starts with its own card object unless one is given.
    if (!options_.card) options_.card = std::make_shared<SdCard>();
    build();
}

void SonyCamera::add(SonySimProperty p) {
    // order_ records each add, so the all-properties reply lists the properties in build order.
    order_.push_back(p.code);
    props_[p.code] = std::move(p);
}

void SonyCamera::build() {
    const bool x = options_.body == SonyBody::A7RM4;
    const bool older = options_.body == SonyBody::A6300;
    // A property with a list gets form 2 and one without gets form 0. The state defaults to 1; the
    // 2 passed for some properties makes change() send 0 as its record's flag.
    auto prop = [](uint16_t code, uint16_t type, uint64_t value, std::vector<uint64_t> list = {}, uint8_t state = 1) {
        SonySimProperty p;
        p.code = code;
        p.type = type;
        p.value = value;
        p.state = state;
        p.list = std::move(list);
        p.form = p.list.empty() ? 0 : 2;
        return p;
    };
    // The A7RM4 gets 0xD253 and 0xD252 in place of 0x5004, and the A6300's 0x5004 list lacks 0x12.
    if (x) {
        add(prop(0xD253, kUint8, 3, {1, 2, 3}));
        add(prop(0xD252, kUint8, 2, {1, 2, 3}));
    } else {
        add(prop(0x5004, kUint8, 3, older ? std::vector<uint64_t>{2, 3, 4, 0x10, 0x13}
                                          : std::vector<uint64_t>{2, 3, 4, 0x10, 0x12, 0x13}));
    }
    add(prop(0xD203, kUint8, 1, {1, 2, 3}));
    add(prop(0x5005, kUint16, 2, {2, 4, 0x8011, 0x8010, 6, 7}));
    add(prop(0x5007, kUint16, 560, apertureList()));
    add(prop(0x500A, kUint16, 2, {1, 2, 0x8004, 0x8005}));
    {
        SonySimProperty p = prop(0x500E, kUint16, 1, {1, 2, 3, 4, 0x8000, 0x8001, 7, 0x8011, 0x8012, 0x8013, 0x8014, 0x8015},
                                 older ? 2 : 1);
        // On the A6300, 0x500E has state 2 and two extra words before its list's count in the
        // descriptor.
        if (older) p.hiddenCountWords = 2;
        add(p);
    }
    {
        std::vector<uint64_t> ev;
        for (int v : {-3000, -2700, -2300, -2000, -1700, -1300, -1000, -700, -300, 0, 300, 700, 1000, 1300, 1700, 2000,
                      2300, 2700, 3000})
            ev.push_back(uint16_t(int16_t(v)));
        add(prop(0x5010, kInt16, 0, ev));
    }
    add(prop(0x5013, kUint32, 1, {1, 2, 0x8012, 0x8005, 0x8311, 0x8337}));
    // Starts at 1/125; the A6300's list ends at 1/4000.
    add(prop(0xD20D, kUint32, 1u << 16 | 125u, shutterList(older)));
    add(prop(0xD21E, kUint32, 400, older ? isoList(100, 28) : isoList(50, 35)));
    add(prop(0xD213, kUint8, 1, {}, 2));
    add(prop(0xD215, kUint8, 0, {}, 2));
    add(prop(0xD218, kUint8, 80, {}, 2));
    add(prop(0xD21D, kUint8, 0, {}, 2));
    add(prop(0xD22C, kUint16, 0x101, {1, 2, 3, 0x101, 0x102, 0x103}));
    add(prop(0xD232, kUint32, 0x014000F0, {}));
    {
        SonySimProperty t = prop(0xD20F, kUint16, 5500);
        // The only range-form property: 2500 to 9900 in steps of 100, starting at 5500.
        t.form = 1;
        t.rangeMin = 2500;
        t.rangeMax = 9900;
        t.rangeStep = 100;
        add(t);
    }
    if (x) {
        add(prop(0xD254, kUint64, 1, {1, 5, 100, 200}));
        add(prop(0xD24C, kUint16, 500));
        // A text property: descriptors and the 0x9204 read carry its string, not its numeric
        // value.
        SonySimProperty bar = prop(0xD25D, kText, 0, {}, 2);
        bar.text = "1.0x";
        add(bar);
    } else {
        add(prop(0xD22F, kUint8, 0, {}, 2));
    }
    // Each button is also a property, with value 1 and no list (form 0), so it appears in the
    // descriptors.
    for (uint16_t b : {0xD2C1, 0xD2C2, 0xD2C8, 0xD2CB, 0xD2CD, 0xD2CE, 0xD2CF, 0xD2D0, 0xD2D1})
        add(prop(b, kUint16, 1, {}));
    // 0xD2D2 is absent only on the A6300, where writeControl answers it with kNotSupported.
    if (!older) add(prop(0xD2D2, kUint16, 1, {}));
}

std::vector<uint8_t> SonyCamera::descriptor(const SonySimProperty& p) const {
    // The layout is code, type, a fixed 1, the state, the value twice, then the form byte and its
    // data.
    std::vector<uint8_t> out;
    wire::put16(out, p.code);
    wire::put16(out, p.type);
    wire::put8(out, 1);
    wire::put8(out, p.state);
    if (p.type == kText) {
        putText(out, p.text);
        putText(out, p.text);
    } else {
        putValue(out, p.type, p.value);
        putValue(out, p.type, p.value);
    }
    wire::put8(out, p.form);
    if (p.form == 1) {
        putValue(out, p.type, uint64_t(p.rangeMin));
        putValue(out, p.type, uint64_t(p.rangeMax));
        putValue(out, p.type, uint64_t(p.rangeStep));
    } else if (p.form == 2) {
        // The hidden words are 0 for the first and 3 for any after it, and they come before the
        // count.
        for (int i = 0; i < p.hiddenCountWords; ++i) wire::put16(out, uint16_t(i == 0 ? 0 : 3));
        wire::put16(out, uint16_t(p.list.size()));
        for (uint64_t v : p.list) putValue(out, p.type, v);
        // Only the A7RM4's descriptors carry a second list after the first.
        if (options_.body == SonyBody::A7RM4) {
            // The settable values: here the same list again.
            wire::put16(out, uint16_t(p.list.size()));
            for (uint64_t v : p.list) putValue(out, p.type, v);
        }
    }
    return out;
}

std::vector<uint8_t> SonyCamera::allPropertiesReply() const {
    std::lock_guard<std::mutex> lock(simMutex_);
    std::vector<uint8_t> out;
    // The reply is the property count, a zero 32-bit word, then each descriptor. props_.at finds
    // every code, because add() fills order_ and props_ together.
    wire::put32(out, uint32_t(order_.size()));
    wire::put32(out, 0);
    for (uint16_t code : order_) wire::putBytes(out, descriptor(props_.at(code)));
    return out;
}

// Hands every queued event record to the host at once.
std::vector<uint8_t> SonyCamera::pollEvents(uint8_t) { return records_.takeAll(); }

bool SonyCamera::pollAnnouncesObject(const std::vector<uint8_t>& events) const {
    return recordsAnnounceObject(events);
}

void SonyCamera::queueRecord(const std::vector<uint8_t>& record) { records_.push(record); }

void SonyCamera::setCard(std::shared_ptr<SdCard> card) {
    std::lock_guard<std::mutex> lock(simMutex_);
    options_.card = std::move(card);
}
std::shared_ptr<SdCard> SonyCamera::card() const {
    std::lock_guard<std::mutex> lock(simMutex_);
    return options_.card;
}

std::optional<SonySimProperty> SonyCamera::property(uint16_t code) const {
    std::lock_guard<std::mutex> lock(simMutex_);
    auto it = props_.find(code);
    if (it == props_.end()) return std::nullopt;
    return it->second;
}

uint64_t SonyCamera::propertyValue(uint16_t code) const {
    auto p = property(code);
    return p ? p->value : 0;
}

// The caller holds simMutex_, as setPropertyValue, setControl, writeControl, shootOnCamera and
// takePicture do. Unknown codes produce no record, and the record carries only the low 32 bits of
// the value.
void SonyCamera::change(uint16_t code, uint64_t value) {
    auto it = props_.find(code);
    if (it == props_.end()) return;
    it->second.value = value;
    records_.push(propertyChangedRecord(code, uint32_t(value), it->second.state == 1 ? 1 : 0));
}

void SonyCamera::setPropertyValue(uint16_t code, uint64_t value) {
    std::lock_guard<std::mutex> lock(simMutex_);
    change(code, value);
}

// Queues a change record for code 0x12345678, which no property has.
void SonyCamera::requestReloadAll() { records_.push(propertyChangedRecord(0x12345678, 0, 1)); }

// 0x9209 then answers with deviceAnswersAlone and no data for that many asks, and after that gives
// the full reply again.
void SonyCamera::answerAllPropertiesWithoutData(int times) {
    std::lock_guard<std::mutex> lock(simMutex_);
    allPropertiesWithoutData_ = times;
}

// Only the next press (value 2) of that button fails with `code`. The entry is removed once used,
// and releases pass through.
void SonyCamera::failNextPress(uint16_t button, uint16_t code) {
    std::lock_guard<std::mutex> lock(simMutex_);
    failPress_[button] = code;
}
std::vector<SonyControlWrite> SonyCamera::controlWrites() const {
    std::lock_guard<std::mutex> lock(simMutex_);
    return writes_;
}
bool SonyCamera::buttonDown(uint16_t button) const {
    std::lock_guard<std::mutex> lock(simMutex_);
    auto it = down_.find(button);
    return it != down_.end() && it->second;
}
int SonyCamera::shots() const {
    std::lock_guard<std::mutex> lock(simMutex_);
    return shots_;
}
std::vector<std::string> SonyCamera::pictures() const {
    std::lock_guard<std::mutex> lock(simMutex_);
    return pictures_;
}
// Reads 0xD21D, which a press or release of 0xD2C8 sets to 1 or 0.
bool SonyCamera::recording() const { return propertyValue(0xD21D) == 1; }
int SonyCamera::liveViewFrames() const {
    std::lock_guard<std::mutex> lock(simMutex_);
    return frames_;
}
std::vector<uint8_t> SonyCamera::lastLiveViewJpeg() const {
    std::lock_guard<std::mutex> lock(simMutex_);
    return lastJpeg_;
}

std::optional<PtpResult> SonyCamera::handleVendorOperation(const PtpOperation& op) {
    // A missing first parameter reads as 0.
    const uint32_t p0 = op.params.empty() ? 0 : op.params[0];
    switch (op.code) {
        case 0x9209: {
            {
                std::lock_guard<std::mutex> lock(simMutex_);
                if (allPropertiesWithoutData_ > 0) {
                    --allPropertiesWithoutData_;
                    PtpResult r;
                    r.deviceAnswersAlone = true;
                    return r;
                }
            }
            // Built after the lock is released, because allPropertiesReply takes simMutex_ itself.
            return PtpResult::withData(allPropertiesReply());
        }
        case 0x9204: {
            std::lock_guard<std::mutex> lock(simMutex_);
            auto it = props_.find(uint16_t(p0));
            // Returns one property's current value in its type's encoding; unknown codes get
            // kBadParameter.
            if (it == props_.end()) return PtpResult::withCode(kBadParameter);
            std::vector<uint8_t> out;
            if (it->second.type == kText)
                putText(out, it->second.text);
            else
                putValue(out, it->second.type, it->second.value);
            return PtpResult::withData(out);
        }
        case 0x9205:
        case 0x9207: {
            // Noted before the body's own checks; a refusal armed for it answers instead.
            if (const std::optional<std::pair<uint16_t, int64_t>> asked = sonySetAsked(op)) {
                if (std::optional<uint16_t> refused = setLog_.note(asked->first, asked->second))
                    return PtpResult::withCode(*refused);
            }
            // 0x9205 sets a value, while 0x9207 steps a property or presses a button. Whatever the
            // body answers is reported to setLog_.
            PtpResult r = op.code == 0x9205 ? setControl(op) : writeControl(op);
            setLog_.answered(r.code);
            return r;
        }
        case 0x1008:
            // Object info and object data are taken over only for the live-view handle; returning
            // none leaves other handles to the caller.
            if (p0 != kLiveViewHandle) return std::nullopt;
            {
                SimObject o;
                o.handle = kLiveViewHandle;
                o.name = "LiveView.JPG";
                return PtpResult::withData(objectInfoDataset(o, false));
            }
        case 0x1009:
            if (p0 != kLiveViewHandle) return std::nullopt;
            return liveViewFrame();
        default: return std::nullopt;
    }
}

PtpResult SonyCamera::setControl(const PtpOperation& op) {
    if (op.params.empty() || !op.dataOut) return PtpResult::withCode(kBadParameter);
    const uint16_t code = uint16_t(op.params[0]);
    const std::vector<uint8_t>& d = *op.dataOut;
    // Values arrive as 4 or 8 bytes, and 0xD254 needs exactly 8.
    if (d.size() != 4 && d.size() != 8) return PtpResult::withCode(kBadParameter);
    std::lock_guard<std::mutex> lock(simMutex_);
    auto it = props_.find(code);
    if (it == props_.end()) return PtpResult::withCode(kNotSupported);
    SonySimProperty& p = it->second;
    const bool x = options_.body == SonyBody::A7RM4;
    // On the other bodies, 0x5007, 0xD20D and 0xD21E cannot be set by value; writeControl steps
    // them instead.
    if (!x && (code == 0x5007 || code == 0xD20D || code == 0xD21E)) return PtpResult::withCode(kBadParameter);
    if (code == 0xD254) {
        if (d.size() != 8) return PtpResult::withCode(kBadParameter);
        const uint32_t first = wire::get32(d.data()), second = wire::get32(d.data() + 4);
        // 0xFFFFFFFF first: a zoom scale; otherwise the zoomed area's position (kept in the high half).
        change(code, first == 0xFFFFFFFF ? (p.value & 0xFFFFFFFF00000000ull) | second
                                         : (uint64_t(first) << 32) | (p.value & 0xFFFFFFFF));
        return PtpResult::ok();
    }
    const uint64_t v = d.size() == 8 ? wire::get64(d.data()) : wire::get32(d.data());
    // A 4-byte value is read as 32 bits whatever the property's width. An enumerated property then
    // needs that exact value in its list, so 0x5007 takes only listed entries.
    if (p.form == 2 && std::find(p.list.begin(), p.list.end(), v) == p.list.end())
        return PtpResult::withCode(kBadParameter);
    // A range property is checked against its bounds as signed numbers; the step is not checked.
    if (p.form == 1 && (int64_t(v) < p.rangeMin || int64_t(v) > p.rangeMax)) return PtpResult::withCode(kBadParameter);
    change(code, v);
    return PtpResult::ok();
}

PtpResult SonyCamera::writeControl(const PtpOperation& op) {
    if (op.params.empty() || !op.dataOut) return PtpResult::withCode(kBadParameter);
    const uint16_t code = uint16_t(op.params[0]);
    const std::vector<uint8_t>& d = *op.dataOut;
    if (d.size() != 2 && d.size() != 4) return PtpResult::withCode(kBadParameter);
    // Steps arrive as a signed 16- or 32-bit number, so two bytes of 0xFFFF mean -1.
    const int32_t value = d.size() == 2 ? int16_t(wire::get16(d.data())) : int32_t(wire::get32(d.data()));
    bool shoot = false;
    {
        std::lock_guard<std::mutex> lock(simMutex_);
        // Every write of a valid size is logged for controlWrites, including those refused below.
        writes_.push_back({code, value});
        const bool x = options_.body == SonyBody::A7RM4;
        // Exposure compensation steps by notches on every body (the stepper of the property buttons).
        const bool compensation = code == 0x5010 && props_.count(code);
        if (compensation || code == 0x5007 || code == 0xD20D || code == 0xD21E) {
            // On the A7RM4 only exposure compensation steps; its other three properties are set by
            // value.
            if (x && !compensation) return PtpResult::withCode(kNotSupported);
            SonySimProperty& p = props_.at(code);
            auto at = std::find(p.list.begin(), p.list.end(), p.value);
            long i = at == p.list.end() ? 0 : long(at - p.list.begin());
            // A step moves through the list and stops at its ends: from 1/125 a step of +3 gives
            // 1/250, and a value not in the list counts as index 0.
            i = std::clamp<long>(i + value, 0, long(p.list.size()) - 1);
            change(code, p.list[size_t(i)]);
            return PtpResult::ok();
        }
        // 0xD2DC is accepted on the A7RM4 with no effect and refused on the other bodies.
        if (code == 0xD2DC) return x ? PtpResult::ok() : PtpResult::withCode(kNotSupported);
        if (!props_.count(code)) return PtpResult::withCode(kNotSupported);
        if (code == 0xD2D1) {
            // Adds the step to 0xD24C, which only the A7RM4 has, wrapping at 16 bits: 500 with -1
            // gives 499.
            if (props_.count(0xD24C)) change(0xD24C, uint16_t(int(props_[0xD24C].value) + value));
            return PtpResult::ok();
        }
        if (code == 0xD2D2) {
            // A toggle: a value other than the last one written switches between manual and automatic focus.
            if (value != 1 && value != 2) return PtpResult::withCode(kBadParameter);
            SonySimProperty& toggle = props_[0xD2D2];
            // Writing the same value again does nothing, so two writes of 2 in a row switch only
            // once.
            if (uint64_t(value) == toggle.value) return PtpResult::ok();
            toggle.value = uint64_t(value);
            const uint64_t mode = props_[0x500A].value;
            // Leaving a mode other than 1 remembers it in autoFocusMode_, and the next switch
            // restores it: 0x500A at 2 goes to 1, then back to 2.
            if (mode != 1) autoFocusMode_ = mode;
            change(0x500A, mode == 1 ? autoFocusMode_ : 1);
            return PtpResult::ok();
        }
        // Buttons take 1 for a release and 2 for a press; any other value is refused.
        if (!isButton(code) || (value != 1 && value != 2)) return PtpResult::withCode(kBadParameter);
        const bool press = value == 2;
        if (press) {
            auto f = failPress_.find(code);
            // An armed failure answers the press before the button's state changes.
            if (f != failPress_.end()) {
                uint16_t rc = f->second;
                failPress_.erase(f);
                return PtpResult::withCode(rc);
            }
        }
        const bool wasDown = down_[code];
        down_[code] = press;
        if (code == 0xD2C1) change(0xD213, press ? 2 : 1);
        // A shot starts only on the edge where 0xD2C2 goes down while 0xD2C1 is held; a repeated
        // press while it is still down does not shoot again.
        if (code == 0xD2C2 && press && !wasDown) shoot = down_[0xD2C1];
        // Only a change of state sets 0xD21D.
        if (code == 0xD2C8 && press != wasDown) change(0xD21D, press ? 1 : 0);
        if (code == 0xD2CB && press && props_.count(0xD22F)) {
            uint64_t z = props_[0xD22F].value;
            // Each press cycles 0xD22F through 0, 50 and 100; any other value goes back to 0.
            change(0xD22F, z == 0 ? 50 : z == 50 ? 100 : 0);
        }
    }
    // Queued under a second lock once the press has been handled; the shot's thread takes
    // simMutex_ itself only after writing to the card.
    if (shoot) {
        // The press is answered at once; the picture reaches the card when it is written, as on a real body.
        std::lock_guard<std::mutex> lock(simMutex_);
        const int number = ++shots_;
        change(0xD215, 1);
        fetches_.emplace_back([this, number, file = nextFileNumber_++, card = options_.card, takenAt = clockNow()] {
            takePicture(number, file, card, takenAt);
        });
    }
    return PtpResult::ok();
}

// Atomically sets the next file number and returns the one the next picture would have used.
uint32_t SonyCamera::exchangeNextFileNumber(uint32_t next) { return nextFileNumber_.exchange(next); }

void SonyCamera::takePicture(int shot, uint32_t fileNumber, std::shared_ptr<SdCard> card, int64_t takenAt) {
    JpegRecipe r;
    r.size = options_.jpegSize;
    r.make = "Sony";
    r.model = sonyBodyModel(options_.body);
    // The seed is the shot number, so successive shots differ.
    r.seed = uint32_t(shot);
    auto image = jpegImage(r);
    char name[32];
    // File numbers wrap at five digits: 123456 gives DSC23456.JPG.
    std::snprintf(name, sizeof name, "DSC%05u.JPG", fileNumber % 100000);
    const FileBytes bytes = jpegFile(image, takenAt);
    // The device fetches the picture to its card, then tells the host.
    const bool stored = card && card->addFile(name, bytes, image->thumbnail, 1);
    std::lock_guard<std::mutex> lock(simMutex_);
    if (stored) {
        pictures_.push_back(name);
        // The record's size is the stored byte count cut to 32 bits.
        records_.push(objectAddedRecord(uint32_t(bytes.size()), name));
    }
    // 0xD215 goes back to 0 whether or not the card took the picture.
    change(0xD215, 0);
}

PtpResult SonyCamera::liveViewFrame() {
    std::vector<uint8_t> jpeg;
    uint32_t seed;
    uint32_t location;
    bool late;
    {
        // Only the counters and settings are read under the lock; the JPEG is built and wrapped
        // without it.
        std::lock_guard<std::mutex> lock(simMutex_);
        seed = uint32_t(frames_++);
        // The low 32 bits of 0xD232 are passed to the frame as its location.
        location = uint32_t(props_[0xD232].value);
        late = options_.focusBlockLate;
    }
    JpegRecipe r;
    r.size = 24 * 1024;
    r.width = 640;
    r.height = 424;
    r.seed = 7 + seed % 4;  // the picture moves from frame to frame, through four that the cache keeps
    jpeg = canonBareJpeg(jpegImage(r)->bytes);
    std::vector<uint8_t> out = sonyStandInLiveViewFrame(this, jpeg, location, late);
    std::lock_guard<std::mutex> lock(simMutex_);
    // The bare JPEG, not the wrapped frame, is kept for lastLiveViewJpeg.
    lastJpeg_ = jpeg;
    return PtpResult::withData(out);
}

std::shared_ptr<SonyCamera> makeSonyCamera(SonyBody body) {
    SonyCameraOptions o;
    // Apart from the body, the options keep their defaults, and the constructor supplies the card.
    o.body = body;
    return std::make_shared<SonyCamera>(o);
}

std::optional<std::string> SonyCamera::describeSet(const PtpOperation& op) const {
    // Describes only the two set operations, and only when they carry a parameter and data.
    const std::optional<std::pair<uint16_t, int64_t>> asked = sonySetAsked(op);
    if (!asked) return std::nullopt;
    return setDescription(asked->first, asked->second);
}

}  // namespace devicesim
