// Large blocks let go are reused by the next large allocation, within a budget.
#include "engine/link/heap_block.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr size_t kMiB = size_t{1} << 20;

class HeapBlockTest : public ::testing::Test {
protected:
    void SetUp() override { HeapBlock::releaseSpares(); }
    void TearDown() override { HeapBlock::releaseSpares(); }
};

TEST_F(HeapBlockTest, ALargeBlockLetGoIsTheNextOfItsSizeAndKeepsNothingOfItsOwner) {
    const uint8_t* first;
    {
        HeapBlock block = HeapBlock::allocate(3 * kMiB);
        ASSERT_TRUE(block);
        first = block.begin();
        block.dropFront(12);  // a header stripped: the whole storage still goes back
        block.truncate(kMiB);
    }
    EXPECT_EQ(HeapBlock::spareBytes(), 3 * kMiB);
    HeapBlock again = HeapBlock::allocate(3 * kMiB - 100);  // a little smaller fits as well
    EXPECT_EQ(again.begin(), first);
    EXPECT_EQ(again.size(), 3 * kMiB - 100);
    EXPECT_EQ(HeapBlock::spareBytes(), 0u);
    // Written whole, it reads back whole (the block is the caller's alone).
    for (size_t i = 0; i < again.size(); i += 4096) again[i] = uint8_t(i >> 12);
    for (size_t i = 0; i < again.size(); i += 4096) ASSERT_EQ(again[i], uint8_t(i >> 12));
}

TEST_F(HeapBlockTest, WhatIsKeptAndWhatTakesIt) {
    struct Case {
        const char* what;
        size_t kept;       // the block let go
        size_t asked;      // the next allocation
        bool keptAtAll;    // the first is kept for reuse
        bool reused;       // the second gets it
    };
    const Case cases[] = {
        {"small blocks come from the allocator", kMiB - 1, kMiB - 1, false, false},
        {"the smallest kept size", kMiB, kMiB, true, true},
        {"a larger request does not fit", 2 * kMiB, 2 * kMiB + 1, true, false},
        {"half the kept size still takes it", 4 * kMiB, 2 * kMiB, true, true},
        {"less than half leaves it for a picture", 4 * kMiB, 2 * kMiB - 1, true, false},
        {"a small request never takes one", 2 * kMiB, 1000, true, false},
        {"a block over the whole budget is freed", HeapBlock::kSpareBudget + 1, kMiB, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeapBlock::releaseSpares();
        const uint8_t* kept;
        {
            HeapBlock block = HeapBlock::allocate(c.kept);
            ASSERT_TRUE(block);
            kept = block.begin();
        }
        EXPECT_EQ(HeapBlock::spareBytes(), c.keptAtAll ? c.kept : 0u);
        HeapBlock next = HeapBlock::allocate(c.asked);
        ASSERT_TRUE(next);
        // Taken or left, as the count of kept bytes shows (the allocator may hand back freed storage by itself).
        if (c.reused) {
            EXPECT_EQ(next.begin(), kept);
        }
        EXPECT_EQ(HeapBlock::spareBytes(), c.keptAtAll && !c.reused ? c.kept : 0u);
    }
}

TEST_F(HeapBlockTest, TheClosestFitIsTakenAndTheBudgetIsNeverPassed) {
    const size_t size = 5 * kMiB;
    std::vector<HeapBlock> blocks;
    const uint8_t* middle = nullptr;
    for (size_t capacity : {size + 2 * kMiB, size, size + kMiB}) {
        blocks.push_back(HeapBlock::allocate(capacity));
        if (capacity == size) middle = blocks.back().begin();
    }
    blocks.clear();
    EXPECT_EQ(HeapBlock::spareBytes(), 3 * size + 3 * kMiB);
    EXPECT_EQ(HeapBlock::allocate(size).begin(), middle);

    // Let go of more than the budget at once: what is kept stays within it and fills it to within a block.
    HeapBlock::releaseSpares();
    for (size_t i = 0; i < HeapBlock::kSpareBudget / size + 3; ++i) blocks.push_back(HeapBlock::allocate(size));
    blocks.clear();
    EXPECT_LE(HeapBlock::spareBytes(), HeapBlock::kSpareBudget);
    EXPECT_GT(HeapBlock::spareBytes(), HeapBlock::kSpareBudget - size);
}

TEST_F(HeapBlockTest, ThreadsSharingTheSparesEachGetABlockOfTheirOwn) {
    // Each thread fills its block with its own byte and checks it before letting it go: two threads handed the same
    // storage would see each other's bytes.
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    std::vector<int> mixed(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mixed] {
            for (int r = 0; r < kRounds; ++r) {
                HeapBlock block = HeapBlock::allocate(kMiB + size_t(r % 3) * 4096);
                if (!block) continue;
                std::memset(block.data(), t + 1, block.size());
                std::this_thread::yield();
                for (size_t i = 0; i < block.size(); i += 512)
                    if (block[i] != t + 1) ++mixed[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mixed[t], 0) << "thread " << t;
    EXPECT_LE(HeapBlock::spareBytes(), HeapBlock::kSpareBudget);
}

}  // namespace
