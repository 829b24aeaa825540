/*
 * Simulates a device's automation sequence of an HDR bracket, a time lapse or both. It decodes the
 * start request, answers the start (0xD3) and cancel (0xE0) commands installed on a Device, and
 * runs each accepted sequence on a worker thread. That thread waits for each shot, fires the
 * shutter callback, sends progress feedback, then sends one final status. mu_ guards the state
 * shared by the command handlers, the worker and the query methods, and cv_ wakes the worker on
 * cancel, stop, permits or a pacing change, as well as anyone waiting for idle. Live-view frame
 * requests in the device's log are also counted while runs are active.
 */
#include "devicesim/automation_device.h"

#include <algorithm>
#include <cstring>

#include "devicesim/wire.h"

namespace devicesim {
namespace {
// The float is the raw 32 bits that wire::get32 reads, in the same byte order.
float getFloat(const uint8_t* p) {
    uint32_t bits = wire::get32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
void setFloat(std::vector<uint8_t>& out, size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    wire::set32(out, at, bits);
}
// Low byte first: 0x1234 is written as 0x34 then 0x12, and at + 1 must lie inside out.
void set16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
constexpr uint16_t kProgress = 0xFF40, kBusy = 0xFF41, kCancelled = 0xFF42, kCompleted = 0xFF43;

// Command 0x88 counts whatever its PTP operation is.
bool isLiveViewFrameRequest(const LoggedPacket& p) {
    if (p.command && *p.command == 0x88) return true;
    if (!p.ptpOperation) return false;
    switch (*p.ptpOperation) {
        case 0x9153:  // Canon
        case 0x9203:  // Nikon
        case 0x9428:  // Nikon mirrorless
            return true;
        case 0x1009:  // Sony: the live-view object
            return !p.ptpParams.empty() && p.ptpParams[0] == 0xFFFFC002;
        default: return false;
    }
}
}  // namespace

// Byte 0 holds the sections, byte 1 a flag and bytes 2–5 the length. Sections 1 means time lapse
// (17 bytes), 2 means HDR (22 bytes) and 3 means both (39 bytes). Any other value gives expected 0
// and is rejected. Both the length and the payload size must match, so sections 3 needs length 39
// and a 45-byte payload.
std::optional<SequenceRequest> decodeSequenceRequest(const std::vector<uint8_t>& payload) {
    if (payload.size() < 6) return std::nullopt;
    SequenceRequest r;
    r.sections = payload[0];
    r.flag = payload[1];
    r.length = wire::get32(payload.data() + 2);
    r.hasHdr = r.sections == 2 || r.sections == 3;
    r.hasTimeLapse = r.sections == 1 || r.sections == 3;
    const uint32_t expected = (r.hasHdr ? 22u : 0u) + (r.hasTimeLapse ? 17u : 0u);
    if (expected == 0 || r.length != expected || payload.size() != 6 + size_t(expected)) return std::nullopt;
    const uint8_t* p = payload.data() + 6;
    // The HDR block comes first when both are present. Bytes 19–20 of the HDR block and bytes
    // 14–15 of the time-lapse block are never read.
    if (r.hasHdr) {
        r.hdrProperty = wire::get32(p);
        r.hdrStart = wire::get32(p + 4);
        r.hdrStep = wire::get32(p + 8);
        r.hdrShots = wire::get16(p + 12);
        r.hdrOrder = p[14];
        r.hdrDelay = getFloat(p + 15);
        r.hdrManualFocus = p[21];
        p += 22;
    }
    if (r.hasTimeLapse) {
        r.timeLapseShots = wire::get16(p);
        r.initialDelay = getFloat(p + 2);
        r.interval = getFloat(p + 6);
        r.bulbTime = getFloat(p + 10);
        r.timeLapseManualFocus = p[16];
    }
    // The whole payload is kept so callers can compare the exact bytes.
    r.raw = payload;
    return r;
}

// Stopping joins the worker, so the worker never outlives this object.
AutomationDevice::~AutomationDevice() { stop(); }

void AutomationDevice::install(Device& device) {
    {
        std::lock_guard<std::mutex> g(mu_);
        // device_ is written under mu_ because liveViewRequestsLogged reads it from other threads.
        device_ = &device;
    }
    device.setCommandHandler(0xD3, [this](Device& d, const CommandRequest& r) { return start(d, r); });
    device.setCommandHandler(0xE0, [this](Device&, const CommandRequest&) { return cancel(); });
}

void AutomationDevice::setShotTime(std::chrono::milliseconds t) {
    std::lock_guard<std::mutex> g(mu_);
    shotTime_ = t;
}

// A scale of 0 or less falls back to the fixed shotTime_ per shot. A positive scale multiplies the
// request's own timing, so 0.01 turns a 10 s interval into 100 ms. Paced mode overrides both.
void AutomationDevice::setRequestPace(double scale) {
    std::lock_guard<std::mutex> g(mu_);
    paceScale_ = scale;
}

void AutomationDevice::setShutter(std::function<void()> shutter) {
    std::lock_guard<std::mutex> g(mu_);
    shutter_ = std::move(shutter);
}

// With a non-zero status the shot is still counted and its progress sent, then the run ends with
// that status.
void AutomationDevice::setFailureStatus(uint16_t status) {
    std::lock_guard<std::mutex> g(mu_);
    failureStatus_ = status;
}

// Busy is checked before validity, so a malformed request during a run answers kBusy and is
// counted. A rejected request is never recorded.
CommandReply AutomationDevice::start(Device& device, const CommandRequest& request) {
    std::optional<SequenceRequest> decoded = decodeSequenceRequest(request.payload);
    std::unique_lock<std::mutex> lock(mu_);
    if (running_) {
        ++busy_;
        return CommandReply::withCode(kBusy);
    }
    if (!decoded) return CommandReply::withCode(0x2006);
    requests_.push_back(*decoded);
    running_ = true;
    cancelRequested_ = false;
    stopRequested_ = false;
    shotsTaken_ = 0;
    permits_ = 0;
    // mu_ is released here because liveViewRequestsLogged takes mu_ itself, and std::mutex is not
    // recursive.
    lock.unlock();
    const size_t frames = liveViewRequestsLogged();
    lock.lock();
    frameRequestsAtStart_ = frames;
    countingFrames_ = true;
    lock.unlock();
    std::lock_guard<std::mutex> w(workerMu_);
    if (worker_.joinable()) worker_.join();  // the previous sequence's thread has ended by itself; collect it
    // The decoded request is copied into the thread, and the device must outlive the run.
    worker_ = std::thread(&AutomationDevice::run, this, &device, *decoded);
    return CommandReply::ok();
}

// Cancel is acknowledged and counted even when nothing runs. The flag it sets is cleared by the
// next start.
CommandReply AutomationDevice::cancel() {
    std::lock_guard<std::mutex> g(mu_);
    ++cancels_;
    cancelRequested_ = true;
    cv_.notify_all();
    return CommandReply::ok();
}

void AutomationDevice::run(Device* device, SequenceRequest request) {
    // Bit 0 marks a time lapse and bit 1 an HDR bracket.
    const uint8_t flags = uint8_t((request.hasTimeLapse ? 1 : 0) | (request.hasHdr ? 2 : 0));
    // Five time-lapse positions with three HDR shots each give 15 shots. A request with neither
    // section never reaches this point because decoding rejects it.
    const uint16_t positions = request.hasTimeLapse ? request.timeLapseShots : 1;
    const uint16_t perPosition = request.hasHdr ? request.hdrShots : 1;
    // The progress payload carries the time-lapse count at 0, the interval at 6, the position at
    // 14, the HDR count at 12 and the bracket shot at 19.
    std::vector<uint8_t> payload(request.hasHdr ? 22 : 17, 0);
    if (request.hasTimeLapse) {
        set16(payload, 0, request.timeLapseShots);
        setFloat(payload, 6, request.interval);
    }
    if (request.hasHdr) set16(payload, 12, request.hdrShots);

    uint16_t status = kCompleted;
    bool stopped = false;
    // With the request's own pace: the time-lapse's positions fall at the initial delay and then one interval apart
    // (counted from the run's start, so that the shots' own time does not push them later), the bracket's shots one
    // delay apart, and each shot lasts its bulb exposure.
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, s)));
    };
    const Clock::time_point runStart = Clock::now();
    Clock::time_point previousShot = runStart;
    // The outer loop ends early only when the status changes or a stop arrives, since the inner
    // breaks set one or the other.
    for (uint16_t position = 0; position < positions && status == kCompleted && !stopped; ++position) {
        for (uint16_t shot = 0; shot < perPosition; ++shot) {
            std::unique_lock<std::mutex> lock(mu_);
            const double scale = paceScale_;
            const auto ended = [&] { return cancelRequested_ || stopRequested_; };
            if (paced_) {
                // In paced mode each shot waits only for a permit, and the request's timing is
                // ignored.
                cv_.wait(lock, [&] { return cancelRequested_ || stopRequested_ || permits_ > 0; });
            } else if (scale > 0) {
                // With scale 1, an initial delay of 2 and an interval of 10, position 3's first
                // shot falls at runStart + 32 s. Later bracket shots fall hdrDelay after the
                // previous shot's bulb exposure ended, and negative times clamp to 0.
                Clock::time_point at = shot == 0 ? runStart + seconds(scale * (double(request.initialDelay) +
                                                                              double(position) * request.interval))
                                                 : previousShot + seconds(scale * request.hdrDelay);
                cv_.wait_until(lock, at, ended);
                if (!ended() && request.bulbTime > 0)
                    cv_.wait_for(lock, seconds(scale * request.bulbTime), ended);  // the shutter stays open
                previousShot = Clock::now();
            } else {
                // Each shot takes shotTime_, cut short by a cancel or a stop.
                cv_.wait_for(lock, shotTime_, ended);
            }
            // Stop wins over cancel when both are set, so no cancelled status is sent.
            if (stopRequested_) {
                stopped = true;
                break;
            }
            if (cancelRequested_) {
                status = kCancelled;
                break;
            }
            if (paced_) --permits_;
            ++shotsTaken_;
            // Both values are copied under the lock so the callback runs unlocked and may call
            // back into this object.
            const uint16_t failure = failureStatus_;
            const std::function<void()> shutter = shutter_;
            lock.unlock();
            if (shutter) shutter();
            // The position field counts finished positions: with three shots per position,
            // position 2 reports 2, 2, then 3.
            if (request.hasTimeLapse) set16(payload, 14, uint16_t(position + (shot + 1 == perPosition ? 1 : 0)));
            if (request.hasHdr) set16(payload, 19, uint16_t(shot + 1));
            device->sendAutomationFeedback(flags, kProgress, payload);
            // The failing shot's progress has already gone out before the run ends.
            if (failure != 0) {
                status = failure;
                break;
            }
        }
    }
    // Stopped: the device is going away, and nothing of it is touched any more (its log may be gone).
    if (stopped) {
        std::lock_guard<std::mutex> g(mu_);
        countingFrames_ = false;
        running_ = false;
        cv_.notify_all();
        return;
    }
    // Counted before the end is reported: a frame request the host sends once it has heard of the end is not the
    // run's.
    const size_t frames = liveViewRequestsLogged();
    {
        std::lock_guard<std::mutex> g(mu_);
        // Clamping keeps the difference at zero if the log holds fewer requests than at the start.
        frameRequestsInRuns_ += frames - std::min(frames, frameRequestsAtStart_);
        countingFrames_ = false;
    }
    // running_ is cleared only after the end is sent, so waitUntilIdle returns after the host has
    // been told.
    device->sendAutomationFeedback(flags, status, {});
    std::lock_guard<std::mutex> g(mu_);
    running_ = false;
    cv_.notify_all();
}

void AutomationDevice::joinWorker() {
    std::lock_guard<std::mutex> w(workerMu_);
    if (worker_.joinable()) worker_.join();
}

// stopRequested_ stays set until the next start. The worker exits without sending a final status.
void AutomationDevice::stop() {
    {
        std::lock_guard<std::mutex> g(mu_);
        stopRequested_ = true;
        cv_.notify_all();
    }
    joinWorker();
}

// A worker already in a timed wait rechecks only cancel or stop, so a new mode takes effect from
// the next shot.
void AutomationDevice::setPaced(bool paced) {
    std::lock_guard<std::mutex> g(mu_);
    paced_ = paced;
    cv_.notify_all();
}

// Permits accumulate: releasing 3 lets three paced shots through, and start resets them to 0.
void AutomationDevice::releaseShots(int count) {
    std::lock_guard<std::mutex> g(mu_);
    permits_ += count;
    cv_.notify_all();
}

int AutomationDevice::shotsTaken() const {
    std::lock_guard<std::mutex> g(mu_);
    return shotsTaken_;
}

// Only the device pointer is read under mu_. The whole log is scanned on each call without the
// lock.
size_t AutomationDevice::liveViewRequestsLogged() const {
    Device* device = nullptr;
    {
        std::lock_guard<std::mutex> g(mu_);
        device = device_;
    }
    if (!device) return 0;
    size_t n = 0;
    for (const LoggedPacket& p : device->log())
        if (isLiveViewFrameRequest(p)) ++n;
    return n;
}

size_t AutomationDevice::liveViewRequestsDuringRuns() const {
    const size_t now = liveViewRequestsLogged();
    std::lock_guard<std::mutex> g(mu_);
    // The frame requests of the run in progress so far are added to those of finished runs.
    return frameRequestsInRuns_ + (countingFrames_ ? now - std::min(now, frameRequestsAtStart_) : 0);
}

bool AutomationDevice::running() const {
    std::lock_guard<std::mutex> g(mu_);
    return running_;
}

// The result is false when the timeout passes while a run is still going.
bool AutomationDevice::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return !running_; });
}

std::vector<SequenceRequest> AutomationDevice::requests() const {
    std::lock_guard<std::mutex> g(mu_);
    return requests_;
}

int AutomationDevice::cancels() const {
    std::lock_guard<std::mutex> g(mu_);
    return cancels_;
}

int AutomationDevice::busyAnswers() const {
    std::lock_guard<std::mutex> g(mu_);
    return busy_;
}

}  // namespace devicesim
