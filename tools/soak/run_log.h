#pragma once
// A soak's diagnostic log: one file of lines, each stamped with the steady clock (milliseconds, shared by the
// processes of one machine), so that the program's log and the stand-in's, written by two processes, read side by
// side. Any thread may write.
#include <cstdio>
#include <mutex>
#include <string>

namespace soak {

class RunLog {
public:
    explicit RunLog(const std::string& path);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    void line(const std::string& text);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

}  // namespace soak
