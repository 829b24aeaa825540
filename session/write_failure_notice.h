#pragma once
// Pictures not saved because their folder did not take the write (a full disk, a folder that cannot be written, a
// removable drive pulled), told to the user without waiting: which folder, the system's reason, and what happens to
// the pictures not saved: fetched once the folder takes files again, for a cause that clears by waiting; left on the
// camera's card for one that does not (a name the folder cannot take).
//
// Once per cause: a full disk fails every picture of a burst, and each try again of them, and says so once. A cause
// (the folder and the kind of reason) is said again only after a file was written into that folder. A notice waits
// its turn behind the messages before it, and one let go unread (the application ended) leaves its cause to be said
// again. Any thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/object_cache.h"

// The kind of reason a write failed, as the user reads it: a cause is a folder and one of these.
enum class WriteFailureCause {
  Full,         // the disk (or the user's quota) is full
  NotWritable,  // the folder, or its drive, takes no writes
  Gone,         // the folder is not there, or its drive was pulled (a mount above it holds it now)
  UnsafeName,   // the picture's name cannot be a file name there
  NoFreeName,   // every free name of the picture's is taken
  NameTooLong,  // the name is longer than the folder's file system takes
  Failing,      // the system's own reason (an input/output error, ...)
};
WriteFailureCause writeFailureCause(int error);
// Whether the cause is the folder's state, which changes by itself (room made, a drive plugged back): then the
// pictures are asked for again once it can take them. A name's fault stays until something else changes.
bool writeFailureClearsByWaiting(WriteFailureCause cause);

// "the disk is full", "the folder cannot be written", "the folder is no longer there", its drive not connected (what
// stands there is the folder it was mounted on, and what to do), or the system's own text.
std::string writeFailureReason(int error);
// The message for a failure; `files` (may be empty) names the pictures not saved.
std::string writeFailureMessage(const ObjCacheWriteFailure& failure, const std::vector<std::string>& files = {});
// The pictures a message names: the first ten, joined, and how many more ("a, b, c and 4 more").
std::string picturesNamed(const std::vector<std::string>& files);
// The mark of a write about to begin (a picture's download), for sayWriteFailure.
uint64_t writeBegins();
// A failure reported for a write begun now (no mark taken).
inline constexpr uint64_t kWriteBegunNow = UINT64_MAX;
// Says the failure unless its cause was said and nothing was written into its folder since, or unless its folder
// took a file after the failed write began (`begun`, from writeBegins): that file shows it takes files again, and a
// try refused just before, reporting just after, has nothing new to say (it is fetched again in its turn). True
// when said now.
bool sayWriteFailure(const ObjCacheWriteFailure& failure, uint64_t begun = kWriteBegunNow);
// Says the failure with the pictures it left unsaved, said before or not: the answer to a download the user asked
// for.
void sayWriteFailureOfFiles(const ObjCacheWriteFailure& failure, const std::vector<std::string>& files);
// The files of one batch the user asked for (the card browser's download) that were not saved, gathered by cause
// and said at the batch's end: one message per cause, naming its files, however many of them failed. Not shared
// between threads.
class FilesNotSaved {
 public:
  void add(const ObjCacheWriteFailure& failure, const std::string& file);
  bool empty() const { return causes_.empty(); }
  // Each cause with its files (sayWriteFailureOfFiles), in the order the causes first came.
  void say() const;

 private:
  std::vector<std::pair<ObjCacheWriteFailure, std::vector<std::string>>> causes_;
};
// A file was written at `path`: a failure of its folder is said again.
void noteFileWritten(const std::string& path);
// A file was written into `folder` (the cache folder's record files and thumbnails): its failures are said again.
void noteFolderTookFile(const std::string& folder);
// The log of the pictures owed (in `folder`) could not be written (`error`): they are still tried while the
// program runs, but a quit before they land leaves them unfetched. Told to the user as a warning; the caller says it
// once per failure.
void sayOwedNotNoted(const std::string& folder, int error);
// Forgets what was said (a new session controller state, tests).
void forgetWriteFailuresSaid();
