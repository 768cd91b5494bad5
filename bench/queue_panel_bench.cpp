// The play-queue panel with 10,000 entries: what a model change costs (the
// rows read again and one frame painted) and what one drag move over the list
// costs (the insertion index and line). Budgets: rebuild and frame under
// 5 ms; a drag move under 0.5 ms.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/queue/QueueList.h"
#include "ui/shell/ThemeEnv.h"

#include "support/drag_events.h"
#include "support/musiclib_loop.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kEntries = 10000;

struct Rig {
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    QWidget* panel = nullptr;
    quorla::QueueList* list = nullptr;

    Rig()
    {
        AppModel::Options o;
        o.offlineEngine = true;
        o.renderThread = false;
        model = AppModel::create(o);
        std::vector<TrackRef> q;
        for (int i = 0; i < kEntries; ++i) {
            auto t = std::make_shared<Track>();
            t->id = i + 1;
            t->filePath = QStringLiteral("/nhac/bai_%1.mp3").arg(i);
            t->fileName = t->filePath.section('/', -1);
            t->setName(QStringLiteral("Bài hát số %1 đêm trăng").arg(i));
            t->dur = 180 + i % 60;
            q.push_back(t);
        }
        model->C->setQueue(q);
        model->C->setQueueCursor(q[kEntries / 2]);
        window = std::make_unique<QWidget>();
        window->resize(356, 600);
        auto* box = new QVBoxLayout(window.get());
        panel = makeQueuePanel(*model, window.get());
        box->addWidget(panel);
        quorla::putTheme(window.get(), quorla::Theme::dark());
        window->show();
        list = panel->findChild<quorla::QueueList*>();
        QApplication::processEvents();
    }
};

Rig& rig()
{
    static Rig r;
    return r;
}

void BM_RebuildAndFrame(benchmark::State& state)
{
    Rig& r = rig();
    QImage frame(r.panel->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        r.model->bump(); // every view rebuilds on the revision
        r.panel->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_RebuildAndFrame)->Unit(benchmark::kMillisecond);

void BM_DragMove(benchmark::State& state)
{
    Rig& r = rig();
    QWidget* vp = r.list->viewport();
    // The moves run inside a drag of ours, sent as the window system sends
    // them, with the list scrolled to its middle.
    r.list->verticalScrollBar()->setValue(r.list->verticalScrollBar()->maximum() / 2);
    dragtest::OwnDrags run([&](const QMimeData* d) {
        dragtest::Drag drag(vp, d);
        // Clear of the edges, where a move also scrolls.
        const int span = vp->height() - 60;
        int y = 0;
        for (auto _ : state) {
            drag.moveTo(vp, QPoint(100, 30 + y));
            benchmark::DoNotOptimize(r.list->insertionLine());
            y = (y + 7) % span;
        }
        if (!drag.accepted())
            state.SkipWithError("the list refused the drag");
        return Qt::IgnoreAction;
    });
    dnd::startRowDrag(*r.model, vp, dnd::DragSource::queueRow, r.model->C->queue[42], QPixmap());
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A scratch data folder, never the user's library.
    qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig().window.reset();
    rig().model.reset();
    return 0;
}
