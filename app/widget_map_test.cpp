// The widget map a test outside the program reads to find what to click: the window of each widget, the window that
// takes the input marked, and what each says.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/widget_map.h"
#include "platform/foundation/test_application.h"

namespace {

struct MapLine {
  std::string name;
  std::string window;
  bool front = false;
  std::string text;
};

// The lines of the map, each split as a reader splits it: eight fields (name, place, state, window, mark), then the
// rest of the line as the text.
std::vector<MapLine> readMap(const QByteArray& map) {
  std::vector<MapLine> lines;
  for (const QByteArray& raw : map.split('\n')) {
    if (raw.isEmpty()) continue;
    const std::string whole = raw.toStdString();
    std::vector<std::string> fields;
    size_t from = 0;
    while (fields.size() < 8) {
      const size_t space = whole.find(' ', from);
      if (space == std::string::npos) break;
      fields.push_back(whole.substr(from, space - from));
      from = space + 1;
    }
    EXPECT_EQ(fields.size(), 8u) << whole;
    if (fields.size() == 8) lines.push_back({fields[0], fields[6], fields[7] == "1", whole.substr(from)});
  }
  return lines;
}

std::unique_ptr<QWidget> windowWithButton(const QString& buttonText, const QString& said) {
  auto window = std::make_unique<QWidget>();
  window->setObjectName("JW_Alert");
  window->resize(200, 100);
  auto* button = new QPushButton(buttonText, window.get());
  button->setObjectName("oOkButton");
  auto* label = new QLabel(said, window.get());
  label->setObjectName("oInformationTextField");
  label->move(0, 40);
  return window;
}

TEST(WidgetMapTest, TellsTheQuestionInFrontFromTheMessageBehindItThoughTheirButtonsShareAName) {
  platform::ensureTestApplication();
  auto message = windowWithButton("OK", "The disk\nis full.");
  auto question = windowWithButton("Quit", "1 picture is not saved yet.");
  auto* value = new QPushButton("3", question.get());  // unnamed: goes by what it says
  value->move(0, 70);
  auto notShown = windowWithButton("Later", "never shown");
  message->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(message.get()));
  question->setWindowModality(Qt::ApplicationModal);
  question->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(question.get()));

  std::map<std::string, std::vector<MapLine>> named;
  for (const MapLine& line : readMap(app_testing::widgetMapNow())) named[line.name].push_back(line);
  const std::string messageWindow = std::to_string(message->winId());
  const std::string questionWindow = std::to_string(question->winId());
  ASSERT_NE(messageWindow, questionWindow);

  struct Expected {
    std::string name, window;
    bool front;
    std::string text;
  };
  const std::vector<Expected> expected{
      {"oOkButton", messageWindow, false, "OK"},
      {"oOkButton", questionWindow, true, "Quit"},
      {"oInformationTextField", messageWindow, false, "The disk is full."},
      {"oInformationTextField", questionWindow, true, "1 picture is not saved yet."},
      {"text:3", questionWindow, true, "3"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name + " in " + e.window);
    int found = 0;
    for (const MapLine& line : named[e.name]) {
      if (line.window != e.window) continue;
      ++found;
      EXPECT_EQ(line.front, e.front);
      EXPECT_EQ(line.text, e.text);
    }
    EXPECT_EQ(found, 1);
  }
  EXPECT_EQ(named["oOkButton"].size(), 2u) << "the window never shown is not on the screen";
  EXPECT_EQ(named["JW_Alert"].size(), 2u);
}

TEST(WidgetMapTest, SaysWhatAFieldAndADropDownShowAndNoHiddenSecret) {
  platform::ensureTestApplication();
  QWidget window;
  window.setObjectName("QFileDialog");
  auto* name = new QLineEdit("Vorlaxent", &window);
  name->setObjectName("fileNameEdit");
  auto* secret = new QLineEdit("hunter 2", &window);
  secret->setObjectName("oPasswordField");
  secret->setEchoMode(QLineEdit::Password);
  secret->move(0, 30);
  auto* folder = new QComboBox(&window);
  folder->setObjectName("lookInCombo");
  folder->addItems({"/home/user", "/home/user/Pictures"});
  folder->setCurrentIndex(1);
  folder->move(0, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  std::map<std::string, std::string> said;
  for (const MapLine& line : readMap(app_testing::widgetMapNow())) said[line.name] = line.text;
  EXPECT_EQ(said["fileNameEdit"], "Vorlaxent");
  EXPECT_EQ(said["lookInCombo"], "/home/user/Pictures");
  ASSERT_EQ(said.count("oPasswordField"), 1u);
  EXPECT_EQ(said["oPasswordField"].find("hunter"), std::string::npos) << "a masked field's text in the map";
  EXPECT_EQ(said["oPasswordField"].size(), secret->displayText().toUtf8().size());
}

}  // namespace
