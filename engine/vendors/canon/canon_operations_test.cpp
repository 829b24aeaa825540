// The Canon camera operations against the stand-in device: what goes out, in which order, and that every failure
// leaves the event thread free to poll again.
#include "engine/vendors/canon/canon_operations.h"

#include <gtest/gtest.h>

#include "engine/automation/automation_checks.h"
#include "engine/ptp/property_access.h"
#include "engine/ptp/standard_operations.h"
#include "engine/vendors/canon/canon_card.h"
#include "engine/vendors/canon/canon_exposure.h"
#include "engine/vendors/canon/canon_live_view.h"
#include "engine/vendors/canon/canon_models.h"
#include "engine/vendors/canon/canon_state.h"
#include "engine/vendors/canon/canon_test_fixture.h"
#include "engine/vendors/dispatch.h"

namespace {

using devicesim::CanonBody;
using Params = std::vector<std::vector<uint32_t>>;

// A body with its options; each test opens the session.
template <CanonBody Body, bool Press = true>
class CanonBodyFixture : public CanonDeviceTest {
protected:
    // Each fixture's simulated camera takes its body and press mode from the template arguments
    // and its model from model(), which is empty unless a subclass names one.
    devicesim::CanonCameraOptions cameraOptions() override {
        devicesim::CanonCameraOptions o;
        o.body = Body;
        o.pressOperations = Press;
        o.model = model();
        o.jpegSize = 60 * 1024;
        return o;
    }
    virtual std::string model() { return {}; }
    // The session opens before each test and the log is cleared after it, so sent() and
    // ptpPackets() see only the traffic the test itself causes.
    void SetUp() override {
        CanonDeviceTest::SetUp();
        ASSERT_EQ(openCanonSession(), PTP_RC_OK);
        device.clearLog();
    }
};

using CanonPressTest = CanonBodyFixture<CanonBody::Mirrorless>;
using CanonOneStepTest = CanonBodyFixture<CanonBody::DslrJpegLiveView, false>;

// Press parameter 1 is the half press and 2 the full one, as the half-press test shows; the
// releases go out the other way round, full first, and a pressing body never uses the one-step
// 0x910F.
TEST_F(CanonPressTest, ACaptureWithReleasePressesAndReleasesInOrder) {
    ASSERT_EQ(canonRemoteRelease(true), PTP_RC_OK);
    EXPECT_EQ(sent(0x9128), (Params{{1, 0}, {2, 0}}));
    EXPECT_EQ(sent(0x9129), (Params{{2}, {1}}));
    EXPECT_TRUE(sent(0x910F).empty());
    EXPECT_EQ(canon->shots(), 1);
    EXPECT_FALSE(canon->halfPressed());
    EXPECT_FALSE(camEventsPaused());
}

// camCapture holds both the full press and the event-thread pause; only camCaptureRelease sends
// the two releases and gives the pause back.
TEST_F(CanonPressTest, APressHoldsTheEventThreadUntilItsRelease) {
    ASSERT_EQ(camCapture(), PTP_RC_OK);
    EXPECT_TRUE(canonShutterPressed());
    EXPECT_TRUE(camEventsPaused());
    EXPECT_TRUE(sent(0x9129).empty());
    ASSERT_EQ(camCaptureRelease(), PTP_RC_OK);
    EXPECT_FALSE(canonShutterPressed());
    EXPECT_FALSE(camEventsPaused());
    EXPECT_EQ(sent(0x9129), (Params{{2}, {1}}));
    // A manual-focus camera says so in its presses.
    camSetManualFocusFlag(1);
    // With the manual-focus flag set, the second press parameter becomes 1, so the last full press
    // reads {2, 1}.
    ASSERT_EQ(canonRemoteRelease(true), PTP_RC_OK);
    EXPECT_EQ(sent(0x9128).back(), (std::vector<uint32_t>{2, 1}));
}

// Run without and then with release-after: either way only the half press goes out, both releases
// follow, and 0xA002 comes back with no shot taken.
TEST_F(CanonPressTest, AFailedAutofocusReleasesAndReturnsA002) {
    for (bool releaseAfter : {false, true}) {
        device.clearLog();
        canon->failNextAutoFocus();
        EXPECT_EQ(canonRemoteRelease(releaseAfter), 0xA002);
        EXPECT_EQ(sent(0x9128), (Params{{1, 0}}));
        EXPECT_EQ(sent(0x9129), (Params{{2}, {1}}));
        EXPECT_FALSE(camEventsPaused());
        EXPECT_FALSE(canon->halfPressed());
    }
    EXPECT_EQ(canon->shots(), 0);
}

// Both the full press and its one busy retry fail, so the call returns the busy code, yet the half
// press it holds is still released with {1}.
TEST_F(CanonPressTest, AFailedFullPressLetsGoOfTheHalfPressAndTheEventThread) {
    canon->failOperation(0x9128, 2, 0x2019, 2);  // the one retry of a busy camera fails too
    EXPECT_EQ(canonRemoteRelease(false), PTP_RC_DEVICE_BUSY);
    EXPECT_EQ(sent(0x9129), (Params{{1}}));
    EXPECT_FALSE(canon->halfPressed());
    EXPECT_FALSE(camEventsPaused());
    EXPECT_FALSE(canonShutterPressed());
    // A failed half press: nothing to release, the thread free again.
    device.clearLog();
    // The half press itself fails, so the call returns before any release is sent.
    canon->failOperation(0x9128, 1, 0x2002);
    EXPECT_EQ(canonRemoteRelease(true), PTP_RC_GENERAL_ERROR);
    EXPECT_TRUE(sent(0x9129).empty());
    EXPECT_FALSE(camEventsPaused());
    // And the next capture works.
    EXPECT_EQ(canonRemoteRelease(true), PTP_RC_OK);
}

// The full release fails, yet the half release {1} still follows it and the pause is given back,
// so the camera is not left half pressed.
TEST_F(CanonPressTest, AFailedFullReleaseStillReleasesTheHalfPress) {
    ASSERT_EQ(camCapture(), PTP_RC_OK);
    canon->failOperation(0x9129, 2, 0x2002);
    EXPECT_EQ(camCaptureRelease(), PTP_RC_GENERAL_ERROR);
    EXPECT_EQ(sent(0x9129), (Params{{2}, {1}}));
    EXPECT_FALSE(canon->halfPressed());
    EXPECT_FALSE(camEventsPaused());
}

TEST_F(CanonPressTest, BulbPressesAndReleases) {
    // Mode 4 arrives on 0xD138 and the poll brings it into the store, making canonIsBulb true; the
    // pause is held between start and stop, and the shot counts only at the stop.
    canon->changeOnCamera(0xD138, 4);
    camPollEvents(true, false);
    EXPECT_TRUE(canonIsBulb());
    ASSERT_EQ(camBulbStart(), PTP_RC_OK);
    EXPECT_EQ(canon->shots(), 0);
    EXPECT_TRUE(camEventsPaused());
    ASSERT_EQ(camBulbStop(), PTP_RC_OK);
    EXPECT_EQ(canon->bulbExposures(), 1);
    EXPECT_EQ(canon->shots(), 1);
    EXPECT_FALSE(camEventsPaused());
    EXPECT_FALSE(sent(0x9110).empty());  // the ready probe's write after the exposure
}

// A lone half press is released with {1} alone. The live-view tap runs one autofocus and leaves
// the focus reported manual, and its release cancels that autofocus once.
TEST_F(CanonPressTest, HalfPressAutofocusAndTheirReleases) {
    ASSERT_EQ(camHalfPress(), PTP_RC_OK);
    EXPECT_TRUE(canon->halfPressed());
    ASSERT_EQ(camHalfPressRelease(), PTP_RC_OK);
    EXPECT_FALSE(canon->halfPressed());
    EXPECT_EQ(sent(0x9129), (Params{{1}}));
    ASSERT_EQ(camLiveViewTap(), PTP_RC_OK);
    EXPECT_EQ(canon->autoFocusCount(), 1);
    EXPECT_TRUE(camIsManualFocus());
    ASSERT_EQ(camLiveViewTapRelease(), PTP_RC_OK);
    EXPECT_EQ(canon->autoFocusCancels(), 1);
}

TEST_F(CanonPressTest, OneLensStepMakesTheFocusManualAndStopsServo) {
    // Drains earlier events so the loop below sees only what the step caused.
    takeEvents();
    // A step of -4 goes out as 0x8004, the magnitude with 0x8000 set for a negative step.
    ASSERT_EQ(camFocusStackStep(-4), PTP_RC_OK);
    EXPECT_EQ(sent(0x9155), (Params{{0x8004}}));
    EXPECT_EQ(canon->lensPosition(), -4);
    EXPECT_EQ(camManualFocusFlag(), 1u);
    // The step also brings 0xD179 to 0 on the camera, and a 0xD108 change must be among the events
    // that follow.
    EXPECT_EQ(canon->propertyValue(0xD179), 0u);
    bool focusEvent = false;
    for (const CameraEvent& e : takeEvents()) focusEvent = focusEvent || e.property.propertyCode == 0xD108;
    EXPECT_TRUE(focusEvent);
}

TEST_F(CanonPressTest, ManyLensStepsGoThroughTheRepeatPacketAtMost300AtATime) {
    // 650 steps of 10 split into repeat packets of at most 300: 300 + 300 + 50, which moves the
    // lens 6500.
    ASSERT_EQ(canonDriveLensSteps(10, 650), PTP_RC_OK);
    using Drives = std::vector<std::pair<uint32_t, uint16_t>>;
    EXPECT_EQ(canon->lensDrives(), (Drives{{10, 300}, {10, 300}, {10, 50}}));
    EXPECT_EQ(canon->lensPosition(), 6500);
    // A single negative step still uses a repeat packet, with count 1; zero steps sends nothing,
    // so four drives remain.
    ASSERT_EQ(canonDriveLensSteps(-4, 1), PTP_RC_OK);
    EXPECT_EQ(canon->lensDrives().back(), (std::pair<uint32_t, uint16_t>{0x8004, 1}));
    EXPECT_EQ(canonDriveLensSteps(1, 0), PTP_RC_OK);
    EXPECT_EQ(canon->lensDrives().size(), 4u);
    // Every repeat packet is logged as type 0x05, 31 bytes long, with 0x4B at byte 13: three for
    // the 650 steps and one for the single step.
    size_t packets = 0;
    for (const auto& p : device.log()) {
        if (p.type != 0x05) continue;
        ++packets;
        ASSERT_EQ(p.bytes.size(), 31u);
        EXPECT_EQ(p.bytes[13], 0x4B);
    }
    EXPECT_EQ(packets, 4u);
    EXPECT_EQ(camManualFocusFlag(), 1u);
    // The transaction id is the next one and is not used up.
    uint8_t packet[31];
    // Transaction id 7 lands at byte 9; from byte 15, operation 0x9155 sits little-endian at
    // offsets 6-7, the count 42 at 8 and the step 0x8002 at 12-13.
    canonBuildRepeatPacket(7, 0x8002, 42, packet);
    EXPECT_EQ(packet[0], 31);
    EXPECT_EQ(packet[5], 26);
    EXPECT_EQ(packet[9], 7);
    EXPECT_EQ(packet[15 + 6], 0x55);
    EXPECT_EQ(packet[15 + 7], 0x91);
    EXPECT_EQ(packet[15 + 8], 42);
    EXPECT_EQ(packet[15 + 12], 0x02);
    EXPECT_EQ(packet[15 + 13], 0x80);
}

TEST_F(CanonPressTest, FocusStackTakesItsShotsAndDrivesBetweenThem) {
    std::vector<uint32_t> progress;
    // Three shots with a drive between each pair: the callback sees 1, 2 and 3, and 0x9155 goes
    // out twice, never after the last shot. A count of 0 takes no shot.
    ASSERT_EQ(canonFocusStackRun(3, 0x8002, 0, [&](uint32_t n) { progress.push_back(n); }), PTP_RC_OK);
    EXPECT_EQ(progress, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(canon->shots(), 3);
    EXPECT_EQ(sent(0x9155), (Params{{0x8002}, {0x8002}}));
    EXPECT_FALSE(camEventsPaused());
    EXPECT_EQ(canonFocusStackRun(0, 1, 0, nullptr), PTP_RC_OK);
    EXPECT_EQ(canon->shots(), 3);
}

TEST_F(CanonPressTest, ACancelledFocusStackReturnsCancelled) {
    std::vector<uint32_t> progress;
    // The cancel made in the second callback stops the run before its next drive: two shots, one
    // drive and ERROR_CANCELLED.
    ResponseCode rc = canonFocusStackRun(5, 1, 0, [&](uint32_t n) {
        progress.push_back(n);
        if (n == 2) canonCancelFocusStack();
    });
    EXPECT_EQ(rc, ERROR_CANCELLED);
    EXPECT_EQ(progress, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(canon->shots(), 2);
    EXPECT_EQ(sent(0x9155).size(), 1u);
}

TEST_F(CanonPressTest, TheReadyProbeGivesUpOnACameraThatStaysBusy) {
    // Two refused writes and then an accepted third: three 0x9110 writes, and the probe reports
    // ready.
    canon->refuseSets(2);
    EXPECT_TRUE(canonWaitReady());
    EXPECT_EQ(sent(0x9110).size(), 3u);
    device.clearLog();
    canon->refuseSets(1000);
    EXPECT_FALSE(canonWaitReady());
    // Each write is one transaction with its one retry of a busy camera.
    EXPECT_EQ(sent(0x9110).size(), 2 * static_cast<size_t>(kCanonReadyProbeAttempts));
    canon->refuseSets(0);
}

TEST_F(CanonPressTest, TheLiveViewSwitchGivesUpOnACameraThatStaysBusy) {
    // With every 0xD1B0 write ignored, the switch writes exactly kCanonLiveViewSwitchAttempts
    // times, then gives up with PTP_ERROR_PROP_NOT_CONFIRMED and live view still off.
    canon->reportBusy(true);
    camPollEvents(true, false);
    canon->ignoreSets(0xD1B0, 1000);
    EXPECT_EQ(canonSetLiveView(true, true), PTP_ERROR_PROP_NOT_CONFIRMED);
    EXPECT_EQ(sent(0x9110).size(), static_cast<size_t>(kCanonLiveViewSwitchAttempts));
    EXPECT_FALSE(canonLiveViewIsOn());
    // Once the camera takes the value the switch succeeds.
    canon->ignoreSets(0xD1B0, 1);
    EXPECT_EQ(canonSetLiveView(true, true), PTP_RC_OK);
    EXPECT_TRUE(canonLiveViewIsOn());
}

TEST_F(CanonPressTest, MovieModeAndRecording) {
    // Entering movie mode also turns live view on, and leaving it turns live view off; stopping a
    // recording adds an object, which the poll waits for.
    ASSERT_TRUE(camMovieRecordingSupported());
    ASSERT_EQ(camMovieModeOn(), PTP_RC_OK);
    EXPECT_TRUE(canon->movieMode());
    EXPECT_TRUE(canon->liveViewOn());
    ASSERT_EQ(camMovieRecordStart(), PTP_RC_OK);
    EXPECT_TRUE(canon->recording());
    ASSERT_EQ(camMovieRecordStop(), PTP_RC_OK);
    std::vector<CameraEvent> seen = pollUntil(PTP_EC_ObjectAdded);
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(canon->recording());
    ASSERT_EQ(camMovieModeOff(), PTP_RC_OK);
    EXPECT_FALSE(canon->movieMode());
    EXPECT_FALSE(canon->liveViewOn());
}

TEST_F(CanonPressTest, ABusyMovieSwitchIsSettledByAFrame) {
    ASSERT_EQ(camToggleLiveView(true), PTP_RC_OK);
    // 0x9133 is armed to answer busy twice, for the call and its one retry, so each camMovieModeOn
    // has to settle the mode without that answer.
    canon->failOperation(0x9133, std::nullopt, 0x2019, 2);
    EXPECT_EQ(camMovieModeOn(), PTP_RC_OK);  // the camera gave a frame: it is in movie mode
    canon->failOperation(0x9133, std::nullopt, 0x2019, 2);
    canon->withholdFrames(2);
    EXPECT_EQ(camMovieModeOn(), PTP_RC_OK);  // no frame: recording stopped, mode left and entered again
    EXPECT_TRUE(canon->movieMode());
}

TEST_F(CanonPressTest, RequestedAndRefreshedValuesArrive) {
    // One property is asked for with 0x9127 carrying its code; a full refresh is a single 0x9115
    // {1}, after which the store holds the new 0xD103.
    canon->changeOnCamera(0xD101, 0x40);
    ASSERT_EQ(camGetPropertyNow(0xD101), PTP_RC_OK);
    EXPECT_EQ(storeValue(0xD101), 0x40u);
    EXPECT_EQ(sent(0x9127), (Params{{0xD101}}));
    canon->changeOnCamera(0xD103, 0x60);
    EXPECT_EQ(camRefreshAllProperties(), PTP_RC_OK);
    EXPECT_EQ(storeValue(0xD103), 0x60u);
    EXPECT_EQ(sent(0x9115), (Params{{1}}));
}

TEST_F(CanonPressTest, CardListingThumbnailsAndRawPreviews) {
    // With this format pair each release stores a CR3 and a JPEG, so two releases give four
    // handles.
    ASSERT_EQ(camSetImageFormat(0x16010000, 0x1100C000), PTP_RC_OK);
    ASSERT_EQ(canonRemoteRelease(true), PTP_RC_OK);
    ASSERT_EQ(canonRemoteRelease(true), PTP_RC_OK);
    std::vector<uint32_t> taken = canon->captured();
    ASSERT_EQ(taken.size(), 4u);  // two CR3 + JPEG pairs

    std::vector<CanonObjectEntry> tree;
    // With true the entries carry file numbers, which must match the simulator's and never be 0;
    // the two folders come first.
    ASSERT_EQ(canonLoadObjectTree(&tree, true, 0), PTP_RC_OK);
    ASSERT_EQ(tree.size(), 6u);  // DCIM, 100CANON and the four files
    EXPECT_STREQ(tree[0].fileName, "DCIM");
    EXPECT_STREQ(tree[1].fileName, "100CANON");
    for (size_t i = 2; i < tree.size(); ++i) {
        EXPECT_EQ(tree[i].fileNumber, canon->fileNumber(tree[i].handle)) << i;
        EXPECT_NE(tree[i].fileNumber, 0u);
    }
    std::vector<CanonObjectEntry> raws;
    // Filtered by the raw format, four entries remain; the third has format 0xB108, and its file
    // number stays 0 because the second argument is false this time.
    ASSERT_EQ(canonLoadObjectTree(&raws, false, canonRawObjectFormat()), PTP_RC_OK);
    ASSERT_EQ(raws.size(), 4u);
    EXPECT_EQ(raws[2].format, 0xB108u);
    EXPECT_EQ(raws[2].fileNumber, 0u);
    std::vector<uint32_t> handles;  // this body lists no object tree: the handles come from GetObjectHandles
    ASSERT_EQ(camLoadObjectHandles(&handles), PTP_RC_OK);
    EXPECT_EQ(handles, taken);

    uint32_t number = 0;
    // Value index 0 of an object reads back the same file number the simulator gave it.
    ASSERT_EQ(canonGetObjectValue(taken[1], 0, &number), PTP_RC_OK);
    EXPECT_EQ(number, canon->fileNumber(taken[1]));

    HeapBlock thumb;
    uint8_t orientation = 0;
    // The JPEG's thumbnail reports orientation 1 and starts with the JPEG marker bytes checked
    // here.
    ASSERT_EQ(ptpGetThumb(taken[1], &thumb, &orientation), PTP_RC_OK);
    EXPECT_EQ(orientation, 1);
    ASSERT_GT(thumb.size(), 4u);
    EXPECT_EQ(thumb[0], 0xFF);
    EXPECT_EQ(thumb[3], 0xDB);

    // The CR3 downloads whole and holds the JPEG taken with it.
    HeapBlock cr3;
    ASSERT_EQ(ptpGetObject(taken[0], &cr3), PTP_RC_OK);
    uint64_t offset = 0, size = 0;
    // The preview found inside the downloaded CR3 must equal, byte for byte, the JPEG stored with
    // it, taken[1].
    ASSERT_TRUE(canonRawFindPreviewJpeg(cr3.data(), cr3.size(), &offset, &size));
    EXPECT_EQ(std::vector<uint8_t>(cr3.begin() + offset, cr3.begin() + offset + size), *canon->object(taken[1])->bytes);
}

// A thumbnail fetched for sharing goes out behind its data wrapper on the Canon thumbnail operation; a plain fetch
// on another thread at the same time never does.
TEST_F(CanonPressTest, ASharedThumbnailGoesOutWrappedAndNoOtherDoes) {
    // Two plain captures on this body give one handle each: the first is fetched wrapped, the
    // second plainly.
    ASSERT_EQ(canonRemoteRelease(true), PTP_RC_OK);
    ASSERT_EQ(canonRemoteRelease(true), PTP_RC_OK);
    std::vector<uint32_t> taken = canon->captured();
    ASSERT_EQ(taken.size(), 2u);
    const uint32_t shared = taken[0], plain = taken[1];
    PtpObjectInfoStruct record{};
    record.objectId = shared;
    // The wrapper carries two sub-codes and the info record, whose first four bytes hold the
    // shared handle, read back little-endian below.
    PtpDataWrapper wrapper{0xA1, 0xB0, &record, sizeof record};
    device.clearLog();
    // Fifteen wrapped fetches on a second thread run alongside fifteen plain ones here, so a
    // wrapper crossing onto a concurrent 0x910A would show up on the plain handle.
    std::thread sharer([&] {
        for (int i = 0; i < 15; ++i) {
            HeapBlock thumb;
            uint8_t orientation = 0;
            EXPECT_EQ(ptpGetThumb(shared, &thumb, &orientation, &wrapper), PTP_RC_OK);
            EXPECT_FALSE(thumb.empty());
        }
    });
    for (int i = 0; i < 15; ++i) {
        HeapBlock thumb;
        uint8_t orientation = 0;
        EXPECT_EQ(ptpGetThumb(plain, &thumb, &orientation), PTP_RC_OK);
    }
    sharer.join();
    // All 30 fetches go out on 0x910A, and a packet has a wrapper exactly when its first parameter
    // is the shared handle.
    auto packets = ptpPackets(0x910A);
    ASSERT_EQ(packets.size(), 30u);
    for (const auto& p : packets) {
        ASSERT_FALSE(p.ptpParams.empty());
        ASSERT_EQ(bool(p.wrapper), p.ptpParams[0] == shared) << "handle " << p.ptpParams[0];
        if (!p.wrapper) continue;
        EXPECT_EQ(p.wrapper->subCodeA, 0xA1);
        EXPECT_EQ(p.wrapper->subCodeB, 0xB0);
        ASSERT_EQ(p.wrapper->data.size(), sizeof record);
        EXPECT_EQ(readLe32(p.wrapper->data.data()), shared);
    }
    // Once both threads finish, no object is left pending on 0x910A.
    EXPECT_FALSE(linkGetPendingObject(0x910A));
}

// The mirrorless body lists the extended object-added event among its events.
TEST_F(CanonPressTest, TheMirrorlessBodyListsTheExtendedObjectAddedEvent) {
    // 0xC1B6 must be in the event list of the session's DeviceInfo.
    EXPECT_TRUE(ptpSessionDeviceInfo().eventsSupported.contains(0xC1B6));
}

TEST_F(CanonPressTest, ZoomAndZoomPosition) {
    // Ratio 200 goes out as step 10 and reads back as 200. Area positions scale with the default
    // sensor: 0.3 gives 1094, cut down from 1094.4, and 0.55 gives 1641.
    ASSERT_EQ(camToggleLiveView(true), PTP_RC_OK);
    ASSERT_EQ(camLiveViewZoom(200), PTP_RC_OK);
    EXPECT_EQ(canon->zoomStep(), 10u);
    EXPECT_EQ(camLiveViewZoomRatio(0), 200u);
    ASSERT_EQ(camLiveViewZoomArea(0.05, 1.0, 0, 0), PTP_RC_OK);
    EXPECT_EQ(canon->zoomPosition(), (std::pair<uint32_t, uint32_t>{0, 3283}));  // 0.9 x 3648
    ASSERT_EQ(camLiveViewZoomArea(0.3, 0.55, 0, 0), PTP_RC_OK);
    EXPECT_EQ(canon->zoomPosition(), (std::pair<uint32_t, uint32_t>{1094, 1641}));
    // A nudge moves the position of the last frame by 100.
    HeapBlock frame;
    // The nudge starts from the last frame's position, so a frame is fetched first; direction 3
    // adds 100 to the first coordinate, 1094 to 1194.
    ASSERT_EQ(camLiveViewFrame(&frame), PTP_RC_OK);
    ASSERT_EQ(camNudgeLiveView(3, true), PTP_RC_OK);
    EXPECT_EQ(canon->zoomPosition(), (std::pair<uint32_t, uint32_t>{1194, 1641}));
}

// Zoom steps by model.
class CanonZoomModelTest : public CanonBodyFixture<CanonBody::Mirrorless> {
protected:
    // The model name picks the model index, 251 here, which the zoom steps depend on.
    std::string model() override { return modelName; }
    std::string modelName = "Canon EOS R5m2";
};

TEST_F(CanonZoomModelTest, NewerBodiesUseTheirOwnSteps) {
    EXPECT_EQ(camModelIndex(), 251);
    // On index 251 the ratios 200, 100 and 400 go out as steps 15, 6 and 1; on index 232 zoom is
    // refused and nothing more is sent.
    ASSERT_EQ(canonLiveViewZoom(200), PTP_RC_OK);
    ASSERT_EQ(canonLiveViewZoom(100), PTP_RC_OK);
    ASSERT_EQ(canonLiveViewZoom(400), PTP_RC_OK);
    EXPECT_EQ(sent(0x9158), (Params{{15}, {6}, {1}}));
    camSetModelIndex(232);
    EXPECT_EQ(canonLiveViewZoom(200), PTP_ERROR_UNSUPPORTED_COMMAND);
    EXPECT_EQ(sent(0x9158).size(), 3u);
    // A 6000 x 4000 sensor puts (0.05, 1.0) at (0, 3600).
    CanonModelFacts facts = canonModelFacts();
    facts.sensorWidth = 6000;
    facts.sensorHeight = 4000;
    canonSetModelFacts(facts);
    ASSERT_EQ(canonLiveViewZoomPosition(0.05, 1.0), PTP_RC_OK);
    EXPECT_EQ(sent(0x9159).back(), (std::vector<uint32_t>{0, 3600}));
}

TEST_F(CanonOneStepTest, OneStepCaptureAndBulb) {
    // A body without press operations captures with one 0x910F with no parameters, so there is no
    // press to release.
    ASSERT_EQ(canonRemoteRelease(true), PTP_RC_OK);
    EXPECT_EQ(sent(0x910F), (Params{{}}));
    EXPECT_TRUE(sent(0x9128).empty());
    EXPECT_TRUE(sent(0x9129).empty());
    EXPECT_EQ(canon->shots(), 1);
    EXPECT_EQ(camCaptureRelease(), PTP_RC_OK);  // nothing held, nothing sent
    EXPECT_TRUE(sent(0x9129).empty());
    // A failed autofocus returns 0xA002 on the one-step path too, and no shot is taken.
    canon->failNextAutoFocus();
    EXPECT_EQ(canonRemoteRelease(false), 0xA002);
    EXPECT_EQ(canon->shots(), 1);
    // Bulb on this body is one 0x9125 to start and one 0x9126 to stop.
    ASSERT_EQ(camBulbStart(), PTP_RC_OK);
    ASSERT_EQ(camBulbStop(), PTP_RC_OK);
    EXPECT_EQ(canon->bulbExposures(), 1);
    EXPECT_EQ(sent(0x9125).size(), 1u);
    EXPECT_EQ(sent(0x9126).size(), 1u);
    // This body lists its object tree: the handles are the tree's, read through 0x9170.
    std::vector<uint32_t> handles;
    ASSERT_EQ(camLoadObjectHandles(&handles), PTP_RC_OK);
    // Expected order: the two folder handles, then each capture in the order taken.
    std::vector<uint32_t> expected = {devicesim::CanonCamera::kDcimFolder, devicesim::CanonCamera::kImageFolder};
    for (uint32_t h : canon->captured()) expected.push_back(h);
    EXPECT_EQ(handles, expected);
    EXPECT_FALSE(sent(0x9170).empty());
    // This body has mirror-up, off at first, and the setter turns it on.
    EXPECT_TRUE(canonHasMirrorUp());
    EXPECT_FALSE(canonMirrorUpOn());
    ASSERT_EQ(canonSetMirrorUp(true, true), PTP_RC_OK);
    EXPECT_TRUE(canonMirrorUpOn());
}

// The mirror-up press of model 227.
class CanonMirrorUpTest : public CanonBodyFixture<CanonBody::DslrJpegLiveView> {
protected:
    // This model name resolves to index 227, which the test asserts.
    std::string model() override { return "Canon EOS 90D"; }
};

TEST_F(CanonMirrorUpTest, AMirrorUpPressHoldsAndAFailedOneLetsGo) {
    ASSERT_EQ(camModelIndex(), 227);
    // With mirror-up on, the press uses parameter 3 and holds the pause until its release; a
    // failing press with parameter 3 returns the general error and frees both the pause and the
    // pressed flag.
    ASSERT_EQ(canonSetMirrorUp(true, true), PTP_RC_OK);
    ASSERT_EQ(camCapture(), PTP_RC_OK);
    EXPECT_EQ(sent(0x9128), (Params{{3, 0}}));
    EXPECT_TRUE(camEventsPaused());
    ASSERT_EQ(camCaptureRelease(), PTP_RC_OK);
    EXPECT_FALSE(camEventsPaused());
    canon->failOperation(0x9128, 3, 0x2002);
    EXPECT_EQ(camCapture(), PTP_RC_GENERAL_ERROR);
    EXPECT_FALSE(camEventsPaused());
    EXPECT_FALSE(canonShutterPressed());
}

// With mirror-up on, the first press of the 90D locks the mirror up (0xD1BF 2) without a picture; the second press
// takes it and the mirror comes down.
TEST_F(CanonMirrorUpTest, TheSecondPressTakesTheMirrorUpPicture) {
    ASSERT_EQ(canonSetMirrorUp(true, true), PTP_RC_OK);
    EXPECT_FALSE(camMirrorUp());
    ASSERT_EQ(camCapture(), PTP_RC_OK);
    ASSERT_EQ(camCaptureRelease(), PTP_RC_OK);
    // Waits for the property event so the store holds the new 0xD1BF before it is read.
    pollUntil(PTP_EC_DevicePropChanged);
    EXPECT_EQ(storeValue(0xD1BF), 2u);
    EXPECT_TRUE(camMirrorUp());
    EXPECT_EQ(canon->shots(), 0);

    ASSERT_EQ(camCapture(), PTP_RC_OK);
    ASSERT_EQ(camCaptureRelease(), PTP_RC_OK);
    // Both presses go out as the same {3, 0}; only the camera's state tells them apart.
    EXPECT_EQ(sent(0x9128), (Params{{3, 0}, {3, 0}}));
    pollUntil(PTP_EC_DevicePropChanged);
    EXPECT_EQ(canon->shots(), 1);
    EXPECT_EQ(storeValue(0xD1BF), 0u);
    EXPECT_FALSE(camMirrorUp());
}

// A picture deleted on the camera comes back as an object-removed event with its handle.
TEST_F(CanonMirrorUpTest, ADeletedObjectIsReportedRemoved) {
    ASSERT_EQ(canonRemoteRelease(true), PTP_RC_OK);
    std::vector<uint32_t> taken = canon->captured();
    ASSERT_EQ(taken.size(), 1u);
    // Waits for the capture's added event, then drains the queue, so the later poll shows only the
    // deletion.
    pollUntil(PTP_EC_ObjectAdded);
    takeEvents();
    ASSERT_EQ(camDeleteObject(taken[0], 0), PTP_RC_OK);
    EXPECT_FALSE(canon->object(taken[0]));
    bool removed = false;
    for (const CameraEvent& e : pollUntil(PTP_EC_ObjectRemovedEvent))
        if (e.code == PTP_EC_ObjectRemovedEvent && e.objectHandle == taken[0]) removed = true;
    EXPECT_TRUE(removed);
}

TEST_F(CanonMirrorUpTest, BracketingIsSwitchedOffOnlyWhenOn) {
    // While bracketing is off, disabling it writes nothing; once 0xD1D9 is 8 it counts as on, and
    // the disable writes 0, which the store shows after the property event.
    EXPECT_EQ(camDisableBracketing(), PTP_RC_OK);
    EXPECT_TRUE(sent(0x9110).empty());
    ASSERT_EQ(propSet(0xD1D9, 8, true), PTP_RC_OK);
    EXPECT_TRUE(camHdrPrepare());
    EXPECT_TRUE(camBracketEnabled());
    ASSERT_EQ(camDisableBracketing(), PTP_RC_OK);
    pollUntil(PTP_EC_DevicePropChanged);
    EXPECT_EQ(storeValue(0xD1D9), 0u);
    EXPECT_EQ(canonBracketMax(), 2.0f);
}

}  // namespace
