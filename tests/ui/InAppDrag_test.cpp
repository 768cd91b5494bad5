// The rules every in-app drag shares: the marker it carries, the hand-over of
// the dragged track for exactly as long as the drag runs, and the collection
// of dropped files. A small drop target that follows the chip and queue rules
// stands in for them.
#include "ui/drag/DroppedFiles.h"
#include "ui/drag/InAppDrag.h"

#include "support/drag_events.h"
#include "support/model_fixture.h"
#include "support/widget_app.h"

#include <QDropEvent>
#include <QTest>
#include <QVBoxLayout>

using namespace modeltest;
using dragtest::Drag;
using dragtest::OwnDrags;

namespace {

// Takes what chips and the queue take, and remembers what it received.
class TrackTarget : public QWidget {
public:
    explicit TrackTarget(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
    {
        setAcceptDrops(true);
        setFixedSize(200, 100);
    }
    std::vector<TrackRef> received;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { accept(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { accept(e); }
    void dropEvent(QDropEvent* e) override
    {
        if (TrackRef t = dnd::takeDragTrack(m_, e->mimeData())) {
            received.push_back(t);
            e->acceptProposedAction();
        } else {
            e->ignore();
        }
    }

private:
    void accept(QDragMoveEvent* e)
    {
        if (dnd::canDropTrack(m_, e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    AppModel& m_;
};

struct InAppDragTest : ModelTest {
    std::unique_ptr<QWidget> window;
    TrackTarget* target = nullptr;
    QWidget* source = nullptr;
    TrackRef a, b;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        make();
        a = makeTrack(QStringLiteral("Bài A"), QStringLiteral("/nhac/a.mp3"));
        a->id = 7;
        b = makeTrack(QStringLiteral("Bài B"), QStringLiteral("/nhac/b.mp3"));
        b->id = 8;
        window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        source = new QWidget(window.get());
        source->setFixedSize(200, 40);
        target = new TrackTarget(*model, window.get());
        box->addWidget(source);
        box->addWidget(target);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        ModelTest::TearDown();
    }
    Qt::DropAction dragFrom(dnd::DragSource kind, const TrackRef& t)
    {
        return dnd::startRowDrag(*model, source, kind, t, QPixmap());
    }
    QPoint mid() const { return target->rect().center(); }
};

} // namespace

TEST_F(InAppDragTest, EachSourceCarriesItsMarker)
{
    const struct {
        dnd::DragSource kind;
        const char* text;
    } cases[] = {{dnd::DragSource::libraryRow, "quorlist:track:7"},
                 {dnd::DragSource::queueRow, "quorlist:queue:7"},
                 {dnd::DragSource::groupRow, "quorlist:group:7"}};
    for (const auto& c : cases) {
        QString carried;
        std::optional<dnd::DragSource> seen;
        OwnDrags run([&](const QMimeData* d) {
            carried = d->text();
            seen = dnd::ownDragSource(d);
            return Qt::IgnoreAction;
        });
        dragFrom(c.kind, a);
        EXPECT_EQ(carried, QString::fromLatin1(c.text));
        EXPECT_EQ(seen, c.kind);
    }
}

TEST_F(InAppDragTest, TheDraggedTrackIsHandedOverOnlyWhileTheDragRuns)
{
    // A library row dropped on the target: the track arrives once.
    {
        OwnDrags run([&](const QMimeData* d) {
            EXPECT_EQ(model->dragTrack, a);
            Drag drag(target, d);
            return drag.dropAt(target, mid()) ? Qt::MoveAction : Qt::IgnoreAction;
        });
        EXPECT_EQ(dragFrom(dnd::DragSource::libraryRow, a), Qt::MoveAction);
    }
    ASSERT_EQ(target->received, std::vector<TrackRef>{a});
    EXPECT_FALSE(model->dragTrack);

    // Cancelled with Esc, or dropped outside: nothing stays handed over.
    {
        OwnDrags run([](const QMimeData*) { return Qt::IgnoreAction; });
        dragFrom(dnd::DragSource::queueRow, b);
    }
    EXPECT_FALSE(model->dragTrack);

    // A word dragged in from another program afterwards moves nothing, even
    // when the hand-over was somehow left behind, and even when it copies our
    // marker.
    model->dragTrack = b;
    for (const QString& text : {QStringLiteral("xin chào"), QStringLiteral("quorlist:queue:8")}) {
        auto foreign = dragtest::textData(text);
        Drag drag(target, foreign.get());
        EXPECT_FALSE(drag.moveTo(target, mid())) << text.toStdString();
        EXPECT_FALSE(drag.dropAt(target, mid())) << text.toStdString();
    }
    EXPECT_EQ(target->received.size(), 1u);

    // While one of our drags runs, a different text is still not ours.
    {
        OwnDrags run([&](const QMimeData*) {
            auto foreign = dragtest::textData(QStringLiteral("quorlist:track:99"));
            EXPECT_FALSE(dnd::canDropTrack(*model, foreign.get()));
            return Qt::IgnoreAction;
        });
        dragFrom(dnd::DragSource::libraryRow, a);
    }
}

TEST_F(InAppDragTest, GroupEditorRowsAreRefusedByTrackTargets)
{
    model->dragTrack = a; // left over from elsewhere
    bool accepted = true;
    OwnDrags run([&](const QMimeData* d) {
        EXPECT_FALSE(model->dragTrack);
        Drag drag(target, d);
        accepted = drag.moveTo(target, mid());
        drag.dropAt(target, mid());
        return Qt::IgnoreAction;
    });
    dragFrom(dnd::DragSource::groupRow, b);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(target->received.empty());
}

TEST(DroppedFiles, CollectsLocalPathsOnceAndDropsTheRest)
{
    const struct {
        const char* what;
        QList<QUrl> urls;
        QStringList paths;
    } cases[] = {
        {"three files",
         {QUrl::fromLocalFile("/a/1.mp3"), QUrl::fromLocalFile("/a/2.wav"), QUrl::fromLocalFile("/a/Bài 3.flac")},
         {"/a/1.mp3", "/a/2.wav", "/a/Bài 3.flac"}},
        {"a web address and a broken URL among files",
         {QUrl("https://example.org/x.mp3"), QUrl::fromLocalFile("/a/1.mp3"), QUrl("file:"), QUrl("http://[::1"),
          QUrl::fromLocalFile("/a/2.mp3")},
         {"/a/1.mp3", "/a/2.mp3"}},
        {"nothing usable", {QUrl("https://example.org/")}, {}},
    };
    for (const auto& c : cases) {
        auto data = dragtest::fileData(c.urls);
        int calls = 0;
        QStringList got;
        dnd::loadDroppedFileURLs(data.get(), [&](const QStringList& p) {
            ++calls;
            got = p;
        });
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_EQ(got, c.paths) << c.what;
    }
    // A text snippet carries no files at all.
    auto text = dragtest::textData(QStringLiteral("/a/1.mp3"));
    EXPECT_FALSE(dnd::carriesFiles(text.get()));
    EXPECT_TRUE(dnd::droppedFilePaths(text.get()).isEmpty());
}
