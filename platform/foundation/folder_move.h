#pragma once
// Moves a folder with everything in it to another place, losing nothing on the way: used for a folder the program
// keeps somewhere else now than it used to.
#include <string>

namespace platform {

struct FolderMove {
  // `from` is gone and everything it held is in `to` (also when there was nothing to move).
  bool complete = false;
  // Something was moved (false when `from` did not exist).
  bool moved = false;
  // Why the move stopped (complete false): `from` is then as it was, every file in it whole.
  std::string error;
};

// Moves the folder `from` to `to` (its parent made when missing). Renamed when `to` does not exist or is an empty
// folder on the same file system. Otherwise (another file system, or `to` holds files already) every file of
// `from` is put into `to` as a whole (a hard link, or else a copy that is read back and compared, with its times
// and permissions), the same relative path; where `to` holds a file of that path already, the one modified last
// stays (the same bytes either way: nothing to do). Only once every file is in place is `from` removed: a move that
// stops on the way leaves `from` untouched, and what was already put into `to` whole.
// `copyOnly` copies even where a hard link would do, as between two file systems.
FolderMove moveFolder(const std::string& from, const std::string& to, bool copyOnly = false);

}  // namespace platform
