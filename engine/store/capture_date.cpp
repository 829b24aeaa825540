#include "engine/store/capture_date.h"

#include <cstring>

#include "engine/link/byte_order.h"
#include "engine/ptp/datasets.h"

namespace {

constexpr uint16_t kTagDateTime = 0x0132;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagDateTimeOriginal = 0x9003;
constexpr uint16_t kTagDateTimeDigitized = 0x9004;
constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeIfd = 13;
constexpr size_t kDateTextLength = 19;  // "YYYY:MM:DD HH:MM:SS"
constexpr char kRafName[] = "FUJIFILMCCD-RAW";
constexpr size_t kRafPreviewWithin = 500;

// A TIFF block: `size` bytes from its header's first byte, in its own byte order. Every read is checked against the
// size; offsets inside it count from its first byte.
struct TiffBlock {
    const uint8_t* base;
    size_t size;
    bool little;

    bool holds(uint64_t at, uint64_t count) const { return at <= size && count <= size - at; }
    uint16_t word(uint64_t at) const { return little ? readLe16(base + at) : readBe16(base + at); }
    uint32_t longWord(uint64_t at) const { return little ? readLe32(base + at) : readBe32(base + at); }
};

// What a look for a tag found. Broken: the directory, or the entry's value, is cut off or malformed, so that which
// date the file holds cannot be told.
enum class Lookup { Absent, Present, Broken };

struct DirectoryEntry {
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t field = 0;  // where the entry's 4-byte value (or value offset) field lies
};

// Looks for `tag` in the directory at `offset`; its whole table of entries must lie in the block.
Lookup findTag(const TiffBlock& t, uint32_t offset, uint16_t tag, DirectoryEntry* entry) {
    if (offset < 8 || !t.holds(offset, 2)) return Lookup::Broken;
    const uint16_t count = t.word(offset);
    if (!t.holds(uint64_t(offset) + 2, 12ull * count)) return Lookup::Broken;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t(offset) + 2 + 12ull * i;
        if (t.word(at) != tag) continue;
        entry->type = t.word(at + 2);
        entry->count = t.longWord(at + 4);
        entry->field = at + 8;
        return Lookup::Present;
    }
    return Lookup::Absent;
}

bool twoDigitsAt(const uint8_t* text, size_t at, int* out) {
    const uint8_t a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    *out = (a - '0') * 10 + (b - '0');
    return true;
}

// "YYYY:MM:DD HH:MM:SS" -> seconds in the captureDate frame; 0 when it is not that text or out of range.
uint64_t exifDateSeconds(const uint8_t* text) {
    int century, year, month, day, hour, minute, second;
    if (text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return 0;
    if (!twoDigitsAt(text, 0, &century) || !twoDigitsAt(text, 2, &year) || !twoDigitsAt(text, 5, &month) ||
        !twoDigitsAt(text, 8, &day) || !twoDigitsAt(text, 11, &hour) || !twoDigitsAt(text, 14, &minute) ||
        !twoDigitsAt(text, 17, &second))
        return 0;
    return ptpLocalTimeSeconds(century * 100 + year, month, day, hour, minute, second);
}

// The date an entry holds: an ASCII value of at least the text's length, lying wholly in the block.
uint64_t dateOfEntry(const TiffBlock& t, const DirectoryEntry& e) {
    if (e.type != kTypeAscii || e.count < kDateTextLength) return 0;
    const uint32_t at = t.longWord(e.field);  // over 4 bytes: the value lies elsewhere
    if (!t.holds(at, kDateTextLength)) return 0;
    return exifDateSeconds(t.base + at);
}

uint64_t dateOfTiff(const TiffBlock& t) {
    if (!t.holds(0, 8) || t.word(2) != 42) return 0;
    const uint32_t first = t.longWord(4);
    DirectoryEntry entry;
    const Lookup exif = findTag(t, first, kTagExifIfd, &entry);
    if (exif == Lookup::Broken) return 0;
    if (exif == Lookup::Present) {
        if ((entry.type != kTypeLong && entry.type != kTypeIfd) || entry.count != 1) return 0;
        const uint32_t exifAt = t.longWord(entry.field);
        for (uint16_t tag : {kTagDateTimeOriginal, kTagDateTimeDigitized}) {
            const Lookup found = findTag(t, exifAt, tag, &entry);
            if (found == Lookup::Broken) return 0;
            if (found == Lookup::Present) return dateOfEntry(t, entry);
        }
    }
    return findTag(t, first, kTagDateTime, &entry) == Lookup::Present ? dateOfEntry(t, entry) : 0;
}

TiffBlock tiffAt(const uint8_t* data, size_t size) { return {data, size, size >= 1 && data[0] == 'I'}; }

bool startsTiff(const uint8_t* data, size_t length) {
    return length >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 0x2A && data[3] == 0) ||
                           (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 0x2A));
}

// The JPEG's segments from its start marker to the first EXIF segment; the picture data (or the end of the image)
// before one means there is none.
uint64_t dateOfJpeg(const uint8_t* data, size_t length) {
    static const uint8_t kExifName[6] = {'E', 'x', 'i', 'f', 0, 0};
    size_t at = 2;
    for (;;) {
        if (at >= length || data[at] != 0xFF) return 0;
        while (at < length && data[at] == 0xFF) ++at;  // fill bytes before the marker
        if (at >= length) return 0;
        const uint8_t marker = data[at++];
        if (marker == 0xD9 || marker == 0xDA || marker == 0x00) return 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length field
        if (length - at < 2) return 0;
        const size_t segment = readBe16(data + at);
        if (segment < 2) return 0;
        const size_t body = at + 2, bodyLength = segment - 2;
        if (marker == 0xE1 && bodyLength >= sizeof kExifName) {
            if (length - body < sizeof kExifName) return 0;
            if (std::memcmp(data + body, kExifName, sizeof kExifName) == 0) {
                const size_t tiff = body + sizeof kExifName;
                const size_t inSegment = bodyLength - sizeof kExifName, available = length - tiff;
                const size_t size = inSegment < available ? inSegment : available;
                if (!startsTiff(data + tiff, size)) return 0;
                return dateOfTiff(tiffAt(data + tiff, size));
            }
        }
        if (bodyLength > length - body) return 0;
        at = body + bodyLength;
    }
}

// A Fujifilm RAF file keeps its metadata in its preview JPEG, which starts within its first 500 bytes (where the
// module's preview locator looks for it too).
uint64_t dateOfRaf(const uint8_t* data, size_t length) {
    static const uint8_t kPreviewStart[4] = {0xFF, 0xD8, 0xFF, 0xE1};
    const size_t last = length < kRafPreviewWithin ? length : kRafPreviewWithin;
    for (size_t at = sizeof kRafName - 1; at + sizeof kPreviewStart <= last; ++at)
        if (std::memcmp(data + at, kPreviewStart, sizeof kPreviewStart) == 0) return dateOfJpeg(data + at, length - at);
    return 0;
}

}  // namespace

uint64_t captureDateFromFirstBytes(const uint8_t* data, size_t length) {
    if (!data) return 0;
    if (length >= 2 && data[0] == 0xFF && data[1] == 0xD8) return dateOfJpeg(data, length);
    if (startsTiff(data, length)) return dateOfTiff(tiffAt(data, length));
    if (length >= sizeof kRafName - 1 && std::memcmp(data, kRafName, sizeof kRafName - 1) == 0)
        return dateOfRaf(data, length);
    return 0;
}
