/*
 * Checks the dataset parsers against bytes laid out the way a camera writes them. RecordBytes
 * appends little-endian fields, PTP strings and code lists, and deviceInfo and objectInfo build
 * whole datasets from it. Most tests feed data that is cut short or announces more than it holds,
 * then assert both the result and that outputs are kept or cleared. Several loops cut a dataset at
 * every length into an exact-size vector, so a read past the end lands outside the allocation.
 */
#include "engine/ptp/datasets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/ptp/local_time_test_support.h"
#include "engine/ptp/vendor_state.h"

namespace {

// Writes PTP datasets the way a camera does, for the parsers to read back.
struct RecordBytes {
    std::vector<uint8_t> b;
    RecordBytes& u8(uint8_t v) { b.push_back(v); return *this; }
    RecordBytes& u16(uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); return *this; }
    RecordBytes& u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); return *this; }
    // Writes size + 1 units, the last a zero terminator, each character as its low byte: "abc"
    // becomes 9 bytes. An empty string is the single count byte 0.
    RecordBytes& str(const std::string& s) {
        if (s.empty()) return u8(0);
        u8(static_cast<uint8_t>(s.size() + 1));
        for (char c : s) u16(static_cast<uint8_t>(c));
        return u16(0);
    }
    RecordBytes& codes(const std::vector<uint16_t>& c) {
        u32(static_cast<uint32_t>(c.size()));
        for (uint16_t v : c) u16(v);
        return *this;
    }
};

RecordBytes deviceInfo(uint32_t operationCount = 3, const std::string& serial = "SN-0042") {
    RecordBytes d;
    // Standard version 100, vendor extension id 6, extension version 110, the description, then
    // functional mode 0.
    d.u16(100).u32(6).u16(110).str("microsoft.com: 1.0").u16(0);
    std::vector<uint16_t> ops;
    // Operation codes run upward from 0x1001, so the default three are 0x1001-0x1003. The first
    // DeviceInfo test relies on this when it expects 0x1004 to be absent.
    for (uint32_t i = 0; i < operationCount; ++i) ops.push_back(static_cast<uint16_t>(0x1001 + i));
    d.codes(ops).codes({0x4002, 0x4006}).codes({0x5001}).codes({0x3801}).codes({0x3801, 0x3000});
    d.str("Acme").str("Model X").str("1.02").str(serial);
    return d;
}

TEST(PtpReadString, CountsTerminatorAndStaysInsideData) {
    char out[8];
    // Filling with 'x' shows the terminator comes from the reader, not from the buffer.
    std::memset(out, 'x', sizeof out);
    RecordBytes s;
    s.str("abc");
    // "abc" plus its terminator is 4 units: 1 + 2 * 4 = 9 bytes.
    EXPECT_EQ(ptpReadString(s.b.data(), s.b.size(), out, sizeof out), 9u);
    EXPECT_STREQ(out, "abc");

    // Empty: one byte consumed, empty text.
    uint8_t empty[] = {0};
    EXPECT_EQ(ptpReadString(empty, 1, out, sizeof out), 1u);
    EXPECT_STREQ(out, "");

    // Does not fit: nothing consumed, target untouched.
    std::strcpy(out, "keep");
    // One byte short: the string needs 9 bytes and only 8 remain.
    EXPECT_EQ(ptpReadString(s.b.data(), s.b.size() - 1, out, sizeof out), 0u);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(ptpReadString(s.b.data(), 0, out, sizeof out), 0u);

    // Longer than the target: cut and terminated.
    RecordBytes longer;
    longer.str("abcdefghijkl");
    // 12 characters plus the terminator are 13 units, so 1 + 2 * 13 = 27 bytes are consumed, while
    // the 8-byte target keeps 7 characters.
    EXPECT_EQ(ptpReadString(longer.b.data(), longer.b.size(), out, sizeof out), 27u);
    EXPECT_STREQ(out, "abcdefg");

    // A string without its terminator unit ends where its units end, not at an earlier text's end.
    std::strcpy(out, "zzzzzzz");
    // Count 2 with the units 'h' and 'i' and no zero unit: 5 bytes consumed. The text ends after
    // the second unit, although out held a longer text before.
    uint8_t unterminated[] = {2, 'h', 0, 'i', 0};
    EXPECT_EQ(ptpReadString(unterminated, sizeof unterminated, out, sizeof out), 5u);
    EXPECT_STREQ(out, "hi");
}

TEST(PtpParseDateTime, Forms) {
    const uint64_t expected = localTimeOf(2021, 3, 14, 15, 9, 26);
    // The accepted forms share their first 15 characters, and what follows them is not read. The
    // rejects cover a text too short, a non-digit, one over 39 characters, an empty text, each
    // field just past its range, and a date before 1970.
    struct Case { const char* text; uint64_t want; } cases[] = {
        {"20210314T150926", expected},
        {"20210314T150926.0", expected},
        {"20210314T150926.0+0100", expected},
        {"2021031", 0},
        {"20210314T15092", 0},
        {"2021-3-14T150926", 0},
        {"20210314T150926.0000000000000000000000000", 0},  // 40 characters
        {"", 0},
        // Fields out of their range are no date (not a date of the next month or day).
        {"20211314T150926", 0},
        {"20210014T150926", 0},
        {"20210230T150926", 0},
        {"20210431T150926", 0},
        {"20210300T150926", 0},
        {"20210314T240926", 0},
        {"20210314T156026", 0},
        {"20210314T150960", 0},
        {"19691231T235959", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ptpParseDateTime(c.text), c.want) << c.text;
    // The last day of February in a leap year is a day.
    EXPECT_EQ(ptpParseDateTime("20240229T000000"), localTimeOf(2024, 2, 29, 0, 0, 0));
}

TEST(PtpParseDateTime, ClockCountedAsUtcAndPropertyTexts) {
    // 2027-01-15 08:00:00 on the camera's clock, counted as if UTC: the same fields read as local time.
    const uint64_t local = localTimeOf(2027, 1, 15, 8, 0, 0);
    // 1'800'000'000 seconds split as UTC give 2027-01-15 08:00:00. The clock value and the text of
    // the same fields must therefore land on the same local seconds.
    EXPECT_EQ(ptpWallClockSeconds(1'800'000'000), local);
    EXPECT_EQ(ptpParseDateTime("20270115T080000"), local);

    // Encodes the text as a PTP string: count text.size() + 1, the units, then a zero terminator
    // unit.
    auto ptpText = [](const std::string& text) {
        std::vector<uint8_t> d = {static_cast<uint8_t>(text.size() + 1)};
        for (char c : text) d.insert(d.end(), {static_cast<uint8_t>(c), 0});
        d.insert(d.end(), {0, 0});
        return d;
    };
    uint64_t seconds = 0;
    // The fraction .5 is not read, so the value equals the whole second.
    std::vector<uint8_t> value = ptpText("20270115T080000.5");
    ASSERT_EQ(ptpParseDateTimeValue(value.data(), value.size(), &seconds), PTP_RC_OK);
    EXPECT_EQ(seconds, local);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"a date out of range", ptpText("20271315T080000")},
        {"a text that is no date", ptpText("yesterday noon")},
        {"an empty text", {0}},
        {"a text cut short", std::vector<uint8_t>(value.begin(), value.end() - 3)},
        {"no bytes", {}},
    };
    for (const Case& c : cases) {
        // The 99 must survive each failure, which shows seconds is written only on success. "A
        // text cut short" drops 3 bytes, so its count announces more units than remain.
        seconds = 99;
        EXPECT_EQ(ptpParseDateTimeValue(c.data.data(), c.data.size(), &seconds), ERROR_PARSE) << c.name;
        EXPECT_EQ(seconds, 99u) << c.name;
    }
    EXPECT_EQ(ptpParseDateTimeValue(value.data(), value.size(), nullptr), ERROR_INVALID_INPUT);
}

TEST(PtpParseDeviceInfo, ReadsEveryField) {
    DeviceInfoRecord r;
    RecordBytes d = deviceInfo();
    ASSERT_EQ(ptpParseDeviceInfo(&r, d.b.data(), d.b.size()), PTP_RC_OK);
    EXPECT_EQ(r.standardVersion, 100);
    EXPECT_EQ(r.vendorExtensionId, 6u);
    EXPECT_EQ(r.vendorExtensionVersion, 110);
    EXPECT_STREQ(r.vendorExtensionDesc, "microsoft.com: 1.0");
    EXPECT_EQ(r.operationsSupported.count, 3u);
    EXPECT_TRUE(r.operationsSupported.contains(0x1003));
    EXPECT_FALSE(r.operationsSupported.contains(0x1004));
    EXPECT_EQ(r.eventsSupported.count, 2u);
    EXPECT_EQ(r.imageFormats.codes[1], 0x3000);
    EXPECT_STREQ(r.manufacturer, "Acme");
    EXPECT_STREQ(r.model, "Model X");
    EXPECT_STREQ(r.deviceVersion, "1.02");
    EXPECT_STREQ(r.serialNumber, "SN-0042");
}

TEST(PtpParseDeviceInfo, BoundsAndFailures) {
    DeviceInfoRecord r;
    // 320 operation codes are the most a list holds; 321 must fail rather than be cut.
    RecordBytes ok = deviceInfo(320);
    EXPECT_EQ(ptpParseDeviceInfo(&r, ok.b.data(), ok.b.size()), PTP_RC_OK);
    RecordBytes tooMany = deviceInfo(321);
    EXPECT_EQ(ptpParseDeviceInfo(&r, tooMany.b.data(), tooMany.b.size()), ERROR_PARSE);
    EXPECT_EQ(ptpParseDeviceInfo(nullptr, ok.b.data(), ok.b.size()), ERROR_INVALID_INPUT);
    EXPECT_EQ(ptpParseDeviceInfo(&r, nullptr, 10), ERROR_INVALID_INPUT);

    // Every cut inside the fixed part and the lists fails; every cut in the trailing strings still parses.
    RecordBytes d = deviceInfo();
    // The four trailing strings take 11 ("Acme", 5 units), 17 ("Model X", 8 units), 11 ("1.02")
    // and 17 ("SN-0042") bytes. Every cut before their start lies in the required part.
    size_t stringsStart = d.b.size() - (1 + 2 * 5) - (1 + 2 * 8) - (1 + 2 * 5) - (1 + 2 * 8);
    for (size_t len = 1; len < d.b.size(); ++len) {
        std::vector<uint8_t> cut(d.b.begin(), d.b.begin() + static_cast<long>(len));  // exact-size heap block
        ResponseCode rc = ptpParseDeviceInfo(&r, cut.data(), cut.size());
        EXPECT_EQ(rc, len < stringsStart ? ERROR_PARSE : PTP_RC_OK) << len;
    }
    // A serial number cut short leaves the field empty; nothing of the previous camera survives.
    ASSERT_EQ(ptpParseDeviceInfo(&r, d.b.data(), d.b.size()), PTP_RC_OK);
    // Three bytes short cuts only the 17-byte serial string. The full parse just before had filled
    // serialNumber, so its emptiness shows the record is cleared before each parse.
    ASSERT_EQ(ptpParseDeviceInfo(&r, d.b.data(), d.b.size() - 3), PTP_RC_OK);
    EXPECT_STREQ(r.deviceVersion, "1.02");
    EXPECT_STREQ(r.serialNumber, "");
    // An operation count that runs past the data fails.
    RecordBytes lying;
    // Announces 200 operation codes but carries only one.
    lying.u16(100).u32(6).u16(110).str("").u16(0).u32(200).u16(0x1001);
    EXPECT_EQ(ptpParseDeviceInfo(&r, lying.b.data(), lying.b.size()), ERROR_PARSE);
    // The count is stored only after the list proved to fit, so the cleared 0 remains.
    EXPECT_EQ(r.operationsSupported.count, 0u);
}

RecordBytes objectInfo(bool canonForm, const std::string& name = "IMG_0001.JPG",
                 const std::string& captured = "20230102T030405", const std::string& modified = "20230102T030406",
                 const std::string& keywords = "trip") {
    RecordBytes d;
    // Storage id 0x00010001, format 0x3801, protection 0, size 123456, thumb format 0x3808, thumb
    // size 4321.
    d.u32(0x00010001).u16(0x3801).u16(0).u32(123456).u16(0x3808).u32(4321);
    // The Canon form's 4 extra bytes after the thumb size; the parser skips their content.
    if (canonForm) d.u32(0xDEADBEEF);
    d.u32(160).u32(120).u32(6000).u32(4000).u32(24).u32(0).u16(0x0601).u32(0).u32(7);
    d.str(name).str(captured).str(modified).str(keywords);
    return d;
}

TEST(PtpParseObjectInfo, StandardAndCanonFormsAgree) {
    for (bool canon : {false, true}) {
        PtpObjectInfoStruct r;
        // The 0xAB fill exposes any field the parse leaves alone; contentMark must keep the
        // pattern.
        std::memset(&r, 0xAB, sizeof r);
        RecordBytes d = objectInfo(canon);
        // VENDOR_NIKON takes the full path through both dates and the keywords.
        ASSERT_TRUE(ptpParseObjectInfo(&r, d.b.data(), d.b.size(), canon ? 0x9170 : 0x1008, VENDOR_NIKON));
        EXPECT_EQ(r.objectId, 0x00010001u);
        EXPECT_EQ(r.objectFormat, 0x3801);
        EXPECT_EQ(r.objectCompressedSize, 123456u);
        EXPECT_EQ(r.thumbFormat, 0x3808);
        EXPECT_EQ(r.thumbCompressedSize, 4321u);
        EXPECT_EQ(r.thumbPixWidth, 160u);
        EXPECT_EQ(r.thumbPixHeight, 120u);
        EXPECT_EQ(r.imagePixWidth, 6000u);
        EXPECT_EQ(r.imagePixHeight, 4000u);
        EXPECT_EQ(r.imageBitDepth, 24u);
        EXPECT_EQ(r.associationType, 0x0601);
        EXPECT_EQ(r.sequenceNumber, 7u);
        EXPECT_STREQ(r.fileName, "IMG_0001.JPG");
        EXPECT_EQ(r.fileNameLength, 13);
        EXPECT_EQ(r.captureDate, ptpParseDateTime("20230102T030405"));
        EXPECT_EQ(r.modificationDate, ptpParseDateTime("20230102T030406"));
        EXPECT_STREQ(r.keywords, "trip");
        EXPECT_EQ(r.orientation, 0);
        EXPECT_EQ(r.rating, 0u);
        EXPECT_EQ(r.contentMark, 0xABABABABu);  // not written
    }
}

TEST(PtpParseObjectInfo, VendorsStopEarly) {
    RecordBytes d = objectInfo(false);
    PtpObjectInfoStruct r;
    std::memset(&r, 0, sizeof r);
    // rating and keywords are preset to show what the Sony path zeroes and what it leaves.
    r.rating = 9;
    std::strcpy(r.keywords, "old");
    ASSERT_TRUE(ptpParseObjectInfo(&r, d.b.data(), d.b.size(), 0x1008, VENDOR_SONY));
    EXPECT_EQ(r.captureDate, 0u);
    EXPECT_STREQ(r.keywords, "");
    EXPECT_EQ(r.rating, 9u);
    // The same record is reused for Fujifilm: the capture date is now read, the modification date
    // zeroed, and rating is still untouched.
    ASSERT_TRUE(ptpParseObjectInfo(&r, d.b.data(), d.b.size(), 0x1008, VENDOR_FUJI));
    EXPECT_EQ(r.captureDate, ptpParseDateTime("20230102T030405"));
    EXPECT_EQ(r.modificationDate, 0u);
    EXPECT_EQ(r.rating, 9u);
}

TEST(PtpParseObjectInfo, ShortDataNeverOverreads) {
    // Each empty string takes one count byte, so the dataset is the 52-byte fixed part plus 4.
    RecordBytes d = objectInfo(false, "", "", "", "");
    PtpObjectInfoStruct r{};
    EXPECT_TRUE(ptpParseObjectInfo(&r, d.b.data(), d.b.size(), 0x1008, VENDOR_NONE));
    EXPECT_STREQ(r.fileName, "");
    EXPECT_EQ(r.fileNameLength, 1);
    RecordBytes full = objectInfo(true);
    for (size_t len = 1; len <= full.b.size(); ++len) {
        std::vector<uint8_t> cut(full.b.begin(), full.b.begin() + static_cast<long>(len));
        bool ok = ptpParseObjectInfo(&r, cut.data(), cut.size(), 0x9170, VENDOR_NONE);
        // 56 is the Canon form's fixed part. Any longer cut succeeds because the strings after it
        // are optional.
        EXPECT_EQ(ok, len >= 56) << len;
    }
    EXPECT_FALSE(ptpParseObjectInfo(nullptr, d.b.data(), d.b.size(), 0x1008, VENDOR_NONE));
    EXPECT_FALSE(ptpParseObjectInfo(&r, nullptr, 100, 0x1008, VENDOR_NONE));
    // A file name that does not fit is skipped: the field keeps its old content.
    std::strcpy(r.fileName, "before.jpg");
    RecordBytes cutName = objectInfo(false);
    // 57 bytes leave only 5 of the 27-byte file name string, so it is skipped. fileNameLength then
    // comes from the kept "before.jpg": 10 + 1.
    cutName.b.resize(52 + 5);
    EXPECT_TRUE(ptpParseObjectInfo(&r, cutName.b.data(), cutName.b.size(), 0x1008, VENDOR_NONE));
    EXPECT_STREQ(r.fileName, "before.jpg");
    EXPECT_EQ(r.fileNameLength, 11);
}

TEST(PtpArrays, CountsBoundedByData) {
    // A count of 3 over two values, a count of 0xFFFFFFFF, two bytes and no bytes must all fail
    // with an empty result.
    struct Case { RecordBytes data; ResponseCode rc; size_t n; } cases[] = {
        {RecordBytes().u32(2).u32(10).u32(20), PTP_RC_OK, 2},
        {RecordBytes().u32(0), PTP_RC_OK, 0},
        {RecordBytes().u32(3).u32(10).u32(20), ERROR_PARSE, 0},
        {RecordBytes().u32(0xFFFFFFFF).u32(1), ERROR_PARSE, 0},
        {RecordBytes().u16(1), ERROR_PARSE, 0},
        {RecordBytes(), ERROR_PARSE, 0},
    };
    for (auto& c : cases) {
        // Starting with one element shows the vector is cleared even on error.
        std::vector<uint32_t> v{99};
        EXPECT_EQ(ptpParseUint32Array(c.data.b.data(), c.data.b.size(), 0, &v), c.rc);
        EXPECT_EQ(v.size(), c.n);
    }
    std::vector<uint32_t> ids;
    RecordBytes std1004 = RecordBytes().u32(2).u32(0x00010001).u32(0x00020001);
    ASSERT_EQ(ptpParseStorageIds(std1004.b.data(), std1004.b.size(), 0x1004, &ids), PTP_RC_OK);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x00010001, 0x00020001}));
    RecordBytes canon = RecordBytes().u32(3).u32(0).u32(0).u32(0).u32(0x11).u32(0x22);  // a third id is missing
    ASSERT_EQ(ptpParseStorageIds(canon.b.data(), canon.b.size(), 0x9101, &ids), PTP_RC_OK);
    // 24 bytes leave room for two ids after byte 16, so the two present are kept and the call
    // succeeds.
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x11, 0x22}));
}

TEST(DeviceEventRecords, DecodesKindsAndIgnoresPartialTail) {
    // Three whole 38-byte records and a 20-byte tail that must be ignored. The zeroed block gives
    // the third record nothing but its kind.
    std::vector<uint8_t> block(38 * 3 + 20, 0);
    uint8_t* a = block.data();
    writeLe16(a, 0x4FF1);
    writeLe32(a + 2, 0x5007);
    writeLe32(a + 6, 280);
    a[10] = 1;
    uint8_t* b = a + 38;
    writeLe16(b, 0x4FF0);
    writeLe32(b + 2, 5000000);
    std::memset(b + 6, 'A', 32);  // a 32-character name without terminator
    uint8_t* c = b + 38;
    writeLe16(c, 0x1234);
    auto records = ptpParseDeviceEventRecords(block.data(), block.size());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, kDeviceEventPropertyChanged);
    EXPECT_EQ(records[0].propertyCode, 0x5007u);
    EXPECT_EQ(records[0].value, 280u);
    EXPECT_EQ(records[0].enabled, 1);
    EXPECT_EQ(records[1].kind, kDeviceEventObjectAdded);
    EXPECT_EQ(records[1].objectSize, 5000000u);
    EXPECT_EQ(std::string(records[1].fileName), std::string(32, 'A'));
    // An unknown kind is still returned, with only its kind filled.
    EXPECT_EQ(records[2].kind, 0x1234);
    // One byte less than a record yields no record.
    EXPECT_TRUE(ptpParseDeviceEventRecords(block.data(), 37).empty());
}

TEST(PtpObjectInfoForName, DescribesAFileByName) {
    PtpObjectInfoStruct r = ptpObjectInfoForName("DSC_0001.NEF", 13);
    EXPECT_EQ(r.objectId, kObjectIdByName);
    EXPECT_STREQ(r.fileName, "DSC_0001.NEF");
    EXPECT_EQ(r.fileNameLength, 13);
    EXPECT_EQ(r.objectCompressedSize, 0u);
    // fileNameLength is stored as passed, 256 here, while the name is cut to 255 characters.
    PtpObjectInfoStruct cut = ptpObjectInfoForName(std::string(300, 'x'), 256);
    EXPECT_EQ(std::strlen(cut.fileName), 255u);
}

}  // namespace
