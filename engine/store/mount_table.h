#pragma once
// The system's table of mounts (/proc/self/mountinfo), read to know a folder by the mount that holds it. A drive's
// device number is handed out anew each time it is attached (another USB name, disks ordered otherwise at a boot,
// network shares, FUSE file systems, btrfs subvolumes); its mount point is where the user put it. The table is
// input: every line is checked, and one that does not parse is left out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One mount of the table.
struct MountTableEntry {
    uint32_t major = 0;      // the device number the system gave the mounted file system
    uint32_t minor = 0;
    std::string mountPoint;  // absolute, with the table's escapes undone
    std::string fsType;
    std::string source;
};

// The mounts of a table's text (mountinfo lines: id, parent id, major:minor, root, mount point, options, optional
// fields, "-", file system type, source, super options), in its order. A line that does not parse is left out: one
// with too few fields, no "-", a device number that is not two numbers, or a mount point that is not an absolute
// path once unescaped.
std::vector<MountTableEntry> mountTableParse(std::string_view text);
// A field with the table's octal escapes ("\040" for a space, "\011", "\012", "\134") turned back into their bytes; a
// backslash not followed by three octal digits of one byte stays as it is.
std::string mountTableUnescape(std::string_view field);
// Whether `path` is `place` or lies under it ("/" holds every absolute path; "/media" holds "/media/a", not
// "/mediax").
bool mountPathWithin(const std::string& path, const std::string& place);
// Whether `upper` is a folder above `place`, not the same one.
bool mountPointIsAbove(const std::string& upper, const std::string& place);
// The mount that holds `path` (absolute): the one with the longest mount point that is `path` or a folder above it;
// of two at the same place, the later one (mounted over the earlier). Null when none holds it.
const MountTableEntry* mountTableHolder(const std::vector<MountTableEntry>& table, const std::string& path);

// The bytes of the table read at most (a machine with very many mounts): past them the last, cut line is let go.
inline constexpr size_t kMountTableMaxBytes = size_t(16) << 20;
// This process's table of mounts, read from /proc/self/mountinfo; none when it cannot be read.
std::optional<std::string> mountTableReadSystem();
