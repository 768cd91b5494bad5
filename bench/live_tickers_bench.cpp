// Main-thread cost of what repaints on the 30 Hz tickers in the live panels
// this file's window holds: the level meters, the GO lock's caption and bar
// and the title bar's clock, with 4 decks and 9 pads sounding on an offline
// engine rendered in real time. Each tick runs the model's tick and then
// delivers the repaints it caused, as the event loop would. Budget: under
// 2 ms of main-thread time per tick (33.3 ms frame).
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/column/NextBar.h"
#include "support/audio_fixtures.h"
#include "support/widget_app.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <thread>

namespace {

constexpr int kDecks = 4;

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

// Counts the paint events of the widgets it watches.
class PaintTally : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

void deliverPaints()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_LiveTickers(benchmark::State& state)
{
    widgettest::app();
    // Never the user's own library: the data folder is fixed at its first use.
    qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder()));
    const QDir data(musiclib_test::dataFolder());
    std::vector<TrackRef> seeded;
    for (int i = 0; i < kDecks; ++i) {
        const QString f = data.filePath(QStringLiteral("deck%1.wav").arg(i));
        fixtures::writeTone(f.toStdString(), fixtures::Format::Wav, 48000, 2, 60.0, 220.0 * (i + 1), 0.3);
        auto t = std::make_shared<Track>();
        t->filePath = f;
        t->fileName = f.section('/', -1);
        t->setName(QStringLiteral("Bài %1").arg(i));
        t->dur = 60;
        t->analyzed = true;
        t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
        seeded.push_back(t);
    }
    LibraryStore::open(data.filePath("kho_nhac.db"))->insert(seeded);
    QFile::remove(data.filePath("tuy_chinh.json"));
    const QString fxFile = data.filePath("pad.wav");
    fixtures::writeTone(fxFile.toStdString(), fixtures::Format::Wav, 48000, 2, 30.0, 660, 0.1);

    AppModel::Options o;
    o.offlineEngine = true; // rendered in real time by its own thread
    auto m = AppModel::create(o);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    m->lib->stopAnalysis();

    // The panels this bench measures, in a window laid out as the main one.
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(makeTitleBar(*m, &window));
    auto* strip = new QHBoxLayout;
    strip->addStretch();
    strip->addWidget(makeLevelMeters(*m, &window));
    rows->addLayout(strip);
    auto* below = new QHBoxLayout;
    below->addStretch();
    below->addWidget(makeRightColumn(*m, &window));
    rows->addLayout(below, 1);
    window.resize(1366, 728);
    window.show();
    deliverPaints();

    m->C->xfade = 600; // older decks keep fading for the whole run
    for (const TrackRef& t : m->lib->tracks()) {
        m->C->play(t, false);
        for (int k = 0; k < 100 && m->C->players.back()->pos <= 0; ++k) {
            m->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    double clipDur = 0;
    engine_clip* clip = engine_clip_load(m->engine->h, fxFile.toUtf8().constData(), &clipDur, 600);
    for (const FxSlotRef& pad : m->C->fx) {
        pad->filePath = fxFile;
        pad->dur = clipDur;
        pad->voice = engine_clip_play(m->engine->h, clip, -20);
    }
    m->C->setQueue(m->lib->tracks());
    for (int i = 0; i < 30; ++i) { // settle
        m->tick();
        deliverPaints();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    PaintTally titlePaints, boxPaints, windowPaints;
    window.findChild<NextBar*>()->installEventFilter(&boxPaints);
    rows->itemAt(0)->widget()->installEventFilter(&titlePaints);
    window.installEventFilter(&windowPaints);
    int meterPaints = 0, goBumps = 0, clockBumps = 0, padBumps = 0;
    QObject::connect(&m->tkFx, &Ticker::changed, [&] { ++padBumps; });
    QObject::connect(&m->tkGo, &Ticker::changed, [&] { ++goBumps; });
    QObject::connect(&m->tkClock, &Ticker::changed, [&] { ++clockBumps; });
    QObject::connect(m.get(), &AppModel::metersUpdated, [&] { ++meterPaints; });

    std::vector<double> us;      // tick and repaints
    std::vector<double> paintUs; // the repaints alone
    std::vector<double> cpuUs;   // tick and repaints, this thread's CPU time: the machine is shared
    // The same split by what the tick moved: the clock, a pad's fill, the GO
    // lock alone, none of these.
    std::vector<double> clockCpuUs, padCpuUs, goCpuUs, restCpuUs;
    auto threadCpuUs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
    };
    for (auto _ : state) {
        us.clear();
        paintUs.clear();
        cpuUs.clear();
        for (auto* v : {&clockCpuUs, &padCpuUs, &goCpuUs, &restCpuUs})
            v->clear();
        for (int i = 0; i < 300; ++i) {
            const int clockBefore = clockBumps, padBefore = padBumps, goBefore = goBumps;
            if (i % 30 == 0)
                m->C->holdGo(1000); // a GO lock every second
            const double c0 = threadCpuUs();
            const auto t0 = std::chrono::steady_clock::now();
            m->tick();
            const auto t1 = std::chrono::steady_clock::now();
            deliverPaints();
            const auto t2 = std::chrono::steady_clock::now();
            cpuUs.push_back(threadCpuUs() - c0);
            (clockBumps != clockBefore ? clockCpuUs
             : padBumps != padBefore   ? padCpuUs
             : goBumps != goBefore     ? goCpuUs
                                       : restCpuUs)
                .push_back(cpuUs.back());
            us.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
            paintUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
            std::this_thread::sleep_for(std::chrono::microseconds(33333)
                                        - std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - t0));
        }
    }
    auto msPerSecond = [](const std::vector<double>& v) {
        double total = 0;
        for (double u : v)
            total += u;
        return total / double(v.size()) * 30 / 1000;
    };
    const double perSecondMs = msPerSecond(us);
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["ms_per_s"] = perSecondMs;
    state.counters["paint_ms_per_s"] = msPerSecond(paintUs);
    std::printf("live tickers, %zu decks, 9 pads: tick with repaints median %.1f us, p99 %.1f us, worst %.1f us "
                "(budget: 2000 us per tick), %.2f ms of main-thread time per second; the repaints alone "
                "(meters, GO lock, clock) median %.1f us, p99 %.1f us, %.2f ms per second; in %zu ticks: "
                "%d meter feeds, %d GO-lock steps, %d clock changes; paint events: window %d, title bar %d, "
                "NEXT box %d\n",
                m->C->players.size(), percentile(us, 0.5), percentile(us, 0.99), percentile(us, 1.0), perSecondMs,
                percentile(paintUs, 0.5), percentile(paintUs, 0.99), msPerSecond(paintUs), us.size(), meterPaints,
                goBumps, clockBumps, windowPaints.count, titlePaints.count, boxPaints.count);
    state.counters["cpu_p99_us"] = percentile(cpuUs, 0.99);
    std::printf("live tickers, CPU time of the main thread per tick with repaints: median %.1f us, p99 %.1f us, "
                "worst %.1f us (budget: p99 2000 us)\n",
                percentile(cpuUs, 0.5), percentile(cpuUs, 0.99), percentile(cpuUs, 1.0));
    std::printf("live tickers, CPU time per tick by what it moved (ticks: median / worst us):");
    for (const auto& [name, v] : {std::pair{"clock", &clockCpuUs}, std::pair{"pads", &padCpuUs},
                                  std::pair{"GO lock alone", &goCpuUs}, std::pair{"none of these", &restCpuUs}})
        if (!v->empty())
            std::printf(" %s %zu: %.1f / %.1f;", name, v->size(), percentile(*v, 0.5), percentile(*v, 1.0));
    std::printf("\n");
    engine_clip_release(clip);
    window.close();
    m.reset();
}

BENCHMARK(BM_LiveTickers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
