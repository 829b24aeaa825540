#pragma once
// A file of lines that grows by appends and is now and then written whole again: the owed-images log and the card
// ledger keep what changes picture by picture so. An append is one write without syncing (a line costs a write); a
// line an earlier run left cut short is taken off before the first append of this one; the whole file is written
// atomically (a temporary file, then a rename). Every failure is reported to the caller, and a failed append asks
// for the next rewrite, which replaces whatever it left.
#include <cstddef>
#include <string>

class AppendLog {
 public:
  explicit AppendLog(std::string path) : mPath(std::move(path)) {}
  ~AppendLog() { close(); }
  AppendLog(const AppendLog&) = delete;
  AppendLog& operator=(const AppendLog&) = delete;

  const std::string& path() const { return mPath; }
  // The lines, whole, in one write; false when they were not all written.
  bool appendLines(const std::string& lines);
  // The file written whole with these bytes in place of what it held. Returns the error, or empty.
  std::string rewrite(const std::string& bytes);
  // Appends since the last rewrite, and whether one of them failed (the file needs writing whole).
  size_t linesSinceRewrite() const { return mLines; }
  // Bytes appended since the file was last written whole, and how large it was then (before this run's first
  // rewrite: as this run found it at its first append).
  size_t bytesSinceRewrite() const { return mBytes; }
  size_t bytesAtRewrite() const { return mBaseBytes; }
  bool failed() const { return mFailed; }
  // A second handle of the open file (-1: none open), for a sync made without the owner's lock; the caller closes it.
  int duplicateHandle() const;
  // The system's error number of the last write that failed (0: none since the last rewrite that succeeded).
  int lastError() const { return mError; }

 private:
  void close();

  std::string mPath;
  int mFd = -1;
  size_t mLines = 0;
  size_t mBytes = 0;
  size_t mBaseBytes = 0;
  bool mFailed = false;
  int mError = 0;
};
