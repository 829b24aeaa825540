#pragma once
// The card ledger on disk ("<session file>.cards"), beside the owed log, so that what the program saw on each card
// outlives reconnects, other bodies, restarts and crashes. A file of lines, each applied in order:
//   "c <camera> <current> <open> <gap> <endedAt> <lastSeenAt> <offset>"  a camera's state: the card in it (0 none),
//        its tether open (1) or not (0), how the last one ended (n, c, u), when, the last news of it, and its clock's
//        offset from the computer's in seconds ("-": not known)
//   "d <camera> <card> <confirmedAt>"                                     a card of it, and when a look last found it
//   "k <camera> <card> <key>"                                             a picture the card holds
//   "i <camera> <card> <key> <size> <date> <mark> <name>"                the same with what identifies it
//   "r <camera> <card> <key>"                                             the card holds no such picture any more
//   "f <camera> <card>"                                                   the card is forgotten
//   "j <camera> <key> <size> <date> <mark> <name> [<card>]"              a picture shown since the last look (from
//                                                                         that card, where a look had told it)
//   "e <camera>"                                                          no picture shown since the last look
//   "x <camera> <key>"                                                    a picture deleted (from the card in it)
//   "a <camera> <seconds>"                                                its tether is alive at that moment
//   "b <camera>"                                                          its card was listed as its tether ended
//                                                                         cleanly (after its state line, which lets
//                                                                         an earlier such listing go)
//   "h <camera> <key>"                                                    a picture that listing held
// A camera is its serial number in hexadecimal ("-": none told); a key "#<handle>" or "@<name in hexadecimal>"; a
// name in hexadecimal ("-": none); times are seconds since the epoch. The file is appended to as things change (what
// a look changed, a picture shown, a tether that opens or ends, every few seconds a tether's sign of life) and
// written whole only once what was appended outgrows a share of it; a line cut short by a crash (no line end) is
// left out, and any line that is not one of the above is skipped, so that one bad line never hides the others.
// Files written before the lines "r", "f", "e", "a", "b" and "h" existed read as they did.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "session/append_log.h"
#include "session/card_ledger.h"

// "<session file>.cards".
std::string cardLedgerPath(const std::string& sessionFile);

// What the bytes of a ledger file hold, by camera (`skipped`: how many lines were none of the ledger's).
std::map<std::string, CardLedger::Camera> parseCardLedger(const void* data, size_t size, size_t* skipped = nullptr);
// The same for the file, however large, with what the reading met.
struct CardLedgerRead {
  std::map<std::string, CardLedger::Camera> cameras;
  size_t bytes = 0;
  size_t skippedLines = 0;  // lines that were none of the ledger's (damage)
  bool unreadable = false;  // the file is there and could not be read (or not to its end)
};
CardLedgerRead readCardLedgerFile(const std::string& path);
std::map<std::string, CardLedger::Camera> readCardLedger(const std::string& path);
// The whole ledger as the file holds it.
std::string formatCardLedger(const CardLedger& ledger);
// What changed on a camera's cards from `before` to `after`, as lines that bring the one to the other. With
// `afterIsPart`, `after` holds some of the cards only (a look's part of one card): the others are left as they are.
std::string formatCardChanges(const std::string& camera, const std::map<uint64_t, CardLedger::Card>& before,
                              const std::map<uint64_t, CardLedger::Card>& after, bool afterIsPart = false);
// A camera's state line, and with `withJoined` the pictures shown since its last look in place of those the file held.
std::string formatCameraState(const std::string& camera, const CardLedger::Camera& c, bool withJoined);
// The tethers of these cameras alive at `now`.
std::string formatAlive(const std::vector<std::string>& cameras, int64_t now);
std::string formatForgotten(const std::vector<std::pair<std::string, uint64_t>>& cards);
// A picture the card no longer holds.
std::string formatLetGo(const std::string& camera, uint64_t card, const CardLedger::Key& key);

class CardLedgerFile {
 public:
  // The ledger is written whole once what was appended since passes a share of what was written whole (1/2 of it),
  // and never for less than this.
  static constexpr size_t kCompactShare = 2;
  static constexpr size_t kCompactFloorBytes = 64 * 1024;

  explicit CardLedgerFile(std::string path) : mLog(std::move(path)) {}
  const std::string& path() const { return mLog.path(); }

  // Lines formatted above, in one write; false when they were not written (the next rewrite replaces the file).
  bool note(const std::string& lines);
  // One line each; false when it was not written (the next rewrite replaces the file).
  bool noteCamera(const std::string& camera, const CardLedger::Camera& state);
  bool noteJoined(const std::string& camera, const CardLedger::Key& key, const OwedIdentity& identity);
  bool noteDeleted(const std::string& camera, const CardLedger::Key& key);
  bool needsRewrite() const;
  // What was appended so far reaches the disk (a power cut keeps it): synced on a handle of its own, outside the
  // caller's lock.
  int duplicateHandle() const { return mLog.duplicateHandle(); }
  // The file read held what this program cannot take as it is (damage, a size past any ledger's): written whole at
  // the next chance.
  void compactSoon() { mCompactSoon = true; }
  // The ledger written whole. Returns the error, or empty.
  std::string rewrite(const CardLedger& ledger);

 private:
  AppendLog mLog;
  bool mCompactSoon = false;
};
