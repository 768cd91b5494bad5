// Waveforms that share the blocks of a loading arena: each keeps its own
// bytes across block boundaries, and outlives the arena and its neighbours.
#include "library/Waveform.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

std::vector<uint8_t> pattern(size_t count, int seed)
{
    std::vector<uint8_t> b(count);
    for (size_t i = 0; i < count; ++i)
        b[i] = uint8_t((i * 31 + size_t(seed) * 7) % 251);
    return b;
}

TEST(WaveArena, EachWaveformKeepsItsBytesAcrossBlocksAndOutlivesTheArena)
{
    // 1200-byte waveforms: a 4 MB block holds 3495 whole ones, so 8000 of
    // them cross two block boundaries; an odd large one gets a block of its own.
    std::vector<std::vector<uint8_t>> sources;
    for (int i = 0; i < 8000; ++i)
        sources.push_back(pattern(1200, i));
    sources.push_back(pattern(size_t(3) << 20, 1));
    sources.push_back(pattern(7, 2));

    std::vector<std::optional<Waveform>> waves;
    {
        WaveArena arena;
        for (const auto& s : sources)
            waves.emplace_back(arena.copy(s.data(), s.size()));
        EXPECT_TRUE(arena.copy(nullptr, 0).empty());
    }
    // Every other one dropped, the arena gone: the rest still read their own.
    for (size_t i = 0; i < waves.size(); i += 2)
        waves[i].reset();
    for (size_t i = 1; i < waves.size(); i += 2) {
        ASSERT_TRUE(waves[i]);
        EXPECT_EQ(waves[i]->bytes(), sources[i]) << i;
        EXPECT_EQ(*waves[i], Waveform(sources[i].data(), sources[i].size())) << i;
    }
    EXPECT_NE(*waves[1], *waves[3]);
    EXPECT_FLOAT_EQ(waves[1]->point(0), float(sources[1][0]) / 255.0f);
}

} // namespace
