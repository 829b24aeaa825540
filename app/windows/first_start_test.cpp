// The first start of a user who never chose a save folder: the question (a question's icon, not an error's), then
// the platform's folder dialog opened in the pictures folder with the program's own folder in it proposed. Escape
// there keeps that folder, says so, and the first picture taken lands in it; confirming the proposal keeps it too.
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>

#include "app/windows/camera_window_controller.h"
#include "app/windows/status_bar_view_controller.h"
#include "app/windows/window_test_support.h"
#include "guitest/gui_test.h"
#include "platform/foundation/user_defaults.h"
#include "session/camera_controller.h"
#include "widgets/jw_alert.h"

namespace {

using namespace window_testing;
namespace fs = std::filesystem;
using platform::defaults;

// What the folder dialog showed when it came up, and the key that answered it.
struct DialogSeen {
  bool seen = false;
  std::string title, folder, selected;  // the selected folders, one a line
};

// The icon an alert of `style` shows.
QImage alertIcon(uint64_t style) {
  auto alert = JW_Alert::jwAlertWithStyle(style);
  alert->window();  // loads the interface file
  return alert->oImageView->pixmap().toImage();
}

class FirstStartTest : public guitest::GuiTest {
 protected:
  explicit FirstStartTest(Qt::Key dialogKey = Qt::Key_Escape) : dialogKey_(dialogKey) {}

  guitest::Harness::Start start() override {
    guitest::Harness::Start start;
    start.newUser = true;
    start.beforeLaunching = [this](guitest::Harness& harness) {
      // As the program starts: the connection window up before the launch asks anything.
      showConnectionWindow(harness.appDelegate());
      // The question: its icon noted, answered by a click on its button.
      harness.alerts().answer = [this](JW_Alert& alert, const session_testing::ShownAlert& shown) {
        if (shown.title == "Select Directory") questionIcon_ = alert.oImageView->pixmap().toImage();
        if (!guitest::click(alert.oOkButton)) alert.okAction(alert.oOkButton);
      };
      // The dialog: once it has the keyboard, looked at and answered with a key, as the user types it.
      dialogWatch_.setInterval(10);
      QObject::connect(&dialogWatch_, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog_.seen || QGuiApplication::focusWindow() != dialog->windowHandle()) return;
        dialog_ = {true, dialog->windowTitle().toStdString(), dialog->directory().absolutePath().toStdString(),
                   dialog->selectedFiles().join('\n').toStdString()};
        guitest::keyClick(nullptr, dialogKey_);
      });
      dialogWatch_.start();
    };
    return start;
  }

  void TearDown() override {
    dialogWatch_.stop();
    GuiTest::TearDown();
  }

  // The test program's pictures folder (its private home's, see test_application.cpp) and the program's folder in it.
  static std::string pictures() {
    return (fs::path(std::getenv("XDG_CONFIG_HOME")).parent_path() / "Pictures").string();
  }
  static std::string defaultFolder() { return pictures() + "/Vorlaxent"; }

  // The information that the default folder was taken, as often as it came up.
  size_t defaultFolderNotes() {
    size_t n = 0;
    for (const session_testing::ShownAlert& a : alerts().shown())
      n += a.title == "Save Folder" && a.style == 1 && !a.modal &&
           a.message == "No folder was chosen: pictures are saved in " + defaultFolder() +
                            ". To save them elsewhere, press Choose… in Settings.";
    return n;
  }

  // The start asked once, with a question, and the dialog came up in the pictures folder, the default proposed.
  void expectTheQuestionAndTheProposal() {
    size_t questions = 0;
    for (const session_testing::ShownAlert& a : alerts().shown())
      if (a.title == "Select Directory") {
        ++questions;
        EXPECT_EQ(a.message, "Please select a directory to save downloaded images");
        EXPECT_TRUE(a.modal);
      }
    EXPECT_EQ(questions, 1u);
    ASSERT_FALSE(questionIcon_.isNull());
    EXPECT_TRUE(questionIcon_ == alertIcon(1)) << "not an information's icon";
    EXPECT_FALSE(questionIcon_ == alertIcon(2)) << "an error's icon on a question";

    ASSERT_TRUE(dialog_.seen) << "no folder dialog came up";
    EXPECT_EQ(dialog_.title, "Select Directory");
    EXPECT_EQ(dialog_.folder, pictures());
    EXPECT_EQ(dialog_.selected, defaultFolder());
  }

  Qt::Key dialogKey_;
  QTimer dialogWatch_;
  DialogSeen dialog_;
  QImage questionIcon_;
};

TEST_F(FirstStartTest, EscapeInTheFolderDialogKeepsTheDefaultFolderSaysSoAndThePictureLandsThere) {
  expectTheQuestionAndTheProposal();
  EXPECT_EQ(defaults().stringForKey("SaveFolderPath"), defaultFolder());
  const platform::Data kept = defaults().dataForKey("SandboxBookmark");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), defaultFolder()) << "kept for the next start as a choice is";
  EXPECT_EQ(harness().saveFolder(), defaultFolder());
  ASSERT_TRUE(waitUntil([&] { return defaultFolderNotes() == 1; })) << "not said to the user";

  // Connect, as the user does, and a picture taken on the camera.
  harness().prepareCamera("canon");
  ASSERT_TRUE(guitest::click(harness().appDelegate().window(), "oConnectButton"));
  CameraWindowController* window = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (platform::WindowController* c : harness().appDelegate().adoptedWindowControllers())
      if (auto* camera = qobject_cast<CameraWindowController*>(c); camera && c->isWindowLoaded() && c->window()->isVisible())
        window = camera;
    return window != nullptr;
  }));
  const std::vector<std::vector<uint8_t>> taken = captureOnCamera(rig(), 1);
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return folderHolds(defaultFolder(), taken[0]); })) << "not landed in the default folder";
  settle();
  EXPECT_EQ(filesIn(defaultFolder()).size(), 1u);
  EXPECT_EQ(CameraController::instance().owedImages().total, 0u);
  EXPECT_FALSE(window->statusBarViewController()->oPicturesNotSavedTextField->isVisible()) << "Not saved shows";
  for (const session_testing::ShownAlert& a : alerts().shown())
    EXPECT_EQ(a.message.find("could not be saved"), std::string::npos) << a.message;
}

class FirstStartConfirmedTest : public FirstStartTest {
 protected:
  FirstStartConfirmedTest() : FirstStartTest(Qt::Key_Return) {}
};

TEST_F(FirstStartConfirmedTest, ConfirmingTheProposalKeepsTheDefaultFolderWithoutANote) {
  expectTheQuestionAndTheProposal();
  EXPECT_EQ(defaults().stringForKey("SaveFolderPath"), defaultFolder());
  settle();
  EXPECT_EQ(defaultFolderNotes(), 0u) << "a folder the user chose needs no note";
}

}  // namespace
