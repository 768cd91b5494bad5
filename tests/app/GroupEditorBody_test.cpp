// The group editor's actions on a real model: keys through the key router,
// adding, removing, moving and dropping, selection by click and the rows a
// drag carries.
#include "app/GroupEditorBody.h"

#include "app/GroupEdTexts.h"
#include "app/KeyRouter.h"
#include "support/model_fixture.h"
#include "support/widget_app.h"

using namespace modeltest;

namespace {

// Opens the editor on a group holding five of seven library tracks, so t[5] and t[6] are the
// newcomers the add and drop tests need. Keys enter through router, pane actions through a fresh
// body(); both act on the state in model->ged, which the checks read back.
struct GroupEditorTest : ModelTest {
    std::vector<TrackRef> t; // library order
    GroupRef g;              // holds t[0..4] in that order
    std::unique_ptr<KeyRouter> router;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        std::vector<TrackRef> seed;
        for (const char* n : {"Abc mở màn", "Bài hai", "Cờ abc", "Dạ khúc", "Em ơi", "Phố xa", "Quê nhà"})
            seed.push_back(makeTrack(QString::fromUtf8(n), QStringLiteral("/n/%1.wav").arg(seed.size())));
        // The seed is stored before make() builds the model. t is then refilled from the model by
        // id, because order() finds members by comparing TrackRefs, and the seed's own objects
        // need not be the ones the model holds.
        seedLibrary(seed);
        make();
        for (const TrackRef& s : seed)
            t.push_back(libraryTrack(s->id));
        g = model->createGroup(QStringLiteral("Khai mạc"));
        ASSERT_TRUE(g);
        model->insertIntoGroup(g, {t[0], t[1], t[2], t[3], t[4]}, std::nullopt);
        // Must come before any ed() or body(): both dereference model->ged, which exists only
        // while the editor is open.
        model->openModal(modal::GroupEditor{g->key}, modalWidth::groupEditor);
        router = std::make_unique<KeyRouter>(*model);
        router->testField = false;
    }
    void TearDown() override
    {
        // The router was built on *model, so it goes before the base fixture is torn down.
        router.reset();
        ModelTest::TearDown();
    }

    GroupEd& ed() { return *model->ged; }
    // A new object on each call, so whatever has to last from one action to the next (selections,
    // anchors, searches, status) must live in ed().
    GroupEditorBody body() { return GroupEditorBody(*model, ed()); }
    void key(int k, bool ctrl = false, bool repeat = false)
    {
        KeyPress p;
        p.key = k;
        p.command = ctrl;
        p.repeat = repeat;
        router->keyDown(p);
    }
    // The group's tracks as indices into t, in the group's order.
    std::vector<int> order()
    {
        // A member that is not in t shows up as 7, the index of t.end(), so an unexpected track
        // fails the comparison.
        std::vector<int> out;
        for (const TrackRef& m : model->groupTracks(g))
            out.push_back(int(std::find(t.begin(), t.end(), m) - t.begin()));
        return out;
    }
    QSet<int64_t> ids(std::initializer_list<int> at)
    {
        QSet<int64_t> s;
        for (int i : at)
            s.insert(t[size_t(i)]->id);
        return s;
    }
};

using Order = std::vector<int>;

TEST_F(GroupEditorTest, DeleteTakesTheRightSelectionOutAlsoWhereTheSearchHidesIt)
{
    key(Qt::Key_Delete);
    EXPECT_EQ(ed().status, groupEdTexts::pickRightFirst);
    EXPECT_EQ(order(), (Order{0, 1, 2, 3, 4}));

    ed().rightSel = ids({1, 3});
    ed().rightFind = QStringLiteral("em"); // shows only "Em ơi"
    // Backspace acts as Delete. The search shows only t[4], yet the selected t[1] and t[3] are the
    // ones taken out: removal goes by the selection, not by what is shown.
    key(Qt::Key_Backspace);
    EXPECT_EQ(order(), (Order{0, 2, 4}));
    EXPECT_EQ(ed().status, groupEdTexts::removed(2));
    EXPECT_TRUE(ed().rightSel.isEmpty());
    EXPECT_TRUE(t[1]->tags.isEmpty()) << "the track leaves the group, not the library";
    EXPECT_EQ(model->lib->tracks().size(), t.size());

    // A held Delete: the repeat finds nothing selected.
    ed().rightSel = ids({0});
    // The first press removes t[0] and clears the selection. The repeat therefore replaces the
    // removal message with the request to pick something first, and leaves t[2] and t[4] alone.
    key(Qt::Key_Delete);
    key(Qt::Key_Delete, false, true);
    EXPECT_EQ(order(), (Order{2, 4}));
    EXPECT_EQ(ed().status, groupEdTexts::pickRightFirst);
}

TEST_F(GroupEditorTest, CtrlASelectsEveryRowOfThePaneClickedLast)
{
    key(Qt::Key_A, true);
    EXPECT_EQ(ed().leftSel.size(), qsizetype(t.size())) << "before any click: the left pane";
    EXPECT_TRUE(ed().rightSel.isEmpty());

    ed().rightFind = QStringLiteral("abc");
    // This click makes the right pane the target of the next Ctrl+A and sets its anchor, which
    // selecting all must leave on t[2].
    body().rowClick(true, t[2]->id, false, false);
    // A marker text: it survives only if Ctrl+A writes no status.
    ed().status = QStringLiteral("kept");
    key(Qt::Key_A, true);
    EXPECT_EQ(ed().rightSel, ids({0, 2})) << "the members whose search key holds abc";
    EXPECT_EQ(ed().rightAnchor, t[2]->id);
    EXPECT_EQ(ed().status, QStringLiteral("kept"));

    key(Qt::Key_A); // without Ctrl: nothing
    EXPECT_EQ(ed().rightSel, ids({0, 2}));
}

TEST_F(GroupEditorTest, CtrlArrowsMoveTheSelectionThroughTheWholeOrder)
{
    struct Case {
        const char* what;
        std::initializer_list<int> sel;
        const char* find;
        int key;
        Order want;
    };
    // A step is one place in the whole group order, not one shown row. With "c" the right pane
    // hides t[1], and moving t[2] up swaps it with that hidden track, giving 0, 2, 1; a step over
    // shown rows would have put it above t[0]. Several selected tracks keep their order: with 1
    // and 2 going down, 3 passes above both.
    const Case cases[] = {
        {"two down", {1, 2}, "", Qt::Key_Down, {0, 3, 1, 2, 4}},
        {"last stays", {4}, "", Qt::Key_Down, {0, 1, 2, 3, 4}},
        {"up past a hidden track", {2}, "c", Qt::Key_Up, {0, 2, 1, 3, 4}},
        {"first stays", {0}, "", Qt::Key_Up, {0, 1, 2, 3, 4}},
        {"nothing selected", {}, "", Qt::Key_Up, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        model->setGroupTracks(g, {t[0], t[1], t[2], t[3], t[4]});
        ed().rightSel = ids(c.sel);
        ed().rightFind = QString::fromUtf8(c.find);
        ed().status.clear();
        key(c.key, true);
        EXPECT_EQ(order(), c.want) << c.what;
        EXPECT_EQ(ed().rightSel, ids(c.sel)) << c.what;
        EXPECT_TRUE(ed().status.isEmpty()) << c.what;
    }
    // Held down, the selection keeps moving.
    model->setGroupTracks(g, {t[0], t[1], t[2], t[3], t[4]});
    ed().rightSel = ids({0});
    key(Qt::Key_Down, true);
    // The first press gives 1, 0, 2, 3, 4 and the repeat carries t[0] one place further, as the
    // selection stays on it.
    key(Qt::Key_Down, true, true);
    EXPECT_EQ(order(), (Order{1, 2, 0, 3, 4}));
}

TEST_F(GroupEditorTest, AddReportsOnlyNewcomersAndAlwaysClearsTheLeftSelection)
{
    struct Case {
        const char* what;
        std::initializer_list<int> sel;
        const char* find;
        QString status;
        Order want;
    };
    // The cases share one group with no reset between them, so the one that adds has to stay last.
    // There 6, 2 and 5 are chosen: 2 is already a member, so two are counted, and they are
    // appended as 5, 6 whatever order they were picked in.
    const Case cases[] = {
        {"nothing chosen", {}, "", groupEdTexts::pickLeftFirst, {0, 1, 2, 3, 4}},
        {"all already in", {1, 3}, "", groupEdTexts::allAlreadyIn, {0, 1, 2, 3, 4}},
        {"chosen rows the search hides", {5}, "abc", groupEdTexts::pickLeftFirst, {0, 1, 2, 3, 4}},
        {"three with one member", {6, 2, 5}, "", groupEdTexts::added(2), {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        ed().leftSel = ids(c.sel);
        ed().leftFind = QString::fromUtf8(c.find);
        body().addSelected();
        EXPECT_EQ(ed().status, c.status) << c.what;
        EXPECT_EQ(order(), c.want) << c.what << ": appended in the left pane's order";
        EXPECT_TRUE(ed().leftSel.isEmpty()) << c.what;
    }
    // Shown as saved at once: written with the group, not left for the next flush.
    model->store->writes.sync([] {});
    EXPECT_FALSE(model->store->dirty.count(t[6])) << "a newcomer is written with the group";
    EXPECT_EQ(model->store->trouble(), LibraryStore::Trouble::none);
}

TEST_F(GroupEditorTest, LeftPaneFollowsSourceSearchAndHideIn)
{
    // Builds the list anew on each call, so every check sees the current source, search and
    // hideIn.
    auto names = [&] {
        QStringList out;
        for (const TrackRef& r : body().leftList())
            out << r->name;
        return out;
    };
    ed().leftFind = QStringLiteral("  \t ");
    EXPECT_EQ(names().size(), qsizetype(t.size())) << "a search of blanks lists every track";
    ed().leftFind = QStringLiteral("co ABC"); // folded: "Cờ abc"
    EXPECT_EQ(names(), QStringList{t[2]->name});

    ed().leftFind.clear();
    ed().hideIn = true;
    EXPECT_EQ(names(), (QStringList{t[5]->name, t[6]->name}));
    body().rowDoubleClick(false, t[6]);
    EXPECT_EQ(names(), QStringList{t[5]->name}) << "an added track leaves the pane at once";
    EXPECT_EQ(ed().status, groupEdTexts::added(1));

    // Another group as the source: its tracks in its own order.
    const GroupRef other = model->createGroup(QStringLiteral("Kết"));
    // The order differs from the library's on purpose: t[0] comes last here, so a list sorted by
    // the library would fail the checks below.
    model->insertIntoGroup(other, {t[4], t[5], t[0]}, std::nullopt);
    ed().hideIn = false;
    ed().source = other->key;
    EXPECT_EQ(names(), (QStringList{t[4]->name, t[5]->name, t[0]->name}));
    ed().leftFind = QStringLiteral("a");
    EXPECT_EQ(names(), (QStringList{t[5]->name, t[0]->name})) << "a search keeps the source's order";
    ed().leftFind.clear();
    // This source lists tracks that are in no group. It is empty only because of earlier steps:
    // t[6] joined g by the double click and t[5] joined the other group.
    ed().source = QStringLiteral("none");
    EXPECT_EQ(names(), QStringList{}) << "every track is in some group now";
}

TEST_F(GroupEditorTest, ClicksSelectWithShiftAndCtrl)
{
    // Left pane rows are in search-key order: t[0] .. t[6].
    struct Click {
        int row;
        bool shift, ctrl;
    };
    struct Case {
        const char* what;
        std::vector<Click> clicks;
        std::initializer_list<int> want;
    };
    // Shift takes both ends of the range, so clicking 1 and then Shift+4 gives 1 to 4. Without an
    // anchor it acts as a plain click. Ctrl flips one row: 1, Ctrl+3, Ctrl+1 leaves just 3.
    const Case cases[] = {
        {"shift without an anchor", {{3, true, false}}, {3}},
        {"shift from a click", {{1, false, false}, {4, true, false}}, {1, 2, 3, 4}},
        {"shift upwards", {{4, false, false}, {2, true, false}}, {2, 3, 4}},
        {"second shift extends from the row clicked last",
         {{1, false, false}, {2, true, false}, {5, true, false}},
         {1, 2, 3, 4, 5}},
        {"ctrl toggles", {{1, false, false}, {3, false, true}, {1, false, true}}, {3}},
        {"plain click replaces", {{1, false, false}, {3, false, true}, {5, false, false}}, {5}},
    };
    for (const Case& c : cases) {
        ed().leftSel.clear();
        // The anchor is kept apart from the selection. Left set, it would let a case that opens
        // with Shift extend from the previous case's row.
        ed().leftAnchor.reset();
        for (const Click& k : c.clicks)
            body().rowClick(false, t[size_t(k.row)]->id, k.shift, k.ctrl);
        EXPECT_EQ(ed().leftSel, ids(c.want)) << c.what;
        EXPECT_FALSE(ed().focusRight) << c.what;
    }

    // The anchor's row hidden by a new search: the click stands alone.
    ed().leftSel.clear();
    body().rowClick(false, t[1]->id, false, false);
    ed().leftFind = QStringLiteral("abc");
    // The search hides t[1], the anchor, so there is no range to build. The old selection is
    // dropped too: t[1] does not stay selected out of sight.
    body().rowClick(false, t[2]->id, true, false);
    EXPECT_EQ(ed().leftSel, ids({2}));

    ed().rightSel = ids({0});
    body().rowClick(true, t[3]->id, false, true);
    EXPECT_EQ(ed().rightSel, ids({0, 3}));
    EXPECT_EQ(ed().leftSel, ids({2})) << "the other pane's selection stays";
    EXPECT_TRUE(ed().focusRight);
}

TEST_F(GroupEditorTest, DragsCarryTheSelectedShownRowsInRowOrder)
{
    // Set beforehand so the check below can see dragRows clear it.
    model->dragTrack = t[6];
    EXPECT_EQ(body().dragRows(true, t[3]->id), QList<int64_t>{t[3]->id}) << "an unselected row alone";
    EXPECT_FALSE(model->dragTrack) << "chips and the queue refuse the drag";
    EXPECT_TRUE(ed().rightSel.isEmpty());

    ed().rightSel = ids({4, 1, 3});
    EXPECT_EQ(body().dragRows(true, t[3]->id), (QList<int64_t>{t[1]->id, t[3]->id, t[4]->id}));
    // t[4] is still selected but hidden, so the drag leaves it behind. Delete differs: it also
    // removes selected rows the search hides.
    ed().rightFind = QStringLiteral("a"); // hides "Em ơi"
    EXPECT_EQ(body().dragRows(true, t[1]->id), (QList<int64_t>{t[1]->id, t[3]->id}));
}

TEST_F(GroupEditorTest, DropsLandAtTheShownPlace)
{
    const QString before = QStringLiteral("before");
    struct Case {
        const char* what;
        GedDrag from;
        std::vector<int> dragged; // indices into t
        const char* find;
        int index; // among the shown right rows
        Order want;
        bool reported;
    };
    // The index counts shown rows and is turned into a place in the whole order. With "i" only
    // t[1] and t[4] show, so index 1 means just before t[4], the fifth place. Dragged members are
    // lifted out first: taking 3 and 0 to index 2 leaves 1, 2, 4, and they go in before t[2] as 0,
    // 3, in group order.
    const Case cases[] = {
        // "Bài hai" and "Em ơi": the group's 2nd and 5th.
        {"above the second shown row", GedDrag::left, {6}, "i", 1, {0, 1, 2, 3, 6, 4}, true},
        {"below the last shown row", GedDrag::left, {6}, "i", 2, {0, 1, 2, 3, 4, 6}, true},
        {"right after the last shown, not the end", GedDrag::left, {6}, "bai", 1, {0, 1, 6, 2, 3, 4}, true},
        {"members reorder silently", GedDrag::right, {3, 0}, "", 2, {1, 0, 3, 2, 4}, false},
        {"members onto their own places", GedDrag::right, {1, 2}, "", 1, {0, 1, 2, 3, 4}, false},
        {"left rows already members move", GedDrag::left, {4}, "", 0, {4, 0, 1, 2, 3}, false},
        {"left rows in library order", GedDrag::left, {6, 5, 0}, "", 5, {1, 2, 3, 4, 0, 5, 6}, true},
        {"nothing shown: the end", GedDrag::left, {5}, "zzz", 0, {0, 1, 2, 3, 4, 5}, true},
    };
    for (const Case& c : cases) {
        // Each case must start with exactly five members, so a newcomer's tag from the case before
        // is taken off. Removing the key from all tracks first also keeps the append below from
        // doubling it.
        for (const TrackRef& x : t)
            x->tags.removeAll(g->key);
        for (int i = 0; i < 5; ++i)
            t[size_t(i)]->tags.append(g->key);
        model->setGroupTracks(g, {t[0], t[1], t[2], t[3], t[4]});
        ed().rightFind = QString::fromUtf8(c.find);
        ed().status = before;
        QList<int64_t> dragged;
        for (int i : c.dragged)
            dragged << t[size_t(i)]->id;
        body().dropOnRight(c.from, dragged, c.index);
        EXPECT_EQ(order(), c.want) << c.what;
        // Members that only move are not counted: a wanted order of seven means two newcomers,
        // even when three rows were dragged.
        const int newcomers = int(c.want.size()) - 5;
        EXPECT_EQ(ed().status, c.reported ? groupEdTexts::added(newcomers) : before) << c.what;
    }
}

TEST_F(GroupEditorTest, DropsOnTheLeftPaneRemoveOnlyRowsFromTheRight)
{
    body().dropOnLeft(GedDrag::left, {t[0]->id});
    EXPECT_EQ(order(), (Order{0, 1, 2, 3, 4}));
    ed().rightSel = ids({2});
    // The dragged ids decide what leaves, not the selection: t[0] and t[3] go while the selected
    // t[2] stays in the group, though its selection is cleared.
    body().dropOnLeft(GedDrag::right, {t[0]->id, t[3]->id});
    EXPECT_EQ(order(), (Order{1, 2, 4}));
    EXPECT_EQ(ed().status, groupEdTexts::removed(2));
    EXPECT_TRUE(ed().rightSel.isEmpty());
}

TEST_F(GroupEditorTest, AnEmptyGroupTakesTheDropAsItsWholeList)
{
    const GroupRef empty = model->createGroup(QStringLiteral("Trống"));
    // Moves the editor to the new group, so body() now works on that one and g, which order()
    // reads, is not involved.
    model->openModal(modal::GroupEditor{empty->key}, modalWidth::groupEditor);
    body().dropOnRight(GedDrag::left, {t[5]->id, t[1]->id}, 0);
    std::vector<TrackRef> want{t[1], t[5]};
    EXPECT_EQ(model->groupTracks(empty), want);
}

TEST_F(GroupEditorTest, KeysActOnlyWhileTheEditorIsOpenOnAnExistingGroup)
{
    ed().rightSel = ids({0});
    model->deleteGroup(g);
    ASSERT_TRUE(model->ged) << "the editor stays open on a deleted group";
    key(Qt::Key_Delete);
    key(Qt::Key_A, true);
    // A Delete that ran would have left a message, either for the removal or for an empty
    // selection, so an empty status shows the key was ignored.
    EXPECT_TRUE(ed().status.isEmpty());
    EXPECT_TRUE(ed().leftSel.isEmpty());

    model->closeModal();
    // Asked of the model directly. ed() must not be used from here on, since closing the modal
    // leaves no editor to refer to.
    model->groupEditorKey(Qt::Key_Delete, false); // no editor: nothing, no crash
}

// Places count from 1, so QHash::value(), which gives 0 for a missing id, tells an absent track
// from the first one. In a, b, a the second a does not overwrite place 1 with 3.
TEST(GroupEditorPositions, ARepeatedTrackKeepsItsFirstPlace)
{
    auto a = std::make_shared<Track>(), b = std::make_shared<Track>();
    a->id = 7;
    b->id = 9;
    const QHash<int64_t, int> places = GroupEditorBody::positions({a, b, a});
    EXPECT_EQ(places.value(7), 1);
    EXPECT_EQ(places.value(9), 2);
}

} // namespace
