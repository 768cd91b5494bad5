// The group editor on screen: a real model, the view in a dialog card on the
// offscreen platform, mouse and keys as the window system delivers them, and
// drags whose events a runner hands to the panes the way a drag would.
#include "ui/groups/GroupEditorView.h"

#include "app/GroupEdTexts.h"
#include "app/KeyRouter.h"
#include "ui/Panels.h"
#include "ui/drag/InAppDrag.h"
#include "ui/groups/CheckToggle.h"
#include "ui/groups/GroupEditorPanes.h"
#include "ui/groups/GroupEditorTexts.h"
#include "ui/groups/GroupRowList.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/QField.h"

#include "support/model_fixture.h"
#include "support/ui_screens.h"
#include "ui/shell/Fonts.h"
#include "support/widget_app.h"

#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

using namespace modeltest;
using namespace quorla;

namespace {

// Listed in the library's search-key order, so the name at index i is also the name of t[i] and,
// with the whole library as source, of left row i. A new name must keep this order, or every index
// in the tests shifts.
const char* const kNames[] = {
    "Anh ơi ở lại", "Bèo dạt mây trôi",   "Cây đàn sinh viên", "Dạ khúc",
    "Em gái mưa",   "Giọt sương bay lên", "Hà Nội mùa thu",    "Khúc hát sông quê",
    "Lý cây bông",  "Mùa xuân đầu tiên",  "Nối vòng tay lớn",  "Quê hương",
};

// Each test starts from twelve library tracks, one group of five and an editor already open on it.
// Tests name tracks by their index in t, so an expected order such as {1, 3, 4, 7, 9} reads
// straight against the group.
struct GroupEditorViewTest : ModelTest {
    std::vector<TrackRef> t; // library order = search-key order
    GroupRef g;              // t[1], t[3], t[4], t[7], t[9], in that order
    std::unique_ptr<QWidget> card;
    GroupEditorView* view = nullptr;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        std::vector<TrackRef> seed;
        for (const char* n : kNames) {
            const int i = int(seed.size());
            seed.push_back(makeTrack(QString::fromUtf8(n), QStringLiteral("/nhac/%1.mp3").arg(i), 150 + 17 * i));
        }
        seedLibrary(seed);
        make();
        // Fetched again by id after make(), because order() finds group members in t by comparing
        // handles and so needs the tracks the library itself hands out.
        for (const TrackRef& s : seed)
            t.push_back(libraryTrack(s->id));
        t[4]->dur = 0;  // not measured yet
        t[7]->inP = 90; // a range that ends before it starts
        t[7]->outP = 60;
        g = model->createGroup(QStringLiteral("Khai mạc"));
        model->insertIntoGroup(g, {t[1], t[3], t[4], t[7], t[9]}, std::nullopt);
        model->openModal(modal::GroupEditor{g->key}, modalWidth::groupEditor);
        open();
    }
    void TearDown() override
    {
        // The runners are lambdas that capture a test's locals by reference, so none may outlive
        // the test body.
        dnd::setDragRunner(nullptr);
        // The view works on a reference to the model, so the card that holds it goes before the
        // fixture's base takes the model down.
        card.reset();
        ModelTest::TearDown();
    }

    // An empty key means the fixture's group. Any earlier card is destroyed first, so a test can
    // call this again after changing the model; pointers taken from the old view or its panes are
    // dead afterwards.
    void open(const QString& key = {})
    {
        card.reset();
        QWidget* w = makeGroupEditorView(*model, modal::GroupEditor{key.isEmpty() ? g->key : key}, 300, nullptr);
        view = static_cast<GroupEditorView*>(w);
        card = uitest::inCard(view, 1000);
        putTheme(card.get(), Theme::dark());
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        settle();
    }
    // Lays the card out again after a change of what it holds.
    void settle()
    {
        // Pending events run first, since they may rebuild or resize widgets; only then are the
        // layouts activated, the card's own before those nested in it, so that geometry read
        // afterwards is current.
        QCoreApplication::processEvents();
        card->layout()->activate();
        for (QWidget* w : card->findChildren<QWidget*>())
            if (w->layout())
                w->layout()->activate();
    }
    // Asked for anew on each use rather than stored: the panes are gone while the edited group
    // does not exist, and this is then null.
    GroupEditorPanes* p() const { return view->panes(); }
    GroupEd& ed() const { return *model->ged; }
    // The group's members as indices into t, in group order. A track that is not in t would show
    // as 12, the size of t, and fail the comparison.
    std::vector<int> order() const
    {
        std::vector<int> out;
        for (const TrackRef& m : model->groupTracks(g))
            out.push_back(int(std::find(t.begin(), t.end(), m) - t.begin()));
        return out;
    }
    // `fy` is how far down the row the point lies. In a 26 pixel row 0.4 gives 10, in the upper
    // half, and 0.7 gives 18, in the lower half; drags need the difference, as it decides on which
    // side of the row the rows land.
    QPoint rowPoint(GroupRowList* pane, int row, double fy = 0.5) const
    {
        const QRect r = pane->rowOnWidget(row);
        return QPoint(r.center().x(), r.top() + int(r.height() * fy));
    }
    void click(GroupRowList* pane, int row, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(pane, Qt::LeftButton, mods, rowPoint(pane, row));
    }
    void press(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    // Presses a row and moves the pointer away: the pane starts its drag.
    void dragFrom(GroupRowList* pane, int row)
    {
        const QPoint at = rowPoint(pane, row);
        QMouseEvent down(QEvent::MouseButtonPress, at, pane->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(pane, &down);
        // 30 pixels is well past Qt's usual start distance for a drag, so this single move is
        // enough to turn the press into one.
        const QPoint away = at + QPoint(0, 30);
        QMouseEvent move(QEvent::MouseMove, away, pane->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(pane, &move);
        // The runner works synchronously inside the move above, so the release arrives after the
        // drag has ended and leaves the pane with no button held.
        QMouseEvent up(QEvent::MouseButtonRelease, away, pane->mapToGlobal(away), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(pane, &up);
    }
};

// What a drag's events do to one pane.
struct Hover {
    GroupRowList* pane;
    QPoint at;
};

// Has to come before moveOver, leave or drop: QApplication passes those on to the widget that
// accepted the last enter. Qt creates drop events as ignored, so a true result means that the pane
// really accepted the data.
bool enter(const Hover& h, const QMimeData* data)
{
    QDragEnterEvent e(h.at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(h.pane, &e);
    return e.isAccepted();
}
void moveOver(const Hover& h, const QMimeData* data)
{
    QDragMoveEvent e(h.at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(h.pane, &e);
}
void leave(GroupRowList* pane)
{
    QDragLeaveEvent e;
    QApplication::sendEvent(pane, &e);
}
bool drop(const Hover& h, const QMimeData* data)
{
    QDropEvent e(h.at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(h.pane, &e);
    return e.isAccepted();
}

// A text dragged in from another program, dropped on a pane.
bool foreignDrop(const Hover& h)
{
    QMimeData text;
    text.setText(QStringLiteral("quorlist:group:1"));
    // Kept in a variable so that the drop is sent whatever the enter returned; the result is true
    // if either step was accepted.
    const bool entered = enter(h, &text);
    return drop(h, &text) || entered;
}

// Compares each channel on its own and ignores alpha. A difference of 39 still passes and 40 does
// not, which leaves room for a border blended with what lies beneath it.
bool nearColor(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

TEST_F(GroupEditorViewTest, HeadersCountWhatEachPaneShows)
{
    ASSERT_TRUE(p());
    EXPECT_EQ(p()->leftCountText()->text(), QStringLiteral("12 BÀI"));
    // A plain click starts a new selection and each Ctrl click adds a row, which makes three.
    click(p()->leftPane(), 2);
    click(p()->leftPane(), 5, Qt::ControlModifier);
    click(p()->leftPane(), 8, Qt::ControlModifier);
    EXPECT_EQ(p()->leftCountText()->text(), QStringLiteral("12 BÀI · CHỌN 3"));

    p()->leftField()->setText(QStringLiteral("không có đâu"));
    // With no row to show, the header drops the selection count too, although three tracks were
    // selected before the search.
    EXPECT_EQ(p()->leftCountText()->text(), QStringLiteral("KHÔNG CÓ BÀI"));

    // The group's 3rd and 5th, numbered as such.
    p()->rightField()->setText(QStringLiteral("mua"));
    // The search text has no marks yet finds both “mưa” and “mùa”, so names are matched with their
    // marks folded away.
    ASSERT_EQ(p()->rightPane()->rows().size(), 2u); // "Em gái mưa", "Mùa xuân đầu tiên"
    // The place is that in the whole group, not in the filtered list: t[4] is row 0 here but third
    // in {1, 3, 4, 7, 9}.
    EXPECT_EQ(p()->rightPane()->placeOf(p()->rightPane()->rows()[0]->id), 3);
    EXPECT_EQ(p()->rightPane()->placeOf(p()->rightPane()->rows()[1]->id), 5);
    EXPECT_EQ(p()->rightCountText()->text(), QStringLiteral("TRONG NHÓM · 5 BÀI")) << "the whole group";

    // Durations: none before measuring; a range ending before its start is 0.
    EXPECT_EQ(groupRowDuration(*t[4]), QString());
    EXPECT_EQ(groupRowDuration(*t[7]), formatTime(0, false));
    // t[4] has no length and the range of t[7] counts as 0, so three of the five members make up
    // the total while the title still counts five.
    const double total = t[1]->dur + t[3]->dur + t[9]->dur;
    EXPECT_EQ(p()->titleText()->text(), groupEditorTexts::title(QStringLiteral("Khai mạc"), 5, total));
}

TEST_F(GroupEditorViewTest, ButtonsFollowTheSelectionsAndTheGroup)
{
    // These four act on a selection and nothing is selected yet; the two queue buttons below need
    // only a group with tracks in it.
    for (QStyleBody* b : {p()->addButton(), p()->removeButton(), p()->upButton(), p()->downButton()})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(p()->enqueueButton()->isEnabled());
    EXPECT_TRUE(p()->replaceButton()->isEnabled());

    click(p()->leftPane(), 0);
    click(p()->leftPane(), 2, Qt::ShiftModifier); // 0, 1 (a member), 2
    ASSERT_TRUE(p()->addButton()->isEnabled());
    press(p()->addButton());
    // The range covers 0, 1 and 2, but t[1] is already a member and keeps its place. The other two
    // go to the end, and the status counts only those two.
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 4, 7, 9, 0, 2}));
    EXPECT_EQ(p()->statusText()->text(), groupEdTexts::added(2));
    EXPECT_FALSE(p()->addButton()->isEnabled());

    // Right row 2 is t[4]. Moving it up swaps it with t[3], and the selection follows the track to
    // row 1, so the remove that comes next takes t[4] and not t[3].
    click(p()->rightPane(), 2);
    ASSERT_TRUE(p()->upButton()->isEnabled());
    press(p()->upButton());
    EXPECT_EQ(order(), (std::vector<int>{1, 4, 3, 7, 9, 0, 2}));
    press(p()->removeButton());
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 7, 9, 0, 2}));
    EXPECT_EQ(p()->statusText()->text(), groupEdTexts::removed(1));
    EXPECT_FALSE(p()->removeButton()->isEnabled());

    press(p()->enqueueButton());
    EXPECT_EQ(model->C->queue.size(), 6u);
    EXPECT_EQ(p()->statusText()->text(), model->toast()->text);

    press(p()->rightAllButton());
    press(p()->removeButton());
    EXPECT_FALSE(p()->enqueueButton()->isEnabled()) << "an empty group cannot fill the queue";
    EXPECT_FALSE(p()->replaceButton()->isEnabled());
}

TEST_F(GroupEditorViewTest, PickerHideToggleAndDoubleClicks)
{
    press(p()->sourcePicker());
    ASSERT_TRUE(p()->sourceMenu());
    QStringList entries;
    for (QAction* a : p()->sourceMenu()->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Tất cả", "Chưa có nhóm", "Vừa nạp", "Hay dùng", "Vừa phát"}))
        << "the edited group is not offered";
    p()->sourceMenu()->actions()[1]->trigger();
    EXPECT_EQ(ed().source, QStringLiteral("none"));
    // Twelve tracks less the five in the group, which is the only one.
    EXPECT_EQ(p()->leftPane()->rows().size(), 7u);
    p()->sourceMenu()->close();

    // Back to the whole library, so that the seven rows below come from hiding the members and not
    // from the source chosen before.
    ed().source = QStringLiteral("all");
    press(p()->hideToggle());
    EXPECT_TRUE(ed().hideIn);
    EXPECT_EQ(p()->leftPane()->rows().size(), 7u);

    // Across and back by double clicks.
    const TrackRef first = p()->leftPane()->rows()[0];
    QTest::mouseDClick(p()->leftPane(), Qt::LeftButton, {}, rowPoint(p()->leftPane(), 0));
    EXPECT_TRUE(first->tags.contains(g->key));
    EXPECT_EQ(p()->statusText()->text(), groupEdTexts::added(1));
    // The new member is hidden at once, as the toggle is still on, and no selection may stay
    // behind on a row that is no longer shown.
    EXPECT_EQ(p()->leftPane()->rows().size(), 6u);
    EXPECT_TRUE(ed().leftSel.isEmpty());
    // Row 5 is the sixth place, where the track just added was appended behind the original five.
    QTest::mouseDClick(p()->rightPane(), Qt::LeftButton, {}, rowPoint(p()->rightPane(), 5));
    EXPECT_FALSE(first->tags.contains(g->key));
    EXPECT_EQ(p()->statusText()->text(), groupEdTexts::removed(1));
}

TEST_F(GroupEditorViewTest, KeysReachTheEditorOnlyOutsideTheSearchFields)
{
    KeyRouter router(*model);
    router.install();
    // A widget gets the keyboard focus only in the active window, so without this the setFocus
    // calls below would have no effect on where keys go.
    QApplication::setActiveWindow(card.get());
    QWindow* w = card->windowHandle();

    // Gives Backspace a group row it could remove; otherwise the unchanged order below would prove
    // nothing.
    click(p()->rightPane(), 0);
    QLineEdit* field = p()->leftField()->editor();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ab"));
    widgettest::tap(w, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 4, 7, 9})) << "the key edited the field only";

    field->clearFocus();
    card->setFocus();
    widgettest::tap(w, Qt::Key_Backspace);
    // The same key with the focus outside the field now removes the selected row, t[1].
    EXPECT_EQ(order(), (std::vector<int>{3, 4, 7, 9}));
    click(p()->rightPane(), 0);
    widgettest::tap(w, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(order(), (std::vector<int>{4, 3, 7, 9}));
}

TEST_F(GroupEditorViewTest, DragsBetweenAndWithinThePanes)
{
    GroupRowList* left = p()->leftPane();
    GroupRowList* right = p()->rightPane();
    // Both are filled in while the drag is under way, because the line and the border are gone
    // once the drop is done.
    std::optional<int> lineSeen;
    bool amberSeen = false;

    // Two right rows moved above the 2nd: the line marks that row's top.
    click(right, 3);
    click(right, 4, Qt::ControlModifier);
    dnd::setDragRunner([&](QDrag& d) {
        // The upper part of row 1, so the rows go in front of it and the line index is 1.
        const Hover over{right, rowPoint(right, 1, 0.4)};
        EXPECT_TRUE(enter(over, d.mimeData()));
        moveOver(over, d.mimeData());
        lineSeen = right->line();
        uitest::writeScreens(*card, "groupeditor-drag-line", &Theme::helpBg);
        drop(over, d.mimeData());
        return Qt::MoveAction;
    });
    // A marker text: it is still there afterwards only if the reorder wrote no status of its own.
    ed().status = QStringLiteral("trước");
    // Row 4 is one of the two selected rows, so the drag carries both, t[7] and t[9], and they
    // keep their order when they land behind t[1].
    dragFrom(right, 4);
    EXPECT_EQ(lineSeen, 1);
    EXPECT_EQ(order(), (std::vector<int>{1, 7, 9, 3, 4}));
    EXPECT_EQ(ed().status, QStringLiteral("trước")) << "a reorder reports nothing";
    EXPECT_FALSE(right->line());
    EXPECT_FALSE(p()->dragRunning());

    // An unselected left row alone, below the last row's middle: the end.
    click(left, 5);
    dnd::setDragRunner([&](QDrag& d) {
        const Hover below{right, rowPoint(right, 4, 0.7)};
        enter(below, d.mimeData());
        moveOver(below, d.mimeData());
        lineSeen = right->line();
        drop(below, d.mimeData());
        return Qt::MoveAction;
    });
    // Row 0 is outside the selection, which holds row 5 only, so t[0] travels alone and row 5
    // stays selected.
    dragFrom(left, 0);
    EXPECT_EQ(lineSeen, 5);
    EXPECT_EQ(order(), (std::vector<int>{1, 7, 9, 3, 4, 0}));
    EXPECT_EQ(ed().leftSel.size(), 1) << "the selection stays";

    // Right rows over the left pane: amber border while hovering, then out.
    click(right, 0);
    click(right, 1, Qt::ControlModifier);
    dnd::setDragRunner([&](QDrag& d) {
        const Hover over{left, rowPoint(left, 3)};
        enter(over, d.mimeData());
        moveOver(over, d.mimeData());
        // Grabbed before the drop, while the pane is still hovered. The pixel at x = 1, halfway
        // down, lies on the left border, clear of the row texts.
        const QImage img = left->grab().toImage();
        amberSeen = nearColor(img.pixelColor(1, img.height() / 2), Theme::dark().amber);
        uitest::writeScreens(*card, "groupeditor-drag-out", &Theme::helpBg);
        drop(over, d.mimeData());
        return Qt::MoveAction;
    });
    dragFrom(right, 1);
    EXPECT_TRUE(amberSeen);
    // Right rows 0 and 1 were t[1] and t[7]; dropping them on the left pane takes them out of the
    // group.
    EXPECT_EQ(order(), (std::vector<int>{9, 3, 4, 0}));
    EXPECT_EQ(ed().status, groupEdTexts::removed(2));

    // A left drag over the left pane: no amber, and its drop changes nothing.
    dnd::setDragRunner([&](QDrag& d) {
        const Hover over{left, rowPoint(left, 3)};
        enter(over, d.mimeData());
        moveOver(over, d.mimeData());
        const QImage img = left->grab().toImage();
        // The variable still holds true from the drag before, so the false expected below also
        // shows that this runner was called.
        amberSeen = nearColor(img.pixelColor(1, img.height() / 2), Theme::dark().amber);
        drop(over, d.mimeData());
        return Qt::MoveAction;
    });
    // t[2] is not in the group, so a drop wrongly taken as an add or a remove would show in the
    // order or the accepted state of the group.
    dragFrom(left, 2);
    EXPECT_FALSE(amberSeen);
    EXPECT_EQ(order(), (std::vector<int>{9, 3, 4, 0}));
}

TEST_F(GroupEditorViewTest, ADragEndedElsewhereLeavesNothingForALaterDrop)
{
    click(p()->rightPane(), 0);
    click(p()->rightPane(), 1, Qt::ControlModifier);
    dnd::setDragRunner([&](QDrag& d) {
        // Over the left pane, then cancelled with Esc: no drop.
        const Hover over{p()->leftPane(), rowPoint(p()->leftPane(), 2)};
        enter(over, d.mimeData());
        moveOver(over, d.mimeData());
        leave(p()->leftPane());
        // No drop was sent, so the pane has to forget the dragged rows when the runner returns,
        // not when a drop arrives.
        return Qt::IgnoreAction;
    });
    dragFrom(p()->rightPane(), 0);
    EXPECT_FALSE(p()->dragRunning());

    // Rows remembered from the cancelled drag would be removed by a drop on the left pane and
    // moved by one on the right, so both are tried.
    EXPECT_FALSE(foreignDrop({p()->leftPane(), rowPoint(p()->leftPane(), 1)}));
    EXPECT_FALSE(foreignDrop({p()->rightPane(), rowPoint(p()->rightPane(), 4)}));
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 4, 7, 9}));
    EXPECT_FALSE(p()->leftPane()->hovered());
    EXPECT_FALSE(p()->rightPane()->line());
}

TEST_F(GroupEditorViewTest, LongNamesStayOnOneLine)
{
    const QString longName = QString(QStringLiteral("Liên khúc mừng xuân ")).repeated(15); // 300 characters
    model->renameGroup(g, longName.left(300));
    // t[1] is the group's first member, so the row measured at the end of this test carries the
    // long name.
    t[1]->setName(longName);
    model->refreshView(false);
    settle();
    EXPECT_LE(p()->titleText()->height(), 30) << "the title is cut, not wrapped";
    // The name gives way; the count and the time show whole.
    const QString shown = p()->titleText()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Sửa nhóm “Liên khúc"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("…”"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("” · 5 bài · \\d+:\\d\\d$"))))
        << shown.toStdString();
    // The label's text is already shortened to its width, measured in the title's own font, so
    // nothing is left for the label to clip.
    EXPECT_LE(QFontMetricsF(quorla::uiFont(18, quorla::kBold)).horizontalAdvance(shown), p()->titleText()->width());
    EXPECT_LE(view->width(), 1000 - 44);
    EXPECT_EQ(p()->rightPane()->rowOnWidget(0).height(), 26);
    uitest::writeScreens(*card, "groupeditor-long", &Theme::helpBg);
}

TEST_F(GroupEditorViewTest, AGroupDeletedWhileOpenLeavesAnEmptyDialogUntilUndone)
{
    model->deleteGroup(g);
    settle();
    EXPECT_FALSE(p());
    EXPECT_EQ(view->height(), 10);

    // Undoing the delete brings the group back under the same key, and the open view builds its
    // panes again without being reopened.
    model->runToastAction(); // "Hoàn tác"
    settle();
    ASSERT_TRUE(p());
    EXPECT_EQ(p()->rightCountText()->text(), QStringLiteral("TRONG NHÓM · 5 BÀI"));

    // Opened for a group that no longer exists: only the strip.
    model->deleteGroup(g);
    open(g->key);
    EXPECT_FALSE(p());
    EXPECT_EQ(view->height(), 10);
}

TEST_F(GroupEditorViewTest, ShownWithoutEditorStateMakesItsOwn)
{
    // Removes the state that opening the dialog had left in the model. The view has to create it
    // from the key it is given, and ed() must not be used before it has.
    model->ged.reset();
    open();
    ASSERT_TRUE(model->ged);
    EXPECT_EQ(model->ged->key, g->key);
    EXPECT_TRUE(p());
}

TEST_F(GroupEditorViewTest, Screens)
{
    click(p()->leftPane(), 0);
    click(p()->leftPane(), 2, Qt::ControlModifier);
    click(p()->leftPane(), 5, Qt::ControlModifier);
    click(p()->rightPane(), 1);
    click(p()->rightPane(), 3, Qt::ShiftModifier);
    ed().status = groupEdTexts::added(2);
    // The status was written straight into the state, so the view has to be told before the
    // screens are taken.
    emit ed().changed();
    uitest::writeScreens(*card, "groupeditor", &Theme::helpBg);
}

} // namespace
