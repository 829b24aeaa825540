#pragma once
// Every test program runs in folders of its own. CTest runs several test programs, and several shards of one
// program, at the same time; whatever a test keeps on disk (the settings, the documents folder with its session
// file and owed log, the data folder's lock, the cache, temporary files) must never be seen by another process.
// Before anything reads them, TMPDIR is pointed at a fresh folder made under the temporary folder the program was
// given, and XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME at subfolders of it; the folder is removed when the
// program exits. Programs a test starts inherit them.
#include <string>

namespace vx_testing {

// Once, at the start of main. Returns the private folder, or an empty string (with the reason on the standard
// error) when it could not be made: the program must not run its tests then, as they would share another's.
std::string usePrivateFolders();

}  // namespace vx_testing
