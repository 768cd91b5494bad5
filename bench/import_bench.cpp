// Importing a folder of 10,000 small music files (collection, quick hash,
// display title, one database insertion), against `sha1sum` over the same
// files in the same run: sha1sum reads every byte of each file once, which is
// what the quick hash does for files this small, so the ratio shows what the
// rest of the import costs on top of the reading.
#include <benchmark/benchmark.h>

#include "library/MusicLibrary.h"
#include "support/audio_fixtures.h"
#include "support/musiclib_loop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int kFiles = 10000;

const QString& musicFolder()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir;
        for (int i = 0; i < kFiles; ++i) {
            // 20 ms of a tone whose pitch differs per file: about 2 KiB each,
            // every file with its own content.
            const std::string path = d->filePath(QString("Bai hat %1.wav").arg(i, 5, 10, QChar('0'))).toStdString();
            fixtures::writeTone(path, fixtures::Format::Wav, 44100, 1, 0.02, 100 + i * 0.37);
        }
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

double sha1sumSeconds(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("sh", {"-c", "find \"$1\" -type f -print0 | xargs -0 sha1sum > /dev/null", "sh", folder});
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

void BM_ImportFolder(benchmark::State& state)
{
    musiclib_test::app();
    const QString folder = musicFolder();
    double importSeconds = 0;
    double shaSeconds = 0;
    size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir db;
        LibraryStoreRef store = LibraryStore::open(db.filePath("kho_nhac.db"));
        MusicLibraryRef lib = MusicLibrary::create(store, musiclib_test::copyFolder());
        lib->stopAnalysis(); // measuring the files is not part of the import
        shaSeconds += sha1sumSeconds(folder);
        state.ResumeTiming();

        QElapsedTimer t;
        t.start();
        std::optional<MusicLibrary::ImportResult> r = musiclib_test::finish(lib->importFiles({folder}, false), 600000);
        importSeconds += t.nsecsElapsed() / 1e9;
        added = r ? r->added.size() : 0;
        benchmark::DoNotOptimize(added);

        state.PauseTiming();
        lib.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(added);
    state.counters["files_per_s"] = benchmark::Counter(double(kFiles) * state.iterations() / importSeconds);
    state.counters["sha1sum_files_per_s"] = benchmark::Counter(double(kFiles) * state.iterations() / shaSeconds);
    state.counters["import_vs_sha1sum_time"] = importSeconds / shaSeconds;
}
BENCHMARK(BM_ImportFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
