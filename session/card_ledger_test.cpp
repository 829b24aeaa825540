// The card ledger's decisions against a card of the test's own: which card is in the body, what on it is new, and
// whether a new picture was taken while the program was tethered; and what each costs in reads.
#include "session/card_ledger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "session/card_ledger_file.h"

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
    ledger.noteClockOffset("SERIAL", offset);
  }
  // A picture taken `after` seconds after the session began, on the body's clock.
  Key shoot(int64_t after, uint32_t mark) { return card.add(++number, uint64_t(kNow + offset + after), mark); }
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
  std::vector<std::string> expected(taken.rbegin(), taken.rend());
  EXPECT_EQ(namesOf(result.tethered), expected);
  EXPECT_TRUE(result.missed.empty());
  EXPECT_EQ(card.reads, 4) << "one read to tell the card, one per new picture";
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

struct GapCase {
  const char* name;
  bool clean;
  int64_t takenAfterEnd;  // seconds after the tether ended; the next run begins an hour after it
  bool undated;
  Taken expected;
};

// After a tether that ended, the next run's look judges what the known card gained by where its date falls: taken
// before an unclean end (the program quit or died while reconnecting) it is that run's; after any end and before
// this run's session, it was taken while no program was tethered; since this session began, this run's.
TEST_P(CardLedgerTest, AfterATetherEndedNewPicturesAreJudgedByTheGap) {
  const GapCase cases[] = {
      {"taken before an unclean end", false, -30, false, Taken::Tethered},
      {"undated after an unclean end", false, 0, true, Taken::Tethered},
      {"taken well after an unclean end", false, 1800, false, Taken::Missed},
      {"taken before a clean end", true, -30, false, Taken::Missed},
      {"undated after a clean end", true, 0, true, Taken::Missed},
      {"taken since this run's session began", true, 3600 + 5, false, Taken::Tethered},
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.name);
    ledger = CardLedger();
    card = fakeCard(GetParam());
    number = 0;
    fill(3);
    startRun();
    ASSERT_TRUE(look().complete);
    const int64_t end = kNow + 600;
    ledger.noteTetherEnd("SERIAL", c.clean, end);
    // The ledger as the next run reads it back.
    CardLedger next;
    const std::string bytes = formatCardLedger(ledger);
    next.replace(parseCardLedger(bytes.data(), bytes.size()));
    ledger = std::move(next);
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
  FakeCard other = fakeCard(GetParam());
  number = 0;
  for (int i = 0; i < 40; ++i) {
    ++number;
    other.add(number, uint64_t(kNow + offset - 7 * 86400 + i), 500 + number);
  }
  card = other;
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
// again and finds what the first could not.
TEST_P(CardLedgerTest, ALookCutShortDecidesNothingAndTheNextFindsWhatItMissed) {
  fill(3);
  startRun();
  ASSERT_TRUE(look().complete);
  const Key a = shoot(10, 11), b = shoot(20, 12);
  card.failAfter = 2;  // the witness and the newest picture answer; the next read does not
  const auto cut = look(kNow + 30);
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(namesOf(cut.tethered), std::vector<std::string>{b});
  card.failAfter = -1;
  // What the cut look found is on its way: the next passes it by.
  CardLedger::LookInput input;
  input.listing = card.order;
  input.now = kNow + 40;
  input.sessionBeganOnBody = sessionBegan;
  const auto next = ledger.look("SERIAL", input, card.reader(), [&b](const Key& k) { return k == b; });
  EXPECT_TRUE(next.complete);
  EXPECT_EQ(namesOf(next.tethered), std::vector<std::string>{a});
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

}  // namespace card_ledger_test
