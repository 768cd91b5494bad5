// One keystroke in the search field and one chip change over a library of
// 100,000 tracks (goal: at most 2 ms each), and the chip bar's counts. The
// library is written to a database and loaded from it as at start-up, so its
// tracks lie in memory among their texts and waveforms as they would in use.
#include <benchmark/benchmark.h>

#include "library/MusicLibrary.h"
#include "support/musiclib_access.h"
#include "support/musiclib_loop.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <random>
#include <unistd.h>

namespace {

constexpr int kTracks = 100000;
double libraryResidentMB = 0;

size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// Names built from Vietnamese song-title words, accents and all, so that the
// folded keys look like a real library's; stars, groups, plays and imports
// spread over the library.
void writeLibrary(const QString& path)
{
    const QStringList words = {"Bản",   "nhạc", "tình", "yêu",   "mùa",   "xuân", "Đường", "về",  "quê",
                               "hương", "Em",   "anh",  "người", "Hà",    "Nội",  "Sài",   "Gòn", "đêm",
                               "trăng", "sáng", "biển", "nhớ",   "Remix", "Live", "cưới",  "vui", "khúc"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, int(words.size()) - 1);
    std::uniform_int_distribution<int> len(2, 6);
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    auto store = LibraryStore::open(path);
    std::vector<TrackRef> batch;
    for (int i = 0; i < kTracks; ++i) {
        TrackRef t = Track::make();
        QStringList name;
        for (int n = len(rng); n > 0; --n)
            name << words[pick(rng)];
        t->setName(name.join(' ') + " " + QString::number(i));
        t->fileName = t->name + ".mp3";
        t->filePath = "/home/op/Nhạc/" + t->fileName;
        t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
        if (i % 7 == 0)
            t->tags = {"g1"};
        else if (i % 7 == 1)
            t->tags = {"g2", "g3"};
        t->fav = i % 11 == 0;
        t->lastPlayed = i % 13 == 0 ? now - int64_t(rng() % 10'000'000) : 0;
        t->imported = i % 20 == 0 ? now - int64_t(rng() % 3'600'000) : now - 100'000'000;
        t->dur = 200;
        t->wave = Waveform::fromPoints(std::vector<float>(MusicLibrary::kWavePoints, 0.5f));
        t->analyzed = true;
        batch.push_back(t);
        if (batch.size() == 5000) {
            store->insert(batch);
            batch.clear();
        }
    }
}

MusicLibraryRef bigLibrary()
{
    static MusicLibraryRef lib = [] {
        musiclib_test::app();
        static QTemporaryDir db;
        const QString path = db.filePath("kho_nhac.db");
        writeLibrary(path);
        malloc_trim(0); // what writing took goes back, so the growth below is the library's
        const size_t before = residentBytes();
        MusicLibraryRef l = MusicLibrary::create(LibraryStore::open(path), musiclib_test::copyFolder());
        l->stopAnalysis();
        l->filtered("", "all"); // the search index, built at the first view
        libraryResidentMB = double(residentBytes() - before) / 1e6;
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

const char* const kChips[] = {"all", "none", "fav", "recent", "new", "g1"};

// A click on a chip with the search field empty; the group keeps no order of
// its own, as most groups do not.
void BM_ChipChange(benchmark::State& state)
{
    MusicLibraryRef lib = bigLibrary();
    const QString chip = kChips[state.range(0)];
    const std::optional<QList<int64_t>> order =
        chip.startsWith('g') ? std::optional<QList<int64_t>>(QList<int64_t>{}) : std::nullopt;
    size_t shown = 0;
    for (auto _ : state) {
        shown = lib->filtered("", chip, order).size();
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel(QString("%1 -> %2 tracks").arg(chip).arg(shown).toStdString());
}
BENCHMARK(BM_ChipChange)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_ChipBarCounts(benchmark::State& state)
{
    MusicLibraryRef lib = bigLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(lib->chipCounts().of("g1"));
}
BENCHMARK(BM_ChipBarCounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bigLibrary(); // written and loaded before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\nlibrary of %d tracks loaded, with its indexes: resident memory grew by %.0f MB (goal under 250 MB)\n",
        kTracks, libraryResidentMB);
    return 0;
}
