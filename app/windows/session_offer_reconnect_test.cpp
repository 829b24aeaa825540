// The offer to load the previous session through the windows as the user has them, on a link that drops: the offer
// left up while the link is cut stays up as the camera window closes and the next one opens (gone by itself, and put
// up again at the reconnect, it was answered by clicks meant for the camera window), the new window does not ask
// again, and a click on the offer's own button acts on the new window's session.
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/window_test_support.h"
#include "guitest/gui_test.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "session/notification_names.h"
#include "widgets/jw_alert.h"

namespace {

using platform::defaults;

class SessionOfferReconnectTest : public guitest::GuiTest {
 protected:
  std::vector<CameraWindowController*> openCameraWindows() { return window_testing::openCameraWindows(harness().appDelegate()); }
};

TEST_F(SessionOfferReconnectTest, AnOfferLeftUpStaysThroughTheReconnectAndItsClickActsOnTheNewSession) {
  ASSERT_FALSE(defaults().boolForKey("AutoReloadSession"));
  ASSERT_TRUE(defaults().boolForKey("AutoReconnect"));
  std::vector<std::shared_ptr<JW_Alert>> offers;
  alerts().answer = [&offers](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title == "Load Session") offers.push_back(alert.shared_from_this());  // left up, as a user may
    else alert.okAction(alert.oOkButton);
  };

  guitest::CameraRig& rig = harness().prepareCamera("canon");
  ASSERT_EQ(rig.error(), "");
  platform::Window* main = window_testing::showConnectionWindow(harness().appDelegate());
  ASSERT_NE(main, nullptr);
  session_testing::NotificationLog log({kSessionStartedNotification});
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 1));
  ASSERT_TRUE(waitUntil([&] { return openCameraWindows().size() == 1; }));
  // A picture lands: the session has something stored, which the next window offers.
  const std::string& folder = harness().saveFolder();
  const auto taken = window_testing::captureOnCamera(rig, 1);
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return window_testing::folderHolds(folder, taken.front()); }));

  // The link is cut (the device closes it at its next poll's answer) until a window offers the stored session.
  const auto cutOnce = [&rig] {
    auto cuts = std::make_shared<std::atomic<int>>(0);
    rig.device().setFaultSource([cuts](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (e.answerBytes == 0 || cuts->load() > 0) return std::nullopt;
      ++*cuts;
      return devicesim::Fault::closeWithin(0.5);
    });
    return cuts;
  };
  QPointer<CameraWindowController> first = openCameraWindows().front();
  auto cuts = cutOnce();
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] {
    const auto open = openCameraWindows();
    return open.size() == 1 && open.front() != first.data();
  }));
  ASSERT_TRUE(waitUntil([&] { return offers.size() == 1; })) << "the second window offers the stored session";
  std::shared_ptr<JW_Alert> offer = offers.front();
  ASSERT_TRUE(waitUntil([&] { return offer->window()->isVisible(); }));

  // Cut again while the offer is up: its window closes, the next one opens, and the offer stays up, asked once.
  QPointer<CameraWindowController> second = openCameraWindows().front();
  cuts = cutOnce();
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 3));
  ASSERT_TRUE(waitUntil([&] {
    const auto open = openCameraWindows();
    return open.size() == 1 && open.front() != second.data();
  }));
  rig.device().setFaultSource(nullptr);
  ASSERT_TRUE(waitUntil([] { return CameraController::sessionWorkInFlight() == 0; }));
  settle();
  EXPECT_TRUE(offer->window()->isVisible()) << "the offer went by itself with the link";
  EXPECT_TRUE(CameraController::instance().sessionQuestionUp());
  EXPECT_EQ(offers.size(), 1u) << "the reconnect asked again";

  // The user's click on "Load Session": the stored picture is shown in the new window's strip.
  session_testing::NotificationLog shown({kThumbnailDownloadedNotification});
  ASSERT_TRUE(guitest::click(offer->window(), "oOkButton"));
  EXPECT_FALSE(CameraController::instance().sessionQuestionUp());
  ASSERT_TRUE(waitForPosts(shown, kThumbnailDownloadedNotification, 1)) << "the answer reloaded the stored session";
  ASSERT_TRUE(waitUntil([] { return CameraController::sessionWorkInFlight() == 0; }));
  settle();
  EXPECT_EQ(offers.size(), 1u);
}

}  // namespace
