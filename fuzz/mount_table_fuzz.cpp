// Arbitrary bytes as the system's table of mounts: every mount let through has an absolute mount point without a NUL
// and without a closing slash ("/" alone excepted), and the mount found to hold a path does hold it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/store/mount_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<MountTableEntry> table = mountTableParse(text);
    for (const MountTableEntry& e : table) {
        if (e.mountPoint.empty() || e.mountPoint[0] != '/') __builtin_trap();
        if (e.mountPoint.find('\0') != std::string::npos) __builtin_trap();
        if (e.mountPoint.size() > 1 && e.mountPoint.back() == '/') __builtin_trap();
        if (e.mountPoint.size() > size) __builtin_trap();  // unescaping only ever shortens
    }
    for (const char* path : {"/", "/media/drive/DCIM", "/home/user/Pictures", "/mnt/a b"}) {
        const MountTableEntry* holder = mountTableHolder(table, path);
        if (holder && !mountPathWithin(path, holder->mountPoint)) __builtin_trap();
        if (holder && mountPointIsAbove(path, holder->mountPoint)) __builtin_trap();
    }
    return 0;
}
