// The application delegate: the start-up without its fonts, the menu's enabling and ticks as windows report, the
// single card-contents and settings windows, and the connection window brought back when a session window closes.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "app/windows/app_delegate.h"
#include "app/windows/app_notifications.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/card_contents_window_controller.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/tether_window_controller.h"
#include "engine/link/link.h"
#include "engine/ptp/event_thread.h"
#include "engine/ptp/vendor_state.h"
#include "guitest/gui_test.h"
#include "guitest/program_run.h"
#include "session/utilities.h"
#include "widgets/jw_alert.h"
#include "platform/foundation/test_application.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/menu.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "widgets/sy_flat_button.h"

namespace {

using platform::defaults;

class AppDelegateTest : public guitest::GuiTest {
 protected:
  AppDelegate& delegate() { return harness().appDelegate(); }
};

// Answers the platform's plain alerts with their first button, noting their texts.
class PlainAlertAnswerer : public platform::Presenter {
 public:
  std::vector<std::string> messages;
  std::vector<std::string> buttons;
  int runModal(platform::Window& window) override {
    platform::Alert* alert = platform::Alert::alertOfWindow(&window);
    if (alert) {
      messages.push_back(alert->messageText().toStdString() + " | " + alert->informativeText().toStdString());
      for (QPushButton* b : alert->buttons()) buttons.push_back(b->text().toStdString());
      QTimer::singleShot(0, alert->buttons().front(), &QPushButton::click);
    }
    return Presenter::runModal(window);
  }
};

struct ExitNoter : platform::ProcessExit {
  std::optional<int> status;
  void exit(int s) override { status = s; }
};

TEST_F(AppDelegateTest, AMissingFontEndsTheStartWithAnAlertAndStatusOne) {
  // Nothing may be registered or observed: a registered value that the start would replace tells.
  defaults().registerDefaults({{"ControlsVisibility", platform::Value("left alone")}});
  PlainAlertAnswerer answerer;
  platform::ScopedPresenter presenting(answerer);
  ExitNoter exit;
  platform::ScopedProcessExit exiting(exit);
  AppDelegate starting;
  platform::MenuItem saveAs("Save As");
  saveAs.setEnabled(false);
  starting.oSaveAsMenuItem = &saveAs;
  starting.setRequiredFonts({"ArialMT", "NoSuchFontAnywhere-Bold"});

  starting.applicationDidFinishLaunching();

  ASSERT_EQ(answerer.messages.size(), 1u);
  EXPECT_EQ(answerer.messages[0].rfind("The Arial font must be installed to continue. | ", 0), 0u) << answerer.messages[0];
  EXPECT_NE(answerer.messages[0].find("support@"), std::string::npos) << "the support address";
  EXPECT_EQ(answerer.buttons, std::vector<std::string>{"Exit"});
  EXPECT_EQ(exit.status, std::optional<int>(1)) << "a start that cannot go on is a failure";
  EXPECT_FALSE(starting.isLaunched());
  EXPECT_EQ(defaults().objectForKey("ControlsVisibility").toString(), "left alone") << "defaults were registered";
  postRefreshMenu(nullptr, true);
  EXPECT_FALSE(saveAs.isEnabled()) << "the refresh is observed";
  defaults().registerDefaultsFromResource("DefaultValues");
}

TEST_F(AppDelegateTest, TheMenuIsEnabledAsTheWindowInFrontReports) {
  CameraWindowController camera;
  CardContentsWindowController card;
  ConnectionViewController connection(nullptr);
  QObject settings;  // the settings window posts with itself as the sender
  struct Case {
    const char* name;
    bool selected;
    VendorType vendor;
    const QObject* sender;
    bool imageItems, sdTransfer, cameraItems;
  };
  const std::vector<Case> cases = {
      {"Canon camera window, image shown", true, VENDOR_CANON, &camera, true, true, true},
      {"Nikon camera window, image shown", true, VENDOR_NIKON, &camera, true, true, true},
      {"Sony camera window, image shown", true, VENDOR_SONY, &camera, true, false, true},
      {"Fujifilm camera window, image shown", true, VENDOR_FUJI, &camera, true, false, true},
      {"Canon camera window, nothing shown", false, VENDOR_CANON, &camera, false, false, true},
      {"card contents window", false, VENDOR_CANON, &card, false, false, true},
      {"connection window", false, VENDOR_CANON, &connection, false, false, false},
      {"settings window", false, VENDOR_NIKON, &settings, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camSetVendor(c.vendor);
    postRefreshMenu(c.sender, c.selected);
    for (platform::MenuItem* item : {delegate().oSaveAsMenuItem, delegate().oShareMenuItem, delegate().oPrintMenuItem})
      EXPECT_EQ(item->isEnabled(), c.imageItems) << item->title().toStdString();
    EXPECT_EQ(delegate().oSdTransferMenuItem->isEnabled(), c.sdTransfer);
    for (platform::MenuItem* item :
         {delegate().oShowControlsMenuItem, delegate().oShowThumbnailsMenuItem, delegate().oCardcontentsMenuItem})
      EXPECT_EQ(item->isEnabled(), c.cameraItems) << item->title().toStdString();
  }
  camSetVendor(VENDOR_NONE);
}

TEST_F(AppDelegateTest, TheShowItemsTickAndStoreTheirSettingByKey) {
  // Ticks as the settings were at launch.
  EXPECT_EQ(delegate().oShowControlsMenuItem->state(), platform::NSControlStateValueOn);
  EXPECT_EQ(delegate().oShowThumbnailsMenuItem->state(), platform::NSControlStateValueOn);
  platform::Window window;
  window.setContentSize({300, 200});
  ASSERT_TRUE(guitest::showWindow(&window));
  CameraWindowController camera;
  postRefreshMenu(&camera, false);

  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_FALSE(defaults().boolForKey("ControlsVisibility"));
  EXPECT_EQ(delegate().oShowControlsMenuItem->state(), platform::NSControlStateValueOff);
  EXPECT_TRUE(defaults().boolForKey("ThumbnailStripVisibility")) << "only its own setting";
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_TRUE(defaults().boolForKey("ControlsVisibility"));
  EXPECT_EQ(delegate().oShowControlsMenuItem->state(), platform::NSControlStateValueOn);
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_FALSE(defaults().boolForKey("ThumbnailStripVisibility"));
  EXPECT_EQ(delegate().oShowThumbnailsMenuItem->state(), platform::NSControlStateValueOff);

  // Disabled (the connection window in front): the key does nothing.
  postRefreshMenu(nullptr, false);
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_FALSE(defaults().boolForKey("ThumbnailStripVisibility"));
}

TEST_F(AppDelegateTest, OneCardContentsWindowAndOneWayToTheSettings) {
  delegate().showCardContents();
  CardContentsWindowController* first = delegate().cardContentsWindowController();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->window()->isVisible());
  first->close();
  settle();
  EXPECT_FALSE(first->window()->isVisible());
  delegate().showCardContents();
  EXPECT_EQ(delegate().cardContentsWindowController(), first) << "the same window again";
  EXPECT_TRUE(first->window()->isVisible());

  // The menu item and both gear buttons open the settings window through the one entry point.
  int opened = 0;
  AppDelegate::setSettingsWindowOpener([&opened] { ++opened; });
  delegate().loadMainWindow();
  ConnectionWindowController* connection = delegate().connectionWindowController();
  connection->showWindow();
  ASSERT_TRUE(guitest::showWindow(connection->window()));
  ASSERT_TRUE(guitest::click(connection->window(), "oSettingsButton"));
  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_Comma, Qt::ControlModifier));
  EXPECT_EQ(opened, 2);
  AppDelegate::setSettingsWindowOpener(nullptr);
}

TEST_F(AppDelegateTest, ClosingTheCameraWindowBringsTheConnectionWindowBackAndKeepsTheLink) {
  ASSERT_TRUE(connect("canon"));
  delegate().loadMainWindow();
  platform::Window* main = delegate().window();
  main->orderOut();
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(guitest::showWindow(camera->window()));
  ASSERT_TRUE(camEventThreadRunning());
  EXPECT_EQ(delegate().adoptedWindowControllers(), std::vector<platform::WindowController*>{camera});

  ASSERT_TRUE(guitest::keyClick(nullptr, Qt::Key_W, Qt::ControlModifier));  // Close Window
  ASSERT_TRUE(waitUntil([&] { return delegate().adoptedWindowControllers().empty() && !camEventThreadRunning(); }));
  settle();
  EXPECT_TRUE(main->isVisible());
  EXPECT_TRUE(main->isKeyWindow());
  EXPECT_TRUE(linkIsConnected()) << "the device link stays open";
  EXPECT_EQ(harness().exitStatus(), std::nullopt) << "the application did not quit";
}

// The program's alert windows on screen now.
std::vector<QPointer<QWidget>> alertWindowsUp() {
  std::vector<QPointer<QWidget>> up;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<platform::Window*>(w);
    if (window && window->isVisible() && qobject_cast<JW_Alert*>(window->windowController())) up.emplace_back(w);
  }
  return up;
}

// Messages shown without waiting that the user left up (a notice of pictures not saved, the end of a run) go with
// the application, in its own shutdown: left to the program's statics, they were destroyed after the application
// and took the program down at every quit.
TEST_F(AppDelegateTest, QuittingClosesTheMessagesShownWithoutWaiting) {
  platform::Presenter screen;  // the user leaves them up
  platform::ScopedPresenter presenting(screen);
  Utilities::showErrorMessageWithoutWaiting("Pictures could not be saved in \u201C/save\u201D: the disk is full.");
  Utilities::showInfoMessageWithoutWaiting("Successfully completed intervalometer.", "");
  Utilities::showWarningMessageWithoutWaiting("Automation Cancelled.");
  const std::vector<QPointer<QWidget>> up = alertWindowsUp();
  ASSERT_GE(up.size(), 3u);
  AppDelegate quitting;
  quitting.applicationWillTerminate();
  for (const QPointer<QWidget>& window : up) EXPECT_TRUE(window.isNull()) << "a message outlived the application";
}

// Leaves a message of each kind up, and the tether window's download error, as a user who quits without closing
// them: run as a program of its own by the test below.
// Without a window test's harness, whose end closes what its test left.
TEST(ProgramEndTest, LeavesMessagesUp) {
  if (qEnvironmentVariableIsEmpty("VX_LEAVE_MESSAGES_UP")) GTEST_SKIP() << "run by TheProgramEndsCleanlyWithMessagesUp";
  platform::ensureTestApplication();
  platform::Presenter screen;
  platform::ScopedPresenter presenting(screen);
  Utilities::showErrorMessageWithoutWaiting("Pictures could not be saved in \u201C/save\u201D: the disk is full.");
  Utilities::showInfoMessageWithoutWaiting("Successfully completed intervalometer.", "");
  Utilities::showWarningMessageWithoutWaiting("Automation Cancelled.");
  TetherViewController::showDownloadError("Unable to download IMG_0001.JPG");
  EXPECT_EQ(alertWindowsUp().size(), 4u);
}

// A program ended with those messages up ends with status 0, as the shipped one must at its Quit: the fault showed
// only once the process ended (a test program whose test passed, then crashed at its exit).
TEST(ProgramEndTest, TheProgramEndsCleanlyWithMessagesUp) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const guitest::ProgramRun run =
      guitest::runProgram(self, {"--gtest_filter=ProgramEndTest.LeavesMessagesUp"},
                          // Run as a shard, this program would hand its share on: that one test is in one share.
                          {{"VX_LEAVE_MESSAGES_UP", "1"},
                           {"GTEST_TOTAL_SHARDS", std::nullopt},
                           {"GTEST_SHARD_INDEX", std::nullopt}},
                          std::chrono::seconds(60));
  EXPECT_EQ(run.status, 0) << run.failure << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

}  // namespace
