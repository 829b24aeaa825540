// Shared services: alerts from any thread, the connection status, the live-view lock, notification names and
// automation type names.
#include "session/utilities.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "engine/link/link.h"
#include "engine/ptp/response_code.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/test_application.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/testing/manual_time_source.h"
#include "platform/ui/time_source.h"
#include "session/camera_controller.h"
#include "session/ptp_errors.h"
#include "session/utilities_alert_recorder.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 10s;

class UtilitiesAlertTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ensureTestApplication(); }
  bool awaitAlerts(size_t n) {
    return platform::runMainUntil([&] { return recorder_.count() >= n; }, kWait);
  }
  session_testing::AlertRecorder recorder_;
  platform::ScopedPresenter scoped_{recorder_};
};

TEST_F(UtilitiesAlertTest, AlertsFromAWorkerReturnAtOnceAndAppearOnTheMainThread) {
  platform::Semaphore returned;
  std::thread worker([&] {
    // Nothing runs the main thread's event loop meanwhile: a call that waited for the main thread would hang.
    Utilities::showWarningMessage("Card almost full.");
    Utilities::showInfoMessage("All images saved.", "Done");
    Utilities::showErrorMessage("Capture failed.", std::string("Check the lens."));
    Utilities::showErrorMessage("Could not read.", uint16_t{0xFF0E});
    Utilities::showInfoMessage("Bracketing finished.", "Automation", true);
    returned.signal();
  });
  ASSERT_TRUE(returned.waitFor(kWait)) << "a worker never waits for the user";
  worker.join();
  EXPECT_EQ(recorder_.count(), 0u) << "nothing is shown on the worker";

  ASSERT_TRUE(awaitAlerts(5));
  const auto shown = recorder_.shown();
  struct Expected {
    uint64_t style;
    const char* title;
    const char* message;
    bool help;
    bool modal;
  };
  const Expected expected[] = {
      {0, "Warning", "Card almost full.", false, true},
      {1, "Done", "All images saved.", false, true},
      {2, "Error", "Capture failed.", true, true},
      {2, "Error", "Could not read.  Connection failure.", false, true},  // message, two blanks, the code's text
      {1, "Automation", "Bracketing finished.", false, false},           // closes itself: not modal
  };
  // The modal ones come up from events of their own, one after the other in the order raised; the one that closes
  // itself comes up from its block at once, so it may come before them.
  std::vector<session_testing::ShownAlert> inOrder;
  for (const session_testing::ShownAlert& a : shown)
    if (a.modal) inOrder.push_back(a);
  for (const session_testing::ShownAlert& a : shown)
    if (!a.modal) inOrder.push_back(a);
  ASSERT_EQ(inOrder.size(), std::size(expected));
  for (size_t i = 0; i < inOrder.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inOrder[i].thread, std::this_thread::get_id());
    EXPECT_EQ(inOrder[i].modal, expected[i].modal);
    EXPECT_EQ(inOrder[i].style, expected[i].style);
    EXPECT_EQ(inOrder[i].title, expected[i].title);
    EXPECT_EQ(inOrder[i].message, expected[i].message);
    EXPECT_EQ(inOrder[i].helpButton, expected[i].help);
  }
}

// A modal message raised in a main-queue block (a command's answer, or a worker's message handed over) runs its
// session outside that block: the call returns at once, the main queue's later blocks (a new picture's download
// among them) run while it is up, and a second one comes up once the first has closed, never inside its session.
TEST_F(UtilitiesAlertTest, AModalMessageFromAMainQueueBlockHoldsNoLaterBlock) {
  std::vector<std::string> answered;
  bool blockRanWhileUp = false, firstClosedBeforeSecond = false;
  QPointer<platform::Window> first;
  recorder_.answer = [&](JW_Alert& alert, const session_testing::ShownAlert& shown) {
    if (answered.empty()) {
      first = shown.window;
      bool ran = false;
      platform::mainQueue().async([&ran] { ran = true; });
      blockRanWhileUp = platform::runMainUntil([&ran] { return ran; }, kWait);
    } else {
      firstClosedBeforeSecond = first.isNull() || !first->isVisible();
    }
    answered.push_back(shown.message);
    alert.okAction(alert.oOkButton);
  };
  bool returnedAtOnce = false;
  platform::mainQueue().async([&] {
    Utilities::showErrorMessage("The card could not be read.");
    Utilities::showWarningMessage("The lens is at its end.");
    returnedAtOnce = answered.empty();
  });
  ASSERT_TRUE(platform::runMainUntil([&] { return answered.size() == 2; }, kWait * 2));
  EXPECT_TRUE(returnedAtOnce) << "the block waited for the user";
  EXPECT_TRUE(blockRanWhileUp) << "the main queue waited for the message";
  EXPECT_TRUE(firstClosedBeforeSecond) << "the second came up inside the first's session";
  EXPECT_EQ(answered, (std::vector<std::string>{"The card could not be read.", "The lens is at its end."}));
  ASSERT_EQ(recorder_.shown().size(), 2u);
  EXPECT_TRUE(recorder_.shown()[0].modal);
  EXPECT_TRUE(recorder_.shown()[1].modal);
  recorder_.answer = nullptr;
}

TEST_F(UtilitiesAlertTest, OnTheMainThreadAlertsAreModal) {
  Utilities::showErrorMessage("Busy camera:", uint16_t{0x2019});
  // Back here only once the user (the recorder) closed it.
  ASSERT_EQ(recorder_.count(), 1u);
  const auto a = recorder_.shown().front();
  EXPECT_TRUE(a.modal);
  EXPECT_EQ(a.message, "Busy camera:  " + PtpErrors::stringForResponseCode(0x2019));
  EXPECT_TRUE(a.window.isNull() || !a.window->isVisible());
}

// An error said again while the same one is on screen (every queued thumbnail of a dropped link fails) adds no
// alert, and no modal session inside the first; another error, or the same once closed, is said.
TEST_F(UtilitiesAlertTest, TheSameErrorWhileItIsOnScreenIsSaidOnce) {
  int nested = 0;
  recorder_.answer = [&nested](JW_Alert& alert, const session_testing::ShownAlert&) {
    if (nested++ == 0) {
      Utilities::showErrorMessage("The thumbnail could not be downloaded.");
      Utilities::showErrorMessage("The thumbnail could not be downloaded.");
      Utilities::showErrorMessage("Another failure.");
    }
    alert.okAction(alert.oOkButton);
  };
  Utilities::showErrorMessage("The thumbnail could not be downloaded.");
  ASSERT_EQ(recorder_.count(), 2u);
  EXPECT_EQ(recorder_.shown().at(0).message, "The thumbnail could not be downloaded.");
  EXPECT_EQ(recorder_.shown().at(1).message, "Another failure.");
  Utilities::showErrorMessage("The thumbnail could not be downloaded.");
  EXPECT_EQ(recorder_.count(), 3u);
}

// Errors that only inform (a failed download, a refused capture) share one window while it is up: a dropped link
// fails every queued download, each under its own name, and a window each would pile up during the storm. A later
// error never takes the place of the one on screen, which the user may not have read yet (a notice of pictures not
// saved among them): it waits its turn, the button says how many wait, and each comes up in turn as the one before
// is closed. The same text, up or waiting, says nothing new.
TEST_F(UtilitiesAlertTest, ErrorsShownWithoutWaitingWaitTheirTurnInOneWindow) {
  recorder_.answer = [](JW_Alert&, const session_testing::ShownAlert&) {};  // the user leaves it up
  const std::vector<std::string> names = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
  const auto text = [](const std::string& name) {
    return "Unable to download " + name + "  " + PtpErrors::stringForResponseCode(0xFF0A);
  };
  for (const std::string& name : names) Utilities::showErrorMessageWithoutWaiting("Unable to download " + name, uint16_t{0xFF0A});
  Utilities::showErrorMessageWithoutWaiting("Unable to download IMG_0002.JPG", uint16_t{0xFF0A});  // waiting already
  Utilities::showErrorMessageWithoutWaiting("Unable to download IMG_0001.JPG", uint16_t{0xFF0A});  // up already
  QCoreApplication::processEvents();  // the recorder's answers run (and leave it up)
  ASSERT_EQ(recorder_.count(), 1u) << "one window, saying the first";
  const std::vector<const char*> buttons = {"Next (2)", "Next (1)", "OK"};
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(awaitAlerts(i + 1));
    const session_testing::ShownAlert shown = recorder_.shown().back();
    EXPECT_FALSE(shown.modal);
    EXPECT_EQ(shown.message, text(names[i]));
    ASSERT_FALSE(shown.window.isNull());
    EXPECT_TRUE(shown.window->isVisible());
    auto* alert = qobject_cast<JW_Alert*>(shown.window->windowController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->oOkButton->title().toStdString(), buttons[i]);
    int stormWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<platform::Window*>(w);
      auto* up = window && window->isVisible() ? qobject_cast<JW_Alert*>(window->windowController()) : nullptr;
      stormWindows += up && up->oInformationTextField->text().startsWith(QStringLiteral("Unable to download"));
    }
    EXPECT_EQ(stormWindows, 1);
    alert->okAction(alert->oOkButton);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder_.count(), names.size()) << "each said once";
  Utilities::showErrorMessageWithoutWaiting("Unable to download IMG_0004.JPG");
  ASSERT_EQ(recorder_.count(), names.size() + 1);
  EXPECT_EQ(recorder_.shown().back().message, "Unable to download IMG_0004.JPG") << "none left, the next comes up at once";
}

// Whoever must know that a message was read (the notice of pictures not saved, said once) hears so when the user
// closed it, and hears that it went unread when it was let go with the rest (the application's end), whether it was
// up or still waiting its turn.
TEST_F(UtilitiesAlertTest, AMessageShownWithoutWaitingTellsWhetherItWasRead) {
  recorder_.answer = [](JW_Alert&, const session_testing::ShownAlert&) {};  // the user leaves it up
  std::vector<std::string> heard;
  const auto noting = [&heard](const std::string& what) {
    return [&heard, what](bool read) { heard.push_back(what + (read ? " read" : " unread")); };
  };
  Utilities::showErrorMessageWithoutWaiting("The folder is full.", noting("first"));
  Utilities::showErrorMessageWithoutWaiting("Unable to download IMG_0001.JPG", noting("second"));
  Utilities::showErrorMessageWithoutWaiting("The folder is full.", noting("first again"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(heard.empty());
  auto* alert = qobject_cast<JW_Alert*>(recorder_.shown().back().window->windowController());
  ASSERT_NE(alert, nullptr);
  alert->okAction(alert->oOkButton);
  EXPECT_EQ(heard, (std::vector<std::string>{"first read", "first again read"}));
  ASSERT_TRUE(awaitAlerts(2));
  EXPECT_EQ(recorder_.shown().back().message, "Unable to download IMG_0001.JPG");
  Utilities::showErrorMessageWithoutWaiting("Unable to download IMG_0002.JPG", noting("third"));
  heard.clear();
  Utilities::closeErrorsShownWithoutWaiting();
  EXPECT_EQ(heard, (std::vector<std::string>{"second unread", "third unread"}));
  EXPECT_FALSE(recorder_.shown().back().window && recorder_.shown().back().window->isVisible());
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder_.count(), 2u) << "let go, the waiting one never comes up";
}

// An information or a warning that only informs (a run's end) is shown the same way, each kind in a window of its
// own: an information never takes the place of an error the user has still to read, nor the reverse. Within a kind,
// a later message waits its turn; the same message again says nothing new. From a worker too, without waiting.
TEST_F(UtilitiesAlertTest, EachKindShownWithoutWaitingHasAWindowOfItsOwn) {
  recorder_.answer = [](JW_Alert&, const session_testing::ShownAlert&) {};  // the user leaves them up
  std::thread worker([] {
    Utilities::showErrorMessageWithoutWaiting("Unable to download IMG_0001.JPG");
    Utilities::showInfoMessageWithoutWaiting("Successfully completed intervalometer.", "");
    Utilities::showWarningMessageWithoutWaiting("Automation Cancelled.");
  });
  worker.join();
  ASSERT_TRUE(awaitAlerts(3));
  QCoreApplication::processEvents();  // the recorder's answers run (and leave them up)
  Utilities::showInfoMessageWithoutWaiting("Successfully completed intervalometer.", "");  // the same: nothing new
  Utilities::showInfoMessageWithoutWaiting("The focus stack is complete.", "Focus Stacking");
  QCoreApplication::processEvents();
  auto shown = recorder_.shown();
  ASSERT_EQ(shown.size(), 3u) << "the second information waits its turn";
  struct Expected {
    uint64_t style;
    const char* title;
    const char* message;
  };
  const Expected expected[] = {{2, "Error", "Unable to download IMG_0001.JPG"},
                               {1, "", "Successfully completed intervalometer."},
                               {0, "Warning", "Automation Cancelled."},
                               {1, "Focus Stacking", "The focus stack is complete."}};
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(shown[i].modal);
    EXPECT_EQ(shown[i].thread, std::this_thread::get_id());
    EXPECT_EQ(shown[i].style, expected[i].style);
    EXPECT_EQ(shown[i].title, expected[i].title);
    EXPECT_EQ(shown[i].message, expected[i].message);
    ASSERT_FALSE(shown[i].window.isNull());
    EXPECT_TRUE(shown[i].window->isVisible());
  }
  EXPECT_NE(shown[0].window, shown[1].window);
  EXPECT_NE(shown[1].window, shown[2].window);
  auto* info = qobject_cast<JW_Alert*>(shown[1].window->windowController());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->oInformationTextField->text().toStdString(), "Successfully completed intervalometer.")
      << "the information on screen still says its own text";
  // Closed, the information that waited comes up.
  info->okAction(info->oOkButton);
  ASSERT_TRUE(awaitAlerts(4));
  shown = recorder_.shown();
  EXPECT_EQ(shown[3].style, expected[3].style);
  EXPECT_EQ(shown[3].title, expected[3].title);
  EXPECT_EQ(shown[3].message, expected[3].message);
  ASSERT_FALSE(shown[0].window.isNull());
  EXPECT_TRUE(shown[0].window->isVisible()) << "the error is still up";
  // Closed with nothing waiting, the next information opens a window at once.
  info = qobject_cast<JW_Alert*>(shown[3].window->windowController());
  ASSERT_NE(info, nullptr);
  info->okAction(info->oOkButton);
  Utilities::showInfoMessageWithoutWaiting("SD card inserted in the Vorlaxent", "");
  ASSERT_EQ(recorder_.count(), 5u);
  EXPECT_EQ(recorder_.shown().back().message, "SD card inserted in the Vorlaxent");
}

// The self-dismissing alerts (the connection view's errors, the bulb timer's untitled "started" note): shown at
// once without a modal session, so the main thread is never held for them, and gone after 3 s.
TEST_F(UtilitiesAlertTest, SelfDismissingAlertsAreNotModalAndCloseAfterTheirTime) {
  auto clock = std::make_shared<platform::testing::ManualTimeSource>();
  platform::ScopedTimeSource scopedClock(clock);
  const struct {
    std::function<void()> show;
    uint64_t style;
    const char* title;
    const char* message;
  } cases[] = {
      {[] { Utilities::showAndDismissErrorMessage("Saved to the card.", 3.0); }, 2, "Error", "Saved to the card."},
      {[] { Utilities::showInfoMessage("Bulb exposure started.", "", true); }, 1, "", "Bulb exposure started."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const size_t before = recorder_.count();
    c.show();
    ASSERT_EQ(recorder_.count(), before + 1) << "shown at once, and the call came back with it on screen";
    const auto a = recorder_.shown().back();
    EXPECT_FALSE(a.modal);
    EXPECT_EQ(a.style, c.style);
    EXPECT_EQ(a.title, c.title);
    EXPECT_EQ(a.message, c.message);
    QPointer<platform::Window> window = a.window;
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    clock->advance(2.9);
    EXPECT_TRUE(window->isVisible());
    clock->advance(0.2);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
  }
}

// Pressing the self-dismissing note's button closes it before its time.
TEST_F(UtilitiesAlertTest, AnAutoDismissingInfoClosesAtItsButtonToo) {
  auto clock = std::make_shared<platform::testing::ManualTimeSource>();
  platform::ScopedTimeSource scopedClock(clock);
  Utilities::showInfoMessage("Bulb exposure started.", "", true);
  ASSERT_EQ(recorder_.count(), 1u);
  QPointer<platform::Window> window = recorder_.shown().back().window;
  ASSERT_FALSE(window.isNull());
  auto* alert = qobject_cast<JW_Alert*>(window->windowController());
  ASSERT_NE(alert, nullptr);
  alert->okAction(alert->oOkButton);
  EXPECT_TRUE(window.isNull() || !window->isVisible()) << "its button closes it before the time";
  clock->advance(5);  // the pending close finds nothing left to close
}

// What the program says while it reconnects by itself. A reconnection reported by the connection view, or a lost
// link it has not heard of yet (a camera connected, the session's link broken): an error goes by itself after its
// time, however it was said (a modal error, one shown without waiting, from a worker), and every one said before the
// window has gone is a line of that one window, the same line once: one lost link, one message, nothing to click
// through. A notice that must be read still waits for its reader. Otherwise errors stay as ever.
class FailuresWhileReconnectingTest : public UtilitiesAlertTest {
 protected:
  void TearDown() override {
    Utilities::setReconnecting(false);
    CameraController::setEventGate(false);
    Utilities::setCurrentConnectionStatus(kConnectionStatusUnknown);
    platform::defaults().removeObjectForKey("AutoReconnect");
    linkResetState();
  }

  // The session's link broken as a cut link leaves it: a write on it has failed.
  static void breakTheLink() {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ASSERT_GE(linkAdoptConnectedSocket(ends[0]), 0);
    ::close(ends[1]);
    const uint8_t byte = 0;
    EXPECT_NE(linkWrite(&byte, 1), PTP_RC_OK);
    ASSERT_TRUE(linkIsBroken());
  }

  static void drainMainQueue() {
    bool drained = false;
    platform::mainQueue().async([&drained] { drained = true; });
    ASSERT_TRUE(platform::runMainUntil([&drained] { return drained; }, kWait));
  }

  std::vector<session_testing::ShownAlert> errorsShown() {
    QCoreApplication::processEvents();  // what workers handed over comes up
    std::vector<session_testing::ShownAlert> out;
    for (const session_testing::ShownAlert& a : recorder_.shown())
      if (a.style == 2) out.push_back(a);
    return out;
  }
};

TEST_F(FailuresWhileReconnectingTest, WhatOneLostLinkBreaksIsSaidInOneWindowThatGoesByItself) {
  struct Case {
    const char* name;
    bool autoReconnect;
    bool reconnecting;
    int32_t status;
    bool sessionWindowOpen;  // the session's event gate opened by its window
    bool linkBroken;
    bool passes;
  };
  const Case cases[] = {
      {"the connection view reconnects", true, true, kConnectionStatusLinkFailed, false, false, true},
      {"a lost link the view has not heard of yet", true, false, kConnectionStatusCameraConnected, true, true, true},
      {"a camera connected, its link up", true, false, kConnectionStatusCameraConnected, true, false, false},
      {"a first connection's session start", true, false, kConnectionStatusCameraConnected, false, true, false},
      {"a broken link without a camera", true, false, kConnectionStatusConnecting, true, true, false},
      {"no reconnecting by itself", false, true, kConnectionStatusCameraConnected, true, true, false},
  };
  const std::vector<std::string> lines = {
      "Connection to Vorlaxent lost.",
      "Unable to determine Vorlaxent SD card status.",
      "Client mode could not be set.  " + PtpErrors::stringForResponseCode(0xFF0E),
      "The previous session could not be loaded.",
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    linkResetState();
    auto clock = std::make_shared<platform::testing::ManualTimeSource>();
    platform::ScopedTimeSource scopedClock(clock);
    platform::defaults().setBool(c.autoReconnect, "AutoReconnect");
    Utilities::setReconnecting(c.reconnecting);
    Utilities::setCurrentConnectionStatus(c.status);
    CameraController::setEventGate(c.sessionWindowOpen);
    if (c.linkBroken) breakTheLink();
    EXPECT_EQ(Utilities::failuresPassNow(), c.passes);
    const size_t before = errorsShown().size();

    Utilities::showErrorMessageWithoutWaiting(lines[0]);
    clock->advance(1.0);
    std::thread worker([&lines] {
      Utilities::showErrorMessageWithoutWaiting(lines[1]);
      Utilities::showErrorMessage("Client mode could not be set.", uint16_t{0xFF0E});
    });
    worker.join();
    drainMainQueue();  // what the worker handed over is said before what follows
    bool then = false;
    Utilities::showErrorMessage(lines[3], [&then] { then = true; });
    Utilities::showErrorMessageWithoutWaiting(lines[1]);  // said again
    std::vector<std::string> read;
    Utilities::showErrorMessageWithoutWaiting("The save folder is full.",
                                              [&read](bool r) { read.push_back(r ? "read" : "unread"); });
    std::vector<session_testing::ShownAlert> shown = errorsShown();
    shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(before));

    if (!c.passes) {
      // As ever: each error a window of its own, the modal ones answered, those without waiting in a line.
      ASSERT_FALSE(shown.empty());
      for (const session_testing::ShownAlert& a : shown) EXPECT_FALSE(a.passing) << a.message;
      EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& a) { return a.modal; }));
      Utilities::closeErrorsShownWithoutWaiting();
      continue;
    }
    // The notice that must be read in a window of its own, that stays; the rest in one window that goes.
    ASSERT_EQ(shown.size(), 2u);
    const session_testing::ShownAlert& passing = shown[0];
    EXPECT_TRUE(passing.passing);
    EXPECT_FALSE(passing.modal);
    EXPECT_EQ(passing.title, "Error");
    EXPECT_EQ(shown[1].message, "The save folder is full.");
    EXPECT_FALSE(shown[1].passing);
    EXPECT_TRUE(then) << "nothing to wait for: the next step went on at once";
    ASSERT_FALSE(passing.window.isNull());
    auto* alert = qobject_cast<JW_Alert*>(passing.window->windowController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->oInformationTextField->text().toStdString(),
              lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3]);
    EXPECT_EQ(alert->oOkButton->title().toStdString(), "OK");
    // Its time from the last line said, then gone, and nothing comes up after it.
    clock->advance(2.9);
    EXPECT_TRUE(passing.window && passing.window->isVisible());
    clock->advance(0.2);
    EXPECT_TRUE(passing.window.isNull() || !passing.window->isVisible());
    EXPECT_EQ(errorsShown().size(), before + 2);
    // A failure said after it went opens the window again.
    Utilities::showAndDismissErrorMessage(lines[0], 3.0);
    ASSERT_EQ(errorsShown().size(), before + 3);
    EXPECT_TRUE(errorsShown().back().passing);
    EXPECT_EQ(errorsShown().back().message, lines[0]);
    Utilities::closeErrorsShownWithoutWaiting();
    EXPECT_EQ(read, std::vector<std::string>{"read"}) << "the recorder read the notice, as its user would";
  }
}

TEST(UtilitiesTest, LiveViewLockTakenOnOneThreadIsFreedOnAnother) {
  Utilities::lockLiveView();  // held by the main thread

  platform::Semaphore acquired, release;
  std::thread waiter([&] {
    Utilities::lockLiveView();
    acquired.signal();
    release.wait();  // holds it until told; the main thread frees it
  });
  EXPECT_FALSE(acquired.waitFor(50ms)) << "a second holder must wait";
  EXPECT_FALSE(Utilities::tryLockLiveView(0));

  std::thread freer([] { Utilities::unlockLiveView(); });  // neither the holder nor the waiter
  freer.join();
  ASSERT_TRUE(acquired.waitFor(kWait)) << "freed by another thread, the waiter gets it";
  EXPECT_FALSE(Utilities::tryLockLiveView(0)) << "now the waiter holds it";

  Utilities::unlockLiveView();  // the main thread frees what the waiter took
  EXPECT_TRUE(Utilities::tryLockLiveView(kWait.count() * 1000));
  release.signal();
  waiter.join();

  // Freeing twice does not let two holders in.
  Utilities::unlockLiveView();
  Utilities::unlockLiveView();
  EXPECT_TRUE(Utilities::tryLockLiveView(0));
  EXPECT_FALSE(Utilities::tryLockLiveView(0));
  Utilities::unlockLiveView();
}

TEST(UtilitiesTest, ConnectionStatusIsKeptAndNumbersOutsideOneToSevenReadZero) {
  Utilities::setCurrentConnectionStatus(kConnectionStatusCameraConnected);
  EXPECT_EQ(Utilities::currentConnectionStatus(), 5);
  Utilities::setCurrentConnectionStatus(kConnectionStatusUnknown);
  EXPECT_EQ(Utilities::currentConnectionStatus(), 0);

  const std::pair<int64_t, int32_t> cases[] = {{0, 0},  {1, 1},         {5, 5},          {7, 7},
                                               {8, 0},  {-1, 0},        {INT64_MAX, 0},  {int64_t{1} << 32 | 3, 0}};
  for (auto [in, out] : cases) EXPECT_EQ(Utilities::connectionStatusForInteger(in), out) << in;
  EXPECT_EQ(Utilities::currentSsid(), "");
}

TEST(UtilitiesTest, PropertyCodeIsTheNumberAfterTheFirstUnderscore) {
  const std::pair<std::string, uint32_t> cases[] = {
      {"JW_" + std::to_string(53745), 53745},
      {"JW_Olc_12", 0},           // an on-screen exposure item, not a property
      {"JW_53745_extra", 53745},  // only the second piece counts
      {"JW_12abc", 12},           // digits at its start
      {"JW_", 0},
      {"JWNotification", 0},      // no "_" at all: nothing read beyond the name
      {"", 0},
      {"_7", 7},
      {"JW_99999999999", 2147483647},  // clamped like the platform's integer reading
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(Utilities::propertyCodeFromNotification(name), code) << name;
}

TEST(UtilitiesTest, DelayTypeNamesTheLowestSetBit) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "intervalometer"}, {3, "intervalometer"}, {2, "advanced bracketing"}, {6, "advanced bracketing"},
      {4, "bulb ramping"},   {0, ""},               {8, ""},                    {-1, "intervalometer"},
  };
  for (auto [flags, name] : cases) EXPECT_EQ(Utilities::stringForDelayType(flags), name) << flags;
}

}  // namespace
