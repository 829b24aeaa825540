/*
 * Paces a connected socket in both directions. A sending thread takes queued byte vectors, cuts
 * them into steps sized by WireClock, waits until each step's computed arrival time and then
 * writes it. A receiving thread reads what comes in, splits it into steps and stamps each with an
 * arrival time; readExact hands bytes over only once that time has come. One mutex guards both
 * queues and every flag: sendCv_ wakes the sender and finish, and receiveCv_ wakes readers. A
 * queued close marker shuts the socket after earlier bytes, while cut shuts it at once.
 */
#include "devicesim/paced_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace devicesim {
namespace {

constexpr size_t kMostStepBytes = 64 * 1024;
constexpr size_t kReceiveBuffer = 64 * 1024;
constexpr uint64_t kStepsPerSecond = 250;  // a step of about 4 ms of the rate

// Writes all n bytes. *heldUp when the socket made it wait (the far end was not reading). False when the
// connection failed (closed by the far end, or cut).
bool writeAll(int fd, const uint8_t* p, size_t n, bool* heldUp) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            p += k;
            n -= size_t(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            *heldUp = true;
            pollfd f{fd, POLLOUT, 0};
            if (::poll(&f, 1, -1) < 0 && errno != EINTR) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

// Latency is counted once per burst and later steps queue back to back. At 20 Mbit/s and 3 ms
// latency, a 10,000-byte step takes 4 ms on the wire. Two steps handed at t arrive at t+7 ms and
// then max(t+7, t+7+4) = t+11 ms.
WireClock::Clock::time_point WireClock::arrival(Clock::time_point handed, size_t bytes) {
    const auto onTheWire = linkTransmitTime(pace_.bitsPerSecond, bytes);
    arrived_ = std::max(handed + pace_.latency + onTheWire, arrived_ + onTheWire);
    return arrived_;
}

// Only moves forward, so after a blocked write the next step is timed from when that write ended.
void WireClock::heldUntil(Clock::time_point at) { arrived_ = std::max(arrived_, at); }

size_t WireClock::stepBytes(size_t available) const {
    if (pace_.bitsPerSecond == 0) return available;
    // At 20 Mbit/s this gives 20,000,000/8/250 = 10,000 bytes per step; at 1 Gbit/s the 500,000 is
    // clamped to 65,536.
    const uint64_t step = std::clamp<uint64_t>(pace_.bitsPerSecond / 8 / kStepsPerSecond, 1, kMostStepBytes);
    return std::min<size_t>(available, size_t(step));
}

PacedConnection::PacedConnection(int fd, const LinkPace& pace) : fd_(fd), outClock_(pace), inClock_(pace) {
    sender_ = std::thread([this] { sendLoop(); });
    receiver_ = std::thread([this] { receiveLoop(); });
}

// cut wakes the sender through cut_ and ends the receiver's recv through the shutdown, so both
// joins return before the caller closes fd_.
PacedConnection::~PacedConnection() {
    cut();
    sender_.join();
    receiver_.join();
}

bool PacedConnection::send(std::vector<uint8_t> bytes) {
    // Stamped before taking the lock, so time spent waiting for the mutex is not added to the
    // delay.
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(mu_);
    if (closing_ || cut_ || sendEnded_) return false;
    if (bytes.empty()) return true;
    outgoing_.push_back({now, std::move(bytes)});
    sendCv_.notify_all();
    return true;
}

void PacedConnection::closeAfterQueued() {
    std::lock_guard<std::mutex> g(mu_);
    // A second call queues nothing. The marker is acted on as soon as it reaches the front, which
    // is after every step before it was written at its due time.
    if (closing_) return;
    closing_ = true;
    Outgoing close;
    close.handed = Clock::now();
    close.close = true;
    outgoing_.push_back(std::move(close));
    sendCv_.notify_all();
}

void PacedConnection::cut() {
    {
        std::lock_guard<std::mutex> g(mu_);
        if (cut_) return;
        // A second cut returns here, so shutdown and the notifications happen once.
        cut_ = true;
        ::shutdown(fd_, SHUT_RDWR);  // wakes both threads: a write held up by the far end, a receive
    }
    sendCv_.notify_all();
    receiveCv_.notify_all();
}

void PacedConnection::finish() {
    closeAfterQueued();
    std::unique_lock<std::mutex> lock(mu_);
    // sendEnded_ is set on a close, a cut or a failed write, so finish returns in all three cases.
    sendCv_.wait(lock, [&] { return sendEnded_; });
}

void PacedConnection::sendLoop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        sendCv_.wait(lock, [&] { return cut_ || !outgoing_.empty(); });
        if (cut_) break;
        // Only this thread takes from the front; the others add at the back, which leaves this reference valid.
        Outgoing& next = outgoing_.front();
        if (next.close) {
            // Down both ways, as the device's own close was: the program's requests after it go unread too.
            ::shutdown(fd_, SHUT_RDWR);
            outgoing_.pop_front();
            break;
        }
        const size_t n = outClock_.stepBytes(next.bytes.size() - next.sent);
        const auto due = outClock_.arrival(next.handed, n);
        // Returns true only if cut_ became set during the wait; otherwise it times out at due.
        if (sendCv_.wait_until(lock, due, [&] { return cut_; })) break;
        const uint8_t* bytes = next.bytes.data() + next.sent;
        // The lock is released for the write so send, readExact and cut are not blocked by a slow
        // far end.
        lock.unlock();
        bool heldUp = false;
        const bool written = writeAll(fd_, bytes, n, &heldUp);
        if (heldUp) outClock_.heldUntil(Clock::now());
        lock.lock();
        // A failed step is not added to sent, and the loop ends.
        if (!written || cut_) break;
        next.sent += n;
        if (next.sent == next.bytes.size()) outgoing_.pop_front();
    }
    sendEnded_ = true;
    sendCv_.notify_all();
}

void PacedConnection::receiveLoop() {
    std::vector<uint8_t> buffer(kReceiveBuffer);
    for (;;) {
        // A return of 0 (peer closed, or after shutdown) or a failure other than EINTR ends
        // receiving.
        const ssize_t k = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (k < 0 && errno == EINTR) continue;
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(mu_);
        if (k <= 0) {
            receiveEnded_ = true;
            receiveCv_.notify_all();
            return;
        }
        for (size_t at = 0; at < size_t(k);) {
            const size_t n = inClock_.stepBytes(size_t(k) - at);
            // Each step is copied out because buffer is reused by the next recv, and each later
            // step gets a later arrival.
            incoming_.push_back({inClock_.arrival(now, n), {buffer.begin() + long(at), buffer.begin() + long(at + n)}});
            at += n;
        }
        receiveCv_.notify_all();
    }
}

bool PacedConnection::readExact(uint8_t* p, size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    size_t got = 0;
    while (got < n) {
        // Bytes already copied into p stay consumed when this returns false.
        if (cut_) return false;
        if (incoming_.empty()) {
            // Queued input is still drained after the far end closes; false comes only once
            // nothing is left.
            if (receiveEnded_) return false;
            receiveCv_.wait(lock, [&] { return cut_ || receiveEnded_ || !incoming_.empty(); });
            continue;
        }
        Incoming& next = incoming_.front();
        if (Clock::now() < next.due) {
            receiveCv_.wait_until(lock, next.due, [&] { return cut_; });
            continue;
        }
        const size_t take = std::min(n - got, next.bytes.size() - next.taken);
        std::copy_n(next.bytes.begin() + long(next.taken), take, p + got);
        got += take;
        next.taken += take;
        if (next.taken == next.bytes.size()) incoming_.pop_front();
    }
    return true;
}

}  // namespace devicesim
