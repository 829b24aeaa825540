// The stand-in device on its own, spoken to with raw bytes: its reading of the framing, its answers, its log.
#include "devicesim/device.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "devicesim/automation_device.h"
#include "devicesim/canon_camera.h"
#include "devicesim/device_commands.h"
#include "devicesim/fault_schedule.h"
#include "devicesim/fuji_camera.h"
#include "devicesim/generic_camera.h"
#include "devicesim/nikon_camera.h"
#include "devicesim/packet_parser.h"
#include "devicesim/raw_client_testing.h"
#include "devicesim/sony_camera.h"
#include "devicesim/wire.h"

namespace devicesim {
namespace {

using namespace std::chrono_literals;
using namespace devicesim_testing;

std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> wrapper(uint8_t a, uint8_t b, std::vector<uint8_t> data, const std::vector<uint8_t>& nested,
                             uint32_t inner) {
    return cat({le32(uint32_t(15 + data.size() + nested.size())), {kDataWrapper}, le32(inner), {a, b},
                le32(uint32_t(data.size())), data, nested});
}

TEST(PacketParser, ReadsWrappersByTheirOwnRules) {
    const auto cmd = commandPacket(0xF2, {'a', 0});
    const auto ptp = Device::packet(kPtpData, Device::ptpContainer(1, 0x1009, 7, {0x55}));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
        uint8_t innerType;
    };
    const std::vector<Case> cases = {
        {"command, inner d + 10", wrapper(0xA1, 0xB2, {1, 2}, cmd, 12), true, kCommand},
        {"command, inner covering the command", wrapper(0xA1, 0xB2, {1, 2}, cmd, 12 + uint32_t(cmd.size())), false,
         kCommand},
        {"PTP, inner covering the nested packet", wrapper(0xA1, 0xB0, {1, 2}, ptp, 12 + uint32_t(ptp.size())), true,
         kPtpData},
        {"PTP, inner d + 10", wrapper(0xA1, 0xB0, {1, 2}, ptp, 12), false, kPtpData},
        {"nested packet cut short", wrapper(0xA1, 0xB0, {}, std::vector<uint8_t>(ptp.begin(), ptp.end() - 1), 10),
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedPacket p = parsePacket(c.bytes);
        EXPECT_EQ(p.valid, c.valid) << p.error;
        if (c.innerType) {
            EXPECT_EQ(p.innerType, c.innerType);
        }
        ASSERT_TRUE(p.wrapper);
        EXPECT_EQ(p.wrapper->subCodeA, 0xA1);
    }
    ParsedPacket p = parsePacket(wrapper(0xA1, 0xB0, {9}, ptp, 11 + uint32_t(ptp.size())));
    ASSERT_TRUE(p.ptp);
    EXPECT_EQ(p.ptp->code, 0x1009);
    EXPECT_EQ(p.ptp->transactionId, 7u);
    EXPECT_EQ(p.ptp->params, (std::vector<uint32_t>{0x55}));
    EXPECT_EQ(describePacket(p), "wrapper A=0xA1 B=0xB0 d=1 around PTP operation 0x1009 tid 7 params 0x55");
}

TEST(PacketParser, RejectsContainersThatDoNotAddUp) {
    auto command = Device::ptpContainer(1, 0x1016, 3, {0x5001});
    auto data = Device::ptpDataContainer(0x1016, 3, {1, 2});
    EXPECT_TRUE(parsePacket(Device::packet(kPtpData, cat({command, data}))).valid);
    auto otherId = Device::ptpDataContainer(0x1016, 4, {1, 2});
    EXPECT_FALSE(parsePacket(Device::packet(kPtpData, cat({command, otherId}))).valid);
    auto sixParams = Device::ptpContainer(1, 0x1016, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(parsePacket(Device::packet(kPtpData, sixParams)).valid);
    auto overlong = command;
    wire::set32(overlong, 0, 200);
    EXPECT_FALSE(parsePacket(Device::packet(kPtpData, overlong)).valid);
    EXPECT_FALSE(parsePacket(Device::packet(kPtpData, {1, 2, 3})).valid);
    EXPECT_FALSE(parsePacket(cat({le32(9), {kCommand}, le32(4)})).valid);
}

// The device's tests that must hold at a WiFi's pace as well as at the loopback's own: its framing, the order of its
// answers and messages, its closes and its faults are the same whatever the pace.
class DeviceAtEachPace : public ::testing::TestWithParam<LinkPace> {
protected:
    bool start(Device& device) const {
        DeviceOptions options;
        options.pace = GetParam();
        return device.start(0, options);
    }
};
class FaultScheduleAtEachPace : public DeviceAtEachPace {};

class EchoCamera : public Camera {
public:
    PtpResult handleOperation(const PtpOperation& op) override {
        PtpResult r = PtpResult::withData({uint8_t(op.code), uint8_t(op.params.size())});
        r.params = {op.transactionId};
        return r;
    }
};

TEST_P(DeviceAtEachPace, AnswersCommandsAndRelaysPtpToItsCamera) {
    Device device;
    ASSERT_TRUE(start(device));
    device.setCommandHandler(0x10, [](Device&, const CommandRequest& r) {
        return CommandReply::ok({uint8_t(r.payload.size())});
    });
    RawClient client(device.port());
    ASSERT_TRUE(client.connected());

    client.send(commandPacket(0x10, {1, 2, 3}));
    EXPECT_EQ(client.receive(), cat({le32(13), {kResponse}, le32(8), {0, 0x01, 0x20, 3}}));
    client.send(commandPacket(0x77, {}));
    EXPECT_EQ(client.receive(), cat({le32(12), {kResponse}, le32(7), {0, 0x05, 0x20}}));

    // No camera yet: the device answers for it.
    client.send(Device::packet(kPtpData, Device::ptpContainer(1, 0x1001, 0, {})));
    EXPECT_EQ(client.receive(), Device::responsePacket(0x2002, {}));

    device.setCamera(std::make_shared<EchoCamera>());
    client.send(Device::packet(kPtpData, Device::ptpContainer(1, 0x1009, 4, {1, 2})));
    EXPECT_EQ(client.receive(), Device::packet(kPtpData, Device::ptpDataContainer(0x1009, 4, {0x09, 2})));
    EXPECT_EQ(client.receive(), Device::packet(kPtpData, Device::ptpContainer(3, 0x2001, 4, {4})));

    // Data for the sharing clients only: the device answers alone, with code 0.
    const auto ptp = Device::packet(kPtpData, Device::ptpContainer(1, 0x1009, 5, {1}));
    client.send(wrapper(0xA0, 0xB0, {7}, ptp, 11 + uint32_t(ptp.size())));
    EXPECT_EQ(client.receive(), Device::responsePacket(0, {}));

    device.scriptFault(Fault::busy());
    client.send(Device::packet(kPtpData, Device::ptpContainer(1, 0x1009, 6, {1})));
    EXPECT_EQ(client.receive(), Device::packet(kPtpData, Device::ptpContainer(3, 0x2019, 6, {})));

    auto log = device.log();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].text, "command 0x10 payload 3 bytes");
    EXPECT_EQ(log[3].ptpOperation, 0x1009);
    EXPECT_EQ(log[3].ptpParams, (std::vector<uint32_t>{1, 2}));
    ASSERT_TRUE(log[4].wrapper);
    EXPECT_EQ(log[4].wrapper->subCodeA, 0xA0);
}

// An answer held back until the test lets it go: a device message sent meanwhile comes before it, and a request
// sent meanwhile is answered after it (the device answers in order).
TEST_P(DeviceAtEachPace, HoldsAnAnswerUntilReleased) {
    Device device;
    ASSERT_TRUE(start(device));
    device.setCommandHandler(0x30, [](Device&, const CommandRequest&) { return CommandReply::ok({42}); });
    RawClient client(device.port());
    ASSERT_TRUE(client.connected());
    device.scriptFault(Fault::held());
    client.send(commandPacket(0x30, {}));
    client.send(commandPacket(0x77, {}));
    ASSERT_TRUE(device.waitForLog(1, 5s));  // read: its answer waits for the release, the next request behind it
    ASSERT_TRUE(device.sendSdCardStatus(0xFF16));
    EXPECT_EQ(client.receive(), Device::sdCardStatusPacket(0xFF16));
    device.releaseHeldAnswer();
    EXPECT_EQ(client.receive(), Device::responsePacket(0x2001, {42}));
    EXPECT_EQ(client.receive(), Device::responsePacket(0x2005, {}));
}

// A property set is logged with what it asks for, read as the body reads it (at the property's width and sign, a
// text as its text, the vendors' own set operations by their layout): --log used to say only "data 12 bytes".
TEST(Device, TheLogShowsWhatAPropertySetAsksFor) {
    const auto ptpString = [](const std::string& text) {
        std::vector<uint8_t> out{uint8_t(text.size() + 1)};
        for (char c : text) out.insert(out.end(), {uint8_t(c), 0});
        out.insert(out.end(), {0, 0});
        return out;
    };
    auto fuji = std::make_shared<FujiCamera>();
    auto nikon = std::make_shared<NikonCamera>();
    auto canon = std::make_shared<CanonCamera>();
    auto sony = std::make_shared<SonyCamera>();
    struct Case {
        const char* what;
        std::shared_ptr<Camera> camera;
        uint16_t operation;
        std::vector<uint32_t> params;
        std::vector<uint8_t> data;
        std::string shown;
    } cases[] = {
        {"a signed 16-bit value", fuji, 0x1016, {0x5010}, {0xB3, 0xFE}, "set 0x5010 to -333"},
        {"an unsigned 32-bit value", fuji, 0x1016, {0x500D}, le32(15625), "set 0x500D to 15625"},
        {"a text", fuji, 0x1016, {0x5003}, ptpString("6240x4160"), "set 0x5003 to \"6240x4160\""},
        {"a property the body does not have", fuji, 0x1016, {0xD999}, le32(7), "set 0xD999 to 7"},
        {"Nikon's shutter speed", nikon, 0x1016, {0xD100}, le32(0x000100FA), "set 0xD100 to 65786"},
        {"Canon's own set", canon, 0x9110, {}, cat({le32(12), le32(0xD102), le32(0x68)}), "set 0xD102 to 104"},
        {"Sony's value", sony, 0x9205, {0xD20D}, le32(0x0001003C), "set 0xD20D to 65596"},
        {"Sony's button step", sony, 0x9207, {0xD2C1}, {0xFF, 0xFF}, "set 0xD2C1 to -1"},
    };
    uint32_t tid = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device device;
        device.setCamera(c.camera);
        ASSERT_TRUE(device.start(0));
        RawClient client(device.port());
        ASSERT_TRUE(client.connected());
        ++tid;
        client.send(Device::packet(kPtpData, cat({Device::ptpContainer(1, c.operation, tid, c.params),
                                                  Device::ptpDataContainer(c.operation, tid, c.data)})));
        ASSERT_FALSE(client.receive().empty());
        const std::vector<LoggedPacket> log = device.log();
        ASSERT_FALSE(log.empty());
        const std::string& line = log.back().text;
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
        EXPECT_EQ(line.find(" data "), std::string::npos) << line;
        device.stop();
    }
}

// The device opens the camera's PTP session when the camera is plugged in and keeps it for itself: the host's
// operations work without an OpenSession of its own, its OpenSession joins the open session and its CloseSession
// leaves it open.
TEST(Device, HoldsTheCameraSessionOpenWhateverTheHostSays) {
    Device device;
    auto camera = std::make_shared<GenericCamera>();
    device.setCamera(camera);
    EXPECT_TRUE(camera->sessionOpen());
    ASSERT_TRUE(device.start(0));
    RawClient client(device.port());
    ASSERT_TRUE(client.connected());
    const auto responseCode = [&](uint16_t operation, uint32_t tid, std::vector<uint32_t> params) {
        client.send(Device::packet(kPtpData, Device::ptpContainer(1, operation, tid, params)));
        for (;;) {
            auto packet = client.receive();
            if (packet.size() < 5 + 12) return uint16_t(0);
            if (wire::get16(packet.data() + 5 + 4) == 3) return wire::get16(packet.data() + 5 + 6);
        }
    };
    EXPECT_EQ(responseCode(0x1006, 1, {0xFFFFFFFF}), 0x2001);  // GetNumObjects, no OpenSession sent
    EXPECT_EQ(responseCode(0x1002, 2, {1}), 0x2001);
    EXPECT_EQ(responseCode(0x1003, 3, {}), 0x2001);
    EXPECT_TRUE(camera->sessionOpen());
    EXPECT_EQ(responseCode(0x1006, 4, {0xFFFFFFFF}), 0x2001);
}

// A time-lapse at the request's own pace: each shot presses the shutter (a real picture on the body) no earlier than
// the initial delay plus its intervals, scaled, and the run reports three shots and then its end.
TEST(AutomationDevice, ShotsPressTheShutterAtTheTimesTheRequestAsks) {
    Device device;
    AutomationDevice automation;
    automation.install(device);
    constexpr double kScale = 0.05;
    automation.setRequestPace(kScale);
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> pressed;
    automation.setShutter([&] {
        std::lock_guard<std::mutex> g(mutex);
        pressed.push_back(std::chrono::steady_clock::now());
    });
    ASSERT_TRUE(device.start(0));
    RawClient client(device.port());
    ASSERT_TRUE(client.connected());
    // Time-lapse only: 3 shots, 2 s initial delay, 4 s interval, no bulb.
    std::vector<uint8_t> request = {1, 0};
    const auto appendFloat = [&](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        const auto b = le32(bits);
        request.insert(request.end(), b.begin(), b.end());
    };
    const auto length = le32(17);
    request.insert(request.end(), length.begin(), length.end());
    request.insert(request.end(), {3, 0});
    appendFloat(2.0f);
    appendFloat(4.0f);
    appendFloat(0.0f);
    request.insert(request.end(), {0, 0, 0});  // shots taken, manual-focus flag
    ASSERT_EQ(request.size(), 6u + 17u);
    const auto started = std::chrono::steady_clock::now();
    client.send(commandPacket(0xD3, request));
    EXPECT_EQ(client.receive(), cat({le32(12), {kResponse}, le32(7), {0, 0x01, 0x20}}));
    for (int i = 0; i < 4; ++i) {  // three progress reports, then the end
        auto feedback = client.receive();
        ASSERT_GE(feedback.size(), 8u);
        EXPECT_EQ(feedback[4], kAutomationFeedback);
    }
    ASSERT_TRUE(automation.waitUntilIdle(5s));
    std::lock_guard<std::mutex> g(mutex);
    ASSERT_EQ(pressed.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const auto due = std::chrono::duration<double>(kScale * (2.0 + 4.0 * double(k)));
        EXPECT_GE(std::chrono::duration<double>(pressed[k] - started).count(), due.count() - 0.001) << "shot " << k;
    }
}

TEST_P(DeviceAtEachPace, DropsAClientWhoseFramingItCannotFollowAndServesTheNext) {
    Device device;
    ASSERT_TRUE(start(device));
    {
        RawClient client(device.port());
        ASSERT_TRUE(device.waitForClient(5s));
        client.send({3, 0, 0, 0, kCommand});
        EXPECT_TRUE(client.receive().empty());  // closed
        ASSERT_TRUE(device.waitForLog(1, 5s));
        EXPECT_FALSE(device.log()[0].wellFormed);
    }
    RawClient next(device.port());
    next.send(commandPacket(0x30, {}));
    EXPECT_EQ(next.receive(), Device::responsePacket(0x2005, {}));
}

TEST_P(DeviceAtEachPace, SendsAsynchronousMessagesOnDemand) {
    Device device;
    ASSERT_TRUE(start(device));
    EXPECT_FALSE(device.sendSdCardStatus(0x2001));  // nobody to send to
    RawClient client(device.port());
    ASSERT_TRUE(device.waitForClient(5s));
    ASSERT_TRUE(device.sendAutomationFeedback(0x02, 0xFF40, {1, 2}));
    ASSERT_TRUE(device.sendSdCardStatus(0xFF16));
    EXPECT_EQ(client.receive(), cat({le32(14), {0xF7, 0x02, 0x40, 0xFF}, le32(2), {1, 2}}));
    EXPECT_EQ(client.receive(), cat({le32(12), {0xFD, 0, 0, 0, 0, 0xFE, 0x16, 0xFF}}));
}

// What the device writes back is counted: each request's answer in its log entry (a cut answer up to its cut, the
// device's messages sent meanwhile left out), and everything sent since start, messages included, in one count a
// test reads before and after a stretch of work.
TEST_P(DeviceAtEachPace, CountsTheBytesItWritesBack) {
    Device device;
    ASSERT_TRUE(start(device));
    device.setCamera(std::make_shared<SizedCamera>());
    device.setCommandHandler(0x30, [](Device& d, const CommandRequest&) {
        d.sendSdCardStatus(0xFF16);  // a message while the answer is made: sent, but no part of the answer
        return CommandReply::ok({1, 2, 3});
    });
    EXPECT_EQ(device.bytesSent(), 0u);
    RawClient client(device.port());
    ASSERT_TRUE(device.waitForClient(5s));

    client.send(commandPacket(0x30, {}));
    EXPECT_EQ(client.receive(), Device::sdCardStatusPacket(0xFF16));
    const std::vector<uint8_t> commandAnswer = Device::responsePacket(0x2001, {1, 2, 3});
    EXPECT_EQ(client.receive(), commandAnswer);
    client.send(sizedRequest(1000, 1));
    const std::vector<uint8_t> ptpAnswer = sizedAnswer(1000, 1);
    std::vector<uint8_t> got;
    while (got.size() < ptpAnswer.size()) {
        const std::vector<uint8_t> packet = client.receive();
        ASSERT_FALSE(packet.empty());
        got.insert(got.end(), packet.begin(), packet.end());
    }
    EXPECT_EQ(got, ptpAnswer);
    const uint64_t mark = device.bytesSent();
    EXPECT_EQ(mark, Device::sdCardStatusPacket(0xFF16).size() + commandAnswer.size() + ptpAnswer.size());

    device.scriptFault(Fault::closeMidPacket(20));
    client.send(sizedRequest(500, 2));
    ASSERT_TRUE(device.waitForNoClient(5s));
    EXPECT_EQ(device.bytesSent() - mark, 20u);

    const std::vector<LoggedPacket> log = device.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].answerBytes, commandAnswer.size());
    EXPECT_EQ(log[1].answerBytes, ptpAnswer.size());
    EXPECT_EQ(log[2].answerBytes, 20u);
}

// --- faults on a seeded schedule ---

TEST(FaultSchedule, TheSeedAloneDecidesWhereFaultsFallAndWhatTheyAre) {
    FaultPlan plan;
    plan.seed = 7;
    plan.everyExchanges = 50;
    const auto faults = FaultSchedule::preview(plan, 2000);
    ASSERT_EQ(faults.size(), 2000u);
    EXPECT_EQ(FaultSchedule::preview(plan, 2000), faults);
    plan.seed = 8;
    EXPECT_NE(FaultSchedule::preview(plan, 2000), faults);

    std::array<int, kFaultKinds> kinds{};
    uint64_t previous = 0;
    for (const PlannedFault& f : faults) {
        ASSERT_GE(f.exchange, previous + 1);
        ASSERT_LE(f.exchange, previous + 99);
        previous = f.exchange;
        ++kinds[size_t(f.kind)];
    }
    // One fault per 50 exchanges on average, every kind about as often as the others.
    EXPECT_NEAR(double(faults.back().exchange) / double(faults.size()), 50.0, 2.5);
    for (int n : kinds) EXPECT_NEAR(n, 2000 / int(kFaultKinds), 60);

    plan.everyExchanges = 0;
    EXPECT_TRUE(FaultSchedule::preview(plan, 10).empty());
}

TEST_P(FaultScheduleAtEachPace, ActsOnTheExchangesItChoseThroughTheDevice) {
    Device device;
    auto camera = std::make_shared<SizedCamera>();
    device.setCamera(camera);
    ASSERT_TRUE(start(device));
    const auto receiveAll = [](RawClient& c, size_t packets) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < packets; ++i) {
            auto p = c.receive();
            if (p.empty()) break;
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };

    // A cut meant for an object waits for an answer that carries one, then closes the link inside it.
    {
        FaultPlan plan;
        plan.kinds = {FaultKind::CutObject};
        plan.everyExchanges = 1;  // every exchange has a fault due
        plan.objectBytes = 1000;
        FaultSchedule schedule(plan);
        schedule.install(device);
        RawClient client(device.port());
        client.send(sizedRequest(10, 1));
        EXPECT_EQ(receiveAll(client, 2), sizedAnswer(10, 1));
        client.send(sizedRequest(5000, 2));
        EXPECT_TRUE(client.receive().empty());  // cut short, then closed
        EXPECT_EQ(schedule.injected()[size_t(FaultKind::CutObject)], 1u);
        device.setFaultSource(nullptr);
        ASSERT_TRUE(device.waitForNoClient(5s));
    }
    // A busy storm answers busy without the camera acting, for a few exchanges in a row.
    {
        FaultPlan plan;
        plan.kinds = {FaultKind::BusyStorm};
        plan.everyExchanges = 1;  // a fault on the first exchange
        plan.busyStormMax = 3;
        FaultSchedule schedule(plan);
        schedule.install(device);
        RawClient client(device.port());
        const int before = camera->operations;
        client.send(sizedRequest(10, 3));
        EXPECT_EQ(client.receive(), Device::packet(kPtpData, Device::ptpContainer(3, 0x2019, 3, {})));
        EXPECT_EQ(camera->operations, before);
        device.setFaultSource(nullptr);
    }
}

// Each body's poll answer that hands out a new picture's event is told apart from one that carries only property
// changes, and once handed out the event is gone from the body's queue (the next poll hands out nothing new), as a
// camera's event queue is: a cut answer loses it.
TEST(FaultSchedule, PollAnswersThatHandOutANewObjectAreToldAndNotGivenAgain) {
    auto canon = makeCanonCamera();
    auto nikon = makeNikonCamera(NikonBody::D850);
    auto sony = std::make_shared<SonyCamera>();
    auto fuji = std::make_shared<FujiCamera>();
    const std::vector<std::pair<std::string, std::shared_ptr<Camera>>> bodies = {
        {"Canon", canon}, {"Nikon", nikon}, {"Sony", sony}, {"Fujifilm", fuji}};
    const std::vector<std::function<void()>> shoot = {
        [&] { canon->shootOnCamera(1); }, [&] { nikon->shootOnCamera(1); },
        [&] { sony->queueRecord(objectAddedRecord(4096, "DSC00001.JPG")); },
        [&] { fuji->queueObjectAdded(4096, "DSCF0001.JPG"); }};
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i].first);
        Camera& camera = *bodies[i].second;
        camera.pollEvents(0);  // what the body had queued when made
        EXPECT_FALSE(camera.pollAnnouncesObject(camera.pollEvents(0)));
        shoot[i]();
        EXPECT_TRUE(camera.pollAnnouncesObject(camera.pollEvents(0)));
        EXPECT_FALSE(camera.pollAnnouncesObject(camera.pollEvents(0)));
    }
    // A property change alone is no new object.
    sony->queueRecord(propertyChangedRecord(0x5007, 280, 1));
    EXPECT_FALSE(sony->pollAnnouncesObject(sony->pollEvents(0)));
}

// An event cut waits for the poll answer that hands out a new object, closes the link inside it, and the event is
// not handed out again on the next connection.
TEST_P(FaultScheduleAtEachPace, AnEventCutFallsOnThePollAnswerThatHandsOutANewObject) {
    Device device;
    DeviceCommandSet commands;
    commands.install(device);
    auto fuji = std::make_shared<FujiCamera>();
    device.setCamera(fuji);
    ASSERT_TRUE(start(device));
    fuji->pollEvents(0);
    const auto poll = commandPacket(0x82, {0});
    std::vector<uint8_t> quiet;
    {
        RawClient client(device.port());
        client.send(poll);
        quiet = client.receive();
        ASSERT_FALSE(quiet.empty());
    }
    ASSERT_TRUE(device.waitForNoClient(5s));
    FaultPlan plan;
    plan.kinds = {FaultKind::CutEvent};
    plan.everyExchanges = 1;  // every exchange has a fault due
    FaultSchedule schedule(plan);
    schedule.install(device);
    {
        RawClient client(device.port());
        client.send(poll);
        EXPECT_EQ(client.receive(), quiet);  // nothing new in it: whole
        fuji->queueObjectAdded(4096, "DSCF0001.JPG");
        client.send(poll);
        EXPECT_TRUE(client.receive().empty());  // cut short, then closed
        EXPECT_EQ(schedule.injected()[size_t(FaultKind::CutEvent)], 1u);
    }
    device.setFaultSource(nullptr);
    ASSERT_TRUE(device.waitForNoClient(5s));
    RawClient again(device.port());
    again.send(poll);
    EXPECT_EQ(again.receive(), quiet);
}

TEST_P(DeviceAtEachPace, RestartsAndLosesItsCameraForAWhileOnDemand) {
    Device device;
    device.setCamera(std::make_shared<SizedCamera>());
    device.setCommandHandler(0x10, [](Device& d, const CommandRequest&) {
        return CommandReply::ok({uint8_t(d.camera() ? 1 : 0)});
    });
    ASSERT_TRUE(start(device));

    device.detachCameraFor(60s);
    EXPECT_TRUE(device.cameraDetached());
    {
        RawClient client(device.port());
        client.send(commandPacket(0x10, {}));
        EXPECT_EQ(client.receive(), Device::responsePacket(0x2001, {0}));
        client.send(sizedRequest(4, 1));
        EXPECT_EQ(client.receive(), Device::responsePacket(0x2002, {}));
        device.detachCameraFor(0ms);  // plugged in again
        client.send(commandPacket(0x10, {}));
        EXPECT_EQ(client.receive(), Device::responsePacket(0x2001, {1}));

        device.restart(60s);
        EXPECT_TRUE(client.receive().empty());  // the client's link went down with the restart
    }
    {
        RawClient during(device.port());
        ASSERT_TRUE(during.connected());  // the kernel accepts; the starting device closes it at once
        EXPECT_TRUE(during.receive().empty());
    }
    device.restart(0ms);  // started: the next connection is served
    RawClient after(device.port());
    after.send(commandPacket(0x10, {}));
    EXPECT_EQ(after.receive(), Device::responsePacket(0x2001, {1}));
}

const auto kEachPace = ::testing::Values(LinkPace{}, LinkPace{20'000'000, std::chrono::milliseconds(1)});
std::string paceName(const ::testing::TestParamInfo<LinkPace>& info) {
    return info.param.paced() ? "AtAWifiPace" : "Unpaced";
}
INSTANTIATE_TEST_SUITE_P(Paces, DeviceAtEachPace, kEachPace, paceName);
INSTANTIATE_TEST_SUITE_P(Paces, FaultScheduleAtEachPace, kEachPace, paceName);

}  // namespace
}  // namespace devicesim
