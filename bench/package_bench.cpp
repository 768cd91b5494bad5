// A venue-sized package: 200 tracks, 1 GB of music. Reading it (what the
// import preview waits for) and copying all its music out (what the import
// does), beside `unzip` extracting the same music from the same file. The
// package is made in the temporary folder and removed at the end.
#include "library/LibraryStore.h"
#include "packages/Playlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int kTracks = 200;
constexpr qsizetype kTrackBytes = 5000000; // 200 of them: 1 GB

struct Fixture {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/quorla_package_bench_XXXXXX")};
    QString package = dir.filePath(QStringLiteral("Đêm nhạc.quorlist"));
    QString out = dir.filePath(QStringLiteral("out"));
    QList<ExtractJob> jobs;
    // The import's copies are made, named and recorded by the library's
    // owner of files, as the program's are.
    LibraryStoreRef store = LibraryStore::open(dir.filePath(QStringLiteral("kho_nhac.db")));
};

Fixture* fx = nullptr;

// Bytes that do not compress, like coded audio; one 1 MiB buffer reused.
void writeNoiseFile(const QString& path, uint32_t seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray buf(1048576, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype left = kTrackBytes; left > 0;) {
        const qsizetype n = std::min(left, buf.size());
        for (qsizetype i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            buf[i] = char(x >> 24);
        }
        if (f.write(buf.constData(), n) != n)
            std::abort();
        left -= n;
    }
}

void makePackage(Fixture& f)
{
    const QString src = f.dir.filePath(QStringLiteral("src"));
    QDir().mkpath(src);
    PackageContent c;
    c.name = QStringLiteral("Đêm nhạc");
    for (int i = 0; i < kTracks; ++i) {
        PackageTrack t;
        t.fileName = QStringLiteral("Bài %1.mp3").arg(i + 1);
        t.filePath = src + QLatin1Char('/') + t.fileName;
        t.name = QStringLiteral("Bài %1").arg(i + 1);
        t.quickHash = QString(40, QLatin1Char('A'));
        t.dur = 312.5;
        writeNoiseFile(t.filePath, uint32_t(i + 1));
        c.tracks.append(t);
        f.jobs.append({QStringLiteral("music/%1.mp3").arg(i + 1, 6, 10, QLatin1Char('0')),
                       f.out + QLatin1Char('/') + t.fileName});
    }
    Playlist::writePackageQuiet(f.package, c);
    QDir(src).removeRecursively(); // only the package is needed from here on
}

void clearOut()
{
    QDir(fx->out).removeRecursively();
    QDir().mkpath(fx->out);
}

long peakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_ReadPackage(benchmark::State& state)
{
    for (auto _ : state) {
        const PlaylistRef pl = Playlist::readPackage(fx->package);
        if (pl->items.size() != kTracks)
            state.SkipWithError("wrong item count");
    }
}
BENCHMARK(BM_ReadPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractPackage(benchmark::State& state)
{
    const long rssBefore = peakRssKiB();
    for (auto _ : state) {
        state.PauseTiming();
        clearOut();
        state.ResumeTiming();
        QStringList made;
        Playlist::extractMusicFiles(fx->package, fx->jobs, fx->store->owned, &made);
    }
    state.SetBytesProcessed(state.iterations() * kTracks * kTrackBytes);
    // Peak resident memory of the whole process, which has never held a
    // track whole: extraction streams each entry to its file.
    state.counters["peak_rss_MiB"] = double(peakRssKiB()) / 1024;
    state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - rssBefore) / 1024;
}
BENCHMARK(BM_ExtractPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UnzipPackage(benchmark::State& state)
{
    const std::string cmd =
        "unzip -qq -o '" + fx->package.toStdString() + "' 'music/*' -d '" + fx->out.toStdString() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        clearOut();
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("unzip failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kTracks * kTrackBytes);
}
BENCHMARK(BM_UnzipPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::map<std::string, double> secondsPerRun;

class Recorder : public benchmark::ConsoleReporter {
public:
    Recorder() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                secondsPerRun[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Fixture f;
    fx = &f;
    makePackage(f); // before anything is timed
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();
    double ours = 0, theirs = 0;
    for (const auto& [name, s] : secondsPerRun) {
        if (name.rfind("BM_ExtractPackage", 0) == 0)
            ours = s;
        if (name.rfind("BM_UnzipPackage", 0) == 0)
            theirs = s;
    }
    if (ours > 0 && theirs > 0)
        std::printf("\nExtracting 200 tracks (1 GB): ours %.0f ms, unzip %.0f ms, unzip / ours %.2fx\n", ours * 1e3,
                    theirs * 1e3, theirs / ours);
    return 0;
}
