#pragma once
// What the soak watches of its own process: resident memory and the heap, open descriptors and threads (from
// /proc/self and the C library's allocator).
#include <cstdint>
#include <string>

namespace soak {

struct ProcessReadings {
    uint64_t residentBytes = 0;
    // The C library's heap: the bytes of the blocks the program holds, and those the allocator holds besides (freed
    // blocks it keeps for reuse, mapped and counted in residentBytes once touched). 0 where it does not tell.
    uint64_t heapInUse = 0;
    uint64_t heapFree = 0;
    int descriptors = 0;
    int threads = 0;  // Qt's pooled workers and the dispatch pool's workers left out
    int poolWorkers = 0;  // the dispatch pool's workers
};

ProcessReadings readProcess();
// "123.4 MiB"
std::string mebibytes(uint64_t bytes);

}  // namespace soak
