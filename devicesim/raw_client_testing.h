#pragma once
// For the stand-in device's tests: a client that speaks to the device in raw bytes over loopback, the packets it
// sends most, and a camera whose answers are as large as asked.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "devicesim/camera.h"
#include "devicesim/device.h"
#include "devicesim/wire.h"

namespace devicesim_testing {

inline std::vector<uint8_t> commandPacket(uint8_t cmd, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    devicesim::wire::put32(out, uint32_t(payload.size() + 10));
    devicesim::wire::put8(out, devicesim::kCommand);
    devicesim::wire::put32(out, uint32_t(payload.size() + 5));
    devicesim::wire::put8(out, cmd);
    devicesim::wire::putBytes(out, payload);
    return out;
}

// Answers each operation with as many data bytes as its first parameter asks; counts what reached it.
class SizedCamera : public devicesim::Camera {
public:
    devicesim::PtpResult handleOperation(const devicesim::PtpOperation& op) override {
        ++operations;
        return devicesim::PtpResult::withData(std::vector<uint8_t>(op.params.empty() ? 0 : op.params[0], 0x5A));
    }
    std::atomic<int> operations{0};
};

// The operation SizedCamera answers with `size` data bytes.
inline std::vector<uint8_t> sizedRequest(uint32_t size, uint32_t transaction) {
    return devicesim::Device::packet(devicesim::kPtpData,
                                     devicesim::Device::ptpContainer(1, 0x1009, transaction, {size}));
}

// The whole answer of SizedCamera to sizedRequest(size, transaction): its data packet and its response packet.
inline std::vector<uint8_t> sizedAnswer(uint32_t size, uint32_t transaction) {
    using devicesim::Device;
    std::vector<uint8_t> out =
        Device::packet(devicesim::kPtpData, Device::ptpDataContainer(0x1009, transaction, std::vector<uint8_t>(size, 0x5A)));
    devicesim::wire::putBytes(out, Device::packet(devicesim::kPtpData, Device::ptpContainer(3, 0x2001, transaction, {})));
    return out;
}

// A raw client of the device; each receive waits at most five seconds.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool connected() const { return connected_; }
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // One whole packet, or empty when the connection closed.
    std::vector<uint8_t> receive() {
        std::vector<uint8_t> out(5);
        if (!readExact(out.data(), 5)) return {};
        out.resize(devicesim::wire::get32(out.data()));
        if (!readExact(out.data() + 5, out.size() - 5)) return {};
        return out;
    }
    // The next n bytes, or fewer when the connection closed first.
    std::vector<uint8_t> receiveBytes(size_t n) {
        std::vector<uint8_t> out(n);
        size_t got = 0;
        for (ssize_t k; got < n && (k = ::recv(fd_, out.data() + got, n - got, 0)) > 0;) got += size_t(k);
        out.resize(got);
        return out;
    }
    // Every byte until the device closes the connection (or a receive waits in vain).
    std::vector<uint8_t> receiveUntilClosed() {
        std::vector<uint8_t> out;
        uint8_t buffer[64 * 1024];
        for (ssize_t k; (k = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) out.insert(out.end(), buffer, buffer + k);
        return out;
    }

private:
    bool readExact(uint8_t* p, size_t n) {
        while (n > 0) {
            ssize_t k = ::recv(fd_, p, n, 0);
            if (k <= 0) return false;
            p += k;
            n -= size_t(k);
        }
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace devicesim_testing
