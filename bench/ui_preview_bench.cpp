// The playlist preview open over a library of 100,000 tracks: one model
// revision while it shows a 40-line M3U list (lines without a quick hash are
// matched by file name, a scan of the library each) and a 40-track package.
// A revision comes with every toast, queue change and tick that changes the
// window, so its cost is the dialog's share of every redraw. Budget: 8 ms.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "packages/Playlist.h"
#include "ui/Panels.h"
#include "ui/shell/Theme.h"
#include "ui/shell/ThemeEnv.h"

#include "support/musiclib_loop.h"
#include "support/widget_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>

namespace {

constexpr int kTracks = 100000;
constexpr int kItems = 40;

void seed(const QString& db)
{
    LibraryStoreRef store = LibraryStore::open(db);
    std::vector<TrackRef> tracks;
    tracks.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        TrackRef t = Track::make();
        t->filePath = QStringLiteral("/nhac/Bài hát số %1.mp3").arg(i);
        t->fileName = t->filePath.section('/', -1);
        t->setName(QStringLiteral("Bài hát số %1").arg(i));
        t->dur = 180 + i % 120;
        t->analyzed = true;
        t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
        tracks.push_back(t);
    }
    store->insert(tracks);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[size_t(p * double(v.size() - 1))];
}

// Half the lines name library songs, half name songs this machine lacks.
PlaylistRef list(bool package)
{
    auto pl = std::make_shared<Playlist>();
    pl->name = package ? QStringLiteral("Gói") : QStringLiteral("M3U");
    pl->isPackage = package;
    for (int i = 0; i < kItems; ++i) {
        auto item = std::make_shared<PlaylistItem>();
        const int n = i % 2 ? i * 2000 : kTracks + i;
        item->name = QStringLiteral("Bài hát số %1").arg(n);
        item->file = item->name + QStringLiteral(".mp3");
        item->plain = !package;
        item->dur = 200;
        if (package) {
            item->hash = QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0')).toUpper();
            item->entry = QStringLiteral("music/%1.mp3").arg(i + 1, 6, 10, QLatin1Char('0'));
        }
        pl->items.append(item);
    }
    return pl;
}

// The dialog's opening (its first matching of the items against the library),
// in microseconds, then one sample per revision.
std::vector<double> revisions(AppModel& m, const PlaylistRef& pl, double* openUs)
{
    const auto open = std::chrono::steady_clock::now();
    std::unique_ptr<QWidget> view(
        makePreviewView(m, modal::Preview{pl, QStringLiteral("library"), true}, 300, nullptr));
    *openUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - open).count();
    quorla::putTheme(view.get(), quorla::Theme::dark());
    std::vector<double> us;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        m.bump();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        QCoreApplication::processEvents();
    }
    return us;
}

void BM_PreviewRevision(benchmark::State& state)
{
    widgettest::app();
    qputenv("QUORLA_DATA", musiclib_test::dataFolder().toUtf8()); // never the user's own library
    const QDir data(musiclib_test::dataFolder());
    QFile::remove(data.filePath("kho_nhac.db"));
    seed(data.filePath("kho_nhac.db"));
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    std::unique_ptr<AppModel> m = AppModel::create(o);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    m->lib->stopAnalysis();
    std::vector<double> m3u, pkg;
    double m3uOpen = 0, pkgOpen = 0;
    for (auto _ : state) {
        m3u = revisions(*m, list(false), &m3uOpen);
        pkg = revisions(*m, list(true), &pkgOpen);
    }
    for (const auto& [what, us, open] : {std::tuple{"M3U list", &m3u, m3uOpen}, std::tuple{"package", &pkg, pkgOpen}}) {
        state.counters[std::string(what) + "_median_us"] = percentile(*us, 0.5);
        std::printf("preview of a %d-line %s over %d tracks: opening %.0f us; one model revision: median %.0f us, "
                    "worst %.0f us (budget 8000 us)\n",
                    kItems, what, kTracks, open, percentile(*us, 0.5), percentile(*us, 1.0));
    }
}

BENCHMARK(BM_PreviewRevision)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
