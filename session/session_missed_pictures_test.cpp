// The pick-up of pictures taken while away ("LoadMissedImages") finds what the session lacks however the link's drops
// fell: below the session's latest picture (a connection whose reload was cut let later pictures join first), and
// while the link stays up through a busy camera; a picture of this run's session found by nothing stored is found by
// its date.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
#include "session/session_file.h"
#include "session/session_pump_test_fixture.h"

namespace {

using session_testing::NotificationLog;
using Handles = std::vector<uint32_t>;

class MissedPicturesTest : public SessionPumpTest {
 protected:
  void SetUp() override {
    SessionPumpTest::SetUp();
    defaults().setBool(true, "LoadMissedImages");
  }
  void openGate() {
    platform::mainQueue().sync([] { startCameraEventDispatch(); });
  }
  // `takenAt` (the body's clock) dates it, else it was on the card before any session began.
  void add(uint32_t handle, const char* name, std::optional<int64_t> takenAt = std::nullopt) {
    devicesim::SimObject o;
    o.handle = handle;
    o.format = 0x3801;
    o.name = name;
    o.bytes = std::make_shared<const std::vector<uint8_t>>(4096, 0x11);
    o.thumbnail.assign(4000, 0x22);
    o.width = o.height = 100;
    canon->addObject(o, takenAt);
  }
  void pickUp() {
    platform::mainQueue().sync([] { CameraController::instance().loadMissedImages(); });
  }
};

// The earlier connection's reload was cut by a dropped link after a later picture had joined: the session holds
// 0x1001 and 0x1003, and 0x1002, taken while away, is announced all the same (a high mark of 0x1003 missed it).
TEST_F(MissedPicturesTest, APictureBelowTheSessionsLatestIsFound) {
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  fetchThumbnails = false;
  add(0x1000, "IMG_0000.JPG");  // before the session: not the session's
  add(0x1001, "IMG_0001.JPG");
  add(0x1002, "IMG_0002.JPG");
  add(0x1003, "IMG_0003.JPG");
  startSession(log);
  ASSERT_EQ(writeSessionFile(sessionFilePath(), {{0x1001, 0x1003}, {}}), "");
  pickUp();
  ASSERT_TRUE(waitFor([&] { return log.count(kNewObjectNotification) >= 1; }));
  waitForSessionWork();
  EXPECT_EQ(handlesOf(records(log, kNewObjectNotification)), (Handles{0x1002}));
  EXPECT_EQ(presenter.count(), 0u) << presenter.shown().front().message;
}

// Nothing stored yet (the first picture's announcement went with the link before any joined): what the card held
// before the session began is no picture of it, and with nothing stored the pick-up cannot tell which of those the
// body took while away; what the body took since the session began is found after the reconnect, by its date.
TEST_F(MissedPicturesTest, WithNothingStoredWhatTheBodyTookSinceTheSessionBeganIsFound) {
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  fetchThumbnails = false;
  add(0x1001, "IMG_0001.JPG");
  startSession(log);
  openGate();
  pickUp();
  waitForSessionWork();
  EXPECT_EQ(log.count(kNewObjectNotification), 0u);
  dropLink();
  add(0x1002, "IMG_0002.JPG", canon->clockNow());
  NotificationLog again({kSessionStartedNotification, kNewObjectNotification});
  reconnect(again);
  openGate();
  ASSERT_TRUE(waitFor([&] { return again.count(kNewObjectNotification) >= 1; }));
  waitForSessionWork();
  EXPECT_EQ(handlesOf(records(again, kNewObjectNotification)), (Handles{0x1002}));
}

// A busy camera fails the pick-up while the link stays up: no reconnect would ask again, so the pick-up is tried
// again in the same connection and the picture is announced once.
TEST_F(MissedPicturesTest, APickUpFailedOnABusyCameraIsTriedAgainWhileTheLinkStaysUp) {
  NotificationLog log({kSessionStartedNotification, kNewObjectNotification});
  fetchThumbnails = false;
  add(0x1001, "IMG_0001.JPG");
  add(0x1002, "IMG_0002.JPG");
  startSession(log);
  openGate();
  ASSERT_EQ(writeSessionFile(sessionFilePath(), {{0x1001}, {}}), "");
  // The camera's list of objects is answered busy until the failure has been said.
  device.setFaultSource([this](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.ptpOperation == 0x1007 && e.answerBytes == 0 && presenter.count() == 0) return devicesim::Fault::busy();
    return std::nullopt;
  });
  pickUp();
  ASSERT_TRUE(waitFor([&] { return log.count(kNewObjectNotification) >= 1; }));
  device.setFaultSource(nullptr);
  waitForSessionWork();
  drainMainQueue();
  EXPECT_EQ(handlesOf(records(log, kNewObjectNotification)), (Handles{0x1002}));
  EXPECT_GE(presenter.count(), 1u);  // the failure was said
}

}  // namespace
