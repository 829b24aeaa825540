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
// What tells the owed picture from another that takes its handle or name later (a card swapped, the numbering begun
// again) follows in a line of its own, written with the entry's line in one write:
//   "=h <handle> <camera> <size> <date> <mark> <name> [<card>]" / "=n <hex> <camera> <size> <date> <mark> - [<card>]"
// the camera's serial number in hexadecimal or "-" for none, then the picture's size, capture date and first bytes'
// mark in decimal (0: not known), a camera object's file name in hexadecimal ("-": not known) and, where it is known,
// the card that holds it (the card ledger's number, decimal). It stands for the
// entry while it is in the list; an entry without one (an earlier version's log, or a mark learnt only later) is of
// unknown identity. Earlier versions skip these lines and read the entries as before.
// Reading plays the lines in order. A picture comes and goes once per shot, so the log is appended to without
// syncing (a line costs a write, as the session journal's do) and written whole again, atomically, now and then
// with what is still wanted. A line cut short by a crash (no line end) is left out; any other line that is not one
// of the above is skipped, so one bad line never hides the others.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "session/append_log.h"
#include "session/session_file.h"

// "<session file>.wanted".
std::string imagesWantedPath(const std::string& sessionFile);

// What tells an owed picture from another under its handle or name: its file name (a camera object's; a card
// file's is its entry), size, capture date and first bytes' mark, each 0 or empty where not known.
struct OwedIdentity {
  std::string name;
  uint32_t size = 0;
  uint64_t captureDate = 0;
  uint32_t mark = 0;
  // The card that holds it, as the card ledger numbers its cards (0: not known). Another card's picture under its
  // handle or name is never it, and it is looked for only once its card is back.
  uint64_t card = 0;

  bool operator==(const OwedIdentity&) const = default;
};

// What one camera owes: the entries in the order they came in, and the identity of those the log recorded it for.
struct OwedPictures : SessionFileContents {
  std::map<uint32_t, OwedIdentity> handleIdentities;
  std::map<std::string, OwedIdentity> nameIdentities;

  bool operator==(const OwedPictures&) const = default;
};

// What is owed, by the serial number of the camera that owes it ("": no camera in particular).
using OwedByCamera = std::map<std::string, OwedPictures>;

// What the bytes of a log leave owed, by camera, each entry once per camera, in the order it came in.
OwedByCamera parseOwedByCamera(const void* data, size_t size);
// The same for the file (empty when there is none or it cannot be read).
OwedByCamera readOwedByCamera(const std::string& path);
// Everything owed, whichever camera owes it (an entry owed by two cameras once).
SessionFileContents parseImagesWanted(const void* data, size_t size);
SessionFileContents readImagesWanted(const std::string& path);

// Owed pictures whose card is not in their camera now ("<session file>.waiting"): each waits, counted, for that card
// to come back, known by what its pictures are, and leaves only when it lands or the user forgets it. One line per
// picture, as the log's identity lines ("=h <handle> <camera> <size> <date> <mark> <name>", "=n <hex> <camera> <size>
// <date> <mark> -"); several may share a handle or a name (two cards' pictures of one name). The file is small and
// written whole each time (a temporary file, then a rename).
struct OwedWaiting {
  std::string camera;     // the serial number of the camera that owes it ("": none in particular)
  bool byName = false;    // a file on the device's card, known by its name
  uint32_t handle = 0;    // a camera object's handle
  std::string fileName;   // a card file's name
  OwedIdentity identity;  // its file name (a camera object's), size, capture date, first bytes' mark

  bool operator==(const OwedWaiting&) const = default;
};

// "<session file>.waiting".
std::string owedWaitingPath(const std::string& sessionFile);
// The pictures a waiting file's bytes name, in order; a line that is not one is skipped.
std::vector<OwedWaiting> parseOwedWaiting(const void* data, size_t size);
// The same for the file (none when there is none or it cannot be read).
std::vector<OwedWaiting> readOwedWaiting(const std::string& path);
// The file written whole with these pictures (removed when there are none). Returns the error, or empty.
std::string writeOwedWaiting(const std::string& path, const std::vector<OwedWaiting>& waiting);

class ImagesWantedLog {
 public:
  // Lines appended after which the owner should write the list whole (see needsRewrite).
  static constexpr size_t kRewriteAfterLines = 512;

  explicit ImagesWantedLog(std::string path) : mLog(std::move(path)) {}
  ImagesWantedLog(const ImagesWantedLog&) = delete;
  ImagesWantedLog& operator=(const ImagesWantedLog&) = delete;

  const std::string& path() const { return mLog.path(); }
  // One line for a camera object or a card file, owed by the camera of that serial number ("": none in
  // particular); false when it could not be written (the log is then written whole at the next rewrite).
  bool add(uint32_t handle, const std::string& camera = {}) { return append('+', 'h', std::to_string(handle), camera); }
  bool remove(uint32_t handle, const std::string& camera = {}) {
    return append('-', 'h', std::to_string(handle), camera);
  }
  bool add(const std::string& name, const std::string& camera = {}) { return appendName('+', name, camera); }
  bool remove(const std::string& name, const std::string& camera = {}) { return appendName('-', name, camera); }
  // The same with what identifies the picture, in one write.
  bool add(uint32_t handle, const std::string& camera, const OwedIdentity& identity);
  bool add(const std::string& name, const std::string& camera, const OwedIdentity& identity);
  // What identifies an entry in the list (its mark learnt after it came in).
  bool identify(uint32_t handle, const std::string& camera, const OwedIdentity& identity);
  bool identify(const std::string& name, const std::string& camera, const OwedIdentity& identity);
  bool needsRewrite() const { return mLog.linesSinceRewrite() >= kRewriteAfterLines || mLog.failed(); }
  // The list written whole in place of the log (a temporary file, then a rename). Returns the error, or empty.
  std::string rewriteOwed(const OwedByCamera& wanted);
  // The same for what no camera in particular owes.
  std::string rewrite(const SessionFileContents& wanted) {
    return rewriteOwed(OwedByCamera{{std::string(), OwedPictures{wanted, {}, {}}}});
  }
  // The system's error number of the last write that failed (0: none since the last rewrite that succeeded).
  int lastError() const { return mLog.lastError(); }

 private:
  bool appendName(char sign, const std::string& name, const std::string& camera);
  bool append(char sign, char kind, const std::string& text, const std::string& camera);
  // The lines, whole, in one write.
  bool appendLines(const std::string& lines);

  AppendLog mLog;
};
