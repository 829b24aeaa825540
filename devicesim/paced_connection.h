#pragma once
// One client connection of the stand-in device at a pace (LinkPace), as the device's WiFi carries it: what the
// device sends reaches the socket no sooner than the rate lets it and a latency after that, and what the program
// sends reaches the device a latency after it came, no sooner than the rate lets it either. Each direction has a
// thread of its own, so that a long answer on its way never holds up the device's reading, its other senders (device
// messages) or its timers, and a request read meanwhile is stamped with the time it really came.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "devicesim/link_pace.h"

namespace devicesim {

// The clock of one direction of a paced link: when the bytes handed to it reach the far end.
class WireClock {
public:
    using Clock = std::chrono::steady_clock;
    explicit WireClock(const LinkPace& pace) : pace_(pace) {}

    // When the last of `bytes` bytes handed over at `handed` reaches the far end: their time on the wire and the
    // latency after they were handed, and no sooner than their time on the wire after the bytes before them.
    Clock::time_point arrival(Clock::time_point handed, size_t bytes);
    // The bytes before reached the far end only at `at` (it held them up, not reading): the next follow from there.
    void heldUntil(Clock::time_point at);
    // How many of `available` bytes go in one step: about 4 ms of the rate, from one byte to 64 KiB; without a
    // rate, all of them (each step goes at the time of its last byte, so no byte is early).
    size_t stepBytes(size_t available) const;

private:
    LinkPace pace_;
    Clock::time_point arrived_{};
};

class PacedConnection {
public:
    // Starts pacing the connected socket `fd`; the caller closes it, once this is gone.
    PacedConnection(int fd, const LinkPace& pace);
    // Cuts the link (unless it was finished) and joins its threads.
    ~PacedConnection();
    PacedConnection(const PacedConnection&) = delete;
    PacedConnection& operator=(const PacedConnection&) = delete;

    // Device to program, in order. False, the bytes dropped, once the connection is closing, cut or failed.
    bool send(std::vector<uint8_t> bytes);
    // A close in the stream, as over TCP: once what was handed before reached the program, the connection is shut
    // down both ways.
    void closeAfterQueued();
    // The link is cut now, at the point the paced stream reached: what is still on its way never arrives.
    void cut();
    // Closes after what is queued (closeAfterQueued) and waits until that close was made, or the link was cut or
    // failed.
    void finish();

    // Program to device: reads exactly n bytes, each once its time came. False when the connection ended (or was
    // cut) before they came.
    bool readExact(uint8_t* p, size_t n);

private:
    using Clock = WireClock::Clock;
    struct Outgoing {
        Clock::time_point handed;
        std::vector<uint8_t> bytes;
        size_t sent = 0;
        bool close = false;  // the close in the stream, after the bytes before it
    };
    struct Incoming {
        Clock::time_point due;  // when the device may read it
        std::vector<uint8_t> bytes;
        size_t taken = 0;
    };
    void sendLoop();
    void receiveLoop();

    const int fd_;
    std::mutex mu_;
    std::condition_variable sendCv_, receiveCv_;
    WireClock outClock_, inClock_;  // outClock_ on the sending thread, inClock_ under mu_
    std::deque<Outgoing> outgoing_;
    std::deque<Incoming> incoming_;
    bool closing_ = false;  // a close is queued: nothing more is taken
    bool cut_ = false;
    bool sendEnded_ = false;     // the sending thread is done (closed, cut or failed)
    bool receiveEnded_ = false;  // the program's side ended, or the link was cut
    std::thread sender_, receiver_;
};

}  // namespace devicesim
