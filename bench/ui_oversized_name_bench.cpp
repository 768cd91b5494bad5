// Packages whose one item is named "a" and a run of combining accents (one
// character however long): how long the main thread stalls while the whole
// window previews the package, imports it into a new queue, and starts again
// over the library it left. The stall is the longest gap between two turns of
// the event loop, caught by a timer that fires on every turn. Beside each
// figure: the same for an ordinary name, and the budget of 100 ms. The same
// for the preview of an M3U list with one 4 MB path line.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "model/DataDir.h"
#include "packages/Playlist.h"
#include "ui/window/MainView.h"

#include "support/audio_fixtures.h"
#include "support/musiclib_loop.h"
#include "support/widget_app.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

constexpr double kBudgetMs = 100;

// The longest time between two turns of the main thread's event loop, in ms
// of wall time and of the main thread's own CPU time.
struct Stall {
    double wall = 0, cpu = 0;
};

// Watches the main thread's event loop while it lives; the work of a
// synchronous call counts whole.
class StallProbe {
public:
    StallProbe()
    {
        clock_.start();
        lastCpu_ = threadCpuMs();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
        timer_.start(0);
    }
    void turn()
    {
        const double now = double(clock_.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs();
        worst_ = std::max(worst_, now - last_);
        worstCpu_ = std::max(worstCpu_, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
    }
    // The most CPU time the main thread spent between two turns: the wall
    // figure less the time a loaded machine gave to other threads.
    double worstCpu() const { return worstCpu_; }
    // Runs the loop until done() and then for settleMs more (the window
    // repaints after the model changed).
    Stall until(const std::function<bool()>& done, int settleMs = 300)
    {
        if (!musiclib_test::runUntil(done, 120000))
            std::abort();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settleMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        turn();
        return {worst_, worstCpu_};
    }

private:
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }

    QElapsedTimer clock_;
    QTimer timer_;
    double last_ = 0, worst_ = 0;
    double lastCpu_ = threadCpuMs(), worstCpu_ = 0;
};

struct Window {
    std::unique_ptr<AppModel> model;
    std::unique_ptr<quorla::MainView> view;
};

// A model over the data folder's library and its whole window, painted once.
Window start()
{
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    Window w;
    w.model = AppModel::create(o);
    if (!w.model)
        std::abort();
    w.model->lib->stopAnalysis();
    w.view = std::make_unique<quorla::MainView>(*w.model);
    w.view->resize(1366, 728);
    w.view->show();
    QImage img(w.view->size(), QImage::Format_ARGB32_Premultiplied);
    w.view->render(&img);
    return w;
}

struct Stalls {
    Stall preview, import, restart;
};

Stalls measure(const QString& folder, const QString& itemName)
{
    const QString tone = QDir(folder).filePath(QStringLiteral("a.wav"));
    if (!fixtures::writeTone(tone.toStdString(), fixtures::Format::Wav, 48000, 2, 2.0, 440, 0.2))
        std::abort();
    PackageContent c;
    c.name = QStringLiteral("Tên dài");
    PackageTrack t;
    t.filePath = tone;
    t.fileName = QStringLiteral("a.wav");
    t.name = itemName;
    t.quickHash = MusicLibrary::makePrep(tone).first.value_or(QString());
    t.dur = 2.0;
    c.tracks = {t};
    const QString package = QDir(folder).filePath(QStringLiteral("tên dài.quorlist"));
    Playlist::writePackageQuiet(package, c);

    const QString data = musiclib_test::dataFolder();
    QFile::remove(QDir(data).filePath(QStringLiteral("kho_nhac.db")));
    QDir(dataPath(kCopiedMusicFolderName)).removeRecursively();

    Stalls s;
    {
        Window w = start();
        AppModel& m = *w.model;
        {
            StallProbe probe;
            auto task = m.loadPlaylistForImport(package);
            s.preview = probe.until([&] { return task.done(); });
        }
        if (!m.modal() || !m.modal()->is<modal::Preview>())
            std::abort();
        const PlaylistRef pl = m.modal()->as<modal::Preview>()->playlist;
        {
            StallProbe probe;
            auto task = m.runImport(pl, QStringLiteral("queueNew"), true, false, false);
            s.import = probe.until([&] { return task.done(); });
        }
        if (m.lib->tracks().size() != 1)
            std::abort();
    }
    {
        StallProbe probe;
        Window again;
        QTimer::singleShot(0, [&] { again = start(); });
        s.restart = probe.until([&] { return again.model != nullptr; });
    }
    return s;
}

// The preview of an M3U list whose one line is a 4 MB path, beside the song
// line it also holds.
Stall listPreview(const QString& folder, qsizetype pathBytes)
{
    QByteArray text = "/" + QByteArray(pathBytes, 'a') + ".mp3\n";
    text += QFile::encodeName(QDir(folder).filePath(QStringLiteral("a.wav"))) + "\n";
    const QString list = QDir(folder).filePath(QStringLiteral("dài.m3u"));
    QFile f(list);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        std::abort();
    f.close();
    Window w = start();
    StallProbe probe;
    auto task = w.model->loadPlaylistForImport(list);
    return probe.until([&] { return task.done(); });
}

void BM_OversizedNameStalls(benchmark::State& state)
{
    widgettest::app();
    qputenv("QUORLA_DATA", musiclib_test::dataFolder().toUtf8()); // never the user's own library
    QTemporaryDir dir;
    const QString accents = QStringLiteral("a") + QString(5000000, QChar(0x0301));
    const QString fewer = QStringLiteral("a") + QString(60000, QChar(0x0301));
    Stalls huge, mid, plain;
    Stall longLine, shortLine;
    // One run first, so no figure carries the process's first window,
    // dialog and font costs.
    measure(dir.path(), QStringLiteral("Bài hát bình thường"));
    listPreview(dir.path(), 20);
    for (auto _ : state) {
        huge = measure(dir.path(), accents);
        mid = measure(dir.path(), fewer);
        plain = measure(dir.path(), QStringLiteral("Bài hát bình thường"));
        longLine = listPreview(dir.path(), 4 << 20);
        shortLine = listPreview(dir.path(), 20);
    }
    std::printf("M3U preview longest main-thread stall: a 4 MB path line %.1f ms (CPU %.1f ms), a short one %.1f ms "
                "(CPU %.1f ms) (budget %.0f ms)\n",
                longLine.wall, longLine.cpu, shortLine.wall, shortLine.cpu, kBudgetMs);
    state.counters["m3u_preview_ms"] = longLine.wall;
    const struct {
        const char* what;
        Stall Stalls::*field;
    } rows[] = {{"preview", &Stalls::preview}, {"import", &Stalls::import}, {"restart", &Stalls::restart}};
    for (const auto& r : rows) {
        const Stall a = huge.*r.field, b = mid.*r.field, c = plain.*r.field;
        std::printf("%-8s longest main-thread stall: 5,000,000 accents %.1f ms (CPU %.1f ms), 60,000 accents %.1f ms "
                    "(CPU %.1f ms), ordinary name %.1f ms (CPU %.1f ms) (budget %.0f ms)\n",
                    r.what, a.wall, a.cpu, b.wall, b.cpu, c.wall, c.cpu, kBudgetMs);
        state.counters[std::string(r.what) + "_ms"] = a.wall;
    }
}

BENCHMARK(BM_OversizedNameStalls)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
