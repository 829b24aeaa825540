/*
 * Turns text a user writes into a link rate or latency, and works out how long bytes take at a
 * rate. Both parsers read the number through leadingNumber. The rate parser then accepts one k/M/G
 * scale letter and an optional unit, while the latency parser accepts nothing after the number.
 */
#include "devicesim/link_pace.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace devicesim {
namespace {

constexpr double kMostBitsPerSecond = 1e12;
constexpr double kMostLatencyMs = 60000;

// The number at the start of `text` (digits, a point and digits after it), and where it ends; none without a digit.
std::optional<double> leadingNumber(const std::string& text, size_t* end) {
    size_t at = 0;
    bool digits = false;
    const auto skipDigits = [&] {
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
            digits = true;
        }
    };
    skipDigits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        skipDigits();
    }
    // "." alone, or text that starts with a sign or letter, gives none; "5." gives 5.
    if (!digits) return std::nullopt;
    *end = at;
    return std::strtod(text.substr(0, at).c_str(), nullptr);
}

}  // namespace

std::optional<uint64_t> parseLinkRate(const std::string& text) {
    size_t at = 0;
    std::optional<double> number = leadingNumber(text, &at);
    if (!number) return std::nullopt;
    double rate = *number;
    if (at < text.size()) {
        switch (text[at]) {
            case 'k': case 'K': rate *= 1e3; ++at; break;
            case 'm': case 'M': rate *= 1e6; ++at; break;
            case 'g': case 'G': rate *= 1e9; ++at; break;
            default: break;
        }
    }
    const std::string unit = text.substr(at);
    // Only a listed unit may follow the scale letter: "20Mbit" passes, but "20Mb" and "20 M" give
    // none.
    if (!unit.empty() && unit != "bit" && unit != "bit/s" && unit != "bps") return std::nullopt;
    rate = std::round(rate);
    // Rounding comes first, so "0.4" becomes 0 and is refused.
    if (!(rate >= 1) || rate > kMostBitsPerSecond) return std::nullopt;
    return static_cast<uint64_t>(rate);
}

std::optional<std::chrono::microseconds> parseLinkLatency(const std::string& text) {
    size_t at = 0;
    std::optional<double> ms = leadingNumber(text, &at);
    // "2.5" gives 2500 µs; any text after the number refuses it.
    if (!ms || at != text.size() || *ms > kMostLatencyMs) return std::nullopt;
    return std::chrono::microseconds(static_cast<long long>(std::llround(*ms * 1000)));
}

std::chrono::nanoseconds linkTransmitTime(uint64_t bitsPerSecond, size_t bytes) {
    if (bitsPerSecond == 0) return std::chrono::nanoseconds(0);
    // 1500 bytes at 20M: 12000 × 1e9 / 2e7 = 600000 ns; any fraction rounds up.
    const double ns = std::ceil(double(bytes) * 8e9 / double(bitsPerSecond));
    return std::chrono::nanoseconds(static_cast<long long>(ns));
}

}  // namespace devicesim
