// The play-queue panel on a model with an offline engine and a clock the test
// moves: its header, what each row shows for the queue's states, the row
// buttons clicked, rows dragged to another place and tracks dropped from the
// library, with drags delivered as the window system delivers them.
#include "ui/Panels.h"
#include "ui/drag/InAppDrag.h"
#include "ui/queue/QueueHeader.h"
#include "ui/queue/QueueList.h"
#include "ui/queue/QueueTexts.h"
#include "ui/queue/ThemedCheckBox.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"

#include "app/ModelTexts.h"
#include "support/audio_fixtures.h"
#include "support/drag_events.h"
#include "support/model_fixture.h"
#include "support/ui_screens.h"
#include "support/widget_app.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

using namespace modeltest;
using namespace queueview;
using dragtest::Drag;
using dragtest::OwnDrags;
using quorla::QueueHeader;
using quorla::QueueList;

namespace {

bool nearColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 && std::abs(a.blue() - b.blue()) <= 16;
}

const char* const kNames[] = {"Nhạc mở màn – Lên đèn", "Chào mừng quý vị đại biểu", "Trao giải Ba",
                              "Bước chân em về",       "Khúc hát sông quê",         "Đêm trăng Huế"};

struct QueuePanelTest : ModelTest {
    std::unique_ptr<QWidget> window;
    QWidget* panel = nullptr;
    QWidget* library = nullptr; // where library rows start their drags
    QueueList* list = nullptr;
    QueueHeader* header = nullptr;
    std::vector<TrackRef> t; // six 5 s tones, in the library
    std::string dir;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        dir = fixtures::tempDir("queuepanel");
        std::vector<TrackRef> seeded;
        for (int i = 0; i < 6; ++i) {
            const std::string path = dir + "/q" + std::to_string(i) + ".wav";
            ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 48000, 2, 5.0));
            seeded.push_back(makeTrack(QString::fromUtf8(kNames[i]), QString::fromStdString(path), 185 + 20 * i));
        }
        seedLibrary(seeded);
        make();
        for (const TrackRef& s : seeded)
            t.push_back(libraryTrack(s->id));

        window = std::make_unique<QWidget>();
        window->resize(356, 420);
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        library = new QWidget(window.get());
        library->setFixedHeight(20);
        panel = makeQueuePanel(*model, window.get());
        box->addWidget(library);
        box->addWidget(panel, 1);
        quorla::putTheme(window.get(), quorla::Theme::dark());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        list = panel->findChild<QueueList*>();
        header = panel->findChild<QueueHeader*>();
        ASSERT_TRUE(list && header);
    }
    void TearDown() override
    {
        window.reset();
        ModelTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    PlayerController& c() const { return *model->C; }
    QWidget* vp() const { return list->viewport(); }
    void queue(std::vector<TrackRef> tracks)
    {
        c().setQueue(std::move(tracks));
        model->bump();
    }
    QString nameHelpOf(int k) const { return list->helpAt(list->partsOf(k).name.center().toPoint()); }
    QString playHelpOf(int k) const { return list->helpAt(list->partsOf(k).playOrStop.center().toPoint()); }
    void click(int k, RowButton b)
    {
        const RowParts p = list->partsOf(k);
        const QRectF r = b == RowButton::playOrStop ? p.playOrStop
            : b == RowButton::up                    ? p.up
            : b == RowButton::down                  ? p.down
                                                    : p.remove;
        QTest::mouseClick(vp(), Qt::LeftButton, {}, r.center().toPoint());
    }
    // Presses on row k's number and moves far enough to start its drag.
    void dragRow(int k)
    {
        const QPoint at = list->partsOf(k).number.center().toPoint();
        QTest::mousePress(vp(), Qt::LeftButton, {}, at);
        QTest::mouseMove(vp(), at + QPoint(0, 30));
    }
    std::vector<TrackRef> order(std::initializer_list<int> idx) const
    {
        std::vector<TrackRef> v;
        for (int i : idx)
            v.push_back(t[size_t(i)]);
        return v;
    }
};

} // namespace

TEST_F(QueuePanelTest, HeaderCountsTheWholeQueueAndItsButtonsAct)
{
    EXPECT_EQ(header->countText()->text(), QStringLiteral("trống"));
    EXPECT_FALSE(header->clearButton()->isVisible());
    EXPECT_TRUE(list->rows().empty());

    // 185 s, 65 s (10 to its out point at 75) and 225 s, one of them played.
    t[1]->inP = 10;
    t[1]->outP = 75;
    queue(order({0, 1, 2}));
    c().setQueueCursor(t[0]);
    model->bump();
    EXPECT_EQ(header->countText()->text(), QStringLiteral("3 bài · 07:55"));
    EXPECT_TRUE(header->clearButton()->isVisible());

    QTest::mouseClick(header->clearButton(), Qt::LeftButton);
    ASSERT_TRUE(model->modal() && model->modal()->is<modal::Confirm>());
    model->closeModal();
    EXPECT_EQ(c().queue.size(), 3u) << "the clear only asks";

    QTest::mouseClick(header->optionsButton(), Qt::LeftButton);
    EXPECT_TRUE(model->modal() && model->modal()->is<modal::QueueOptions>());
    model->closeModal();

    ASSERT_TRUE(c().autoQueue);
    ASSERT_TRUE(header->autoPlayBox()->isChecked());
    QTest::mouseClick(header->autoPlayBox(), Qt::LeftButton);
    EXPECT_FALSE(c().autoQueue);
    EXPECT_FALSE(model->set->autoQueue);
    EXPECT_EQ(header->autoPlayBox()->focusPolicy(), Qt::NoFocus);
}

TEST_F(QueuePanelTest, RowsShowHeadPlayedPlayingAndMissing)
{
    struct Expect {
        int head;                // -1: no head
        std::vector<int> played; // dimmed positions
    };
    const struct {
        const char* what;
        std::function<void()> setUp;
        Expect expect;
    } cases[] = {
        {"fresh queue", [] {}, {0, {}}},
        {"a NEXT pick, even a queued one", [&] { c().pick = t[2]; }, {-1, {}}},
        {"cursor on position 2", [&] { c().setQueueCursor(t[2]); }, {3, {0, 1, 2}}},
        {"cursor last, queue looping",
         [&] {
             c().loopQueue = true;
             c().setQueueCursor(t[4]);
         },
         {0, {1, 2, 3, 4}}},
        {"a missing track is never the head",
         [&] {
             c().setQueueCursor(t[0]);
             t[1]->missing = true;
         },
         {2, {0}}},
    };
    for (const auto& cs : cases) {
        c().pick = nullptr;
        c().queueAt = nullptr;
        t[1]->missing = false;
        queue(order({0, 1, 2, 3, 4}));
        cs.setUp();
        model->bump();
        const auto& rows = list->rows();
        ASSERT_EQ(rows.size(), 5u) << cs.what;
        for (int k = 0; k < 5; ++k) {
            const bool played =
                std::find(cs.expect.played.begin(), cs.expect.played.end(), k) != cs.expect.played.end();
            EXPECT_EQ(rows[size_t(k)].isHead, k == cs.expect.head) << cs.what << " row " << k;
            EXPECT_EQ(rows[size_t(k)].played, played) << cs.what << " row " << k;
            if (!t[size_t(k)]->missing) {
                EXPECT_EQ(nameHelpOf(k).startsWith(queueTexts::playedPrefix), played) << cs.what << " row " << k;
            }
        }
    }
    // The missing row from the last case.
    EXPECT_EQ(nameHelpOf(1), QStringLiteral("THIẾU FILE: q1.wav"));
    EXPECT_EQ(playHelpOf(1), queueTexts::missingPlayHelp);
    EXPECT_FALSE(list->buttonEnabled(1, RowButton::playOrStop));
    // It carries the library's mark in its name's room, the others do not.
    {
        model->bump();
        const QImage shot = vp()->grab().toImage();
        const QColor mark = quorla::themeOf(vp()).amberText;
        auto markPixels = [&](int k) {
            const QRect r = list->partsOf(k).name.toAlignedRect();
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left() + r.width() / 2; x <= r.right(); ++x)
                    n += nearColour(shot.pixelColor(x, y), mark);
            return n;
        };
        EXPECT_GT(markPixels(1), 20);
        EXPECT_EQ(markPixels(0), 0);
    }

    // The edge arrows, and a lost output that leaves nothing playable.
    EXPECT_FALSE(list->buttonEnabled(0, RowButton::up));
    EXPECT_TRUE(list->buttonEnabled(0, RowButton::down));
    EXPECT_TRUE(list->buttonEnabled(4, RowButton::up));
    EXPECT_FALSE(list->buttonEnabled(4, RowButton::down));
    c().jackLost = true;
    EXPECT_FALSE(list->buttonEnabled(0, RowButton::playOrStop));
    c().jackLost = false;

    // Group names in the help, in the track's order, unknown keys skipped.
    GroupRef g1 = model->createGroup(QStringLiteral("Khai mạc"));
    GroupRef g2 = model->createGroup(QStringLiteral("Trao giải"));
    t[3]->tags = {g2->key, QStringLiteral("gone"), g1->key};
    EXPECT_EQ(nameHelpOf(3), QStringLiteral("Trao giải, Khai mạc"));
    EXPECT_EQ(nameHelpOf(4), QStringLiteral("Chưa có nhóm"));
}

TEST_F(QueuePanelTest, RowButtonsPlayStopMoveAndRemove)
{
    queue(order({0, 1, 2, 3}));

    // Play: the row turns into a stop button and is not dimmed.
    click(1, RowButton::playOrStop);
    ASSERT_TRUE(c().current());
    EXPECT_EQ(c().current()->item, t[1]);
    ASSERT_TRUE(list->rows()[1].playing);
    EXPECT_FALSE(list->rows()[1].played);
    EXPECT_EQ(playHelpOf(1), queueTexts::stopHelp);

    // Stopped at once after its start: refused with the warning.
    nowMs += 400;
    click(1, RowButton::playOrStop);
    ASSERT_TRUE(model->warnPop());
    EXPECT_EQ(model->warnPop()->text, modelTexts::stopRefused);
    EXPECT_TRUE(c().isPlaying(t[1]));
    nowMs += 1000;
    click(1, RowButton::playOrStop);
    EXPECT_FALSE(list->rows()[1].playing);

    // Up and down swap neighbours; the cursor follows its track.
    c().setQueueCursor(t[1]);
    click(1, RowButton::up);
    EXPECT_EQ(c().queue, order({1, 0, 2, 3}));
    EXPECT_EQ(c().queueCursorIndex(), 0);
    click(2, RowButton::down);
    EXPECT_EQ(c().queue, order({1, 0, 3, 2}));
    click(0, RowButton::up); // disabled at the top
    click(3, RowButton::down);
    EXPECT_EQ(c().queue, order({1, 0, 3, 2}));

    click(2, RowButton::remove);
    EXPECT_EQ(c().queue, order({1, 0, 2}));
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, QStringLiteral("Đã bỏ “Bước chân em về” khỏi hàng chờ"));
    EXPECT_EQ(list->rows().size(), 3u);
}

TEST_F(QueuePanelTest, DraggedRowsMoveAndLibraryTracksDropIn)
{
    queue(order({0, 1, 2, 3}));
    const double middleOfRow1 = rowTop(1) + kRowHeight / 2;
    struct Move {
        const char* what;
        int row;
        double y; // content y of the drop
        std::vector<TrackRef> after;
    } moves[] = {
        {"first row below every row", 0, rowTop(3) + kRowHeight + 1, order({1, 2, 3, 0})},
        {"onto the upper half of the row below", 0, middleOfRow1 - 3, order({1, 2, 3, 0})},
        {"last row to the top", 3, 0, order({0, 1, 2, 3})},
    };
    // The second move starts from the first's result: the row that is now
    // first goes onto row 1's upper half and stays.
    for (const Move& mv : moves) {
        std::optional<int> line;
        bool accepted = false;
        OwnDrags run([&](const QMimeData* d) {
            EXPECT_EQ(d->text(), QStringLiteral("quorlist:queue:%1").arg(c().queue[size_t(mv.row)]->id));
            Drag drag(vp(), d);
            drag.moveTo(vp(), QPoint(100, int(mv.y)));
            line = list->insertionLine();
            accepted = drag.dropAt(vp(), QPoint(100, int(mv.y)));
            return Qt::MoveAction;
        });
        dragRow(mv.row);
        QTest::mouseRelease(vp(), Qt::LeftButton);
        EXPECT_TRUE(accepted) << mv.what;
        EXPECT_TRUE(line.has_value()) << mv.what;
        EXPECT_EQ(c().queue, mv.after) << mv.what;
        EXPECT_FALSE(list->insertionLine()) << mv.what;
        EXPECT_FALSE(model->dragTrack) << mv.what;
    }

    // A library track goes in at the line, with the model's toast.
    {
        OwnDrags run([&](const QMimeData* d) {
            Drag drag(vp(), d);
            EXPECT_TRUE(drag.moveTo(vp(), QPoint(100, int(middleOfRow1) - 3)));
            EXPECT_EQ(drag.proposed(), Qt::MoveAction);
            EXPECT_EQ(list->insertionLine(), 1);
            drag.dropAt(vp(), QPoint(100, int(middleOfRow1) - 3));
            return Qt::CopyAction;
        });
        dnd::startRowDrag(*model, library, dnd::DragSource::libraryRow, t[5], QPixmap());
    }
    EXPECT_EQ(c().queue, order({0, 5, 1, 2, 3}));
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, QStringLiteral("Đã xếp “Đêm trăng Huế” vào hàng chờ, thứ 2"));
}

TEST_F(QueuePanelTest, OnlyARunningDragOfOursIsTaken)
{
    // Over an empty list the line sits at the top.
    {
        QRectF lineRect;
        OwnDrags run([&](const QMimeData* d) {
            Drag drag(vp(), d);
            drag.moveTo(vp(), QPoint(100, 40));
            EXPECT_EQ(list->insertionLine(), 0);
            lineRect = insertionLineRect(0, 0, vp()->width());
            drag.leave();
            EXPECT_FALSE(list->insertionLine());
            return Qt::IgnoreAction; // cancelled with Esc
        });
        dnd::startRowDrag(*model, library, dnd::DragSource::libraryRow, t[0], QPixmap());
        EXPECT_DOUBLE_EQ(lineRect.top(), 0.5);
    }
    // After the cancelled drag a word from a browser is refused: no line, no
    // track, even if a hand-over had been left behind.
    model->dragTrack = t[0];
    auto foreign = dragtest::textData(QStringLiteral("bài hát"));
    {
        Drag drag(vp(), foreign.get());
        EXPECT_FALSE(drag.moveTo(vp(), QPoint(100, 40)));
        EXPECT_FALSE(list->insertionLine());
        EXPECT_FALSE(drag.dropAt(vp(), QPoint(100, 40)));
    }
    EXPECT_TRUE(c().queue.empty());

    // A group-editor row is refused too.
    {
        bool accepted = true;
        OwnDrags run([&](const QMimeData* d) {
            Drag drag(vp(), d);
            accepted = drag.moveTo(vp(), QPoint(100, 40));
            return Qt::IgnoreAction;
        });
        dnd::startRowDrag(*model, library, dnd::DragSource::groupRow, t[1], QPixmap());
        EXPECT_FALSE(accepted);
    }
    EXPECT_TRUE(c().queue.empty());
}

TEST_F(QueuePanelTest, ScreensEmptyAndBusy)
{
    uitest::writeScreens(*panel, QStringLiteral("queue-panel-empty"));

    GroupRef g = model->createGroup(QStringLiteral("Khai mạc"));
    t[0]->tags = {g->key};
    t[2]->setName(QString(300, QChar(u'ạ')).prepend(QStringLiteral("Liên khúc rất dài ")));
    t[4]->missing = true;
    t[3]->outP = 100;
    queue(order({0, 1, 2, 3, 4, 5}));
    c().setQueueCursor(t[1]);
    click(1, RowButton::playOrStop); // playing; rows 0 played, 2 the head
    model->bump();
    ASSERT_TRUE(list->rows()[1].playing);
    ASSERT_TRUE(list->rows()[2].isHead);
    // A library track held over the list: the line before row 4.
    OwnDrags run([&](const QMimeData* d) {
        Drag drag(vp(), d);
        drag.moveTo(vp(), QPoint(100, int(rowTop(4) + 5)));
        uitest::writeScreens(*panel, QStringLiteral("queue-panel"));
        return Qt::IgnoreAction;
    });
    dnd::startRowDrag(*model, library, dnd::DragSource::libraryRow, t[5], QPixmap());
}

// The count and total time show whole in the right column, whatever the
// window's width (the column has one width); "Bỏ hết" gives way to them.
TEST_F(QueuePanelTest, TheCountAndTotalShowWhole)
{
    for (int n : {6, 12, 48}) {
        std::vector<TrackRef> q;
        for (int i = 0; i < n; ++i)
            q.push_back(t[size_t(i % 6)]);
        queue(q);
        window->resize(356, 420);
        QCoreApplication::processEvents();
        header->layout()->activate();
        const QString want = countText(c().queue);
        EXPECT_EQ(header->countText()->text(), want);
        EXPECT_GE(header->countText()->width(), header->countText()->sizeHint().width()) << want.toStdString();
        EXPECT_TRUE(header->clearButton()->isVisible());
        EXPECT_LE(header->clearButton()->geometry().right(), header->autoPlayBox()->geometry().left());
    }
    uitest::writeScreens(*panel, QStringLiteral("queue-header-count"));
}
