// The export dialog over a shown list of 100,000 tracks whose files are on
// the local disk: how long the window is held up by opening it and by one
// model revision while it is open (budget 8 ms each), and how long the
// background check of the files then takes until its numbers are shown. The
// same check run in place on the main thread is printed beside it: what the
// window would stall for without the background.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "ui/dialogs/ExportView.h"
#include "ui/dialogs/FileScan.h"
#include "ui/shell/Card.h"

#include "support/musiclib_loop.h"
#include "support/widget_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kTracks = 100000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[size_t(p * double(v.size() - 1))];
}

// Files of 4 kB (sparse) under the scratch folder, and their tracks.
void seed(const QDir& data)
{
    const QString folder = data.filePath("nhac_xuat");
    QDir().mkpath(folder);
    std::vector<TrackRef> tracks;
    tracks.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        TrackRef t = Track::make();
        t->filePath = folder + QStringLiteral("/bai_%1.mp3").arg(i);
        t->fileName = t->filePath.section('/', -1);
        if (!QFile::exists(t->filePath)) {
            QFile f(t->filePath);
            if (f.open(QIODevice::WriteOnly))
                f.resize(4096);
        }
        t->setName(QStringLiteral("Bài số %1").arg(i));
        t->dur = 180 + i % 120;
        t->analyzed = true;
        t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
        tracks.push_back(t);
    }
    LibraryStore::open(data.filePath("kho_nhac.db"))->insert(tracks);
}

void BM_ExportView(benchmark::State& state)
{
    widgettest::app();
    qputenv("QUORLA_DATA", musiclib_test::dataFolder().toUtf8()); // never the user's own library
    const QDir data(musiclib_test::dataFolder());
    QFile::remove(data.filePath("kho_nhac.db"));
    seed(data);

    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    std::unique_ptr<AppModel> m = AppModel::create(o);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    m->lib->stopAnalysis();
    m->refreshView(true);
    if (m->view().size() != size_t(kTracks)) {
        state.SkipWithError("the shown list is not the library");
        return;
    }

    std::vector<double> open, openDone, revision, revisionDone, turns;
    // Until the check has ended, timing every turn of the event loop: the
    // entries are read a slice per turn.
    auto settle = [&](quorla::ExportView& v) {
        while (v.checking()) {
            const auto t0 = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            turns.push_back(msSince(t0));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    // The first dialog of the process also loads the fonts: timed apart.
    double first = 0;
    {
        const auto t0 = Clock::now();
        auto v = std::make_unique<quorla::ExportView>(*m, false);
        first = msSince(t0);
        settle(*v);
    }
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            auto t0 = Clock::now();
            auto v = std::make_unique<quorla::ExportView>(*m, false);
            open.push_back(msSince(t0));
            settle(*v);
            openDone.push_back(msSince(t0));

            t0 = Clock::now();
            m->bump();
            revision.push_back(msSince(t0));
            settle(*v);
            revisionDone.push_back(msSince(t0));
            if (!v->lastCheck() || v->lastCheck()->distinctPaths != kTracks) {
                state.SkipWithError("the check did not see every file");
                return;
            }
        }
    }
    const quorla::ScanInput in = quorla::gather(quorla::sourceOf(m->view()));
    std::vector<double> inPlace;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(quorla::scanFiles(in));
        inPlace.push_back(msSince(t0));
    }

    auto line = [&](const char* what, const std::vector<double>& ms, const char* budget) {
        state.counters[std::string(what) + "_median_ms"] = percentile(ms, 0.5);
        std::printf("export dialog, %d local files, %s: median %.2f ms, worst %.2f ms%s\n", kTracks, what,
                    percentile(ms, 0.5), percentile(ms, 1.0), budget);
    };
    std::printf("export dialog, first opening in the process (fonts loaded): %.2f ms\n", first);
    line("opening, window held", open, " (budget 8 ms)");
    line("opening, until the numbers show", openDone, "");
    line("one revision, window held", revision, " (budget 8 ms)");
    line("one revision, until the numbers show", revisionDone, "");
    line("one turn of the event loop meanwhile", turns, " (budget 8 ms)");
    line("the same check in place on the main thread", inPlace, "");
    std::printf("window held at opening vs the check in place: %.3f\n",
                percentile(open, 0.5) / std::max(1e-9, percentile(inPlace, 0.5)));
    m.reset();
    // 100,000 files: not left behind in the scratch folder.
    QDir(data.filePath("nhac_xuat")).removeRecursively();
}

BENCHMARK(BM_ExportView)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
