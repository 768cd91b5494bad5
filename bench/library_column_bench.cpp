// The library column over 100,000 tracks: a chip change, a keystroke in the
// search field and a page turn, each followed by the painted frame of the
// whole column (1366 × 640, offscreen). Budget: 8 ms from the input to the
// painted frame on a quiet machine. The library's own filtering is measured
// by search_bench.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "ui/library/LibraryPanel.h"
#include "ui/library/SearchField.h"
#include "ui/shell/Theme.h"
#include "ui/shell/ThemeEnv.h"

#include "support/musiclib_loop.h"
#include "support/widget_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int kTracks = 100000;

void seed(const QString& db)
{
    static const char* const words[] = {"Em",    "của", "ngày", "hôm",   "qua",  "Hà",  "Nội",  "mùa", "xuân",
                                        "Đường", "về",  "quê",  "hương", "tình", "yêu", "nắng", "Sài", "Gòn"};
    LibraryStoreRef store = LibraryStore::open(db);
    std::vector<TrackRef> tracks;
    tracks.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        TrackRef t = Track::make();
        t->filePath = QStringLiteral("/nhac/bai_%1.mp3").arg(i);
        t->fileName = t->filePath.section('/', -1);
        QStringList name;
        for (int k = 0; k < 4; ++k)
            name << QString::fromUtf8(words[(i * 7 + k * 5 + i / 13) % 18]);
        t->setName(name.join(' ') + QStringLiteral(" %1").arg(i));
        t->dur = 180 + i % 120;
        t->analyzed = true;
        t->fav = i % 11 == 0;
        t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
        if (i % 7 == 0)
            t->tags = {"g1"};
        tracks.push_back(t);
    }
    store->insert(tracks);
    store->setValue("nhom",
                    R"([{"Key":"g1","Name":"Cưới","Color":"pink","Order":[]},)"
                    R"({"Key":"g2","Name":"Khai mạc","Color":"gold","Order":[]}])");
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[size_t(p * double(v.size() - 1))];
}

struct Rig {
    std::unique_ptr<AppModel> m;
    std::unique_ptr<LibraryPanel> panel;
    QImage frame{1366, 640, QImage::Format_ARGB32_Premultiplied};

    // The whole column painted, as the window would after the input.
    void paint()
    {
        frame.fill(Qt::black);
        panel->render(&frame);
    }
    // Microseconds from the input to the painted frame, one sample per input.
    std::vector<double> time(int n, const std::function<void(int)>& input)
    {
        std::vector<double> us;
        for (int i = 0; i < n; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            input(i);
            paint();
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            QCoreApplication::processEvents(); // the grid's deferred redraw, outside the sample
        }
        return us;
    }
};

void report(benchmark::State& state, const char* what, const std::vector<double>& us)
{
    state.counters[std::string(what) + "_median_us"] = percentile(us, 0.5);
    state.counters[std::string(what) + "_p95_us"] = percentile(us, 0.95);
    std::printf("library column, %d tracks, %s to a painted frame: median %.0f us, p95 %.0f us, worst %.0f us "
                "(budget 8000 us)\n",
                kTracks, what, percentile(us, 0.5), percentile(us, 0.95), percentile(us, 1.0));
}

void BM_LibraryColumn(benchmark::State& state)
{
    widgettest::app();
    qputenv("QUORLA_DATA", musiclib_test::dataFolder().toUtf8()); // never the user's own library
    const QDir data(musiclib_test::dataFolder());
    QFile::remove(data.filePath("kho_nhac.db"));
    seed(data.filePath("kho_nhac.db"));

    Rig r;
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    r.m = AppModel::create(o);
    if (!r.m) {
        state.SkipWithError("no model");
        return;
    }
    r.m->lib->stopAnalysis();
    r.panel = std::make_unique<LibraryPanel>(*r.m);
    quorla::putTheme(r.panel.get(), quorla::Theme::dark());
    r.panel->resize(r.frame.size());
    r.panel->show();
    QCoreApplication::processEvents();
    r.paint();

    AppModel& m = *r.m;
    QLineEdit* field = r.panel->search()->editor();
    std::vector<double> chip, key, page;
    for (auto _ : state) {
        chip = r.time(40,
                      [&](int i) { m.libraryView().chooseChip(i % 2 ? QStringLiteral("all") : QStringLiteral("g1")); });
        // One letter typed, then taken back: the view is filtered each time.
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("ng"));
        key = r.time(40, [&](int i) {
            if (i % 2)
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("à"), Qt::NoModifier);
        });
        field->clear();
        page = r.time(40, [&](int i) { m.turnPage(i % 4 < 2 ? 1 : -1); });
    }
    // What the three share: the column's own redraw on a revision, and the
    // painting alone.
    const std::vector<double> redraw = r.time(40, [&](int) { m.bump(); });
    const std::vector<double> paint = r.time(40, [](int) {});
    m.setSearch(QStringLiteral("khong co bai nay"));
    const std::vector<double> emptyPaint = r.time(40, [](int) {});
    m.setSearch(QString());
    // A revision that changes nothing in the column: its refresh and any
    // repaint it asks for (the panel is shown, so the event loop paints).
    QCoreApplication::processEvents();
    std::vector<double> quiet;
    for (int i = 0; i < 40; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        m.bump();
        QCoreApplication::processEvents();
        quiet.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::vector<double> counts;
    for (int i = 0; i < 40; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(m.lib->chipCounts());
        counts.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    report(state, "chip change", chip);
    report(state, "search keystroke", key);
    report(state, "page turn", page);
    report(state, "redraw without change", redraw);
    report(state, "painting alone", paint);
    report(state, "painting an empty view", emptyPaint);
    state.counters["quiet revision_median_us"] = percentile(quiet, 0.5);
    std::printf("library column, %d tracks, a revision where nothing in the column changed, with the repaint it "
                "asks for: median %.0f us, p95 %.0f us (budget 1000 us)\n",
                kTracks, percentile(quiet, 0.5), percentile(quiet, 0.95));
    std::printf("of which the library's chip counts: median %.0f us\n", percentile(counts, 0.5));
    r.panel.reset();
    r.m.reset();
}

BENCHMARK(BM_LibraryColumn)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
