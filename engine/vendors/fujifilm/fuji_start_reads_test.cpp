// What a session start asks a Fujifilm body it opened a session with before: the descriptions of its properties are
// kept for that body and not asked again, the current values are read every time (a value turned on the body while
// the link was down is what the store holds), another body or other firmware is read in full, and a start cut on the
// way leaves what it got to the next start.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "engine/ptp/property_values.h"
#include "engine/ptp/start_reads.h"
#include "engine/vendors/fujifilm/fuji_test_fixture.h"

namespace {

constexpr uint16_t kGetDesc = 0x1014, kGetValue = 0x1015, kSetValue = 0x1016;

class FujiStartReads : public FujiDeviceTest {
protected:
    // The codes asked with an operation since the device's log was last cleared.
    std::multiset<uint32_t> asked(uint16_t op) const {
        std::multiset<uint32_t> codes;
        for (const devicesim::LoggedPacket& p : ptpPackets(op))
            if (!p.ptpParams.empty()) codes.insert(p.ptpParams[0]);
        return codes;
    }

    // The link dropped and made again, as a reconnect makes it; the device's log starts anew.
    void relink() {
        linkDisconnect();
        device.clearLog();
        linkFd = linkConnect("127.0.0.1", device.port());
        ASSERT_GE(linkFd, 0);
    }

    // A start that the device fails at its tenth description with `strike`: the codes whose descriptions it got.
    std::set<uint32_t> startFailedAtTenthDescription(const std::function<devicesim::Fault()>& strike) {
        int descriptions = 0;
        device.setFaultSource([&](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
            if (e.answerBytes != 0 || e.ptpOperation != kGetDesc || ++descriptions != 10) return std::nullopt;
            return strike();
        });
        EXPECT_NE(openFujiSession(), PTP_RC_OK);
        device.setFaultSource(nullptr);
        std::set<uint32_t> got;
        const std::vector<devicesim::LoggedPacket> described = ptpPackets(kGetDesc);
        for (size_t i = 0; i < described.size() && i < 9; ++i) got.insert(described[i].ptpParams.at(0));
        EXPECT_EQ(got.size(), 9u);
        EXPECT_GE(descriptions, 10);
        return got;
    }

    // The start became a session, which ran: an event poll of it came back.
    void sessionRuns() {
        startReadsSessionOpened();
        ASSERT_EQ(camPollEvents(true, false), PTP_RC_OK);
    }

    // A start that became a session, which ran, and its link then dropped: the next start's requests are counted
    // alone.
    void sessionThenDrop() {
        ASSERT_EQ(openFujiSession(), PTP_RC_OK);
        sessionRuns();
        relink();
    }
};

// A reconnect to the same body asks no description, and reads each value once: what was turned on the body while the
// link was down is what the store holds, and the allowed values are those the body described.
TEST_F(FujiStartReads, ASecondStartWithTheSameBodyReadsValuesNotDescriptions) {
    ASSERT_EQ(openFujiSession(), PTP_RC_OK);
    const std::multiset<uint32_t> described = asked(kGetDesc);
    ASSERT_GT(described.size(), 20u);
    const uint16_t shutterChoices = propCopyValues(0x500D)->valueCount;
    ASSERT_GT(shutterChoices, 10u);
    sessionRuns();
    relink();

    // Turned on the body while no program listened: ISO 800, white balance shade.
    fuji->changeOnCamera(0x500F, 800);
    fuji->changeOnCamera(0x5005, 0x8006);
    ASSERT_NE(storeValue(0x500F), 800u);

    ASSERT_EQ(openFujiSession(), PTP_RC_OK);
    EXPECT_TRUE(asked(kGetDesc).empty());
    // Every record the first start described, its value read once; media recording, read on, is not set again.
    EXPECT_EQ(asked(kGetValue), described);
    EXPECT_TRUE(asked(kSetValue).empty());
    EXPECT_EQ(storeValue(0x500F), 800u);
    EXPECT_EQ(storeValue(0x5005), 0x8006u);
    EXPECT_EQ(propCopyValues(0x500D)->valueCount, shutterChoices);
    EXPECT_EQ(storeValue(0xD20C), 1u);
}

// Another body, or the same one under another model name, serial number or firmware, is read in full.
TEST_F(FujiStartReads, AnotherBodyOrFirmwareIsDescribedInFull) {
    struct Case {
        const char* what;
        void (*change)(devicesim::GenericCameraConfig&);
    };
    const Case cases[] = {
        {"firmware", [](devicesim::GenericCameraConfig& c) { c.deviceVersion = "2.10"; }},
        {"serial number", [](devicesim::GenericCameraConfig& c) { c.serialNumber = "93H0400123"; }},
        {"model",
         [](devicesim::GenericCameraConfig& c) { c.model = devicesim::fujiBodyModel(devicesim::FujiBody::XH2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startReadsReset();
        relink();
        ASSERT_EQ(openFujiSession(), PTP_RC_OK);
        const std::multiset<uint32_t> described = asked(kGetDesc);
        sessionThenDrop();
        ASSERT_TRUE(asked(kGetDesc).empty()) << "the same body, described again";

        devicesim::GenericCameraConfig config = fuji->config();
        c.change(config);
        fuji->setConfig(config);
        relink();
        ASSERT_EQ(openFujiSession(), PTP_RC_OK);
        EXPECT_EQ(asked(kGetDesc), described);
    }
}

// A start cut on the way (the link gone at its tenth description) leaves what it read to the next: that start asks
// nothing the cut one got, and reads the rest. Long after, a failed start's values no longer stand for now.
TEST_F(FujiStartReads, AStartCutOnTheWayLeavesWhatItReadToTheNext) {
    // A start whose link the device cuts at its tenth description: the codes whose descriptions it got.
    auto cutStart = [this] {
        const std::set<uint32_t> got =
            startFailedAtTenthDescription([] { return devicesim::Fault::closeMidPacket(0); });
        relink();
        return got;
    };
    const std::set<uint32_t> got = cutStart();

    ASSERT_EQ(openFujiSession(), PTP_RC_OK);
    for (uint16_t op : {kGetDesc, kGetValue})
        for (uint32_t code : asked(op)) EXPECT_EQ(got.count(code), 0u) << std::hex << "0x" << code << " asked again";
    size_t fromCamera = 0;  // the records made from the camera: the device's own focus-frame records aside
    for (size_t i = 0; i < propCount(); ++i)
        if (PropertyStruct* r = propAt(i); r && (r->code.load() < 0xEEE0 || r->code.load() > 0xEEE3)) ++fromCamera;
    EXPECT_EQ(asked(kGetDesc).size() + got.size(), fromCamera);

    // Once a cut start's reads are old, the next start reads their values again.
    startReadsReset();
    relink();
    const std::set<uint32_t> old = cutStart();
    engine_timing::scale().store(0.0005);  // the freshness window is 30 ms now
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_EQ(openFujiSession(), PTP_RC_OK);
    const std::multiset<uint32_t> values = asked(kGetValue);
    for (uint32_t code : old) EXPECT_EQ(values.count(code), 1u) << std::hex << "0x" << code << " taken for current";
}

// Whatever ends a start, its reads stand for the next start with the body: the link cut mid-answer, the device
// restarting (the link closed, connections refused a moment), the camera unplugged and plugged in again.
TEST_F(FujiStartReads, EveryFaultThatEndsAStartLeavesItsReadsToTheNext) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        devicesim::Fault (*strike)(devicesim::Device&);
        std::chrono::milliseconds down;  // how long the device or the camera stays away
    };
    const Case cases[] = {
        {"the link cut", [](devicesim::Device&) { return devicesim::Fault::closeMidPacket(0); }, 0ms},
        {"the device restarting",
         [](devicesim::Device& d) {
             d.restart(200ms);
             return devicesim::Fault::noReply();
         },
         200ms},
        {"the camera unplugged",
         [](devicesim::Device& d) {
             d.detachCameraFor(200ms);
             return devicesim::Fault::closeMidPacket(0);
         },
         200ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startReadsReset();
        relink();
        const std::set<uint32_t> got = startFailedAtTenthDescription([&] { return c.strike(device); });
        ASSERT_EQ(got.size(), 9u);

        std::this_thread::sleep_for(c.down + 100ms);
        relink();
        ASSERT_EQ(openFujiSession(), PTP_RC_OK);
        for (uint16_t op : {kGetDesc, kGetValue})
            for (uint32_t code : asked(op))
                EXPECT_EQ(got.count(code), 0u) << std::hex << "0x" << code << " asked again";
        EXPECT_FALSE(asked(kGetDesc).empty()) << "what the cut start never got is described";
    }
}

// A session that opened and died before any event poll of it came back holds nothing its start did not read a moment
// before: the next start takes those reads as a failed start's (media recording among them), all but the values the
// program set in it (asked again, and found as the body has them). Once a poll came back, every value is read again.
TEST_F(FujiStartReads, ASessionThatNeverPolledLeavesItsStartsReadsToTheNext) {
    ASSERT_EQ(openFujiSession(), PTP_RC_OK);
    const std::multiset<uint32_t> described = asked(kGetDesc);
    sessionRuns();
    relink();

    ASSERT_EQ(openFujiSession(), PTP_RC_OK);
    ASSERT_EQ(asked(kGetValue), described) << "after a session that ran, every value is read again";
    startReadsSessionOpened();
    // The program sets white balance in it; the link goes before its first poll.
    ASSERT_EQ(propSet(0x5005, 0x8006, false), PTP_RC_OK);
    ASSERT_EQ(fuji->property(0x5005)->current, 0x8006);
    relink();
    ASSERT_EQ(openFujiSession(), PTP_RC_OK);
    // White balance alone; media recording, which the camera said it does a moment ago, is not set again.
    EXPECT_EQ(asked(kGetValue), std::multiset<uint32_t>{0x5005});
    EXPECT_TRUE(asked(kSetValue).empty());
    EXPECT_EQ(storeValue(0x5005), 0x8006u);

    // That session ran: the next start reads every value.
    sessionRuns();
    relink();
    ASSERT_EQ(openFujiSession(), PTP_RC_OK);
    EXPECT_EQ(asked(kGetValue), described);
}

// A start reads each value once: the session's first look at the lens's focal length takes what its open read a moment
// before (a first start's description carries it, a reconnect's value read), and a later look asks the body, whose
// zoom may have turned since without a word.
TEST_F(FujiStartReads, TheSessionsFirstFocalLengthIsTheOnesItsStartRead) {
    const devicesim::SimProperty lens = *fuji->property(0xD38E);
    for (bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "a reconnect" : "a first start");
        fuji->addProperty(lens);
        if (reconnect) sessionThenDrop();
        ASSERT_EQ(openFujiSession(true), PTP_RC_OK);
        int32_t mm = 0;
        ASSERT_EQ(fujiReadFocalLength(&mm), PTP_RC_OK);
        EXPECT_EQ(mm, 55);
        EXPECT_EQ(asked(kGetValue).count(0xD38E), reconnect ? 1u : 0u);

        devicesim::SimProperty zoomed = lens;
        zoomed.currentText = "1800,3500";
        fuji->addProperty(zoomed);
        ASSERT_EQ(fujiReadFocalLength(&mm), PTP_RC_OK);
        EXPECT_EQ(mm, 35);
        EXPECT_EQ(asked(kGetValue).count(0xD38E), reconnect ? 2u : 1u);
    }
}

// PC priority asked of a camera that is in it already (its last session set it) is not set again, nor is every
// property described anew: the records are settable as a full refresh in that priority made them, and the aperture
// list is the lens's.
TEST_F(FujiStartReads, APriorityTheCameraIsInAlreadyIsNotSetAgain) {
    ASSERT_EQ(openFujiSession(true), PTP_RC_OK);
    ASSERT_EQ(setsOf(0xD207).size(), 1u);
    std::map<uint32_t, uint8_t> enabled;
    auto settable = [] {
        std::map<uint32_t, uint8_t> flags;
        for (size_t i = 0; i < propCount(); ++i)
            if (PropertyStruct* r = propAt(i)) flags[r->code.load()] = r->enabled;
        return flags;
    };
    enabled = settable();
    size_t on = 0;
    for (const auto& [code, flag] : enabled) on += flag != 0;
    ASSERT_GT(on, 3u);
    ASSERT_LT(on, enabled.size());
    const uint16_t apertures = propCopyValues(0x5007)->valueCount;
    sessionRuns();
    relink();

    ASSERT_EQ(openFujiSession(true), PTP_RC_OK);
    EXPECT_TRUE(setsOf(0xD207).empty());
    EXPECT_TRUE(asked(kGetDesc).empty());
    EXPECT_EQ(settable(), enabled);
    EXPECT_EQ(propCopyValues(0x5007)->valueCount, apertures);
    EXPECT_TRUE(fujiState().pcPriority.load());

    // Out of it, the camera is set and nothing is settable.
    device.clearLog();
    ASSERT_EQ(camSetHostMode(0, 0), PTP_RC_OK);
    EXPECT_EQ(setsOf(0xD207).size(), 1u);
    for (const auto& [code, flag] : settable()) EXPECT_EQ(flag, 0) << std::hex << code;
}

}  // namespace
