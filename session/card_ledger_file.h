#pragma once
// The card ledger on disk ("<session file>.cards"), beside the owed log, so that what the program saw on each card
// outlives reconnects, other bodies and restarts. A file of lines, each applied in order:
//   "c <camera> <current> <open> <gap> <endedAt> <lastSeenAt> <offset>"  a camera's state: the card in it (0 none),
//        its tether open (1) or not (0), how the last one ended (n, c, u), when, the last news of it, and its clock's
//        offset from the computer's in seconds ("-": not known)
//   "d <camera> <card> <confirmedAt>"                                     a card of it, and when a look last found it
//   "k <camera> <card> <key>"                                             a picture the card holds
//   "i <camera> <card> <key> <size> <date> <mark> <name>"                the same with what identifies it
//   "j <camera> <key> <size> <date> <mark> <name> [<card>]"              a picture shown since the last look (from
//                                                                         that card, where a look had told it)
//   "x <camera> <key>"                                                    a picture deleted (from the card in it)
// A camera is its serial number in hexadecimal ("-": none told); a key "#<handle>" or "@<name in hexadecimal>"; a
// name in hexadecimal ("-": none); times are seconds since the epoch. The file is written whole after a look and
// appended to in between (one line per picture shown, per tether that opens or ends); a line cut short by a crash
// (no line end) is left out, and any line that is not one of the above is skipped, so that one bad line never
// hides the others.
#include <cstddef>
#include <map>
#include <string>

#include "session/append_log.h"
#include "session/card_ledger.h"

// "<session file>.cards".
std::string cardLedgerPath(const std::string& sessionFile);

// What the bytes of a ledger file hold, by camera.
std::map<std::string, CardLedger::Camera> parseCardLedger(const void* data, size_t size);
// The same for the file (empty when there is none or it cannot be read).
std::map<std::string, CardLedger::Camera> readCardLedger(const std::string& path);
// The whole ledger as the file holds it.
std::string formatCardLedger(const CardLedger& ledger);

class CardLedgerFile {
 public:
  // Appends after which the owner should write the ledger whole.
  static constexpr size_t kRewriteAfterLines = 512;

  explicit CardLedgerFile(std::string path) : mLog(std::move(path)) {}
  const std::string& path() const { return mLog.path(); }

  // One line each; false when it was not written (the next rewrite replaces the file).
  bool noteCamera(const std::string& camera, const CardLedger::Camera& state);
  bool noteJoined(const std::string& camera, const CardLedger::Key& key, const OwedIdentity& identity);
  bool noteDeleted(const std::string& camera, const CardLedger::Key& key);
  bool needsRewrite() const { return mLog.linesSinceRewrite() >= kRewriteAfterLines || mLog.failed(); }
  // The ledger written whole. Returns the error, or empty.
  std::string rewrite(const CardLedger& ledger) { return mLog.rewrite(formatCardLedger(ledger)); }

 private:
  AppendLog mLog;
};
