// Each picture's fate against the rules it must follow, one scenario a row: between two boundaries of one tether
// whatever appears on the card was taken while tethered; after a clean end, while no program ran; the body's clock
// may bound, never decide alone; where the evidence is missing, a second copy is better than a lost picture (but a
// picture without a date on a card never met is not assumed new).
#include "session/picture_fate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace picture_fate_test {

using picture_fate::Evidence;
using picture_fate::Fate;
using picture_fate::TetherEnd;

constexpr int64_t kBegan = 1'800'000'000;  // host moment this run's session with the body began
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;

// The body's clock: right, an hour behind or ahead of the computer's (told by the body), not known at all, or only
// estimated from its announcements (a few seconds behind the truth: an announcement comes after its picture).
enum class Clock { Right, Behind, Ahead, Untold, Estimated };

// One scenario, told in host moments relative to the session's beginning; the evidence is worked out from it as the
// ledger gathers it (the body's dates from its true clock, the session's beginning on the clock as known).
class Scene {
 public:
  explicit Scene(Clock clock) : mClock(clock) {}
  // The body took it at this host moment (relative to the session's beginning), dated by its own clock.
  Scene& takenAt(int64_t relative) {
    mTakenAt = relative;
    return *this;
  }
  // Another body (or a card reader) dated it so, on the body's clock.
  Scene& datedOnBody(int64_t relative) {
    mDatedOnBody = relative;
    return *this;
  }
  Scene& listedAtOpen(bool held) {
    mHeldAtOpen = held;
    return *this;
  }
  Scene& listedAtCleanEnd(bool held) {
    mHeldAtEnd = held;
    return *this;
  }
  // How the last tether ended, at this host moment relative to the session's beginning (its last sign of life, for an
  // end without a word).
  Scene& ended(TetherEnd how, int64_t relative) {
    mEnd = how;
    mEndedAt = relative;
    return *this;
  }
  // The card in the body is the one a look found there last (confirmed at that relative host moment).
  Scene& onCardSeenLast(int64_t confirmed) {
    mOnCardSeenLast = true;
    mConfirmed = confirmed;
    return *this;
  }
  // Another card than the one seen last (swapped, put back, or the first a body meets: no card seen last).
  Scene& onCardMetNow(std::optional<int64_t> lastCardConfirmed) {
    mOnCardSeenLast = false;
    mConfirmed = lastCardConfirmed;
    return *this;
  }
  Scene& announcedAtOpening() {
    mAnnounced = true;
    return *this;
  }
  // Tethered to the body since an earlier connection of this run (the link was lost and came back).
  Scene& laterConnection() {
    mBeganNow = false;
    return *this;
  }
  Scene& clockNotToldNow() {
    mToldNow = false;
    return *this;
  }

  Evidence evidence() const {
    Evidence e;
    const int64_t truth = trueOffset();
    if (mClock != Clock::Untold) e.clockOffset = mClock == Clock::Estimated ? truth - 3 : truth;
    e.clockToldNow = mToldNow && (mClock == Clock::Right || mClock == Clock::Behind || mClock == Clock::Ahead);
    e.sessionBeganOnBody = kBegan + e.clockOffset.value_or(0);
    e.sessionBeganNow = mBeganNow;
    if (mTakenAt) e.date = kBegan + *mTakenAt + truth;
    if (mDatedOnBody) e.date = kBegan + *mDatedOnBody;
    e.heldAtOpen = mHeldAtOpen;
    e.heldAtEnd = mHeldAtEnd;
    e.announcedAtOpening = mAnnounced;
    e.onCardSeenLast = mOnCardSeenLast;
    e.lastCardConfirmedAt = mConfirmed ? kBegan + *mConfirmed : 0;
    e.lastTetherEnd = mEnd;
    e.endedAt = mEnd == TetherEnd::None ? 0 : kBegan + mEndedAt;
    return e;
  }

 private:
  int64_t trueOffset() const { return mClock == Clock::Behind ? -kHour : mClock == Clock::Ahead ? kHour : 0; }

  Clock mClock;
  std::optional<int64_t> mTakenAt, mDatedOnBody;
  std::optional<bool> mHeldAtOpen, mHeldAtEnd;
  TetherEnd mEnd = TetherEnd::None;
  int64_t mEndedAt = 0;
  bool mOnCardSeenLast = true;
  std::optional<int64_t> mConfirmed = 0;
  bool mAnnounced = false;
  bool mBeganNow = true;
  bool mToldNow = true;
};

struct Row {
  const char* name;
  Scene scene;
  Fate expected;
  bool asksClock = false;  // the clock as the body tells it now would decide (asked for before the fate stands)
};

// Shorthands for the rows.
Scene body(Clock clock) { return Scene(clock); }
constexpr TetherEnd kClean = TetherEnd::Clean;
constexpr TetherEnd kCrash = TetherEnd::Unclean;
constexpr Fate kTethered = Fate::Tethered;
constexpr Fate kMissed = Fate::Missed;
constexpr Fate kLater = Fate::Later;

// Tethered all along unless a row ends the last tether; the card seen last confirmed as the session began unless a row
// says otherwise.
const Row kScenarios[] = {
    // --- tethered all along: what appears on the card seen last was taken while tethered, whatever the clock ---
    {"clock right: taken since the session began", body(Clock::Right).takenAt(10 * kMinute), kTethered},
    {"clock 1 h behind: taken since the session began", body(Clock::Behind).takenAt(10 * kMinute), kTethered},
    {"clock 1 h ahead: taken since the session began", body(Clock::Ahead).takenAt(10 * kMinute), kTethered},
    {"clock untold: taken since the session began", body(Clock::Untold).takenAt(10 * kMinute), kTethered},
    {"clock estimated: taken in the session's first second", body(Clock::Estimated).takenAt(1), kTethered},
    {"clock untold, no date: the card seen last, tethered all along", body(Clock::Untold), kTethered},
    {"a later connection: dated since on an untold clock, on the first card",
     body(Clock::Untold).takenAt(kMinute).onCardMetNow(std::nullopt).laterConnection(), kTethered},

    // --- the card's listing as the tether opened ---
    {"listed at open, not held, no date, clock untold",
     body(Clock::Untold).listedAtOpen(false).onCardMetNow(std::nullopt), kTethered},
    {"listed at open, not held, clock 1 h ahead", body(Clock::Ahead).takenAt(kMinute).listedAtOpen(false), kTethered},
    {"listed at open, not held, after a clean quit without its listing",
     body(Clock::Behind).takenAt(kMinute).listedAtOpen(false).ended(kClean, -kDay), kTethered},
    {"listed at open, held, though its date says since (a clock set back since): taken before",
     body(Clock::Right).datedOnBody(kMinute).listedAtOpen(true).ended(kClean, -kDay), kMissed},
    {"listed at open, held, dated a second into the start by a known clock: taken as the program connected",
     body(Clock::Behind).takenAt(1).listedAtOpen(true).ended(kClean, -kDay), kTethered},
    {"listed at open, held, dated a second into the start by an untold clock: taken before",
     body(Clock::Untold).takenAt(1).listedAtOpen(true).ended(kClean, -kDay), kMissed},
    {"listed at open, not held, a known clock dates it a day before: a card put in since",
     body(Clock::Right).takenAt(-kDay).listedAtOpen(false).onCardMetNow(5), kMissed},
    {"listing cut, the first card, dated since on a known clock, not announced: left to the polls",
     body(Clock::Right).takenAt(kMinute).onCardMetNow(std::nullopt), kLater},
    {"listing cut, the first card, dated since, announced at the opening",
     body(Clock::Right).takenAt(kMinute).onCardMetNow(std::nullopt).announcedAtOpening(), kTethered},
    {"listing cut, after a clean quit: taken as the session began, its date a second early by the clock's grain",
     body(Clock::Right).datedOnBody(-1).ended(kClean, -kDay), kTethered},

    // --- a clean quit: what its listing held was there while tethered; what appeared since, while no program ran ---
    {"clean quit with its listing: listed then, its announcement lost at the quit",
     body(Clock::Right).takenAt(-kDay - 5).listedAtCleanEnd(true).ended(kClean, -kDay), kTethered},
    {"clean quit with its listing: appeared since, though its clock 1 h behind dates it before the quit",
     body(Clock::Behind).datedOnBody(-kDay - 2 * kHour).listedAtCleanEnd(false).ended(kClean, -kDay), kMissed},
    {"clean quit without its listing: appeared since", body(Clock::Right).takenAt(-kHour).ended(kClean, -kDay),
     kMissed},
    {"clean quit without its listing: no date", body(Clock::Untold).ended(kClean, -kDay), kMissed},

    // --- a crash: the tether lasted until its last sign of life, and one period more at most ---
    {"crash: taken just before the last sign of life, clock 1 h ahead",
     body(Clock::Ahead).takenAt(-kDay - 10).ended(kCrash, -kDay), kTethered},
    {"crash: taken within one period past the last sign of life",
     body(Clock::Right).takenAt(-kDay + picture_fate::kAliveSlackSeconds).ended(kCrash, -kDay), kTethered},
    {"crash: taken a minute past the last sign of life",
     body(Clock::Right).takenAt(-kDay + kMinute).ended(kCrash, -kDay), kMissed},
    {"crash: no date, the card seen last", body(Clock::Untold).ended(kCrash, -kDay), kTethered},
    {"crash: clock untold, taken five minutes past the last sign of life (wide margin)",
     body(Clock::Untold).takenAt(-kDay + 5 * kMinute).ended(kCrash, -kDay), kTethered},
    {"crash: clock untold, taken an hour past the last sign of life",
     body(Clock::Untold).takenAt(-kDay + kHour).ended(kCrash, -kDay), kMissed},
    {"crash: another card put in since, no date", body(Clock::Untold).ended(kCrash, -kDay).onCardMetNow(-kDay - kHour),
     kMissed},

    // --- a quit while reconnecting: the tether stayed open until the quit ---
    {"quit while reconnecting: taken while reconnecting",
     body(Clock::Behind).takenAt(-kHour - 30).ended(kCrash, -kHour).onCardSeenLast(-2 * kHour), kTethered},
    {"quit while reconnecting: taken an hour after the quit",
     body(Clock::Behind).takenAt(-10 * kMinute).ended(kCrash, -kHour).onCardSeenLast(-2 * kHour), kMissed},

    // --- cards swapped, back, copied ---
    {"card swapped while tethered: taken after the card seen last was found",
     body(Clock::Behind).takenAt(20 * kMinute).onCardMetNow(10 * kMinute), kTethered},
    {"card swapped while tethered: what it held from before",
     body(Clock::Right).takenAt(-kHour).onCardMetNow(10 * kMinute), kMissed},
    {"card swapped while tethered: no date", body(Clock::Right).onCardMetNow(10 * kMinute), kMissed},
    {"card back while tethered: taken in this body since it went out",
     body(Clock::Ahead).takenAt(30 * kMinute).onCardMetNow(20 * kMinute), kTethered},
    {"card copied, or from another body: new on the card seen last, a told clock dates it a day before",
     body(Clock::Right).datedOnBody(-kDay).onCardSeenLast(10 * kMinute), kMissed},
    {"card from another body, the clock not told now (it may have been set back): fetched, the clock asked",
     body(Clock::Right).datedOnBody(-kDay).onCardSeenLast(10 * kMinute).clockNotToldNow(), kTethered, true},
    {"card from another body, clock untold: fetched",
     body(Clock::Untold).datedOnBody(-kDay).onCardSeenLast(10 * kMinute), kTethered},

    // --- a new user's first card ---
    {"new user's first card: held at open, dated last week",
     body(Clock::Right).takenAt(-7 * kDay).listedAtOpen(true).onCardMetNow(std::nullopt), kMissed},
    {"new user's first card: held at open, no date", body(Clock::Untold).listedAtOpen(true).onCardMetNow(std::nullopt),
     kMissed},
    {"new user's first card: taken after the listing at open",
     body(Clock::Right).takenAt(kMinute).listedAtOpen(false).onCardMetNow(std::nullopt), kTethered},
};

TEST(PictureFateTest, EachScenarioMeetsItsRequirement) {
  for (const Row& row : kScenarios) {
    SCOPED_TRACE(row.name);
    const Evidence e = row.scene.evidence();
    EXPECT_EQ(picture_fate::judge(e), row.expected);
    EXPECT_EQ(picture_fate::clockWouldDecide(e), row.asksClock);
  }
}

// The announced picture shown at once: dated since the session began; held by the card as the tether opened, only as
// the start ran, by a known clock.
TEST(PictureFateTest, DatedSinceSessionBoundsByTheClockButNeverOverridesTheOpeningListing) {
  struct Case {
    const char* name;
    Scene scene;
    bool since;
  };
  const Case cases[] = {
      {"clock right, a second early by its grain", body(Clock::Right).datedOnBody(-1), true},
      {"clock right, a minute before", body(Clock::Right).takenAt(-kMinute), false},
      {"clock 1 h behind, taken since", body(Clock::Behind).takenAt(1), true},
      {"clock 1 h ahead, taken an hour before", body(Clock::Ahead).takenAt(-kHour), false},
      {"clock untold, five minutes before (wide margin)", body(Clock::Untold).takenAt(-5 * kMinute), true},
      {"held at open, dated a minute since (later than the listing)", body(Clock::Right).takenAt(kMinute).listedAtOpen(true),
       false},
      {"held at open, dated as the start ran", body(Clock::Ahead).takenAt(1).listedAtOpen(true), true},
      {"held at open, untold clock", body(Clock::Untold).takenAt(1).listedAtOpen(true), false},
      {"no date", body(Clock::Right), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture_fate::datedSinceSession(c.scene.evidence()), c.since);
  }
}

TEST(PictureFateTest, BodyDateIsNoneForZeroAndOutOfRange) {
  EXPECT_EQ(picture_fate::bodyDate(0), std::nullopt);
  EXPECT_EQ(picture_fate::bodyDate(UINT64_MAX), std::nullopt);
  EXPECT_EQ(picture_fate::bodyDate(static_cast<uint64_t>(kBegan)), kBegan);
}

}  // namespace picture_fate_test
