#pragma once
// Exchanges made again after a failure that left the link up. A session start is ten to forty exchanges, by vendor
// (the DeviceInfo, the property descriptions, the vendor's own reads, the device's versions and clocks); given up
// at the first that failed, a start through a link that fails one exchange in fifteen seldom got through, and each
// failure began the connection again from the device's first question. Inside a LinkRetryScope (the session start
// holds one) an exchange that failed while the link stayed up is made again, up to kLinkRetryTries in all,
// kExchangeRetryDelay apart: the camera busy or answering its general error, or an answer late or malformed that
// the link resyncs past (linkCommand10 brings it back in step, and must find the camera still attached). An
// exchange whose link is gone (the device cut it or restarted, the camera was unplugged) fails as before, and the
// program's reconnect takes over; a refusal (not supported, and every answer a caller reads a meaning into) is
// never asked again; so is nothing begun without a link (another transport). Under a LinkDeadline (engine/link/link.h)
// no try is made past its end. Outside a scope nothing changes: one attempt.
//
// Every PTP transaction (ptpTransaction) and device request (linkRequest, linkCommandWithData) goes through
// linkRetried. A step whose read cannot be made alone goes through it as a whole: the events a poll hands out are
// gone once handed out, so the event poll is never made again by itself (linkRequestOnce), and a vendor whose
// properties come in such a poll (Canon) makes again the step that makes the camera list them.
//
// Lock order: the tries are made, and the link brought back in step (under the link mutex), with neither the
// transaction mutex nor the link mutex held.
#include <cstdint>

#include "engine/ptp/response_code.h"

// Tries of one exchange inside a scope, the first included: a busy spell of a dozen answers is outlasted (a PTP
// transaction's try takes two of them, with its own busy retry).
inline constexpr int kLinkRetryTries = 12;

// For as long as it lives, the calling thread's failed exchanges are made again as above. Scopes nest.
class LinkRetryScope {
public:
    LinkRetryScope();
    ~LinkRetryScope();
    LinkRetryScope(const LinkRetryScope&) = delete;
    LinkRetryScope& operator=(const LinkRetryScope&) = delete;
    // Whether an exchange made inside it found the link gone, or the camera behind it (the device answering for the
    // camera). A start asks: the reads its vendor can spare (descriptions a body may lack) would all fail at once
    // then, and it would go on to a session on a dead link or without its camera.
    bool foundLinkGone() const;

private:
    uint64_t goneBefore_;
};

// For as long as it lives, the calling thread's exchanges are made once, as outside every scope, and a failure of
// theirs is no news of the link to the scopes around it: a read whose failure costs only what it would have told
// (the card's listing as a tether opens) holds no start up through a busy spell.
class LinkSingleTries {
public:
    LinkSingleTries();
    ~LinkSingleTries();
    LinkSingleTries(const LinkSingleTries&) = delete;
    LinkSingleTries& operator=(const LinkSingleTries&) = delete;

private:
    int scopesAround_;
};

namespace link_retry {
// Begins one retried exchange on the calling thread: false outside a scope, and inside another retried exchange,
// whose tries cover its parts (each is then made once per try of the whole).
bool enter();
void leave();
// After a failed try (`tries` made so far): whether to make it again. Waits kExchangeRetryDelay first, and brings a
// link out of step back in step.
bool tryAgain(ResponseCode rc, int tries);
}  // namespace link_retry

// Runs `attempt` (a callable returning a ResponseCode) once, and inside a scope again after each failure that
// left the link up, as above. Returns the last try's code.
template <class Attempt>
ResponseCode linkRetried(Attempt&& attempt) {
    if (!link_retry::enter()) return attempt();
    struct Leave {
        ~Leave() { link_retry::leave(); }
    } leave;
    ResponseCode rc = attempt();
    for (int tries = 1; link_retry::tryAgain(rc, tries); ++tries) rc = attempt();
    return rc;
}

// Failed exchanges taken up for another try so far in this process, counted as each is taken up (before the wait
// and the link's resync, which may still find the link gone): diagnostics, and tests that wait for a failure.
uint64_t linkRetriesTakenUp();
