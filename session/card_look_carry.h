#pragma once
// What a look at a body's card read before it was cut short, carried to the next look at that body.
//
// A look at a card the ledger never met reads its pictures newest first until it reaches what is older than this run
// (card_ledger.h). Over a link that drops every few dozen exchanges such a look may be cut before it gets there, again
// and again: each session's look started over, read what the last one had read, grew with every picture taken
// meanwhile, and the card was never told. A look that does not finish leaves what it read here, and the next look at
// the body reads on from there. Handles and names begin again on another card, so what is carried is taken only
// where a fresh read of the newest of it still finds that very picture (a card is told by what its pictures are).
//
// Thread-safe: one leaf mutex, held for no read.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "session/card_ledger.h"

class CardLookCarry {
 public:
  // A look's reads: by key, and whether the first bytes' mark was read, what the device answered.
  using Reads = std::map<std::pair<CardLedger::Key, bool>, std::pair<CardLedger::ReadResult, PtpObjectInfoStruct>>;

  // The reads carried for `camera` of pictures the card still lists, where a fresh read through `device` of the newest
  // of them tells the same picture (that read among them); else none, and what was carried is forgotten, unless the
  // fresh read failed (the link went: the next look tries again).
  Reads take(const std::string& camera, const std::vector<CardLedger::Key>& listing, const CardLedger::Reader& device);
  // A look that did not finish leaves what it read for the next look at the body.
  void leave(const std::string& camera, Reads reads);
  // A look that finished: nothing carried (a new program run, tests too).
  void clear();

  // A reader that reads each picture once into `reads`, however often a look judges it: what a read with the mark
  // told serves one without it too. What `device` answered, a failure aside, is kept there.
  static CardLedger::Reader readingOnce(Reads& reads, CardLedger::Reader device);

 private:
  std::mutex mMutex;  // leaf
  std::string mCamera;
  Reads mReads;
};
