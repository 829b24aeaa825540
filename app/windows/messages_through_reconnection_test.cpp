// The messages of a lost link, through the windows as the user has them with a new user's settings: the device cuts
// the event poll's answer that hands out a new picture, the camera window closes, the connection window dials again
// and a new camera window starts, whose first steps (the device card's status, the card transfer setting) the device
// refuses. What the lost link broke is said in passing, never in a line of windows to click through; a message up
// when the new camera window opens, and the offer to load the stored session, stay above the windows that open after
// them.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/card_contents_window_controller.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/window_test_support.h"
#include "engine/link/device_commands.h"
#include "guitest/gui_test.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "session/card_file_bytes.h"
#include "session/notification_names.h"
#include "session/utilities.h"
#include "widgets/jw_alert.h"
#include "widgets/sy_flat_button.h"

namespace {

using platform::defaults;

class MessagesThroughReconnectionTest : public guitest::GuiTest {
 protected:
  std::string vendor_ = "canon";

  std::vector<CameraWindowController*> openCameraWindows() {
    std::vector<CameraWindowController*> out;
    for (platform::WindowController* c : harness().appDelegate().adoptedWindowControllers())
      if (auto* w = qobject_cast<CameraWindowController*>(c); w && w->window()->isVisible()) out.push_back(w);
    return out;
  }

  void shootOne(guitest::CameraRig& rig) {
    if (vendor_ != "fuji") {
      window_testing::captureOnCamera(rig, 1);
      return;
    }
    // A Fujifilm picture reaches the card when the device takes it over, at its next poll.
    auto fuji = rig.cameraAs<devicesim::FujiCamera>();
    const size_t before = fuji->filesTaken().size();
    window_testing::captureOnCamera(rig, 1);
    EXPECT_TRUE(waitUntil([&] { return fuji->filesTaken().size() > before; }));
  }

  // The connection window connected, a camera window open, and a first picture landed in it: the session has
  // something stored, and the next camera window offers to load it.
  QPointer<CameraWindowController> connectAndLandAPicture(guitest::CameraRig& rig) {
    AppDelegate& delegate = harness().appDelegate();
    platform::Window* main = window_testing::showConnectionWindow(delegate);
    EXPECT_NE(main, nullptr);
    if (!main) return nullptr;
    EXPECT_TRUE(guitest::click(main, "oConnectButton"));
    EXPECT_TRUE(waitUntil([&] { return openCameraWindows().size() == 1; }));
    if (openCameraWindows().size() != 1) return nullptr;
    shootOne(rig);
    EXPECT_TRUE(waitUntil([&] { return window_testing::fileCount(harness().saveFolder()) == 1; }));
    return openCameraWindows().front();
  }

  // A body of `vendor_` prepared, and connectAndLandAPicture: the rig (null when it could not be prepared) and the
  // first camera window.
  guitest::CameraRig* prepareAndLandAPicture(QPointer<CameraWindowController>* first) {
    guitest::CameraRig& rig = harness().prepareCamera(vendor_);
    EXPECT_EQ(rig.error(), "");
    if (!rig.error().empty()) return nullptr;
    *first = connectAndLandAPicture(rig);
    return first->isNull() ? nullptr : &rig;
  }

  // The device cuts the next poll answer that hands out a new picture, once; from then on it refuses the device
  // card's status and the card transfer setting (as a device that has just come back may).
  void cutTheNextAnnouncementThenRefuse(guitest::CameraRig& rig) {
    auto cut = cut_;
    rig.device().setFaultSource([cut](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
      if (cut->load() == 0) {
        if (e.answerBytes == 0 || !e.announcesObject) return std::nullopt;
        ++*cut;
        return devicesim::Fault::closeWithin(0.5);
      }
      if (e.answerBytes == 0 && (e.command == kCmdSdShotsAvailable || e.command == kCmdSdTransfer))
        return devicesim::Fault::busy(0x2019);
      return std::nullopt;
    });
  }

  // A new camera window, not the one the cut closed.
  bool newCameraWindowOpen(const QPointer<CameraWindowController>& first) {
    const auto open = openCameraWindows();
    return open.size() == 1 && open.front() != first.data();
  }

  static std::vector<std::string> linesOf(const std::vector<std::string>& texts) {
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
      size_t from = 0;
      for (size_t at = text.find('\n'); ; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
      }
    }
    return lines;
  }

  static bool holds(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  // The position of `window` in the front-to-back order of the program's windows (the end when it is not shown).
  static size_t placeInOrder(const QWidget* window) {
    const std::vector<QWidget*> order = platform::Window::orderedWindows();
    return static_cast<size_t>(std::find(order.begin(), order.end(), window) - order.begin());
  }

  std::shared_ptr<std::atomic<int>> cut_ = std::make_shared<std::atomic<int>>(0);
};

class LostLinkMessagesTest : public MessagesThroughReconnectionTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(LostLinkMessagesTest, WhatALostLinkBrokeGoesByItselfAndNothingWaitsBehindAnother) {
  vendor_ = GetParam();
  ASSERT_TRUE(defaults().boolForKey("AutoReconnect"));
  session_testing::NotificationLog log({kSessionStartedNotification});
  QPointer<CameraWindowController> first;
  guitest::CameraRig* prepared = prepareAndLandAPicture(&first);
  ASSERT_NE(prepared, nullptr);
  guitest::CameraRig& rig = *prepared;
  const size_t before = alerts().shown().size();

  cutTheNextAnnouncementThenRefuse(rig);
  shootOne(rig);
  ASSERT_TRUE(waitUntil([&] { return cut_->load() == 1; }));
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] { return newCameraWindowOpen(first); }));
  // The new window's first look is over once the refusals have been said and the reconnection's time has ended.
  ASSERT_TRUE(waitUntil([&] {
    const auto lines = linesOf(alerts().dismissed());
    return holds(lines, "Unable to determine Vorlaxent SD card status.") &&
           holds(lines, platform::localizedString("SdTransferUpdateFailed")) && !Utilities::reconnecting();
  })) << "said in passing: " << ::testing::PrintToString(alerts().dismissed());

  // Every message from the cut on while the program reconnected, but the offer of the stored session. (The device
  // goes on refusing: a refusal the new window meets once its first look is over stays, as the end of this test
  // shows, and on a slow machine one may come before the messages are read here.)
  std::vector<session_testing::ShownAlert> after;
  const std::vector<session_testing::ShownAlert> shown = alerts().shown();
  for (size_t i = before; i < shown.size(); ++i)
    if (shown[i].whileReconnecting && !shown[i].okText.empty() && shown[i].title != "Load Session")
      after.push_back(shown[i]);
  ASSERT_FALSE(after.empty());
  for (const session_testing::ShownAlert& a : after) {
    SCOPED_TRACE(a.message);
    EXPECT_TRUE(a.passing) << "a message that stays";
    EXPECT_FALSE(a.modal);
    EXPECT_EQ(a.okText, "OK") << "a line of messages to click through";
  }
  EXPECT_TRUE(holds(linesOf(alerts().dismissed()), "Connection to Vorlaxent lost."));

  // Once the new window has had its first look, a failure stays to be read.
  const size_t said = alerts().shown().size();
  platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateSdCardSpaceNotification);
  ASSERT_TRUE(waitUntil([&] { return alerts().shown().size() > said; }));
  const session_testing::ShownAlert later = alerts().shown().back();
  EXPECT_EQ(later.message, "Unable to determine Vorlaxent SD card status.");
  EXPECT_FALSE(later.passing);
}

INSTANTIATE_TEST_SUITE_P(EveryMaker, LostLinkMessagesTest, ::testing::Values("canon", "nikon", "sony", "fuji"),
                         [](const auto& info) { return std::string(info.param); });

// A card body, and whether the cut falls in the picture's image read (or in the read of its first bytes).
class CutCardFileTest : public MessagesThroughReconnectionTest,
                        public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

// A device card file whose read the link cuts mid-answer, with a new user's settings: the read's failure is said at
// once (nothing behind it waits for a read time-out), the connection window reconnects, and the picture, owed
// meanwhile, lands after the reconnect. Cut in its image's read (the picture selected, its size asked and then its
// bytes), it is the download's failure; cut in the read of its first bytes that its thumbnail makes (what the
// picture is known by), the thumbnail's, and no download was begun.
TEST_P(CutCardFileTest, AReadCutMidFileIsSaidAtOnceAndThePictureLandsAfterTheReconnect) {
  vendor_ = std::get<0>(GetParam());
  const bool imageRead = std::get<1>(GetParam());
  const std::string expected = imageRead ? "Unable to download " : "The thumbnail could not be downloaded.";
  session_testing::NotificationLog log({kSessionStartedNotification});
  QPointer<CameraWindowController> first;
  guitest::CameraRig* prepared = prepareAndLandAPicture(&first);
  ASSERT_NE(prepared, nullptr);
  guitest::CameraRig& rig = *prepared;
  const size_t before = alerts().shown().size();
  const size_t wentBefore = alerts().dismissed().size();
  // A file that one read holds is read whole for its first bytes and its download takes that read: the image's own
  // read is that of a larger file, which the device serves.
  if (imageRead) cardFileBytesKeepNothing();

  auto cut = cut_;
  auto sized = std::make_shared<std::atomic<bool>>(!imageRead);
  rig.device().setFaultSource([cut, sized](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (e.answerBytes == 0 || cut->load() > 0) return std::nullopt;
    if (e.command == 0xF3) sized->store(true);  // the image's size, asked before its bytes
    if (!sized->load() || (e.command != 0xF8 && e.command != 0xF9)) return std::nullopt;
    ++*cut;
    return devicesim::Fault::closeWithin(0.5);
  });
  shootOne(rig);
  ASSERT_TRUE(waitUntil([&] { return cut_->load() == 1; }));
  const auto cutAt = std::chrono::steady_clock::now();
  // Said in a window of its own, or as a further line of the window of failures said in passing that was up
  // already (a line it gathers is no new window): what the windows shown since, up now, or gone since say.
  const auto said = [&] {
    const std::vector<std::string> went = alerts().dismissed();
    std::vector<std::string> texts(went.begin() + static_cast<std::ptrdiff_t>(std::min(wentBefore, went.size())),
                                   went.end());
    const std::vector<session_testing::ShownAlert> shown = alerts().shown();
    for (size_t i = before; i < shown.size(); ++i) texts.push_back(shown[i].message);
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* alert = window->isVisible() ? window->findChild<QLabel*>("oInformationTextField") : nullptr)
        texts.push_back(alert->text().toStdString());
    return holds(linesOf(texts), expected);
  };
  ASSERT_TRUE(waitUntil(said)) << ::testing::PrintToString(alerts().dismissed());
  const auto took = std::chrono::steady_clock::now() - cutAt;
  // Far inside a read time-out (the tests' is long on the clock).
  EXPECT_LT(took, std::chrono::milliseconds(5000))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms after the cut";
  rig.device().setFaultSource(nullptr);
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2));
  EXPECT_TRUE(waitUntil([&] { return window_testing::fileCount(harness().saveFolder()) == 2; }));
}

INSTANTIATE_TEST_SUITE_P(CardBodies, CutCardFileTest,
                         ::testing::Combine(::testing::Values("sony", "fuji"), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_ImageRead" : "_FirstBytesRead");
                         });

TEST_F(MessagesThroughReconnectionTest, MessagesAndTheOfferStayAboveWindowsThatOpenAfterThem) {
  guitest::CameraRig& rig = harness().prepareCamera(vendor_);
  ASSERT_EQ(rig.error(), "");
  // The user reads the messages later, and answers the offer of the stored session when they find it.
  alerts().answer = [](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (shown.modal) alert.okAction(alert.oOkButton);
  };
  session_testing::NotificationLog log({kSessionStartedNotification});
  QPointer<CameraWindowController> first = connectAndLandAPicture(rig);
  ASSERT_FALSE(first.isNull());

  // A message up while the program reconnects (a warning: it stays), over the connection window.
  auto cut = cut_;
  rig.device().setFaultSource([cut](const devicesim::Exchange& e) -> std::optional<devicesim::Fault> {
    if (cut->load() > 0 || e.answerBytes == 0 || !e.announcesObject) return std::nullopt;
    ++*cut;
    return devicesim::Fault::closeWithin(0.5);
  });
  shootOne(rig);
  ASSERT_TRUE(waitUntil([&] { return first.isNull() || !first->window()->isVisible(); }));
  Utilities::showWarningMessageWithoutWaiting("The device's battery is low.");
  ASSERT_TRUE(waitUntil([&] { return alerts().sawMessage("The device's battery is low."); }));
  QPointer<platform::Window> warning;
  for (const session_testing::ShownAlert& a : alerts().shown())
    if (a.message == "The device's battery is low.") warning = a.window;
  ASSERT_FALSE(warning.isNull());

  // The new camera window opens after it: the warning stays above it, and so does the offer over it.
  ASSERT_TRUE(waitForPosts(log, kSessionStartedNotification, 2));
  ASSERT_TRUE(waitUntil([&] { return newCameraWindowOpen(first); }));
  CameraWindowController* camera = openCameraWindows().front();
  ASSERT_TRUE(waitUntil([&] { return alerts().sawMessage("Would you like to load the previous session?"); }));
  settle();
  QPointer<platform::Window> offer = alerts().shown().back().window;
  ASSERT_FALSE(offer.isNull());
  ASSERT_TRUE(offer->isVisible());
  ASSERT_TRUE(warning->isVisible());
  EXPECT_LT(placeInOrder(warning), placeInOrder(camera->window()));
  EXPECT_EQ(warning->windowHandle()->transientParent(), camera->window()->windowHandle());
  EXPECT_LT(placeInOrder(offer), placeInOrder(camera->window()));

  // Card Contents opens over the camera window: the offer and the warning come above it.
  harness().appDelegate().showCardContents();
  CardContentsWindowController* contents = harness().appDelegate().cardContentsWindowController();
  ASSERT_NE(contents, nullptr);
  ASSERT_TRUE(waitUntil([&] { return contents->window()->isVisible(); }));
  settle();
  for (platform::Window* kept : {offer.data(), warning.data()}) {
    EXPECT_TRUE(kept->isVisible());
    EXPECT_LT(placeInOrder(kept), placeInOrder(contents->window()));
    EXPECT_EQ(kept->windowHandle()->transientParent(), contents->window()->windowHandle());
  }
  // The user brings the camera window forward: the kept windows come above it again, and leave it the keyboard.
  camera->window()->makeKeyAndOrderFront();
  settle();
  for (platform::Window* kept : {offer.data(), warning.data()}) {
    EXPECT_LT(placeInOrder(kept), placeInOrder(camera->window()));
    EXPECT_EQ(kept->windowHandle()->transientParent(), camera->window()->windowHandle());
  }
  EXPECT_EQ(platform::Window::keyWindow(), camera->window());

  // The offer takes its click where it stands.
  auto* offered = qobject_cast<JW_Alert*>(offer->windowController());
  ASSERT_NE(offered, nullptr);
  const std::shared_ptr<JW_Alert> question = offered->shared_from_this();  // its answer lets the session's hold go
  ASSERT_TRUE(guitest::click(offer, "oOkButton"));
  EXPECT_EQ(question->response(), JW_Alert::kOkResponse);
  EXPECT_TRUE(waitUntil([&] { return offer.isNull() || !offer->isVisible(); }));
}

}  // namespace
