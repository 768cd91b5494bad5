// Library rows on a real model: what a row shows for each state of its track
// (one table), and the pointer gestures on the real widgets: click, double
// click, right click, hover, drag.
#include "ui/library/LibRow.h"

#include "app/KeyRouter.h"
#include "ui/drag/InAppDrag.h"
#include "ui/library/LibraryGrid.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/Buttons.h"

#include "support/audio_fixtures.h"
#include "support/library_view_fixture.h"
#include "support/ui_screens.h"

#include <QDrag>
#include <QMimeData>
#include <QTest>

#include <filesystem>

using namespace libviewtest;
using quorla::Theme;

namespace {

TEST(RowColors, PlayingBeatsPickBeatsSelected)
{
    struct Case {
        bool playing, pick, selected, hover, tile;
        QColor Theme::*fill;
        QColor Theme::*border;
    };
    const Case cases[] = {
        {true, true, true, true, false, &Theme::greenTint, &Theme::greenRow},
        {false, true, true, false, false, &Theme::amberTint, &Theme::amber},
        {false, false, true, true, true, &Theme::selBg, &Theme::selBorder},
        {false, false, false, true, true, &Theme::panel2, &Theme::line2},
        {false, false, false, true, false, &Theme::hoverBg, nullptr},
        {false, false, false, false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        RowState s;
        s.playing = c.playing;
        s.pick = c.pick;
        s.selected = c.selected;
        s.hover = c.hover;
        const RowColors got = rowColors(s, c.tile);
        EXPECT_EQ(got.fill, c.fill) << &c - cases;
        EXPECT_EQ(got.border, c.border) << &c - cases;
    }
}

TEST(RowTexts, NamesStatusAndLength)
{
    const std::pair<const char*, const char*> names[] = {
        {"Đêm nay - Remix", "Đêm nay"},
        {"Đêm nay -remix  ", "Đêm nay"},
        {"Đêm nay\u00a0-\u00a0REMIX", "Đêm nay"},
        {"Remix đêm nay", "Remix đêm nay"},
        {"Đêm nay - Remix 2", "Đêm nay - Remix 2"},
    };
    for (const auto& [in, out] : names)
        EXPECT_EQ(rowName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    Track t;
    EXPECT_EQ(rowDurationText(t), QString()); // not measured yet
    t.dur = 200;
    t.inP = 10.5;
    EXPECT_EQ(rowDurationText(t), QStringLiteral("03:10"));
    t.outP = 5;
    EXPECT_EQ(rowDurationText(t), QStringLiteral("00:00"));

    EXPECT_EQ(rowStatusText(t), QString());
    t.analyzing = true;
    EXPECT_EQ(rowStatusText(t), QStringLiteral("…"));
    t.missing = true;
    EXPECT_EQ(rowStatusText(t), QStringLiteral("… THIẾU FILE"));
    t.analyzing = false;
    EXPECT_EQ(rowStatusText(t), QStringLiteral("THIẾU FILE"));
}

struct Rows : LibraryViewTest {
    std::unique_ptr<LibraryGrid> grid;
    std::string dir;

    void TearDown() override
    {
        grid.reset();
        LibraryViewTest::TearDown();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    void showGrid(int w = 1000, int h = 400)
    {
        grid = std::make_unique<LibraryGrid>(*model);
        grid->resize(w, h);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        grid->refresh();
        parkPointer(grid.get());
    }
    LibRow* row(int i) const { return grid->rowFor(i); }
    // The row that shows the track.
    LibRow* rowOf(const TrackRef& t) const
    {
        for (LibRow* r : grid->shownRows())
            if (r->track() == t)
                return r;
        return nullptr;
    }
    int viewIndex(const TrackRef& t) const
    {
        for (size_t i = 0; i < model->view().size(); ++i)
            if (model->view()[i] == t)
                return int(i);
        return -1;
    }
    // The track at view position i is playable: a real file on disk.
    void playable(int i)
    {
        if (dir.empty())
            dir = fixtures::tempDir("librow");
        const std::string path = dir + "/t" + std::to_string(i) + ".wav";
        ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 48000, 2, 5.0));
        model->view()[size_t(i)]->filePath = QString::fromStdString(path);
    }
};

// What each row shows for its track's state; tracks by library order.
TEST_F(Rows, ShowTheirTracksState)
{
    makeLibrary(8, {{"g1", "Cưới", "pink"}, {"g2", "Khai mạc", "#4ea1ff"}, {"g3", "Tiệc", "teal"}},
                [](int i, Track& t) {
                    if (i == 1)
                        t.tags = {"g2", "gone", "g1", "g3"};
                    if (i == 2)
                        t.inP = 5; // edited
                    if (i == 3)
                        t.junk = true;
                });
    AppModel& m = *model;
    const std::vector<TrackRef>& v = tracks;
    m.C->setQueue({v[5], v[6], v[4]});
    v[3]->missing = true;
    v[7]->missing = true;
    onDeck(v[7]); // a playing missing track can still be stopped
    onDeck(v[0]);
    m.C->pick = v[0];
    m.moveSelection(viewIndex(v[2]) - m.sel());
    showGrid();
    auto select = [&](int i) {
        m.moveSelection(viewIndex(v[size_t(i)]) - m.sel());
        grid->refresh();
        return rowOf(v[size_t(i)]);
    };

    // playing and pick: coloured as playing, a progress line, the stop button
    LibRow* r0 = rowOf(v[0]);
    EXPECT_TRUE(r0->state().playing);
    EXPECT_TRUE(r0->state().pick);
    EXPECT_EQ(rowColors(r0->state(), false).fill, &Theme::greenTint);
    EXPECT_TRUE(r0->progress()->isVisible());
    EXPECT_TRUE(r0->playButton()->isVisible());
    EXPECT_EQ(r0->playButton()->toolTip(), libraryTexts::stopHelp);

    // three groups (and a key of no group): the first one and " +2"
    LibRow* r1 = rowOf(v[1]);
    EXPECT_EQ(r1->groupText(), QStringLiteral("Khai mạc +2"));
    const GroupBadge badge = groupBadge(RowContext::of(m), *v[1]);
    EXPECT_EQ(badge.help, QStringLiteral("Nhóm: Khai mạc, Cưới, Tiệc"));
    EXPECT_EQ(badge.color, QStringLiteral("#4ea1ff"));
    EXPECT_EQ(rowOf(v[4])->groupText(), QString());

    // selected and edited: the scissors mark and the action buttons; a row
    // that is not lit shows none of them, but its star
    LibRow* r2 = rowOf(v[2]);
    EXPECT_TRUE(r2->state().selected);
    EXPECT_FALSE(r2->scissorsRect().isNull());
    EXPECT_TRUE(r2->editButton()->isVisible());
    EXPECT_FALSE(r1->editButton()->isVisible());
    EXPECT_FALSE(r1->queueButton()->isVisible());
    EXPECT_FALSE(r1->playButton()->isVisible());
    EXPECT_TRUE(r1->starButton()->isVisible());
    EXPECT_TRUE(r1->scissorsRect().isNull());

    // machine-named: the rename button, always live
    EXPECT_TRUE(rowOf(v[3])->renameButton()->isVisible());
    EXPECT_FALSE(r1->renameButton()->isVisible());

    // missing: no play, with the missing help
    LibRow* r3 = select(3);
    EXPECT_FALSE(r3->playButton()->isEnabled());
    EXPECT_EQ(r3->playButton()->toolTip(), libraryTexts::missingHelp);

    // queued third: the "#3" mark, the queue button disabled with its place
    LibRow* r4 = select(4);
    EXPECT_EQ(r4->state().queuePlace, 2);
    EXPECT_TRUE(r4->queueButton()->isVisible());
    EXPECT_FALSE(r4->queueButton()->isEnabled());
    EXPECT_EQ(r4->queueButton()->toolTip(), QStringLiteral("Bài đã ở hàng chờ, thứ 3"));
    EXPECT_EQ(rowOf(v[5])->state().queuePlace, 0);

    // a playing missing track: the stop button is live
    EXPECT_TRUE(rowOf(v[7])->playButton()->isVisible());
    EXPECT_TRUE(rowOf(v[7])->playButton()->isEnabled());
    EXPECT_FALSE(rowOf(v[7])->editButton()->isVisible());

    // output lost: no play on rows that do not play, stop still on those that do
    m.C->setOutputLost(true);
    EXPECT_FALSE(select(6)->playButton()->isEnabled());
    EXPECT_TRUE(rowOf(v[0])->playButton()->isEnabled());
    m.C->setOutputLost(false);

    select(2);
    uitest::writeScreens(*grid, QStringLiteral("library-rows"), &Theme::panel);
}

TEST_F(Rows, ButtonsActOnTheirTrack)
{
    makeLibrary(4);
    AppModel& m = *model;
    std::vector<TrackRef> v = m.view().toVector();
    m.moveSelection(1 - m.sel());
    showGrid();
    QTest::mouseClick(row(1)->starButton(), Qt::LeftButton);
    EXPECT_TRUE(v[1]->fav);
    grid->refresh();
    QTest::mouseClick(row(1)->queueButton(), Qt::LeftButton);
    ASSERT_EQ(m.C->queue.size(), 1u);
    EXPECT_EQ(m.C->queue[0], v[1]);
    QTest::mouseClick(row(1)->editButton(), Qt::LeftButton);
    EXPECT_EQ(m.editItem(), v[1]);
}

TEST_F(Rows, ClickPicksDoubleClickPlaysAndLeavesTheSearch)
{
    makeLibrary(5);
    AppModel& m = *model;
    showGrid();
    const TrackRef t1 = m.view()[1];
    QTest::mouseClick(row(1), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(m.sel(), 1);
    EXPECT_EQ(m.C->pick, t1);
    QTest::mouseClick(row(1), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_FALSE(m.C->pick); // a second click takes the pick back

    m.setSearch(QStringLiteral("e"));
    grid->refresh();
    const TrackRef t = m.view()[2];
    playable(2);
    // Both clicks of the double click select and toggle the pick; it plays.
    QTest::mouseClick(row(2), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(m.C->pick, t);
    doubleClick(row(2), QPoint(200, 10));
    ASSERT_FALSE(m.C->players.empty());
    EXPECT_EQ(m.C->players.back()->item, t);
    EXPECT_FALSE(m.C->pick);
    EXPECT_EQ(m.search(), QString());
    EXPECT_EQ(m.C->history.size(), 1u);
}

TEST_F(Rows, HoverNamesTheTrackUntilItLeaves)
{
    makeLibrary(3);
    AppModel& m = *model;
    showGrid();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row(1), &enter);
    ASSERT_TRUE(m.hover);
    EXPECT_EQ(std::get<hover::Track>(*m.hover).track, m.view()[1]);
    EXPECT_TRUE(row(1)->editButton()->isVisible()); // lit by the hover
    // Onto the next row before the first one's exit arrives.
    QCoreApplication::sendEvent(row(2), &enter);
    QCoreApplication::sendEvent(row(1), &leave);
    EXPECT_EQ(std::get<hover::Track>(*m.hover).track, m.view()[2]);
    EXPECT_FALSE(row(1)->editButton()->isVisible());
    QCoreApplication::sendEvent(row(2), &leave);
    EXPECT_FALSE(m.hover);
}

TEST_F(Rows, RightClickOpensTheHoveredTracksMenuAndSelectsNothing)
{
    makeLibrary(3);
    AppModel& m = *model;
    showGrid();
    KeyRouter router(m);
    router.install();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row(2), &enter);
    // As the window system delivers it: to the window, where the router sees it.
    QTest::mouseClick(grid->windowHandle(), Qt::RightButton, {}, row(2)->mapTo(grid.get(), QPoint(150, 10)));
    ASSERT_TRUE(m.menu());
    EXPECT_EQ(m.sel(), 0);
    EXPECT_FALSE(m.C->pick);
}

TEST_F(Rows, DragCarriesTheTrackAndEndsTheHandOver)
{
    makeLibrary(3);
    AppModel& m = *model;
    showGrid();
    const TrackRef t = m.view()[1];
    TrackRef during;
    QString text;
    int drags = 0;
    const dnd::DragRunner before = dnd::setDragRunner([&](QDrag& drag) {
        ++drags;
        during = m.dragTrack;
        text = drag.mimeData()->text();
        return Qt::IgnoreAction; // let go outside the window
    });
    QTest::mousePress(row(1), Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(row(1), QPoint(100 + QApplication::startDragDistance() / 2, 10));
    EXPECT_EQ(drags, 0); // not yet
    QTest::mouseMove(row(1), QPoint(100 + 2 * QApplication::startDragDistance(), 10));
    QTest::mouseRelease(row(1), Qt::LeftButton, {}, QPoint(120, 10));
    dnd::setDragRunner(before);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(during, t);
    EXPECT_EQ(text, QStringLiteral("quorlist:track:%1").arg(t->id));
    EXPECT_FALSE(m.dragTrack); // nothing is left for a later drop
    EXPECT_FALSE(m.C->pick);   // a drag is no click
}

TEST_F(Rows, TilesAndColumns)
{
    makeLibrary(12, {{"g1", "Cưới", "pink"}}, [](int i, Track& t) {
        t.fav = i < 5;
        if (i % 3 == 0)
            t.tags = {"g1"};
    });
    AppModel& m = *model;
    m.libraryView().showChip(QStringLiteral("fav"));
    m.refreshView(true);
    ASSERT_TRUE(m.tileMode());
    onDeck(m.view()[1]);
    showGrid(900, 300);
    EXPECT_EQ(grid->geometryNow().columns, 3);
    EXPECT_TRUE(row(0)->isTile());
    EXPECT_FALSE(row(0)->starButton()->isVisible());
    EXPECT_EQ(row(1)->geometry().topLeft(), QPoint(307, 2));
    uitest::writeScreens(*grid, QStringLiteral("library-tiles"), &Theme::panel);

    for (int w : {600, 1000, 1500}) {
        m.libraryView().showChip(QStringLiteral("all"));
        m.refreshView(true);
        grid->resize(w, 300);
        grid->refresh();
        uitest::writeScreens(*grid, QStringLiteral("library-list-%1").arg(w), &Theme::panel);
    }
    EXPECT_EQ(grid->geometryNow().columns, 3);
    // Eight rows fit a column: the ninth track heads the second.
    EXPECT_EQ(grid->geometryNow().rows, 8);
    EXPECT_EQ(row(8)->geometry().top(), 2);
    EXPECT_EQ(row(8)->geometry().left(), 507);
}

} // namespace
