#pragma once
// The pictures of the session whose image is wanted in the save folder and has not arrived yet, kept beside the
// session file ("handles.dat.wanted") so that a program that quits, or stops, with downloads still owed fetches
// them at its next start.
//
// The file is a log of lines, each an object coming in or going out of the list:
//   "+h <handle>" / "-h <handle>"      a camera object by its handle (decimal)
//   "+n <hex>"    / "-n <hex>"         a file on the device's card by its name (its bytes in hexadecimal)
// Reading plays the lines in order. A picture comes and goes once per shot, so the log is appended to without
// syncing (a line costs a write, as the session journal's do) and written whole again, atomically, now and then
// with what is still wanted. A line cut short by a crash (no line end) is left out; any other line that is not one
// of the above is skipped, so one bad line never hides the others.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/session_file.h"

// "<session file>.wanted".
std::string imagesWantedPath(const std::string& sessionFile);

// The list the bytes of a log leave, each entry once, in the order it came in.
SessionFileContents parseImagesWanted(const void* data, size_t size);
// The list the file leaves (empty when there is none or it cannot be read).
SessionFileContents readImagesWanted(const std::string& path);

class ImagesWantedLog {
 public:
  // Lines appended after which the owner should write the list whole (see needsRewrite).
  static constexpr size_t kRewriteAfterLines = 512;

  explicit ImagesWantedLog(std::string path) : mPath(std::move(path)) {}
  ~ImagesWantedLog();
  ImagesWantedLog(const ImagesWantedLog&) = delete;
  ImagesWantedLog& operator=(const ImagesWantedLog&) = delete;

  const std::string& path() const { return mPath; }
  // One line for a camera object or a card file; false when it could not be written (the log is then written whole
  // at the next rewrite).
  bool add(uint32_t handle) { return append('+', 'h', std::to_string(handle)); }
  bool remove(uint32_t handle) { return append('-', 'h', std::to_string(handle)); }
  bool add(const std::string& name) { return appendName('+', name); }
  bool remove(const std::string& name) { return appendName('-', name); }
  bool needsRewrite() const { return mLines >= kRewriteAfterLines || mFailed; }
  // The list written whole in place of the log (a temporary file, then a rename). Returns the error, or empty.
  std::string rewrite(const SessionFileContents& wanted);

 private:
  bool appendName(char sign, const std::string& name);
  bool append(char sign, char kind, const std::string& text);
  void close();

  std::string mPath;
  int mFd = -1;
  size_t mLines = 0;
  bool mFailed = false;
};
