// One whole tick of the application model (controller poll, output check,
// meters, duck, toasts, signatures and tickers, and every 60th tick the flush
// and the session save) with 4 decks and 9 pads sounding over a 100,000-track
// library. The frame is 33 ms; the aim is well under 1 ms per tick.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "support/audio_fixtures.h"
#include "support/musiclib_loop.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kTracks = 100000;
constexpr int kDecks = 4;

void seed(const QString& db, const QStringList& realFiles)
{
    LibraryStoreRef store = LibraryStore::open(db);
    std::vector<TrackRef> tracks;
    tracks.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        auto t = std::make_shared<Track>();
        t->filePath = i < realFiles.size() ? realFiles[i] : QStringLiteral("/nhac/bai_%1.mp3").arg(i);
        t->fileName = t->filePath.section('/', -1);
        t->setName(QStringLiteral("Bài hát số %1 đêm trăng").arg(i));
        t->dur = 60;
        t->analyzed = true;
        t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
        if (i % 7 == 0)
            t->tags = {"g1"};
        tracks.push_back(t);
    }
    store->insert(tracks);
    store->setValue("nhom", R"([{"Key":"g1","Name":"Nhóm một","Color":"gold","Order":[]}])");
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

void BM_ModelTick(benchmark::State& state)
{
    qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder()));
    musiclib_test::app();
    const QDir data(musiclib_test::dataFolder());
    QStringList files;
    for (int i = 0; i < kDecks; ++i) {
        const QString f = data.filePath(QStringLiteral("deck%1.wav").arg(i));
        fixtures::writeTone(f.toStdString(), fixtures::Format::Wav, 48000, 2, 60.0, 220.0 * (i + 1), 0.1);
        files << f;
    }
    const QString fxFile = data.filePath("pad.wav");
    fixtures::writeTone(fxFile.toStdString(), fixtures::Format::Wav, 48000, 2, 30.0, 660, 0.1);
    seed(data.filePath("kho_nhac.db"), files);

    AppModel::Options o;
    o.offlineEngine = true; // rendered in real time by its own thread
    auto m = AppModel::create(o);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    m->lib->stopAnalysis();
    m->C->xfade = 600; // older decks keep fading for the whole run
    for (int i = 0; i < kDecks; ++i) {
        m->C->play(m->lib->tracks()[size_t(i)], false);
        for (int k = 0; k < 100 && m->C->players.back()->pos <= 0; ++k) { // sounding before the next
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
    m->showToast("Đang thử", ToastKind::normal, std::nullopt, {}, 1e9);
    for (int i = 0; i < 30; ++i) { // settle: the first view rebuild, decks loading
        m->tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::vector<double> us;
    std::vector<double> rebuildUs;
    std::vector<double> saveUs; // the ticks that also flush and save the session
    for (auto _ : state) {
        us.clear();
        for (int i = 0; i < 1800; ++i) {
            if (i % 300 == 150)
                m->needRender = true; // now and then the library view is rebuilt too
            const bool rebuild = m->needRender;
            const auto t0 = std::chrono::steady_clock::now();
            m->tick();
            const double d = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            (rebuild ? rebuildUs : us).push_back(d);
            if (!rebuild && m->tickCount % 60 == 0)
                saveUs.push_back(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int sounding = 0;
    for (const FxSlotRef& pad : m->C->fx)
        sounding += pad->voice != 0;
    state.counters["decks"] = double(m->C->players.size());
    state.counters["pads"] = sounding;
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["worst_us"] = percentile(us, 1.0);
    state.counters["save_tick_median_us"] = saveUs.empty() ? 0 : percentile(saveUs, 0.5);
    state.counters["rebuild_median_us"] = rebuildUs.empty() ? 0 : percentile(rebuildUs, 0.5);
    std::printf("model tick, %zu decks, %d pads, %zu tracks: median %.1f us, p99 %.1f us, worst %.1f us; "
                "the flush-and-save ticks: median %.1f us; with a library view rebuild: median %.1f us "
                "(frame: 33333 us)\n",
                m->C->players.size(), sounding, m->lib->tracks().size(), percentile(us, 0.5), percentile(us, 0.99),
                percentile(us, 1.0), saveUs.empty() ? 0.0 : percentile(saveUs, 0.5),
                rebuildUs.empty() ? 0.0 : percentile(rebuildUs, 0.5));
    engine_clip_release(clip); // the voices hold their own references
    m.reset();
}

BENCHMARK(BM_ModelTick)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
