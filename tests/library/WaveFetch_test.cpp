// Stored waveforms read ahead on a thread of their own: asking never reads,
// the read happens off the asking thread, and the bytes reach the track on
// the asking thread, once, only while the track still holds that waveform.
#include "library/WaveFetch.h"

#include "support/gated_wave_source.h"
#include "support/musiclib_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>
#include <vector>

namespace {

TrackRef storedTrack(const std::shared_ptr<WaveSource>& source, int64_t id)
{
    TrackRef t = Track::make();
    t->id = id;
    t->wave = Waveform::stored(source, id, 1200);
    return t;
}

TEST(WaveFetch, ReadsOffTheAskingThreadAndHandsTheBytesToTheTrackOnce)
{
    musiclib_test::app();
    auto source = std::make_shared<GatedWaveSource>();
    int arrived = 0;
    WaveFetch fetch([&] { ++arrived; });

    const TrackRef kept = storedTrack(source, 7);
    TrackRef gone = storedTrack(source, 8);
    const TrackRef reanalysed = storedTrack(source, 9);
    const TrackRef inMemory = Track::make();
    inMemory->wave = Waveform::fromPoints({0.5f});
    for (const TrackRef& t : {kept, gone, reanalysed, inMemory, kept})
        fetch.want(t);
    fetch.want(nullptr);
    EXPECT_EQ(fetch.pending(), 3u) << "asked once each; bytes in memory need no read";
    EXPECT_EQ(kept->wave->ready(), nullptr) << "asking never waits for the read";

    // Meanwhile one track goes and another gets a fresh analysis: the bytes
    // read for them are dropped.
    gone.reset();
    reanalysed->wave = Waveform::fromPoints({1.0f, 0.0f});
    source->open();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return fetch.pending() == 0; }, 10000));

    ASSERT_NE(kept->wave->ready(), nullptr);
    EXPECT_EQ(kept->wave->bytes(), std::vector<uint8_t>(1200, 7));
    EXPECT_EQ(reanalysed->wave->bytes(), (std::vector<uint8_t>{255, 0}));
    EXPECT_EQ(arrived, 1) << "only the track that took its bytes redraws";
    EXPECT_EQ(source->reads, 3);
    EXPECT_EQ(source->readsOnOwner, 0) << "no read on the asking thread";

    fetch.want(kept);
    EXPECT_EQ(fetch.pending(), 0u) << "read once";
}

// A fetch destroyed while a read waits ends once that read ends; the reads
// still queued are dropped and nothing is handed over afterwards.
TEST(WaveFetch, DestroyedWhileAReadWaitsDropsTheRest)
{
    musiclib_test::app();
    auto source = std::make_shared<GatedWaveSource>();
    int arrived = 0;
    std::vector<TrackRef> tracks;
    for (int64_t id = 1; id <= 5; ++id)
        tracks.push_back(storedTrack(source, id));
    {
        auto fetch = std::make_unique<WaveFetch>([&] { ++arrived; });
        for (const TrackRef& t : tracks)
            fetch->want(t);
        while (source->reads == 0) // the first read is under way
            std::this_thread::yield();
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            source->open();
        });
        fetch.reset();
        opener.join();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, 0);
    EXPECT_EQ(source->reads, 1) << "the queued reads were dropped";
    for (const TrackRef& t : tracks)
        EXPECT_EQ(t->wave->ready(), nullptr);
}

} // namespace
