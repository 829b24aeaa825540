// The quit with pictures owed, through the windows: the question counts what an earlier run still owes before any
// camera has connected, says what becomes of each picture, is answered Quit or Cancel by its buttons, its keys and
// its close box, opens above an open automation panel with the keyboard, and is asked too when the last window
// closes. The program never runs on without a window, and quits only on Quit.
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/windows/app_delegate.h"
#include "app/windows/camera_window_controller.h"
#include "app/windows/connection_view_controller.h"
#include "app/windows/window_test_support.h"
#include "engine/store/object_cache.h"
#include "guitest/gui_test.h"
#include "platform/ui/modal_session.h"
#include "platform/ui/window.h"
#include "session/camera_controller.h"
#include "session/images_wanted_file.h"
#include "session/session_file.h"
#include "widgets/jw_alert.h"
#include "widgets/sfb_popover.h"
#include "widgets/sy_flat_button.h"

namespace {

constexpr const char* kTwoOwed = "2 pictures are not saved yet. They will be fetched the next time their camera connects.";

class QuitQuestionTest : public guitest::GuiTest {
 protected:
  void TearDown() override {
    objCacheSetWriteHook(nullptr);
    GuiTest::TearDown();
  }

  // A fresh run whose owed log holds what an earlier run left owed by a camera not connected now.
  static void startWithEarlierRunOwing(const std::vector<uint32_t>& handles) {
    const std::string log = imagesWantedPath(sessionFilePath());
    std::remove(log.c_str());
    if (!handles.empty()) {
      ImagesWantedLog written(log);
      ASSERT_EQ(written.rewriteOwed({{"VXQUIT-EARLIER-1", OwedPictures{SessionFileContents{handles, {}}, {}, {}}}}), "");
    }
    CameraController::resetClassWideState();  // nothing read yet, as at a start
  }

  platform::Window* showConnectionWindow() {
    harness().appDelegate().loadMainWindow();
    harness().appDelegate().connectionWindowController()->showWindow();
    platform::Window* main = harness().appDelegate().window();
    EXPECT_TRUE(guitest::showWindow(main));
    return main;
  }

  // Answers the quit's question, once it has the keyboard, with `act` (what the user does); other alerts with OK.
  // Notes what it asked and whether it had the keyboard. A question `act` leaves up is ended without an answer.
  struct Asked {
    int times = 0;
    std::string message, quitText, cancelText;
    bool hadKeyboard = false;
    QPointer<platform::Window> window;
  };
  void answerQuestionWith(Asked& asked, std::function<void(JW_Alert&)> act) {
    alerts().answer = [&asked, act](JW_Alert& alert, const session_testing::ShownAlert& shown) {
      if (shown.okText != "Quit") {
        alert.okAction(alert.oOkButton);
        return;
      }
      ++asked.times;
      asked.message = shown.message;
      asked.quitText = shown.okText;
      asked.cancelText = shown.cancelText;
      asked.window = alert.window();
      asked.hadKeyboard = waitUntil([&alert] {
        return QGuiApplication::focusWindow() == alert.window()->windowHandle() &&
               QApplication::activeWindow() == alert.window();
      });
      act(alert);
      QTimer::singleShot(guitest::kWaitLimit.count(), alert.window(), [w = QPointer<platform::Window>(alert.window())] {
        if (w && w->isVisible()) platform::stopModalForWindow(w);
      });
    };
  }

  static void typeKey(Qt::Key key) { EXPECT_TRUE(guitest::keyClick(nullptr, key)); }
  static void quitByItsKey() { EXPECT_TRUE(guitest::keyClick(nullptr, Qt::Key_Q, Qt::ControlModifier)); }
};

// Before any camera has connected in this run, the quit says what an earlier run still owes, as a question with
// Quit and Cancel; Return (the default button) quits.
TEST_F(QuitQuestionTest, AQuitBeforeAnyCameraConnectedCountsWhatAnEarlierRunOwesAndReturnQuits) {
  startWithEarlierRunOwing({0x1001, 0x1002});
  showConnectionWindow();
  Asked asked;
  answerQuestionWith(asked, [](JW_Alert&) { typeKey(Qt::Key_Return); });
  quitByItsKey();
  ASSERT_TRUE(waitUntil([&] { return harness().exitStatus().has_value(); })) << "the program did not quit";
  EXPECT_EQ(asked.times, 1);
  EXPECT_EQ(asked.message, kTwoOwed);
  EXPECT_EQ(asked.quitText, "Quit");
  EXPECT_EQ(asked.cancelText, "Cancel");
  EXPECT_TRUE(asked.hadKeyboard);
  EXPECT_EQ(harness().exitStatus(), std::optional<int>(0));
}

// Cancel, its close box and Escape go back to the windows: the program goes on, with its windows on screen, and
// is asked again at the next quit.
TEST_F(QuitQuestionTest, CancelItsCloseBoxAndEscapeGoBackToTheWindows) {
  startWithEarlierRunOwing({0x1001, 0x1002});
  const QPointer<platform::Window> main = showConnectionWindow();
  const struct {
    const char* name;
    std::function<void(JW_Alert&)> act;
  } answers[] = {
      {"Escape", [](JW_Alert&) { typeKey(Qt::Key_Escape); }},
      {"the close box", [](JW_Alert& alert) { alert.window()->windowHandle()->close(); }},
      {"Cancel", [](JW_Alert& alert) { EXPECT_TRUE(guitest::click(alert.oCancelButton)); }},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.name);
    Asked asked;
    answerQuestionWith(asked, answer.act);
    quitByItsKey();
    settle();
    EXPECT_EQ(asked.times, 1);
    EXPECT_EQ(asked.message, kTwoOwed);
    EXPECT_TRUE(asked.hadKeyboard);
    EXPECT_TRUE(!asked.window || !asked.window->isVisible()) << "the question is still up";
    EXPECT_FALSE(platform::isModalSessionRunning());
    EXPECT_EQ(harness().exitStatus(), std::nullopt) << "the program would have quit";
    EXPECT_FALSE(harness().application().isTerminating());
    ASSERT_TRUE(main && main->isVisible()) << "its windows are gone";
    EXPECT_TRUE(guitest::showWindow(main));  // the user goes on in it
  }
}

// The question opens above an open time-lapse panel (a popover floating over the camera window) and takes the
// keyboard: opened under it, it could be neither seen nor answered, and the program looked frozen.
TEST_F(QuitQuestionTest, TheQuestionOpensAboveAnOpenTimeLapsePanelAndTakesTheKeys) {
  startWithEarlierRunOwing({0x1001, 0x1002});
  ASSERT_TRUE(connect("canon"));
  CameraWindowController* camera = CameraWindowController::createAndShowWindow();
  ASSERT_TRUE(guitest::showWindow(camera->window()));
  ASSERT_TRUE(waitForOverlays());
  ASSERT_TRUE(guitest::click(camera->window(), "oTimerButton"));
  SFBPopoverWindow* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<SFBPopoverWindow*>(w); p && p->isVisible() && guitest::findWidget(p, "oNumShotsField"))
        panel = p;
    return panel != nullptr;
  })) << "the time-lapse panel did not open";
  Asked asked;
  bool above = false;
  answerQuestionWith(asked, [&](JW_Alert& alert) {
    platform::Window* question = alert.window();
    above = question->level() > panel->level() && (question->windowFlags() & Qt::WindowStaysOnTopHint) &&
            !platform::Window::orderedWindows().empty() && platform::Window::orderedWindows().front() == question;
    typeKey(Qt::Key_Escape);
  });
  EXPECT_TRUE(guitest::keyClick(nullptr, Qt::Key_Q, Qt::ControlModifier));
  settle();
  EXPECT_EQ(asked.times, 1);
  EXPECT_EQ(asked.message, kTwoOwed);
  EXPECT_TRUE(above) << "the question opened under the panel";
  EXPECT_TRUE(asked.hadKeyboard);
  EXPECT_TRUE(!asked.window || !asked.window->isVisible()) << "Escape did not reach the question";
  EXPECT_EQ(harness().exitStatus(), std::nullopt);
  EXPECT_TRUE(panel->isVisible()) << "the panel stays open";
}

// Closing the last window with pictures owed asks the same question: Cancel brings the window back, Quit quits.
TEST_F(QuitQuestionTest, ClosingTheLastWindowWithPicturesOwedAsksTheSame) {
  startWithEarlierRunOwing({0x1001, 0x1002});
  const QPointer<platform::Window> main = showConnectionWindow();
  Asked asked;
  answerQuestionWith(asked, [](JW_Alert& alert) { EXPECT_TRUE(guitest::click(alert.oCancelButton)); });
  main->windowHandle()->close();  // its close box
  ASSERT_TRUE(waitUntil([&] { return asked.times == 1 && !platform::isModalSessionRunning(); })) << "nothing asked";
  settle();
  EXPECT_EQ(asked.message, kTwoOwed);
  EXPECT_EQ(harness().exitStatus(), std::nullopt);
  ASSERT_TRUE(main && main->isVisible()) << "the program runs on without a window";

  answerQuestionWith(asked, [](JW_Alert& alert) { EXPECT_TRUE(guitest::click(alert.oOkButton)); });
  main->windowHandle()->close();
  ASSERT_TRUE(waitUntil([&] { return harness().exitStatus().has_value(); })) << "the program did not quit";
  EXPECT_EQ(asked.times, 2);
  EXPECT_EQ(harness().exitStatus(), std::optional<int>(0));
}

// The question promises "next time" only for what the owed log holds: a picture the log could not take, or whose
// name the save folder cannot take, is said to stay on the camera's card.
TEST_F(QuitQuestionTest, PicturesNotNotedOrWhoseNameTheFolderCannotTakeAreSaidAsSuch) {
  const QPointer<platform::Window> main = showConnectionWindow();
  const auto notSaved = [&](uint32_t handle, int error) {
    window_testing::owePicture(handle, error, harness().saveFolder());
  };
  // The owed log takes no line from now on (its disk is full).
  const auto logFails = [] {
    const std::string log = imagesWantedPath(sessionFilePath());
    objCacheSetWriteHook([log](const std::string& path) { return path == log ? ENOSPC : 0; });
  };
  const struct {
    const char* name;
    std::function<void()> owe;
    std::string said;
  } rows[] = {
      {"a name the folder cannot take", [&] { notSaved(0x2001, EEXIST); },
       "1 picture is not saved yet. Its name cannot be taken by the save folder: it stays on the camera's card."},
      {"not noted", [&] { logFails(); notSaved(0x2001, ENOSPC); notSaved(0x2002, ENOSPC); },
       "2 pictures are not saved yet. They could not be noted for later: they will not be fetched the next time "
       "their camera connects, and stay on the camera's card."},
      {"one of each", [&] { notSaved(0x2001, ENAMETOOLONG); logFails(); notSaved(0x2002, ENOSPC); },
       "3 pictures are not saved yet. 1 of them will be fetched the next time its camera connects. 1 of them could "
       "not be noted for later: it will not be fetched the next time its camera connects, and stays on the camera's "
       "card. 1 of them has a name the save folder cannot take: it stays on the camera's card."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    objCacheSetWriteHook(nullptr);
    startWithEarlierRunOwing(std::string(row.name) == "one of each" ? std::vector<uint32_t>{0x1001}
                                                                  : std::vector<uint32_t>{});
    row.owe();
    Asked asked;
    answerQuestionWith(asked, [](JW_Alert& alert) { EXPECT_TRUE(guitest::click(alert.oCancelButton)); });
    ASSERT_TRUE(main && guitest::showWindow(main)) << "its windows are gone";
    quitByItsKey();
    settle();
    EXPECT_EQ(asked.times, 1);
    EXPECT_EQ(asked.message, row.said);
    EXPECT_EQ(harness().exitStatus(), std::nullopt);
  }
  objCacheSetWriteHook(nullptr);
  CameraController::resetClassWideState();
}

}  // namespace
