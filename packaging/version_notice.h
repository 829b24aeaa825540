#pragma once
// What both installed programs answer to --version, in the form GNU programs give it: the program's name and version,
// then who holds the copyright and the license it is under (COPYING holds the license's text).
#include <string>

inline std::string versionNotice(const std::string& program, const std::string& version) {
  return program + " " + version +
         "\n"
         "Copyright (C) 2026 the Vorlaxent developers\n"
         "License GPL-3.0-or-later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}
