// The command line: read before any window system is touched, so that --help and --version answer on a machine
// without a display; the window system's own options pass, anything else unknown is refused with the usage.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/application_start.h"
#include "guitest/program_run.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/single_instance.h"
#include "platform/foundation/test_application.h"
#include "session/images_wanted_file.h"

namespace {

CommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vorlaxent");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parseCommandLine(int(argv.size()), argv.data());
}

TEST(CommandLineTest, OptionsAreReadAsTheUsageSays) {
  using A = CommandLine::Action;
  struct Case {
    std::vector<std::string> args;
    A action;
    std::optional<std::string> ipAddress;
    bool connect;
  };
  const std::vector<Case> cases = {
      {{}, A::Run, std::nullopt, false},
      {{"--help"}, A::Help, std::nullopt, false},
      {{"-h"}, A::Help, std::nullopt, false},
      {{"--connect", "--version"}, A::Version, std::nullopt, true},
      {{"--ipAddress", "10.0.0.7", "--connect"}, A::Run, "10.0.0.7", true},
      {{"--ipAddress="}, A::Run, "", false},  // empty: discovery
      {{"-platform", "offscreen", "--connect"}, A::Run, std::nullopt, true},  // the window system's own
      {{"--style", "Fusion", "-reverse"}, A::Run, std::nullopt, false},
      {{"--ipAddress"}, A::Error, std::nullopt, false},
      {{"--saveFolder"}, A::Error, std::nullopt, false},
      {{"-platform"}, A::Error, std::nullopt, false},
      {{"--bogus"}, A::Error, std::nullopt, false},
      {{"stray"}, A::Error, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CommandLine line = parse(c.args);
    EXPECT_EQ(line.action, c.action);
    if (c.action == A::Error) {
      EXPECT_FALSE(line.error.empty());
      continue;
    }
    EXPECT_EQ(line.ipAddress, c.ipAddress);
    EXPECT_EQ(line.connect, c.connect);
  }
  EXPECT_EQ(parse({"--saveFolder", "/tmp/x"}).saveFolder, std::optional<std::string>("/tmp/x"));
}

using guitest::ProgramRun;

// The program with no display at all: a window system it touched would fail to connect.
ProgramRun runWithoutDisplay(const std::vector<std::string>& args) {
  return guitest::runProgram(VX_APP_BINARY, args,
                             {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}},
                             std::chrono::seconds(60));
}

TEST(CommandLineTest, TheProgramAnswersWithoutADisplay) {
  const ProgramRun help = runWithoutDisplay({"--help"});
  EXPECT_EQ(help.status, 0) << help.failure << help.err;
  EXPECT_EQ(help.out.rfind("usage: vorlaxent", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  const ProgramRun version = runWithoutDisplay({"--version"});
  EXPECT_EQ(version.status, 0) << version.failure << version.err;
  EXPECT_EQ(version.out.rfind("vorlaxent ", 0), 0u) << version.out;

  const ProgramRun unknown = runWithoutDisplay({"--ipAddress", "127.0.0.1", "--frobnicate"});
  EXPECT_EQ(unknown.status, 2) << unknown.failure;
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("--frobnicate"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("usage: vorlaxent"), std::string::npos) << unknown.err;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A second start on the data folder of a program that runs says so and ends at once, without waiting for the device
// the first one holds; it touches neither the first one's temporaries (it would have swept one made before its own
// start) nor its owed log, and the running one is asked to bring its window forward.
TEST(SecondStartTest, ASecondStartSaysTheProgramRunsAndLeavesTheFirstOnesFilesAlone) {
  platform::ensureTestApplication();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const std::string root = home.path().toStdString();
  const std::string data = root + "/data/Vorlaxent/Vorlaxent", save = root + "/save";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(save);
  // What an earlier run left owed, as the first program finds it.
  const std::string owedLog = imagesWantedPath(data + "/handles.dat");
  ASSERT_EQ(ImagesWantedLog(owedLog).rewriteOwed({{"VXSTART-BODY-1", OwedPictures{SessionFileContents{{0x1001, 0x1002}, {}}, {}, {}}}}), "");
  const std::string owed = fileText(owedLog);
  const std::map<std::string, std::optional<std::string>> environment{
      {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", root + "/config"}, {"XDG_DATA_HOME", root + "/data"},
      {"HOME", root}, {"VX_WIDGET_MAP", root + "/widgets.map"}};
  const std::vector<std::string> args{"--saveFolder", save};

  guitest::StartedProgram first(VX_APP_BINARY, args, environment, root + "/first.log");
  ASSERT_EQ(first.failure(), "");
  const std::string lock = platform::SingleInstance::lockPath(data);
  ASSERT_TRUE(platform::runMainUntil([&] { return fileText(lock) == std::to_string(first.pid()) || !first.running(); },
                                     std::chrono::seconds(60)))
      << "the first program never held its folder";
  ASSERT_TRUE(first.running()) << fileText(root + "/first.log");
  // Its window up (its widget map is begun once it listens for later starts): a start before that, on a loaded
  // machine, found nobody listening yet.
  ASSERT_TRUE(platform::runMainUntil([&] { return !fileText(root + "/widgets.map").empty() || !first.running(); },
                                     std::chrono::seconds(60)))
      << "the first program never showed its window";
  // A temporary of the first program's, made once it runs: a later start that swept would take it for one an earlier
  // run left, once its own start is later than the temporary.
  const time_t made = std::time(nullptr);
  const std::string temporary = save + "/.vxtmp.IMG_0001.JPG.Ab12Cd";
  std::ofstream(temporary) << "half a picture";
  ASSERT_TRUE(platform::runMainUntil([made] { return std::time(nullptr) > made; }, std::chrono::seconds(5)));

  const auto started = std::chrono::steady_clock::now();
  const guitest::ProgramRun second = guitest::runProgram(VX_APP_BINARY, args, environment, std::chrono::seconds(60));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(second.failure, "") << "the second start did not end";
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("vorlaxent: Vorlaxent is already running (process " + std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.err;
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(std::filesystem::exists(temporary)) << "the second start swept the first one's temporary";
  EXPECT_EQ(fileText(owedLog), owed) << "the second start changed the owed log";
  EXPECT_TRUE(platform::runMainUntil(
      [&] { return fileText(root + "/first.log").find("another start of the program") != std::string::npos; },
      std::chrono::seconds(20)))
      << "the running program was not asked to come forward";
  EXPECT_TRUE(first.running()) << "the first program ended";
  first.stop(std::chrono::seconds(10));
}

}  // namespace
