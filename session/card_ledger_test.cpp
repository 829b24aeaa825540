// The card ledger's decisions against a card of the test's own: which card is in the body, what on it is new, and
// whether a new picture was taken while the program was tethered; and what each costs in reads.
#include "session/card_ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "session/card_ledger_file.h"
#include "session/card_look_carry.h"

namespace card_ledger_test {

using Key = CardLedger::Key;
using Taken = CardLedger::Taken;

constexpr int64_t kNow = 1'800'000'000;  // host seconds when the session began

// A card of camera objects or of files, its pictures in the order they were taken.
struct FakeCard {
  bool byName = false;
  std::vector<Key> order;
  std::map<Key, PtpObjectInfoStruct> pictures;
  int reads = 0;
  int failAfter = -1;  // reads answered before the device stops answering (-1: never)

  Key add(uint32_t number, uint64_t date, uint32_t mark, uint32_t size = 4096) {
    PtpObjectInfoStruct r{};
    const std::string name = (byName ? "DSC" : "IMG_") + std::to_string(10000 + number).substr(1) + ".JPG";
    if (byName) {
      r.objectId = kObjectIdByName;
    } else {
      r.objectId = number;
    }
    std::memcpy(r.fileName, name.data(), name.size());
    r.objectCompressedSize = size;
    r.captureDate = date;
    r.contentMark = mark;
    const Key key = CardLedger::keyOf(r);
    order.push_back(key);
    pictures[key] = r;
    return key;
  }
  CardLedger::Reader reader() {
    return [this](const Key& key, bool mark, PtpObjectInfoStruct* out) {
      if (failAfter >= 0 && reads >= failAfter) return CardLedger::ReadResult::Failed;
      ++reads;
      auto it = pictures.find(key);
      if (it == pictures.end()) return CardLedger::ReadResult::Gone;
      *out = it->second;
      // A card file's record tells name and size; its date and mark come with its first bytes.
      if (byName && !mark) out->captureDate = 0;
      if (!mark) out->contentMark = 0;
      return CardLedger::ReadResult::Ok;
    };
  }
};

FakeCard fakeCard(bool byName) {
  FakeCard card;
  card.byName = byName;
  return card;
}

std::vector<std::string> namesOf(const std::vector<PtpObjectInfoStruct>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(CardLedger::keyOf(r));
  return out;
}

class CardLedgerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { card.byName = GetParam(); }

  CardLedger::LookResult look(int64_t at = kNow + 60, std::vector<PtpObjectInfoStruct> announced = {}) {
    CardLedger::LookInput input;
    input.listing = card.order;
    input.now = at;
    input.sessionBeganOnBody = sessionBegan;
    input.announcedAtOpening = std::move(announced);
    card.reads = 0;
    return ledger.look("SERIAL", input, card.reader());
  }
  // The first connection of a run: the body's session begins now, and the tether with it opens.
  void startRun(int64_t at = kNow) {
    sessionBegan = at + offset;
    ledger.noteSessionOpen("SERIAL", at);
    if (clockKnown) ledger.noteClockOffset("SERIAL", offset);
  }
  // A picture taken `after` seconds after the session began, on the body's clock.
  Key shoot(int64_t after, uint32_t mark) { return card.add(++number, uint64_t(kNow + offset + after), mark); }
  // Another card in the body, its numbering begun again: `count` pictures a week old, of the same names.
  void swapInAnotherCard(int count) {
    card = fakeCard(GetParam());
    for (number = 1; number <= uint32_t(count); ++number)
      card.add(number, uint64_t(kNow + offset - 7 * 86400 + number - 1), 500 + number);
    number = uint32_t(count);
  }
  // A ledger of its own and a card of three older pictures, looked at once in a run that began at kNow.
  void lookedAtOnce() {
    ledger = CardLedger();
    card = fakeCard(GetParam());
    number = 0;
    fill(3);
    startRun();
    ASSERT_TRUE(look().complete);
  }
  // `back` in the body again (its numbering where it was, `backNumber`), and a picture taken on it `after` seconds into
  // the session, shown while the program takes `shownWith` for the card in the body.
  Key putBackAndShoot(const FakeCard& back, uint32_t backNumber, int64_t after, uint32_t mark, uint64_t shownWith) {
    card = back;
    number = backNumber;
    const Key shot = shoot(after, mark);
    ledger.noteJoined("SERIAL", card.pictures[shot], kNow + after + 1, shownWith);
    return shot;
  }
  void fill(int count) {
    for (int i = 0; i < count; ++i) {
      ++number;
      card.add(number, uint64_t(kNow + offset - 86400 + i), 1000 + number);
    }
  }

  CardLedger ledger;
  FakeCard card;
  uint32_t number = 0;
  int64_t offset = 0;
  bool clockKnown = true;  // the body's clock is known to the ledger (read, or estimated from its pictures)
  std::optional<int64_t> sessionBegan;
};

// A card met for the first time costs a read or two however many pictures it holds, and what it held is no picture of
// this run's; a picture the body announced at the opening, taken since the session began, is.
TEST_P(CardLedgerTest, ACardMetFirstCostsTwoReadsAndWhatItHeldIsNoneOfThisRunsPictures) {
  for (int held : {0, 1, 300, 5000}) {
    SCOPED_TRACE(held);
    ledger = CardLedger();
    card = fakeCard(GetParam());
    number = 0;
    fill(held);
    startRun();
    const Key justTaken = shoot(1, 77);
    const auto result = look(kNow + 2, {card.pictures[justTaken]});
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.cardChanged);
    EXPECT_EQ(namesOf(result.tethered), std::vector<std::string>{justTaken});
    EXPECT_TRUE(result.missed.empty());
    // The picture taken now, a few the card held (older than the session: what lies below them is not read), its
    // oldest.
    EXPECT_LE(size_t(card.reads), 2 + CardLedger::kOlderInARowMost);
    // The next look finds the same card with one read, and nothing new.
    const auto again = look();
    EXPECT_TRUE(again.complete);
    EXPECT_FALSE(again.cardChanged);
    EXPECT_TRUE(again.tethered.empty());
    EXPECT_EQ(card.reads, 1);
  }
}

// The first card a body meets, in the connection that began its session: a picture dated since the session began by
// the body's clock is this run's only where the body announced it as it opened; one it did not announce may be
// another body's, dated by that body's clock (the card moved from it), and is left for a later look. Met in a later
// connection of the session, the date says so alone: a cut announcement may have been that picture's.
TEST_P(CardLedgerTest, OnACardMetNowTheDateAloneTellsThisRunsPicturesOnlyAfterTheFirstConnection) {
  struct Case {
    const char* what;
    bool announced, beganNow;
    bool tethered;
  };
  const Case cases[] = {{"announced at the opening", true, true, true},
                        {"not announced, in the first connection", false, true, false},
                        {"not announced, in a later connection", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ledger = CardLedger();
    card = fakeCard(GetParam());
    number = 0;
    fill(3);
    startRun();
    const Key dated = shoot(1, 77);
    CardLedger::LookInput input;
    input.listing = card.order;
    input.now = kNow + 2;
    input.sessionBeganOnBody = sessionBegan;
    input.sessionBeganNow = c.beganNow;
    if (c.announced) input.announcedAtOpening = {card.pictures[dated]};
    const auto result = ledger.look("SERIAL", input, card.reader());
    ASSERT_TRUE(result.complete);
    EXPECT_EQ(namesOf(result.tethered), c.tethered ? std::vector<std::string>{dated} : std::vector<std::string>{});
    EXPECT_TRUE(result.missed.empty());
    // Left for a later look, it is not taken for seen: that look judges it.
    EXPECT_EQ(ledger.cardHolds("SERIAL", result.card, dated), c.tethered);
  }
}

// Tethered all along, what a known card gained is this run's, whatever its date says: a body whose clock is hours
// off, set back, or dated nothing. Only what is new is read.
TEST_P(CardLedgerTest, WhatAKnownCardGainedWhileTetheredIsThisRunsWhateverItsDate) {
  fill(300);
  startRun();
  ASSERT_TRUE(look().complete);
  const std::vector<Key> taken{card.add(++number, uint64_t(kNow - 5 * 3600), 1),  // a clock hours behind
                               card.add(++number, 0, 2),                          // no date
                               card.add(++number, uint64_t(kNow + 3600), 3)};     // set forward
  const auto result = look(kNow + 120);
  ASSERT_TRUE(result.complete);
  std::vector<std::string> expected(taken.begin(), taken.end());  // read the oldest first
  EXPECT_EQ(namesOf(result.tethered), expected);
  EXPECT_TRUE(result.missed.empty());
  EXPECT_EQ(card.reads, 4) << "one read to tell the card, one per new picture";
}

// The same card back in the body after it went into another (or a copy of it): by the clock the body tells at the
// look, what it gained dated before the session began was brought by the card, not taken while tethered; what is
// dated since, or not dated, is this run's. Without the clock told at the look nothing is decided by the date.
TEST_P(CardLedgerTest, WhatAKnownCardGainedDatedBeforeTheSessionByTheClockToldNowWasBrought) {
  offset = -7 * 3600;  // the body's clock hours behind the computer's, and known so
  fill(5);
  startRun();
  ASSERT_TRUE(look().complete);
  const Key brought = card.add(++number, uint64_t(kNow + offset - 86400), 1);  // the other body's, the day before
  const Key broughtJustBefore = card.add(++number, uint64_t(kNow + offset - 60), 2);
  const Key taken = shoot(90, 3);
  const Key undated = card.add(++number, 0, 4);
  const Key atTheStart = shoot(-CardLedger::kClockMarginSeconds, 5);  // within a clock reading's grain
  for (const bool told : {true, false}) {
    SCOPED_TRACE(told ? "the clock told at the look" : "the clock as read before");
    CardLedger again = ledger;
    CardLedger::LookInput input;
    input.listing = card.order;
    input.now = kNow + 120;
    input.sessionBeganOnBody = sessionBegan;
    input.clockToldNow = told;
    const auto result = again.look("SERIAL", input, card.reader());
    ASSERT_TRUE(result.complete);
    EXPECT_FALSE(result.cardChanged);
    const std::vector<std::string> tetheredNames = namesOf(result.tethered), missedNames = namesOf(result.missed);
    const std::set<std::string> tethered(tetheredNames.begin(), tetheredNames.end());
    const std::set<std::string> missed(missedNames.begin(), missedNames.end());
    if (told) {
      EXPECT_EQ(tethered, (std::set<std::string>{taken, undated, atTheStart}));
      EXPECT_EQ(missed, (std::set<std::string>{brought, broughtJustBefore}));
    } else {
      EXPECT_EQ(tethered, (std::set<std::string>{brought, broughtJustBefore, taken, undated, atTheStart}));
      EXPECT_TRUE(missed.empty());
    }
  }
}

// Pictures shown since the last look are no new pictures at the next one; deleted ones leave the card.
TEST_P(CardLedgerTest, PicturesShownSinceTheLastLookAreNotNewAndDeletedOnesLeave) {
  fill(5);
  startRun();
  ASSERT_TRUE(look().complete);
  const Key shown = shoot(30, 5);
  ledger.noteJoined("SERIAL", card.pictures[shown], kNow + 31);
  const Key lost = shoot(40, 6);
  const Key deleted = card.order.front();
  card.order.erase(card.order.begin());
  card.pictures.erase(deleted);
  const auto result = look(kNow + 60);
  EXPECT_EQ(namesOf(result.tethered), std::vector<std::string>{lost});
  EXPECT_FALSE(ledger.cardHolds("SERIAL", result.card, deleted));
  EXPECT_TRUE(ledger.cardHolds("SERIAL", result.card, shown));
}

// How the tether ends before the next run's look.
enum class Ending {
  Plain,
  // The next run connects and quits cleanly before its look: the end before it is not looked past.
  ThenARunThatNeverLooked,
  // While a look runs on its part of the ledger, taken back after the end.
  WhileALookRuns,
};
struct GapCase {
  const char* name;
  bool clean;
  int64_t takenAfterEnd;  // seconds after the tether ended; the next run begins an hour after it
  bool undated;
  Taken expected;
  Ending ending = Ending::Plain;
  bool clockUnknown = false;
};

// After a tether that ended, the next run's look judges what the known card gained by where its date falls: taken
// before an unclean end (the program quit or died while reconnecting) it is that run's; after any end and before
// this run's session, it was taken while no program was tethered; since this session began, this run's. An end stands
// until a look has looked past it: a later run's clean end does not overwrite it, nor does a look that ran while it
// came.
TEST_P(CardLedgerTest, AfterATetherEndedNewPicturesAreJudgedByTheGap) {
  const GapCase cases[] = {
      {"taken before an unclean end", false, -30, false, Taken::Tethered},
      {"undated after an unclean end", false, 0, true, Taken::Tethered},
      {"taken well after an unclean end", false, 1800, false, Taken::Missed},
      // The end of a tether that ended without a word is its last sign of life, known within a period.
      {"taken within a period of an unclean end", false, CardLedger::kAliveSlackSeconds, false, Taken::Tethered},
      {"taken a minute after an unclean end", false, 60, false, Taken::Missed},
      {"taken before a clean end", true, -30, false, Taken::Missed},
      {"undated after a clean end", true, 0, true, Taken::Missed},
      {"taken since this run's session began", true, 3600 + 5, false, Taken::Tethered},
      {"taken before an unclean end, a run between that never looked", false, -30, false, Taken::Tethered,
       Ending::ThenARunThatNeverLooked},
      {"taken a minute after a clean end made while a look ran", true, 60, false, Taken::Missed,
       Ending::WhileALookRuns},
      {"taken well after an unclean end made while a look ran", false, 1800, false, Taken::Missed,
       Ending::WhileALookRuns},
      // The body's clock never known (no read, no picture announced with a date): the computer's stands in, with a
      // wide margin: what only that margin takes for the ended run's is fetched rather than lost.
      {"taken a minute after an unclean end, the clock not known", false, 60, false, Taken::Tethered, Ending::Plain,
       true},
      {"taken within a period of an unclean end, the clock not known", false, CardLedger::kAliveSlackSeconds, false,
       Taken::Tethered, Ending::Plain, true},
      {"taken well after an unclean end, the clock not known", false, 1800, false, Taken::Missed, Ending::Plain, true},
  };
  // The ledger as the next run reads it back.
  const auto readBack = [this] {
    CardLedger next;
    const std::string bytes = formatCardLedger(ledger);
    next.replace(parseCardLedger(bytes.data(), bytes.size()));
    ledger = std::move(next);
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.name);
    clockKnown = !c.clockUnknown;
    ledger = CardLedger();
    card = fakeCard(GetParam());
    number = 0;
    fill(3);
    startRun();
    const int64_t end = kNow + 600;
    if (c.ending == Ending::WhileALookRuns) {
      CardLedger part = ledger.extract("SERIAL");
      const CardLedger::Camera before = CardLedger::stateOf(*part.camera("SERIAL"));
      CardLedger::LookInput input;
      input.listing = card.order;
      input.now = end - 10;
      input.sessionBeganOnBody = sessionBegan;
      ASSERT_TRUE(part.look("SERIAL", input, card.reader()).complete);
      ledger.noteTetherEnd("SERIAL", c.clean, end);
      ledger.takeLook("SERIAL", std::move(part), before);
    } else {
      ASSERT_TRUE(look().complete);
      ledger.noteTetherEnd("SERIAL", c.clean, end);
    }
    if (c.ending == Ending::ThenARunThatNeverLooked) {
      readBack();
      startRun(end + 1800);
      ledger.noteTetherEnd("SERIAL", true, end + 1900);
    }
    readBack();
    const Key key = card.add(++number, c.undated ? 0 : uint64_t(end + offset + c.takenAfterEnd), 9);
    startRun(end + 3600);
    const auto result = look(end + 3600 + 10);
    ASSERT_TRUE(result.complete);
    const auto& where = c.expected == Taken::Tethered ? result.tethered : result.missed;
    EXPECT_EQ(namesOf(where), std::vector<std::string>{key});
    EXPECT_EQ(result.tethered.size() + result.missed.size(), 1u);
  }
}

// A run that ended without a word (its tether still open on disk) ended uncleanly when the body was last heard of.
TEST_P(CardLedgerTest, ARunThatEndedWithoutAWordEndedUncleanly) {
  fill(3);
  startRun();
  ASSERT_TRUE(look().complete);
  const Key before = shoot(100, 8);
  ledger.noteJoined("SERIAL", card.pictures[shoot(200, 9)], kNow + 200);
  const std::string bytes = formatCardLedger(ledger);
  CardLedger next;
  next.replace(parseCardLedger(bytes.data(), bytes.size()));
  ledger = std::move(next);
  ASSERT_EQ(ledger.camera("SERIAL")->gap, CardLedger::TetherEnd::Unclean);
  const Key after = shoot(5000, 10);
  startRun(kNow + 7200);
  const auto result = look(kNow + 7210);
  EXPECT_EQ(namesOf(result.tethered), std::vector<std::string>{before});
  EXPECT_EQ(namesOf(result.missed), std::vector<std::string>{after});
}

// A card swapped while tethered, the new card's numbering begun again under the old card's keys (its first picture
// even at a landed one's name and size): told apart by what the picture is, and what was taken on it since the old
// card was last seen is this run's; what it held before stays where it is. A bounded number of reads.
TEST_P(CardLedgerTest, ACardSwappedWhileTetheredIsToldByWhatItsPicturesAre) {
  fill(3);
  startRun();
  ASSERT_TRUE(look(kNow + 10).complete);
  // Another card: older pictures of the same names, then one taken now.
  swapInAnotherCard(40);
  const Key now = shoot(600, 4242);
  const auto result = look(kNow + 700);
  ASSERT_TRUE(result.complete);
  EXPECT_TRUE(result.cardChanged);
  EXPECT_EQ(namesOf(result.tethered), std::vector<std::string>{now});
  EXPECT_TRUE(result.missed.empty());
  // One to tell it is not the card seen before, the new picture, a few older ones in a row, and its oldest.
  EXPECT_LE(size_t(card.reads), 3 + CardLedger::kOlderInARowMost);
  // The first card back: known by its pictures, nothing new on it.
  FakeCard first = fakeCard(GetParam());
  number = 0;
  for (int i = 0; i < 3; ++i) {
    ++number;
    first.add(number, uint64_t(kNow + offset - 86400 + i), 1000 + number);
  }
  card = first;
  const auto back = look(kNow + 800);
  ASSERT_TRUE(back.complete);
  EXPECT_TRUE(back.cardChanged);
  EXPECT_TRUE(back.tethered.empty());
  EXPECT_TRUE(back.missed.empty());
}

// A card put back with the link up after a look found another one, and a picture taken on it and shown (with the card
// that look found): the next look finds the card put back by what its pictures are, and takes the picture shown for
// one of its own, not for a witness that the other card is still in the body.
TEST_P(CardLedgerTest, ACardPutBackWithTheLinkUpIsFoundByItsPicturesNotByOneShownSince) {
  fill(3);
  startRun();
  const auto firstLook = look(kNow + 10);
  ASSERT_TRUE(firstLook.complete);
  FakeCard first = card;
  const uint32_t firstNumber = number;
  FakeCard other = fakeCard(GetParam());
  number = 0;
  for (int i = 0; i < 2; ++i) {
    ++number;
    other.add(number, uint64_t(kNow + offset + 100 + i), 700 + number);
  }
  card = other;
  const auto second = look(kNow + 200);
  ASSERT_TRUE(second.complete);
  ASSERT_NE(second.card, firstLook.card);

  const Key shot = putBackAndShoot(first, firstNumber, 300, 4343, second.card);
  const auto back = look(kNow + 400);
  ASSERT_TRUE(back.complete);
  EXPECT_EQ(back.card, firstLook.card);
  EXPECT_TRUE(back.cardChanged);
  EXPECT_TRUE(back.tethered.empty()) << namesOf(back.tethered).front();
  EXPECT_TRUE(back.missed.empty());
  EXPECT_TRUE(ledger.cardHolds("SERIAL", firstLook.card, shot));
  EXPECT_EQ(ledger.currentCard("SERIAL"), firstLook.card);
}

// A card put in with the link up, a picture taken on it and shown with the card seen last (nothing told the program of
// the swap): the look does not take it for the card seen last with its pictures deleted, whether that card held
// pictures when a look found it or was empty then with pictures shown from it since. The card seen last keeps what it
// held, and is found by it when it comes back.
TEST_P(CardLedgerTest, ACardPutInWithTheLinkUpIsNotTakenForTheLastOneWithItsPicturesDeleted) {
  for (const bool emptyAtTheLook : {false, true}) {
    SCOPED_TRACE(emptyAtTheLook ? "empty at the look, pictures shown since" : "pictures held at the look");
    ledger = CardLedger();
    card = fakeCard(GetParam());
    number = 0;
    if (!emptyAtTheLook) fill(3);
    startRun();
    const auto firstLook = look(kNow + 10);
    ASSERT_TRUE(firstLook.complete);
    std::vector<Key> shownFirst;
    for (int64_t at : {20, 21}) {
      shownFirst.push_back(shoot(at, 900 + uint32_t(at)));
      ledger.noteJoined("SERIAL", card.pictures[shownFirst.back()], kNow + at, firstLook.card);
    }
    FakeCard first = card;
    const uint32_t firstNumber = number;

    card = fakeCard(GetParam());
    number = 100;  // another card's numbering: under no key of the first card's
    const Key onSecond = shoot(60, 4444);
    ledger.noteJoined("SERIAL", card.pictures[onSecond], kNow + 61, firstLook.card);
    const auto second = look(kNow + 70);
    ASSERT_TRUE(second.complete);
    EXPECT_TRUE(second.cardChanged);
    EXPECT_NE(second.card, firstLook.card);
    EXPECT_TRUE(ledger.cardHolds("SERIAL", second.card, onSecond));
    EXPECT_FALSE(ledger.cardHolds("SERIAL", firstLook.card, onSecond));
    for (const Key& key : shownFirst) EXPECT_TRUE(ledger.cardHolds("SERIAL", firstLook.card, key)) << key;

    const Key back = putBackAndShoot(first, firstNumber, 80, 4545, second.card);
    const auto again = look(kNow + 90);
    ASSERT_TRUE(again.complete);
    EXPECT_EQ(again.card, firstLook.card);
    EXPECT_TRUE(again.tethered.empty());
    EXPECT_TRUE(ledger.cardHolds("SERIAL", firstLook.card, back));
  }
}

// The program quits (cleanly, its card listed as it ends or not, or without a word) and, while none runs, the oldest
// picture of the card seen last is deleted on the body: the one the card held when a look found it, or (the card
// empty then) the oldest shown since. The next run's look finds the same card, with its pictures deleted, and nothing
// on it new; the owed pictures on it are looked for there. A card put in with the link up before a quit that listed it
// is another all the same: the listing at the end did not hold the oldest picture.
TEST_P(CardLedgerTest, APictureDeletedWhileNoProgramRanLeavesTheCardTheOneSeenLast) {
  enum class End { ListedAtTheQuit, QuitUnlisted, WithoutAWord };
  const struct {
    bool heldAtTheLook;
    End end;
  } cases[] = {{false, End::ListedAtTheQuit}, {false, End::QuitUnlisted}, {false, End::WithoutAWord},
               {true, End::ListedAtTheQuit},  {true, End::QuitUnlisted},  {true, End::WithoutAWord}};
  const auto endTether = [this](End end, int64_t at) {
    ledger.noteTetherEnd("SERIAL", end != End::WithoutAWord, at);
    if (end == End::ListedAtTheQuit)
      ASSERT_TRUE(ledger.noteHeldAtEnd("SERIAL", at, std::set<Key>(card.order.begin(), card.order.end())));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.heldAtTheLook ? "a picture held at the look" : "empty at the look") + ", end " +
                 std::to_string(int(c.end)));
    ledger = CardLedger();
    card = fakeCard(GetParam());
    number = 0;
    if (c.heldAtTheLook) fill(1);
    startRun();
    const auto firstLook = look(kNow + 10);
    ASSERT_TRUE(firstLook.complete);
    std::vector<Key> shown;
    for (int64_t at : {20, 21, 22}) {
      shown.push_back(shoot(at, 900 + uint32_t(at)));
      ledger.noteJoined("SERIAL", card.pictures[shown.back()], kNow + at, firstLook.card);
    }
    endTether(c.end, kNow + 100);
    if (HasFatalFailure()) return;

    const Key gone = card.order.front();
    card.pictures.erase(gone);
    card.order.erase(card.order.begin());
    startRun(kNow + 1000);
    const auto next = look(kNow + 1010);
    ASSERT_TRUE(next.complete);
    EXPECT_FALSE(next.cardChanged);
    EXPECT_EQ(next.card, firstLook.card);
    EXPECT_TRUE(next.tethered.empty());
    EXPECT_TRUE(next.missed.empty());
    EXPECT_FALSE(ledger.cardHolds("SERIAL", firstLook.card, gone));
    for (const Key& key : card.order) EXPECT_TRUE(ledger.cardHolds("SERIAL", firstLook.card, key)) << key;
  }

  // A card put in with the link up, a picture on it shown with the card seen last, and the quit listed it.
  for (const bool heldAtTheLook : {false, true}) {
    SCOPED_TRACE(heldAtTheLook ? "swapped, a picture held at the look" : "swapped, empty at the look");
    ledger = CardLedger();
    card = fakeCard(GetParam());
    number = 0;
    if (heldAtTheLook) fill(1);
    startRun();
    const auto firstLook = look(kNow + 10);
    ASSERT_TRUE(firstLook.complete);
    const Key onFirst = shoot(20, 920);
    ledger.noteJoined("SERIAL", card.pictures[onFirst], kNow + 20, firstLook.card);
    card = fakeCard(GetParam());
    number = 100;  // another card's numbering: under no key of the first card's
    const Key onSecond = shoot(60, 4444);
    ledger.noteJoined("SERIAL", card.pictures[onSecond], kNow + 61, firstLook.card);
    endTether(End::ListedAtTheQuit, kNow + 100);
    if (HasFatalFailure()) return;

    startRun(kNow + 1000);
    const auto next = look(kNow + 1010);
    ASSERT_TRUE(next.complete);
    EXPECT_NE(next.card, firstLook.card);
    EXPECT_TRUE(ledger.cardHolds("SERIAL", next.card, onSecond));
    EXPECT_TRUE(ledger.cardHolds("SERIAL", firstLook.card, onFirst));
  }
}

// A card whose pictures tell no date (and a body that tells no clock): a card met while tethered is read at most so
// far, and what nothing dates is taken for what it held.
TEST_P(CardLedgerTest, AnUndatedCardIsReadOnlySoFar) {
  fill(2);
  startRun();
  ASSERT_TRUE(look().complete);
  FakeCard undated = fakeCard(GetParam());
  for (uint32_t i = 1; i <= 400; ++i) undated.add(i, 0, 7000 + i);
  card = undated;
  const auto result = look(kNow + 300);
  ASSERT_TRUE(result.complete);
  EXPECT_TRUE(result.tethered.empty());
  // Two to tell it is not the card seen before, the capped search, and its oldest picture.
  EXPECT_LE(size_t(card.reads), 2 + CardLedger::kNewCardReadsMost + 1);
}

// A read the device does not answer leaves the look incomplete: the card is not decided, and the next look reads
// again and finds what the first could not. New pictures on the known card are read the oldest first: what the cut
// look found is the picture that waited longest.
TEST_P(CardLedgerTest, ALookCutShortDecidesNothingAndTheNextFindsWhatItMissed) {
  fill(3);
  startRun();
  ASSERT_TRUE(look().complete);
  const Key a = shoot(10, 11), b = shoot(20, 12);
  card.failAfter = 2;  // the witness and the oldest new picture answer; the next read does not
  const auto cut = look(kNow + 30);
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(namesOf(cut.tethered), std::vector<std::string>{a});
  card.failAfter = -1;
  // What the cut look found is on its way: the next passes it by.
  CardLedger::LookInput input;
  input.listing = card.order;
  input.now = kNow + 40;
  input.sessionBeganOnBody = sessionBegan;
  const auto next = ledger.look("SERIAL", input, card.reader(), [&a](const Key& k) { return k == a; });
  EXPECT_TRUE(next.complete);
  EXPECT_EQ(namesOf(next.tethered), std::vector<std::string>{b});
}

// A look told to read a few new pictures at most reads the oldest few, decides them, and says there is more; the next
// reads on from there, until one reads the last and is complete. Each picture is read once in all.
TEST_P(CardLedgerTest, ALookBoundToAFewNewPicturesLeavesTheRestToTheNext) {
  fill(3);
  startRun();
  ASSERT_TRUE(look().complete);
  std::vector<std::string> taken;
  for (uint32_t i = 1; i <= 5; ++i) taken.push_back(shoot(10 * i, 20 + i));
  CardLedger::LookInput input;
  input.listing = card.order;
  input.now = kNow + 90;
  input.sessionBeganOnBody = sessionBegan;
  input.newReadsMost = 2;
  const std::vector<std::vector<std::string>> batches = {{taken[0], taken[1]}, {taken[2], taken[3]}, {taken[4]}};
  int reads = 0;
  for (size_t i = 0; i < batches.size(); ++i) {
    SCOPED_TRACE("look " + std::to_string(i + 1));
    card.reads = 0;
    const auto result = ledger.look("SERIAL", input, card.reader());
    const bool last = i + 1 == batches.size();
    EXPECT_EQ(result.more, !last);
    EXPECT_EQ(result.complete, last);
    EXPECT_EQ(namesOf(result.tethered), batches[i]);
    reads += card.reads - 1;  // the witness that tells the card
  }
  EXPECT_EQ(reads, 5);
}

// A body found holding no card, its clock untold, in the connection that began the session: the empty slot found
// again and again is one card of the ledger, not one more per look; a card put in then, holding older pictures, has
// what was taken onto it since the slot was found empty judged this run's, and nothing it held before.
TEST_P(CardLedgerTest, ACardPutIntoABodyFoundEmptyHoldsThisRunsPicturesTakenSince) {
  ledger.noteSessionOpen("SERIAL", kNow);
  sessionBegan = kNow;  // the computer's clock stands in for the body's
  const auto empty = look(kNow + 5);
  ASSERT_TRUE(empty.complete);
  ASSERT_NE(empty.card, 0u);
  for (int64_t at : {kNow + 6, kNow + 7}) {
    const auto again = look(at);
    ASSERT_TRUE(again.complete);
    EXPECT_EQ(again.card, empty.card);
    EXPECT_FALSE(again.cardChanged);
  }
  fill(3);
  const Key now = shoot(20, 4242);
  const auto result = look(kNow + 30);
  ASSERT_TRUE(result.complete);
  EXPECT_TRUE(result.cardChanged);
  EXPECT_EQ(namesOf(result.tethered), std::vector<std::string>{now});
  EXPECT_TRUE(result.missed.empty());
}

// A picture shown with its name and size alone (no date, no mark) tells nothing of another picture of that name and
// size: a card swapped in, its numbering begun again, whose newest picture (taken now) has them is not the card that
// picture was shown from, and its picture is this run's.
TEST_P(CardLedgerTest, APictureNothingTellsFromAShownOneIsNotTakenForIt) {
  fill(3);
  startRun();
  ASSERT_TRUE(look(kNow + 10).complete);
  PtpObjectInfoStruct shown = card.pictures[shoot(20, 21)];
  shown.captureDate = 0;  // announced with its handle or name and size only
  shown.contentMark = 0;
  ledger.noteJoined("SERIAL", shown, kNow + 21);
  const auto first = look(kNow + 30);
  ASSERT_TRUE(first.complete);
  ASSERT_TRUE(first.tethered.empty());
  ASSERT_TRUE(ledger.cardHolds("SERIAL", first.card, CardLedger::keyOf(shown)));

  swapInAnotherCard(3);
  const Key now = shoot(600, 4242);  // under the shown picture's key, at its size
  ASSERT_EQ(now, CardLedger::keyOf(shown));
  const auto result = look(kNow + 700);
  ASSERT_TRUE(result.complete);
  EXPECT_TRUE(result.cardChanged);
  EXPECT_NE(result.card, first.card);
  EXPECT_EQ(namesOf(result.tethered), std::vector<std::string>{now});
  EXPECT_TRUE(result.missed.empty());
}

struct ListingCase {
  const char* name;
  bool listedAtTheQuit;     // on the card as the last tether ended cleanly (and never seen by a look)
  bool listedAtTheOpen;     // on the card as this tether opened
  int64_t takenOnBody;      // its date, seconds after this session began on the body's clock
  bool clockKnown;          // the body's clock is known to this look
  Taken expected;
  bool quitListed = true;   // the card was listed at the quit at all
  bool clockRead = true;    // a known clock was read from the body in this run (else estimated from its pictures)
};

// The card listed as the last tether ended cleanly and as this one opened: where a picture appeared between those
// listings tells how it was taken, whatever its date says; a known clock only bounds it (a picture it dates long
// before the tether began is of no tether of this run's). The listing at the quit is read back from the file.
TEST_P(CardLedgerTest, TheListingsAtTheTethersBoundariesDecideWhereTheDatesWouldNot) {
  const ListingCase cases[] = {
      {"listed at the quit, dated an hour before", true, true, -3600, true, Taken::Tethered},
      {"taken after the quit, dated as since the session began", false, true, 5, true, Taken::Missed},
      {"taken since the open, the clock 5 h behind and unknown", false, false, -5 * 3600, false, Taken::Tethered},
      {"taken since the open, the clock 1 h behind and unknown", false, false, -3600, false, Taken::Tethered},
      {"not listed at the open, dated a day before on a known clock", false, false, -86400, true, Taken::Missed},
      // On the card at the open, dated as the start ran: taken as the program connected, moments before the listing.
      // A clock estimated from announced pictures is behind by how late they came: a date before the session's
      // beginning on it proves the picture older; one since may be either, and it is fetched rather than lost.
      {"no listing at the quit, on the card at the open, dated as the start ran: taken as the program connected",
       false, true, 5, true, Taken::Tethered, false},
      {"no listing at the quit, on the card at the open, dated as since by an estimate", false, true, 5, true,
       Taken::Tethered, false, false},
      {"no listing at the quit, on the card at the open, dated a second before by an estimate", false, true, -1, true,
       Taken::Missed, false, false},
      {"no listing at the quit, on the card at the open, dated a minute since (a clock set back)", false, true, 60, true,
       Taken::Missed, false},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.name);
    lookedAtOnce();
    const int64_t end = kNow + 600, next = end + 3600;
    const Key key = card.add(++number, uint64_t(next + offset + c.takenOnBody), 9);
    std::set<Key> atQuit(card.order.begin(), card.order.end());
    if (!c.listedAtTheQuit) atQuit.erase(key);
    ledger.noteTetherEnd("SERIAL", true, end);
    if (c.quitListed) ASSERT_TRUE(ledger.noteHeldAtEnd("SERIAL", end, atQuit));
    CardLedger read;
    const std::string bytes = formatCardLedger(ledger);
    read.replace(parseCardLedger(bytes.data(), bytes.size()));
    ledger = std::move(read);
    startRun(next);
    if (!c.clockKnown) ledger.cameraToLearn("SERIAL")->clockOffset.reset();
    CardLedger::LookInput input;
    input.listing = card.order;
    input.now = next + 10;
    input.sessionBeganOnBody = sessionBegan;
    input.heldAtOpen = std::set<Key>(card.order.begin(), card.order.end());
    input.clockRead = c.clockKnown && c.clockRead;
    if (!c.listedAtTheOpen) input.heldAtOpen->erase(key);
    const auto result = ledger.look("SERIAL", input, card.reader());
    ASSERT_TRUE(result.complete);
    const auto& where = c.expected == Taken::Tethered ? result.tethered : result.missed;
    EXPECT_EQ(namesOf(where), std::vector<std::string>{key});
    EXPECT_EQ(result.tethered.size() + result.missed.size(), 1u);
  }
}

// Looks at the body's card, each cut after a few reads by a link that drops every few dozen exchanges: each reads on
// where the last stopped (what a cut look read is carried to the next), the card is told within a few looks, and every
// picture taken this run is found; on a card met for the first time as on the card a look found before. Another card
// put in between two cut looks, its pictures under the same handles and names, takes nothing of what was read of the
// first: its own pictures are read and judged.
TEST_P(CardLedgerTest, LooksCutShortReadOnWhereTheLastStopped) {
  enum class Card { NeverMet, NeverMetThenAnother, Known };
  for (const Card which : {Card::NeverMet, Card::NeverMetThenAnother, Card::Known}) {
    const bool swapped = which == Card::NeverMetThenAnother;
    SCOPED_TRACE(which == Card::Known ? "the card a look found" : swapped ? "another card put in after the first cut look"
                                                                          : "a card never met");
    if (which == Card::Known) {
      lookedAtOnce();
    } else {
      ledger = CardLedger();
      card = fakeCard(GetParam());
      number = 0;
      fill(6);
      startRun();
    }
    std::set<Key> taken;
    for (int i = 1; i <= 12; ++i) taken.insert(shoot(i, uint32_t(300 + i)));
    CardLookCarry carry;
    std::set<Key> found;
    bool complete = false;
    int looks = 0;
    for (; looks < 10 && !complete; ++looks) {
      if (swapped && looks == 1) {
        swapInAnotherCard(20);
        taken = {shoot(30, 901), shoot(31, 902)};
        found.clear();
      }
      CardLedger::LookInput input;
      input.listing = card.order;
      input.now = kNow + 60;
      input.sessionBeganOnBody = sessionBegan;
      input.sessionBeganNow = false;  // the reconnections after the one that began the session
      card.reads = 0;
      card.failAfter = 4;  // the link drops after four reads, the carried reads' check among them
      CardLookCarry::Reads reads = carry.take("SERIAL", card.order, card.reader());
      const auto result = ledger.look("SERIAL", input, CardLookCarry::readingOnce(reads, card.reader()));
      for (const PtpObjectInfoStruct& r : result.tethered) found.insert(CardLedger::keyOf(r));
      complete = result.complete;
      if (complete)
        carry.clear();
      else
        carry.leave("SERIAL", std::move(reads));
    }
    ASSERT_TRUE(complete) << looks << " looks";
    EXPECT_LE(looks, 8);
    EXPECT_EQ(found, taken);
    // What the ledger knows of the card is what the card in the body holds.
    const CardLedger::Camera* known = ledger.camera("SERIAL");
    ASSERT_NE(known, nullptr);
    for (const auto& [key, identity] : known->cards.at(known->current).identities)
      EXPECT_NE(CardLedger::samePicture(identity, CardLedger::identityOf(card.pictures.at(key))),
                std::optional<bool>(false))
          << key;
  }
}

INSTANTIATE_TEST_SUITE_P(ObjectsAndCardFiles, CardLedgerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "CardFiles" : "CameraObjects";
                         });

// --- the file ---

// The ledger read back is the ledger written; lines appended after it apply in order; a line cut short and lines that
// are none of the ledger's are left out.
TEST(CardLedgerFileTest, WhatIsWrittenIsReadBackAndBadLinesAreLeftOut) {
  CardLedger ledger;
  FakeCard card = fakeCard(true);
  for (uint32_t i = 1; i <= 5; ++i) card.add(i, kNow - 100 + i, i);
  ledger.noteSessionOpen("SER 1", kNow);
  ledger.noteClockOffset("SER 1", -18000);
  CardLedger::LookInput input;
  input.listing = card.order;
  input.now = kNow;
  ASSERT_TRUE(ledger.look("SER 1", input, card.reader()).complete);
  PtpObjectInfoStruct joined = card.pictures[card.order.back()];
  joined.contentMark = 99;
  ledger.noteJoined("SER 1", joined, kNow + 5);
  const std::string bytes = formatCardLedger(ledger);
  const auto parsed = parseCardLedger(bytes.data(), bytes.size());
  ASSERT_EQ(parsed.count("SER 1"), 1u);
  const CardLedger::Camera& c = parsed.at("SER 1");
  const CardLedger::Camera& original = ledger.cameras().at("SER 1");
  EXPECT_EQ(c.current, original.current);
  EXPECT_EQ(c.open, original.open);
  EXPECT_EQ(c.clockOffset, std::optional<int64_t>(-18000));
  ASSERT_EQ(c.cards.size(), 1u);
  EXPECT_EQ(c.cards.begin()->second.keys, original.cards.begin()->second.keys);
  EXPECT_EQ(c.cards.begin()->second.identities, original.cards.begin()->second.identities);
  EXPECT_EQ(c.joinedSinceLook, original.joinedSinceLook);

  const std::string appended = bytes + "x " + hexNameOrNone("SER 1") + " @" + hexNameOrNone("DSC0001.JPG") + "\n" +
                               "garbage line\n" + "k - 1\n" + "c " + hexNameOrNone("SER 1") + " 1 0 c 5 6 -\n" +
                               "k " + hexNameOrNone("SER 1") + " 1 #12";  // cut short: no line end
  const auto later = parseCardLedger(appended.data(), appended.size());
  const CardLedger::Camera& d = later.at("SER 1");
  EXPECT_EQ(d.cards.begin()->second.keys.count("@DSC0001.JPG"), 0u);
  EXPECT_EQ(d.cards.begin()->second.keys.count("#12"), 0u);
  EXPECT_EQ(d.gap, CardLedger::TetherEnd::Clean);
  EXPECT_EQ(d.endedAt, 5);
  EXPECT_FALSE(d.clockOffset.has_value());
}


// A run killed while its tether was open: the tether lasted until its last sign of life on disk, which a file written
// before such lines existed lacks (it then ended when the body was last heard of).
TEST(CardLedgerFileTest, ATetherThatEndedWithoutAWordLastedUntilItsLastSignOfLife) {
  CardLedger ledger;
  FakeCard card = fakeCard(false);
  card.add(1, kNow - 100, 1);
  ledger.noteSessionOpen("SER", kNow);
  CardLedger::LookInput input;
  input.listing = card.order;
  input.now = kNow + 10;
  ASSERT_TRUE(ledger.look("SER", input, card.reader()).complete);
  const std::string written = formatCardLedger(ledger);
  // Alive lines of the open tether, the last one twenty minutes later, and one of another camera.
  std::string bytes = written;
  ledger.noteAlive(kNow + 600);
  bytes += formatAlive({"SER"}, kNow + 600);
  EXPECT_EQ(ledger.noteAlive(kNow + 1200), std::vector<std::string>{"SER"});
  bytes += formatAlive({"SER"}, kNow + 1200) + formatAlive({"OTHER"}, kNow + 5000);
  for (const auto& [text, endedAt] : {std::pair<std::string, int64_t>{written, kNow + 10}, {bytes, kNow + 1200}}) {
    CardLedger next;
    next.replace(parseCardLedger(text.data(), text.size()));
    const CardLedger::Camera* c = next.camera("SER");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->open);
    EXPECT_EQ(c->gap, CardLedger::TetherEnd::Unclean);
    EXPECT_EQ(c->endedAt, endedAt);
  }
  // Nothing is alive where no tether is open.
  ledger.noteTetherEnd("SER", true, kNow + 1300);
  EXPECT_TRUE(ledger.noteAlive(kNow + 1400).empty());
  EXPECT_EQ(ledger.camera("SER")->lastSeenAt, kNow + 1300);
}

// A look's changes written as lines of what changed, after the file as it stood, read back as the whole ledger
// written anew would: pictures new, deleted, told more of, a card swapped in, a card forgotten, what was shown since
// the last look put onto its card. A look that found nothing new writes one line, however full the card.
TEST(CardLedgerFileTest, WhatALookChangedAppendedReadsBackAsTheWholeLedger) {
  CardLedger ledger;
  FakeCard first = fakeCard(false);
  for (uint32_t i = 1; i <= 6; ++i) first.add(i, kNow - 1000 + i, 100 + i);
  ledger.noteSessionOpen("SER", kNow);
  ledger.noteClockOffset("SER", 0);
  std::string file = formatCardLedger(ledger);
  // Each look as the controller writes it: the cards' changes, the forgotten cards, the camera's state.
  // The part of the card seen last first; where the card is another, the whole camera's part.
  bool lastCardOnly = false;
  const auto lookAndAppend = [&](FakeCard& card, int64_t at) {
    CardLedger::LookInput input;
    input.listing = card.order;
    input.now = at;
    input.sessionBeganOnBody = kNow;
    CardLedger part = ledger.extract("SER", true);
    lastCardOnly = part.partial();
    CardLedger::LookResult result = part.look("SER", input, card.reader());
    if (result.needsAllCards) {
      EXPECT_TRUE(lastCardOnly);
      lastCardOnly = false;
      part = ledger.extract("SER");
      result = part.look("SER", input, card.reader());
    }
    EXPECT_TRUE(result.complete);
    const CardLedger::Camera before = CardLedger::stateOf(*ledger.camera("SER"));
    std::string lines = formatCardChanges("SER", ledger.camera("SER")->cards, part.camera("SER")->cards, part.partial());
    ledger.takeLook("SER", std::move(part), before);
    lines += formatForgotten(ledger.forgetOldCards(at, nullptr));
    const CardLedger::Camera& now = *ledger.camera("SER");
    lines += formatCameraState("SER", now, now.joinedSinceLook != before.joinedSinceLook);
    file += lines;
    return lines;
  };
  const auto expectFileIsLedger = [&](const char* when) {
    SCOPED_TRACE(when);
    CardLedger fromFile, fromLedger;
    fromFile.replace(parseCardLedger(file.data(), file.size()));
    const std::string whole = formatCardLedger(ledger);
    fromLedger.replace(parseCardLedger(whole.data(), whole.size()));
    EXPECT_EQ(formatCardLedger(fromFile), formatCardLedger(fromLedger));
  };
  lookAndAppend(first, kNow + 10);
  expectFileIsLedger("the first card met");

  // Shown, deleted, a picture told more of (its mark), a new one: the next look.
  PtpObjectInfoStruct shown = first.pictures[first.add(7, kNow + 20, 107)];
  ledger.noteJoined("SER", shown, kNow + 20, ledger.currentCard("SER"));
  file += formatCameraState("SER", *ledger.camera("SER"), true);
  first.pictures.erase(first.order.front());
  first.order.erase(first.order.begin());
  ledger.cameraToLearn("SER")->cards.begin()->second.identities.begin()->second.mark = 4242;
  first.add(8, kNow + 30, 108);
  lookAndAppend(first, kNow + 40);
  expectFileIsLedger("pictures shown, deleted and taken");

  // Nothing new: the camera's state alone.
  const std::string quiet = lookAndAppend(first, kNow + 50);
  EXPECT_EQ(std::count(quiet.begin(), quiet.end(), '\n'), 2) << quiet;  // the card's look time, the camera's state
  expectFileIsLedger("nothing new");

  // Another card, then more cards than the ledger keeps: the oldest are forgotten.
  FakeCard other;
  for (uint32_t n = 0; n < CardLedger::kCardsMost + 2; ++n) {
    other = fakeCard(false);
    other.add(1000 + n, kNow + 100 + n, 5000 + n);
    lookAndAppend(other, kNow + 100 + n);
    EXPECT_FALSE(lastCardOnly);
  }
  EXPECT_EQ(ledger.camera("SER")->cards.size(), CardLedger::kCardsMost);
  expectFileIsLedger("cards forgotten");

  // The card seen last, found again among many: looked at on its own part, pictures taken, then one deleted.
  other.add(2000, kNow + 300, 6000);
  const Key gone = other.add(2001, kNow + 301, 6001);
  lookAndAppend(other, kNow + 310);
  EXPECT_TRUE(lastCardOnly);
  other.pictures.erase(gone);
  other.order.erase(std::find(other.order.begin(), other.order.end(), gone));
  lookAndAppend(other, kNow + 320);
  EXPECT_TRUE(lastCardOnly);
  EXPECT_EQ(ledger.camera("SER")->cards.size(), CardLedger::kCardsMost);
  EXPECT_FALSE(ledger.cardHolds("SER", ledger.currentCard("SER"), gone));
  EXPECT_EQ(ledger.camera("SER")->cards.at(ledger.currentCard("SER")).keys.size(), 2u);
  expectFileIsLedger("the card seen last among many");
}

// Cards are forgotten oldest first, past half a year or beyond the ledger's most, across cameras; never the card in a
// body whose tether is open or ended without a word, nor one a picture is owed on.
TEST(CardLedgerFileTest, OldCardsAreForgottenButNeverOnesStillNeeded) {
  const int64_t now = kNow + 400 * 86400;
  std::map<std::string, CardLedger::Camera> cameras;
  // Camera A: 20 cards found a day apart, the oldest (1) in its body, its tether open. B: 20 cards, the oldest (21)
  // in its body after a run that ended without a word; card 22 owes a picture. Card 40 was last found 200 days ago,
  // card 39 179 days ago, card 22 250 days ago; the others between 99 and 60 days ago.
  for (uint64_t id = 1; id <= 40; ++id) {
    CardLedger::Camera& c = cameras[id <= 20 ? "A" : "B"];
    CardLedger::Card& card = c.cards[id];
    card.id = id;
    card.confirmedAt = now - 100 * 86400 + int64_t(id) * 86400;
    card.keys.insert("#" + std::to_string(id));
  }
  cameras["B"].cards[40].confirmedAt = now - 200 * 86400;
  cameras["B"].cards[39].confirmedAt = now - 179 * 86400;
  cameras["B"].cards[22].confirmedAt = now - 250 * 86400;
  cameras["A"].current = 1;
  cameras["A"].open = true;
  cameras["B"].current = 21;
  cameras["B"].open = true;  // left open: read back, it ended uncleanly
  CardLedger ledger;
  ledger.replace(cameras);
  cameras["A"].open = true;
  ledger.noteSessionOpen("A", now);
  const auto owes = [](const std::string& camera, uint64_t card) { return camera == "B" && card == 22; };
  const auto forgotten = ledger.forgetOldCards(now, owes);
  std::set<uint64_t> gone;
  for (const auto& [camera, id] : forgotten) gone.insert(id);
  // 40 cards, 32 kept: the oldest that may go, 40 and 39 first, then 2..7 (1, 21 and 22 are needed).
  const std::set<uint64_t> expected{2, 3, 4, 5, 6, 7, 39, 40};
  EXPECT_EQ(gone, expected);
  size_t kept = 0;
  for (const auto& [camera, c] : ledger.cameras()) kept += c.cards.size();
  EXPECT_EQ(kept, CardLedger::kCardsMost);
  EXPECT_EQ(ledger.currentCard("A"), 1u);
  EXPECT_EQ(ledger.currentCard("B"), 21u);
  // Nothing more to forget: a second pass forgets nothing.
  EXPECT_TRUE(ledger.forgetOldCards(now, owes).empty());
  // Well under the most, only what no look found for half a year goes.
  CardLedger few;
  std::map<std::string, CardLedger::Camera> some;
  for (const auto& [id, daysAgo] : {std::pair<uint64_t, int64_t>{1, 179}, {2, 181}, {3, 1}}) {
    some["C"].cards[id].id = id;
    some["C"].cards[id].confirmedAt = now - daysAgo * 86400;
  }
  few.replace(some);
  EXPECT_EQ(few.forgetOldCards(now, nullptr), (std::vector<std::pair<std::string, uint64_t>>{{"C", 2}}));
}

// A ledger file however large, or damaged, is read for what it holds: its open tether and unclean end, written last,
// are kept past a line that never ends and lines that are none of the ledger's; what was left out is counted.
TEST(CardLedgerFileTest, ALargeOrDamagedFileKeepsItsOpenTethersAndUncleanEnds) {
  const std::string path = ::testing::TempDir() + "card_ledger_large_test.cards";
  std::string bytes;
  const std::string a = hexNameOrNone("A"), b = hexNameOrNone("B");
  bytes += "d " + a + " 1 " + std::to_string(kNow) + "\n";
  for (int i = 1; i <= 40000; ++i) bytes += "k " + a + " 1 #" + std::to_string(i) + "\n";
  bytes += std::string(3 * 1024 * 1024, 'z') + "\n";  // a line longer than any of the ledger's, across reads
  bytes += "garbage\n";
  bytes += "d " + b + " 2 " + std::to_string(kNow) + "\n";
  bytes += "c " + b + " 2 0 u " + std::to_string(kNow + 50) + " " + std::to_string(kNow + 50) + " 7\n";
  bytes += "c " + a + " 1 1 n 0 " + std::to_string(kNow + 60) + " -\n";
  bytes += formatAlive({"A"}, kNow + 90);
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  const CardLedgerRead read = readCardLedgerFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(read.bytes, bytes.size());
  EXPECT_FALSE(read.unreadable);
  EXPECT_GE(read.skippedLines, 2u);
  ASSERT_EQ(read.cameras.count("A"), 1u);
  ASSERT_EQ(read.cameras.count("B"), 1u);
  EXPECT_EQ(read.cameras.at("A").cards.at(1).keys.size(), 40000u);
  EXPECT_TRUE(read.cameras.at("A").open);
  EXPECT_EQ(read.cameras.at("A").lastSeenAt, kNow + 90);
  EXPECT_EQ(read.cameras.at("B").gap, CardLedger::TetherEnd::Unclean);
  EXPECT_EQ(read.cameras.at("B").current, 2u);
  EXPECT_EQ(read.cameras.at("B").clockOffset, std::optional<int64_t>(7));
}

// The file is written whole only once what was appended outgrows a share of it.
TEST(CardLedgerFileTest, TheFileIsCompactedOnlyOnceItsAppendedPartOutgrowsAShare) {
  const std::string path = ::testing::TempDir() + "card_ledger_compact_test.cards";
  std::remove(path.c_str());
  CardLedger ledger;
  ledger.noteSessionOpen("SER", kNow);
  {
    CardLedger::Camera& c = *ledger.cameraToLearn("SER");
    CardLedger::Card& card = c.cards[1];
    card.id = 1;
    for (int i = 1; i <= 20000; ++i) card.keys.insert("#" + std::to_string(i));
  }
  CardLedgerFile file(path);
  ASSERT_EQ(file.rewrite(ledger), "");
  const size_t whole = formatCardLedger(ledger).size();
  ASSERT_GT(whole / CardLedgerFile::kCompactShare, CardLedgerFile::kCompactFloorBytes);
  size_t appended = 0;
  int64_t t = kNow;
  while (appended <= whole / CardLedgerFile::kCompactShare) {
    EXPECT_FALSE(file.needsRewrite()) << appended << " of " << whole;
    const std::string line = formatAlive({"SER"}, ++t);
    ASSERT_TRUE(file.note(line));
    appended += line.size();
  }
  EXPECT_TRUE(file.needsRewrite());
  ASSERT_EQ(file.rewrite(ledger), "");
  EXPECT_FALSE(file.needsRewrite());
  // A file found damaged is written whole at the next chance.
  file.compactSoon();
  EXPECT_TRUE(file.needsRewrite());
  std::remove(path.c_str());
}

}  // namespace card_ledger_test
