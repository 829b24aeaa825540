// An owned block of bytes: headers dropped and tails cut in place, never past the block's ends.
#include "engine/link/heap_block.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

TEST(HeapBlockTest, DroppingAndCuttingMoveTheEndsInPlaceAndStopAtTheBlock) {
    struct Case {
        const char* what;
        size_t drop, keep;       // dropFront(drop), then truncate(keep)
        // Each case starts from ten bytes valued 1 to 10; the first drops 3 then keeps 5, leaving
        // offsets 3 to 7, the values 4 to 8.
        size_t start, size;      // the bytes left: offsets start .. start + size of the original block
    };
    const Case cases[] = {
        {"a header and a tail", 3, 5, 3, 5},
        {"nothing", 0, 10, 0, 10},
        {"a cut past the end keeps all", 2, 100, 2, 8},
        {"a drop of all", 10, 4, 10, 0},
        {"a drop past the end stops at it", 25, 4, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(10);
        std::iota(bytes.begin(), bytes.end(), uint8_t{1});
        HeapBlock block = HeapBlock::copyOf(bytes);
        ASSERT_TRUE(block);
        // Taken before the changes: data() must only move forward inside this storage, never point
        // at a copy.
        const uint8_t* storage = block.data();
        block.dropFront(c.drop);
        // After a drop of 25, clamped to 10, the size is 0, and keeping 4 then changes nothing.
        block.truncate(c.keep);
        EXPECT_TRUE(block) << "the storage stays with the block";
        EXPECT_EQ(block.size(), c.size);
        EXPECT_EQ(block.data(), storage + c.start) << "moved, not copied";
        EXPECT_EQ(block.toVector(), std::vector<uint8_t>(bytes.begin() + c.start, bytes.begin() + c.start + c.size));
    }
}

TEST(HeapBlockTest, AnEmptyAllocationHasStorageAndAMovedBlockHasNone) {
    // allocate(0) reserves one byte, so a block of length 0 still tests true while empty() holds.
    HeapBlock none = HeapBlock::allocate(0);
    EXPECT_TRUE(none);
    EXPECT_TRUE(none.empty());
    HeapBlock block = HeapBlock::allocate(4096);
    ASSERT_TRUE(block);
    uint8_t* storage = block.data();
    // The move leaves the source with no storage and size 0, so its data() returns null.
    HeapBlock taken = std::move(block);
    EXPECT_FALSE(block);
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(taken.data(), storage);
    EXPECT_EQ(taken.size(), 4096u);
}

}  // namespace
