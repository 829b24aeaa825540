// Test programs that run at once share no folder: each gets its own settings, data, cache and temporary folders,
// under the temporary folder it was given, and leaves nothing behind. Shown on the test program of testmain's own
// tests, run twice from one environment as CTest runs two shards of a program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "testmain/test_program_run.h"

namespace {

const char* const kFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"};

// The "NAME=value" lines of the folder variables that a run printed.
std::map<std::string, std::string> foldersPrinted(const std::string& output) {
  std::map<std::string, std::string> folders;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    for (const char* variable : kFolderVariables)
      if (line.rfind(std::string(variable) + "=", 0) == 0) folders[variable] = line.substr(line.find('=') + 1);
  return folders;
}

TEST(PrivateFoldersTest, TwoProgramsStartedAlikeKeepTheirFilesApartUnderTheGivenTemporaryFolderAndLeaveNothing) {
  char tmpl[] = "/tmp/vx_private_folders_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path given = tmpl;
  const std::filesystem::path shared = given / "shared";
  std::filesystem::create_directory(shared);
  // What CTest hands every shard of a program alike: one temporary folder and one set of XDG folders.
  const std::vector<std::string> environment = {
      "TMPDIR=" + given.string(), "XDG_CONFIG_HOME=" + shared.string(), "XDG_DATA_HOME=" + shared.string(),
      "XDG_CACHE_HOME=" + shared.string()};

  std::set<std::string> seen;
  for (int run = 0; run < 2; ++run) {
    const vx_testing::TestProgramRun ran = vx_testing::runTestProgram("OnPurpose.KeepsFilesInItsFolders", environment);
    ASSERT_EQ(ran.failure, "");
    ASSERT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0) << ran.output;
    const std::map<std::string, std::string> folders = foldersPrinted(ran.output);
    ASSERT_EQ(folders.size(), std::size(kFolderVariables)) << ran.output;
    for (const auto& [variable, folder] : folders) {
      EXPECT_TRUE(seen.insert(folder).second) << variable << " " << folder << " is another's\n" << ran.output;
      const std::filesystem::path path = folder;
      EXPECT_EQ(path.is_absolute() ? path.string().rfind(given.string() + "/", 0) : std::string::npos, 0u)
          << variable << " " << folder << " is not under the given " << given;
      EXPECT_FALSE(std::filesystem::exists(path)) << variable << " " << folder << " was left behind";
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(shared)) << "a program wrote into the folders it was given";
  std::error_code ignored;
  std::filesystem::remove(shared, ignored);
  EXPECT_TRUE(std::filesystem::is_empty(given)) << "a program left something in the temporary folder";
  std::filesystem::remove_all(given, ignored);
}

}  // namespace
