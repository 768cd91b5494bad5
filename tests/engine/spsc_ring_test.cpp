// The command ring on its own: capacity and dropping, order across the wrap,
// and one producer and one consumer on two threads.
#include "engine/spsc_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<int> drainAll(engine_spsc_ring<int, 8>& ring) {
    std::vector<int> got;
    ring.drain([&](int v) { got.push_back(v); });
    return got;
}

}  // namespace

TEST(SpscRing, FullRingDropsTheNewValueAndKeepsTheOld) {
    engine_spsc_ring<int, 8> ring;
    EXPECT_TRUE(ring.empty());
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(ring.push(i)) << i;
    EXPECT_EQ(ring.size(), 7u);
    EXPECT_FALSE(ring.push(99)) << "a ring of 8 holds 7";
    EXPECT_EQ(drainAll(ring), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(ring.empty());
    EXPECT_TRUE(ring.push(7)) << "room again after the drain";
}

TEST(SpscRing, OrderHoldsAcrossManyWraps) {
    engine_spsc_ring<int, 8> ring;
    int next = 0, expected = 0;
    // Batches of 1 to 7 put the ends at every position of the storage.
    for (int round = 0; round < 50; ++round) {
        const int batch = 1 + round % 7;
        for (int i = 0; i < batch; ++i) ASSERT_TRUE(ring.push(next++));
        for (int v : drainAll(ring)) ASSERT_EQ(v, expected++);
    }
    EXPECT_EQ(expected, next);
}

TEST(SpscRing, DrainLeavesValuesPushedDuringItForTheNext) {
    engine_spsc_ring<int, 8> ring;
    ring.push(1);
    ring.push(2);
    std::vector<int> got;
    const uint32_t n = ring.drain([&](int v) {
        got.push_back(v);
        ring.push(10 + v);  // the producer running while the consumer works
    });
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
    EXPECT_EQ(drainAll(ring), (std::vector<int>{11, 12}));
}

// A producer thread pushes a counting sequence as fast as the ring takes it
// while the consumer drains: every value arrives once, in order, none torn.
TEST(SpscRing, TwoThreadsHammering) {
    struct Pair {
        uint64_t value, check;
    };
    static engine_spsc_ring<Pair, 64> ring;
    constexpr uint64_t kCount = 2'000'000;
    std::thread producer([] {
        for (uint64_t i = 0; i < kCount;)
            if (ring.push(Pair{i, ~i})) ++i;
    });
    uint64_t expected = 0;
    bool ordered = true;
    while (expected < kCount) {
        ring.drain([&](const Pair& p) {
            ordered = ordered && p.value == expected && p.check == ~expected;
            ++expected;
        });
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(expected, kCount);
    EXPECT_TRUE(ring.empty());
}
