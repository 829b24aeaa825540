/*
 * Decodes one complete packet into ParsedPacket. The 5-byte header (32-bit length, then a type
 * byte) must match the byte count. A command packet yields a command byte and payload, and a PTP
 * packet yields a command container plus an optional data container. A data wrapper is opened to
 * its sub-codes and data, and its nested packet is parsed the same way. Nothing throws: fail keeps
 * the first reason, and some checks record an error yet go on filling fields. describePacket turns
 * the result into one log line.
 */
#include "devicesim/packet_parser.h"

#include <cstdio>

#include "devicesim/device.h"
#include "devicesim/wire.h"

namespace devicesim {
namespace {

using wire::get16;
using wire::get32;

// Only the first error is kept, so the reported reason is the earliest check that failed.
void fail(ParsedPacket& p, const std::string& why) {
    if (p.valid) p.error = why;
    p.valid = false;
}

// Containers of a PTP packet: one command container (0-5 parameters), optionally followed by one data container.
void parsePtp(ParsedPacket& p, const uint8_t* b, size_t n) {
    // Each container header is 12 bytes: length, kind (1 command, 2 data), operation code and
    // transaction id.
    if (n < 12) return fail(p, "PTP packet shorter than a container header");
    const uint32_t len = get32(b);
    if (len < 12 || len > n) return fail(p, "PTP command container length out of range");
    if (get16(b + 4) != 1) return fail(p, "first PTP container is not a command");
    // The parameter area is whole 32-bit words, at most 5. For example, len 20 gives (20-12)/4 = 2
    // parameters.
    if ((len - 12) % 4 != 0 || (len - 12) / 4 > 5) return fail(p, "PTP command container with a bad parameter area");
    PtpOperation op;
    op.code = get16(b + 6);
    op.transactionId = get32(b + 8);
    for (uint32_t off = 12; off < len; off += 4) op.params.push_back(get32(b + off));
    size_t at = len;
    if (at < n) {
        if (n - at < 12) return fail(p, "trailing bytes after the PTP command container");
        const uint32_t dlen = get32(b + at);
        if (dlen < 12 || dlen > n - at) return fail(p, "PTP data container length out of range");
        if (get16(b + at + 4) != 2) return fail(p, "second PTP container is not data");
        if (get16(b + at + 6) != op.code || get32(b + at + 8) != op.transactionId)
            return fail(p, "PTP data container does not match its command");
        op.dataOut = std::vector<uint8_t>(b + at + 12, b + at + dlen);
        at += dlen;
        if (at != n) return fail(p, "trailing bytes after the PTP data container");
    }
    // Set only when every check passed; an early fail leaves p.ptp empty.
    p.ptp = std::move(op);
}

void parseInner(ParsedPacket& p, uint8_t type, const uint8_t* b, size_t total) {
    p.innerType = type;
    const uint8_t* body = b + 5;
    const size_t n = total - 5;
    switch (type) {
        case kCommand:
            if (total < 10) return fail(p, "command packet shorter than 10 bytes");
            // A mismatch is recorded but parsing continues. For total 10, the inner length must be
            // 5, then one command byte and an empty payload.
            if (get32(body) != total - 5) fail(p, "command inner length differs from the packet length - 5");
            p.command = body[4];
            p.payload.assign(body + 5, body + n);
            return;
        case kPtpData:
            return parsePtp(p, body, n);
        default:
            // Other types keep the raw bytes after the header.
            p.body.assign(body, body + n);
            return;
    }
}

}  // namespace

ParsedPacket parsePacket(const std::vector<uint8_t>& whole) {
    ParsedPacket p;
    if (whole.size() < 5) {
        fail(p, "shorter than a header");
        return p;
    }
    p.length = get32(whole.data());
    p.type = whole[4];
    p.innerType = p.type;
    if (p.length != whole.size()) {
        fail(p, "header length differs from the bytes received");
        return p;
    }
    if (p.type != kDataWrapper) {
        parseInner(p, p.type, whole.data(), whole.size());
        return p;
    }
    // DataWrapperPacket: inner length, sub-codes, d, d bytes, then one whole nested packet.
    if (whole.size() < 15) {
        // 15 bytes is the header (5), inner length (4), two sub-codes (2) and d (4).
        fail(p, "data wrapper shorter than 15 bytes");
        return p;
    }
    const uint8_t* b = whole.data();
    DataWrapper w;
    w.innerLength = get32(b + 5);
    w.subCodeA = b[9];
    w.subCodeB = b[10];
    const uint32_t d = get32(b + 11);
    // Compared against size - 15 so that a huge d cannot overflow the sum.
    if (d > whole.size() - 15) {
        fail(p, "data wrapper data length beyond the packet");
        return p;
    }
    w.data.assign(b + 15, b + 15 + d);
    const size_t nestedAt = 15 + size_t(d);
    const size_t nestedLength = whole.size() - nestedAt;
    // Stored before the nested checks, so a malformed nested packet still shows its wrapper.
    p.wrapper = std::move(w);
    if (nestedLength < 5) {
        fail(p, "data wrapper without a nested packet");
        return p;
    }
    const uint8_t* nested = b + nestedAt;
    if (get32(nested) != nestedLength) {
        fail(p, "nested packet length differs from what the wrapper leaves for it");
        return p;
    }
    const uint8_t nestedType = nested[4];
    const uint32_t expectedInner =
        nestedType == kPtpData ? uint32_t(whole.size() - 5) : d + 10;  // a PTP wrapper covers the nested packet
    // These two checks only record errors; the nested packet is still parsed below.
    if (nestedType != kCommand && nestedType != kPtpData) fail(p, "data wrapper around a packet of another type");
    if (p.wrapper->innerLength != expectedInner) fail(p, "data wrapper inner length is wrong");
    parseInner(p, nestedType, nested, nestedLength);
    return p;
}

// Command takes precedence over PTP; anything else falls back to innerType and length. snprintf
// into the 256-byte buf bounds each piece, and dataText, when non-empty, replaces the data size.
std::string describePacket(const ParsedPacket& p, const std::string& dataText) {
    char buf[256];
    std::string s;
    if (p.wrapper) {
        std::snprintf(buf, sizeof buf, "wrapper A=0x%02X B=0x%02X d=%zu around ", p.wrapper->subCodeA,
                      p.wrapper->subCodeB, p.wrapper->data.size());
        s += buf;
    }
    if (p.command) {
        std::snprintf(buf, sizeof buf, "command 0x%02X payload %zu bytes", *p.command, p.payload.size());
        s += buf;
    } else if (p.ptp) {
        std::snprintf(buf, sizeof buf, "PTP operation 0x%04X tid %u", p.ptp->code, p.ptp->transactionId);
        s += buf;
        for (size_t i = 0; i < p.ptp->params.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s0x%X", i == 0 ? " params " : ",", p.ptp->params[i]);
            s += buf;
        }
        if (p.ptp->dataOut && !dataText.empty()) {
            s += " " + dataText;
        } else if (p.ptp->dataOut) {
            std::snprintf(buf, sizeof buf, " data %zu bytes", p.ptp->dataOut->size());
            s += buf;
        }
    } else {
        std::snprintf(buf, sizeof buf, "packet type 0x%02X length %u", p.innerType, p.length);
        s += buf;
    }
    if (!p.valid) s += " [malformed: " + p.error + "]";
    return s;
}

}  // namespace devicesim
