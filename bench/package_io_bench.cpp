// The model's package export and import of a 1 GB show (100 WAV tones of
// about 10 MB), beside the outside tools doing the same byte work: `cp` of the
// same files (each then flushed with `sync`, as our writer flushes the
// package) for the export, `unzip` of the package's music for the import.
// Everything lives in one temporary folder, removed at the end; the model's
// data folder is inside it (QUORLA_DATA).
#include "app/AppModel.h"
#include "model/DataDir.h"
#include "packages/Playlist.h"
#include "support/audio_fixtures.h"
#include "support/musiclib_loop.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int kTracks = 100;
// 52.1 s at 48000 frames of 4 bytes is 10,003,200 bytes of samples, so 100 files come to about 1
// GB.
constexpr double kSeconds = 52.1; // 48 kHz stereo 16-bit: about 10 MB each

// dir must stay the first member: the paths below are built from it, and members are destroyed in
// reverse order, so the folder is removed last.
struct Fixture {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/quorla_package_io_bench_XXXXXX")};
    QString src = dir.filePath(QStringLiteral("src"));
    QString package = dir.filePath(QStringLiteral("Đêm nhạc.quorlist"));
    QString out = dir.filePath(QStringLiteral("out"));
    std::vector<TrackRef> tracks;
    // Summed source file sizes. It is the size handed to the export and the byte count of all four
    // benchmarks, so their throughputs compare directly.
    uint64_t bytes = 0;
    std::unique_ptr<AppModel> model;
};

// Points at main's local Fixture and is set before any benchmark runs.
Fixture* fx = nullptr;

// Gives up after 30 minutes; callers treat false as a failed run.
bool waitFor(const std::function<bool()>& done)
{
    return musiclib_test::runUntil(done, 30 * 60 * 1000);
}

void makeSources(Fixture& f)
{
    QDir().mkpath(f.src);
    for (int i = 0; i < kTracks; ++i) {
        auto t = std::make_shared<Track>();
        t->fileName = QStringLiteral("Bài %1.wav").arg(i + 1);
        t->filePath = f.src + QLatin1Char('/') + t->fileName;
        t->setName(QStringLiteral("Bài %1").arg(i + 1));
        t->dur = kSeconds;
        // The pitch rises by 7 Hz per file, from 200 to 893 Hz, so no two songs hold the same
        // sound.
        if (!fixtures::writeTone(t->filePath.toStdString(), fixtures::Format::Wav, 48000, 2, kSeconds, 200.0 + 7.0 * i,
                                 0.3))
            std::abort();
        // A hash that could not be made becomes an empty string.
        t->quickHash = MusicLibrary::makePrep(t->filePath).first.value_or(QString());
        f.bytes += uint64_t(QFileInfo(t->filePath).size());
        f.tracks.push_back(t);
    }
}

void clearOut()
{
    QDir(fx->out).removeRecursively();
    QDir().mkpath(fx->out);
}

// Only prepares: it removes the old package and clears the toast and warning. exportPackage waits
// for either of them to appear, so one left from an earlier run would end that wait at once.
void startExport()
{
    AppModel& m = *fx->model;
    QFile::remove(fx->package);
    m.dialogs().clearToast();
    m.dialogs().clearWarn();
}

// Either a toast or a warning ends the wait, but only a toast of kind ok counts as success. The
// toast is tested again because a warning may have come alone.
bool exportPackage()
{
    AppModel& m = *fx->model;
    m.exportPackage(fx->package, QStringLiteral("Đêm nhạc"), fx->bytes, fx->tracks, std::nullopt, QString());
    return waitFor([&] { return m.toast() || m.warnPop(); }) && m.toast() && m.toast()->kind == ToastKind::ok;
}

// The import cases read the package the export case writes; run alone
// (--benchmark_filter) they make it first, untimed.
bool havePackage()
{
    if (QFileInfo::exists(fx->package))
        return true;
    startExport();
    return exportPackage();
}

void BM_ExportQueue(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        startExport();
        state.ResumeTiming();
        if (!exportPackage()) {
            state.SkipWithError("the export did not succeed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * fx->bytes));
}
BENCHMARK(BM_ExportQueue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_CpSameFiles(benchmark::State& state)
{
    // The glob stands outside the quotes so that the shell expands it. With && a failed cp gives a
    // non-zero status and sync is not run.
    const std::string cmd = "cp -- '" + fx->src.toStdString() + "'/*.wav '" + fx->out.toStdString() + "'/ && sync '"
        + fx->out.toStdString() + "'/*.wav";
    for (auto _ : state) {
        state.PauseTiming();
        clearOut();
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("cp failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * fx->bytes));
}
BENCHMARK(BM_CpSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Into an empty library (the data folder is emptied first): every song is
// copied out, hashed and added.
void BM_ImportPackage(benchmark::State& state)
{
    if (!havePackage()) {
        state.SkipWithError("the package could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Without this emptying, the second iteration would meet the songs the first one added. It
        // is untimed, and so is reading the package, which leaves only the import itself in the
        // figure.
        fx->model->deleteTracks(fx->model->lib->tracks());
        fx->model->commitPendingDelete();
        QDir(dataPath(kCopiedMusicFolderName)).removeRecursively();
        const PlaylistRef pl = Playlist::readPackage(fx->package);
        state.ResumeTiming();
        auto task = fx->model->runImport(pl, QStringLiteral("library"), false, false, false);
        // Exactly 100 tracks must be there, which also shows that the library was empty at the
        // start.
        if (!waitFor([&] { return task.done(); }) || int(fx->model->lib->tracks().size()) != kTracks) {
            state.SkipWithError("the import did not add every song");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * fx->bytes));
}
BENCHMARK(BM_ImportPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_UnzipPackage(benchmark::State& state)
{
    const std::string cmd =
        "unzip -qq -o '" + fx->package.toStdString() + "' 'music/*' -d '" + fx->out.toStdString() + "'";
    if (!havePackage()) {
        state.SkipWithError("the package could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        clearOut();
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("unzip failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * fx->bytes));
}
BENCHMARK(BM_UnzipPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Filled by Recorder while the benchmarks run and read by printRatio afterwards.
std::map<std::string, double> secondsPerRun;

// Prints the usual console table and also keeps each benchmark's mean real time. Names are cut at
// the first slash, because the library appends settings: "BM_ExportQueue/iterations:2/real_time"
// is stored as "BM_ExportQueue". Skipped runs and aggregates are left out.
class Recorder : public benchmark::ConsoleReporter {
public:
    Recorder() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                secondsPerRun[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] =
                    run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatio(const char* what, const char* ours, const char* tool, const char* toolName)
{
    // A benchmark that was filtered out or skipped reads as 0 here, and then no line is printed.
    // The ratio is tool time over ours, so above 1 means ours is faster: 4000 ms against 5000 ms
    // gives 1.25.
    const double a = secondsPerRun[ours], b = secondsPerRun[tool];
    if (a > 0 && b > 0)
        std::printf("%s: ours %.0f ms, %s %.0f ms, speed ours / %s %.2f\n", what, a * 1e3, toolName, b * 1e3, toolName,
                    b / a);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Fixture f;
    fx = &f;
    // Must be set before AppModel::create, so that the model works inside the temporary folder.
    qputenv("QUORLA_DATA", QFile::encodeName(f.dir.filePath(QStringLiteral("data"))));
    // Qt gets an argument list of its own, without the benchmark flags. QCoreApplication keeps
    // references to these variables, so they must live as long as app does.
    int qargc = 1;
    char name[] = "package_io_bench";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    makeSources(f); // before anything is timed
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    f.model = AppModel::create(o);
    if (!f.model)
        return 1;
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();
    std::printf("\n%d WAV tracks, %.0f MB\n", kTracks, double(f.bytes) / 1e6);
    printRatio("Export", "BM_ExportQueue", "BM_CpSameFiles", "cp");
    printRatio("Import", "BM_ImportPackage", "BM_UnzipPackage", "unzip");
    // f is declared before app and would outlive it, so the model is destroyed here, while the
    // application object still exists.
    f.model.reset();
    return 0;
}
