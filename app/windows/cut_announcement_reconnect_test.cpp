// A picture whose announcement a cut link took, through the windows as the user has them with a new user's settings:
// the device cuts the event poll's answer that hands the picture out, the camera window closes, the connection
// window dials again and a new camera window starts, whose offer to load the previous session is answered either
// way. The picture was taken while this program was connected: it lands once, byte for byte, whatever the answer.
#include <QPointer>
#include <QString>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <tuple>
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

enum class Offer { Load, Cancel };

class CutAnnouncementTest : public guitest::GuiTest, public ::testing::WithParamInterface<std::tuple<const char*, Offer>> {
 protected:
  std::string vendor() const { return std::get<0>(GetParam()); }

  std::vector<CameraWindowController*> openCameraWindows() { return window_testing::openCameraWindows(harness().appDelegate()); }

  // One picture taken on the body, and its bytes once the camera (or the device's card) holds them.
  std::vector<uint8_t> shootOne(guitest::CameraRig& rig) {
    if (vendor() != "fuji") {
      const auto taken = window_testing::captureOnCamera(rig, 1);
      return taken.empty() ? std::vector<uint8_t>{} : taken.front();
    }
    // A Fujifilm picture reaches the card when the device takes it over, at its next poll.
    auto fuji = rig.cameraAs<devicesim::FujiCamera>();
    const size_t before = fuji->filesTaken().size();
    window_testing::captureOnCamera(rig, 1);
    std::vector<std::vector<uint8_t>> onCard;
    EXPECT_TRUE(waitUntil([&] {
      onCard = window_testing::fujiPicturesOnCard(rig, before);
      return !onCard.empty();
    }));
    return onCard.empty() ? std::vector<uint8_t>{} : onCard.front();
  }

  std::string describe(guitest::CameraRig& rig) {
    std::string out = "statuses";
    for (int32_t s : rig.statuses()) out += " " + std::to_string(s);
    for (const auto& a : alerts().shown()) out += "; alert " + a.title + ": " + a.message;
    return out;
  }

  // How many files of the save folder hold each of `pictures` (all expected once, nothing else there).
  std::string folderAgainst(const std::vector<std::vector<uint8_t>>& pictures) {
    const auto files = window_testing::filesIn(harness().saveFolder());
    std::string out;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const auto n = std::count_if(files.begin(), files.end(), [&](const auto& f) { return f.second == pictures[i]; });
      out += "picture " + std::to_string(i + 1) + ": " + std::to_string(n) + "; ";
    }
    return out + std::to_string(files.size()) + " files";
  }
};

TEST_P(CutAnnouncementTest, APictureWhoseAnnouncementTheLinkCutLandsOnceAfterTheNewWindowStarts) {
  const Offer offer = std::get<1>(GetParam());
  // A new user's settings: the offer is a question, and pictures taken while away are not picked up.
  ASSERT_FALSE(defaults().boolForKey("AutoReloadSession"));
  ASSERT_FALSE(defaults().boolForKey("LoadMissedImages"));
  ASSERT_TRUE(defaults().boolForKey("AutoReconnect"));
  auto offers = std::make_shared<std::atomic<int>>(0);
  alerts().answer = [offers, offer](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.title == "Load Session") {
      ++*offers;
      if (offer == Offer::Cancel) {
        alert.cancelAction(alert.oCancelButton);
        return;
      }
    }
    alert.okAction(alert.oOkButton);
  };

  guitest::CameraRig& rig = harness().prepareCamera(vendor());
  ASSERT_EQ(rig.error(), "");
  AppDelegate& delegate = harness().appDelegate();
  delegate.loadMainWindow();
  platform::Window* main = delegate.window();
  delegate.connectionWindowController()->showWindow();
  ASSERT_TRUE(guitest::showWindow(main));
  session_testing::NotificationLog log({kSessionStartedNotification});
  ASSERT_TRUE(guitest::click(main, "oConnectButton"));
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 1));
  ASSERT_TRUE(waitUntil([&] { return openCameraWindows().size() == 1; }));
  // Watched, not held: the next window may take the closed one's place in memory.
  QPointer<CameraWindowController> first = openCameraWindows().front();

  // A first picture lands: the session has something stored, and the next window offers to load it.
  const std::string& folder = harness().saveFolder();
  std::vector<std::vector<uint8_t>> pictures{shootOne(rig)};
  ASSERT_TRUE(waitUntil([&] { return window_testing::folderHolds(folder, pictures[0]); })) << folderAgainst(pictures);

  // The next poll answer that hands out a new picture is cut, once.
  auto cuts = std::make_shared<std::atomic<int>>(0);
  rig.device().setFaultSource([cuts](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes == 0 || !e.announcesObject || cuts->load() > 0) return std::nullopt;
    ++*cuts;
    return devicesim::Fault::closeWithin(0.5);
  });
  pictures.push_back(shootOne(rig));
  ASSERT_TRUE(waitUntil([&] { return cuts->load() == 1; }));
  // Status 2 closes the camera window; the connection window dials again, and a new one starts.
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2)) << describe(rig);
  ASSERT_TRUE(waitUntil([&] {
    const auto open = openCameraWindows();
    return open.size() == 1 && open.front() != first.data();
  }));
  const std::vector<int32_t> statuses = rig.statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), kConnectionStatusLinkFailed), statuses.end());
  ASSERT_TRUE(waitUntil([&] { return offers->load() == 1; })) << "the new window offers the stored session";

  // A picture taken after the reconnect lands beside it.
  pictures.push_back(shootOne(rig));
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(pictures.begin(), pictures.end(),
                       [&](const auto& bytes) { return window_testing::folderHolds(folder, bytes); });
  })) << folderAgainst(pictures);
  // Nothing more comes: each once, and nothing else (a look that took a landed picture for a missed one, or the
  // second window's offer showing it again, would fetch it a second time).
  settle();
  ASSERT_TRUE(waitUntil([&] { return CameraController::sessionWorkInFlight() == 0; }));
  settle();
  EXPECT_EQ(folderAgainst(pictures), "picture 1: 1; picture 2: 1; picture 3: 1; 3 files");
  EXPECT_EQ(cuts->load(), 1);
  EXPECT_EQ(offers->load(), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryMakerEitherAnswer, CutAnnouncementTest,
                         ::testing::Combine(::testing::Values("canon", "nikon", "sony", "fuji"),
                                            ::testing::Values(Offer::Load, Offer::Cancel)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == Offer::Load ? "Load" : "Cancel");
                         });

}  // namespace
