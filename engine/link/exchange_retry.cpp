#include "engine/link/exchange_retry.h"

#include <syslog.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/link/device_commands.h"
#include "engine/link/link.h"
#include "engine/timing.h"

namespace {

using LinkClock = std::chrono::steady_clock;

thread_local int tlsScopes = 0;
thread_local bool tlsInRetried = false;
thread_local uint64_t tlsLink = 0;  // the link the retried exchange began on; 0: none (another transport, or none)
thread_local uint64_t tlsFoundGone = 0;  // exchanges of this thread that found the link or the camera gone
std::atomic<uint64_t> takenUp{0};

// An answer read whole that the camera may well not give again: busy, or its general error. Every other answer
// (not supported, a vendor's own codes) is the camera's answer to the question, and asked again it says the same.
bool answerMayPass(ResponseCode rc) {
    return rc == PTP_RC_DEVICE_BUSY || rc == PTP_RC_CANON_BUSY || rc == PTP_RC_GENERAL_ERROR;
}

// The ways the link fails an exchange it could not finish: a time-out or a peer gone, a packet it cannot frame, a
// container that is not the one awaited, a length it would not allocate.
bool exchangeBrokeOff(ResponseCode rc) {
    return rc == ERROR_CONNECTION_FAILURE || rc == ERROR_BAD_PACKET || rc == ERROR_INVALID_TYPE ||
           rc == ERROR_NO_MEMORY;
}

// The link the exchange began on is still the link, in step. (A link connected since belongs to whoever connected
// it: a start given up meanwhile sends nothing on it.)
bool linkInStep() {
    return linkIsConnected() && linkConnectionNumber() == tlsLink && !linkIsBroken() && !linkAnswerOwed();
}
bool linkStillThere() { return linkIsConnected() && linkConnectionNumber() == tlsLink; }

// Notes that the exchange found the link or its camera gone; no other try follows.
bool foundGone() {
    ++tlsFoundGone;
    return false;
}

}  // namespace

LinkRetryScope::LinkRetryScope() : goneBefore_(tlsFoundGone) { ++tlsScopes; }
LinkRetryScope::~LinkRetryScope() { --tlsScopes; }
bool LinkRetryScope::foundLinkGone() const { return tlsFoundGone != goneBefore_; }

LinkSingleTries::LinkSingleTries() : scopesAround_(tlsScopes) { tlsScopes = 0; }
LinkSingleTries::~LinkSingleTries() { tlsScopes = scopesAround_; }

bool link_retry::enter() {
    if (tlsScopes == 0 || tlsInRetried) return false;
    tlsInRetried = true;
    tlsLink = linkIsConnected() ? linkConnectionNumber() : 0;
    return true;
}

void link_retry::leave() { tlsInRetried = false; }

bool link_retry::tryAgain(ResponseCode rc, int tries) {
    // Begun without a link, the exchange went nowhere a try could reach again, and lost nothing.
    if (responseSucceeded(rc) || tlsLink == 0) return false;
    if (!linkStillThere()) return foundGone();
    // Out of step, the exchange broke off on the link; in step, the answer came whole and only some answers pass.
    const bool outOfStep = !linkInStep();
    // In step, the code of a packet where the camera's answer belongs: the device answering for a camera it no
    // longer has (unplugged), which the reconnect deals with.
    if (!outOfStep && rc == ERROR_BAD_PACKET) return foundGone();
    if (tries >= kLinkRetryTries) return false;
    if (outOfStep ? !exchangeBrokeOff(rc) : !answerMayPass(rc)) return false;
    // A run of exchanges bounded as a whole (a session start) makes no try past its end: late answers one after
    // another, each outwaited and resynced past, would otherwise add up to minutes.
    if (LinkClock::now() + engineWait(engine_timing::kExchangeRetryDelay) >= LinkDeadline::inForce()) return false;
    takenUp.fetch_add(1);
    syslog(LOG_NOTICE, "link: an exchange failed (0x%04X) with the link up; try %d of %d follows", unsigned(rc),
           tries + 1, kLinkRetryTries);
    std::this_thread::sleep_for(engineWait(engine_timing::kExchangeRetryDelay));
    if (!linkStillThere()) return foundGone();
    if (LinkClock::now() >= LinkDeadline::inForce()) return false;
    if (outOfStep) {
        // What the failed exchange still brings is read past, and the device says whether the camera is there: a
        // device that does not answer within the resync wait has the link disconnected.
        uint8_t attached = 0;
        const ResponseCode checked = linkCommand10(&attached);
        if (!linkInStep() || (checked == PTP_RC_OK && attached == 0)) return foundGone();
        if (checked != PTP_RC_OK && !answerMayPass(checked)) return false;
    }
    return true;
}

uint64_t linkRetriesTakenUp() { return takenUp.load(); }
