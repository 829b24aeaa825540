#include "session/picture_fate.h"

#include <cstdint>

namespace picture_fate {

namespace {

// A clock only estimated (from pictures announced as taken) is a lower bound of the body's: moments of the computer's
// turned into the body's fall early, which makes more pictures count as this run's, never fewer. An unknown one gets
// a wide margin.
int64_t marginOf(const Evidence& e) { return e.clockOffset ? kClockMarginSeconds : kUnknownClockMarginSeconds; }

int64_t onBody(const Evidence& e, int64_t host) { return host + e.clockOffset.value_or(0); }

// Dated before the session by the clock as known (told now or not): none where the date, the clock or the session's
// beginning is not known.
bool beforeSessionOnKnownClock(const Evidence& e) {
  if (!e.date || !e.sessionBeganOnBody || !e.clockOffset) return false;
  return *e.date < *e.sessionBeganOnBody - kClockMarginSeconds;
}

// A picture new on the card seen last that its date puts before this run's session with the body began, on the
// body's clock: brought by the card from another body (or a copy of the card), not taken while tethered. Only by the
// clock as the body tells it now: one read earlier, or estimated from what the body announced, may have been set back
// since (a time zone travelled to), and a picture taken since would pass for brought. Without a date, or such a clock,
// nothing says so: a second copy is better than a lost picture.
bool datedBeforeSession(const Evidence& e) { return e.clockToldNow && beforeSessionOnKnownClock(e); }

// By the listings at the tether's boundaries, where they tell: none where they do not.
std::optional<Fate> judgeByListings(const Evidence& e) {
  // Not on the card as the tether opened: taken since, while tethered. A known clock only bounds that: a picture it
  // dates before the tether began is of a card put in since, judged as such below.
  if (e.heldAtOpen == std::optional<bool>(false) && !beforeSessionOnKnownClock(e)) return Fate::Tethered;
  // On the card the last tether ended with, cleanly: what it listed then (and no look found since) was taken while
  // tethered, its announcement lost or the quit first; what it did not list, while no program ran.
  if (e.onCardSeenLast && e.lastTetherEnd == TetherEnd::Clean && e.heldAtEnd)
    return *e.heldAtEnd ? Fate::Tethered : Fate::Missed;
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> bodyDate(uint64_t captureDate) {
  if (captureDate == 0 || captureDate > static_cast<uint64_t>(INT64_MAX / 2)) return std::nullopt;
  return static_cast<int64_t>(captureDate);
}

bool datedSinceSession(const Evidence& e) {
  // On the card as the tether opened (listed last in the session's start), it was taken before the listing: of this
  // run all the same where a known clock dates it since the session began (taken as the program connected, its
  // announcement kept for the first poll or lost): fetched rather than lost. An untold clock tells nothing of it, nor
  // a date later than the listing can be.
  if (e.heldAtOpen == std::optional<bool>(true) &&
      (!e.clockOffset || !e.date || !e.sessionBeganOnBody ||
       *e.date > *e.sessionBeganOnBody + kClockMarginSeconds + kListedAtOpenWithinSeconds))
    return false;
  return e.date && e.sessionBeganOnBody && *e.date >= *e.sessionBeganOnBody - marginOf(e);
}

bool clockWouldDecide(const Evidence& e) {
  return e.onCardSeenLast && e.lastTetherEnd == TetherEnd::None && !e.clockToldNow && beforeSessionOnKnownClock(e);
}

Fate judge(const Evidence& e) {
  const int64_t margin = marginOf(e);
  const bool sinceLastCard =
      e.date && e.lastCardConfirmedAt != 0 && *e.date >= onBody(e, e.lastCardConfirmedAt) - margin;
  if (const std::optional<Fate> byListings = judgeByListings(e)) return *byListings;
  // Taken since this run's session with the body began, by its clock: this run's, whatever the card (its announcement
  // may have been cut before the card was first listed). A clock not known says so, in the connection that began the
  // session, only of what the body announced as it opened: the computer's clock, with a wide margin, would take a
  // picture of a moment before the session for one of it. Tethered since an earlier connection, a second copy is
  // better than a lost picture.
  if (datedSinceSession(e) && (e.clockOffset || e.announcedAtOpening || !e.sessionBeganNow)) {
    // The first card met by this body, at its session's first connection, not announced as it opened: it may come
    // from another body, holding a picture that body took moments before, dated by its clock, which this one's,
    // behind it, takes for a moment since. Claimed by this body, that picture was owed to it and never fetched for
    // the body that took it. It is left for later: what this body takes from now on its polls announce, and a later
    // connection's look takes what they lost.
    if (!e.announcedAtOpening && e.sessionBeganNow && !e.onCardSeenLast && e.lastCardConfirmedAt == 0)
      return Fate::Later;
    return Fate::Tethered;
  }
  switch (e.lastTetherEnd) {
    case TetherEnd::None:
      // Tethered all along: new on a card looked at before is taken now, unless its date says the card brought it
      // (it went into another body and came back); on a card met only now, what was taken on it after the card seen
      // before it was last found in the body (a card swapped or put in while tethered).
      if (e.onCardSeenLast) return datedBeforeSession(e) ? Fate::Missed : Fate::Tethered;
      return sinceLastCard ? Fate::Tethered : Fate::Missed;
    case TetherEnd::Clean:
      return Fate::Missed;
    case TetherEnd::Unclean:
      // The tether may have lasted until the program ended: what the card shows taken before that end.
      if (!e.date) return e.onCardSeenLast ? Fate::Tethered : Fate::Missed;
      // It ended no later than its last sign of life and one period: what the card shows taken after that was taken
      // while no program ran.
      if (*e.date <= onBody(e, e.endedAt) + margin + kAliveSlackSeconds && (e.onCardSeenLast || sinceLastCard))
        return Fate::Tethered;
      return Fate::Missed;
  }
  return Fate::Missed;
}

}  // namespace picture_fate
