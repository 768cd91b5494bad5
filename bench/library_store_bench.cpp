// Loading the whole library at start and the tick's periodic flush.
#include "library/LibraryStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWavePoints = 1200;

TrackRef makeTrack(int i)
{
    auto t = std::make_shared<Track>();
    t->filePath = QStringLiteral("/home/op/Nhạc/Album %1/Bài hát số %2.mp3").arg(i / 12).arg(i);
    t->fileName = QStringLiteral("Bài hát số %1.mp3").arg(i);
    t->setName(QStringLiteral("Bài hát số %1 - Đường xa").arg(i));
    t->tags = {QStringLiteral("g%1").arg(i % 7)};
    t->dur = 180 + i % 120;
    t->lufs = -14.0;
    t->truePeakDb = -1.0;
    t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
    std::vector<float> w(kWavePoints);
    for (int k = 0; k < kWavePoints; ++k)
        w[size_t(k)] = float((k * 7 + i) % 256) / 255.0f;
    t->wave = std::move(w);
    t->analyzed = true;
    return t;
}

struct Library {
    QTemporaryDir dir;
    LibraryStoreRef store;
    std::vector<TrackRef> tracks;

    explicit Library(int count)
    {
        store = LibraryStore::open(dir.filePath(QStringLiteral("kho_nhac.db")));
        tracks.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            tracks.push_back(makeTrack(i));
        store->insert(tracks);
    }
};

// One library file of 100,000 analysed tracks, made once for every run.
const QString& libraryOf100k()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("kho_nhac.db"));
        auto store = LibraryStore::open(p);
        std::vector<TrackRef> batch;
        for (int i = 0; i < 100000; ++i) {
            batch.push_back(makeTrack(i));
            if (batch.size() == 5000) {
                store->insert(batch);
                batch.clear();
            }
        }
        return p;
    }();
    return path;
}

// As at start-up: the store is opened fresh and loads every row once. The
// first repetition also pays for the process's first touch of the memory the
// records take (about 480 MB of waveform floats alone).
void BM_LoadAll100k(benchmark::State& state)
{
    const QString& path = libraryOf100k();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = LibraryStore::open(path);
        state.ResumeTiming();
        std::vector<TrackRef> loaded = store->loadAll();
        if (loaded.size() != 100000)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(loaded.data());
        // Releasing the records is not part of loading them.
        state.PauseTiming();
        loaded.clear();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_LoadAll100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// From marking to the rows being committed on the write queue.
void BM_Flush50Changed(benchmark::State& state)
{
    Library lib(2000);
    int round = 0;
    for (auto _ : state) {
        ++round;
        {
            std::lock_guard<std::mutex> g(lib.store->dirtyLock);
            for (int i = 0; i < 50; ++i) {
                const TrackRef& t = lib.tracks[size_t((round * 50 + i) % 2000)];
                t->vol = round % 10;
                t->lastPlayed = round;
                lib.store->dirty.insert(t);
            }
        }
        lib.store->flush();
        lib.store->writes.sync([] {});
    }
}
BENCHMARK(BM_Flush50Changed)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part the tick pays: snapshots under the lock and queueing the job.
void BM_Flush50ChangedTickSide(benchmark::State& state)
{
    Library lib(2000);
    int round = 0;
    for (auto _ : state) {
        ++round;
        {
            std::lock_guard<std::mutex> g(lib.store->dirtyLock);
            for (int i = 0; i < 50; ++i) {
                const TrackRef& t = lib.tracks[size_t((round * 50 + i) % 2000)];
                t->vol = round % 10;
                lib.store->dirty.insert(t);
            }
        }
        lib.store->flush();
        state.PauseTiming();
        lib.store->writes.sync([] {});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Flush50ChangedTickSide)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
