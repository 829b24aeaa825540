// The harness as window tests use it: a body of every vendor connected through the product's path, a failed
// start reported with its alert, a panel's button pressed against a connected camera, the user's mouse and keys
// delivered as a user's, pictures of what is drawn, and a tear-down that leaves nothing behind.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "devicesim/canon_camera.h"
#include "engine/link/link.h"
#include "engine/ptp/event_thread.h"
#include "engine/ptp/vendor_state.h"
#include "engine/timing.h"
#include "guitest/gui_test.h"
#include "guitest/test_panel.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/resources.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/wait_clock.h"
#include "platform/ui/alert.h"
#include "platform/ui/popover.h"
#include "platform/ui/time_source.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "session/utilities.h"
#include "widgets/jw_alert.h"

namespace guitest {
namespace {

struct VendorCase {
  const char* name;
  VendorType vendor;
};

class VendorConnectTest : public GuiTest, public ::testing::WithParamInterface<VendorCase> {};

TEST_P(VendorConnectTest, TheBodyIsConnectedThroughTheConnectionPath) {
  ASSERT_TRUE(connect(GetParam().name));
  EXPECT_EQ(camVendor(), GetParam().vendor);
  // The connection view's two steps, each taken once: the camera asked for, then the session started.
  EXPECT_EQ(rig().statuses(), (std::vector<int32_t>{kConnectionStatusDeviceConnected, kConnectionStatusCameraConnected}));
  EXPECT_EQ(rig().commandCount(0x10), 1u);
  EXPECT_TRUE(camEventThreadRunning());
  EXPECT_EQ(alerts().count(), 0u) << alerts().shown().front().message;
}

INSTANTIATE_TEST_SUITE_P(EveryVendor, VendorConnectTest,
                         ::testing::Values(VendorCase{"canon", VENDOR_CANON}, VendorCase{"nikon", VENDOR_NIKON},
                                           VendorCase{"sony", VENDOR_SONY}, VendorCase{"fuji", VENDOR_FUJI}),
                         [](const auto& info) { return std::string(info.param.name); });

class HarnessTest : public GuiTest {};

// `widget` named and placed in `parent`.
template <class W>
W* placed(W* widget, QWidget* parent, const char* name, QRect geometry) {
  widget->setParent(parent);
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  return widget;
}

TEST_F(HarnessTest, AFailedStartIsReportedWithItsAlert) {
  devicesim::CanonCameraOptions options;
  options.model = "Canon PowerShot G9 X";  // a model the engine does not know
  const ::testing::AssertionResult connected = connect(std::make_shared<devicesim::CanonCamera>(options));
  ASSERT_FALSE(connected);
  EXPECT_NE(std::string(connected.message()).find(platform::localizedString("UnsupportedCamera")), std::string::npos)
      << connected.message();
  EXPECT_FALSE(camEventThreadRunning());
  EXPECT_FALSE(connect("leica")) << "an unknown vendor";
}

TEST_F(HarnessTest, APanelButtonAsksTheConnectedCamera) {
  ASSERT_TRUE(connect("canon"));
  platform::Window window;
  auto* panel = new TestPanel;
  window.setContentView(panel);
  ASSERT_TRUE(showWindow(&window));
  const size_t asked = rig().operationCount(0x1001);

  ASSERT_TRUE(click(&window, "oButton"));
  ASSERT_TRUE(waitUntil([&] { return panel->oAnswer->text() != "No answer yet"; }));

  EXPECT_EQ(panel->oAnswer->text().toStdString(), devicesim::canonBodyModel(devicesim::CanonCameraOptions{}.body));
  EXPECT_EQ(rig().operationCount(0x1001), asked + 1);
  EXPECT_EQ(panel->presses(), 1);
}

// A panel as the capture panel's pickers are shown: a view controller in the platform popover, anchored below
// the button that opened it.
TEST_F(HarnessTest, AButtonOfAPanelInAPopoverAsksTheConnectedCamera) {
  ASSERT_TRUE(connect("canon"));
  platform::Window window;
  auto* content = new QWidget;
  auto* opener = placed(new QPushButton("ISO"), content, "oOpenButton", QRect(20, 20, 80, 24));
  placed(new QWidget, content, "oElsewhere", QRect(20, 300, 80, 40));
  window.setContentView(content);
  window.setContentSize(platform::Size{420, 360});
  ASSERT_TRUE(showWindow(&window));

  TestPanelController controller;
  platform::Popover popover;
  popover.setContentViewController(&controller);
  popover.setBehavior(platform::PopoverBehavior::SemiTransient);
  popover.setAnimates(true);
  QObject::connect(opener, &QPushButton::clicked, [&] {
    popover.showRelativeToRect(platform::Rect(0, 0, opener->width(), opener->height()), opener, platform::RectEdge::MinY);
  });
  ASSERT_TRUE(click(&window, "oOpenButton"));
  ASSERT_TRUE(waitUntil([&] { return controller.appearance() == platform::ViewController::Appearance::Appeared; }));
  ASSERT_NE(popover.popoverWindow(), nullptr);
  EXPECT_NE(popover.popoverWindow(), controller.view()->window()->parentWidget());
  EXPECT_EQ(controller.view()->window(), popover.popoverWindow());
  // Below the button that opened it.
  EXPECT_GT(controller.view()->mapToGlobal(QPoint(0, 0)).y(), opener->mapToGlobal(QPoint(0, opener->height())).y());

  const size_t asked = rig().operationCount(0x1001);
  ASSERT_TRUE(click(controller.view(), "oButton"));
  ASSERT_TRUE(waitUntil([&] { return controller.panel()->oAnswer->text() != "No answer yet"; }));
  EXPECT_EQ(controller.panel()->oAnswer->text().toStdString(),
            devicesim::canonBodyModel(devicesim::CanonCameraOptions{}.body));
  EXPECT_EQ(rig().operationCount(0x1001), asked + 1);
  EXPECT_TRUE(popover.isShown()) << "a press inside the popover keeps it open";

  // A press elsewhere in the window closes it, once the batch's overlay has gone from the window.
  ASSERT_TRUE(waitForOverlays());
  ASSERT_TRUE(click(&window, "oElsewhere"));
  ASSERT_TRUE(waitUntil([&] { return !popover.isShown(); }));
  EXPECT_EQ(controller.appearance(), platform::ViewController::Appearance::Disappeared);
  EXPECT_EQ(alerts().count(), 0u) << alerts().shown().front().title << ": " << alerts().shown().front().message;
}

// The program's alerts and the platform's are noted and answered, each as the test says; popovers and other
// windows are not alerts.
TEST_F(HarnessTest, AlertsOfBothKindsAreNotedAndAnswered) {
  alerts().answerPlatformAlert = [](platform::Alert& alert, const session_testing::ShownAlert&) {
    auto* field = qobject_cast<QLineEdit*>(alert.accessoryView());
    ASSERT_NE(field, nullptr);
    typeText(field, "2.5");
    keyClick(field, Qt::Key_Return);
  };
  const std::optional<QString> typed = platform::runTextInputAlert("Please enter the bulb duration.", "1.0");
  EXPECT_EQ(typed, std::optional<QString>("2.5"));

  alerts().answerPlatformAlert = nullptr;  // the first button: OK
  EXPECT_EQ(platform::runTextInputAlert("Again.", "3"), std::optional<QString>("3"));

  Utilities::showErrorMessage("Something failed");

  const std::vector<session_testing::ShownAlert> shown = alerts().shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "Please enter the bulb duration.");
  EXPECT_EQ(shown[0].okText, "OK");
  EXPECT_EQ(shown[0].cancelText, "Cancel");
  EXPECT_TRUE(shown[0].modal);
  EXPECT_EQ(shown[2].message, "Something failed");
}

// A test's answers hold its locals, which are gone once its body returns: an alert that comes up while the harness
// closes (a run that ends with the windows) is answered as by default, not by them.
TEST(HarnessTearDown, AnswersAlertsOfTheClosingAsByDefault) {
  int answeredByTheTest = 0;
  {
    Harness harness;
    ASSERT_EQ(harness.startError(), "");
    harness.alerts().answer = [&answeredByTheTest](JW_Alert& alert, const session_testing::ShownAlert&) {
      ++answeredByTheTest;
      alert.okAction(alert.oOkButton);
    };
    harness.alerts().answerPlatformAlert = [&answeredByTheTest](platform::Alert& alert,
                                                                 const session_testing::ShownAlert&) {
      ++answeredByTheTest;
      alert.buttons().front()->click();
    };
    // Both come up from the main queue, which the harness runs as it closes the windows.
    platform::mainQueue().async([] { Utilities::showInfoMessage("The run has ended.", "Time-Lapse"); });
    platform::mainQueue().async([] { (void)platform::runTextInputAlert("Please enter the bulb duration.", "1.0"); });
  }
  EXPECT_EQ(answeredByTheTest, 0);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

// Every mouse event a widget receives, with the buttons held.
class MouseRecorder : public QWidget {
 public:
  struct Seen {
    QEvent::Type type;
    QPoint at;
    Qt::MouseButtons held;
  };
  std::vector<Seen> seen;

 protected:
  void mousePressEvent(QMouseEvent* e) override { note(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { note(e); }
  void mouseMoveEvent(QMouseEvent* e) override { note(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { note(e); }

 private:
  void note(QMouseEvent* e) { seen.push_back({e->type(), e->position().toPoint(), e->buttons()}); }
};

TEST_F(HarnessTest, MouseAndKeysArriveAsAUsersDo) {
  platform::Window window;
  auto* content = new QWidget;
  auto* pad = placed(new MouseRecorder, content, "oPad", QRect(20, 30, 100, 80));
  auto* field = placed(new QLineEdit, content, "oField", QRect(20, 120, 100, 24));
  window.setContentView(content);
  window.setContentSize(platform::Size{200, 160});
  ASSERT_TRUE(showWindow(&window));

  // A drag holds the button on every move and ends where it was aimed, in the widget's coordinates.
  ASSERT_TRUE(drag(pad, QPoint(10, 10), QPoint(50, 30), 4));
  ASSERT_GE(pad->seen.size(), 6u);
  EXPECT_EQ(pad->seen.front().type, QEvent::MouseButtonPress);
  EXPECT_EQ(pad->seen.front().at, QPoint(10, 10));
  for (size_t i = 1; i + 1 < pad->seen.size(); ++i) {
    EXPECT_EQ(pad->seen[i].type, QEvent::MouseMove);
    EXPECT_EQ(pad->seen[i].held, Qt::LeftButton);
  }
  EXPECT_EQ(pad->seen.back().type, QEvent::MouseButtonRelease);
  EXPECT_EQ(pad->seen.back().at, QPoint(50, 30));

  // Two clicks in a row stay two clicks; a double-click is one.
  pad->seen.clear();
  ASSERT_TRUE(click(pad));
  ASSERT_TRUE(click(pad));
  ASSERT_TRUE(doubleClick(pad));
  std::vector<QEvent::Type> types;
  for (const auto& s : pad->seen) types.push_back(s.type);
  EXPECT_EQ(types, (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                              QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                              QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}));
  EXPECT_EQ(pad->seen.front().at, QPoint(49, 39));  // the centre of a 100 x 80 widget

  // Keys typed into the field the user clicked, then into whatever has the focus.
  ASSERT_TRUE(click(&window, "oField"));
  ASSERT_TRUE(typeText(field, "ISO 1600"));
  ASSERT_TRUE(keyClick(nullptr, Qt::Key_Backspace));
  ASSERT_TRUE(typeText(nullptr, "0"));
  EXPECT_EQ(field->text(), "ISO 1600");
}

// The window that has the focus may go while keys are sent to it: the main loop runs after each event (a modifier's
// press, then the key's), and a message answered there is deleted there. The rest of the keys go nowhere then, not to
// the freed window.
TEST_F(HarnessTest, KeysStopAtAWindowThatWentWhileTheyWereSent) {
  for (const bool typing : {false, true}) {
    auto* message = new QWidget;
    message->resize(120, 60);
    QPointer<QWidget> alive(message);
    ASSERT_TRUE(showWindow(message));
    ASSERT_EQ(QGuiApplication::focusWindow(), message->windowHandle());
    QTimer::singleShot(0, message, [message] { delete message; });  // answered as soon as the loop runs
    if (typing)
      EXPECT_TRUE(typeText(nullptr, "xyz"));
    else
      EXPECT_TRUE(keyClick(nullptr, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(alive.isNull()) << (typing ? "typing" : "a key with modifiers");
  }
}

TEST_F(HarnessTest, WhatAUserCouldNotDoFailsWithTheReason) {
  std::vector<std::string> reports;
  const FailureReporter gtestReporter = setFailureReporter([&](const std::string& what) { reports.push_back(what); });
  platform::Window window;
  auto* panel = new TestPanel;
  window.setContentView(panel);
  ASSERT_TRUE(showWindow(&window));
  placed(new QWidget, panel, "oCover", panel->oButton->geometry())->show();  // a sheet over the button
  auto* hidden = placed(new QPushButton, panel, "oHidden", QRect(0, 0, 10, 10));
  hidden->hide();

  const bool unknown = click(&window, "oMissing");
  const bool covered = click(panel->oButton);
  const bool invisible = click(hidden);
  setFailureReporter(gtestReporter);

  EXPECT_FALSE(unknown);
  EXPECT_FALSE(covered);
  EXPECT_FALSE(invisible);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_NE(reports[0].find("no widget \"oMissing\""), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("oButton"), std::string::npos) << "the names there are: " << reports[0];
  EXPECT_NE(reports[1].find("covered by \"oCover\""), std::string::npos) << reports[1];
  EXPECT_NE(reports[2].find("\"oHidden\" is not visible"), std::string::npos) << reports[2];
  EXPECT_EQ(panel->presses(), 0);
}

TEST_F(HarnessTest, ARenderedPanelShowsItsSwatchWhereItIs) {
  TestPanel panel;
  ASSERT_TRUE(showWindow(&panel));
  const QImage shown = render(&panel);
  ASSERT_EQ(shown.size(), panel.size());
  const QRect swatch = panel.findChild<QWidget*>("oSwatch")->geometry();
  EXPECT_GT(coverage(shown, TestPanel::kSwatchColour, swatch), 0.99);
  EXPECT_LT(coverage(shown, TestPanel::kSwatchColour, panel.oButton->geometry()), 0.01);
  EXPECT_NEAR(coverage(shown, TestPanel::kSwatchColour),
              static_cast<double>(swatch.width() * swatch.height()) / (shown.width() * shown.height()), 0.01);

  const QString path = QDir::temp().filePath("vx_guitest_panel.png");
  ASSERT_TRUE(writePng(shown, path));
  EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_ARGB32), shown);
  QFile::remove(path);
  QString error;
  EXPECT_FALSE(writePng(shown, "/proc/vx_no_such_folder/x.png", &error));
  EXPECT_FALSE(error.isEmpty());
}

// Sockets this process holds open.
size_t openSockets() {
  size_t n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code rec;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), rec);
    n += !rec && target.string().rfind("socket:", 0) == 0;
  }
  return n;
}

// Without the fixture: one harness after another, the second finding nothing of the first.
TEST(HarnessTearDown, LeavesNoSessionSocketSettingFileOrWindowBehind) {
  { Harness warmUp; }  // whatever the process opens once (the window system's connection) is open from here on
  const size_t socketsBefore = openSockets();
  const double scaleBefore = engine_timing::scale().load();
  const std::shared_ptr<platform::WaitClock> waitClockBefore = platform::currentWaitClock();
  std::string documents;
  {
    Harness harness;
    ASSERT_EQ(harness.startError(), "");
    std::string why;
    ASSERT_TRUE(harness.connect("canon", &why)) << why;
    EXPECT_GT(openSockets(), socketsBefore);
    EXPECT_NE(platform::currentTimeSource(), platform::realTimeSource());
    const double waitStart = platform::currentWaitClock()->now();
    platform::runMainUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_GE(platform::currentWaitClock()->now() - waitStart, 0.2) << "background waits run at a tenth";
    platform::UserDefaults::standardUserDefaults().setString("left behind", "WatermarkText");
    documents = platform::documentsFolder();
    std::ofstream(documents + "/left-behind.txt") << "x";
    auto* window = new platform::Window;  // shown and never closed by the test
    window->setAttribute(Qt::WA_DeleteOnClose);
    ASSERT_TRUE(showWindow(window));
  }
  EXPECT_FALSE(camEventThreadRunning());
  EXPECT_FALSE(CameraController::liveViewRunning());
  EXPECT_FALSE(linkIsConnected());
  EXPECT_EQ(openSockets(), socketsBefore);
  EXPECT_EQ(engine_timing::scale().load(), scaleBefore);
  EXPECT_EQ(platform::currentTimeSource(), platform::realTimeSource());
  EXPECT_EQ(platform::currentWaitClock(), waitClockBefore);
  EXPECT_EQ(Utilities::currentConnectionStatus(), kConnectionStatusUnknown);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
  const platform::PropertyList::Result stored = platform::PropertyList::read(platform::UserDefaults::standardPath());
  if (stored.ok()) {
    EXPECT_TRUE(stored.value.toDictionary().empty());
  }
  EXPECT_TRUE(std::filesystem::is_empty(documents));

  // The next harness starts as the first did: the save folder its own, the settings the registered ones.
  Harness next;
  EXPECT_EQ(next.startError(), "");
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey("WatermarkText"), "");
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey("SaveFolderPath"), next.saveFolder());
}

}  // namespace
}  // namespace guitest
