// Nothing on screen while a session runs holds a picture back: a picture taken on the body while a question or a
// message is up lands in the save folder while it is still up. The offer to load the previous session was modal and
// came before the camera window opened the gate; a message shown from a main-queue block (or handed there by a
// worker) ran its modal session inside that block, and every later block, the camera window's fetch of the new
// picture among them, waited until the user answered.
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/window_test_support.h"
#include "guitest/body_picture_probe.h"
#include "guitest/gui_test.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/notification_names.h"
#include "session/ptp_errors.h"
#include "session/utilities.h"

namespace {

using namespace window_testing;

struct MessageUpCase {
  const char* name;
  const char* vendor;
  std::string message;  // its title or the start of its text (with `localized`, the key of that text)
  bool localized;
  bool question;        // the offer to load the previous session, from the connection window's second Connect
  // Brings the message up with the camera window open (none for the offer).
  std::function<void(guitest::CameraRig&)> provoke;
};

void PrintTo(const MessageUpCase& c, std::ostream* out) { *out << c.name; }

class MessageUpTest : public guitest::GuiTest, public ::testing::WithParamInterface<MessageUpCase> {
 protected:
  // The program's own session windows on screen.
  std::vector<platform::WindowController*> openSessionWindows() {
    std::vector<platform::WindowController*> out;
    for (platform::WindowController* c : harness().appDelegate().adoptedWindowControllers())
      if (c->isWindowLoaded() && c->window()->isVisible()) out.push_back(c);
    return out;
  }
  // Connect pressed in the connection window, until the camera window is up.
  CameraWindowController* connectFromTheWindow(platform::Window* main) {
    EXPECT_TRUE(guitest::click(main, "oConnectButton"));
    EXPECT_TRUE(waitUntil([&] { return openSessionWindows().size() == 1; }));
    return openSessionWindows().empty() ? nullptr : qobject_cast<CameraWindowController*>(openSessionWindows().front());
  }
};

TEST_P(MessageUpTest, APictureTakenOnTheBodyLandsWhileItIsUp) {
  const MessageUpCase& c = GetParam();
  TestPanels panels;
  std::function<void()> bringUp;
  if (c.question) {
    // A first session with a picture of its own, the window closed: the same camera's next session is offered.
    harness().prepareCamera(c.vendor);
    harness().appDelegate().loadMainWindow();
    harness().appDelegate().connectionWindowController()->showWindow();
    platform::Window* main = harness().appDelegate().window();
    ASSERT_TRUE(guitest::showWindow(main));
    ASSERT_NE(connectFromTheWindow(main), nullptr);
    const size_t files = fileCount(harness().saveFolder());
    captureOnCamera(rig(), 1);
    ASSERT_TRUE(waitUntil([&] { return fileCount(harness().saveFolder()) == files + 1; }));
    ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_W, Qt::ControlModifier));
    ASSERT_TRUE(waitUntil([&] { return main->isVisible() && openSessionWindows().empty(); }));
    bringUp = [this, main] { connectFromTheWindow(main); };
  } else {
    ASSERT_TRUE(connect(c.vendor));
    CameraWindowController* window = CameraWindowController::createAndShowWindow();
    ASSERT_TRUE(guitest::showWindow(window->window()));
    bringUp = [this, &c] { c.provoke(rig()); };
  }

  const std::string message = c.localized ? platform::localizedString(c.message) : c.message;
  bool overTheWindow = false;
  automation_testing::BodyPictureWhileMessageUp watch(alerts(), rig(), message, [&] {
    // The offer comes up while the connection window's Connect is still being waited for.
    for (const session_testing::ShownAlert& shown : alerts().shown())
      if ((shown.title == message || shown.message.rfind(message, 0) == 0) && shown.window)
        for (platform::WindowController* session : openSessionWindows())
          if (shown.window->windowHandle()->transientParent() == session->window()->windowHandle())
            overTheWindow = qobject_cast<CameraWindowController*>(session) != nullptr;
  });
  watch.landingIn(harness().saveFolder());
  bringUp();
  ASSERT_TRUE(watch.waitForMessage()) << "no \"" << message << "\"";
  EXPECT_TRUE(watch.landedWhileUp()) << "the picture waited in the camera for the answer";
  EXPECT_TRUE(overTheWindow) << "it stands over the camera window";
  if (c.question) {
    // Answered (the presenter loads the session): the session goes on in the same window.
    ASSERT_TRUE(waitUntil([] { return !CameraController::instance().sessionQuestionUp(); }));
    const size_t files = fileCount(harness().saveFolder());
    captureOnCamera(rig(), 1);
    EXPECT_TRUE(waitUntil([&] { return fileCount(harness().saveFolder()) == files + 1; }));
  }
  settle();
}

void postCardRefresh() {
  platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateSdCardSpaceNotification, platform::Value());
}

const MessageUpCase kMessageUpCases[] = {
    {"LoadSessionByHandle", "canon", "Load Session", false, true, nullptr},
    {"LoadSessionByName", "sony", "Load Session", false, true, nullptr},
    // The status bar's card error, from the main-queue block that brings the device's answer.
    {"StatusBarCardError", "canon", "Unable to determine Vorlaxent SD card status.", false, false,
     [](guitest::CameraRig& rig) {
       rig.device().failCommand(0xF5, 0x2002);
       postCardRefresh();
     }},
    // The device's own report of its card, on the link's event thread.
    {"DeviceSdCardError", "canon", "SdCardError", true, false,
     [](guitest::CameraRig& rig) { ASSERT_TRUE(rig.device().sendSdCardStatus(0x2002)); }},
    // An error a worker raises and that stays modal: the clients' save permission the device refused.
    {"WorkersModalError", "canon", "ClientCanSaveSendFail", true, false,
     [](guitest::CameraRig& rig) {
       rig.device().failCommand(0x81, 0x2002);
       Utilities::sendCanSaveToClients(true);
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, MessageUpTest, ::testing::ValuesIn(kMessageUpCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
