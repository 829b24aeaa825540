/*
 * Draws a repeatable series of faults from a seed and, once installed on a Device, answers each
 * exchange with the fault due, if any. plan picks the next fault's exchange number, kind and
 * detail from a splitmix64 draw. decide is asked once before an answer is made and again once its
 * size is known; cut-object and cut-event faults are armed on the first call and sprung on the
 * second. Per-kind counts are atomic, and the rest of the state is guarded by mutex_. preview
 * lists upcoming faults from the same seed without a device.
 */
#include "devicesim/fault_schedule.h"

namespace devicesim {
namespace {

constexpr uint16_t kBusy = 0x2019;

// The index of each name is cast to FaultKind, so this order must match the enumerators.
const char* const kNames[kFaultKinds] = {"cut-reply", "cut-object", "busy-storm", "late-reply",
                                         "malformed", "restart",    "detach",     "cut-event"};

// Where in an answer a cut falls: between a tenth and nine tenths of it.
double cutShare(uint64_t detail) { return 0.1 + 0.8 * double(detail % 1000) / 1000.0; }

}  // namespace

const char* faultKindName(FaultKind kind) { return kNames[size_t(kind)]; }

std::optional<FaultKind> faultKindNamed(const std::string& name) {
    for (size_t i = 0; i < kFaultKinds; ++i)
        if (name == kNames[i]) return FaultKind(i);
    return std::nullopt;
}

std::vector<FaultKind> allFaultKinds() {
    std::vector<FaultKind> all;
    for (size_t i = 0; i < kFaultKinds; ++i) all.push_back(FaultKind(i));
    return all;
}

uint64_t FaultSchedule::Draw::next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

PlannedFault FaultSchedule::plan(const FaultPlan& plan, Draw& draw, uint64_t after) {
    PlannedFault f;
    // With no interval or no kinds, UINT64_MAX marks that no fault is ever due, and preview stops
    // on it.
    if (plan.everyExchanges == 0 || plan.kinds.empty()) {
        f.exchange = UINT64_MAX;
        return f;
    }
    // Gaps run from 1 to 2N-1 exchanges, averaging N: for everyExchanges 10 the span is 19, giving
    // exchanges after+1 to after+19.
    const uint64_t span = 2ull * plan.everyExchanges - 1;
    f.exchange = after + 1 + draw.next() % span;
    f.kind = plan.kinds[draw.next() % plan.kinds.size()];
    f.detail = draw.next();
    return f;
}

FaultSchedule::FaultSchedule(FaultPlan plan) : plan_(std::move(plan)), draw_{plan_.seed} {
    next_ = FaultSchedule::plan(plan_, draw_, 0);
}

std::vector<PlannedFault> FaultSchedule::preview(const FaultPlan& p, size_t count) {
    Draw draw{p.seed};
    std::vector<PlannedFault> out;
    uint64_t at = 0;
    while (out.size() < count) {
        PlannedFault f = plan(p, draw, at);
        if (f.exchange == UINT64_MAX) break;
        out.push_back(f);
        at = f.exchange;
    }
    return out;
}

void FaultSchedule::install(Device& device) {
    Device* d = &device;
    // The source keeps this schedule's address, so the schedule must outlive the device's use of
    // it.
    device.setFaultSource([this, d](const Exchange& e) { return decide(d, e); });
}

void FaultSchedule::pause(bool paused) { paused_ = paused; }

void FaultSchedule::count(FaultKind kind) { injected_[size_t(kind)].fetch_add(1); }

std::array<uint64_t, kFaultKinds> FaultSchedule::injected() const {
    std::array<uint64_t, kFaultKinds> out{};
    for (size_t i = 0; i < kFaultKinds; ++i) out[i] = injected_[i].load();
    return out;
}

uint64_t FaultSchedule::injectedTotal() const {
    uint64_t n = 0;
    for (const auto& c : injected_) n += c.load();
    return n;
}

std::optional<Fault> FaultSchedule::decide(Device* device, const Exchange& exchange) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (exchange.answerBytes > 0) {  // asked again with the answer made: only an armed object or event cut applies
        if (paused_) return std::nullopt;
        if (eventCut_ && exchange.announcesObject) {
            const double share = cutShare(eventCut_->detail);
            eventCut_.reset();
            count(FaultKind::CutEvent);
            return Fault::closeWithin(share);
        }
        // A smaller answer leaves the armed cut in place for a later, large enough one.
        if (!objectCut_ || exchange.answerBytes < plan_.objectBytes) return std::nullopt;
        const double share = cutShare(objectCut_->detail);
        objectCut_.reset();
        count(FaultKind::CutObject);
        return Fault::closeWithin(share);
    }
    // The schedule moves on even while paused, so that pausing does not shift the faults that follow.
    std::optional<PlannedFault> due;
    // If the due exchange is skipped, the fault fires at the first later one, and the next is
    // planned from this number.
    if (exchange.number >= next_.exchange) {
        due = next_;
        next_ = FaultSchedule::plan(plan_, draw_, exchange.number);
    }
    if (paused_) {
        // Pausing ends any busy storm in progress.
        busyLeft_ = 0;
        return std::nullopt;
    }
    if (busyLeft_ > 0) {
        --busyLeft_;
        return Fault::busy(kBusy);
    }
    if (!due) return std::nullopt;
    switch (due->kind) {
        case FaultKind::CutReply:
            count(due->kind);
            return Fault::closeWithin(cutShare(due->detail));
        case FaultKind::CutObject:
            // Cut-object and cut-event faults are counted only when sprung, not when armed.
            objectCut_ = due;
            return std::nullopt;
        case FaultKind::CutEvent:
            eventCut_ = due;
            return std::nullopt;
        case FaultKind::BusyStorm:
            count(due->kind);
            // This busy reply plus busyLeft_ more: for busyStormMax 5 the modulus is 4, giving 2
            // to 5 busy replies in all.
            busyLeft_ = 1 + int(due->detail % uint64_t(plan_.busyStormMax > 2 ? plan_.busyStormMax - 1 : 1));
            return Fault::busy(kBusy);
        case FaultKind::LateReply:
            count(due->kind);
            return Fault::delayed(plan_.lateBy);
        case FaultKind::Malformed:
            count(due->kind);
            return Fault::badHeaderLength(due->detail & 1 ? 3u : 0xFFFFFFF0u);
        case FaultKind::Restart:
            count(due->kind);
            // The mutex is released before the device restarts or detaches.
            lock.unlock();
            if (device) device->restart(plan_.restartDowntime);
            return Fault::noReply();
        case FaultKind::Detach:
            count(due->kind);
            lock.unlock();
            if (device) device->detachCameraFor(plan_.detachedFor);
            // A detach lets the exchange go ahead normally; only the camera is taken away for a
            // time.
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace devicesim
