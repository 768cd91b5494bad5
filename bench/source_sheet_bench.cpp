// The watched-source sheet over a source with 5,000 waiting files (a fake
// USB stick the model's watcher finds): building the sheet to its first
// painted frame, and one redraw of the model with its repaint. The aims are
// under 100 ms to build and under 8 ms a redraw.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/dialogs/SourceView.h"
#include "ui/shell/ThemeEnv.h"

#include "support/fake_sources.h"
#include "support/widget_app.h"

#include <QDir>
#include <QImage>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kFiles = 5000;

struct Source {
    sourcetest::FakeVolume vol;
    std::unique_ptr<AppModel> m;

    Source()
    {
        widgettest::app();
        qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder())); // never the user's own library
        const QDir data(musiclib_test::dataFolder());
        for (const char* f : {"kho_nhac.db", "kho_nhac.db-wal", "kho_nhac.db-shm", "tuy_chinh.json"})
            QFile::remove(data.filePath(QString::fromLatin1(f)));
        for (int i = 0; i < kFiles; ++i)
            vol.add(QStringLiteral("Tháng %1/Bài hát số %2 đêm trăng.mp3").arg(i / 500 + 1).arg(i));
        vol.plug();
        AppModel::Options o;
        o.offlineEngine = true;
        o.renderThread = false;
        o.watcher = vol.options();
        m = AppModel::create(o);
        m->src->start();
        if (!sourcetest::waitForSource(*m->src, vol.key(), kFiles))
            m.reset();
    }
};

Source& source()
{
    static Source s;
    return s;
}

struct OpenCard {
    std::unique_ptr<QWidget> card = std::make_unique<QWidget>();
    quorla::SourceView* view = nullptr;

    explicit OpenCard(AppModel& m)
    {
        auto* box = new QVBoxLayout(card.get());
        box->setContentsMargins(22, 18, 22, 18);
        view = static_cast<quorla::SourceView*>(makeSourceView(m, modal::Source{source().vol.key()}, 334, card.get()));
        box->addWidget(view);
        quorla::putTheme(card.get(), quorla::Theme::dark());
        card->resize(920, 560);
        card->show();
        paint();
    }
    // One frame of the card and everything in it, painted now.
    void paint() const
    {
        static QImage frame;
        if (frame.size() != card->size())
            frame = QImage(card->size(), QImage::Format_ARGB32_Premultiplied);
        card->render(&frame);
    }
};

void BM_BuildSheet(benchmark::State& state)
{
    if (!source().m) {
        state.SkipWithError("the fake source was never listed");
        return;
    }
    for (auto _ : state) {
        OpenCard open(*source().m);
        benchmark::DoNotOptimize(open.view->lines().data());
    }
    state.counters["files"] = kFiles;
    state.counters["budget_ms"] = 100;
}
BENCHMARK(BM_BuildSheet)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Redraw(benchmark::State& state)
{
    if (!source().m) {
        state.SkipWithError("the fake source was never listed");
        return;
    }
    AppModel& m = *source().m;
    OpenCard open(m);
    for (auto _ : state) {
        m.bump();
        open.paint();
    }
    state.counters["budget_ms"] = 8;
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
