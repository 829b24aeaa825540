/*
 * Checks captureDateFromFirstBytes against whole picture files from the devicesim factories, and
 * against small TIFF blocks and JPEGs built here byte by byte. tiffBlock lays out a first
 * directory, with an optional EXIF directory it points to. jpegOf and exifPayload wrap such a
 * block in an APP1 segment. The tests cover four things: which of the three date tags decides,
 * each JPEG segment rule, malformed structures, and every cut length of a real file. Dates are
 * compared against localTimeOf, so they are in the same local-time frame the reader returns.
 */
#include "engine/store/capture_date.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devicesim/fuji_camera.h"
#include "devicesim/jpeg_factory.h"
#include "devicesim/raw_factory.h"
#include "devicesim/tiff_writer.h"
#include "engine/ptp/local_time_test_support.h"

namespace {

using devicesim::TiffEntry;
using devicesim::TiffWriter;

// A time whose local wall clock has no daylight-saving ambiguity: 12:34:56 on 2026-07-14 in the local zone.
int64_t summerNoon() { return static_cast<int64_t>(localTimeOf(2026, 7, 14, 12, 34, 56)); }

// The fewest first bytes from which the file gives its date; every shorter head must give 0 and every longer one
// the date (checked up to `upTo` bytes, and the whole file).
size_t bytesHoldingTheDate(const std::vector<uint8_t>& file, uint64_t date, size_t upTo) {
    // `first` at 0 also means "not found yet". That works because a head of 0 bytes matches no
    // signature, so it can never yield a date.
    size_t first = 0;
    for (size_t n = 0; n <= std::min(upTo, file.size()); ++n) {
        const uint64_t got = captureDateFromFirstBytes(file.data(), n);
        if (got != 0 && first == 0) first = n;
        // Once one head length gives the date, every longer head must give the same date. A date
        // appearing and then vanishing fails here.
        EXPECT_EQ(got, first ? date : 0) << "cut at " << n;
    }
    EXPECT_EQ(captureDateFromFirstBytes(file.data(), file.size()), date);
    return first;
}

TEST(CaptureDateFromFirstBytes, TheStandInsPicturesCutAtEveryLength) {
    const int64_t taken = summerNoon();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    // The JPEG's EXIF block is built in both byte orders. This exercises the MM and II readers on
    // the same picture.
    for (bool little : {false, true}) {
        devicesim::JpegRecipe r = devicesim::vendorJpegRecipe(devicesim::Vendor::Nikon);
        r.size = 48 * 1024;
        r.littleEndian = little;
        cases.push_back({little ? "JPEG, II" : "JPEG, MM", devicesim::jpegFile(devicesim::jpegImage(r), taken).whole()});
    }
    for (devicesim::Vendor v :
         {devicesim::Vendor::Canon, devicesim::Vendor::Nikon, devicesim::Vendor::Sony, devicesim::Vendor::Fuji}) {
        devicesim::RawRecipe r = devicesim::vendorRawRecipe(v);
        r.preview.size = 48 * 1024;
        r.size = 0;
        // The names are picked by the vendor's enumerator value, so their order must follow the
        // enum's.
        static const char* const kNames[] = {"CR2, II", "NEF, MM", "ARW, II", "RAF (its preview MM)"};
        cases.push_back({kNames[int(v)], devicesim::rawFile(devicesim::rawImage(r), taken).whole()});
    }
    // The Fujifilm body's own RAF file, built round its picture.
    devicesim::JpegRecipe fuji;
    fuji.size = 48 * 1024;
    cases.push_back({"the body's RAF", devicesim::makeRafFile(devicesim::jpegFile(devicesim::jpegImage(fuji), taken).whole(), "X-T3")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every head from 0 to 8 KiB is tried. The first head that yields the date must lie inside
        // that range.
        const size_t holding = bytesHoldingTheDate(c.file, static_cast<uint64_t>(taken), 8 * 1024);
        EXPECT_GT(holding, 0u);
        EXPECT_LT(holding, 8 * 1024u);  // well inside the head a session reads of a picture
    }
}

TEST(CaptureDateFromFirstBytes, OtherFilesHoldNone) {
    devicesim::RawRecipe r = devicesim::vendorRawRecipe(devicesim::Vendor::Canon);
    r.kind = devicesim::RawKind::Cr3;  // its dates lie in its boxes, which are not read
    r.preview.size = 48 * 1024;
    r.size = 0;
    const std::vector<uint8_t> cr3 = devicesim::rawFile(devicesim::rawImage(r), summerNoon()).whole();
    EXPECT_EQ(captureDateFromFirstBytes(cr3.data(), cr3.size()), 0u);
    // A RAF file whose preview does not begin in its first 500 bytes.
    std::vector<uint8_t> raf(600, 0);
    const std::string name = "FUJIFILMCCD-RAW 0201FF383501";
    std::copy(name.begin(), name.end(), raf.begin());
    const std::vector<uint8_t> jpeg = devicesim::jpegFile(devicesim::jpegImage({}), summerNoon()).whole();
    raf.insert(raf.end(), jpeg.begin(), jpeg.end());
    EXPECT_EQ(captureDateFromFirstBytes(raf.data(), raf.size()), 0u);
    // The text matches no JPEG, TIFF or RAF signature.
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(captureDateFromFirstBytes(text.data(), text.size()), 0u);
    // A null pointer gives 0 whatever length comes with it.
    EXPECT_EQ(captureDateFromFirstBytes(nullptr, 100), 0u);
}

// A TIFF block: the first directory with `first` entries (and, when `exif` is set, a pointer to an EXIF directory
// holding those entries), in either byte order.
struct Directories {
    std::vector<TiffEntry> first;
    std::optional<std::vector<TiffEntry>> exif;
};

std::vector<uint8_t> tiffBlock(bool little, const std::function<Directories(const TiffWriter&)>& make) {
    TiffWriter t(little);
    t.header();
    Directories d = make(t);
    std::vector<TiffEntry> first = d.first;
    // The EXIF pointer is written with offset 0 and patched once the first directory's size is
    // known.
    if (d.exif) first.push_back(t.longValue(0x8769, 0));
    // Entries are sorted by tag, which moves the pointer. Its slot is therefore found again below
    // by its tag, not by its position.
    std::stable_sort(first.begin(), first.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    std::vector<size_t> at;
    t.writeIfd(first, &at);
    if (d.exif) {
        for (size_t i = 0; i < first.size(); ++i)
            if (first[i].tag == 0x8769) t.set32(at[i], uint32_t(t.b.size()));
        t.writeIfd(*d.exif, &at);
    }
    return t.b;
}

// A JPEG of segments: SOI, then each (marker, payload), then the start of the picture data.
std::vector<uint8_t> jpegOf(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& segments) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    for (const auto& [marker, payload] : segments) {
        // A segment's length counts its own two length bytes. A 14-byte JFIF payload therefore
        // gets the length 16, written high byte first.
        const size_t length = payload.size() + 2;
        out.insert(out.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
        out.insert(out.end(), payload.begin(), payload.end());
    }
    // The segments end in a start of scan with length 2, two data bytes and the end marker. A
    // segment placed after them is never reached.
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9});
    return out;
}

std::vector<uint8_t> exifPayload(const std::vector<uint8_t>& tiff) {
    // These six bytes must match the reader's "Exif" name exactly before the TIFF header is looked
    // at.
    std::vector<uint8_t> p = {'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), tiff.begin(), tiff.end());
    return p;
}

TEST(CaptureDateFromFirstBytes, WhichTagDecides) {
    // The three texts differ by one second each. The returned value therefore shows which tag
    // decided.
    const std::string original = "2025:03:04 05:06:07", digitized = "2025:03:04 05:06:08", changed = "2025:03:04 05:06:09";
    const uint64_t originalAt = localTimeOf(2025, 3, 4, 5, 6, 7), digitizedAt = originalAt + 1, changedAt = originalAt + 2;
    using Make = std::function<Directories(const TiffWriter&)>;
    struct Case {
        const char* name;
        Make make;
        uint64_t want;
    };
    const Case cases[] = {
        {"all three: DateTimeOriginal",
         [&](const TiffWriter& t) {
             return Directories{{t.ascii(0x0132, changed)}, {{t.ascii(0x9003, original), t.ascii(0x9004, digitized)}}};
         },
         originalAt},
        {"no DateTimeOriginal: DateTimeDigitized",
         [&](const TiffWriter& t) { return Directories{{t.ascii(0x0132, changed)}, {{t.ascii(0x9004, digitized)}}}; },
         digitizedAt},
        {"an EXIF directory without either: DateTime",
         [&](const TiffWriter& t) { return Directories{{t.ascii(0x0132, changed)}, {{t.longValue(0xA002, 640)}}}; },
         changedAt},
        {"no EXIF directory: DateTime",
         [&](const TiffWriter& t) { return Directories{{t.ascii(0x0132, changed)}, std::nullopt}; }, changedAt},
        {"no date at all", [&](const TiffWriter& t) { return Directories{{t.longValue(0x0100, 64)}, std::nullopt}; }, 0},
        {"a blank DateTimeOriginal decides: none",
         [&](const TiffWriter& t) {
             // The blank DateTimeOriginal is present, so it decides. It is not valid text, so the
             // result is 0 and DateTime is never consulted.
             return Directories{{t.ascii(0x0132, changed)}, {{t.ascii(0x9003, "    :  :     :  :  ")}}};
         },
         0},
        {"a 30th of February",
         [&](const TiffWriter& t) { return Directories{{t.ascii(0x0132, "2025:02:30 05:06:07")}, std::nullopt}; }, 0},
        {"a 25th hour",
         [&](const TiffWriter& t) { return Directories{{t.ascii(0x0132, "2025:02:03 24:06:07")}, std::nullopt}; }, 0},
        {"dashes for colons",
         [&](const TiffWriter& t) { return Directories{{t.ascii(0x0132, "2025-02-03 04:06:07")}, std::nullopt}; }, 0},
        {"a text too short",
         [&](const TiffWriter& t) { return Directories{{t.ascii(0x0132, "2025:02:03 04:06")}, std::nullopt}; }, 0},
        {"a date that is no text",
         [&](const TiffWriter& t) {
             TiffEntry e = t.ascii(0x0132, changed);
             // Type 7 is not ASCII, type 2. The entry is found, but it yields no date.
             e.type = 7;
             return Directories{{e}, std::nullopt};
         },
         0},
        {"a year before the epoch",
         [&](const TiffWriter& t) { return Directories{{t.ascii(0x0132, "1969:12:30 05:06:07")}, std::nullopt}; }, 0},
    };
    // Each case is checked as a bare TIFF and again inside a JPEG's APP1 segment, in both byte
    // orders.
    for (bool little : {true, false}) {
        for (const Case& c : cases) {
            const std::vector<uint8_t> tiff = tiffBlock(little, c.make);
            EXPECT_EQ(captureDateFromFirstBytes(tiff.data(), tiff.size()), c.want) << c.name << (little ? ", II" : ", MM");
            const std::vector<uint8_t> jpeg = jpegOf({{0xE1, exifPayload(tiff)}});
            EXPECT_EQ(captureDateFromFirstBytes(jpeg.data(), jpeg.size()), c.want) << c.name << " in a JPEG";
        }
    }
}

TEST(CaptureDateFromFirstBytes, BrokenStructuresGiveNone) {
    const std::string date = "2025:03:04 05:06:07";
    const std::vector<uint8_t> good = tiffBlock(true, [&](const TiffWriter& t) {
        return Directories{{t.ascii(0x0132, date)}, {{t.ascii(0x9003, date)}}};
    });
    ASSERT_NE(captureDateFromFirstBytes(good.data(), good.size()), 0u);
    // good: header (8), IFD0 at 8 (2 + 2 x 12 + 4), its date text, then the EXIF directory.
    const size_t exifAt = good[30] | good[31] << 8;
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"the first directory past the end", with(4, {0xF0, 0xFF, 0, 0})},
        {"the first directory inside the header", with(4, {4, 0, 0, 0})},
        {"more entries than the data holds", with(8, {0xFF, 0x7F})},
        {"the EXIF directory past the end", with(8 + 2 + 12 + 8, {0xF0, 0xFF, 0xFF, 0})},
        {"the deciding date's text past the end", with(exifAt + 2 + 8, {0xF0, 0xFF, 0xFF, 0xFF})},
        {"the deciding date's text partly past the end", with(exifAt + 2 + 8, {uint8_t(good.size() - 10), 0, 0, 0})},
        {"a magic number that is not 42", with(2, {43, 0})},
    };
    for (const Case& c : cases) EXPECT_EQ(captureDateFromFirstBytes(c.data.data(), c.data.size()), 0u) << c.name;
}

TEST(CaptureDateFromFirstBytes, JpegSegments) {
    const std::string date = "2025:03:04 05:06:07";
    const uint64_t at = localTimeOf(2025, 3, 4, 5, 6, 7);
    const std::vector<uint8_t> exif = exifPayload(tiffBlock(false, [&](const TiffWriter& t) {
        return Directories{{t.ascii(0x0132, date)}, std::nullopt};
    }));
    // The XMP segment is also APP1, but its name is not "Exif". The reader skips it by its length
    // and goes on.
    const std::vector<uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0};
    std::vector<uint8_t> xmp(40, 'x');
    const std::string xmpName = "http://ns.adobe.com/xap/1.0/";
    std::copy(xmpName.begin(), xmpName.end(), xmp.begin());
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint64_t want;
    };
    std::vector<uint8_t> filled = jpegOf({{0xE1, exif}});
    // Two extra 0xFF bytes make three in a row before the marker. The reader must step over all of
    // them.
    filled.insert(filled.begin() + 2, {0xFF, 0xFF});  // fill bytes before the marker
    std::vector<uint8_t> cutSegment = jpegOf({{0xE0, jfif}});
    // Byte 5 is the JFIF length's low byte, and the high byte is 0. The length becomes 0xF0, whose
    // 238-byte body is longer than the 22 bytes that follow.
    cutSegment[5] = 0xF0;  // the JFIF segment runs past the end
    const Case cases[] = {
        {"after a JFIF segment", jpegOf({{0xE0, jfif}, {0xE1, exif}}), at},
        {"after an XMP segment", jpegOf({{0xE1, xmp}, {0xE1, exif}}), at},
        {"after fill bytes", filled, at},
        {"after the picture data begins", jpegOf({{0xDA, {0, 1}}, {0xE1, exif}}), 0},
        {"none", jpegOf({{0xE0, jfif}}), 0},
        {"a segment running past the end", cutSegment, 0},
        {"a segment length below 2", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 'E', 'x'}, 0},
        {"no marker after the start", {0xFF, 0xD8, 0x12, 0x34}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(captureDateFromFirstBytes(c.data.data(), c.data.size()), c.want) << c.name;
}

}  // namespace
