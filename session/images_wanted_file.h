#pragma once
// The pictures of the session whose image is wanted in the save folder and has not arrived yet, kept beside the
// session file ("handles.dat.wanted") so that a program that quits, or stops, with downloads still owed fetches
// them at its next start.
//
// The file is a log of lines, each an object coming in or going out of the list:
//   "+h <handle>" / "-h <handle>"      a camera object by its handle (decimal)
//   "+n <hex>"    / "-n <hex>"         a file on the device's card by its name (its bytes in hexadecimal)
// each followed, for a camera that tells its serial number, by a blank and that number in hexadecimal: what is owed
// belongs to its camera, and waits through other cameras' sessions for it. A line without one (a camera without a
// serial number, or a log an earlier run wrote) belongs to no camera in particular.
// Reading plays the lines in order. A picture comes and goes once per shot, so the log is appended to without
// syncing (a line costs a write, as the session journal's do) and written whole again, atomically, now and then
// with what is still wanted. A line cut short by a crash (no line end) is left out; any other line that is not one
// of the above is skipped, so one bad line never hides the others.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "session/session_file.h"

// "<session file>.wanted".
std::string imagesWantedPath(const std::string& sessionFile);

// What is owed, by the serial number of the camera that owes it ("": no camera in particular).
using OwedByCamera = std::map<std::string, SessionFileContents>;

// What the bytes of a log leave owed, by camera, each entry once per camera, in the order it came in.
OwedByCamera parseOwedByCamera(const void* data, size_t size);
// The same for the file (empty when there is none or it cannot be read).
OwedByCamera readOwedByCamera(const std::string& path);
// Everything owed, whichever camera owes it (an entry owed by two cameras once).
SessionFileContents parseImagesWanted(const void* data, size_t size);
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
  // One line for a camera object or a card file, owed by the camera of that serial number ("": none in
  // particular); false when it could not be written (the log is then written whole at the next rewrite).
  bool add(uint32_t handle, const std::string& camera = {}) { return append('+', 'h', std::to_string(handle), camera); }
  bool remove(uint32_t handle, const std::string& camera = {}) {
    return append('-', 'h', std::to_string(handle), camera);
  }
  bool add(const std::string& name, const std::string& camera = {}) { return appendName('+', name, camera); }
  bool remove(const std::string& name, const std::string& camera = {}) { return appendName('-', name, camera); }
  bool needsRewrite() const { return mLines >= kRewriteAfterLines || mFailed; }
  // The list written whole in place of the log (a temporary file, then a rename). Returns the error, or empty.
  std::string rewriteOwed(const OwedByCamera& wanted);
  // The same for what no camera in particular owes.
  std::string rewrite(const SessionFileContents& wanted) { return rewriteOwed(OwedByCamera{{std::string(), wanted}}); }
  // The system's error number of the last write that failed (0: none since the last rewrite that succeeded).
  int lastError() const { return mError; }

 private:
  bool appendName(char sign, const std::string& name, const std::string& camera);
  bool append(char sign, char kind, const std::string& text, const std::string& camera);
  void close();

  std::string mPath;
  int mFd = -1;
  size_t mLines = 0;
  bool mFailed = false;
  int mError = 0;
};
