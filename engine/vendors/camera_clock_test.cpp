// The camera's clock as the engine reads it, against the stand-in's bodies of each vendor: a read agrees with the
// body's clock to within a second, also on a body set hours off, and so tells a picture the body takes after it
// from one put on its card before. Replies that hold no date give an error, never a time.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include "engine/link/device_commands.h"
#include "engine/ptp/datasets.h"
#include "engine/ptp/local_time_test_support.h"
#include "engine/ptp/standard_operations.h"
#include "engine/store/capture_date.h"
#include "engine/vendors/canon/canon_clock.h"
#include "engine/vendors/canon/canon_events.h"
#include "engine/vendors/canon/canon_operations.h"
#include "engine/vendors/canon/canon_state.h"
#include "engine/vendors/canon/canon_store_fixture.h"
#include "engine/vendors/canon/canon_test_fixture.h"
#include "engine/vendors/dispatch.h"
#include "engine/vendors/fujifilm/fuji_test_fixture.h"
#include "engine/vendors/nikon/nikon_test_fixture.h"
#include "engine/vendors/sony/sony_test_fixture.h"

namespace {

// Bodies whose clocks run with this computer's, five hours and some seconds ahead, and three hours behind.
const int64_t kClockOffsets[] = {0, 5 * 3600 + 17, -3 * 3600};

int64_t hostNowPlus(int64_t offset) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() + offset;
}

// A clock read bracketed by the body's clock (the host's plus the offset) just before and just after it.
struct ClockRead {
    ResponseCode rc = 0;
    uint64_t value = 0;
    int64_t before = 0, after = 0;
};

ClockRead readClockAround(int64_t offset) {
    ClockRead r;
    r.before = hostNowPlus(offset);
    r.rc = camReadClock(&r.value);
    r.after = hostNowPlus(offset);
    return r;
}

void expectTheBodysTime(const ClockRead& r) {
    ASSERT_EQ(r.rc, PTP_RC_OK);
    EXPECT_GE(static_cast<int64_t>(r.value), r.before - 1);
    EXPECT_LE(static_cast<int64_t>(r.value), r.after + 1);
}

// The handle or name of the last object-added event among `events`.
PtpObjectInfoStruct lastAdded(const std::vector<CameraEvent>& events) {
    PtpObjectInfoStruct added{};
    for (const CameraEvent& e : events)
        if (e.code == PTP_EC_ObjectAdded) added = e.objectInfo;
    return added;
}

// The capture date the first 64 KiB of a picture hold, read through the device as the session reads them.
uint64_t firstBytesDate(const PtpObjectInfoStruct& object) {
    HeapBlock head;
    if (linkReadObjectPart(object, 0, 64 * 1024, &head, 0) != PTP_RC_OK) return 0;
    return captureDateFromFirstBytes(head.data(), head.size());
}

PtpObjectInfoStruct cardFile(const std::string& name) {
    return ptpObjectInfoForName(name, static_cast<uint16_t>(name.size() + 1));
}

// A picture placed on the body before the session and one shot on it after the clock was read at the session's
// start: the shot is dated on or after the read (by the body's own clock), the placed one before it, and each file's
// first bytes say what its record says.
void expectTheReadToSplitPlacedFromShot(int64_t offset, uint32_t placed, const std::function<ResponseCode()>& open,
                                        const std::function<PtpObjectInfoStruct()>& shoot) {
    ASSERT_EQ(open(), PTP_RC_OK);
    const ClockRead start = readClockAround(offset);
    expectTheBodysTime(start);
    PtpObjectInfoStruct shot{}, old{};
    ASSERT_EQ(camGetObjectInfo(shoot().objectId, &shot), PTP_RC_OK);
    ASSERT_EQ(camGetObjectInfo(placed, &old), PTP_RC_OK);
    EXPECT_GE(shot.captureDate + 1, start.value);
    EXPECT_LT(old.captureDate, start.value);
    EXPECT_EQ(firstBytesDate(shot), shot.captureDate);
    EXPECT_EQ(firstBytesDate(old), old.captureDate);
}

class CanonClockTest : public CanonDeviceTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(CanonClockTest, ReadsTheBodysClockAndDatesItsShotsAfterIt) {
    canon->setClockOffset(GetParam());
    const uint32_t placed = canon->addJpegObject(64 * 1024);
    expectTheReadToSplitPlacedFromShot(GetParam(), placed, [this] { return openCanonSession(); }, [this] {
        takeEvents();
        canon->shootOnCamera();
        return lastAdded(pollUntil(PTP_EC_ObjectAdded));
    });
}

INSTANTIATE_TEST_SUITE_P(Offsets, CanonClockTest, ::testing::ValuesIn(kClockOffsets));

// A body whose clock was not reported: the camera is asked for it.
TEST_F(CanonDeviceTest, AClockNotReportedYetIsAskedFor) {
    canon->setClockOffset(-7200);
    ASSERT_EQ(openCanonSession(), PTP_RC_OK);
    canonResetState();  // as though the session's events had not held it
    const size_t asked = sent(kCanonOpRequestProperty).size();
    expectTheBodysTime(readClockAround(-7200));
    ASSERT_EQ(sent(kCanonOpRequestProperty).size(), asked + 1);
    EXPECT_EQ(sent(kCanonOpRequestProperty).back(), std::vector<uint32_t>{kCanonCameraTime});
}

class CanonClocklessTest : public CanonDeviceTest {
protected:
    devicesim::CanonCameraOptions cameraOptions() override {
        devicesim::CanonCameraOptions o;
        o.absentProperties = {kCanonCameraTime};
        return o;
    }
};

TEST_F(CanonClocklessTest, ABodyThatTellsNoTimeGivesAnError) {
    ASSERT_EQ(openCanonSession(), PTP_RC_OK);
    uint64_t now = 12345;
    EXPECT_NE(camReadClock(&now), PTP_RC_OK);
    EXPECT_EQ(now, 12345u);
}

std::vector<uint8_t> cameraTimeRecord(std::vector<uint8_t> value) {
    std::vector<uint8_t> r(12);
    writeLe32(r.data(), static_cast<uint32_t>(12 + value.size()));
    writeLe32(r.data() + 4, kCanonEventPropertyValue);
    writeLe32(r.data() + 8, kCanonCameraTime);
    r.insert(r.end(), value.begin(), value.end());
    return r;
}

TEST_F(CanonStoreTest, AReportedClockIsKeptAndAdvancedByTheHostsTime) {
    const uint32_t wall = 1'800'000'000;  // 2027-01-15 08:00:00 on the camera's clock
    std::vector<uint8_t> value(4);
    writeLe32(value.data(), wall);
    const std::vector<uint8_t> record = cameraTimeRecord(value);
    ASSERT_EQ(canonParseEvents(record.data(), record.size()), PTP_RC_OK);
    uint64_t now = 0;
    ASSERT_EQ(camReadClock(&now), PTP_RC_OK);
    EXPECT_EQ(now, localTimeOfWallClock(wall));

    canonNoteCameraTime(wall, std::chrono::steady_clock::now() - std::chrono::seconds(3));
    ASSERT_EQ(camReadClock(&now), PTP_RC_OK);
    EXPECT_EQ(now, localTimeOfWallClock(wall + 3));
}

TEST_F(CanonStoreTest, AClockValueCutShortIsNotTaken) {
    const std::vector<uint8_t> record = cameraTimeRecord({0x00, 0x5A});
    ASSERT_EQ(canonParseEvents(record.data(), record.size()), PTP_RC_OK);
    uint64_t now = 0;
    EXPECT_NE(camReadClock(&now), PTP_RC_OK);  // nothing kept; without a device the camera cannot be asked
    EXPECT_EQ(now, 0u);
}

class NikonClockTest : public NikonDeviceTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(NikonClockTest, ReadsTheBodysClockAndDatesItsShotsAfterIt) {
    nikon->setClockOffset(GetParam());
    const uint32_t placed = nikon->addJpegObject(64 * 1024);
    expectTheReadToSplitPlacedFromShot(GetParam(), placed, [this] { return openNikonSession(); }, [this] {
        takeEvents();
        nikon->shootOnCamera();
        return lastAdded(pollUntil(PTP_EC_ObjectAdded));
    });
}

INSTANTIATE_TEST_SUITE_P(Offsets, NikonClockTest, ::testing::ValuesIn(kClockOffsets));

TEST_F(NikonDeviceTest, AClockReplyThatHoldsNoDateGivesAnError) {
    ASSERT_EQ(openNikonSession(), PTP_RC_OK);
    struct Case {
        const char* name;
        devicesim::SimProperty property;
    };
    auto text = [](const char* t) {
        devicesim::SimProperty p;
        p.code = 0x5011;
        p.dataType = devicesim::kSimString;
        p.currentText = t;
        return p;
    };
    const Case cases[] = {
        {"a 13th month", text("20261301T101112")},
        {"a 31st of April", text("20260431T101112")},
        {"a 24th hour", text("20260102T240000")},
        {"a second past 59", text("20260102T235960")},
        {"letters", text("2026O102T101112")},
        {"too short", text("20260102T1011")},
        {"empty", text("")},
        {"a number, not a text", devicesim::SimProperty::range(0x5011, devicesim::kSimUint16, 0, 0xFFFF, 1, 0x2026)},
    };
    for (const Case& c : cases) {
        nikon->addProperty(c.property);
        uint64_t now = 77;
        EXPECT_EQ(camReadClock(&now), ERROR_PARSE) << c.name;
        EXPECT_EQ(now, 77u) << c.name;
    }
    nikon->addProperty(text("20260102T101112.3"));
    uint64_t now = 0;
    ASSERT_EQ(camReadClock(&now), PTP_RC_OK);
    EXPECT_EQ(now, ptpParseDateTime("20260102T101112"));
}

class FujiClockTest : public FujiDeviceTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(FujiClockTest, ReadsTheBodysClockAndDatesItsShotsAfterIt) {
    fuji->setClockOffset(GetParam());
    ASSERT_TRUE(commands.card().addJpeg("DSCF9000.JPG", 64 * 1024));
    ASSERT_EQ(openFujiSession(true), PTP_RC_OK);
    const ClockRead start = readClockAround(GetParam());
    expectTheBodysTime(start);

    takeEvents();
    fuji->shootOnCamera();
    const uint64_t shot = firstBytesDate(cardFile(lastAdded(pollUntil(PTP_EC_ObjectAdded)).fileName));
    EXPECT_NE(shot, 0u);
    EXPECT_GE(shot + 1, start.value);
    const uint64_t old = firstBytesDate(cardFile("DSCF9000.JPG"));
    EXPECT_NE(old, 0u);
    EXPECT_LT(old, start.value);

    devicesim::SimProperty cut;
    cut.code = 0x5011;
    cut.dataType = devicesim::kSimString;
    cut.currentText = "2026011";
    fuji->addProperty(cut);
    uint64_t now = 0;
    EXPECT_EQ(camReadClock(&now), ERROR_PARSE);
}

INSTANTIATE_TEST_SUITE_P(Offsets, FujiClockTest, ::testing::ValuesIn(kClockOffsets));

class SonyClockTest : public SonyDeviceTest, public ::testing::WithParamInterface<int64_t> {};

// Sony bodies tell no time; their pictures still carry the body's.
TEST_P(SonyClockTest, TellsNoTimeButDatesItsShots) {
    sony->setClockOffset(GetParam());
    ASSERT_EQ(openSonySession(), PTP_RC_OK);
    uint64_t now = 0;
    EXPECT_EQ(camReadClock(&now), ERROR_CAMERA_NOT_SUPPORTED);
    EXPECT_EQ(now, 0u);

    takeEvents();
    const int64_t before = hostNowPlus(GetParam());
    sony->shootOnCamera();
    const std::string name = lastAdded(pollUntil(PTP_EC_ObjectAdded)).fileName;
    const int64_t after = hostNowPlus(GetParam());
    const auto shot = static_cast<int64_t>(firstBytesDate(cardFile(name)));
    EXPECT_GE(shot, before - 1) << name;
    EXPECT_LE(shot, after + 1) << name;
}

INSTANTIATE_TEST_SUITE_P(Offsets, SonyClockTest, ::testing::ValuesIn(kClockOffsets));

TEST(CamReadClock, WithoutAVendorOrAnOutput) {
    test_vendor::resetCoreState();
    uint64_t now = 5;
    EXPECT_EQ(camReadClock(&now), ERROR_CAMERA_NOT_SUPPORTED);
    EXPECT_EQ(now, 5u);
    EXPECT_EQ(camReadClock(nullptr), ERROR_INVALID_INPUT);
}

}  // namespace
