// Large blocks a thread frees are handed out again for its next requests they hold.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Diagnostics/Scrubber/Sequences/ReusedBlocks.h"

namespace qel {
namespace {

namespace RB = ReusedBlocks;

// Runs `body` on a thread of its own, whose kept blocks start empty.
template <class F>
void onFreshThread(F body) {
    std::thread(body).join();
}

TEST(ReusedBlocks, AFreedLargeBlockServesTheNextRequestItHolds) {
    onFreshThread([] {
        void* const block = RB::allocate(100'000);
        RB::deallocate(block, 100'000);
        void* const again = RB::allocate(60'000);
        EXPECT_EQ(again, block);
        // Handed back by the size last asked of it.
        RB::deallocate(again, 60'000);
        void* const larger = RB::allocate(80'000);
        EXPECT_NE(larger, block);
        RB::deallocate(larger, 80'000);
    });
}

TEST(ReusedBlocks, SmallAndHugeBlocksAreNotKept) {
    onFreshThread([] {
        for (const std::size_t bytes : {RB::kSmallest - 1, RB::kLargest + 1}) {
            RB::deallocate(RB::allocate(bytes), bytes);
            EXPECT_EQ(RB::Kept::forThisThread().take(0), nullptr) << bytes;
        }
    });
}

TEST(ReusedBlocks, ALargerBlockTakesTheSmallestKeptOnesPlace) {
    onFreshThread([] {
        const auto size = [](std::size_t i) { return RB::kSmallest * (i + 2); };
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < RB::kKept; ++i) blocks.push_back(RB::allocate(size(i)));
        for (std::size_t i = 0; i < RB::kKept; ++i) RB::deallocate(blocks[i], size(i));
        // Full, a block no larger than the smallest kept goes back.
        RB::deallocate(::operator new(RB::kSmallest), RB::kSmallest);
        EXPECT_EQ(RB::allocate(RB::kSmallest), blocks[0]) << "the smallest that holds the request";
        RB::deallocate(blocks[0], size(0));
        // A larger one is kept in place of the smallest.
        void* const large = ::operator new(RB::kLargest);
        RB::deallocate(large, RB::kLargest);
        void* const small = RB::allocate(RB::kSmallest);
        EXPECT_EQ(small, blocks[1]);
        EXPECT_EQ(RB::allocate(RB::kLargest), large);
        RB::deallocate(small, RB::kSmallest);
        RB::deallocate(large, RB::kLargest);
    });
}

}  // namespace
}  // namespace qel
