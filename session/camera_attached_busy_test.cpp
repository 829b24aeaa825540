// The device asked whether its camera is attached, as every connection attempt asks before its session starts, while
// the camera answers busy for a few answers: the attempt reaches the camera, as the session start's own reads outlast
// a busy spell. Given up at the first busy answer, each attempt of a reconnect met one answer of a storm and then
// waited its pause, up to half a minute: a storm of ten answers kept the program away for minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "devicesim/device.h"
#include "engine/ptp/response_code.h"
#include "session/camera_controller.h"
#include "session/camera_controller_test_fixture.h"
#include "session/utilities.h"

namespace camera_attached_busy {

class CameraAttachedBusyTest : public SessionDeviceTest {
 protected:
  void SetUp() override {
    SessionDeviceTest::SetUp();
    driveConnection = false;  // the test takes the connection window's two steps itself
  }
  void TearDown() override {
    device.setFaultSource(nullptr);
    SessionDeviceTest::TearDown();
  }

  // The statuses posted from `from` on hold `status`.
  bool heardSince(size_t from, int32_t status) {
    const std::vector<int32_t> s = statuses();
    return from < s.size() && std::find(s.begin() + static_cast<long>(from), s.end(), status) != s.end();
  }
};

TEST_F(CameraAttachedBusyTest, ABusySpellOnTheCameraQueryIsOutlastedNotAFailedAttempt) {
  // Busy answers to the query, as many as the dense fault mix's storms give, then a whole one; the same spell with
  // the link cut instead is no busy answer, and fails the attempt as before (the reconnect's own test covers it).
  for (const int busyAnswers : {1, 4, 8}) {
    SCOPED_TRACE(busyAnswers);
    linkDisconnect();
    const size_t linked = statuses().size();
    CameraController::instance().connectToVorlaxent();
    ASSERT_TRUE(waitFor([&] { return heardSince(linked, kConnectionStatusDeviceConnected); }));

    auto busyLeft = std::make_shared<std::atomic<int>>(busyAnswers);
    device.setFaultSource([busyLeft](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes == 0 && e.command == 0x10 && busyLeft->load() > 0) {
        busyLeft->fetch_sub(1);
        return devicesim::Fault::busy(PTP_RC_DEVICE_BUSY);
      }
      return std::nullopt;
    });
    const size_t asked = receivedCount("cmd 0x10");
    const size_t from = statuses().size();
    CameraController::instance().connectToCamera(std::nullopt);
    ASSERT_TRUE(waitFor([&] {
      return heardSince(from, kConnectionStatusCameraConnected) || heardSince(from, kConnectionStatusLinkFailed);
    }));
    EXPECT_TRUE(heardSince(from, kConnectionStatusCameraConnected));
    EXPECT_FALSE(heardSince(from, kConnectionStatusLinkFailed));
    EXPECT_EQ(busyLeft->load(), 0);
    // Each busy answer, then the one that said the camera is there.
    EXPECT_EQ(receivedCount("cmd 0x10") - asked, size_t(busyAnswers) + 1);
    device.setFaultSource(nullptr);
  }
}

}  // namespace camera_attached_busy
