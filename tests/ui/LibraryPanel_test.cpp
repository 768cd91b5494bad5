// The library column on a real model: the search field's two-way link with
// the model, the page control, the import badge, the warning banner, the
// editor card, the empty views, long names and wrapped chips, and pictures
// of it in both themes.
#include "ui/library/LibraryPanel.h"

#include "ui/library/ChipBar.h"
#include "ui/library/LibRow.h"
#include "ui/library/LibraryGrid.h"
#include "ui/library/LibraryTexts.h"
#include "ui/library/SearchField.h"
#include "ui/library/TopBarButtons.h"
#include "ui/library/WarnBanner.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Fonts.h"

#include "support/library_view_fixture.h"
#include "support/ui_screens.h"
#include "support/watcher_files.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using namespace libviewtest;

namespace {

// Tests in this fixture build tracks with makeLibrary, put a panel on screen with showPanel, then
// change the model or send input to the widgets and check that the other side followed.
// makeLibrary must come first, because showPanel dereferences the model. Changes written straight
// into a track or the dialogs are followed by bump, which brings the panel up to date, and settle
// runs queued events before checks that depend on them. The panel is built on the model, so it is
// destroyed first, both in TearDown and when remake swaps the library.
struct Column : LibraryViewTest {
    std::unique_ptr<LibraryPanel> panel;

    void showPanel(int w = 1100, int h = 500)
    {
        panel = std::make_unique<LibraryPanel>(*model);
        panel->resize(w, h);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        // A widget reports focus only inside the active window, so the focus checks depend on this
        // activation.
        QApplication::setActiveWindow(panel.get());
        parkPointer(panel.get());
        settle();
    }
    // The grid's deferred redraw has run.
    static void settle()
    {
        // Handling one event can queue another, so a single pass could stop short of the redraw.
        // Three passes let such follow-ups run while keeping the wait bounded.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        panel.reset();
        LibraryViewTest::TearDown();
    }
    QLineEdit* field() const { return panel->search()->editor(); }
    // A fresh library of n tracks behind a fresh column.
    void remake(int n, int w, int h)
    {
        panel.reset();
        model.reset();
        // The stored data goes once the old model is gone and before makeLibrary builds the next
        // one, so nothing of the earlier library is carried over.
        modeltest::wipeData();
        makeLibrary(n);
        showPanel(w, h);
    }
};

TEST_F(Column, SearchFieldFollowsTheModelBothWays)
{
    makeLibrary(12);
    AppModel& m = *model;
    showPanel();
    // The window showing gives the field no focus: keys stay the router's.
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_FALSE(m.searchFocused());
    QStringList seen; // the model's search text at each redraw where it changed
    QString last = m.search();
    // A revision may come for other reasons than the search, so a text is recorded only when it
    // differs from the last one seen. The inner assignment updates last and appends it in one
    // step.
    const QMetaObject::Connection watch = QObject::connect(&m, &AppModel::revChanged, panel.get(), [&] {
        if (m.search() != last)
            seen << (last = m.search());
    });

    field()->setFocus();
    EXPECT_TRUE(m.searchFocused());
    typeText(field(), QStringLiteral("ngày"));
    // One entry per letter: the text reaches the model after every keystroke, not just once the
    // word is complete.
    EXPECT_EQ(seen, QStringList({"n", "ng", "ngà", "ngày"}));
    EXPECT_EQ(m.search(), QStringLiteral("ngày"));
    EXPECT_EQ(m.view().size(), 2u); // "Em của ngày hôm qua", "Ngày mai em đi"

    // A dialog opening takes the keys away from the field; the text stays.
    m.openModal(modal::Help{}, modalWidth::help);
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_EQ(field()->text(), QStringLiteral("ngày"));
    m.closeModal();
    // The dialog took the focus, so it is given back here; otherwise leaveSearch would have none
    // to take away.
    field()->setFocus();

    // The model clears the search and takes the focus: nothing is sent back.
    m.leaveSearch();
    settle();
    EXPECT_EQ(field()->text(), QString());
    EXPECT_EQ(m.search(), QString());
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_FALSE(m.searchFocused());

    // A focus request selects the whole text, also while the field has focus.
    m.setSearch(QStringLiteral("em"));
    m.requestSearchFocus();
    settle();
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->selectedText(), QStringLiteral("em"));
    // The field keeps its focus but loses its selection, so only the second request can account
    // for the whole text being selected again.
    field()->deselect();
    field()->setCursorPosition(1);
    m.requestSearchFocus();
    settle();
    EXPECT_EQ(field()->selectedText(), QStringLiteral("em"));
    // The lambda refers to local variables, while the panel it is tied to lives on until TearDown.
    // Disconnecting here keeps a later revision from reaching variables that are gone.
    QObject::disconnect(watch);
}

TEST_F(Column, TheSearchHintReadsWhole)
{
    makeLibrary(3);
    showPanel();
    // The hint's room in the 146 px field: after the icon, 4 px short of the edge.
    auto* search = panel->findChild<SearchField*>();
    ASSERT_NE(search, nullptr);
    // For a field 146 px wide this is 146 − 31 − 4 = 111 px.
    const double room = search->width() - 31 - 4;
    const double size = searchHintSize(room);
    // Shrinking the font could make any hint fit, so the size has a lower bound as well as the
    // width check below.
    EXPECT_GE(size, 12);
    EXPECT_LE(QFontMetricsF(quorla::uiFont(size)).horizontalAdvance(libraryTexts::searchPlaceholder), room);
    uitest::writeScreens(*search, QStringLiteral("search-hint"));
}

TEST_F(Column, PageControlShowsFromTwoPages)
{
    makeLibrary(3);
    showPanel(1100, 300);
    EXPECT_FALSE(panel->pageControl()->isVisible());
    // The menu button moves next to the import button.
    EXPECT_EQ(panel->menuButton()->geometry().right() + 1 + 6, panel->importButton()->x());

    remake(100, 1100, 300);
    // This reference is taken after remake, which replaces the model; one taken earlier would
    // dangle.
    AppModel& m = *model;
    PageControl* pc = panel->pageControl();
    ASSERT_TRUE(pc->isVisible());
    const int pages = libraryPageCount(100, m.pageSize());
    // Two clicks forward from the first page need at least three pages.
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pc->text(), QStringLiteral("1/%1").arg(pages));
    EXPECT_FALSE(pc->back()->isEnabled());
    QTest::mouseClick(pc->forward(), Qt::LeftButton);
    QTest::mouseClick(pc->forward(), Qt::LeftButton);
    // Pages count from 0 in the model and from 1 in the text, so page 2 reads as "3/…".
    EXPECT_EQ(m.page(), 2);
    EXPECT_EQ(pc->text(), QStringLiteral("3/%1").arg(pages));
    EXPECT_TRUE(pc->back()->isEnabled());
    // A turn far past the end stops on the last page and does not wrap round.
    m.turnPage(1000);
    EXPECT_EQ(m.page(), pages - 1);
    EXPECT_FALSE(pc->forward()->isEnabled());
    // The rows of that page are the view's last tracks.
    EXPECT_EQ(panel->grid()->shownRows().back()->track(), m.view().back());
    EXPECT_EQ(pageText(2, 12), QStringLiteral("3/12"));
    // No tracks still read as one page, not as "1/0".
    EXPECT_EQ(pageText(0, 0), QStringLiteral("1/1"));
}

TEST_F(Column, ImportButtonOpensTheDialogAndCountsChatFiles)
{
    makeLibrary(2);
    AppModel& m = *model;
    QTemporaryDir chat;
    SourceWatcher::Preferences prefs;
    // With no watched folders, the temporary chat folder is the only configured source of files.
    prefs.watchFolders = [] { return QStringList(); };
    prefs.chatFolder = [&] { return std::optional<QString>(chat.path()); };
    SourceWatcher::Options o;
    o.settleIntervalMs = 50;
    o.latencyMs = 20;
    m.src = SourceWatcher::create(prefs, o);
    m.src->start();
    showPanel();
    EXPECT_EQ(panel->importButton()->badge(), 0);
    const int bare = panel->importButton()->width();

    ASSERT_TRUE(watcher_test::writeFile(chat.path() + QStringLiteral("/a.mp3"), "tone"));
    // The watcher finds the file in its own time, so the test runs until the count arrives, for at
    // most 30 seconds.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.src->chatFileCount() == 1; }, 30000));
    m.bump();
    EXPECT_EQ(panel->importButton()->badge(), 1);
    EXPECT_GT(panel->importButton()->width(), bare);

    QTest::mouseClick(panel->importButton(), Qt::LeftButton);
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::ImportMain>());
    EXPECT_EQ(m.modal()->width, 920);
    // The preferences hold a reference to chat, which is destroyed when this test returns, while
    // the model keeps the watcher until later. Stopping it here ends its work while the folder
    // still exists.
    m.src->stop();
}

TEST_F(Column, WarningBannerWrapsAboveTheBottom)
{
    makeLibrary(20);
    AppModel& m = *model;
    showPanel(1400, 500);
    EXPECT_FALSE(panel->banner()->isVisible());
    m.dialogs().setWarn(QStringLiteral("Chưa có bài trước"), 4500);
    m.bump();
    // The short message gives the height of a single line, against which the wrapped one is
    // compared.
    const int oneLine = panel->banner()->height();
    m.dialogs().setWarn(QStringLiteral("Bài vừa bắt đầu phát nên chưa dừng. Muốn dừng thì bấm nút dừng lần nữa. ")
                            + QStringLiteral("Giữ nút nửa giây mới dừng tất cả, để bấm lệch trong tối không tắt nhạc"), 4500);
    m.bump();
    WarnBanner* b = panel->banner();
    ASSERT_TRUE(b->isVisible());
    EXPECT_LE(b->width(), WarnBanner::maxWidth);
    // QRect's bottom() is y + height − 1, so adding 1 gives the true lower edge: 484 in a panel
    // 500 px high.
    EXPECT_EQ(b->geometry().bottom() + 1, panel->height() - 16);
    EXPECT_GT(b->height(), oneLine + 10); // wrapped, never cut
    // Clicks pass through the banner to whatever lies under it.
    EXPECT_TRUE(b->testAttribute(Qt::WA_TransparentForMouseEvents));
    uitest::writeScreens(*panel, QStringLiteral("library-banner"));
    m.dialogs().clearWarn();
    m.bump();
    EXPECT_FALSE(b->isVisible());
}

TEST_F(Column, EditorCardComesAndGoesWithTheEditedTrack)
{
    makeLibrary(5);
    AppModel& m = *model;
    showPanel();
    EXPECT_FALSE(panel->editor());
    m.openEditor(m.view()[1]);
    ASSERT_TRUE(panel->editor());
    QWidget* first = panel->editor();
    // The grid stays live behind the card.
    QTest::mouseClick(panel->grid()->rowFor(3), Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(m.sel(), 3);
    // Selecting another row does not change which track is edited, so the same card must remain.
    EXPECT_EQ(panel->editor(), first);
    m.openEditor(m.view()[2]);
    EXPECT_NE(panel->editor(), first); // made again for another track
    m.closeEditor();
    EXPECT_FALSE(panel->editor());
}

TEST_F(Column, EmptyViewsSayWhy)
{
    makeLibrary(0);
    showPanel();
    EXPECT_EQ(panel->grid()->emptyText(), libraryTexts::libraryEmpty);
    // The page size follows from the layout, not from the tracks, so it holds for an empty library
    // too.
    EXPECT_EQ(model->pageSize(), model->libraryView().columns() * model->libraryView().rows());
    uitest::writeScreens(*panel, QStringLiteral("library-empty"));

    remake(6, 1100, 500);
    QTest::keyClicks(field(), QStringLiteral("xyz"));
    EXPECT_TRUE(model->view().empty());
    EXPECT_EQ(panel->grid()->emptyText(), libraryTexts::noMatch);
    uitest::writeScreens(*panel, QStringLiteral("library-nomatch"));
}

// Counts the paints of every row of the grid.
struct RowPaints : QObject {
    // An entry appears only when a widget is first painted, so the map's size is the number of
    // different rows painted.
    std::map<const QObject*, int> count;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count[o];
        // False lets the paint go on to the row; the filter only counts it.
        return false;
    }
};

TEST_F(Column, RowsRepaintOnlyWhenWhatTheyShowChanged)
{
    makeLibrary(12);
    showPanel();
    RowPaints paints;
    for (LibRow* row : panel->grid()->shownRows())
        row->installEventFilter(&paints);
    LibRow* row = panel->grid()->rowFor(2);
    ASSERT_TRUE(row);
    const TrackRef t = row->track();

    model->bump();
    settle();
    EXPECT_TRUE(paints.count.empty()) << "a revision that changed nothing repaints no row";

    // Each change of what the row shows repaints that row, and only it.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"star", [&] { t->fav = !t->fav; }},
        {"name", [&] { t->setName(QStringLiteral("Tên mới")); }},
        {"missing file", [&] { t->missing = true; }},
        {"selection", [&] { model->moveSelection(2 - model->sel()); }},
    };
    for (const auto& [what, change] : changes) {
        // Cleared before each change, so paints caused by the previous one are not counted.
        paints.count.clear();
        change();
        model->bump();
        settle();
        EXPECT_GE(paints.count[row], 1) << what;
        // A moved selection repaints two rows, the one that loses it and the one that gains it.
        EXPECT_EQ(paints.count.size(), what == std::string("selection") ? 2u : 1u) << what;
    }
}

TEST_F(Column, LongNamesAndManyGroups)
{
    std::vector<GroupSeed> gs;
    for (int i = 0; i < 12; ++i)
        gs.push_back({QStringLiteral("g%1").arg(i, 8, 16, QLatin1Char('0')),
                      QStringLiteral("Nhóm nhạc đám cưới buổi tối số %1").arg(i + 1), QStringLiteral("gold")});
    makeLibrary(30, gs, [](int i, Track& t) {
        if (i == 0)
            t.setName(QString(300, QChar(u'ạ')));
        // The key must have the same form as in the seeds above, eight hex digits padded with
        // zeros. For i = 23, 23 % 12 = 11 gives "g0000000b", the last group.
        t.tags = {QStringLiteral("g%1").arg(i % 12, 8, 16, QLatin1Char('0'))};
    });
    showPanel(1400, 600);
    EXPECT_GT(panel->chipBar()->height(), 3 * 28); // wrapped onto several lines
    // The grid starts where the top bar ends, so wrapped chips push it down and are not covered by
    // it.
    EXPECT_EQ(panel->grid()->y(), panel->topBarHeight());
    EXPECT_GT(panel->topBarHeight(), 37);
    LibRow* longRow = panel->grid()->rowFor(0);
    ASSERT_TRUE(longRow);
    // A name of 300 letters must not make its row taller; the row fills its slot but for 1 px.
    EXPECT_EQ(longRow->height(), panel->grid()->geometryNow().rowHeight - 1);
    uitest::writeScreens(*panel, QStringLiteral("library-many-groups"));
}

TEST_F(Column, Pictures)
{
    makeLibrary(40, {{"g1", "Cưới", "pink"}, {"g2", "Khai mạc", "#4ea1ff"}, {"g3", "Tiệc tối", "teal"}},
                [](int i, Track& t) {
                    if (i % 3 == 0)
                        t.tags = {"g1"};
                    // Some tracks pass both tests, such as i = 6 and i = 21. This later assignment
                    // replaces the first, so they end up in g2 and g3 but not g1.
                    if (i % 5 == 1)
                        t.tags = {"g2", "g3"};
                    t.fav = i % 4 == 0;
                    if (i == 4)
                        t.fadeIn = 2;
                    if (i == 6)
                        t.junk = true;
                });
    AppModel& m = *model;
    m.C->setQueue({m.view()[3], m.view()[8]});
    m.view()[5]->missing = true;
    onDeck(m.view()[2], 90);
    m.C->pick = m.view()[7];
    m.moveSelection(9 - m.sel());
    showPanel(1400, 600);
    uitest::writeScreens(*panel, QStringLiteral("library-column"));
    m.libraryView().showChip(QStringLiteral("fav"));
    // The view is filtered before the selection moves, because positions count within the current
    // view. With i % 4 == 0, ten of the forty tracks are favourites, so position 9 is the last
    // one.
    m.refreshView(true);
    m.moveSelection(9 - m.sel()); // the selection stays on row 9
    settle();
    ASSERT_TRUE(m.tileMode());
    uitest::writeScreens(*panel, QStringLiteral("library-column-tiles"));
}

} // namespace
