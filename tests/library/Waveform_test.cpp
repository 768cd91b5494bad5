// Waveforms that share the blocks of a loading arena: each keeps its own
// bytes across block boundaries, and outlives the arena and its neighbours.
// Waveforms left in the database: read once, when first asked for.
#include "library/Waveform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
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

// Rows of a database, counting how often one is read.
class CountingSource : public WaveSource {
public:
    std::map<int64_t, std::vector<uint8_t>> rows;
    std::atomic<int> reads{0};

    std::optional<std::vector<uint8_t>> read(int64_t id) override
    {
        ++reads;
        const auto it = rows.find(id);
        if (it == rows.end())
            return std::nullopt;
        return it->second;
    }
};

TEST(StoredWaveform, IsReadOnceWhenFirstAskedForAndCopiesShareWhatWasRead)
{
    auto source = std::make_shared<CountingSource>();
    source->rows[7] = pattern(1200, 7);
    source->rows[8] = pattern(3, 8);

    const Waveform w = Waveform::stored(source, 7, 1200);
    const Waveform unreadCopy = w;
    EXPECT_EQ(w.size(), 1200u);
    EXPECT_FALSE(w.empty());
    EXPECT_EQ(w.source(), source.get());
    EXPECT_EQ(w.storedId(), 7);
    EXPECT_EQ(source->reads, 0) << "the size is known without the bytes";

    EXPECT_FLOAT_EQ(w.point(5), float(source->rows[7][5]) / 255.0f);
    EXPECT_EQ(w.bytes(), source->rows[7]);
    const Waveform readCopy = w;
    EXPECT_EQ(readCopy.data(), w.data()) << "a copy shares the bytes read";
    EXPECT_EQ(source->reads, 1);
    EXPECT_EQ(unreadCopy, Waveform(source->rows[7].data(), 1200));

    // A row gone or changed in size since the load reads as a flat waveform
    // of the size every reader was told.
    EXPECT_EQ(Waveform::stored(source, 99, 4).bytes(), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(Waveform::stored(source, 8, 6).bytes(), std::vector<uint8_t>(6, 0));
    EXPECT_TRUE(Waveform::stored(source, 7, 0).empty());
}

} // namespace
