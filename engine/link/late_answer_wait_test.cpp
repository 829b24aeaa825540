// The camera-attached query after a camera operation timed out, against the stand-in device: the device messages
// that come while the answer given up on may still be on its way, a device that stopped answering, and a late answer
// still streaming in over a link at a WiFi's pace; and a long answer at such a pace, which no read time-out cuts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "devicesim/automation_device.h"
#include "engine/automation/automation_request.h"
#include "engine/link/devicesim_link_fixture.h"
#include "engine/link/link_test_fixture.h"

namespace {

using devicesim::Device;
using devicesim::Fault;
using link_test::recordingHandler;
using Clock = std::chrono::steady_clock;

// What a loaded two-core machine may add on the clock to a wait before the waiting thread runs again.
constexpr std::chrono::milliseconds kSchedulingSlack{2000};

// A real WiFi's pace, as the stand-in carries it: 20 Mbit/s, each packet 3 ms late one way.
constexpr uint64_t kWifiBitsPerSecond = 20'000'000;
devicesim::LinkPace wifiPace(std::chrono::milliseconds latency = std::chrono::milliseconds(3)) {
    devicesim::LinkPace pace;
    pace.bitsPerSecond = kWifiBitsPerSecond;
    pace.latency = latency;
    return pace;
}
// The time `bytes` take at `bitsPerSecond`.
std::chrono::milliseconds onTheWire(size_t bytes, uint64_t bitsPerSecond = kWifiBitsPerSecond) {
    return std::chrono::milliseconds(bytes * 8 * 1000 / bitsPerSecond);
}

std::chrono::milliseconds msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

class LateAnswerWaitTest : public DevicesimLinkTest {
protected:
    void SetUp() override {
        DevicesimLinkTest::SetUp();
        automation.install(device);
        link_test::currentMessages() = &received;
        linkSetEventHandler(recordingHandler);
    }
    void TearDown() override {
        automation.stop();
        DevicesimLinkTest::TearDown();
        link_test::currentMessages() = nullptr;
    }

    // A time-lapse on the device, started as the automation panel starts one.
    void startTimeLapse(uint16_t shots) {
        ASSERT_EQ(linkStartSequence(shots, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 1), PTP_RC_OK);
    }

    // The count of objects, asked of the camera: the operation that times out, and then one that must get its own
    // answer.
    ResponseCode countObjects(uint32_t* count) {
        return ptpTransaction(PTP_OC_GetNumObjects, {0xFFFFFFFF}, nullptr, count);
    }

    // The commands and the operation after the query read their own answers.
    void expectInStep() {
        uint8_t version = 0;
        ASSERT_EQ(linkGetFirmwareVersion(&version), PTP_RC_OK);
        EXPECT_EQ(version, 42);
        uint8_t attached = 0;
        ASSERT_EQ(linkCommand10(&attached), PTP_RC_OK);
        EXPECT_EQ(attached, 1);
        uint32_t count = 0xFFFF;
        ASSERT_EQ(countObjects(&count), PTP_RC_OK);
        EXPECT_EQ(count, 0u);
        DeviceBatteryStatus battery;
        ASSERT_EQ(linkGetStatus(&battery), PTP_RC_OK);
        EXPECT_EQ(battery.voltage, 7400);
    }

    link_test::ReceivedMessages received;
    devicesim::AutomationDevice automation;  // after the device: stopped before it goes away
};

// --- a device message while the late answer is awaited ---

enum class MessageMidWait {
    SdCardStatus,        // the card pulled from the device; the camera never answers the operation
    AutomationFeedback,  // a shot of the time-lapse the device runs; the camera never answers the operation
    SdCardStatusWhileTheDeviceAnswersLate,  // no camera: the device answers the operation itself, late, and the
                                            // message comes while the query waits, before that answer
};

class DeviceMessageDuringTheLateAnswerWaitTest : public LateAnswerWaitTest,
                                                 public ::testing::WithParamInterface<MessageMidWait> {};

// The fault: the message was taken for the start of the late answer, the query then waited for the rest of
// an answer that never came, and the link was dropped.
TEST_P(DeviceMessageDuringTheLateAnswerWaitTest, IsHandedOnAndTheLinkStaysInStep) {
    useProductReadTimeout();
    openSession();
    const std::vector<uint8_t> cardPulled = Device::sdCardStatusPacket(0xFF16);
    uint8_t cameraAttached = 1;
    switch (GetParam()) {
        case MessageMidWait::SdCardStatus:
            device.scriptFault(Fault::noReply());
            break;
        case MessageMidWait::AutomationFeedback:
            automation.setPaced(true);
            startTimeLapse(3);
            device.scriptFault(Fault::noReply());
            break;
        case MessageMidWait::SdCardStatusWhileTheDeviceAnswersLate:
            linkSetReadTimeout(engine_timing::kReadTimeout / 4);  // a shorter test: its waits are a read time-out
            device.setCamera(nullptr);
            cameraAttached = 0;
            device.scriptFault(Fault::held());
            break;
    }
    uint32_t count = 0;
    ASSERT_EQ(countObjects(&count), ERROR_CONNECTION_FAILURE);
    ASSERT_TRUE(linkIsBroken());
    uint8_t attached = 0xFF;
    ResponseCode checked = 0;
    switch (GetParam()) {
        case MessageMidWait::SdCardStatus:
            ASSERT_TRUE(commands.setCardPresent(device, false));
            ASSERT_TRUE(waitForBytesFromDevice());
            checked = linkCommand10(&attached);
            break;
        case MessageMidWait::AutomationFeedback:
            automation.releaseShots(1);
            ASSERT_TRUE(waitForBytesFromDevice());
            checked = linkCommand10(&attached);
            break;
        case MessageMidWait::SdCardStatusWhileTheDeviceAnswersLate: {
            auto check = std::async(std::launch::async, [&attached] { return linkCommand10(&attached); });
            ASSERT_TRUE(commands.setCardPresent(device, false));
            // The device answers in order: the query's answer cannot come before the late one, which it holds.
            // Longer than a read time-out after the message, the query still waits.
            EXPECT_EQ(check.wait_for(engineWait(linkReadTimeout()) * 3 / 2), std::future_status::timeout);
            device.releaseHeldAnswer();
            checked = check.get();
            break;
        }
    }
    ASSERT_EQ(checked, PTP_RC_OK);
    EXPECT_EQ(attached, cameraAttached);
    EXPECT_TRUE(linkIsConnected());
    ASSERT_TRUE(received.waitFor(1));
    {
        std::lock_guard<std::mutex> g(received.mu);
        ASSERT_EQ(received.messages.size(), 1u);
        const std::vector<uint8_t>& message = received.messages[0];
        if (GetParam() == MessageMidWait::AutomationFeedback) {
            ASSERT_GE(message.size(), 12u);
            EXPECT_EQ(message[4], AutomationFeedback);
            EXPECT_EQ(readLe16(message.data() + 6), AUTOMATION_PROGRESS);
        } else {
            EXPECT_EQ(message, cardPulled);
        }
    }

    linkUseTestReadTimeout();
    device.setCamera(camera);
    expectInStep();
}

INSTANTIATE_TEST_SUITE_P(Messages, DeviceMessageDuringTheLateAnswerWaitTest,
                         ::testing::Values(MessageMidWait::SdCardStatus, MessageMidWait::AutomationFeedback,
                                           MessageMidWait::SdCardStatusWhileTheDeviceAnswersLate),
                         [](const ::testing::TestParamInfo<MessageMidWait>& info) {
                             switch (info.param) {
                                 case MessageMidWait::SdCardStatus: return std::string("SdCardStatus");
                                 case MessageMidWait::AutomationFeedback: return std::string("AutomationFeedback");
                                 case MessageMidWait::SdCardStatusWhileTheDeviceAnswersLate:
                                     return std::string("SdCardStatusWhileTheDeviceAnswersLate");
                             }
                             return std::string();
                         });

// --- a device that stopped answering ---

struct SilentDevice {
    bool timeLapseReports;
    bool atWifiPace;
};

class SilentDeviceTest : public LateAnswerWaitTest, public ::testing::WithParamInterface<SilentDevice> {
protected:
    devicesim::DeviceOptions deviceOptions() const override {
        devicesim::DeviceOptions options;
        if (GetParam().atWifiPace) options.pace = wifiPace();
        return options;
    }
};

// The camera operation gives up after one read time-out, and the query that follows knows the link lost within
// the resync wait, not after another read time-out: with a time-lapse reporting throughout too, whose feedback is
// handed on and starts neither wait again (each message started the operation's wait anew, so it never ended while
// the run went on); at a WiFi's pace too, where the messages' bytes trickle in at its rate.
TEST_P(SilentDeviceTest, IsKnownLostWithinTheResyncWait) {
    const bool timeLapseReports = GetParam().timeLapseReports;
    useProductReadTimeout();
    openSession();
    if (timeLapseReports) {
        automation.setShotTime(std::chrono::milliseconds(10));
        startTimeLapse(1000);  // ten seconds and more of feedback
    }
    device.setReplyDelay(std::chrono::hours(1));  // answers nothing from here on; ended by the device's stop

    const auto readWait = engineWait(engine_timing::kReadTimeout);
    uint32_t count = 0;
    const Clock::time_point askedAt = Clock::now();
    EXPECT_EQ(countObjects(&count), ERROR_CONNECTION_FAILURE);
    const auto gaveUpAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - askedAt);
    EXPECT_LT(gaveUpAfter, readWait + kSchedulingSlack);

    // The link's own read time-out far longer than the test: only the resync wait can end the query.
    linkUseTestReadTimeout();
    linkSetResyncWait(engine_timing::kLinkResyncWait);
    const auto resyncWait = engineWait(engine_timing::kLinkResyncWait);
    uint8_t attached = 0;
    const Clock::time_point checkedAt = Clock::now();
    EXPECT_EQ(linkCommand10(&attached), ERROR_CONNECTION_FAILURE);
    const auto lostAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - checkedAt);
    EXPECT_FALSE(linkIsConnected());
    EXPECT_GE(lostAfter, resyncWait - std::chrono::milliseconds(1));
    EXPECT_LT(lostAfter, resyncWait + kSchedulingSlack);
    if (timeLapseReports) EXPECT_GT(received.count(), 0u);
    std::printf("operation given up after %lld ms (read time-out %lld ms), link known lost after %lld ms "
                "(resync wait %lld ms)\n",
                static_cast<long long>(gaveUpAfter.count()), static_cast<long long>(readWait.count()),
                static_cast<long long>(lostAfter.count()), static_cast<long long>(resyncWait.count()));
}

INSTANTIATE_TEST_SUITE_P(Devices, SilentDeviceTest,
                         ::testing::Values(SilentDevice{false, false}, SilentDevice{true, false},
                                           SilentDevice{true, true}),
                         [](const ::testing::TestParamInfo<SilentDevice>& info) {
                             return std::string(info.param.timeLapseReports ? "WhileItsTimeLapseReports" : "Quiet") +
                                    (info.param.atWifiPace ? "AtAWifiPace" : "");
                         });

// --- a late answer still streaming in ---

// The stand-in at a pace, a large object on its camera, and a GetObject of it given up on while the device holds
// its answer back (a camera that is slow to start sending): the answer comes late, when the test lets it go.
class StreamingLateAnswerTest : public LateAnswerWaitTest {
protected:
    explicit StreamingLateAnswerTest(devicesim::LinkPace linkPace) : pace(linkPace) {}
    devicesim::DeviceOptions deviceOptions() const override {
        devicesim::DeviceOptions options;
        options.pace = pace;
        return options;
    }

    // An object of `size` bytes on the camera; its handle.
    uint32_t addObjectOf(size_t size) {
        devicesim::SimObject object;
        object.name = "IMG_0500.JPG";
        auto bytes = std::make_shared<std::vector<uint8_t>>(size);
        for (size_t i = 0; i < size; ++i) (*bytes)[i] = uint8_t(i * 13);
        object.bytes = std::move(bytes);
        return camera->addObject(object);
    }
    // The GetObject of `handle`, given up on after a short read time-out, the answer held: the link is broken and
    // the answer owed. Then the test's own read time-out, long on the clock.
    void giveUpGetObject(uint32_t handle) {
        linkSetReadTimeout(linkNominalWaitFor(std::chrono::milliseconds(200)));
        device.scriptFault(Fault::held());
        HeapBlock data;
        ASSERT_EQ(ptpGetObject(handle, &data), ERROR_CONNECTION_FAILURE);
        ASSERT_TRUE(linkIsBroken());
        linkUseTestReadTimeout();
    }
    // The camera-attached query on a thread of its own, the held answer let go once the query is on its way: the
    // late answer streams in while the query waits. The time the answer was let go in *released.
    std::future<ResponseCode> queryWhileTheLateAnswerComes(uint8_t* attached, Clock::time_point* released) {
        std::atomic<bool> started{false};
        auto query = std::async(std::launch::async, [attached, &started] {
            started = true;
            return linkCommand10(attached);
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        *released = Clock::now();
        device.releaseHeldAnswer();
        return query;
    }
    // The query's result, once it came within `limit`. A query still waiting then fails the test and is cut short
    // (its link disconnected), so that the test ends.
    static ResponseCode resultWithin(std::future<ResponseCode>& query, std::chrono::milliseconds limit) {
        if (query.wait_for(limit) == std::future_status::ready) return query.get();
        ADD_FAILURE() << "the query still waited after " << limit.count() << " ms";
        linkDisconnect();
        return query.get();
    }

    const devicesim::LinkPace pace;
};

class LateAnswerAtAWifiPaceTest : public StreamingLateAnswerTest {
protected:
    LateAnswerAtAWifiPaceTest() : StreamingLateAnswerTest(wifiPace()) {}
};

// The fault: the resync's one wait ran from its start, so a healthy device's late answer of a large object,
// still streaming in at the WiFi's pace when the wait had passed, was taken for a lost device: the link was dropped
// and the program reconnected for nothing. Its bytes coming keep the query waiting, and the link stays in step.
TEST_F(LateAnswerAtAWifiPaceTest, StreamingInLongerThanTheResyncWaitKeepsTheLinkUpAndInStep) {
    constexpr size_t kLarge = 8'000'000;  // 3.2 s at 20 Mbit/s
    // On the clock, longer than a loaded machine holds the device's sending thread off the processor.
    constexpr auto kResyncWait = std::chrono::milliseconds(2500);
    ASSERT_GT(onTheWire(kLarge), kResyncWait);
    const uint32_t large = addObjectOf(kLarge);
    giveUpGetObject(large);
    linkSetResyncWait(linkNominalWaitFor(kResyncWait));
    uint8_t attached = 0;
    Clock::time_point released;
    auto query = queryWhileTheLateAnswerComes(&attached, &released);
    ASSERT_EQ(query.get(), PTP_RC_OK);
    const auto inStepAfter = msSince(released);
    EXPECT_EQ(attached, 1);
    EXPECT_TRUE(linkIsConnected());
    EXPECT_GE(inStepAfter, onTheWire(kLarge));  // the late answer came whole before the query's answer
    std::printf("late answer of %zu bytes at 20 Mbit/s: in step %lld ms after it began (resync wait %lld ms)\n",
                kLarge, static_cast<long long>(inStepAfter.count()), static_cast<long long>(kResyncWait.count()));

    ASSERT_TRUE(camera->removeObject(large));
    expectInStep();
}

class LateAnswerOverASlowLinkTest : public StreamingLateAnswerTest {
protected:
    static constexpr std::chrono::milliseconds kLatency{400};
    LateAnswerOverASlowLinkTest() : StreamingLateAnswerTest(wifiPace(kLatency)) {}
};

// A late answer that stops coming part-way is given up one resync wait after its last byte: not one wait after the
// query began (bytes came meanwhile), and not never. Its first half comes only after the GetObject was given up (the
// link's latency is longer than the read time-out), then the device hangs.
TEST_F(LateAnswerOverASlowLinkTest, StoppingPartWayIsGivenUpOneResyncWaitAfterItsLastByte) {
    constexpr size_t kObject = 1'000'000, kFirstHalf = 500'000;
    constexpr auto kResyncWait = std::chrono::milliseconds(1000);
    const uint32_t handle = addObjectOf(kObject);
    linkSetReadTimeout(linkNominalWaitFor(kLatency / 2));
    linkSetResyncWait(linkNominalWaitFor(kResyncWait));
    device.scriptFault(Fault::inPieces(kFirstHalf, std::chrono::hours(1)));  // ended by the device's stop
    const Clock::time_point asked = Clock::now();
    HeapBlock data;
    ASSERT_EQ(ptpGetObject(handle, &data), ERROR_CONNECTION_FAILURE);
    uint8_t attached = 0;
    EXPECT_EQ(linkCommand10(&attached), ERROR_CONNECTION_FAILURE);
    const auto lostAfter = msSince(asked);
    EXPECT_FALSE(linkIsConnected());
    // The request's latency, the answer's, and the half's time on the wire: its last byte came no sooner.
    const auto lastByteNoSooner = 2 * kLatency + onTheWire(kFirstHalf);
    EXPECT_GE(lostAfter, lastByteNoSooner + kResyncWait - std::chrono::milliseconds(1));
    EXPECT_LT(lostAfter, lastByteNoSooner + kResyncWait + kSchedulingSlack);
    std::printf("half an answer's last byte no sooner than %lld ms, link known lost after %lld ms (resync wait "
                "%lld ms)\n",
                static_cast<long long>(lastByteNoSooner.count()), static_cast<long long>(lostAfter.count()),
                static_cast<long long>(kResyncWait.count()));
}

class LateAnswerTricklingTest : public StreamingLateAnswerTest {
protected:
    LateAnswerTricklingTest() : StreamingLateAnswerTest(devicesim::LinkPace{800, std::chrono::microseconds(0)}) {}
};

// A late answer whose bytes trickle on for good (a byte every 10 ms, far inside the resync wait) no longer holds the
// link once the resync's bound has passed: even the largest packet at the slowest WiFi rate has come by then.
TEST_F(LateAnswerTricklingTest, IsGivenUpByTheResyncsBound) {
    engine_timing::scale().store(0.005);  // the bound of 150 s becomes 750 ms
    const uint32_t handle = addObjectOf(100'000);  // 1,000 s at 800 bit/s
    giveUpGetObject(handle);
    linkSetResyncWait(linkNominalWaitFor(std::chrono::milliseconds(300)));
    const auto bound = engineWait(engine_timing::kLinkResyncMost);
    uint8_t attached = 0;
    Clock::time_point released;
    auto query = queryWhileTheLateAnswerComes(&attached, &released);
    EXPECT_EQ(resultWithin(query, bound + kSchedulingSlack), ERROR_CONNECTION_FAILURE);
    EXPECT_FALSE(linkIsConnected());
    std::printf("trickling late answer given up after %lld ms (bound %lld ms)\n",
                static_cast<long long>(msSince(released).count()), static_cast<long long>(bound.count()));
}

// A device message is no part of the answer given up on, however slowly it comes: its bytes trickling in (20 s of
// them at this pace) start no wait again, and the query gives up one resync wait after it began.
TEST_F(LateAnswerTricklingTest, ADeviceMessageTricklingInKeepsNothingWaiting) {
    constexpr auto kResyncWait = std::chrono::milliseconds(500);
    giveUpGetObject(addObjectOf(1000));  // its answer held for good
    linkSetResyncWait(linkNominalWaitFor(kResyncWait));
    uint8_t attached = 0;
    const Clock::time_point asked = Clock::now();
    auto query = std::async(std::launch::async, [&attached] { return linkCommand10(&attached); });
    ASSERT_TRUE(device.sendAutomationFeedback(0x02, 0xFF40, std::vector<uint8_t>(2000, 7)));
    EXPECT_EQ(resultWithin(query, kResyncWait + kSchedulingSlack), ERROR_CONNECTION_FAILURE);
    const auto lostAfter = msSince(asked);
    EXPECT_FALSE(linkIsConnected());
    EXPECT_GE(lostAfter, kResyncWait - std::chrono::milliseconds(1));
}

// --- a long answer at a slow WiFi's pace ---

class LongAnswerAtASlowWifiPaceTest : public StreamingLateAnswerTest {
protected:
    static constexpr uint64_t kSlowWifi = 5'000'000;
    LongAnswerAtASlowWifiPaceTest()
        : StreamingLateAnswerTest(devicesim::LinkPace{kSlowWifi, std::chrono::milliseconds(3)}) {}
};

// The read time-out is a wait between bytes, never one for a whole answer: a data phase that takes longer than it
// over a slow WiFi is read whole while its bytes come, and the link stays in step.
TEST_F(LongAnswerAtASlowWifiPaceTest, LongerThanTheReadTimeOutIsReadWhole) {
    constexpr size_t kSize = 1'600'000;  // 2.56 s at 5 Mbit/s
    // On the clock, longer than a loaded machine holds the device's sending thread off the processor.
    constexpr auto kReadTimeOut = std::chrono::milliseconds(2000);
    ASSERT_GT(onTheWire(kSize, kSlowWifi), kReadTimeOut);
    const uint32_t handle = addObjectOf(kSize);
    linkSetReadTimeout(linkNominalWaitFor(kReadTimeOut));
    HeapBlock data;
    const Clock::time_point asked = Clock::now();
    ASSERT_EQ(ptpGetObject(handle, &data), PTP_RC_OK);
    EXPECT_GE(msSince(asked), onTheWire(kSize, kSlowWifi));
    EXPECT_TRUE(data.toVector() == *camera->object(handle)->bytes);
    EXPECT_FALSE(linkIsBroken());
    ASSERT_TRUE(camera->removeObject(handle));
    expectInStep();
}

}  // namespace
