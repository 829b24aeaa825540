#include "tools/soak/run_log.h"

#include <chrono>

namespace soak {

RunLog::RunLog(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {}

RunLog::~RunLog() {
    if (file_) std::fclose(file_);
}

void RunLog::line(const std::string& text) {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_) return;
    // Flushed at each line: a run the watchdog ends, or one that hangs, keeps what it had logged.
    std::fprintf(file_, "%lld.%03lld %s\n", static_cast<long long>(now / 1000), static_cast<long long>(now % 1000),
                 text.c_str());
    std::fflush(file_);
}

}  // namespace soak
