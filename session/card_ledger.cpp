#include "session/card_ledger.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/store/image_files.h"
#include "session/object_record_values.h"
#include "session/owed_records.h"

namespace {

bool isNameKey(const CardLedger::Key& key) { return !key.empty() && key[0] == '@'; }

}  // namespace

CardLedger::Key CardLedger::keyOf(const PtpObjectInfoStruct& record) {
  if (record.objectId != kObjectIdByName) return "#" + std::to_string(record.objectId);
  return "@" + object_record::fileNameOf(record);
}

PtpObjectInfoStruct CardLedger::recordOf(const Key& key) {
  PtpObjectInfoStruct record{};
  if (isNameKey(key)) {
    record.objectId = kObjectIdByName;
    const size_t n = std::min(key.size() - 1, sizeof record.fileName - 1);
    std::memcpy(record.fileName, key.data() + 1, n);
    record.fileNameLength = static_cast<uint16_t>(n + 1);
    record.objectFormat = fileFormatForName(record.fileName);
    return record;
  }
  uint64_t handle = 0;
  for (size_t i = 1; i < key.size() && std::isdigit(static_cast<unsigned char>(key[i])) && handle <= UINT32_MAX; ++i)
    handle = handle * 10 + static_cast<uint64_t>(key[i] - '0');
  record.objectId = handle <= UINT32_MAX ? static_cast<uint32_t>(handle) : 0;
  return record;
}

OwedIdentity CardLedger::identityOf(const PtpObjectInfoStruct& record) {
  // A card file's name is its key; a camera object's is what its record told.
  return owed_records::owedIdentityOf(record);
}

std::optional<bool> CardLedger::samePicture(const OwedIdentity& a, const OwedIdentity& b) {
  if (!a.name.empty() && !b.name.empty() &&
      (a.name.size() != b.name.size() || strncasecmp(a.name.c_str(), b.name.c_str(), a.name.size()) != 0))
    return false;
  if (a.size != 0 && b.size != 0 && a.size != b.size) return false;
  const bool dates = a.captureDate != 0 && b.captureDate != 0;
  const bool marks = a.mark != 0 && b.mark != 0;
  if (dates && a.captureDate != b.captureDate) return false;
  if (marks && a.mark != b.mark) return false;
  if (!dates && !marks) return std::nullopt;
  return true;
}

// --- the tether ---

CardLedger::Camera& CardLedger::cameraFor(const std::string& camera) { return mCameras[camera]; }

void CardLedger::noteSessionOpen(const std::string& camera, int64_t now) {
  Camera& c = cameraFor(camera);
  c.open = true;
  c.lastSeenAt = now;
}

void CardLedger::noteTetherEnd(const std::string& camera, bool clean, int64_t now) {
  auto it = mCameras.find(camera);
  if (it == mCameras.end() || !it->second.open) return;
  Camera& c = it->second;
  c.open = false;
  c.lastSeenAt = now;
  c.heldAtEnd.reset();  // a listing of an earlier end tells nothing of this one
  // A clean end while an earlier unclean one is not looked past yet keeps that one: pictures of its gap may still be
  // the earlier run's.
  if (c.gap == TetherEnd::Unclean && clean) return;
  c.gap = clean ? TetherEnd::Clean : TetherEnd::Unclean;
  c.endedAt = now;
}

void CardLedger::noteRunEnd(const std::string& connected, int64_t now) {
  for (auto& [camera, c] : mCameras)
    if (c.open) noteTetherEnd(camera, camera == connected, now);
}

bool CardLedger::noteHeldAtEnd(const std::string& camera, int64_t endedAt, std::set<Key> listing) {
  auto it = mCameras.find(camera);
  if (it == mCameras.end() || it->second.open || it->second.gap != TetherEnd::Clean || it->second.endedAt != endedAt)
    return false;
  it->second.heldAtEnd = std::move(listing);
  return true;
}

void CardLedger::noteClockOffset(const std::string& camera, int64_t offset) { cameraFor(camera).clockOffset = offset; }

std::vector<std::string> CardLedger::noteAlive(int64_t now) {
  std::vector<std::string> open;
  for (auto& [camera, c] : mCameras) {
    if (!c.open) continue;
    c.lastSeenAt = std::max(c.lastSeenAt, now);
    open.push_back(camera);
  }
  return open;
}

std::vector<std::pair<std::string, uint64_t>> CardLedger::forgetOldCards(
    int64_t now, const std::function<bool(const std::string& camera, uint64_t card)>& owes) {
  struct Candidate {
    int64_t confirmedAt;
    uint64_t id;
    std::string camera;
  };
  std::vector<Candidate> candidates;
  size_t total = 0;
  for (const auto& [camera, c] : mCameras) {
    total += c.cards.size();
    // The card in a body whose tether is open, or ended without a word and not looked past: its pictures are still
    // to be judged by it.
    const uint64_t held = c.open || c.gap == TetherEnd::Unclean ? c.current : 0;
    std::set<uint64_t> shownFrom;
    for (const auto& [key, identity] : c.joinedSinceLook) shownFrom.insert(identity.card);
    for (const auto& [id, card] : c.cards) {
      if (id == held || shownFrom.count(id) || (owes && owes(camera, id))) continue;
      candidates.push_back({card.confirmedAt, id, camera});
    }
  }
  // Oldest first: by when a look last found it, then by its number (given in the order cards were met).
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.confirmedAt != b.confirmedAt ? a.confirmedAt < b.confirmedAt : a.id < b.id;
  });
  std::vector<std::pair<std::string, uint64_t>> forgotten;
  for (const Candidate& candidate : candidates) {
    const bool old = candidate.confirmedAt < now - kForgetCardAfterSeconds;
    if (!old && total <= kCardsMost) break;
    Camera& c = mCameras[candidate.camera];
    c.cards.erase(candidate.id);
    if (c.current == candidate.id) c.current = 0;
    --total;
    forgotten.emplace_back(candidate.camera, candidate.id);
  }
  return forgotten;
}

// --- what joined ---

bool CardLedger::noteJoined(const std::string& camera, const PtpObjectInfoStruct& record, int64_t now, uint64_t card) {
  const Key key = keyOf(record);
  if (key == "@") return false;
  Camera& c = cameraFor(camera);
  c.lastSeenAt = now;
  OwedIdentity identity = identityOf(record);
  identity.card = card;
  // Another picture under a key that a picture shown before, or the card in the body, held: the card was swapped (or
  // formatted) since, its numbering begun again. Both are kept: each is on a card of its own.
  bool another = false;
  if (auto held = c.cards.find(card); card != 0 && held != c.cards.end())
    if (auto known = held->second.identities.find(key); known != held->second.identities.end())
      another = samePicture(known->second, identity) == std::optional<bool>(false);
  for (auto& [k, known] : c.joinedSinceLook) {
    if (k != key) continue;
    if (samePicture(known, identity) == std::optional<bool>(false)) {
      another = true;
      continue;
    }
    // The same picture, told more of now.
    const uint64_t on = known.card != 0 ? known.card : identity.card;
    known = identity;
    known.card = another ? 0 : on;
    return another;
  }
  if (another) identity.card = 0;  // its card is not the one a look found: the next look tells
  c.joinedSinceLook.emplace_back(key, identity);
  return another;
}

void CardLedger::noteIdentity(const std::string& camera, const PtpObjectInfoStruct& record) {
  auto it = mCameras.find(camera);
  if (it == mCameras.end()) return;
  Camera& c = it->second;
  const Key key = keyOf(record);
  const OwedIdentity told = identityOf(record);
  const auto learn = [&told](OwedIdentity& known) {
    // Only what agrees with what it knew: another picture under the key tells nothing of this one.
    if (samePicture(known, told) == std::optional<bool>(false)) return;
    if (known.name.empty()) known.name = told.name;
    if (known.size == 0) known.size = told.size;
    if (known.captureDate == 0) known.captureDate = told.captureDate;
    if (known.mark == 0) known.mark = told.mark;
  };
  for (auto& [k, known] : c.joinedSinceLook)
    if (k == key) learn(known);
  if (auto card = c.cards.find(c.current); card != c.cards.end())
    if (auto known = card->second.identities.find(key); known != card->second.identities.end()) learn(known->second);
}

void CardLedger::noteDeleted(const std::string& camera, const PtpObjectInfoStruct& record) {
  auto it = mCameras.find(camera);
  if (it == mCameras.end()) return;
  Camera& c = it->second;
  const Key key = keyOf(record);
  std::erase_if(c.joinedSinceLook, [&key](const auto& joined) { return joined.first == key; });
  auto card = c.cards.find(c.current);
  if (card == c.cards.end()) return;
  card->second.keys.erase(key);
  card->second.identities.erase(key);
}

void CardLedger::forgetUnclaimed(const std::string& camera, uint64_t card, const PtpObjectInfoStruct& record) {
  auto it = mCameras.find(camera);
  if (it == mCameras.end()) return;
  auto held = it->second.cards.find(card);
  if (held == it->second.cards.end()) return;
  const Key key = keyOf(record);
  held->second.keys.erase(key);
  held->second.identities.erase(key);
}

// --- questions ---

const CardLedger::Camera* CardLedger::camera(const std::string& camera) const {
  auto it = mCameras.find(camera);
  return it == mCameras.end() ? nullptr : &it->second;
}

uint64_t CardLedger::currentCard(const std::string& camera) const {
  const Camera* c = this->camera(camera);
  return c ? c->current : 0;
}

bool CardLedger::cardHolds(const std::string& camera, uint64_t card, const Key& key) const {
  const Camera* c = this->camera(camera);
  if (c == nullptr) return false;
  auto it = c->cards.find(card);
  return it != c->cards.end() && it->second.keys.count(key) != 0;
}

void CardLedger::replace(std::map<std::string, Camera> cameras) {
  mCameras = std::move(cameras);
  mNextCard = 1;
  for (auto& [camera, c] : mCameras) {
    for (const auto& [id, card] : c.cards) mNextCard = std::max(mNextCard, id + 1);
    // A tether the file shows open was left so by a run that ended without a word: it ended uncleanly, when the body
    // was last heard of.
    if (c.open) {
      c.open = false;
      if (c.gap != TetherEnd::Unclean || c.endedAt < c.lastSeenAt) c.endedAt = c.lastSeenAt;
      c.gap = TetherEnd::Unclean;
    }
  }
}

// --- the look ---

CardLedger CardLedger::extract(const std::string& camera, bool lastCardOnly) const {
  CardLedger part;
  part.mNextCard = mNextCard;
  const Camera* c = this->camera(camera);
  if (c == nullptr) return part;
  if (!lastCardOnly || c->cards.size() <= 1) {
    part.mCameras[camera] = *c;
    return part;
  }
  Camera& copy = part.mCameras[camera] = stateOf(*c);
  if (const auto last = c->cards.find(c->current); last != c->cards.end()) copy.cards.insert(*last);
  part.mPartial = true;
  return part;
}

void CardLedger::takeTetherState(Camera& into, const Camera& from) {
  into.current = from.current;
  into.gap = from.gap;
  into.endedAt = from.endedAt;
  into.open = from.open;
  into.lastSeenAt = from.lastSeenAt;
  into.clockOffset = from.clockOffset;
  into.heldAtEnd = from.heldAtEnd;
}

CardLedger::Camera CardLedger::stateOf(const Camera& c) {
  Camera state;
  takeTetherState(state, c);
  state.joinedSinceLook = c.joinedSinceLook;
  return state;
}

void CardLedger::takeLook(const std::string& camera, CardLedger&& looked, const Camera& before) {
  mNextCard = std::max(mNextCard, looked.mNextCard);
  Camera* after = looked.cameraToLearn(camera);
  if (after == nullptr) return;
  Camera& c = cameraFor(camera);
  if (looked.mPartial) {
    // A part of one card (found again): that card as the look left it, the others as they are.
    for (auto& [id, card] : after->cards) c.cards[id] = std::move(card);
  } else {
    c.cards = std::move(after->cards);
  }
  c.current = after->current;
  c.lastSeenAt = std::max(c.lastSeenAt, after->lastSeenAt);
  // A tether that ended while the look ran keeps its end; otherwise the look's verdict on the gap stands.
  if (c.gap == before.gap && c.endedAt == before.endedAt && c.open == before.open) {
    c.gap = after->gap;
    c.heldAtEnd = after->heldAtEnd;
  }
  // What the look put onto the card leaves the list of what joined since; what joined while it ran stays for the next.
  // Each the look saw leaves once (by its key and what it told then); one that joined again since, or after, stays.
  if (after->joinedSinceLook.empty())
    for (const auto& seen : before.joinedSinceLook) {
      const auto it = std::find(c.joinedSinceLook.begin(), c.joinedSinceLook.end(), seen);
      if (it != c.joinedSinceLook.end()) c.joinedSinceLook.erase(it);
    }
}

CardLedger::Card& CardLedger::newCard(Camera& c) {
  const uint64_t id = mNextCard++;
  Card& card = c.cards[id];
  card.id = id;
  return card;
}

uint64_t CardLedger::cardHoldingPicture(const Camera& c, const OwedIdentity& identity, Key* key) const {
  for (const auto& [id, card] : c.cards)
    for (const auto& [k, known] : card.identities) {
      const std::optional<bool> same = samePicture(known, identity);
      if (!same || !*same) continue;
      // A camera object's identity names its file; a card file's name is its key.
      if (isNameKey(k) && identity.name.empty() && !known.name.empty()) continue;
      *key = k;
      return id;
    }
  return 0;
}

picture_fate::Evidence CardLedger::evidenceOf(const Camera& c, bool cardKnown, int64_t previousConfirmed,
                                              const LookInput& input, const PtpObjectInfoStruct& record) {
  const Key key = keyOf(record);
  picture_fate::Evidence e;
  e.date = picture_fate::bodyDate(record.captureDate);
  e.clockOffset = c.clockOffset;
  e.sessionBeganOnBody = input.sessionBeganOnBody;
  e.sessionBeganNow = input.sessionBeganNow;
  e.clockToldNow = input.clockToldNow;
  e.clockRead = input.clockRead;
  if (input.heldAtOpen) e.heldAtOpen = input.heldAtOpen->count(key) != 0;
  if (c.heldAtEnd) e.heldAtEnd = c.heldAtEnd->count(key) != 0;
  e.announcedAtOpening = std::any_of(input.announcedAtOpening.begin(), input.announcedAtOpening.end(),
                                     [&key](const PtpObjectInfoStruct& r) { return keyOf(r) == key; });
  e.onCardSeenLast = cardKnown;
  e.lastCardConfirmedAt = previousConfirmed;
  e.lastTetherEnd = c.gap;
  e.endedAt = c.endedAt;
  return e;
}

void CardLedger::putJoined(Camera& c, Card& card, uint64_t previous, const std::vector<Key>& listing,
                           const std::map<Key, OwedIdentity>& readNow) {
  const std::set<Key> listed(listing.begin(), listing.end());
  const auto put = [](Card& onto, const Key& key, OwedIdentity identity) {
    identity.card = 0;
    onto.keys.insert(key);
    onto.identities[key] = identity;
  };
  for (const auto& [key, identity] : c.joinedSinceLook) {
    // Read here as itself: on this card, whichever card it was shown from (swapped with the link up since a look).
    const auto now = readNow.find(key);
    if (now != readNow.end() && listed.count(key) && samePicture(identity, now->second).value_or(false)) {
      put(card, key, identity);
      continue;
    }
    if (identity.card != 0 && identity.card != card.id) {
      if (auto other = c.cards.find(identity.card); other != c.cards.end()) put(other->second, key, identity);
      continue;
    }
    const bool here = listed.count(key) &&
                      (now == readNow.end() || samePicture(identity, now->second) != std::optional<bool>(false));
    if (here) {
      put(card, key, identity);
      continue;
    }
    // Not on the card found now as itself: deleted (on the card it was shown from), or on a card taken out since,
    // which then is the one seen before this one, unless this one is it.
    if (identity.card == 0 && previous != 0 && previous != card.id)
      if (auto other = c.cards.find(previous); other != c.cards.end()) put(other->second, key, identity);
  }
  c.joinedSinceLook.clear();
}

CardLedger::LookResult CardLedger::look(const std::string& camera, const LookInput& input, const Reader& read,
                                        const std::function<bool(const Key&)>& skip) {
  Camera& c = cameraFor(camera);
  LookResult out;
  const auto readKey = [&](const Key& key, bool mark, PtpObjectInfoStruct* record) {
    ++out.reads;
    *record = recordOf(key);
    const ReadResult result = read(key, mark, record);
    // Whatever the reader filled in, the picture is the one under this key.
    if (result == ReadResult::Ok) {
      const PtpObjectInfoStruct where = recordOf(key);
      record->objectId = where.objectId;
      if (where.objectId == kObjectIdByName && record->fileName[0] == '\0') {
        std::memcpy(record->fileName, where.fileName, sizeof record->fileName);
        record->fileNameLength = where.fileNameLength;
      }
    }
    return result;
  };
  const auto skipped = [&skip](const Key& key) { return skip && skip(key); };
  const uint64_t previous = c.current;
  // A picture shown from a card other than the one seen last goes onto that card, which a part of one card lacks.
  if (mPartial && std::any_of(c.joinedSinceLook.begin(), c.joinedSinceLook.end(), [previous](const auto& joined) {
        return joined.second.card != 0 && joined.second.card != previous;
      })) {
    out.needsAllCards = true;
    return out;
  }
  const int64_t previousConfirmed = previous != 0 && c.cards.count(previous) ? c.cards[previous].confirmedAt : 0;
  // Pictures shown from a card a look had found go onto it now: they tell that card by what they are, whichever card
  // is in the body now. Those shown from the card seen last wait for the verdict: the card may have been swapped
  // with the link up since that look found it, and a picture taken then is on the card put in, not on that one.
  std::erase_if(c.joinedSinceLook, [&c, previous](const auto& joined) {
    auto card = c.cards.find(joined.second.card);
    if (joined.second.card == 0 || joined.second.card == previous || card == c.cards.end()) return false;
    OwedIdentity identity = joined.second;
    identity.card = 0;
    card->second.keys.insert(joined.first);
    card->second.identities[joined.first] = identity;
    return true;
  });

  // --- which card: the one seen last, told by a read or two of pictures whose identity it knows ---
  enum class Verdict { Same, Another, Untold };
  Verdict verdict = Verdict::Untold;
  bool readFailed = false;
  // A picture whose identity the ledger knows, read again: whether it is still that picture (none: nothing of the two
  // to compare, or nothing under its key now). What it told is kept: the next look compares with the most it knows.
  const auto witness = [&](const Key& key, OwedIdentity& known) -> std::optional<bool> {
    PtpObjectInfoStruct now;
    // A card file's record tells its name and size only: its first bytes tell what it is.
    const bool marked = isNameKey(key);
    ReadResult r = readKey(key, marked, &now);
    if (r == ReadResult::Ok && !marked && !samePicture(known, identityOf(now))) r = readKey(key, true, &now);
    if (r == ReadResult::Failed) readFailed = true;
    if (r != ReadResult::Ok) return std::nullopt;
    const std::optional<bool> same = samePicture(known, identityOf(now));
    if (same && *same) {
      const OwedIdentity told = identityOf(now);
      if (known.mark == 0) known.mark = told.mark;
      if (known.captureDate == 0) known.captureDate = told.captureDate;
      if (known.size == 0) known.size = told.size;
      if (known.name.empty()) known.name = told.name;
    }
    return same;
  };
  // What the card held when a look found it tells first: a picture shown since may have been taken on another card
  // put in with the link up.
  const std::set<Key> listedKeys(input.listing.begin(), input.listing.end());
  // A picture of the card seen last gone from the card in the body after a tether ended: it may have been deleted on
  // the body while no program ran, which nothing announced. The card listed as that tether ended tells, where it was
  // listed: it held the picture then (a card put in with the link up before the end did not).
  const auto goneWhileAway = [&c, &listedKeys](const Key& key) {
    return c.gap != TetherEnd::None && !listedKeys.count(key) && (!c.heldAtEnd || c.heldAtEnd->count(key) != 0);
  };
  // The card seen last held pictures when a look found it, and the card in the body lists none of them (none was
  // deleted that the ledger was told of, nor while no program ran): it is another card, put in since, whatever a
  // picture shown since says.
  bool lastHeldNoneListed = false;
  if (previous != 0 && c.cards.count(previous)) {
    const std::set<Key>& held = c.cards[previous].keys;
    lastHeldNoneListed = !held.empty() && std::none_of(held.begin(), held.end(), [&](const Key& key) {
      return listedKeys.count(key) != 0 || goneWhileAway(key);
    });
  }
  if (previous != 0 && c.cards.count(previous)) {
    Card& last = c.cards[previous];
    int asked = 0;
    for (auto it = input.listing.rbegin(); it != input.listing.rend() && asked < 2; ++it) {
      const auto known = last.identities.find(*it);
      if (known == last.identities.end() || !last.keys.count(*it)) continue;
      ++asked;
      const std::optional<bool> same = witness(*it, known->second);
      if (readFailed) return out;
      if (!same) continue;  // another witness
      verdict = *same ? Verdict::Same : Verdict::Another;
      break;
    }
    // It held nothing when last looked at: the pictures shown since then tell, the oldest first (taken before any
    // later swap). The oldest gone (another card, or deleted on the body), or another picture under its key: the
    // pictures the card lists tell which card it is, below. Where the card held pictures and none is listed now,
    // those tell as well: a picture shown since may have been taken on the card put in.
    for (auto it = c.joinedSinceLook.begin();
         last.keys.empty() && verdict == Verdict::Untold && it != c.joinedSinceLook.end() && asked < 3; ++it) {
      if (it->second.card != 0 && it->second.card != previous) continue;
      if (!listedKeys.count(it->first)) break;
      ++asked;
      OwedIdentity known = it->second;
      const std::optional<bool> same = witness(it->first, known);
      if (readFailed) return out;
      if (same && !*same) break;
      if (same) verdict = Verdict::Same;
    }
  }

  // Another card than the one seen last, or none seen last: which it is needs every card the camera met.
  if (verdict != Verdict::Same && mPartial) {
    out.needsAllCards = true;
    return out;
  }

  std::vector<PtpObjectInfoStruct> tethered, missed;
  const auto take = [&](const PtpObjectInfoStruct& record, Taken taken) {
    if (taken != Taken::Later) (taken == Taken::Tethered ? tethered : missed).push_back(record);
    if (taken == Taken::Tethered &&
        picture_fate::sinceSessionUnsure(evidenceOf(c, false, previousConfirmed, input, record)))
      out.tetheredUnsure.push_back(keyOf(record));
  };
  // New on the card seen last: judged, and whether the clock as the body tells it now would judge it otherwise.
  const auto judgeOnKnownCard = [&](const PtpObjectInfoStruct& record) {
    const picture_fate::Evidence evidence = evidenceOf(c, true, previousConfirmed, input, record);
    if (picture_fate::clockWouldDecide(evidence)) out.clockWanted = true;
    return picture_fate::judge(evidence);
  };

  if (verdict == Verdict::Same) {
    Card& card = c.cards[previous];
    putJoined(c, card, previous, input.listing, {});
    // What it no longer holds was deleted (on the body, or through the program).
    const std::set<Key> listed(input.listing.begin(), input.listing.end());
    for (auto it = card.keys.begin(); it != card.keys.end();) {
      if (listed.count(*it)) {
        ++it;
        continue;
      }
      card.identities.erase(*it);
      it = card.keys.erase(it);
    }
    bool failed = false;
    size_t newReads = 0;
    // The oldest first, as the body took them: a look that a link cuts after a read or two has claimed the pictures
    // waiting longest, and the next look goes on from there.
    for (auto it = input.listing.begin(); it != input.listing.end(); ++it) {
      if (card.keys.count(*it) || skipped(*it)) continue;
      if (input.newReadsMost != 0 && newReads++ == input.newReadsMost) {
        out.more = true;
        break;
      }
      PtpObjectInfoStruct record;
      const ReadResult r = readKey(*it, isNameKey(*it), &record);
      if (r == ReadResult::Gone) continue;
      if (r == ReadResult::Failed) {
        failed = true;
        break;
      }
      if (r == ReadResult::NotAPicture) {
        card.keys.insert(*it);
        continue;
      }
      const Taken taken = judgeOnKnownCard(record);
      if (taken == Taken::Later) continue;
      card.keys.insert(*it);
      card.identities[*it] = identityOf(record);
      take(record, taken);
    }
    out.card = card.id;
    out.tethered = std::move(tethered);
    out.missed = std::move(missed);
    if (failed || out.more) return out;
    card.confirmedAt = input.now;
    c.lastSeenAt = input.now;
    c.gap = TetherEnd::None;
    c.heldAtEnd.reset();
    out.complete = true;
    return out;
  }

  // --- another card: newest first, until one is known (a card seen before, its pictures perhaps under new handles)
  // or older than what can be this run's ---
  uint64_t found = 0;
  Key foundKey, foundAs;
  std::map<Key, OwedIdentity> readHere;
  size_t untold = 0, olderInARow = 0;
  std::vector<std::pair<PtpObjectInfoStruct, bool>> newer;  // read before the known one was found; judged below
  std::set<Key> leftForLater;                                // judged by a later look: not taken for seen
  bool failed = false;
  for (auto it = input.listing.rbegin(); it != input.listing.rend(); ++it) {
    if (skipped(*it)) continue;
    PtpObjectInfoStruct record;
    const ReadResult r = readKey(*it, true, &record);
    if (r == ReadResult::Gone || r == ReadResult::NotAPicture) continue;
    if (r == ReadResult::Failed) {
      failed = true;
      break;
    }
    const OwedIdentity identity = identityOf(record);
    readHere[*it] = identity;
    // A picture shown since the last look, still on the card as itself: it joined, and is no new picture here.
    if (std::any_of(c.joinedSinceLook.begin(), c.joinedSinceLook.end(), [&](const auto& joined) {
          return joined.first == *it && samePicture(joined.second, identity).value_or(false);
        }))
      continue;
    Key asKey;
    if (const uint64_t holder = cardHoldingPicture(c, identity, &asKey); holder != 0) {
      found = holder;
      foundKey = *it;
      foundAs = asKey;
      break;
    }
    const Taken taken = picture_fate::judge(evidenceOf(c, false, previousConfirmed, input, record));
    if (taken == Taken::Later) {
      leftForLater.insert(*it);
      continue;
    }
    newer.emplace_back(record, taken == Taken::Tethered);
    if (taken == Taken::Tethered) {
      olderInARow = 0;
      continue;
    }
    // Dated before what can be this run's: what the card lists before it is older still, as a card lists its
    // pictures in the order they came, but for a few a device copied onto it out of turn.
    if (picture_fate::bodyDate(record.captureDate) && ++olderInARow >= kOlderInARowMost) break;
    if (++untold >= kNewCardReadsMost) break;
  }
  // The oldest picture too, read once, so that a later look has a second picture to tell the card by.
  if (!failed && found == 0 && !input.listing.empty() && !readHere.count(input.listing.front()) &&
      !skipped(input.listing.front())) {
    PtpObjectInfoStruct record;
    const ReadResult r = readKey(input.listing.front(), true, &record);
    if (r == ReadResult::Ok) readHere[input.listing.front()] = identityOf(record);
    if (r == ReadResult::Failed) failed = true;
  }
  // Announced at the session's opening and not read above: each judged by its own date (read where it lacks one).
  for (const PtpObjectInfoStruct& announced : input.announcedAtOpening) {
    if (failed) break;
    const Key key = keyOf(announced);
    if (skipped(key) ||
        std::any_of(newer.begin(), newer.end(), [&key](const auto& n) { return keyOf(n.first) == key; }))
      continue;
    if (std::find(input.listing.begin(), input.listing.end(), key) == input.listing.end()) continue;
    if (found != 0 && c.cards[found].keys.count(key) && key != foundKey) continue;
    // Read as the card holds it now (the announcement tells less, and may be of a picture replaced since).
    PtpObjectInfoStruct record;
    const ReadResult r = readKey(key, true, &record);
    if (r == ReadResult::Gone || r == ReadResult::NotAPicture) continue;
    if (r == ReadResult::Failed) {
      failed = true;
      break;
    }
    readHere[key] = identityOf(record);
    const Taken taken = picture_fate::judge(evidenceOf(c, false, previousConfirmed, input, record));
    if (taken == Taken::Later) {
      leftForLater.insert(key);
      continue;
    }
    newer.emplace_back(record, taken == Taken::Tethered);
  }
  std::set<Key> announced;
  for (const PtpObjectInfoStruct& r : input.announcedAtOpening) announced.insert(keyOf(r));
  for (const auto& [record, isTethered] : newer) {
    // Above a picture of a card seen before: new on it since. On the card seen last (its witnesses told nothing, or
    // were deleted), as on any card looked at before; on one swapped back, as on a card met now.
    if (found != 0) {
      const Taken taken = found == previous
                              ? judgeOnKnownCard(record)
                              : picture_fate::judge(evidenceOf(c, false, previousConfirmed, input, record));
      if (taken == Taken::Later) leftForLater.insert(keyOf(record));
      take(record, taken);
      continue;
    }
    // On a card met now, what it held is no missed picture of this body's (a pick-up of what is newer than the
    // stored session decides those), but for what the body announced at the session's opening as kept from before.
    if (isTethered)
      take(record, Taken::Tethered);
    else if (announced.count(keyOf(record)))
      take(record, Taken::Missed);
  }
  out.tethered = std::move(tethered);
  out.missed = std::move(missed);
  // A look cut short decides no card: the next one reads again (what it found is on its way, and passed by then).
  if (failed) return out;

  // An empty slot, or an empty card, found again: nothing tells another from it, and the ledger keeps one (not a card
  // that pictures were shown from since: those are gone from the card in the body, which is another).
  if (found == 0 && input.listing.empty() && previous != 0 && c.cards.count(previous) &&
      c.cards[previous].keys.empty() &&
      std::none_of(c.joinedSinceLook.begin(), c.joinedSinceLook.end(),
                   [previous](const auto& joined) { return joined.second.card == previous; }))
    found = previous;
  // No picture of a card met before, one shown since the last look still on the card as itself, and the oldest of
  // them still there (not another picture under its key): the card seen last, empty then (or its earlier pictures
  // deleted through the program or on the body since, as the ledger was told). The oldest, taken before any later
  // swap: a picture shown since may have been taken on a card put in with the link up, which a witness that the card
  // is another (a picture it held is another now, or it held pictures and lists none of them) tells as well. Taken for
  // the card seen last, that card's pictures were forgotten, and an owed one waited for it in vain once it came back.
  const auto oldestShown = std::find_if(c.joinedSinceLook.begin(), c.joinedSinceLook.end(), [previous](const auto& j) {
    return j.second.card == 0 || j.second.card == previous;
  });
  const auto oldestNow = oldestShown == c.joinedSinceLook.end() ? readHere.end() : readHere.find(oldestShown->first);
  // The oldest gone while no program ran, as deleted there: taken for another card, the one in the body was never
  // found again, and what was owed on it waited for it in vain while it was in the body.
  const bool oldestStill = (oldestShown != c.joinedSinceLook.end() && goneWhileAway(oldestShown->first)) ||
                           (oldestNow != readHere.end() &&
                            samePicture(oldestShown->second, oldestNow->second) != std::optional<bool>(false));
  if (found == 0 && previous != 0 && c.cards.count(previous) && verdict != Verdict::Another && !lastHeldNoneListed &&
      oldestStill && std::any_of(c.joinedSinceLook.begin(), c.joinedSinceLook.end(), [&](const auto& joined) {
        const auto now = readHere.find(joined.first);
        return (joined.second.card == 0 || joined.second.card == previous) && now != readHere.end() &&
               samePicture(joined.second, now->second).value_or(false);
      }))
    found = previous;
  Card* card = nullptr;
  if (found != 0) {
    card = &c.cards[found];
    // Its pictures may sit under other handles now (a body that gives each object a handle of its own): it holds
    // what is listed, and the identities it knows of what is still listed under the same key.
    std::map<Key, OwedIdentity> kept;
    for (const Key& key : input.listing)
      if (auto known = card->identities.find(key); known != card->identities.end() && card->keys.count(key))
        kept[key] = known->second;
    if (foundAs != foundKey) kept.erase(foundAs);
    card->identities = std::move(kept);
  } else {
    card = &newCard(c);
  }
  card->keys = std::set<Key>(input.listing.begin(), input.listing.end());
  putJoined(c, *card, previous, input.listing, readHere);
  for (const auto& [key, identity] : readHere) card->identities[key] = identity;
  for (const Key& key : leftForLater) {
    card->keys.erase(key);
    card->identities.erase(key);
  }
  card->confirmedAt = input.now;
  c.lastSeenAt = input.now;
  c.current = card->id;
  c.gap = TetherEnd::None;
  c.heldAtEnd.reset();
  out.card = card->id;
  out.cardChanged = card->id != previous;
  out.complete = true;
  return out;
}
