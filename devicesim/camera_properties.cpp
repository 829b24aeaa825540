/*
 * Encodes simulated device properties in the PTP wire forms (little-endian values, length-prefixed
 * UTF-16 strings, property descriptions) and answers the standard get-description, get-value and
 * set-value operations for a GenericCamera. PropertyCamera keeps its properties in a map under
 * propsMutex_; sets can be applied at once or held as pending until enough value reads have
 * passed, and can queue a property-changed record. Event records go to events_ only after the lock
 * is released, and pollEvents hands all of them out at once. A DateTime property added with
 * addClockProperty is read from the body clock on every read.
 */
#include "devicesim/camera_properties.h"

#include <algorithm>

#include "devicesim/body_clock.h"
#include "devicesim/property_set_log.h"

namespace devicesim {
namespace {
// Standard PTP operation codes, response codes and the DateTime property code.
constexpr uint16_t kGetDevicePropDesc = 0x1014;
constexpr uint16_t kGetDevicePropValue = 0x1015;
constexpr uint16_t kSetDevicePropValue = 0x1016;
constexpr uint16_t kRcPropNotSupported = 0x200A;
constexpr uint16_t kRcAccessDenied = 0x200F;
constexpr uint16_t kRcInvalidValue = 0x201C;
constexpr uint16_t kRcInvalidParameter = 0x201D;
constexpr uint16_t kDateTime = 0x5011;

// Decides whether readValue sign-extends a value narrower than 64 bits.
bool isSigned(uint16_t t) { return t == kSimInt8 || t == kSimInt16 || t == kSimInt32 || t == kSimInt64; }

// Writes the low simValueSize(type) bytes of `v`, least significant first: an Int16 holding -2
// gives FE FF; a string or unknown type writes nothing.
void putValue(std::vector<uint8_t>& out, uint16_t type, int64_t v) {
    size_t n = simValueSize(type);
    auto u = static_cast<uint64_t>(v);
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// PTP string: a count of UTF-16 units that includes the terminator, each character as its byte
// followed by 0, then a 0 0 terminator; "AB" gives 03 41 00 42 00 00 00. At most 254 characters
// keep the count within one byte, and an empty string is a single 0.
void putString(std::vector<uint8_t>& out, const std::string& s) {
    if (s.empty()) {
        out.push_back(0);
        return;
    }
    size_t n = std::min<size_t>(s.size(), 254);
    out.push_back(static_cast<uint8_t>(n + 1));  // the terminator counts
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(s[i]));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
}

// Reads the first simValueSize(type) bytes, least significant first, and ignores any bytes after
// them; a type without a fixed size or data that is too short gives nothing.
std::optional<int64_t> readValue(uint16_t type, const std::vector<uint8_t>& d) {
    size_t n = simValueSize(type);
    if (n == 0 || d.size() < n) return std::nullopt;
    uint64_t u = 0;
    for (size_t i = 0; i < n; ++i) u |= static_cast<uint64_t>(d[i]) << (8 * i);
    // An Int8 byte FF has bit 7 set, so the bits above bit 7 are filled with ones and the result
    // is -1.
    if (isSigned(type) && n < 8 && (u >> (8 * n - 1)) & 1) u |= ~0ull << (8 * n);  // sign-extend
    return static_cast<int64_t>(u);
}

// The count includes the terminator, so 1 + 2n bytes must be present; reading stops at the first
// zero unit and keeps only the low byte of each unit. A count of 0 is the empty string.
std::optional<std::string> readString(const std::vector<uint8_t>& d) {
    if (d.empty()) return std::nullopt;
    size_t n = d[0];
    if (n == 0) return std::string();
    if (d.size() < 1 + 2 * n) return std::nullopt;
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(d[1 + 2 * i]);
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}
}  // namespace

// 0 for strings and every other type, which makes putValue write nothing and readValue fail.
size_t simValueSize(uint16_t t) {
    switch (t) {
        case kSimInt8:
        case kSimUint8: return 1;
        case kSimInt16:
        case kSimUint16: return 2;
        case kSimInt32:
        case kSimUint32: return 4;
        case kSimInt64:
        case kSimUint64: return 8;
        default: return 0;
    }
}

// The factory default is the range's minimum, whatever `current` is.
SimProperty SimProperty::range(uint16_t code, uint16_t type, int64_t min, int64_t max, int64_t step, int64_t current) {
    SimProperty p;
    p.code = code;
    p.dataType = type;
    p.form = Range;
    p.rangeMin = min;
    p.rangeMax = max;
    p.rangeStep = step;
    p.factoryDefault = min;
    p.current = current;
    return p;
}

// The factory default is the first allowed value, or 0 when there are none.
SimProperty SimProperty::enumeration(uint16_t code, uint16_t type, std::vector<int64_t> values, int64_t current) {
    SimProperty p;
    p.code = code;
    p.dataType = type;
    p.form = Enumeration;
    p.factoryDefault = values.empty() ? 0 : values.front();
    p.values = std::move(values);
    p.current = current;
    return p;
}

SimProperty SimProperty::textEnumeration(uint16_t code, std::vector<std::string> texts, std::string current) {
    SimProperty p;
    p.code = code;
    p.dataType = kSimString;
    p.form = Enumeration;
    p.factoryText = texts.empty() ? std::string() : texts.front();
    p.texts = std::move(texts);
    p.currentText = std::move(current);
    return p;
}

bool SimProperty::allows(int64_t v) const {
    switch (form) {
        case Range:
            if (v < rangeMin || v > rangeMax) return false;
            return rangeStep == 0 ? v == rangeMin : (v - rangeMin) % rangeStep == 0;
        case Enumeration: return std::find(values.begin(), values.end(), v) != values.end();
        default: return true;
    }
}

// Only the Enumeration form restricts text; any other form accepts every string.
bool SimProperty::allowsText(const std::string& text) const {
    return form != Enumeration || std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Layout: 16-bit code, 16-bit type, the getSet byte, factory and current values (or strings), the
// form byte, then either min, max and step or a 16-bit count and that many values.
std::vector<uint8_t> encodePropertyDesc(const SimProperty& p) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(p.code));
    out.push_back(static_cast<uint8_t>(p.code >> 8));
    out.push_back(static_cast<uint8_t>(p.dataType));
    out.push_back(static_cast<uint8_t>(p.dataType >> 8));
    out.push_back(p.getSet);
    bool text = p.dataType == kSimString;
    if (text) {
        putString(out, p.factoryText);
        putString(out, p.currentText);
    } else {
        putValue(out, p.dataType, p.factoryDefault);
        putValue(out, p.dataType, p.current);
    }
    out.push_back(static_cast<uint8_t>(p.form));
    if (p.form == SimProperty::Range) {
        putValue(out, p.dataType, p.rangeMin);
        putValue(out, p.dataType, p.rangeMax);
        putValue(out, p.dataType, p.rangeStep);
    } else if (p.form == SimProperty::Enumeration) {
        size_t n = text ? p.texts.size() : p.values.size();
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        for (size_t i = 0; i < n; ++i) {
            if (text) putString(out, p.texts[i]);
            else putValue(out, p.dataType, p.values[i]);
        }
    }
    return out;
}

std::vector<uint8_t> encodePropertyValue(const SimProperty& p) {
    std::vector<uint8_t> out;
    if (p.dataType == kSimString) putString(out, p.currentText);
    else putValue(out, p.dataType, p.current);
    return out;
}

// The three property operations are added to the configuration before the base camera is built
// from it, each only when it is missing.
PropertyCamera::PropertyCamera(GenericCameraConfig config) : GenericCamera([&] {
    for (uint16_t op : {kGetDevicePropDesc, kGetDevicePropValue, kSetDevicePropValue})
        if (std::find(config.operations.begin(), config.operations.end(), op) == config.operations.end())
            config.operations.push_back(op);
    return config;
}()) {}

// Adding a property under an existing code replaces it; a DateTime added here turns the clock
// reading off. The lock is released before the configuration is read and updated, and the code
// joins the property list only once.
void PropertyCamera::addProperty(const SimProperty& p) {
    {
        std::lock_guard<std::mutex> lock(propsMutex_);
        props_[p.code] = p;
        if (p.code == kDateTime) clockProperty_ = false;  // a DateTime of the caller's own
    }
    GenericCameraConfig c = config();
    if (std::find(c.properties.begin(), c.properties.end(), p.code) == c.properties.end()) {
        c.properties.push_back(p.code);
        setConfig(c);
    }
}

// Read-only DateTime; the flag is set after addProperty because addProperty clears it for any
// DateTime.
void PropertyCamera::addClockProperty() {
    SimProperty p;
    p.code = kDateTime;
    p.dataType = kSimString;
    p.getSet = 0;
    addProperty(p);
    std::lock_guard<std::mutex> lock(propsMutex_);
    clockProperty_ = true;
}

// Every caller here holds propsMutex_; the clock's time replaces both the current and the factory
// text, and no other property is changed.
SimProperty PropertyCamera::readNow(const SimProperty& p) const {
    if (p.code != kDateTime || !clockProperty_) return p;
    SimProperty now = p;
    now.currentText = now.factoryText = ptpDateText(clockNow());
    return now;
}

// A copy of the property, with a clock DateTime showing the time of this call.
std::optional<SimProperty> PropertyCamera::property(uint16_t code) const {
    std::lock_guard<std::mutex> lock(propsMutex_);
    auto it = props_.find(code);
    if (it == props_.end()) return std::nullopt;
    return readNow(it->second);
}

// A change made on the body itself: value and getSet are updated when the property exists, but the
// change record is queued even for an unknown code.
void PropertyCamera::changeOnCamera(uint16_t code, int64_t value, uint8_t enabled) {
    {
        std::lock_guard<std::mutex> lock(propsMutex_);
        auto it = props_.find(code);
        if (it != props_.end()) {
            it->second.current = value;
            it->second.getSet = enabled;
        }
    }
    events_.push(propertyChangedRecord(code, static_cast<uint32_t>(value), enabled));
}

// Only sets accepted later are held this long; pending ones keep their own count.
void PropertyCamera::setApplyAfterReads(int reads) {
    std::lock_guard<std::mutex> lock(propsMutex_);
    applyAfterReads_ = reads;
}

void PropertyCamera::setReportSetsAsEvents(bool report) {
    std::lock_guard<std::mutex> lock(propsMutex_);
    reportSets_ = report;
}

void PropertyCamera::queueObjectAdded(uint32_t size, const std::string& fileName) {
    events_.push(objectAddedRecord(size, fileName));
}

void PropertyCamera::queueRecord(const std::vector<uint8_t>& record) { events_.push(record); }

// The poll flag is ignored; every queued record is handed out and the queue is left empty.
std::vector<uint8_t> PropertyCamera::pollEvents(uint8_t) {
    {
        std::lock_guard<std::mutex> lock(propsMutex_);
        ++polls_;
    }
    return events_.takeAll();
}

bool PropertyCamera::pollAnnouncesObject(const std::vector<uint8_t>& events) const {
    return recordsAnnounceObject(events);
}

int PropertyCamera::setRequests() const {
    std::lock_guard<std::mutex> lock(propsMutex_);
    return setRequests_;
}
int PropertyCamera::valueReads() const {
    std::lock_guard<std::mutex> lock(propsMutex_);
    return valueReads_;
}
int PropertyCamera::polls() const {
    std::lock_guard<std::mutex> lock(propsMutex_);
    return polls_;
}

// Decodes the data as the property's own type; for an unknown code or data that is too short, up
// to its first four bytes are shown as a number.
std::optional<std::string> PropertyCamera::describeSet(const PtpOperation& op) const {
    if (op.code != kSetDevicePropValue || op.params.empty()) return std::nullopt;
    const auto code = static_cast<uint16_t>(op.params[0]);
    const std::vector<uint8_t> data = op.dataOut.value_or(std::vector<uint8_t>{});
    if (const std::optional<SimProperty> p = property(code)) {
        if (p->dataType == kSimString) {
            if (std::optional<std::string> text = readString(data)) return setDescription(code, *text);
        } else if (std::optional<int64_t> value = readValue(p->dataType, data)) {
            return setDescription(code, *value);
        }
    }
    // A property this body does not have, or data that does not hold its value: the bytes as a number.
    return setDescription(code, setValueFromData(data, std::min<size_t>(data.size(), 4), false));
}

// Any operation other than the three property operations gives nothing; a property operation
// without a parameter gets InvalidParameter.
std::optional<PtpResult> PropertyCamera::handleVendorOperation(const PtpOperation& op) {
    if (op.code != kGetDevicePropDesc && op.code != kGetDevicePropValue && op.code != kSetDevicePropValue)
        return std::nullopt;
    if (op.params.empty()) return PtpResult::withCode(kRcInvalidParameter);
    auto code = static_cast<uint16_t>(op.params[0]);
    if (op.code == kGetDevicePropDesc) return getDesc(code);
    if (op.code == kGetDevicePropValue) return getValue(code);
    return setValue(code, op.dataOut.value_or(std::vector<uint8_t>{}));
}

PtpResult PropertyCamera::getDesc(uint16_t code) {
    std::lock_guard<std::mutex> lock(propsMutex_);
    auto it = props_.find(code);
    if (it == props_.end()) return PtpResult::withCode(kRcPropNotSupported);
    return PtpResult::withData(encodePropertyDesc(readNow(it->second)));
}

// Every read is counted, even for an unknown code, and it counts down every pending set of this
// code. With applyAfterReads 2, the first read after the set still returns the old value and the
// second applies the set and returns the new one.
PtpResult PropertyCamera::getValue(uint16_t code) {
    std::vector<uint8_t> record;
    PtpResult result;
    {
        std::lock_guard<std::mutex> lock(propsMutex_);
        ++valueReads_;
        auto it = props_.find(code);
        if (it == props_.end()) return PtpResult::withCode(kRcPropNotSupported);
        // A set that settles after some reads takes effect on the read that ends its wait.
        for (auto p = pending_.begin(); p != pending_.end();) {
            if (p->code == code && --p->readsLeft <= 0) {
                it->second.current = p->value;
                it->second.currentText = p->text;
                if (reportSets_) record = propertyChangedRecord(code, static_cast<uint32_t>(p->value), it->second.getSet);
                p = pending_.erase(p);
            } else {
                ++p;
            }
        }
        result = PtpResult::withData(encodePropertyValue(readNow(it->second)));
    }
    // The record is queued only after the lock is released, as in setValue and changeOnCamera.
    if (!record.empty()) events_.push(record);
    return result;
}

// Every request is counted, rejected ones too. Only getSet 1 allows writing, and the value must
// pass allows or allowsText; a held set also answers OK, so the host sees success before the value
// changes.
PtpResult PropertyCamera::setValue(uint16_t code, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> record;
    {
        std::lock_guard<std::mutex> lock(propsMutex_);
        ++setRequests_;
        auto it = props_.find(code);
        if (it == props_.end()) return PtpResult::withCode(kRcPropNotSupported);
        SimProperty& p = it->second;
        if (p.getSet != 1) return PtpResult::withCode(kRcAccessDenied);
        PendingSet set{code, 0, {}, applyAfterReads_};
        if (p.dataType == kSimString) {
            auto text = readString(data);
            if (!text || !p.allowsText(*text)) return PtpResult::withCode(kRcInvalidValue);
            set.text = *text;
        } else {
            auto value = readValue(p.dataType, data);
            if (!value || !p.allows(*value)) return PtpResult::withCode(kRcInvalidValue);
            set.value = *value;
        }
        if (applyAfterReads_ > 0) {
            pending_.push_back(set);
        } else {
            p.current = set.value;
            p.currentText = set.text;
            if (reportSets_) record = propertyChangedRecord(code, static_cast<uint32_t>(set.value), p.getSet);
        }
    }
    if (!record.empty()) events_.push(record);
    return PtpResult::ok();
}

}  // namespace devicesim
