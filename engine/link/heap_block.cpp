#include "engine/link/heap_block.h"

#include <mutex>

// A kept block is poisoned for the address sanitizer while it waits, so that a use of a block after it was let go
// is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define VX_HEAP_BLOCK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_HEAP_BLOCK_ASAN 1
#endif
#endif
#ifdef VX_HEAP_BLOCK_ASAN
#include <sanitizer/asan_interface.h>
#define VX_POISON(bytes, size) ASAN_POISON_MEMORY_REGION(bytes, size)
#define VX_UNPOISON(bytes, size) ASAN_UNPOISON_MEMORY_REGION(bytes, size)
#else
#define VX_POISON(bytes, size) ((void)(bytes), (void)(size))
#define VX_UNPOISON(bytes, size) ((void)(bytes), (void)(size))
#endif

namespace {

struct Spare {
    uint8_t* bytes;
    size_t capacity;
};

struct Spares {
    std::mutex mutex;  // leaf
    std::vector<Spare> blocks;
    size_t bytes = 0;
};

// Never destroyed: blocks are let go by threads that may outlive static destruction.
Spares& spares() {
    static Spares* const kept = new Spares;
    return *kept;
}

// A kept block of at least `size` bytes and no more than twice that (a small request does not take a large block
// from the next picture), the closest fit; null when there is none.
uint8_t* takeSpare(size_t size, size_t* capacity) {
    Spares& s = spares();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto best = s.blocks.end();
    for (auto it = s.blocks.begin(); it != s.blocks.end(); ++it)
        if (it->capacity >= size && it->capacity / 2 <= size && (best == s.blocks.end() || it->capacity < best->capacity))
            best = it;
    if (best == s.blocks.end()) return nullptr;
    uint8_t* bytes = best->bytes;
    *capacity = best->capacity;
    s.bytes -= best->capacity;
    s.blocks.erase(best);
    VX_UNPOISON(bytes, *capacity);
    return bytes;
}

bool keepSpare(uint8_t* bytes, size_t capacity) {
    Spares& s = spares();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.bytes + capacity > HeapBlock::kSpareBudget) return false;
    try {
        s.blocks.push_back(Spare{bytes, capacity});
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.bytes += capacity;
    VX_POISON(bytes, capacity);
    return true;
}

}  // namespace

HeapBlock HeapBlock::allocate(size_t size) {
    HeapBlock b;
    size_t capacity = 0;
    uint8_t* bytes = size >= kSpareMinimum ? takeSpare(size, &capacity) : nullptr;
    if (!bytes) {
        capacity = size == 0 ? 1 : size;
        bytes = new (std::nothrow) uint8_t[capacity];
    }
    b.mem_ = std::unique_ptr<uint8_t[], Release>(bytes, Release{capacity});
    if (b.mem_) b.size_ = size;
    return b;
}

size_t HeapBlock::spareBytes() {
    Spares& s = spares();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.bytes;
}

void HeapBlock::releaseSpares() {
    std::vector<Spare> blocks;
    {
        Spares& s = spares();
        std::lock_guard<std::mutex> lock(s.mutex);
        blocks.swap(s.blocks);
        s.bytes = 0;
    }
    for (const Spare& spare : blocks) {
        VX_UNPOISON(spare.bytes, spare.capacity);
        delete[] spare.bytes;
    }
}

void HeapBlock::Release::operator()(uint8_t* bytes) const {
    if (capacity >= kSpareMinimum && keepSpare(bytes, capacity)) return;
    delete[] bytes;
}
