// The window's longest stall while a package of 10,000 songs goes into a
// library of 100,000 tracks. Each song is a tiny tone of its own; half the
// items carry a quick hash that matches nothing (a package edited by hand or
// made from re-encoded files), half none, so every item is found again by
// its copy's path or its file name: the lookups that, item by item over the
// whole library, held the window for many seconds. The main thread runs its
// event loop and the gap between two turns of it is the stall; the budget is
// 100 ms.
#include "app/AppModel.h"
#include "library/LibraryStore.h"
#include "model/DataDir.h"
#include "packages/Playlist.h"
#include "support/audio_fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kLibrary = 100000;
constexpr int kItems = 10000;
constexpr double kBudgetMs = 100;

struct Fixture {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/quorla_package_stall_bench_XXXXXX")};
    QString src = dir.filePath(QStringLiteral("src"));
    QString data = dir.filePath(QStringLiteral("data"));
    QString package = dir.filePath(QStringLiteral("Mười nghìn bài.quorlist"));
};

Fixture* fx = nullptr;

void seedLibrary(const QString& db)
{
    LibraryStoreRef store = LibraryStore::open(db);
    std::vector<TrackRef> tracks;
    tracks.reserve(kLibrary);
    for (int i = 0; i < kLibrary; ++i) {
        auto t = std::make_shared<Track>();
        t->filePath = QStringLiteral("/nhac/Thư mục %1/bai_%2.mp3").arg(i / 500).arg(i);
        t->fileName = t->filePath.section('/', -1);
        t->setName(QStringLiteral("Bài hát số %1 đêm trăng").arg(i));
        t->dur = 180;
        t->analyzed = true;
        t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
        tracks.push_back(t);
    }
    store->insert(tracks);
}

void writePackage(const Fixture& f)
{
    QDir().mkpath(f.src);
    PackageContent c;
    c.name = QStringLiteral("Mười nghìn bài");
    for (int i = 0; i < kItems; ++i) {
        PackageTrack t;
        t.fileName = QStringLiteral("Bài số %1.wav").arg(i);
        t.filePath = f.src + QLatin1Char('/') + t.fileName;
        t.name = QStringLiteral("Bài số %1").arg(i);
        t.dur = 0.05;
        if (i % 2 == 0)
            t.quickHash = QStringLiteral("%1").arg(i + 5000000, 40, 16, QLatin1Char('0')).toUpper();
        if (!fixtures::writeTone(t.filePath.toStdString(), fixtures::Format::Wav, 8000, 1, 0.05, 200.0 + 0.37 * i,
                                 0.3))
            std::abort();
        c.tracks.append(t);
    }
    for (int i = 0; i < 9; ++i)
        c.pads.append(PackagePad{i, QString(), QStringLiteral("gold"), std::nullopt, 0});
    Playlist::writePackageQuiet(f.package, c);
}

void BM_PackageIntoLargeLibrary(benchmark::State& state)
{
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    std::unique_ptr<AppModel> m = AppModel::create(o);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    m->lib->stopAnalysis();
    double longestMs = 0;
    double totalS = 0;
    for (auto _ : state) {
        const PlaylistRef pl = Playlist::readPackage(fx->package);
        QElapsedTimer all;
        all.start();
        QElapsedTimer turn;
        turn.start();
        auto task = m->runImport(pl, QStringLiteral("queueAdd"), false, false, false);
        double longest = double(turn.nsecsElapsed()) / 1e6; // up to its first wait
        const QDeadlineTimer deadline(30 * 60 * 1000);
        while (!task.done() && !deadline.hasExpired()) {
            turn.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        totalS = double(all.nsecsElapsed()) / 1e9;
        if (!task.done() || int(m->lib->tracks().size()) != kLibrary + kItems) {
            state.SkipWithError("the import did not add every song");
            return;
        }
        longestMs = longest;
    }
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["import_s"] = totalS;
    std::printf("%d items into %d tracks: longest main-thread stall %.1f ms (budget %.0f ms)%s, whole import %.1f s\n",
                kItems, kLibrary, longestMs, kBudgetMs, longestMs > kBudgetMs ? " OVER BUDGET" : "", totalS);
}
BENCHMARK(BM_PackageIntoLargeLibrary)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Fixture f;
    fx = &f;
    qputenv("QUORLA_DATA", QFile::encodeName(f.data)); // never the user's own library
    int qargc = 1;
    char name[] = "package_import_stall_bench";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    QDir().mkpath(f.data);
    seedLibrary(QDir(f.data).filePath(QStringLiteral("kho_nhac.db")));
    writePackage(f); // before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
