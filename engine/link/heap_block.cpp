/*
 * Allocates uninitialised bytes; size 0 still gets storage, and a failed allocation leaves none.
 */
#include "engine/link/heap_block.h"

HeapBlock HeapBlock::allocate(size_t size) {
    HeapBlock b;
    b.mem_.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (b.mem_) b.size_ = size;
    return b;
}
