// The group editor over a 100,000-track library whose group holds 5,000
// tracks: opening the editor to its first painted frame, one keystroke in the
// left search to the repainted pane, and one drag move over the right pane
// with its repaint. Frames are 16 ms; the aims are under 50 ms to open, under
// 8 ms a keystroke and under 0.5 ms a drag move.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/drag/InAppDrag.h"
#include "ui/groups/GroupEditorPanes.h"
#include "ui/groups/GroupEditorView.h"
#include "ui/groups/GroupRowList.h"
#include "ui/shell/QField.h"
#include "ui/shell/ThemeEnv.h"

#include "support/widget_app.h"

#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kTracks = 100000;
// Must divide kTracks exactly: 100,000 / 5,000 = 20, so every 20th track is a member (0, 20, ...
// 99,980), which gives 5,000.
constexpr int kMembers = 5000;

// Built on the first call and shared by the three benchmarks; callers borrow the pointer. The
// order inside matters: the application and QUORLA_DATA come first, then the database is seeded,
// and only then is the model created over it.
AppModel* model()
{
    static std::unique_ptr<AppModel> m = [] {
        widgettest::app();
        qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder())); // never the user's own library
        const QDir data(musiclib_test::dataFolder());
        // Rows left from an earlier run would add to the 100,000, and SQLite's -wal and -shm files
        // belong to the database they were written for, so they go with it.
        for (const char* f : {"kho_nhac.db", "kho_nhac.db-wal", "kho_nhac.db-shm", "tuy_chinh.json"})
            QFile::remove(data.filePath(QString::fromLatin1(f)));
        {
            // This handle lives only inside the block, so it is given up before AppModel::create
            // below.
            LibraryStoreRef store = LibraryStore::open(data.filePath("kho_nhac.db"));
            std::vector<TrackRef> tracks;
            tracks.reserve(kTracks);
            QJsonArray order;
            for (int i = 0; i < kTracks; ++i) {
                auto t = std::make_shared<Track>();
                t->filePath = QStringLiteral("/nhac/bai_%1.mp3").arg(i);
                t->fileName = t->filePath.section('/', -1);
                t->setName(QStringLiteral("Bài hát số %1 đêm trăng").arg(i));
                t->dur = 180 + i % 120;
                t->analyzed = true;
                // The index as 40 hex digits padded with zeros, so no two tracks share a hash:
                // track 255 gets 38 zeros and then FF.
                t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
                if (i % (kTracks / kMembers) == 0)
                    t->tags = {"g1"};
                tracks.push_back(t);
            }
            // Comes before the order is built, because the loop below reads the id of each stored
            // track. That order runs backwards, from track 99,980 down to track 0.
            store->insert(tracks);
            // The group in an order of its own, as the operator left it.
            for (int i = kTracks - 1; i >= 0; --i)
                if (i % (kTracks / kMembers) == 0)
                    order.append(qint64(tracks[size_t(i)]->id));
            const QJsonObject group{{"Key", "g1"}, {"Name", "Liên khúc"}, {"Color", "#12a150"}, {"Order", order}};
            store->setValue("nhom", QString::fromUtf8(QJsonDocument(QJsonArray{group}).toJson()));
        }
        AppModel::Options o;
        o.offlineEngine = true;
        o.renderThread = false;
        auto made = AppModel::create(o);
        made->lib->stopAnalysis();
        made->openModal(modal::GroupEditor{QStringLiteral("g1")}, modalWidth::groupEditor);
        return made;
    }();
    return m.get();
}

// Members are initialised in the order declared: model() has to create the QApplication before the
// first QWidget exists. The view is a child of the card, which deletes it.
struct OpenCard {
    AppModel* m = model(); // the application first
    std::unique_ptr<QWidget> card = std::make_unique<QWidget>();
    GroupEditorView* view = nullptr;

    OpenCard()
    {
        auto* box = new QVBoxLayout(card.get());
        box->setContentsMargins(22, 18, 22, 18);
        // The cast is unchecked and relies on the factory returning a GroupEditorView.
        view = static_cast<GroupEditorView*>(
            makeGroupEditorView(*m, modal::GroupEditor{QStringLiteral("g1")}, 420, card.get()));
        box->addWidget(view);
        quorla::putTheme(card.get(), quorla::Theme::dark());
        card->resize(1000, 760);
        card->show();
        // Paints at once instead of waiting for the event loop, so constructing an OpenCard covers
        // everything up to a full frame.
        paint(card.get());
    }

    // Draws what changed since the last frame, as the window's next frame
    // would.
    void frame() const { QCoreApplication::sendPostedEvents(card.get(), QEvent::UpdateRequest); }

    // One frame of the widget and everything in it, painted now.
    static void paint(QWidget* w)
    {
        // Kept between calls and reallocated only when the size changes, so repeated openings at
        // 1000 × 760 don't pay for a new image.
        static QImage frame;
        if (frame.size() != w->size())
            frame = QImage(w->size(), QImage::Format_ARGB32_Premultiplied);
        w->render(&frame);
    }
};

// Counts the paints a widget receives.
struct PaintCount : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        n += e->type() == QEvent::Paint;
        // False passes the event on: the widget still paints, it is merely counted.
        return false;
    }
};

void BM_OpenEditor(benchmark::State& state)
{
    // Seeds the library before timing starts. Each iteration then covers building, painting and
    // also destroying the card.
    model();
    for (auto _ : state) {
        OpenCard open;
        benchmark::DoNotOptimize(open.view->panes());
    }
    state.counters["budget_ms"] = 50;
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LeftSearchKeystroke(benchmark::State& state)
{
    OpenCard open;
    QLineEdit* field = open.view->panes()->leftField()->editor();
    GroupRowList* pane = open.view->panes()->leftPane();
    if (!QTest::qWaitForWindowExposed(open.card.get())) {
        state.SkipWithError("the window was never shown");
        return;
    }
    field->setText(QStringLiteral("dem trang 1"));
    // Flushes the repaint caused by setText before the counter is installed, so paints_per_key
    // starts from a settled pane.
    open.frame();
    PaintCount paints;
    pane->installEventFilter(&paints);
    bool grow = true;
    for (auto _ : state) {
        // Alternates between "dem trang 12" and "dem trang 1", so the text never grows. After the
        // 200 iterations the last key is a Backspace, and the rows counter belongs to the shorter
        // text.
        QTest::keyClick(field, grow ? Qt::Key_2 : Qt::Key_Backspace);
        grow = !grow;
        open.frame();
    }
    state.counters["budget_ms"] = 8;
    state.counters["rows"] = double(pane->rows().size());
    state.counters["paints_per_key"] = double(paints.n) / double(state.iterations());
}
BENCHMARK(BM_LeftSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

// The timed loop sits inside the drag runner: the press and move sent to the left pane at the end
// make the editor start a drag, which calls the runner.
void BM_DragMoveOverRight(benchmark::State& state)
{
    OpenCard open;
    GroupEditorPanes* panes = open.view->panes();
    GroupRowList* right = panes->rightPane();
    GroupRowList* left = panes->leftPane();
    state.counters["members"] = double(right->rows().size());
    state.counters["budget_ms"] = 0.5;
    // Starts from the middle of the group, row 2,500, so there are rows both above and below the
    // visible ones.
    right->scrollToRow(kMembers / 2);
    if (!QTest::qWaitForWindowExposed(open.card.get())) {
        state.SkipWithError("the window was never shown");
        return;
    }
    open.frame();
    PaintCount paints;
    right->installEventFilter(&paints);
    // The moves run inside a drag of the editor's own, as the platform
    // would deliver them.
    dnd::setDragRunner([&](QDrag& d) {
        const QPoint start(right->width() / 2, 5);
        QDragEnterEvent enter(start, Qt::MoveAction, d.mimeData(), Qt::LeftButton, {});
        // QApplication passes drag moves to the widget that accepted the enter, so this has to
        // precede the loop.
        QApplication::sendEvent(right, &enter);
        int y = 5;
        for (auto _ : state) {
            // Steps 7 px down and returns to 5 before coming within 5 px of the bottom. With a
            // height of 100, y runs 5, 12, ... 89, then 5 again, since 96 is past 95.
            y = y + 7 > right->height() - 5 ? 5 : y + 7;
            QDragMoveEvent move(QPoint(start.x(), y), Qt::MoveAction, d.mimeData(), Qt::LeftButton, {});
            QApplication::sendEvent(right, &move);
            open.frame();
        }
        state.counters["paints_per_move"] = double(paints.n) / double(state.iterations());
        // No drop is sent, and the drag ends as one that no target took.
        return Qt::IgnoreAction;
    });
    const QPoint at = left->rowOnWidget(0).center();
    QMouseEvent down(QEvent::MouseButtonPress, at, left->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(left, &down);
    // With the left button held, 40 px is well beyond Qt's default drag distance of 10 px, so one
    // move is enough to begin the drag.
    const QPoint away = at + QPoint(0, 40);
    QMouseEvent move(QEvent::MouseMove, away, left->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(left, &move);
    // The runner captures this function's locals by reference and must not outlive them.
    dnd::setDragRunner(nullptr);
}
BENCHMARK(BM_DragMoveOverRight)->Unit(benchmark::kMicrosecond)->Iterations(5000);

} // namespace

BENCHMARK_MAIN();
