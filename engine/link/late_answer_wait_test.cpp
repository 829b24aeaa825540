// The camera-attached query after a camera operation timed out, against the stand-in device: the device messages
// that come while the answer given up on may still be on its way, and a device that stopped answering.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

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

class SilentDeviceTest : public LateAnswerWaitTest, public ::testing::WithParamInterface<bool> {};

// The camera operation gives up after one read time-out, and the query that follows knows the link lost within
// the resync wait, not after another read time-out: with a time-lapse reporting throughout too, whose feedback is
// handed on and starts neither wait again (each message started the operation's wait anew, so it never ended while
// the run went on).
TEST_P(SilentDeviceTest, IsKnownLostWithinTheResyncWait) {
    const bool timeLapseReports = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Devices, SilentDeviceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WhileItsTimeLapseReports" : "Quiet");
                         });

}  // namespace
