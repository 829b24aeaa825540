// Exchanges made again inside a retry scope, against the stand-in device: which failures are taken up (the link still
// up, or brought back in step), which are answers or a link gone, and that nothing changes outside a scope.
#include "engine/link/exchange_retry.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>

#include "engine/link/devicesim_link_fixture.h"

namespace {

using devicesim::Fault;

// What goes wrong with the answers to the exchange under test (one fault per answer, in order).
enum class Trouble {
    BusySpell,       // the camera busy for three answers: more than a PTP transaction's own busy retry outlasts
    GeneralError,    // the camera's general error, once
    MalformedShort,  // the answer's first packet announces 3 bytes: the link is broken and resynced past it
    MalformedHuge,   // the same, announcing more than any packet
    Late,            // the answer comes after the read time-out, while the link is brought back in step
    NotSupported,    // an answer: asked again, the camera says the same
    VendorAnswer,    // a vendor's own code, which a caller reads a meaning into
    Cut,             // the device closes the link inside the answer
    Unplugged,       // no camera behind the device: it answers for the camera
};

// How the exchange under test ends, how many times the device was asked, and what the scope found.
struct Expected {
    bool succeeds;
    int asked;  // requests of the exchange the device received
    bool linkStaysUp;
    bool foundGone;  // the scope's word: the link or the camera gone
};

struct RetryCase {
    const char* name;
    Trouble trouble;
    Expected ptpRead;     // a PTP read (GetDeviceInfo)
    Expected deviceRead;  // a device command (the firmware version)
};

void PrintTo(const RetryCase& c, std::ostream* out) { *out << c.name; }

// A PTP try takes two busy answers (its own busy retry): the spell ends with the second try's first request, and
// its busy retry is answered.
const RetryCase kRetryCases[] = {
    {"BusySpell", Trouble::BusySpell, {true, 4, true, false}, {true, 4, true, false}},
    {"GeneralError", Trouble::GeneralError, {true, 2, true, false}, {true, 2, true, false}},
    {"MalformedShort", Trouble::MalformedShort, {true, 2, true, false}, {true, 2, true, false}},
    {"MalformedHuge", Trouble::MalformedHuge, {true, 2, true, false}, {true, 2, true, false}},
    {"Late", Trouble::Late, {true, 2, true, false}, {true, 2, true, false}},
    {"NotSupported", Trouble::NotSupported, {false, 1, true, false}, {false, 1, true, false}},
    {"VendorAnswer", Trouble::VendorAnswer, {false, 1, true, false}, {false, 1, true, false}},
    {"Cut", Trouble::Cut, {false, 1, false, true}, {false, 1, false, true}},
    {"Unplugged", Trouble::Unplugged, {false, 1, true, true}, {true, 1, true, false}},
};

class ExchangeRetryTest : public DevicesimLinkTest, public ::testing::WithParamInterface<RetryCase> {
protected:
    void TearDown() override {
        device.releaseHeldAnswer();  // a test that failed before its release leaves no server thread waiting
        DevicesimLinkTest::TearDown();
    }

    // Scripts the trouble for the next answers. Late returns true: the caller releases the answer once taken up.
    bool script(Trouble trouble) {
        switch (trouble) {
            case Trouble::BusySpell:
                for (int i = 0; i < 3; ++i) device.scriptFault(Fault::busy(PTP_RC_DEVICE_BUSY));
                break;
            case Trouble::GeneralError: device.scriptFault(Fault::busy(PTP_RC_GENERAL_ERROR)); break;
            case Trouble::MalformedShort: device.scriptFault(Fault::badHeaderLength(3)); break;
            case Trouble::MalformedHuge: device.scriptFault(Fault::badHeaderLength(0xFFFFFFF0u)); break;
            case Trouble::Late:
                // The exchange gives up at once; the link's resync waits as long as the tests' read time-out.
                linkSetReadTimeout(std::chrono::milliseconds(20));
                device.scriptFault(Fault::held());
                return true;
            case Trouble::NotSupported: device.scriptFault(Fault::busy(PTP_RC_OPERATION_NOT_SUPPORTED)); break;
            case Trouble::VendorAnswer: device.scriptFault(Fault::busy(0xA003)); break;
            case Trouble::Cut: device.scriptFault(Fault::closeWithin(0.5)); break;
            case Trouble::Unplugged: device.setCamera(nullptr); break;
        }
        return false;
    }

    // Runs `exchange` on a thread of its own inside a retry scope (or outside one), the trouble scripted (none: as
    // the test scripted it); a late answer is let go once the exchange's failure has been taken up for another try.
    ResponseCode run(std::optional<Trouble> trouble, bool inScope, const std::function<ResponseCode()>& exchange) {
        const uint64_t takenUp = linkRetriesTakenUp();
        const bool late = trouble && script(*trouble);
        auto done = std::async(std::launch::async, [this, inScope, &exchange] {
            std::optional<LinkRetryScope> scope;
            if (inScope) scope.emplace();
            const ResponseCode rc = exchange();
            foundGone = scope && scope->foundLinkGone();
            return rc;
        });
        if (late) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (linkRetriesTakenUp() == takenUp && done.wait_for(std::chrono::milliseconds(1)) ==
                                                          std::future_status::timeout &&
                   std::chrono::steady_clock::now() < limit) {
            }
            linkUseTestReadTimeout();
            device.releaseHeldAnswer();
        }
        return done.get();
    }

    bool foundGone = false;  // what the scope of the last run found

    void expectAfterwards(const Expected& expected, ResponseCode rc, size_t asked) {
        EXPECT_EQ(rc == PTP_RC_OK, expected.succeeds) << std::hex << rc;
        EXPECT_EQ(asked, size_t(expected.asked));
        EXPECT_EQ(linkIsConnected(), expected.linkStaysUp);
        EXPECT_EQ(foundGone, expected.foundGone);
        if (!expected.linkStaysUp) return;
        // Whatever happened, the link is in step: the next exchange reads its own answer.
        device.setCamera(camera);
        uint8_t version = 0;
        EXPECT_EQ(linkGetFirmwareVersion(&version), PTP_RC_OK);
        EXPECT_EQ(version, 42);
        DeviceInfoRecord info;
        EXPECT_EQ(ptpGetDeviceInfo(&info), PTP_RC_OK);
    }
};

TEST_P(ExchangeRetryTest, APtpReadInsideAScope) {
    const RetryCase& c = GetParam();
    DeviceInfoRecord info;
    const ResponseCode rc = run(c.trouble, true, [&info] { return ptpGetDeviceInfo(&info); });
    if (rc == PTP_RC_OK) EXPECT_STRNE(info.model, "");
    expectAfterwards(c.ptpRead, rc, ptpPackets(PTP_OC_GetDeviceInfo).size());
}

TEST_P(ExchangeRetryTest, ADeviceReadInsideAScope) {
    const RetryCase& c = GetParam();
    uint8_t version = 0;
    const ResponseCode rc = run(c.trouble, true, [&version] { return linkGetFirmwareVersion(&version); });
    if (rc == PTP_RC_OK) EXPECT_EQ(version, 42);
    expectAfterwards(c.deviceRead, rc, commandPackets(0x30).size());
}

INSTANTIATE_TEST_SUITE_P(Troubles, ExchangeRetryTest, ::testing::ValuesIn(kRetryCases),
                         [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

class ExchangeRetryElsewhereTest : public ExchangeRetryTest {};

// Outside a scope an exchange is made as before: a busy spell ends the PTP read after its one busy retry, and the
// device read at its first answer.
TEST_F(ExchangeRetryElsewhereTest, OutsideAScopeNothingIsMadeAgain) {
    DeviceInfoRecord info;
    EXPECT_EQ(run(Trouble::BusySpell, false, [&info] { return ptpGetDeviceInfo(&info); }), PTP_RC_DEVICE_BUSY);
    EXPECT_EQ(ptpPackets(PTP_OC_GetDeviceInfo).size(), 2u);
    device.clearFaults();
    uint8_t version = 0;
    EXPECT_EQ(run(Trouble::GeneralError, false, [&version] { return linkGetFirmwareVersion(&version); }),
              PTP_RC_GENERAL_ERROR);
    EXPECT_EQ(commandPackets(0x30).size(), 1u);
}

// Begun without a link (none connected, or another transport), an exchange is made once and the scope finds nothing
// gone: there was no link to lose.
TEST_F(ExchangeRetryElsewhereTest, WithoutALinkNothingIsMadeAgainNorFoundGone) {
    linkDisconnect();
    const uint64_t takenUp = linkRetriesTakenUp();
    DeviceInfoRecord info;
    EXPECT_EQ(run(std::nullopt, true, [&info] { return ptpGetDeviceInfo(&info); }), ERROR_CONNECTION_FAILURE);
    EXPECT_FALSE(foundGone);
    EXPECT_EQ(linkRetriesTakenUp(), takenUp);
    EXPECT_TRUE(ptpPackets(PTP_OC_GetDeviceInfo).empty());
}

// The events a poll hands out are the device's no more: a poll is never made again by itself.
TEST_F(ExchangeRetryElsewhereTest, AnEventPollIsMadeOnce) {
    HeapBlock events;
    EXPECT_EQ(run(Trouble::BusySpell, true, [&events] { return linkPollEvents(&events, 1); }), PTP_RC_DEVICE_BUSY);
    EXPECT_EQ(commandPackets(0x82).size(), 1u);
    device.clearFaults();
}

// A step retried as a whole makes its parts once per try of its own: a busy spell of three answers is two tries of
// the step, each with the transaction's own busy retry, never tries within tries.
TEST_F(ExchangeRetryElsewhereTest, AStepMadeAgainMakesItsPartsOncePerTry) {
    int steps = 0;
    DeviceInfoRecord info;
    const ResponseCode rc = run(Trouble::BusySpell, true, [&steps, &info] {
        return linkRetried([&steps, &info] {
            ++steps;
            return ptpGetDeviceInfo(&info);
        });
    });
    EXPECT_EQ(rc, PTP_RC_OK);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(ptpPackets(PTP_OC_GetDeviceInfo).size(), 4u);
}

// A camera busy for longer than the tries last: the exchange fails after kLinkRetryTries tries, each with its busy
// retry, and the link is left in step.
TEST_F(ExchangeRetryElsewhereTest, TheTriesAreBounded) {
    for (int i = 0; i < 2 * kLinkRetryTries + 5; ++i) device.scriptFault(Fault::busy(PTP_RC_DEVICE_BUSY));
    DeviceInfoRecord info;
    EXPECT_EQ(run(std::nullopt, true, [&info] { return ptpGetDeviceInfo(&info); }), PTP_RC_DEVICE_BUSY);
    EXPECT_EQ(ptpPackets(PTP_OC_GetDeviceInfo).size(), size_t(2 * kLinkRetryTries));
    device.clearFaults();
    EXPECT_EQ(ptpGetDeviceInfo(&info), PTP_RC_OK);
}

}  // namespace
