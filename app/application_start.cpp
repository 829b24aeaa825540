/*
 * Reads the program's arguments into a CommandLine without touching the window system. Help or
 * Version ends the scan at once. The program's own options fill the address, save folder and
 * connect fields, and the window system's options are stepped over, along with their value when
 * they take one. Anything else ends the scan with Error and a reason. usageText is the text
 * printed for help and after an error.
 */
#include "app/application_start.h"

#include <cstring>
#include <set>

namespace {

// The window system's options that take a value, and those that do not (Qt's, as its application object reads
// them); single-dash as it spells them, and double-dash, which it accepts too.
const std::set<std::string>& windowSystemOptionsWithValue() {
  static const std::set<std::string> options{"platform", "platformpluginpath", "platformtheme", "plugin",
                                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "display", "geometry",
                                             "style", "stylesheet", "session", "name", "title", "visual"};
  return options;
}

const std::set<std::string>& windowSystemFlags() {
  static const std::set<std::string> flags{"reverse", "nograb", "dograb", "sync", "widgetcount", "graphicssystem"};
  return flags;
}

}  // namespace

std::string usageText() {
  return "usage: vorlaxent [--ipAddress ADDRESS[:PORT]] [--saveFolder FOLDER] [--connect]\n"
         "                 [--help] [--version]\n"
         "Controls a camera through the Vorlaxent device.\n"
         "  --ipAddress ADDRESS  use the Vorlaxent device at ADDRESS, on PORT when given\n"
         "                       (default 8382); kept in the settings; an empty ADDRESS\n"
         "                       has the program find the device again\n"
         "  --saveFolder FOLDER  save pictures in FOLDER unless a save folder has been\n"
         "                       chosen before\n"
         "  --connect            press Connect once the connection window shows\n"
         "  --help               show this text\n"
         "  --version            show the version and the license\n"
         "The window system's own options (-platform NAME, -display NAME, ...) are\n"
         "passed on to it.\n";
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Sets Error and the reason, then returns a copy of line, so fields read before the failure are
  // kept in it.
  const auto fail = [&line](std::string why) {
    line.action = CommandLine::Action::Error;
    line.error = std::move(why);
    return line;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    // Returns before later arguments are looked at, so "--help --bogus" gives Help, not Error.
    if (arg == "--help" || arg == "-h") return line.action = CommandLine::Action::Help, line;
    if (arg == "--version") return line.action = CommandLine::Action::Version, line;
    if (arg == "--connect") {
      line.connect = true;
      continue;
    }
    if (arg == "--ipAddress") {
      if (i + 1 >= argc) return fail("--ipAddress needs the device's address");
      // Taken as given, even empty or dash-led; trimming happens where the address is stored.
      line.ipAddress = argv[++i];
      continue;
    }
    if (arg.rfind("--ipAddress=", 0) == 0) {
      line.ipAddress = arg.substr(std::strlen("--ipAddress="));
      continue;
    }
    if (arg == "--saveFolder") {
      // Unlike the address, an empty folder is refused here.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return fail("--saveFolder needs a folder");
      line.saveFolder = argv[++i];
      continue;
    }
    // Strips two dashes or one, so "--style" and "-style" both become "style"; "stray" becomes "",
    // which matches neither set and so fails below.
    const std::string bare = arg.rfind("--", 0) == 0 ? arg.substr(2) : arg.rfind('-', 0) == 0 ? arg.substr(1) : "";
    if (windowSystemFlags().count(bare)) continue;
    if (windowSystemOptionsWithValue().count(bare)) {
      if (i + 1 >= argc) return fail(arg + " needs a value");
      // Skips the value unread: "-platform --connect" takes "--connect" as the platform's name.
      ++i;
      continue;
    }
    return fail(bare.empty() ? "unexpected argument " + arg : "unknown option " + arg);
  }
  return line;
}

const std::vector<std::string>& requiredApplicationFonts() {
  static const std::vector<std::string> fonts{"ArialMT", "Arial-BoldMT"};
  return fonts;
}
