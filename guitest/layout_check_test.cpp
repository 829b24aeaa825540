// The layout check's rules for scrolled lists (a control cut by the top of its scroll view, a row half hidden under
// the title above the list, and a chosen control out of view are reported; whole rows are not) and for progress
// overlays (drawn over the whole view by design).
#include <QLabel>
#include <algorithm>

#include "guitest/gui_test.h"
#include "guitest/layout_check.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_geometry.h"
#include "platform/ui/window.h"
#include "widgets/mb_progress_hud.h"
#include "widgets/sy_flat_button.h"

namespace guitest {
namespace {

class LayoutCheckTest : public GuiTest {
 protected:
  // The window's content view, of the size given, for the test's widgets.
  static QWidget* contentOf(platform::Window& window, platform::Size size) {
    auto* root = new QWidget;
    window.setContentView(root);
    window.setContentSize(size);
    return root;
  }
};

// Four rows of two 35-point buttons, 10 points apart, under a title; the scroll view shows two rows.
TEST_F(LayoutCheckTest, AScrolledRowCutByTheTopOrAChosenButtonOutOfViewIsReported) {
  platform::Window window;
  QWidget* root = contentOf(window, {200, 150});
  auto* title = new QLabel(QStringLiteral("Title"), root);
  title->setGeometry(10, 5, 180, 30);
  auto* scroll = new platform::ScrollView(root);
  scroll->setGeometry(0, 40, 200, 100);  // two rows of 45 points and a 10-point margin
  auto* document = new QWidget;
  document->resize(200, 190);
  std::vector<SYFlatButton*> buttons;
  for (int i = 0; i < 8; ++i) {
    auto* b = new SYFlatButton(document);
    b->setTitle(QString::number(i));
    b->setGeometry(10 + (i % 2) * 100, 10 + (i / 2) * 45, 80, 35);
    buttons.push_back(b);
  }
  scroll->setDocumentView(document);
  ASSERT_TRUE(showWindow(&window));

  struct Case {
    const char* what;
    double origin;  // the document's y (up) at the scroll view's bottom edge
    int chosen;     // the button that is on, or -1
    bool cutAtTop, chosenHidden;
  } cases[] = {
      {"the first rows", 90, 1, false, false},
      {"rows 2 and 3, whole", 0, 6, false, false},
      {"row 1 cut by the top", 20, -1, true, false},
      {"whole rows, the chosen one below them", 90, 7, false, true},
      {"a cut row that is the chosen one", 20, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scroll->contentView()->scrollToPoint({0, c.origin});
    for (int i = 0; i < int(buttons.size()); ++i) buttons[i]->setState(i == c.chosen ? 1 : 0);
    settle();
    const std::vector<std::string> problems = layoutProblems(root);
    const auto mentions = [&](const char* text) {
      return std::any_of(problems.begin(), problems.end(),
                         [&](const std::string& p) { return p.find(text) != std::string::npos; });
    };
    EXPECT_EQ(mentions("is cut by the top of its scroll view"), c.cutAtTop);
    EXPECT_EQ(mentions("the one chosen"), c.chosenHidden);
    if (!c.cutAtTop && !c.chosenHidden) {
      for (const std::string& p : problems) ADD_FAILURE() << p;
    }
  }
}

// A command's wait overlay, shown over a window because a batch took long (on a loaded machine, any batch may), covers
// the window's controls by design: no overlap is reported. A control put over another one still is.
TEST_F(LayoutCheckTest, AProgressOverlayOverTheWholeViewIsNoOverlapButTwoControlsOverEachOtherAre) {
  platform::Window window;
  QWidget* root = contentOf(window, {400, 150});
  auto* label = new QLabel(QStringLiteral("Transferring"), root);
  label->setGeometry(60, 50, 320, 32);
  MBProgressHUD* hud = MBProgressHUD::showHUDAddedTo(root, false);
  hud->setLabelText(QStringLiteral("Reading the camera"));
  ASSERT_TRUE(showWindow(&window));
  settle();
  ASSERT_TRUE(hud->isVisible());
  for (const std::string& p : layoutProblems(root)) ADD_FAILURE() << p;

  auto* over = new QLabel(QStringLiteral("Over"), root);
  over->setGeometry(100, 60, 80, 20);
  over->show();
  over->stackUnder(hud);
  settle();
  const std::vector<std::string> problems = layoutProblems(root);
  EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                          [](const std::string& p) { return p.find(" overlaps ") != std::string::npos; }));
}

}  // namespace
}  // namespace guitest
