// The stand-in device at a pace: the rate and the latency of its link each way, measured on the clock, and what a
// close, a cut and a device message do on a paced link. Each lower bound is the pace's own (a loaded machine only
// makes things later); each upper bound leaves a loaded machine seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "devicesim/device.h"
#include "devicesim/link_pace.h"
#include "devicesim/raw_client_testing.h"

namespace devicesim {
namespace {

using namespace std::chrono_literals;
using namespace devicesim_testing;
using PaceClock = std::chrono::steady_clock;

// What a loaded two-core machine, under a sanitizer, may add on the clock to a transfer or a wait.
constexpr std::chrono::milliseconds kLoadedMachineSlack{3000};
constexpr uint64_t kWifiRate = 20'000'000;  // 20 Mbit/s

std::chrono::milliseconds since(PaceClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(PaceClock::now() - start);
}

LinkPace paceOf(uint64_t bitsPerSecond, std::chrono::milliseconds latency = 0ms) {
    LinkPace pace;
    pace.bitsPerSecond = bitsPerSecond;
    pace.latency = latency;
    return pace;
}

// A device with a camera whose answers are as large as asked, started at `pace`.
class PacedDevice {
public:
    explicit PacedDevice(const LinkPace& pace) {
        device.setCamera(camera);
        device.setCommandHandler(0x30, [](Device&, const CommandRequest& r) {
            return CommandReply::ok({uint8_t(r.payload.size())});
        });
        DeviceOptions options;
        options.pace = pace;
        started = device.start(0, options);
    }
    Device device;
    std::shared_ptr<SizedCamera> camera = std::make_shared<SizedCamera>();
    bool started = false;
};

TEST(LinkPaceOptions, RatesAndLatenciesAreReadAsAUserWritesThem) {
    const std::vector<std::pair<std::string, std::optional<uint64_t>>> rates = {
        {"20M", 20'000'000},     {"20Mbit", 20'000'000}, {"2.5Mbit/s", 2'500'000}, {"512k", 512'000},
        {"1G", 1'000'000'000},   {"20000000", 20'000'000}, {"20mbps", 20'000'000}, {"0.5k", 500},
        {"", std::nullopt},      {"M", std::nullopt},     {"20Q", std::nullopt},   {"20 M", std::nullopt},
        {"0", std::nullopt},     {"-5M", std::nullopt},   {"2T", std::nullopt},    {"20Mbyte", std::nullopt},
        {"1001G", std::nullopt},
    };
    for (const auto& [text, expected] : rates) EXPECT_EQ(parseLinkRate(text), expected) << text;
    const std::vector<std::pair<std::string, std::optional<std::chrono::microseconds>>> latencies = {
        {"3", 3000us}, {"0", 0us}, {"2.5", 2500us}, {"60000", 60s}, {"60001", std::nullopt},
        {"", std::nullopt}, {"3ms", std::nullopt}, {"-1", std::nullopt},
    };
    for (const auto& [text, expected] : latencies) EXPECT_EQ(parseLinkLatency(text), expected) << text;
    EXPECT_EQ(linkTransmitTime(kWifiRate, 2'500'000), 1s);
    EXPECT_EQ(linkTransmitTime(0, 2'500'000), 0ns);
}

// An answer reaches the client no sooner than the rate (and the latency) let it, and not much later; without a
// pace the same device sends far faster than the pace would.
TEST(PacedLink, AnAnswerTakesWhatTheRateAllows) {
    struct Case {
        const char* name;
        LinkPace pace;
        uint32_t dataBytes;
        std::chrono::milliseconds least, most;
    };
    const std::vector<Case> cases = {
        // 2,000,017 bytes at 2.5 MB/s: 800 ms.
        {"2 MB at 20 Mbit/s", paceOf(kWifiRate), 2'000'000, 800ms, 800ms + kLoadedMachineSlack},
        // 500,017 bytes at 2.5 MB/s and 3 ms each way: the request 3 ms late, the answer 200 + 3 ms.
        {"500 kB at 20 Mbit/s and 3 ms", paceOf(kWifiRate, 3ms), 500'000, 206ms, 206ms + kLoadedMachineSlack},
        // What even 5 Mbit/s would take 3.2 s over, the loopback carries in milliseconds.
        {"2 MB unpaced", LinkPace{}, 2'000'000, 0ms, 3200ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacedDevice paced(c.pace);
        ASSERT_TRUE(paced.started);
        RawClient client(paced.device.port());
        ASSERT_TRUE(client.connected());
        const auto start = PaceClock::now();
        client.send(sizedRequest(c.dataBytes, 1));
        std::vector<uint8_t> answer = client.receive();
        const std::vector<uint8_t> response = client.receive();
        const auto took = since(start);
        answer.insert(answer.end(), response.begin(), response.end());
        EXPECT_TRUE(answer == sizedAnswer(c.dataBytes, 1)) << "answer of " << answer.size() << " bytes";
        EXPECT_GE(took, c.least);
        EXPECT_LT(took, c.most);
        std::printf("%s: %lld ms\n", c.name, static_cast<long long>(took.count()));
    }
}

// What the client sends reaches the device at the rate too.
TEST(PacedLink, ARequestComesAtTheRate) {
    PacedDevice paced(paceOf(kWifiRate));
    ASSERT_TRUE(paced.started);
    RawClient client(paced.device.port());
    const std::vector<uint8_t> request = commandPacket(0x30, std::vector<uint8_t>(1'000'000, 7));
    const auto start = PaceClock::now();
    client.send(request);
    ASSERT_TRUE(paced.device.waitForLog(1, kLoadedMachineSlack + 400ms));
    const auto logged = std::chrono::duration_cast<std::chrono::milliseconds>(paced.device.log()[0].received - start);
    EXPECT_GE(logged, 400ms);  // 1,000,010 bytes at 2.5 MB/s
    EXPECT_EQ(paced.device.log()[0].bytes, request);
}

// Each packet is late by the latency one way: the device handles a request that long after it was sent, its
// answer reaches the client that long after it was made, and so do its own messages.
TEST(PacedLink, TheLatencyDelaysEveryPacketOneWayEach) {
    constexpr auto kLatency = 100ms;
    PacedDevice paced(paceOf(0, kLatency));
    ASSERT_TRUE(paced.started);
    RawClient client(paced.device.port());
    ASSERT_TRUE(paced.device.waitForClient(5s));

    const auto asked = PaceClock::now();
    client.send(commandPacket(0x30, {1, 2}));
    EXPECT_EQ(client.receive(), Device::responsePacket(0x2001, {2}));
    const auto roundTrip = since(asked);
    ASSERT_EQ(paced.device.logSize(), 1u);
    EXPECT_GE(paced.device.log()[0].received - asked, kLatency);
    EXPECT_GE(roundTrip, 2 * kLatency);
    EXPECT_LT(roundTrip, 2 * kLatency + kLoadedMachineSlack);

    const auto sent = PaceClock::now();
    ASSERT_TRUE(paced.device.sendSdCardStatus(0xFF16));
    EXPECT_EQ(client.receive(), Device::sdCardStatusPacket(0xFF16));
    EXPECT_GE(since(sent), kLatency);
    std::printf("round trip at %lld ms each way: %lld ms\n", static_cast<long long>(kLatency.count()),
                static_cast<long long>(roundTrip.count()));
}

// The device's close comes after what it sent before, as over TCP: the bytes of a cut answer up to the cut, or a
// whole answer ahead of the close a framing error brings, all reach the client, at the pace, then the close.
TEST(PacedLink, ACloseComesAfterTheBytesSentBeforeIt) {
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        std::vector<uint8_t> requests;
        std::vector<uint8_t> expected;
    };
    const std::vector<uint8_t> answer = sizedAnswer(1'000'000, 1);
    std::vector<uint8_t> thenUnframed = sizedRequest(1'000'000, 1);
    thenUnframed.insert(thenUnframed.end(), {3, 0, 0, 0, kCommand});  // a length no packet has
    const std::vector<Case> cases = {
        {"a cut in mid-answer", Fault::closeMidPacket(500'000), sizedRequest(1'000'000, 1),
         std::vector<uint8_t>(answer.begin(), answer.begin() + 500'000)},
        {"a framing error after a request", std::nullopt, thenUnframed, answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacedDevice paced(paceOf(kWifiRate, 1ms));
        ASSERT_TRUE(paced.started);
        if (c.fault) paced.device.scriptFault(*c.fault);
        RawClient client(paced.device.port());
        const auto start = PaceClock::now();
        client.send(c.requests);
        const std::vector<uint8_t> received = client.receiveUntilClosed();
        EXPECT_TRUE(received == c.expected) << received.size() << " bytes of " << c.expected.size();
        EXPECT_GE(since(start), std::chrono::milliseconds(c.expected.size() * 8 * 1000 / kWifiRate));
        EXPECT_TRUE(paced.device.waitForNoClient(kLoadedMachineSlack));
    }
}

// A restart, a dropped client or the device's stop cut the link where the paced stream is: the rest of an answer
// on its way never comes, and the close comes at once, not once the rest would have been sent.
TEST(PacedLink, ACutEndsTheLinkWhereThePacedStreamReached) {
    enum class Cut { Restart, DropClient, Stop };
    constexpr uint32_t kData = 2'000'000;  // 8 s at 2 Mbit/s
    for (Cut cut : {Cut::Restart, Cut::DropClient, Cut::Stop}) {
        SCOPED_TRACE(int(cut));
        PacedDevice paced(paceOf(2'000'000));
        ASSERT_TRUE(paced.started);
        RawClient client(paced.device.port());
        client.send(sizedRequest(kData, 1));
        ASSERT_EQ(client.receiveBytes(5).size(), 5u);  // the answer is on its way
        const auto cutAt = PaceClock::now();
        switch (cut) {
            case Cut::Restart: paced.device.restart(0ms); break;
            case Cut::DropClient: paced.device.dropClient(); break;
            case Cut::Stop: paced.device.stop(); break;
        }
        const std::vector<uint8_t> rest = client.receiveUntilClosed();
        EXPECT_LT(since(cutAt), kLoadedMachineSlack);
        EXPECT_LT(rest.size(), kData / 2);
        if (cut == Cut::Stop) continue;
        // The device serves the next client.
        RawClient next(paced.device.port());
        next.send(commandPacket(0x30, {}));
        EXPECT_EQ(next.receive(), Device::responsePacket(0x2001, {0}));
    }
}

// A device message sent while an answer is on its way waits for its turn behind it: never inside the answer.
TEST(PacedLink, ADeviceMessageTakesItsTurnBehindAnAnswerOnItsWay) {
    PacedDevice paced(paceOf(kWifiRate, 1ms));
    ASSERT_TRUE(paced.started);
    RawClient client(paced.device.port());
    client.send(sizedRequest(1'000'000, 1));
    const std::vector<uint8_t> expected = sizedAnswer(1'000'000, 1);
    std::vector<uint8_t> answer = client.receiveBytes(5);  // the answer is on its way: 400 ms of it to come
    ASSERT_TRUE(paced.device.sendSdCardStatus(0xFF16));
    const std::vector<uint8_t> rest = client.receiveBytes(expected.size() - answer.size());
    answer.insert(answer.end(), rest.begin(), rest.end());
    EXPECT_TRUE(answer == expected);
    EXPECT_EQ(client.receive(), Device::sdCardStatusPacket(0xFF16));
}

}  // namespace
}  // namespace devicesim
