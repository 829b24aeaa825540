// The table of mounts: parsed line by line, each field checked; the mount that holds a path.
#include "engine/store/mount_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The fields of one line, split at runs of spaces (the table escapes the spaces of its paths).
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at == line.size()) break;
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

// A decimal number of 32 bits, nothing else.
bool numberOf(std::string_view text, uint32_t* out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

bool deviceOf(std::string_view text, uint32_t* major, uint32_t* minor) {
    const size_t colon = text.find(':');
    return colon != std::string_view::npos && numberOf(text.substr(0, colon), major) &&
           numberOf(text.substr(colon + 1), minor);
}

bool parseLine(std::string_view line, MountTableEntry* out) {
    const std::vector<std::string_view> fields = fieldsOf(line);
    // Id, parent id, device, root, mount point and options come first; the optional fields end at a lone "-".
    constexpr size_t kFixed = 6;
    if (fields.size() < kFixed + 3) return false;
    size_t dash = kFixed;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) return false;  // the type and the source follow the "-"
    uint32_t id = 0, parent = 0;
    if (!numberOf(fields[0], &id) || !numberOf(fields[1], &parent)) return false;
    MountTableEntry e;
    if (!deviceOf(fields[2], &e.major, &e.minor)) return false;
    e.mountPoint = mountTableUnescape(fields[4]);
    if (e.mountPoint.empty() || e.mountPoint[0] != '/' || e.mountPoint.find('\0') != std::string::npos) return false;
    // A mount point is kept as the system names it, without a closing slash ("/" alone excepted).
    while (e.mountPoint.size() > 1 && e.mountPoint.back() == '/') e.mountPoint.pop_back();
    e.fsType = mountTableUnescape(fields[dash + 1]);
    e.source = mountTableUnescape(fields[dash + 2]);
    *out = std::move(e);
    return true;
}

}  // namespace

std::string mountTableUnescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3) && field[i + 1] <= '3') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<MountTableEntry> mountTableParse(std::string_view text) {
    std::vector<MountTableEntry> table;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        MountTableEntry e;
        if (parseLine(text.substr(at, end - at), &e)) table.push_back(std::move(e));
        at = end + 1;
    }
    return table;
}

bool mountPathWithin(const std::string& path, const std::string& place) {
    if (place.empty() || path.empty()) return false;
    if (place == "/") return path[0] == '/';
    return path.compare(0, place.size(), place) == 0 && (path.size() == place.size() || path[place.size()] == '/');
}

bool mountPointIsAbove(const std::string& upper, const std::string& place) {
    return upper != place && mountPathWithin(place, upper);
}

const MountTableEntry* mountTableHolder(const std::vector<MountTableEntry>& table, const std::string& path) {
    const MountTableEntry* holder = nullptr;
    for (const MountTableEntry& e : table)
        if (mountPathWithin(path, e.mountPoint) && (!holder || e.mountPoint.size() >= holder->mountPoint.size()))
            holder = &e;
    return holder;
}

std::optional<std::string> mountTableReadSystem() {
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[16384];
    bool cut = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        if (text.size() + static_cast<size_t>(n) > kMountTableMaxBytes) {
            cut = true;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // A line cut short would name another place than its mount's: only whole lines are kept.
    if (cut) text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    return text;
}
