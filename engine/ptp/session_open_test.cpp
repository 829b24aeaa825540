/*
 * Tests how a session start picks the vendor, runs that vendor's open and fills the role codes,
 * and the vendor-dependent helpers around it. Each test runs against a simulated camera on a
 * simulated link. SessionOpenTest keeps the camera it builds, so a test can change the maker,
 * model, operations and properties before calling camStartSession. It also registers one recording
 * double per vendor, so the vendor calls made and the PTP operations sent can be checked
 * afterwards. Core state is reset before and after every test.
 */
#include "engine/ptp/session_open.h"

#include <gtest/gtest.h>

#include "devicesim/camera_properties.h"
#include "engine/link/exchange_retry.h"
#include "engine/link/devicesim_link_fixture.h"
#include "engine/vendors/dispatch.h"
#include "engine/vendors/vendor_test_doubles.h"

namespace {

using devicesim::SimProperty;

// The match is a case-sensitive prefix match, and anything that matches no prefix falls back to
// Nikon. For example, "CanonX" is Canon, while "canon", "Can", "SONY", "Fujifilm" and "" all come
// out as Nikon.
TEST(VendorIdentification, ManufacturerTextsByPrefixAndCase) {
    const struct {
        const char* manufacturer;
        VendorType vendor;
    } cases[] = {
        {"Canon Inc.", VENDOR_CANON},      {"Canon", VENDOR_CANON},         {"CanonX", VENDOR_CANON},
        {"canon", VENDOR_NIKON},           {"Can", VENDOR_NIKON},           {"Nikon Corporation", VENDOR_NIKON},
        {"Sony Corporation", VENDOR_SONY}, {"Sony", VENDOR_SONY},           {"SONY", VENDOR_NIKON},
        {"FUJIFILM", VENDOR_FUJI},         {"FUJIFILM Corp", VENDOR_FUJI},  {"Fujifilm", VENDOR_NIKON},
        {"FUJI", VENDOR_NIKON},            {"Leica Camera AG", VENDOR_NIKON}, {"", VENDOR_NIKON},
    };
    for (const auto& c : cases) EXPECT_EQ(camVendorForManufacturer(c.manufacturer), c.vendor) << c.manufacturer;
}

// A camera with a few properties of each vendor's roles, and the Nikon host-mode operation answered as told.
class SessionCamera : public devicesim::PropertyCamera {
public:
    using PropertyCamera::PropertyCamera;
    // The value is read with load() on every 0x90C2, so a test can change it between two session
    // starts.
    std::atomic<uint16_t> hostModeAnswer{0x2001};

protected:
    std::optional<devicesim::PtpResult> handleVendorOperation(const devicesim::PtpOperation& op) override {
        // Only the host-mode operation is answered here; every other vendor operation keeps the
        // property camera's handling.
        if (op.code == 0x90C2) return devicesim::PtpResult::withCode(hostModeAnswer.load());
        return PropertyCamera::handleVendorOperation(op);
    }
};

class SessionOpenTest : public DevicesimLinkTest {
protected:
    // The fixture calls this to build its camera, and the pointer is kept so becomes() and
    // addProperty() reach the same simulated body.
    std::shared_ptr<devicesim::GenericCamera> makeCamera() override {
        sessionCamera = std::make_shared<SessionCamera>();
        return sessionCamera;
    }

    // Order matters: the base link comes up first, then core state is cleared, then the transport
    // is installed, and only then are the four doubles registered as the vendor modules.
    void SetUp() override {
        DevicesimLinkTest::SetUp();
        test_vendor::resetCoreState();
        // A null last argument is passed here and again at every simulated new session.
        ptpInstallTransport(linkPtpSend, linkPtpReceive, linkLockHook, nullptr);
        vendorRegisterFuji(&fuji);
        vendorRegisterCanon(&canon);
        vendorRegisterSony(&sony);
        vendorRegisterNikon(&nikon);
    }

    // Core state is cleared while the link still exists, and only then is the link torn down.
    void TearDown() override {
        test_vendor::resetCoreState();
        DevicesimLinkTest::TearDown();
    }

    // The camera as a given maker's model, with properties and operations added to the generic ones.
    void becomes(const std::string& manufacturer, const std::string& model, std::vector<uint16_t> moreOps = {}) {
        // The operations are appended to the camera's current list rather than replacing it. An
        // added vendor code such as 0x90C2 then appears in the DeviceInfo, which the transaction
        // gate requires before it lets the operation out.
        auto config = sessionCamera->config();
        config.manufacturer = manufacturer;
        config.model = model;
        config.operations.insert(config.operations.end(), moreOps.begin(), moreOps.end());
        sessionCamera->setConfig(config);
    }

    // This gives the PTP operation codes in the order the device log recorded them; log entries
    // without a PTP operation are skipped.
    std::vector<uint16_t> operationsSent() const {
        std::vector<uint16_t> ops;
        for (auto& p : device.log())
            if (p.ptpOperation) ops.push_back(*p.ptpOperation);
        return ops;
    }

    // These are the doubles registered in SetUp, and each one records the vendor calls made to it
    // in its log.
    test_vendor::FakeFuji fuji;
    test_vendor::FakeCanon canon;
    test_vendor::FakeSony sony;
    test_vendor::FakeNikon nikon;
    // This is the same object the fixture uses as its camera, so configuration changes here are
    // what the session reads.
    std::shared_ptr<SessionCamera> sessionCamera;
};

TEST_F(SessionOpenTest, NikonSessionOpensInOrderAndFillsTheRoleCodes) {
    // This is the property-name table that the Nikon double returns. The property store takes
    // names from it, which is how 0x5001 gets its name.
    static const PropertyNameStruct names[] = {{0x5001, "Battery Level", PTP_DTC_UINT8, nullptr},
                                               {0xD407, "End", PTP_DTC_UINT8, nullptr}};
    struct NamedNikon : test_vendor::FakeNikon {
        const PropertyNameStruct* propertyNames() override { return names; }
    } named;
    // It is registered after the fixture's Nikon double, so the calls of this session land in
    // named.log.
    vendorRegisterNikon(&named);
    becomes("Nikon Corporation", "D850", {0x90C2});
    sessionCamera->addProperty(SimProperty::range(0x5001, devicesim::kSimUint8, 0, 100, 1, 80));
    sessionCamera->addProperty(SimProperty::enumeration(0xD0B4, devicesim::kSimUint16, {100, 200}, 100));
    sessionCamera->addProperty(SimProperty::enumeration(0xD161, devicesim::kSimUint8, {0, 1, 4}, 0));
    // The start has to clear this pause, as the check after the start shows.
    camPauseEvents();  // a pause left behind by the last session

    ASSERT_EQ(camStartSession(1), PTP_RC_OK);
    EXPECT_EQ(camVendor(), VENDOR_NIKON);
    // The expected model index for the D850.
    EXPECT_EQ(camModelIndex(), 205);
    EXPECT_FALSE(camEventsPaused());
    // The host mode is switched on before the vendor's open session call.
    EXPECT_EQ(named.log.all(), (std::vector<std::string>{"hostMode on", "openSession"}));
    // GetDeviceInfo, the host mode, the vendor's open (session, then a description of every property).
    auto ops = operationsSent();
    // This guards the indexing below: three fixed operations, then at least one property
    // description.
    ASSERT_GE(ops.size(), 6u);
    // The order is fixed: GetDeviceInfo first, then host mode (0x90C2), then OpenSession.
    EXPECT_EQ(std::vector<uint16_t>(ops.begin(), ops.begin() + 3), (std::vector<uint16_t>{0x1001, 0x90C2, 0x1002}));
    // The first read after the open is a property description.
    EXPECT_EQ(ops[3], 0x1014);

    VendorPropertyCodes c = camVendorPropertyCodes();
    EXPECT_EQ(c.aperture, 0x5007u);
    EXPECT_EQ(c.iso, 0xD0B4u);  // the store has it
    EXPECT_EQ(c.focusMode, 0xD161u);
    EXPECT_EQ(c.batteryLevel, 0x5001u);
    EXPECT_EQ(c.bracketing, 0xD0C1u);
    EXPECT_STREQ(propNameTableEntry(0x5001), "Battery Level");
    PropertyStruct* battery = propFind(0x5001);
    ASSERT_NE(battery, nullptr);
    EXPECT_STREQ(battery->name, "Battery Level");
    // The value text comes from the range property's current value of 80, not from its minimum or
    // maximum.
    EXPECT_STREQ(battery->valueText, "80");
}

TEST_F(SessionOpenTest, NikonHostModeAnswersDecideWhetherTheSessionOpens) {
    becomes("Nikon Corporation", "D810", {0x90C2});
    // This answer is not 0x2001, yet the session still opens.
    sessionCamera->hostModeAnswer = 0xA003;
    EXPECT_EQ(camStartSession(0), PTP_RC_OK);
    EXPECT_EQ(nikon.log.all().back(), "openSession");

    sessionCamera->hostModeAnswer = 0x2002;
    nikon.log.calls.clear();
    // With 0x2002, the host mode's answer becomes the start's result and the vendor's open is
    // never called.
    EXPECT_EQ(camStartSession(0), 0x2002);
    EXPECT_EQ(nikon.log.all(), std::vector<std::string>{"hostMode off"});
    // The role codes are filled anyway.
    EXPECT_EQ(camVendorPropertyCodes().batteryLevel, 0x5001u);  // the role codes are filled anyway
}

TEST_F(SessionOpenTest, EachVendorGetsItsOwnOpenAndRoleCodes) {
    const struct {
        const char* manufacturer;
        const char* model;
        VendorType vendor;
        uint32_t shutter, imageFormat, exposureMode;
    } cases[] = {
        {"FUJIFILM", "X-T4", VENDOR_FUJI, 0x500D, 0xD018, 0x500E},
        {"Canon Inc.", "Canon EOS R5", VENDOR_CANON, 0xD102, 0xD120, 0xD105},
        {"Sony Corporation", "ILCE-7M4", VENDOR_SONY, 0xD20D, 0xD253, 0x500E},
    };
    // The property is added once and survives every becomes() in the loop, because becomes()
    // changes only identity and operations. Each vendor's open must therefore find it.
    sessionCamera->addProperty(SimProperty::enumeration(0xD253, devicesim::kSimUint8, {1, 2, 3}, 2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manufacturer);
        becomes(c.manufacturer, c.model);
        // The transport is installed again before each start.
        ptpInstallTransport(linkPtpSend, linkPtpReceive, linkLockHook, nullptr);  // a new session starts
        ASSERT_EQ(camStartSession(0), PTP_RC_OK);
        EXPECT_EQ(camVendor(), c.vendor);
        VendorPropertyCodes codes = camVendorPropertyCodes();
        EXPECT_EQ(codes.shutterSpeed, c.shutter);
        EXPECT_EQ(codes.imageFormat, c.imageFormat);
        EXPECT_EQ(codes.exposureMode, c.exposureMode);
        EXPECT_TRUE(propExists(0xD253));
    }
    // Each of the three doubles is opened exactly once across the loop, and Nikon is never chosen.
    EXPECT_EQ(fuji.log.all(), std::vector<std::string>{"openSession"});
    EXPECT_EQ(canon.log.all(), std::vector<std::string>{"openSession"});
    EXPECT_EQ(sony.log.all(), std::vector<std::string>{"openSession"});
    EXPECT_TRUE(nikon.log.all().empty());
}

TEST_F(SessionOpenTest, UnknownModelIsNotSupportedAndNothingIsOpened) {
    becomes("Canon Inc.", "PowerShot G7");  // the test module knows only "EOS" models
    EXPECT_EQ(camStartSession(0), ERROR_CAMERA_NOT_SUPPORTED);
    EXPECT_TRUE(canon.log.all().empty());
    // The start stops after GetDeviceInfo, before any host-mode or open call reaches the camera.
    EXPECT_EQ(operationsSent(), std::vector<uint16_t>{0x1001});
}

TEST_F(SessionOpenTest, FailedDeviceInfoLeavesTheFailingCodeAsVendor) {
    // Busy for every try the open makes of the DeviceInfo read, each with its one busy retry.
    sessionCamera->answerBusy(2 * kLinkRetryTries);
    EXPECT_EQ(camStartSession(0), ERROR_DEVICE_INFO);
    // After the failure, the vendor value itself holds the failing code, and the model index stays
    // 0.
    EXPECT_EQ(camVendor(), ERROR_DEVICE_INFO);
    EXPECT_FALSE(camIsNikon());
    EXPECT_EQ(camModelIndex(), 0);
    // Every action now answers as without a vendor.
    EXPECT_EQ(camBulbStart(), ERROR_CAMERA_NOT_SUPPORTED);
    // A property set is refused before any transaction is made.
    EXPECT_EQ(propSet(0x5001, 1, false), PTP_RC_PARAMETER_NOT_SUPPORTED);
    // Without a camera at all the same.
    device.setCamera(nullptr);
    // Vendor detection alone, with no camera on the device, gives the same code.
    EXPECT_EQ(camDetectVendor(), ERROR_DEVICE_INFO);
}

TEST_F(SessionOpenTest, ModelCheckWithAnyTableTriesCanonNikonSonyFujiInOrder) {
    becomes("Acme", "X-T3");  // only the Fujifilm double's table knows it
    // The manufacturer matches no prefix, so detection falls back to Nikon before the table check
    // runs.
    ASSERT_EQ(camDetectVendor(), VENDOR_NIKON);
    camSetVendor(VENDOR_ANY_TABLE);
    EXPECT_TRUE(camCheckModel());
    // The expected index found through the any-table check.
    EXPECT_EQ(camModelIndex(), 20);
    becomes("Acme", "Unknown 1");
    camDetectVendor();
    camSetVendor(VENDOR_ANY_TABLE);
    EXPECT_FALSE(camCheckModel());
    camSetVendor(11);
    // With the vendor set to 11 the model check also fails.
    EXPECT_FALSE(camCheckModel());
}

TEST_F(SessionOpenTest, HostModeShotsAndSettableTests) {
    camSetVendor(VENDOR_FUJI);
    EXPECT_EQ(camSetHostMode(0x101, 0), PTP_RC_OK);
    // Only the low byte counts: 0x101 switches the mode on and 0x100 switches it off.
    EXPECT_EQ(camSetHostMode(0x100, 0), PTP_RC_OK);  // only the low byte counts
    EXPECT_EQ(fuji.log.all(), (std::vector<std::string>{"priority on", "priority off"}));
    camSetVendor(VENDOR_CANON);
    EXPECT_EQ(camSetHostMode(1, 0), ERROR_CAMERA_NOT_SUPPORTED);

    camFillVendorPropertyCodes();
    // With the Canon codes filled but no shots property in the store yet, the result is 0.
    EXPECT_EQ(camParseShotsAvailable(), 0);
    PropertyStruct* shots = propCreate(0xD11B);
    shots->value = 345;
    EXPECT_EQ(camParseShotsAvailable(), 345);
    camSetVendor(VENDOR_SONY);
    // Sony answers 0 even though the Canon shots property is still in the store.
    EXPECT_EQ(camParseShotsAvailable(), 0);

    // Settable tests: the table of programs 1-4 per vendor (aperture, shutter, exposure compensation).
    const struct {
        VendorType vendor;
        bool clientMode;
        const char* aperture;  // settable for programs 1, 2, 3, 4
        const char* shutter;
        const char* comp;
    } table[] = {
        {VENDOR_CANON, false, "0111", "1010", "1110"}, {VENDOR_SONY, false, "1010", "1001", "0000"},
        {VENDOR_NIKON, false, "1010", "1001", "1011"}, {VENDOR_FUJI, true, "1010", "1001", "0111"},
        {VENDOR_FUJI, false, "0000", "0000", "0000"},  {VENDOR_NONE, false, "0000", "0000", "0000"},
    };
    for (const auto& row : table) {
        camSetVendor(row.vendor);
        // The flag is set on every row, so each row's result also depends on the Fuji double's
        // client mode.
        fuji.clientModeOn = row.clientMode;
        for (uint32_t p = 1; p <= 4; ++p) {
            SCOPED_TRACE(testing::Message() << row.vendor << " program " << p);
            // Character p-1 of each string gives the expected answer for program p. For example,
            // Canon's aperture row "0111" makes only program 1 unsettable.
            EXPECT_EQ(camApertureSettable(p), row.aperture[p - 1] == '1');
            EXPECT_EQ(camShutterSettable(p), row.shutter[p - 1] == '1');
            EXPECT_EQ(camExposureCompSettable(p), row.comp[p - 1] == '1');
        }
    }
}

}  // namespace
