/*
 * Exercises property sets and reads on a simulated camera through the real link, a fake vendor
 * module and the event thread. Each fixture test starts from a reset core, a registered fake
 * module, installed transport and poll function, an open session and three described properties,
 * so the store holds their descriptions before the test runs. The tests check return codes, the
 * device's request counts and log, and whether the event pause was left behind. Sony and Fujifilm
 * tests skip the link and fill the store by hand, so only the vendor module's answers decide the
 * result.
 */
#include "engine/ptp/property_access.h"

#include <gtest/gtest.h>

#include <thread>

#include "devicesim/camera_properties.h"
#include "engine/link/devicesim_link_fixture.h"
#include "engine/vendors/vendor_test_doubles.h"

namespace {

using devicesim::SimProperty;

constexpr uint32_t kIsoCode = 0x500F;
constexpr uint32_t kWhiteBalance = 0x5005;
constexpr uint32_t kColourTemperature = 0xD10A;

// Property reads and sets against the stand-in device, driven by a Canon-style test module.
class PropertyAccessTest : public DevicesimLinkTest {
protected:
    // Builds the simulated camera: a Canon identity and three properties, two listed enumerations
    // and one long range, each with a current value (100, 2 and 5200).
    std::shared_ptr<devicesim::GenericCamera> makeCamera() override {
        devicesim::GenericCameraConfig config;
        config.manufacturer = "Canon Inc.";
        config.model = "Canon EOS R6";
        propertyCamera = std::make_shared<devicesim::PropertyCamera>(config);
        propertyCamera->addProperty(
            SimProperty::enumeration(kIsoCode, devicesim::kSimUint16, {100, 200, 400, 800}, 100));
        propertyCamera->addProperty(SimProperty::enumeration(kWhiteBalance, devicesim::kSimUint16, {2, 4, 6}, 2));
        // A range too long to list: every whole kelvin from 2000 to 40000.
        propertyCamera->addProperty(SimProperty::range(kColourTemperature, devicesim::kSimUint32, 2000, 40000, 1, 5200));
        return propertyCamera;
    }

    // The order matters: the core is reset and the fake module registered before the transport and
    // poll function are installed, the session is opened before the descriptions are read, and the
    // log is cleared last so each test sees only its own traffic.
    void SetUp() override {
        DevicesimLinkTest::SetUp();
        test_vendor::resetCoreState();
        vendorRegisterCanon(&canon);
        ptpInstallTransport(linkPtpSend, linkPtpReceive, linkLockHook, nullptr);
        ptpSetEventPollFunction(linkPollEvents);
        camSetVendor(VENDOR_CANON);
        openSession();
        ASSERT_EQ(test_vendor::describeAll({kIsoCode, kWhiteBalance, kColourTemperature}), PTP_RC_OK);
        device.clearLog();
    }

    void TearDown() override {
        test_vendor::resetCoreState();
        DevicesimLinkTest::TearDown();
    }

    // Reads the value the store holds, under the record's mutex; 0xDEAD when the code has no
    // record (propUnlock accepts the null record).
    uint32_t storedValue(uint32_t code) {
        PropertyStruct* r = propFind(code, true);
        uint32_t v = r ? r->value : 0xDEAD;
        propUnlock(r);
        return v;
    }

    test_vendor::FakeCanon canon;
    std::shared_ptr<devicesim::PropertyCamera> propertyCamera;
};

// 300 is not among the listed ISO values, 0x5011 has no record, and 41000 lies above the range
// maximum of 40000; none of them may produce a set request or leave a pause behind.
TEST_F(PropertyAccessTest, ValueOutsideTheDescriptionIsRefusedBeforeReachingTheCamera) {
    EXPECT_EQ(propSet(kIsoCode, 300, false), PTP_RC_PARAMETER_NOT_SUPPORTED);
    EXPECT_EQ(propSet(kIsoCode, 300, true), PTP_RC_PARAMETER_NOT_SUPPORTED);
    EXPECT_EQ(propSet(0x5011, 1, false), PTP_RC_PARAMETER_NOT_SUPPORTED);  // not in the store
    EXPECT_EQ(propSet(kColourTemperature, 41000, false), PTP_RC_PARAMETER_NOT_SUPPORTED);
    EXPECT_EQ(propertyCamera->setRequests(), 0);
    EXPECT_TRUE(ptpPackets(0x1016).empty());
    EXPECT_FALSE(camEventsPaused());

    // Allowed values, listed or inside the long range, go through.
    EXPECT_EQ(propSet(kIsoCode, 800, false), PTP_RC_OK);
    EXPECT_EQ(propSet(kColourTemperature, 33333, false), PTP_RC_OK);
    EXPECT_EQ(propertyCamera->property(kColourTemperature)->current, 33333);
    // Only the two allowed sets, 800 and 33333, reached the camera.
    EXPECT_EQ(propertyCamera->setRequests(), 2);
}

TEST_F(PropertyAccessTest, SetWithConfirmationWaitsUntilTheCameraReportsTheValue) {
    propertyCamera->setApplyAfterReads(3);  // the camera takes a while to report the new value
    // The camera does not announce the change by event, so only repeated value reads can confirm
    // it.
    propertyCamera->setReportSetsAsEvents(false);
    // Waits up to about five seconds (5000 sleeps of 1 ms) for a first 0x82 command in the log, so
    // the event thread is known to be polling before the set.
    camStartEventThread(nullptr);
    ASSERT_TRUE([&] {
        for (int i = 0; i < 5000 && commandPackets(0x82).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !commandPackets(0x82).empty();
    }());

    // The confirmed set returns only after the camera reports 400, which needs at least three
    // reads.
    EXPECT_EQ(propSet(kIsoCode, 400, true), PTP_RC_OK);
    EXPECT_EQ(storedValue(kIsoCode), 400u);
    EXPECT_EQ(propertyCamera->property(kIsoCode)->current, 400);
    EXPECT_GE(propertyCamera->valueReads(), 3);
    EXPECT_FALSE(camEventsPaused());
    camStopEventThread(true);

    // The event thread did not poll between the set and the read that confirmed it.
    auto log = device.log();
    // Finds the last 0x1016 (set) and the last 0x1015 (read) in the log; the check below requires
    // that no 0x82 command lies between them.
    size_t set = 0, lastRead = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].ptpOperation == 0x1016) set = i;
        if (log[i].ptpOperation == 0x1015) lastRead = i;
    }
    ASSERT_GT(lastRead, set);
    for (size_t i = set; i <= lastRead; ++i) EXPECT_NE(log[i].command, std::optional<uint8_t>(0x82)) << i;
}

TEST_F(PropertyAccessTest, UnconfirmedSetReportsItAndReleasesThePause) {
    // With 50 reads needed before the camera applies the value and only 3 confirmation rounds, the
    // set can never be confirmed.
    propertyCamera->setApplyAfterReads(50);
    canon.confirmRounds = 3;
    EXPECT_EQ(propSet(kWhiteBalance, 6, true), PTP_ERROR_PROP_NOT_CONFIRMED);
    EXPECT_FALSE(camEventsPaused());
    EXPECT_EQ(storedValue(kWhiteBalance), 2u);  // what the camera reports stays in the record
}

TEST_F(PropertyAccessTest, FailedSetWithoutConfirmationLeavesThePauseAsItWas) {
    // A pause taken before the set must survive a failed set made without confirmation.
    camPauseEvents();  // a vendor routine holds the thread paused
    propertyCamera->answerBusy(2, 0x2002);
    EXPECT_EQ(propSet(kWhiteBalance, 4, false), 0x2002);
    EXPECT_TRUE(camEventsPaused());
    // Resume returning true shows the pause was still held.
    EXPECT_TRUE(camResumeEvents());
}

TEST_F(PropertyAccessTest, WithoutAVendorModuleTheSetAnswersNoVendor) {
    // With no Canon module registered the set fails at once, sends nothing and takes no pause.
    vendorRegisterCanon(nullptr);
    EXPECT_EQ(propSet(kIsoCode, 200, true), ERROR_NO_VENDOR);
    EXPECT_FALSE(camEventsPaused());
    EXPECT_EQ(propertyCamera->setRequests(), 0);
}

TEST_F(PropertyAccessTest, ReadingValuesNowStoresThem) {
    HeapBlock data;
    // A null output block is refused, and a code the camera does not know is answered as
    // unsupported.
    EXPECT_EQ(ptpGetPropertyValue(kIsoCode, nullptr), ERROR_BAD_PACKET);
    EXPECT_EQ(ptpGetPropertyValue(0x5011, &data), PTP_ERROR_UNSUPPORTED_COMMAND);
    propertyCamera->changeOnCamera(kWhiteBalance, 6);
    EXPECT_EQ(camGetPropertyNow(kWhiteBalance), PTP_RC_OK);
    EXPECT_EQ(storedValue(kWhiteBalance), 6u);
    PropertyStruct* r = propFind(kWhiteBalance);
    // The camera's list shrinks to two values; refreshing the description must pick that up.
    propertyCamera->addProperty(SimProperty::enumeration(kWhiteBalance, devicesim::kSimUint16, {2, 4}, 4));
    EXPECT_TRUE(propRefreshDesc(r));
    EXPECT_EQ(r->valueCount, 2);
    EXPECT_EQ(camRefreshProperty(kWhiteBalance), ERROR_CAMERA_NOT_SUPPORTED);  // the test module has no event list
    EXPECT_EQ(camStepProperty(kWhiteBalance, 1), ERROR_CAMERA_NOT_SUPPORTED);  // only Sony steps
}

// The Sony rules of the set, with a module that answers as told.
class SonySetTest : public ::testing::Test {
protected:
    // The two records are made by hand with a kind but no description, so the Sony rules alone
    // decide the sets.
    void SetUp() override {
        test_vendor::resetCoreState();
        vendorRegisterSony(&sony);
        camSetVendor(VENDOR_SONY);
        PropertyStruct* r = propCreate(0x500E);
        r->kind = PTP_DTC_UINT32;
        PropertyStruct* d = propCreate(0xD20D);
        d->kind = PTP_DTC_UINT32;
    }
    void TearDown() override { test_vendor::resetCoreState(); }
    test_vendor::FakeSony sony;
};

// While the module is not extended, both sets return the busy code; once extended, the confirmed
// set succeeds, and the log shows stepping waited for first and a single confirmation.
TEST_F(SonySetTest, BusyAnswerIsNotTurnedIntoSuccess) {
    sony.setAnswer = PTP_RC_DEVICE_BUSY;
    EXPECT_EQ(propSet(0xD20D, 0x10000A, true), PTP_RC_DEVICE_BUSY);   // no confirmation possible: the setter's code
    EXPECT_EQ(propSet(0xD20D, 0x10000A, false), PTP_RC_DEVICE_BUSY);  // without confirmation: the setter's code
    sony.extended = true;
    EXPECT_EQ(propSet(0xD20D, 0x10000A, true), PTP_RC_OK);  // confirmed by the camera after all
    EXPECT_FALSE(camEventsPaused());
    auto calls = sony.log.all();
    EXPECT_EQ(calls.front(), "waitForStepping");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "confirm"), 1);
}

// The first exposure mode is set without any confirmation call; with confirmation refused, the
// second is reported as not confirmed.
TEST_F(SonySetTest, ExposureModesFromTheMovieRangeAreNotConfirmed) {
    sony.extended = true;
    EXPECT_EQ(propSet(0x500E, 0x78050, true), PTP_RC_OK);
    EXPECT_EQ(std::count(sony.log.calls.begin(), sony.log.calls.end(), "confirm"), 0);
    sony.confirmAnswer = false;
    EXPECT_EQ(propSet(0x500E, 0x8050, true), PTP_ERROR_PROP_NOT_CONFIRMED);
}

// A plain test, so it resets the core itself at start and end; 9 is outside the one-value list,
// yet the set succeeds.
TEST(FujiSetTest, SkipsValidationQueuesTheChangeAndRestartsLiveView) {
    test_vendor::resetCoreState();
    struct AcceptingFuji : test_vendor::FakeFuji {
        ResponseCode setProperty(uint32_t code, uint32_t) override {
            log.add("set " + std::to_string(code));
            return PTP_RC_OK;
        }
    } fuji;
    vendorRegisterFuji(&fuji);
    camSetVendor(VENDOR_FUJI);
    PropertyStruct* r = propCreate(0x5010);
    r->kind = PTP_DTC_INT16;
    const PropertyValueNamesStruct only[] = {{"0", 0}};
    propSetValueList(r, only, 1);
    int pumps = 0;
    camSetEventsDoneCallback([&] { ++pumps; });
    fuji.restartPending = true;

    // Not in the list, but Fujifilm sets go through.
    EXPECT_EQ(propSet(0x5010, 9, false), PTP_RC_OK);
    // The set queued a property-changed event naming the record, called the events-done callback
    // once, and restarted live view after the set, clearing the pending restart flag.
    CameraEvent e;
    EXPECT_EQ(camPopEvent(&e)->code, PTP_EC_DevicePropChanged);
    EXPECT_EQ(e.property.record, r);
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(fuji.log.all(), (std::vector<std::string>{"set " + std::to_string(0x5010), "liveView on"}));
    EXPECT_FALSE(fuji.restartPending.load());
    test_vendor::resetCoreState();
}

}  // namespace
