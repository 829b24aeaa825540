#pragma once
// The pace of the device's link: what the device's WiFi does to the bytes between it and the program, which the
// loopback the stand-in serves on does not. None by default: the stand-in then answers at loopback speed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace devicesim {

struct LinkPace {
    // Bits per second the link carries in each direction; 0: as fast as the socket takes them.
    uint64_t bitsPerSecond = 0;
    // Added to every packet one way: a request is handled this long after its bytes arrived, and the bytes of an
    // answer leave this long after the rate would let them.
    std::chrono::microseconds latency{0};

    bool paced() const { return bitsPerSecond > 0 || latency.count() > 0; }
};

// A rate as a user writes it: a number (a fraction allowed) of bits per second, with k, M or G for thousands,
// millions or billions, and "bit", "bit/s" or "bps" after it if wished: "20M", "20Mbit", "2.5Mbit/s", "512k",
// "20000000". None for another form, for 0, or beyond a terabit.
std::optional<uint64_t> parseLinkRate(const std::string& text);
// A one-way latency in milliseconds (a fraction allowed), from 0 to a minute; none for another form.
std::optional<std::chrono::microseconds> parseLinkLatency(const std::string& text);

// The time `bytes` bytes take on a link of `bitsPerSecond` (0: none), rounded up: never sooner than the rate allows.
std::chrono::nanoseconds linkTransmitTime(uint64_t bitsPerSecond, size_t bytes);

}  // namespace devicesim
