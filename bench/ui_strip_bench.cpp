// The now-playing strip's drawing cost on the main thread: the waveform
// canvas alone (1200 samples over 1000 px, as a wide window draws it), and
// the strip's ticker leaves (waveform, time block, hold fill) repainting at
// the tick's 30 Hz with 4 decks sounding. Budgets on a quiet machine: the
// canvas under 0.3 ms; the leaves under 1 ms of main-thread time per tick.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "library/Waveform.h"
#include "support/audio_fixtures.h"
#include "support/musiclib_loop.h"
#include "ui/Panels.h"
#include "ui/shell/Theme.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/strip/WaveCanvas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDecks = 4;

QApplication& app()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder())); // never the user's own library
    static int argc = 1;
    static char name[] = "ui_strip_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

std::vector<float> shapedWave()
{
    std::vector<float> pts(1200);
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = float(0.2 + 0.7 * std::abs(std::sin(double(i) * 0.05)));
    return pts;
}

void BM_WaveCanvas(benchmark::State& state)
{
    app();
    const std::vector<float> pts = shapedWave();
    quorla::WaveCanvas c;
    c.wave = quorla::WaveSamples(pts);
    c.dur = 240;
    c.inP = 4;
    c.outP = 230;
    c.fadeIn = 2;
    c.fadeOut = 8;
    c.pos = 96;
    c.ghost = 150;
    QImage img(1000, 58, QImage::Format_ARGB32_Premultiplied);
    const quorla::Theme& th = quorla::Theme::dark();
    for (auto _ : state) {
        QPainter p(&img);
        c.paint(p, QSizeF(1000, 58), th);
        p.end();
        benchmark::ClobberMemory();
    }
    // Beside the CPU column: at most 300 us on a loaded machine, aim 150 us.
    state.counters["budget_cpu_us"] = 300;
    state.counters["aim_cpu_us"] = 150;
}
BENCHMARK(BM_WaveCanvas)->Unit(benchmark::kMicrosecond);

// One tick's worth of the leaves' repaints: every deck moves, each of the
// three tickers fires, and the event loop paints what they asked for.
void BM_StripTickerLeaves(benchmark::State& state)
{
    app();
    const QDir data(musiclib_test::dataFolder());
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    double nowMs = 1000;
    o.clock = [&nowMs] { return nowMs; };
    auto m = AppModel::create(o);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    m->lib->stopAnalysis();
    const Waveform wave = Waveform::fromPoints(shapedWave());
    m->C->xfade = 600; // the older decks keep fading for the whole run
    for (int i = 0; i < kDecks; ++i) {
        const QString f = data.filePath(QStringLiteral("strip%1.wav").arg(i));
        fixtures::writeTone(f.toStdString(), fixtures::Format::Wav, 48000, 2, 2.0, 220.0 * (i + 1), 0.1);
        auto t = std::make_shared<Track>();
        t->filePath = f;
        t->fileName = f.section('/', -1);
        t->setName(QStringLiteral("Bài hát số %1 đêm trăng").arg(i));
        t->dur = 240;
        t->wave = wave;
        m->C->play(t, false);
    }
    auto window = std::make_unique<QWidget>();
    QWidget* strip = makeNowStrip(*m, window.get());
    quorla::putTheme(window.get(), quorla::Theme::dark());
    window->resize(1400, 72);
    strip->setGeometry(0, 0, 1400, 72);
    window->show();
    QCoreApplication::processEvents();
    m->panicHoldStart = nowMs; // the hold fill is drawn as well

    QElapsedTimer clock;
    double spentMs = 0;
    long ticks = 0;
    for (auto _ : state) {
        nowMs += 1000.0 / 30;
        for (const PlayerRef& d : m->C->players)
            d->pos += 1.0 / 30;
        if (nowMs - *m->panicHoldStart > 450)
            m->panicHoldStart = nowMs;
        clock.start();
        m->tkWave.advance();
        m->tkTime.advance();
        m->tkPanic.advance();
        QCoreApplication::processEvents();
        spentMs += double(clock.nsecsElapsed()) / 1e6;
        ++ticks;
    }
    if (ticks > 0) {
        state.counters["ms_per_tick"] = spentMs / double(ticks);
        state.counters["ms_per_second"] = spentMs / double(ticks) * 30;
    }
    window.reset();
    m->shutdown();
}
BENCHMARK(BM_StripTickerLeaves)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
