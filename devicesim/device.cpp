// The stand-in device's server: accepts one client at a time on 127.0.0.1, reads its packets, answers them.
#include "devicesim/device.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "devicesim/packet_parser.h"
#include "devicesim/paced_connection.h"
#include "devicesim/wire.h"

namespace devicesim {
namespace {

// These are the session operations the device intercepts. A host's OpenSession answered with
// kSessionAlreadyOpen becomes success, and a host's CloseSession never reaches the camera.
constexpr uint16_t kOpOpenSession = 0x1002;
constexpr uint16_t kOpCloseSession = 0x1003;
constexpr uint16_t kSessionAlreadyOpen = 0x201E;

// The device opens the camera's PTP session as soon as the camera is plugged in, and holds it.
void openCameraSession(Camera& camera) {
    // Session id 1. The camera's result is ignored, so a camera that refuses the open is still
    // attached.
    PtpOperation open;
    open.code = kOpOpenSession;
    open.params = {1};
    camera.handleOperation(open);
}

// The device refuses packets above this size (its own limit, well above anything the host sends).
constexpr uint32_t kMaxIncomingPacket = 64u * 1024 * 1024;

// Writes all the segments; false when the connection failed.
bool writeSegments(int fd, std::vector<iovec> iov) {
    // sendmsg may take only part of the segments. Each round skips the segments sent whole and
    // trims the one cut in the middle. Example: with segments of 10 and 20 bytes and 15 sent, the
    // first is skipped and the second starts 5 bytes in with 15 left. The vector is taken by
    // value, so these edits never touch the caller's segments.
    size_t first = 0;
    while (first < iov.size()) {
        msghdr m{};
        m.msg_iov = iov.data() + first;
        m.msg_iovlen = iov.size() - first;
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE
        // in the process.
        ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t done = size_t(n);
        while (first < iov.size() && done >= iov[first].iov_len) {
            done -= iov[first].iov_len;
            ++first;
        }
        if (first < iov.size()) {
            iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
            iov[first].iov_len -= done;
        }
    }
    return true;
}

bool writeBytes(int fd, const uint8_t* p, size_t n) {
    // An empty write succeeds without a system call.
    if (n == 0) return true;
    return writeSegments(fd, {iovec{const_cast<uint8_t*>(p), n}});
}

// Reads exactly n bytes, giving up when the stop pipe becomes readable. False on close, error or stop.
bool readExact(int fd, int stopFd, uint8_t* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The wait has no timeout. Only data, a close, an error or a byte on the stop pipe wakes
        // it.
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The stop pipe is checked before the socket, so a stop wins even when request bytes are
        // waiting.
        if (fds[1].revents) return false;
        ssize_t k = ::recv(fd, p + got, n - got, 0);
        // A recv result of 0 means the client closed its side.
        if (k == 0) return false;
        if (k < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        got += size_t(k);
    }
    return true;
}

// An answer: one or more whole packets, kept as segments so that a large data phase is not copied again.
struct Answer {
    // owned keeps the bytes alive and segments point into them. finish rebuilds segments and skips
    // empty buffers, so it must run after the last add and before the answer is written.
    std::vector<std::vector<uint8_t>> owned;
    std::vector<iovec> segments;
    void add(std::vector<uint8_t> bytes) {
        owned.push_back(std::move(bytes));
    }
    void finish() {
        segments.clear();
        for (auto& o : owned)
            if (!o.empty()) segments.push_back({o.data(), o.size()});
    }
    // Makes a contiguous copy for the fault paths that cut or rewrite bytes at positions across
    // packet boundaries.
    std::vector<uint8_t> flat() const {
        std::vector<uint8_t> out;
        for (const auto& o : owned) out.insert(out.end(), o.begin(), o.end());
        return out;
    }
    // Also true for an answer with no buffers at all, as for a packet type with no handler; such
    // an answer is never sent.
    bool empty() const {
        for (const auto& o : owned)
            if (!o.empty()) return false;
        return true;
    }
};

}  // namespace

struct Device::Impl {
    Device* owner = nullptr;
    int listenFd = -1;
    // stop writes to this pipe to wake the polls of the accept loop and of readExact. Both ends
    // are non-blocking.
    int stopPipe[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};

    mutable std::mutex mu;  // client descriptor, handlers, camera, faults, log
    mutable std::condition_variable cv;
    int clientFd = -1;
    std::map<uint8_t, CommandHandler> handlers;
    std::map<uint8_t, RawPacketHandler> rawHandlers;
    std::shared_ptr<Camera> camera;
    std::deque<Fault> faults;
    FaultSource faultSource;
    // Numbers the exchanges: commands, PTP data packets, and packets of a type that has a raw
    // handler.
    uint64_t exchangeCount = 0;
    // Reset before each answer and set through noteAnswerAnnouncesObject while the answer is made.
    // It is then passed to the fault source's second ask.
    std::atomic<bool> answerAnnouncesObject{false};  // the answer being made (server thread)
    std::vector<LoggedPacket> log;
    uint64_t logged = 0;      // packets logged since start
    uint64_t logDropped = 0;  // of which no longer in the log (past its limit, or cleared)
    std::vector<Device::Client> clients;  // the last one is being served while clientFd is set
    size_t logLimit = 0;  // 0: keep everything
    std::function<void(const LoggedPacket&)> logListener;
    // Connections accepted before refuseUntil are closed at once. Until detachedUntil the camera
    // is hidden from the host.
    std::chrono::steady_clock::time_point refuseUntil{}, detachedUntil{};
    std::chrono::milliseconds replyDelay{0};
    std::map<uint8_t, std::chrono::milliseconds> commandDelays;
    std::map<uint8_t, std::pair<uint16_t, int>> commandFailures;  // code, times left
    int heldReleases = 0;  // releases of held answers not used yet

    std::mutex writeMu;  // one writer at a time on the client connection
    std::atomic<uint64_t> bytesSent{0};  // what the writers handed to the connection; changed under writeMu

    LinkPace pace;  // for every client connection; set before the server thread starts
    PacedConnection* paced = nullptr;  // the client's connection while it is served at a pace (set under mu)

    void run();
    void serve(int fd);
    // Reads n bytes of the client's requests: through the pace when there is one.
    bool readIn(int fd, uint8_t* p, size_t n) {
        return paced ? paced->readExact(p, n) : readExact(fd, stopPipe[0], p, n);
    }
    // Sends bytes to the client (the caller holds writeMu): through the pace when there is one. They are counted as
    // sent before they go (and taken back when the connection fails), so that a client that has read them finds them
    // counted.
    bool writeOut(int fd, const uint8_t* p, size_t n) {
        bytesSent += n;
        // At a pace, an empty send succeeds without queueing anything.
        const bool sent = paced ? n == 0 || paced->send(std::vector<uint8_t>(p, p + n)) : writeBytes(fd, p, n);
        if (!sent) bytesSent -= n;
        return sent;
    }
    bool writeAnswer(int fd, Answer& answer) {
        // Without a pace, all segments go in one gathered write. At a pace, each buffer is moved
        // into the connection in turn, so the answer's buffers are moved out and it cannot be sent
        // again.
        if (!paced) {
            size_t n = 0;
            for (const iovec& segment : answer.segments) n += segment.iov_len;
            bytesSent += n;
            const bool sent = writeSegments(fd, answer.segments);
            if (!sent) bytesSent -= n;
            return sent;
        }
        bool sent = true;
        for (auto& bytes : answer.owned) {
            if (!sent) break;
            const size_t n = bytes.size();
            bytesSent += n;
            sent = paced->send(std::move(bytes));
            // Buffers already handed over stay counted. Only the failed one is taken back, and the
            // rest are not tried.
            if (!sent) bytesSent -= n;
        }
        return sent;
    }
    // The link to the client goes down now (caller holds mu): at a pace, at the point its stream reached.
    void cutClientLocked() {
        // This uses shutdown, not close. The descriptor stays valid for the server thread, whose
        // reads then fail, so it ends serve and closes the descriptor itself.
        if (paced)
            paced->cut();
        else if (clientFd >= 0)
            ::shutdown(clientFd, SHUT_RDWR);
    }
    Answer answerFor(const ParsedPacket& p, std::optional<Fault>& fault);
    Answer ptpAnswer(const PtpOperation& op, std::optional<Fault>& fault);
    // Sends the answer as the fault says; the bytes the connection took.
    size_t sendAnswer(int fd, Answer answer, std::optional<Fault> fault);
    void writeAnswerWithFault(int fd, Answer& answer, const std::optional<Fault>& fault);
    // Logs a received packet; its number among the packets logged since start.
    uint64_t logPacket(const std::vector<uint8_t>& whole, const ParsedPacket& p);
    void noteAnswered(uint64_t packet, size_t bytes);
    // The camera as the host sees it: none while it is detached (caller holds mu).
    std::shared_ptr<Camera> cameraLocked() const {
        return std::chrono::steady_clock::now() < detachedUntil ? nullptr : camera;
    }
    bool sleepUnlessStopping(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> lock(mu);
        // wait_for with a predicate returns true when stopping became set. The result is therefore
        // false exactly when a stop cut the sleep short.
        return !cv.wait_for(lock, d, [&] { return stopping.load(); });
    }
    // The same without mu, for a writer that holds writeMu (a sender of device messages holds mu while it waits
    // for writeMu): a stall in mid-answer as long as a test wants, which the device's stop still ends.
    bool pauseUnlessStopping(std::chrono::milliseconds d) {
        const auto until = std::chrono::steady_clock::now() + d;
        while (!stopping.load()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) return true;
            // Sleeps in slices of at most 10 ms, so a stop is noticed within about that time.
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
        }
        return false;
    }
};

// owner lets handlers be called with the Device itself.
Device::Device() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

Device::~Device() { stop(); }

bool Device::start(uint16_t port, const DeviceOptions& options) {
    Impl& m = *impl_;
    // A device that is already running is not started again.
    if (m.thread.joinable()) return false;
    m.pace = options.pace;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof(a);
    // Port 0 binds a port the system chooses, and getsockname reads the actual port back into
    // port_. On any failure the socket is closed and the device stays stopped.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe2(m.stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    m.listenFd = fd;
    port_ = ntohs(a.sin_port);
    m.stopping.store(false);
    // The thread holds a reference to the Impl. stop joins it before anything is closed.
    m.thread = std::thread([&m] { m.run(); });
    return true;
}

void Device::stop() {
    Impl& m = *impl_;
    // A device that never started, or has already stopped, returns here. stop may therefore run
    // twice, and the destructor calls it too.
    if (!m.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> g(m.mu);
        m.stopping.store(true);
        // Cutting the client makes its reads fail, which ends serve.
        m.cutClientLocked();
    }
    // notify_all wakes sleeps and held answers waiting on cv. The pipe byte then wakes the polls
    // of the accept loop and of readExact.
    m.cv.notify_all();
    const uint8_t one = 1;
    ssize_t ignored = ::write(m.stopPipe[1], &one, 1);
    (void)ignored;
    // The thread is joined before the descriptors are closed, so it never polls a closed one.
    m.thread.join();
    ::close(m.listenFd);
    ::close(m.stopPipe[0]);
    ::close(m.stopPipe[1]);
    m.listenFd = m.stopPipe[0] = m.stopPipe[1] = -1;
}

void Device::Impl::run() {
    // One client is served at a time: the next connection is accepted only after serve returns for
    // the current one.
    while (!stopping.load()) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof(peer);
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (fd < 0) continue;
        bool restarting;
        {
            std::lock_guard<std::mutex> g(mu);
            // During a restart's downtime, each accepted connection is still recorded in clients,
            // flagged with restarting, then closed at once.
            restarting = std::chrono::steady_clock::now() < refuseUntil;
            clients.push_back({ntohs(peer.sin_port), 0, restarting});
        }
        if (restarting) {  // still starting up: the connection goes nowhere
            ::close(fd);
            cv.notify_all();
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::unique_ptr<PacedConnection> link;
        if (pace.paced()) link = std::make_unique<PacedConnection>(fd, pace);
        {
            // clientFd and paced are set under mu, where sendPacket, dropClient and stop read
            // them.
            std::lock_guard<std::mutex> g(mu);
            clientFd = fd;
            paced = link.get();
        }
        cv.notify_all();
        serve(fd);
        // The device's close, as over TCP: what it sent before still reaches the client first, at the pace.
        if (link) link->finish();
        {
            // Both locks are taken in the order mu then writeMu, the same order sendPacket uses,
            // so the two cannot deadlock. No writer is mid-write while the descriptor is cleared
            // and closed.
            std::lock_guard<std::mutex> g(mu);
            std::lock_guard<std::mutex> w(writeMu);
            clientFd = -1;
            paced = nullptr;
            clients.back().ended = true;
            if (!link) ::close(fd);
        }
        if (link) {
            link.reset();  // its threads use the descriptor until they are joined
            ::close(fd);
        }
        cv.notify_all();
    }
}

void Device::Impl::serve(int fd) {
    for (;;) {
        // Every packet starts with a 4-byte total length that counts these 5 header bytes, then a
        // type byte. A packet of length 5 has an empty body.
        uint8_t header[5];
        if (!readIn(fd, header, 5)) return;
        const uint32_t total = wire::get32(header);
        std::vector<uint8_t> whole(header, header + 5);
        // Lengths below the header's own 5 bytes, or above kMaxIncomingPacket, are logged as
        // malformed.
        if (total < 5 || total > kMaxIncomingPacket) {
            ParsedPacket bad;
            bad.type = header[4];
            bad.length = total;
            bad.valid = false;
            bad.error = "header length out of range; connection dropped";
            logPacket(whole, bad);
            return;  // the stream can no longer be framed
        }
        whole.resize(total);
        if (!readIn(fd, whole.data() + 5, total - 5)) return;
        ParsedPacket p = parsePacket(whole);
        const uint64_t logged = logPacket(whole, p);
        std::optional<Fault> fault;
        FaultSource source;
        Exchange exchange;
        {
            std::lock_guard<std::mutex> g(mu);
            // Only these packets count as exchanges and draw a fault. Scripted faults are used one
            // per exchange, in order, and while any remain the fault source is not asked.
            if (p.innerType == kCommand || p.innerType == kPtpData || rawHandlers.count(p.innerType)) {
                exchange.number = ++exchangeCount;
                if (!faults.empty()) {
                    fault = faults.front();
                    faults.pop_front();
                } else {
                    source = faultSource;
                }
            }
        }
        exchange.type = p.innerType;
        exchange.command = p.command;
        if (p.ptp) exchange.ptpOperation = p.ptp->code;
        // This is the first ask of the fault source, made before any answer exists, so answerBytes
        // is still 0.
        if (source) fault = source(exchange);
        answerAnnouncesObject = false;
        Answer answer = answerFor(p, fault);
        // The second ask runs only when the first gave nothing. It now carries the answer's size
        // and whether it announces an object, so a source can act on a particular answer.
        if (source && !fault) {
            for (const auto& o : answer.owned) exchange.answerBytes += o.size();
            exchange.announcesObject = answerAnnouncesObject.load();
            fault = source(exchange);
            if (fault && fault->kind == Fault::Busy) fault.reset();  // the camera has acted already
        }
        std::chrono::milliseconds slow{0};
        {
            std::lock_guard<std::mutex> g(mu);
            slow = replyDelay;
            if (p.innerType == kCommand && p.command) {
                auto it = commandDelays.find(*p.command);
                if (it != commandDelays.end()) slow += it->second;
            }
        }
        // The delay is the reply delay plus the command's own delay, if any. It is skipped for
        // answers with nothing to send, and a stop during the wait ends serving.
        if (slow.count() > 0 && !answer.empty() && !sleepUnlessStopping(slow)) return;
        // The bytes the connection actually took are stored on the packet's log entry.
        noteAnswered(logged, sendAnswer(fd, std::move(answer), fault));
        // After a mid-packet close the stream is gone, so the loop ends and run closes the
        // connection.
        if (fault && fault->kind == Fault::CloseMidPacket) return;
    }
}

Answer Device::Impl::answerFor(const ParsedPacket& p, std::optional<Fault>& fault) {
    Answer a;
    const bool busy = fault && fault->kind == Fault::Busy;
    if (p.innerType == kCommand) {
        if (!p.valid || !p.command) {
            // A malformed command gets 0x2002. A Busy fault answers its code without calling the
            // handler.
            a.add(Device::responsePacket(0x2002, {}));
        } else if (busy) {
            a.add(Device::responsePacket(fault->busyCode, {}));
        } else {
            CommandHandler h;
            std::optional<uint16_t> failure;
            {
                // The handler and any failure are read under mu, and the handler is called after
                // mu is released. A handler can therefore call Device methods that take mu.
                std::lock_guard<std::mutex> g(mu);
                auto it = handlers.find(*p.command);
                if (it != handlers.end()) h = it->second;
                auto f = commandFailures.find(*p.command);
                // A failure set by failCommand answers its code and uses up one of its times. With
                // none left, the command is handled normally.
                if (f != commandFailures.end() && f->second.second > 0) {
                    failure = f->second.first;
                    --f->second.second;
                }
            }
            if (failure) {
                a.add(Device::responsePacket(*failure, {}));
                a.finish();
                return a;
            }
            CommandRequest req{*p.command, p.payload, p.wrapper};
            // A command with no handler answers 0x2005.
            CommandReply reply = h ? h(*owner, req) : CommandReply::withCode(0x2005);
            a.add(Device::responsePacket(reply.code, reply.payload));
        }
    } else if (p.innerType == kPtpData) {
        if (!p.valid || !p.ptp) {
            a.add(Device::responsePacket(0x2002, {}));
        } else {
            PtpOperation op = *p.ptp;
            op.wrapper = p.wrapper;
            a = ptpAnswer(op, fault);
        }
    } else {
        RawPacketHandler h;
        {
            std::lock_guard<std::mutex> g(mu);
            auto it = rawHandlers.find(p.innerType);
            if (it != rawHandlers.end()) h = it->second;
        }
        // A raw handler's bytes are sent as they are. An unknown type or a malformed packet gets
        // an empty answer, so nothing is sent back.
        if (h && p.valid) a.add(h(*owner, p.body));
    }
    a.finish();
    return a;
}

Answer Device::Impl::ptpAnswer(const PtpOperation& op, std::optional<Fault>& fault) {
    Answer a;
    if (fault && fault->kind == Fault::Busy) {
        // A Busy fault answers with a response container carrying the fault's code, and the camera
        // is not called.
        a.add(Device::packet(kPtpData, Device::ptpContainer(3, fault->busyCode, op.transactionId, {})));
        return a;
    }
    std::shared_ptr<Camera> cam;
    {
        std::lock_guard<std::mutex> g(mu);
        cam = cameraLocked();
    }
    // While detached, or with no camera set, every operation answers 0x2002.
    if (!cam) {
        a.add(Device::responsePacket(0x2002, {}));
        return a;
    }
    PtpResult r;
    if (op.code == kOpCloseSession) {
        // The device keeps the camera's session for itself and its sharing clients: a host's close ends nothing.
        r = PtpResult::ok();
    } else {
        r = cam->handleOperation(op);
        // The host's open joins the session the device already holds.
        if (op.code == kOpOpenSession && r.code == kSessionAlreadyOpen) r = PtpResult::ok();
    }
    // Data that goes to the sharing clients only is not sent back: the device answers for the camera.
    if (r.deviceAnswersAlone || (op.wrapper && op.wrapper->subCodeA == 0xA0 && r.dataIn && r.code == 0x2001)) {
        a.add(Device::responsePacket(0, {}));
        return a;
    }
    // The data phase has an outer length of data + 17 (5 outer header bytes plus 12 container
    // bytes) and a container length of data + 12, with type 2. Example: 100 data bytes give 117
    // and 112. The data buffer is added on its own after this header.
    if (r.dataIn) {
        std::vector<uint8_t> head;
        wire::put32(head, uint32_t(r.dataIn->size() + 17));
        wire::put8(head, kPtpData);
        wire::put32(head, uint32_t(r.dataIn->size() + 12));
        wire::put16(head, 2);
        wire::put16(head, op.code);
        wire::put32(head, op.transactionId);
        a.add(std::move(head));
        a.add(std::move(*r.dataIn));
    }
    // The response container, type 3, follows with the camera's code and parameters.
    a.add(Device::packet(kPtpData, Device::ptpContainer(3, r.code, op.transactionId, r.params)));
    return a;
}

size_t Device::Impl::sendAnswer(int fd, Answer answer, std::optional<Fault> fault) {
    // OverrideReply throws away the answer that was made and sends the fault's raw bytes instead.
    if (fault && fault->kind == Fault::OverrideReply) {
        answer = Answer{};
        answer.add(fault->rawReply);
        answer.finish();
    }
    // An empty answer returns 0 before any Delay or Held wait.
    if (answer.empty()) return 0;
    if (fault && fault->kind == Fault::Delay && !sleepUnlessStopping(fault->delay)) return 0;
    if (fault && fault->kind == Fault::Held) {
        std::unique_lock<std::mutex> lock(mu);
        // A Held answer waits for releaseHeldAnswer. Releases made before it arrives are banked in
        // heldReleases, one answer each.
        cv.wait(lock, [&] { return stopping.load() || heldReleases > 0; });
        if (stopping.load()) return 0;
        --heldReleases;
    }
    // Every writer holds writeMu: what the count grew by meanwhile is this answer's alone.
    std::lock_guard<std::mutex> w(writeMu);
    // bytesSent is counted before the bytes go and taken back on failure, so the difference is
    // what the connection accepted.
    const uint64_t before = bytesSent.load();
    writeAnswerWithFault(fd, answer, fault);
    return size_t(bytesSent.load() - before);
}

void Device::Impl::writeAnswerWithFault(int fd, Answer& answer, const std::optional<Fault>& fault) {
    // These kinds only change timing or content, and that already happened, so the answer is
    // written as made.
    if (!fault || fault->kind == Fault::Busy || fault->kind == Fault::Delay || fault->kind == Fault::Held ||
        fault->kind == Fault::OverrideReply) {
        writeAnswer(fd, answer);
        return;
    }
    std::vector<uint8_t> bytes = answer.flat();
    switch (fault->kind) {
        case Fault::NoReply:
            return;
        case Fault::Pieces:
            // Example: 10 bytes with a pieceSize of 4 go out as 4, 4 and 2 bytes, each followed by
            // the fault's delay.
            for (size_t at = 0; at < bytes.size(); at += fault->pieceSize) {
                const size_t n = std::min(fault->pieceSize, bytes.size() - at);
                if (!writeOut(fd, bytes.data() + at, n)) return;
                if (fault->delay.count() > 0 && !pauseUnlessStopping(fault->delay)) return;
            }
            return;
        case Fault::BadHeaderLength:
            // Overwrites the first 4 bytes, the outer length of the first packet, and sends the
            // rest unchanged.
            wire::set32(bytes, 0, fault->headerLength);
            writeOut(fd, bytes.data(), bytes.size());
            return;
        case Fault::CloseMidPacket: {
            // The cut is closeAfter bytes, or, when closeFraction is 0 or more, that share of the
            // answer kept between 1 and size - 1. Example: 100 bytes at 0.5 send 50. A fraction of
            // 0 still sends 1 byte, and 1.0 sends 99.
            size_t cut = std::min(fault->closeAfter, bytes.size());
            if (fault->closeFraction >= 0 && !bytes.empty()) {
                cut = size_t(double(bytes.size()) * std::min(fault->closeFraction, 1.0));
                cut = std::clamp<size_t>(cut, 1, bytes.size() > 1 ? bytes.size() - 1 : 1);
            }
            writeOut(fd, bytes.data(), cut);
            // At a pace the close follows the bytes before it: the link is cut where the paced stream reaches.
            if (paced)
                paced->closeAfterQueued();
            else
                ::shutdown(fd, SHUT_RDWR);
            return;
        }
        case Fault::AsyncBeforeReply:
            // The fault's packet goes out ahead of the answer, both unchanged.
            writeOut(fd, fault->asyncPacket.data(), fault->asyncPacket.size());
            writeOut(fd, bytes.data(), bytes.size());
            return;
        // Any other kind sends the flat answer whole.
        default:
            writeOut(fd, bytes.data(), bytes.size());
            return;
    }
}

uint64_t Device::Impl::logPacket(const std::vector<uint8_t>& whole, const ParsedPacket& p) {
    LoggedPacket e;
    e.received = std::chrono::steady_clock::now();
    e.type = p.type;
    e.length = p.length;
    e.bytes = whole;
    e.command = p.command;
    if (p.ptp) {
        e.ptpOperation = p.ptp->code;
        e.ptpTransactionId = p.ptp->transactionId;
        e.ptpParams = p.ptp->params;
    }
    e.wrapper = p.wrapper;
    e.wellFormed = p.valid;
    std::function<void(const LoggedPacket&)> listener;
    std::shared_ptr<Camera> cam;
    {
        std::lock_guard<std::mutex> g(mu);
        listener = logListener;
        cam = camera;
    }
    // A property set is logged with the property and the value it asks for, as the camera reads them.
    std::string dataText;
    // describeSet runs outside mu on the copied camera pointer. So does the listener, which sees
    // the entry before it is stored.
    if (cam && p.valid && p.ptp && p.ptp->dataOut) dataText = cam->describeSet(*p.ptp).value_or(std::string());
    e.text = describePacket(p, dataText);
    if (listener) listener(e);
    uint64_t number;
    {
        std::lock_guard<std::mutex> g(mu);
        if (!clients.empty()) ++clients.back().packets;  // logged on the server thread, for the client it serves
        log.push_back(std::move(e));
        // number is 0-based among all packets since start. Minus logDropped, it is the entry's
        // index in log.
        number = logged++;
        // The log is trimmed only when it reaches twice the limit, and then back to the limit.
        // Example: with a limit of 100, the 200th entry drops the oldest 100 and logDropped grows
        // by 100.
        if (logLimit > 0 && log.size() >= 2 * logLimit) {
            logDropped += log.size() - logLimit;
            log.erase(log.begin(), log.end() - long(logLimit));
        }
    }
    cv.notify_all();
    return number;
}

void Device::Impl::noteAnswered(uint64_t packet, size_t bytes) {
    std::lock_guard<std::mutex> g(mu);
    // Nothing is recorded when the entry was trimmed or cleared in the meantime.
    if (packet >= logDropped && packet - logDropped < log.size()) log[packet - logDropped].answerBytes = bytes;
}

bool Device::clientConnected() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->clientFd >= 0;
}

bool Device::waitForClient(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(impl_->mu);
    // Returns false when the timeout passed with no client connected.
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->clientFd >= 0; });
}

bool Device::waitForNoClient(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->clientFd < 0; });
}

std::vector<Device::Client> Device::clients() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->clients;
}

void Device::dropClient() {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->cutClientLocked();
}

void Device::setCamera(std::shared_ptr<Camera> camera) {
    {
        std::lock_guard<std::mutex> g(impl_->mu);
        impl_->camera = camera;
    }
    // A null camera only clears it. Otherwise the camera's session is opened on every set.
    if (!camera) return;
    camera->attach(*this);  // outside the lock: attaching registers handlers
    openCameraSession(*camera);
}

std::shared_ptr<Camera> Device::camera() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->cameraLocked();
}

void Device::setCommandHandler(uint8_t command, CommandHandler handler) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->handlers[command] = std::move(handler);
}

void Device::removeCommandHandler(uint8_t command) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->handlers.erase(command);
}

bool Device::hasCommandHandler(uint8_t command) const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->handlers.count(command) != 0;
}

void Device::setRawPacketHandler(uint8_t type, RawPacketHandler handler) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->rawHandlers[type] = std::move(handler);
}

bool Device::sendPacket(const std::vector<uint8_t>& wholePacket) {
    std::lock_guard<std::mutex> g(impl_->mu);
    // Returns false with no client. Holding mu keeps run from clearing and closing the descriptor
    // during the write.
    if (impl_->clientFd < 0) return false;
    std::lock_guard<std::mutex> w(impl_->writeMu);
    return impl_->writeOut(impl_->clientFd, wholePacket.data(), wholePacket.size());
}

bool Device::sendAsync(uint8_t type, const std::vector<uint8_t>& body) { return sendPacket(packet(type, body)); }

bool Device::sendAutomationFeedback(uint8_t flags, uint16_t status, const std::vector<uint8_t>& payload) {
    return sendPacket(automationFeedbackPacket(flags, status, payload));
}

bool Device::sendSdCardStatus(uint16_t status) { return sendPacket(sdCardStatusPacket(status)); }

void Device::scriptFault(Fault fault) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->faults.push_back(std::move(fault));
}

void Device::setReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->replyDelay = delay;
}

void Device::setCommandDelay(uint8_t command, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->commandDelays[command] = delay;
}

void Device::failCommand(uint8_t command, uint16_t code, int times) {
    std::lock_guard<std::mutex> g(impl_->mu);
    // Replaces any earlier failure for the command. Times of 0 or less make it answer normally.
    impl_->commandFailures[command] = {code, times};
}

void Device::clearFaults() {
    // Drops only the scripted faults. The fault source, command failures and delays stay.
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->faults.clear();
}

void Device::setLogListener(std::function<void(const LoggedPacket&)> listener) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->logListener = std::move(listener);
}

void Device::setFaultSource(FaultSource source) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->faultSource = std::move(source);
}

void Device::releaseHeldAnswer() {
    {
        std::lock_guard<std::mutex> g(impl_->mu);
        // Each release lets one held answer through, either now or when it arrives.
        ++impl_->heldReleases;
    }
    impl_->cv.notify_all();
}

uint64_t Device::exchanges() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->exchangeCount;
}

uint64_t Device::bytesSent() const { return impl_->bytesSent.load(); }

void Device::noteAnswerAnnouncesObject() { impl_->answerAnnouncesObject = true; }

void Device::restart(std::chrono::milliseconds downtime) {
    std::lock_guard<std::mutex> g(impl_->mu);
    // Connections accepted until the downtime ends are closed at once, and the current client is
    // cut now.
    impl_->refuseUntil = std::chrono::steady_clock::now() + downtime;
    impl_->cutClientLocked();
}

void Device::detachCameraFor(std::chrono::milliseconds duration) {
    std::lock_guard<std::mutex> g(impl_->mu);
    // While detached, PTP operations answer 0x2002 and camera() returns null. Commands still reach
    // their handlers.
    impl_->detachedUntil = std::chrono::steady_clock::now() + duration;
}

bool Device::cameraDetached() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return std::chrono::steady_clock::now() < impl_->detachedUntil;
}

void Device::setLogLimit(size_t packets) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->logLimit = packets;
}

std::vector<LoggedPacket> Device::log() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    const auto& l = impl_->log;
    // The stored log can hold up to twice the limit, so only its last logLimit entries are
    // returned.
    if (impl_->logLimit > 0 && l.size() > impl_->logLimit) return {l.end() - long(impl_->logLimit), l.end()};
    return l;
}

size_t Device::logSize() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->log.size();
}

void Device::clearLog() {
    std::lock_guard<std::mutex> g(impl_->mu);
    // logDropped grows by what is cleared, so packet numbers still map to log indices.
    impl_->logDropped += impl_->log.size();
    impl_->log.clear();
}

bool Device::waitForLog(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->log.size() >= count; });
}

std::vector<uint8_t> Device::packet(uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    out.reserve(body.size() + 5);
    // The length counts the 5-byte header: a 3-byte body gives 8.
    wire::put32(out, uint32_t(body.size() + 5));
    wire::put8(out, type);
    wire::putBytes(out, body);
    return out;
}

std::vector<uint8_t> Device::responsePacket(uint16_t code, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> body;
    // The inner length is 7 + payload: the length itself, a byte of 0 and the 2-byte code.
    // Example: no payload gives a 7-byte body and a 12-byte packet.
    wire::put32(body, uint32_t(payload.size() + 7));
    wire::put8(body, 0);
    wire::put16(body, code);
    wire::putBytes(body, payload);
    return packet(kResponse, body);
}

std::vector<uint8_t> Device::automationFeedbackPacket(uint8_t flags, uint16_t status,
                                                      const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> body;
    wire::put8(body, flags);
    wire::put16(body, status);
    wire::put32(body, uint32_t(payload.size()));
    wire::putBytes(body, payload);
    return packet(kAutomationFeedback, body);
}

std::vector<uint8_t> Device::sdCardStatusPacket(uint16_t status) {
    std::vector<uint8_t> body = {0, 0, 0, 0, 0xFE};
    wire::put16(body, status);
    return packet(kSdCardStatus, body);
}

std::vector<uint8_t> Device::ptpContainer(uint16_t type, uint16_t code, uint32_t transactionId,
                                          const std::vector<uint32_t>& params) {
    std::vector<uint8_t> out;
    // 12 bytes of length, type, code and transaction id, then 4 per parameter. Two parameters give
    // 20.
    wire::put32(out, uint32_t(12 + 4 * params.size()));
    wire::put16(out, type);
    wire::put16(out, code);
    wire::put32(out, transactionId);
    for (uint32_t p : params) wire::put32(out, p);
    return out;
}

std::vector<uint8_t> Device::ptpDataContainer(uint16_t code, uint32_t transactionId,
                                              const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    out.reserve(data.size() + 12);
    wire::put32(out, uint32_t(12 + data.size()));
    // Type 2, the same as the data phase header built in ptpAnswer.
    wire::put16(out, 2);
    wire::put16(out, code);
    wire::put32(out, transactionId);
    wire::putBytes(out, data);
    return out;
}

}  // namespace devicesim
