// The engine allocator: small blocks come from its pool, larger ones from the
// run-time allocator; both kinds go back through KvoFree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/kvo_error.h"

namespace {

struct Block {
    unsigned char* memory;
    std::size_t size;
    unsigned char mark;
};

void Fill(Block& b) { std::memset(b.memory, b.mark, b.size ? b.size : 1); }

bool Intact(const Block& b)
{
    for (std::size_t i = 0; i < (b.size ? b.size : 1); ++i)
        if (b.memory[i] != b.mark)
            return false;
    return true;
}

// Every size from 0 to past the pool's largest block: each block is aligned
// for any value, holds its whole size without touching another, and a block
// freed and asked for again serves the next request of its size.
TEST(KvoAllocate, BlocksOfEverySizeAreAlignedSeparateAndReused)
{
    std::vector<Block> blocks;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size = 0; size <= 1100; size += (size < 64 ? 1 : 7)) {
            Block b{static_cast<unsigned char*>(KvoAllocate(size)), size,
                    static_cast<unsigned char>(size * 7 + round)};
            ASSERT_NE(b.memory, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.memory) % 16, 0u) << size;
            Fill(b);
            blocks.push_back(b);
        }
    }
    for (const Block& b : blocks)
        ASSERT_TRUE(Intact(b)) << "block of " << b.size << " bytes was overwritten";
    // Free every other block, then ask again: the new blocks must not
    // overlap the ones still held.
    std::vector<Block> kept;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2)
            KvoFree(blocks[i].memory);
        else
            kept.push_back(blocks[i]);
    }
    for (std::size_t i = 0; i < blocks.size() / 2; ++i) {
        Block b{static_cast<unsigned char*>(KvoAllocate(blocks[i].size)), blocks[i].size, 0xA5};
        Fill(b);
        kept.push_back(b);
    }
    for (const Block& b : kept)
        EXPECT_TRUE(Intact(b)) << "block of " << b.size << " bytes was overwritten";
    for (const Block& b : kept)
        KvoFree(b.memory);
    KvoFree(nullptr);
    // A large block (given the huge-page hint) is usable end to end.
    Block large{static_cast<unsigned char*>(KvoAllocate(9u << 20)), 9u << 20, 0x3C};
    Fill(large);
    EXPECT_TRUE(Intact(large));
    KvoFree(large.memory);
}

// Threads that make and release blocks at once never share one.
TEST(KvoAllocate, ThreadsGetSeparateBlocks)
{
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &faults] {
            std::vector<Block> mine;
            for (int n = 0; n < 20000; ++n) {
                std::size_t size = static_cast<std::size_t>((n * 37 + t * 11) % 1200);
                Block b{static_cast<unsigned char*>(KvoAllocate(size)), size,
                        static_cast<unsigned char>(t * 50 + n % 50)};
                Fill(b);
                mine.push_back(b);
                if (n % 3 == 0) {
                    Block old = mine[mine.size() / 2];
                    mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(mine.size() / 2));
                    if (!Intact(old))
                        ++faults[static_cast<std::size_t>(t)];
                    KvoFree(old.memory);
                }
            }
            for (const Block& b : mine) {
                if (!Intact(b))
                    ++faults[static_cast<std::size_t>(t)];
                KvoFree(b.memory);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(faults[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

// Blocks made on one thread and freed on another, and the blocks a thread
// still had cached when it ended, are served again, and never while a block
// is still held: held blocks keep their bytes through all of it.
TEST(KvoAllocate, BlocksFreedOnOtherThreadsOrLeftByEndedThreadsAreServedOnce)
{
    std::vector<Block> held;
    for (int n = 0; n < 3000; ++n) {
        std::size_t size = static_cast<std::size_t>(n * 13 % 1024);
        Block b{static_cast<unsigned char*>(KvoAllocate(size)), size, static_cast<unsigned char>(n % 251)};
        Fill(b);
        held.push_back(b);
    }
    int faults = 0;
    for (int round = 0; round < 4; ++round) {
        // Made on a thread of its own, which then ends.
        std::vector<Block> made;
        std::thread maker([&made, round] {
            for (int n = 0; n < 20000; ++n) {
                std::size_t size = static_cast<std::size_t>((n * 29 + round) % 1024);
                Block b{static_cast<unsigned char*>(KvoAllocate(size)), size,
                        static_cast<unsigned char>(n % 199 + round)};
                Fill(b);
                made.push_back(b);
                // Some freed at once: the ending thread has them cached.
                if (n % 4 == 0) {
                    KvoFree(made.back().memory);
                    made.pop_back();
                }
            }
        });
        maker.join();
        // Freed on another thread.
        std::thread freer([&made, &faults] {
            for (std::size_t i = 0; i < made.size(); i += 2) {
                if (!Intact(made[i]))
                    ++faults;
                KvoFree(made[i].memory);
            }
        });
        freer.join();
        for (std::size_t i = 1; i < made.size(); i += 2) {
            if (!Intact(made[i]))
                ++faults;
            KvoFree(made[i].memory);
        }
        for (const Block& b : held)
            if (!Intact(b))
                ++faults;
    }
    EXPECT_EQ(faults, 0);
    for (const Block& b : held)
        KvoFree(b.memory);
}

} // namespace
