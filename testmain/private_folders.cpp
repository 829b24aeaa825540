#include "testmain/private_folders.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vx_testing {
namespace {

// The folder to remove at exit; set once, before the handler can run.
std::string g_privateFolder;

void removePrivateFolder() {
  std::error_code ignored;  // a file a thread still writes at exit is no reason to fail the program
  std::filesystem::remove_all(g_privateFolder, ignored);
}

}  // namespace

std::string usePrivateFolders() {
  const char* given = std::getenv("TMPDIR");
  std::string folder = (given != nullptr && *given != '\0') ? given : "/tmp";
  folder += "/vx-test-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "No private folder for this test program (%s): %s\n", folder.c_str(), std::strerror(errno));
    return {};
  }
  g_privateFolder = folder;
  // Registered before anything else of the program's is: it runs after the exit handlers and static destructors
  // of all that comes later (a settings file written at exit included).
  std::atexit(removePrivateFolder);

  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const std::string path = folder + "/" + variable;
    if (::mkdir(path.c_str(), 0700) != 0) {
      std::fprintf(stderr, "No private folder %s: %s\n", path.c_str(), std::strerror(errno));
      return {};
    }
    ::setenv(variable, path.c_str(), 1);
  }
  ::setenv("TMPDIR", folder.c_str(), 1);
  return folder;
}

}  // namespace vx_testing
