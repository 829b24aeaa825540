// Where titled windows open: centred and cascaded on the screen, at their last place when they have one, and
// pulled back onto the screen when that place is off it.
#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "platform/foundation/test_application.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "platform/ui/window_controller.h"
#include "platform/ui/window_placement.h"

namespace platform {
namespace {

TEST(WindowPlacement, PullOntoScreenMovesOnlyWhatIsOff) {
  const QRect screen(0, 30, 1280, 994);  // a panel takes the top 30 pixels
  struct Case {
    const char* what;
    QRect frame;
    QRect expected;
  } cases[] = {
      {"already on", {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"title bar above the screen", {100, 0, 400, 300}, {100, 30, 400, 300}},
      {"off the left", {-50, 100, 400, 300}, {0, 100, 400, 300}},
      {"off the right", {1000, 100, 400, 300}, {880, 100, 400, 300}},
      {"off the bottom", {100, 900, 400, 300}, {100, 724, 400, 300}},
      {"on a screen gone away", {3000, -2000, 400, 300}, {880, 30, 400, 300}},
      // Larger than the screen: its top-left corner, and with it the title bar, stays on the screen.
      {"taller than the screen", {100, 500, 400, 1200}, {100, 30, 400, 1200}},
      {"wider than the screen", {500, 100, 1500, 300}, {0, 100, 1500, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(pullOntoScreen(c.frame, screen), c.expected) << c.what;
}

TEST(WindowPlacement, WindowsOpenCentredAndStepAsideFromOpenOnes) {
  const QRect screen(0, 0, 1280, 1024);
  const QSize size(400, 300);
  const QRect first = cascadedPlace(size, screen, {});
  EXPECT_EQ(first, QRect(440, 362, 400, 300));  // (1280 - 400) / 2, (1024 - 300) / 2
  const QRect second = cascadedPlace(size, screen, {first.topLeft()});
  EXPECT_EQ(second.topLeft(), first.topLeft() + QPoint(kCascadeStep, kCascadeStep));
  const QRect third = cascadedPlace(size, screen, {first.topLeft(), second.topLeft()});
  EXPECT_EQ(third.topLeft(), second.topLeft() + QPoint(kCascadeStep, kCascadeStep));
  // A window elsewhere does not move the next one.
  EXPECT_EQ(cascadedPlace(size, screen, {QPoint(10, 10)}), first);
  // A screen-filling window cannot step aside; it stays on the screen all the same.
  const QRect big = cascadedPlace(QSize(1280, 1024), screen, {QPoint(0, 0)});
  EXPECT_TRUE(screen.contains(big)) << big.x() << "," << big.y();
}

class WindowPlacementShown : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    UserDefaults::standardUserDefaults().removeObjectForKey(windowPlaceKey(kName));
  }
  void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey(windowPlaceKey(kName)); }
  static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  static constexpr const char* kName = "PlacementTestWindow";
};

// Shown twice, a window opens on the screen both times, the second time where the user left it; a place saved off
// the current screen is pulled back onto it.
TEST_F(WindowPlacementShown, AWindowReopensAtItsLastPlaceOnTheScreen) {
  WindowController controller;
  controller.setFrameAutosaveName(kName);
  controller.window()->setContentSize({300, 200});
  controller.showWindow();
  Window* w = controller.window();
  EXPECT_TRUE(available().contains(w->frameGeometry())) << "first shown at " << w->x() << "," << w->y();
  // Centred, give or take the frame the platform adds once the window shows (unknown before).
  EXPECT_LE((w->frameGeometry().center() - available().center()).manhattanLength(), 4);

  // The user moves it, closes it, and opens it again.
  const QPoint moved = available().topLeft() + QPoint(37, 41);
  w->move(moved);
  controller.close();
  ASSERT_FALSE(w->isVisible());
  w->move(available().center());  // whatever happened to it meanwhile
  controller.showWindow();
  EXPECT_EQ(w->frameGeometry().topLeft(), moved);
  controller.close();

  // A place kept from a larger screen, or one since gone: back on this one, title bar and all.
  UserDefaults::standardUserDefaults().setString("-5000 -3000", windowPlaceKey(kName));
  controller.showWindow();
  EXPECT_TRUE(available().contains(w->frameGeometry())) << "reopened at " << w->x() << "," << w->y();
  EXPECT_EQ(w->frameGeometry().topLeft(), available().topLeft());
  controller.close();
}

TEST_F(WindowPlacementShown, WindowsOpenedTogetherDoNotCoverEachOther) {
  WindowController one, two;
  for (WindowController* c : {&one, &two}) c->window()->setContentSize({300, 200});
  one.showWindow();
  two.showWindow();
  EXPECT_NE(one.window()->frameGeometry().topLeft(), two.window()->frameGeometry().topLeft());
  for (WindowController* c : {&one, &two}) {
    EXPECT_TRUE(available().contains(c->window()->frameGeometry()));
    c->close();
  }
}

}  // namespace
}  // namespace platform
