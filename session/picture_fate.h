#pragma once
// Each picture's fate, decided from what is known of it and of its card, apart from the I/O: taken while this
// program was tethered to the body (fetched whatever the settings say), taken (or brought by a card) while no program
// was (fetched only as "LoadMissedImages" says), or left for a later look. The card ledger gathers the evidence (its
// listings, its cards, the tether's end, the body's clock) and asks here; the event pump asks here whether an
// announced picture is dated since the session began.
//
// What decides, in order: between two boundaries of one tether whatever appears on the card was taken while
// tethered; after a clean end whatever appears was taken while no program ran. The body's clock may be hours off,
// set back or untold: it bounds what the listings say, and decides only where they tell nothing. Where the evidence
// is missing, a second copy is better than a lost picture.
//
// Pure: no I/O, no locks, no state.
#include <cstdint>
#include <optional>

#include "session/tether_liveness.h"

namespace picture_fate {

// A picture dated this close before a moment on the body's clock counts as taken at it: a clock read and a
// picture's date have one second's grain. (The body's clock is known as a lower bound, which already errs toward
// "taken since".)
inline constexpr int64_t kClockMarginSeconds = 2;
// Where the body's clock is not known, its pictures are judged against the computer's with this margin.
inline constexpr int64_t kUnknownClockMarginSeconds = 600;
// The card of a tether that opens is listed last in the session's start, which ends within a read time-out: a picture
// the listing held that a known clock dates later than this after the session began is of a clock set back since.
inline constexpr int64_t kListedAtOpenWithinSeconds = 30;
// A tether that ended without a word (a crash, a kill, a power cut) lasted this long past its last sign of life at
// most: the ledger is told it is alive every so often while it is open.
inline constexpr int64_t kAliveSlackSeconds = tether_liveness::kAliveEverySeconds;

// Tethered: taken while this program was tethered to the body. Missed: taken (or brought) while no program was.
// Later: on the first card a body meets, in the connection that began its session, dated since it began and not
// announced as it opened: neither judged nor taken for seen (the body's polls announce what it takes; a later
// connection's look takes what they lost).
enum class Fate { Tethered, Missed, Later };

enum class TetherEnd {
  None,     // tethered all along since the card was last looked at, in this run
  Clean,    // the tether ended while the program was connected to the body (quit, the window closed)
  Unclean,  // it ended while the program reconnected, or the program ended without a word
};

// What is known of one picture new on the card in the body (one the card did not hold when last looked at).
// Moments are seconds: "host" ones on the computer's clock, the others on the body's.
struct Evidence {
  std::optional<int64_t> date;         // the picture's date on the body's clock (none: it tells none)
  std::optional<int64_t> clockOffset;  // the body's clock minus the computer's, as known (told or estimated; none)
  // Where this run's session with the body began, on the body's clock (none: not known), and whether it began in
  // this connection (else the program has been tethered to the body since an earlier one).
  std::optional<int64_t> sessionBeganOnBody;
  bool sessionBeganNow = true;
  bool clockToldNow = false;  // the body told its clock at this look (a clock set back is known as it is now)
  // Whether the card in the body held it as the tether opened (none: not listed then, or a look found the card since).
  std::optional<bool> heldAtOpen;
  // Whether the card in the body listed it as the last tether ended cleanly (none: not listed, or a look since).
  std::optional<bool> heldAtEnd;
  bool announcedAtOpening = false;  // the body announced it at the session's opening (it may have kept it from before)
  bool onCardSeenLast = false;      // the card is the one a look found in the body last (else met now, or back)
  int64_t lastCardConfirmedAt = 0;  // host moment a look last found the card seen last in the body (0: none seen)
  TetherEnd lastTetherEnd = TetherEnd::None;  // how the last tether ended, while no look has found the card since
  int64_t endedAt = 0;                        // host moment it ended (its last sign of life, ended without a word)
};

// A picture's date on the body's clock, or none (0, or past what a signed count of seconds holds).
std::optional<int64_t> bodyDate(uint64_t captureDate);

// The picture's fate.
Fate judge(const Evidence& e);

// Dated since this run's session with the body began; with a wide margin where the body's clock is not known. On the
// card as the tether opened, only by a known clock (an untold one tells nothing of moments before the listing).
bool datedSinceSession(const Evidence& e);

// On the card seen last, tethered all along: a picture the clock as known before this look dates before the session,
// which the clock as the body tells it now decides (a card brought from another body, or a clock set back).
bool clockWouldDecide(const Evidence& e);

}  // namespace picture_fate
