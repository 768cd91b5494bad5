/*
 * Checks that page, selection, chip and tile layout stay valid while the list, the search and the
 * grid change. The tests seed numbered tracks before the model is made, and after a change to
 * tracks, search or chip they call refreshView before they look at the result. The counter rev
 * rises with a redraw, so two readings of it tell whether a call caused one.
 */
#include "app/AppModel.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class ViewTest : public ModelTest {
protected:
    AppModel& makeWith(int count)
    {
        std::vector<TrackRef> seed;
        for (int i = 0; i < count; ++i)
            seed.push_back(makeTrack(QStringLiteral("Bài %1").arg(i, 3, 10, QLatin1Char('0')),
                                     QStringLiteral("/nhac/%1.wav").arg(i)));
        seedLibrary(seed);
        return make();
    }
    void setPageSize(AppModel& m, int size)
    {
        m.setGrid(1, size);
        m.refreshView(false);
    }
};

TEST_F(ViewTest, PagesSelectionAndGrid)
{
    AppModel& m = makeWith(25);
    setPageSize(m, 10);
    m.turnPage(99);
    EXPECT_EQ(m.page(), 2) << "25 tracks, 10 a page: the last page is 2";
    const int rev = m.rev;
    m.turnPage(1);
    EXPECT_EQ(m.rev, rev) << "a turn that lands on the same page does not redraw";
    m.turnPage(-7);
    EXPECT_EQ(m.page(), 0);

    // moveSelection takes a distance, so 9 - sel() lands on row 9, the last of page 0; one step
    // more is row 10, on page 10 / 10 = 1.
    m.moveSelection(9 - m.sel());
    m.moveSelection(1);
    EXPECT_EQ(m.sel(), 10);
    EXPECT_EQ(m.page(), 1) << "the page follows the selection";
    m.moveSelection(100);
    EXPECT_EQ(m.sel(), 24);

    // The list shrinks from 25 to 6 while row 20 on page 2 is selected:
    // every track but 002 and 020 to 024 leaves the library.
    m.moveSelection(20 - m.sel());
    EXPECT_EQ(m.page(), 2);
    std::vector<TrackRef> leaving;
    for (const TrackRef& t : m.lib->tracks())
        if (t->name != QStringLiteral("Bài 002") && !t->name.startsWith(QStringLiteral("Bài 02")))
            leaving.push_back(t);
    m.lib->detach(leaving);
    m.refreshView(false);
    EXPECT_EQ(m.view().size(), 6u);
    // Row 20 is gone, so the selection falls back to the last row, 6 - 1 = 5, and the page to 5 /
    // 10 = 0.
    EXPECT_EQ(m.sel(), 5);
    EXPECT_EQ(m.page(), 0);

    m.setSearch("khong co");
    m.refreshView(false);
    EXPECT_TRUE(m.view().empty());
    m.moveSelection(1);
    EXPECT_EQ(m.sel(), 0);

    m.setGrid(0, 5);
    // 0 * 5 would make a page without rows; the size stops at 1.
    EXPECT_EQ(m.pageSize(), 1);
    // Lets a redraw still waiting from the setGrid calls above run now, or it could be taken for
    // the one counted below.
    QCoreApplication::processEvents();
    const int before = m.rev;
    m.setGrid(3, 4);
    EXPECT_EQ(m.pageSize(), 12);
    EXPECT_EQ(m.rev, before) << "the redraw waits for the next turn of the event loop";
    musiclib_test::runUntil([&] { return m.rev != before; }, 2000);
    EXPECT_EQ(m.rev, before + 1);
    m.setGrid(3, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.rev, before + 1) << "the same grid costs nothing";
}

TEST_F(ViewTest, ChipsFallBackAndStarredTilesAreFew)
{
    AppModel& m = makeWith(20);
    // None of these is a known key; "Fav" differs from the accepted "fav" only by its capital.
    for (const char* key : {"g1234abcd", "Fav", "tat ca"}) {
        m.libraryView().showChip(key);
        m.refreshView(false);
        EXPECT_EQ(m.chip(), "all") << key;
    }
    for (int i = 0; i < 18; ++i)
        m.lib->tracks()[size_t(i)]->fav = true;
    m.libraryView().showChip("fav");
    m.refreshView(false);
    EXPECT_TRUE(m.tileMode());
    m.setSearch(" \t ");
    m.refreshView(false);
    EXPECT_TRUE(m.tileMode()) << "blanks are no search";
    m.setSearch("bai");
    m.refreshView(false);
    EXPECT_FALSE(m.tileMode());
    // With the search cleared, only the count can end tile mode: 18 starred tracks still gave
    // tiles.
    m.setSearch(QString());
    m.lib->tracks()[18]->fav = true;
    m.refreshView(false);
    EXPECT_FALSE(m.tileMode()) << "19 starred tracks are rows";
}

TEST_F(ViewTest, ChoosingTheNextAgainClearsItWithoutAFlash)
{
    AppModel& m = makeWith(3);
    const TrackRef t = m.view()[1];
    m.selectTrack(t, 1);
    EXPECT_EQ(m.C->pick, t);
    EXPECT_EQ(m.nextFlash, 1);
    m.selectTrack(t, 1);
    EXPECT_EQ(m.C->pick, nullptr);
    EXPECT_EQ(m.nextFlash, 1);
}

} // namespace
