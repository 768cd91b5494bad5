// One keystroke in the search field: the library's filtered list over 100,000
// tracks for the text typed so far (goal: at most 2 ms per keystroke), and the
// chip bar's counts.
#include <benchmark/benchmark.h>

#include "library/MusicLibrary.h"
#include "support/musiclib_access.h"
#include "support/musiclib_loop.h"

#include <QTemporaryDir>

#include <random>

namespace {

constexpr int kTracks = 100000;

// Names built from Vietnamese song-title words, accents and all, so that the
// folded keys look like a real library's.
MusicLibraryRef bigLibrary()
{
    static MusicLibraryRef lib = [] {
        musiclib_test::app();
        static QTemporaryDir db;
        MusicLibraryRef l = MusicLibrary::create(LibraryStore::open(db.filePath("kho_nhac.db")), musiclib_test::copyFolder());
        l->stopAnalysis();
        const QStringList words = {"Bản",  "nhạc", "tình", "yêu",   "mùa",   "xuân", "Đường", "về",  "quê",
                                   "hương", "Em",   "anh",  "người", "Hà",    "Nội",  "Sài",   "Gòn", "đêm",
                                   "trăng", "sáng", "biển", "nhớ",   "Remix", "Live", "cưới",  "vui", "khúc"};
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, int(words.size()) - 1);
        std::uniform_int_distribution<int> len(2, 6);
        MusicLibraryTestAccess::tracks(*l).reserve(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            auto t = std::make_shared<Track>();
            QStringList name;
            for (int n = len(rng); n > 0; --n)
                name << words[pick(rng)];
            t->setName(name.join(' ') + " " + QString::number(i));
            t->id = i + 1;
            if (i % 7 == 0)
                t->tags = {"g1"};
            t->fav = i % 11 == 0;
            MusicLibraryTestAccess::tracks(*l).push_back(t);
        }
        return l;
    }();
    return lib;
}

const char* const kTyped[] = {"b", "ba", "ban", "ban ", "ban n", "ban nh", "ban nha", "ban nhac"};

void BM_SearchKeystroke(benchmark::State& state)
{
    MusicLibraryRef lib = bigLibrary();
    const QString text = QString::fromUtf8(kTyped[state.range(0)]);
    size_t shown = 0;
    for (auto _ : state) {
        shown = lib->filtered(text, "all").size();
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel(QString("\"%1\" -> %2 tracks").arg(text).arg(shown).toStdString());
}
BENCHMARK(BM_SearchKeystroke)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_ChipWithoutSearch(benchmark::State& state)
{
    MusicLibraryRef lib = bigLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(lib->filtered("", "all").size());
}
BENCHMARK(BM_ChipWithoutSearch)->Unit(benchmark::kMillisecond);

void BM_ChipBarCounts(benchmark::State& state)
{
    MusicLibraryRef lib = bigLibrary();
    for (auto _ : state)
        for (const char* chip : {"all", "none", "fav", "recent", "new", "g1"})
            benchmark::DoNotOptimize(lib->countForChip(chip));
}
BENCHMARK(BM_ChipBarCounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
