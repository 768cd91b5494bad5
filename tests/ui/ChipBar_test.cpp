// The chip bar on a real model: which chips show with which states and
// texts, clicks and double clicks, hover, the label cut, and drops of a
// library row dragged onto the chips.
#include "ui/library/ChipBar.h"

#include "ui/drag/InAppDrag.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/Fonts.h"

#include "support/library_view_fixture.h"
#include "support/ui_screens.h"

#include <QDateTime>
#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPixmap>
#include <QTest>

using namespace libviewtest;

namespace {

// Key i is "g" plus i as eight hex digits, so group 10 is g0000000a. n may be at most 12, the
// length of names, which is indexed directly; colors wraps after eight, so group 8 is pink again.
std::vector<GroupSeed> groups(int n)
{
    static const char* const names[] = {"Cưới",    "Khai mạc",  "Tiệc tối", "Nhảy",     "Trao giải", "Chào khách",
                                        "Karaoke", "Sinh nhật", "Hội nghị", "Tất niên", "Lễ hội",    "Dạ tiệc"};
    static const char* const colors[] = {"pink", "gold", "#4ea1ff", "teal", "violet", "red", "green", "gray"};
    std::vector<GroupSeed> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QStringLiteral("g%1").arg(i, 8, 16, QLatin1Char('0')), QString::fromUtf8(names[i]),
                       QString::fromLatin1(colors[i % 8])});
    return out;
}

struct Chips : LibraryViewTest {
    std::unique_ptr<ChipBar> bar;

    // Call after makeLibrary, since the bar is built on the model. The height depends on how the
    // chips wrap, so it is asked for at the same width. The ASSERT here leaves only this helper: a
    // test goes on after a failed exposure.
    void showBar(int width = 700)
    {
        bar = std::make_unique<ChipBar>(*model);
        connect();
        bar->resize(width, bar->heightForWidth(width));
        bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }
    // Hides QObject::connect inside the fixture, hence the qualified call. The bar is the context
    // object, so the connection ends with it, and every revChanged until then redraws the chips.
    void connect()
    {
        QObject::connect(model.get(), &AppModel::revChanged, bar.get(), [this] { bar->refresh(); });
    }
    // The bar goes first: it was built on the model, and its destruction also cuts the revChanged
    // connection before the base fixture takes its own things down.
    void TearDown() override
    {
        bar.reset();
        LibraryViewTest::TearDown();
    }
    ChipView* chip(const QString& key) const { return bar->chip(key); }
};

TEST_F(Chips, ShowBuiltInsGroupsAndTheNewGroupChip)
{
    makeLibrary(4, groups(3));
    showBar();
    QStringList keys, labels;
    for (ChipView* c : bar->chips()) {
        keys << c->spec().key;
        labels << c->spec().label;
    }
    // The order is fixed: the five built-in chips, the groups in library order, then "+", whose
    // label is the word for group.
    EXPECT_EQ(keys.join(' '), QStringLiteral("all none new fav recent g00000000 g00000001 g00000002 +"));
    EXPECT_EQ(labels.join('|'),
              QStringLiteral("Tất cả|Chưa có nhóm|Vừa nạp|Hay dùng|Vừa phát|Cưới|Khai mạc|Tiệc tối|Nhóm"));
    EXPECT_TRUE(chip("fav")->spec().star);
    EXPECT_EQ(chip("g00000000")->spec().dot, QStringLiteral("pink"));
    // A known name maps to its own colour and a hex string is read as it stands; a name outside
    // the palette, such as "mauve", falls back to one green.
    EXPECT_EQ(chipDotColor(QStringLiteral("pink")), QColor(0xec, 0x6a, 0xa0));
    EXPECT_EQ(chipDotColor(QStringLiteral("#4ea1ff")), QColor(0x4e, 0xa1, 0xff));
    EXPECT_EQ(chipDotColor(QStringLiteral("mauve")), QColor(0x12, 0xa1, 0x50));
    EXPECT_EQ(chip("g00000001")->toolTip(),
              QStringLiteral("Nhóm Khai mạc. Kéo bài thả vào đây để thêm vào nhóm. Bấm đúp: sửa danh sách nhóm. "
                             "Chuột phải: đổi tên, màu, xóa"));
    EXPECT_EQ(chip("fav")->toolTip(), libraryTexts::favChip);
    EXPECT_EQ(chip("all")->toolTip(), QString());
    EXPECT_TRUE(chip("all")->isSelected());

    // Nothing imported in the last day: "new" is off, unless it is the chip.
    EXPECT_FALSE(chip("new")->isEnabled());
    EXPECT_EQ(chip("new")->toolTip(), QStringLiteral("Chưa có bài nạp trong 24 giờ qua"));
    // The chosen chip has to stay enabled even when it would list nothing. The view is rebuilt
    // after each choice so that the bar reads the new state.
    model->libraryView().showChip(QStringLiteral("new"));
    model->refreshView(true);
    EXPECT_TRUE(chip("new")->isEnabled());
    model->libraryView().showChip(QStringLiteral("all"));
    // One second old is well inside the 24 hours, so the chip is now enabled by its content
    // although "all" is the chosen one.
    tracks[0]->imported = QDateTime::currentMSecsSinceEpoch() - 1000;
    model->refreshView(true);
    EXPECT_TRUE(chip("new")->isEnabled());
    EXPECT_EQ(chip("new")->toolTip(), QStringLiteral("Bài nạp trong 24 giờ qua"));
}

TEST_F(Chips, NewChipFollowsTheLibraryAndTheClock)
{
    makeLibrary(3);
    showBar();
    EXPECT_FALSE(chip("new")->isEnabled());
    // A track whose day in "new" ends a moment from now.
    constexpr int64_t kDay = 86'400'000;
    // Imported 24 hours less 150 ms ago, so the track counts as new for another 150 ms. The first
    // check has to run within that time, and the 200 ms wait below outlasts it.
    tracks[1]->imported = QDateTime::currentMSecsSinceEpoch() - kDay + 150;
    model->refreshView(false);
    EXPECT_TRUE(chip("new")->isEnabled()) << "the rebuilt view brings the library's change";
    QTest::qWait(200);
    // Nothing in the library changed this time. A bare revision is enough, because the refresh it
    // causes compares the import time with the clock again instead of reusing the earlier answer.
    model->bump();
    EXPECT_FALSE(chip("new")->isEnabled()) << "the track aged out of the last 24 hours";
}

TEST_F(Chips, NewGroupChipAtAndBelowTheLimit)
{
    // Eleven groups are one short of the limit of twelve, so "+" still works and the group made
    // through its prompt is the one that reaches the limit.
    makeLibrary(2, groups(11));
    showBar(900);
    ASSERT_TRUE(chip("+")->isEnabled());
    EXPECT_EQ(chip("+")->toolTip(), libraryTexts::newGroupHelp);
    QTest::mouseClick(chip("+"), Qt::LeftButton);
    ASSERT_TRUE(model->modal());
    const auto* ask = model->modal()->as<modal::AskText>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title, QStringLiteral("Tên nhóm mới"));
    EXPECT_EQ(ask->value, QString());
    // Answering creates the group and puts its editor in place of the prompt, so ask must not be
    // read after this call.
    ask->done(QStringLiteral("Đón dâu"));
    ASSERT_EQ(model->groups().size(), 12u);
    ASSERT_TRUE(model->modal() && model->modal()->as<modal::GroupEditor>());
    // A new group is appended, so the last key in the list tells that the editor opened on the
    // group just made and not on one of the eleven seeded ones.
    EXPECT_EQ(model->modal()->as<modal::GroupEditor>()->key, model->groups().back()->key);

    // The twelfth group fills the bar.
    EXPECT_FALSE(chip("+")->isEnabled());
    EXPECT_EQ(chip("+")->toolTip(),
              QStringLiteral("Đã đủ 12 nhóm. Xóa nhóm không dùng nữa (chuột phải vào chip nhóm) để tạo nhóm mới"));
    // Wrapped onto more lines at this width.
    EXPECT_GT(bar->heightForWidth(900), 28);
    // The height from showBar was worked out for eleven groups; it is taken again for twelve
    // before the picture is written.
    bar->resize(900, bar->heightForWidth(900));
    uitest::writeScreens(*bar, QStringLiteral("chipbar-wrapped"), &quorla::Theme::panel);
}

TEST_F(Chips, ClickChoosesDoubleClickEditsTheGroup)
{
    // Only tracks 0 and 1 carry the second group, which is why its chip narrows the view from six
    // tracks to two.
    makeLibrary(6, groups(2), [](int i, Track& t) {
        if (i < 2)
            t.tags = {"g00000001"};
    });
    AppModel& m = *model;
    // Both calls take a distance, not a target: 3 - sel lands on row 3 and 1 - page on page 1.
    // Starting away from zero lets the checks after the click show that choosing a chip resets
    // both.
    m.moveSelection(3 - m.sel());
    m.turnPage(1 - m.page());
    showBar();
    QTest::mouseClick(chip("g00000001"), Qt::LeftButton);
    EXPECT_EQ(m.chip(), QStringLiteral("g00000001"));
    EXPECT_EQ(m.sel(), 0);
    EXPECT_EQ(m.page(), 0);
    EXPECT_EQ(m.view().size(), 2u);
    EXPECT_TRUE(chip("g00000001")->isSelected());
    EXPECT_FALSE(m.modal());

    doubleClick(chip("g00000000"));
    EXPECT_EQ(m.chip(), QStringLiteral("g00000000")); // the first click chose it
    ASSERT_TRUE(m.modal() && m.modal()->as<modal::GroupEditor>());
    EXPECT_EQ(m.modal()->as<modal::GroupEditor>()->key, QStringLiteral("g00000000"));
    EXPECT_EQ(m.modal()->width, 1000);

    // Without this the group's editor would still be open, and the check that a double click on
    // "fav" opens nothing could not pass.
    m.closeModal();
    doubleClick(chip("fav"));
    EXPECT_EQ(m.chip(), QStringLiteral("fav"));
    EXPECT_FALSE(m.modal());
}

TEST_F(Chips, HoverFollowsThePointerAcrossChips)
{
    makeLibrary(1, groups(2));
    showBar();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chip("g00000000"), &enter);
    QCoreApplication::sendEvent(chip("g00000001"), &enter);
    // The leave of the first chip arrives after the pointer has entered the second. A leave may
    // clear the hover only if it still names the chip being left, otherwise the second chip would
    // lose its hover here.
    QCoreApplication::sendEvent(chip("g00000000"), &leave); // late
    ASSERT_TRUE(model->hover);
    EXPECT_EQ(std::get<hover::Chip>(*model->hover).key, QStringLiteral("g00000001"));
    QCoreApplication::sendEvent(chip("g00000001"), &leave);
    EXPECT_FALSE(model->hover);
}

TEST(ChipLabel, ShortLabelsAreNeverCutLongOnesStopAt150)
{
    // Font metrics need a running GUI application, so this comes before the font is made.
    uitest::app();
    const QFontMetricsF fm(quorla::uiFont(12.5, quorla::kMedium));
    const QString wide17 = QStringLiteral("WWWWWWWWWWWWWWWWW"); // 17 characters, far over 150 points
    ASSERT_GT(fm.horizontalAdvance(wide17), 150);
    // Up to 17 characters the full text width is kept, even above 150.
    EXPECT_DOUBLE_EQ(chipLabelWidth(wide17, fm), fm.horizontalAdvance(wide17));
    const QString long18 = wide17 + QStringLiteral("W");
    // One character more and the limit applies: the width is the smaller of 150 and the text's
    // own, which is why the 22 narrow letters below keep theirs.
    EXPECT_DOUBLE_EQ(chipLabelWidth(long18, fm), 150);
    const QString narrow = QStringLiteral("iiiiiiiiiiiiiiiiiiiiii"); // long but narrow
    EXPECT_DOUBLE_EQ(chipLabelWidth(narrow, fm), fm.horizontalAdvance(narrow));
    // Composed and decomposed accents count as one character each.
    EXPECT_DOUBLE_EQ(chipLabelWidth(QStringLiteral("Đường về quê hương Việt").normalized(QString::NormalizationForm_D),
                                    fm),
                     std::min(150.0,
                              fm.horizontalAdvance(
                                  QStringLiteral("Đường về quê hương Việt").normalized(QString::NormalizationForm_D))));
}

// Drops on chips, sent while a library row's drag runs.
struct ChipDrops : Chips {
    // Runs `during` while a library row's drag of the view's first track is
    // under way, with the drag's own data.
    void whileDragging(const std::function<void(const QMimeData*)>& during)
    {
        // The runner stands in for the blocking system drag: startRowDrag prepares the real mime
        // data and the model's hand-over, then calls this, and `during` runs in the middle. The
        // previous runner is kept to be put back.
        const dnd::DragRunner before = dnd::setDragRunner([&](QDrag& drag) {
            during(drag.mimeData());
            return Qt::CopyAction;
        });
        QWidget source;
        // The first track is read from the view at each call, so a test that keeps it in a
        // variable relies on its drops not reordering the view.
        dnd::startRowDrag(*model, &source, dnd::DragSource::libraryRow, model->view()[0], QPixmap());
        dnd::setDragRunner(before);
    }
};

// Sends a drag with this data entering the chip and a drop on it; whether
// the drop was taken.
bool dropOn(ChipView* chip, const QMimeData* data, bool* overWhileEntered = nullptr)
{
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(chip, &enter);
    // Read between the two events, because the drop clears the highlight again.
    if (overWhileEntered)
        *overWhileEntered = chip->isOver();
    // Qt sends no drop to a widget that refused the enter, so a refusal ends here and counts as
    // not taken.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(chip, &drop);
    return drop.isAccepted();
}

TEST_F(ChipDrops, EachChipDoesItsOwnThingWithTheDraggedTrack)
{
    // Every track starts in the second group, so the drop on "none" has something to remove
    // besides the group added just before it.
    makeLibrary(3, groups(2), [](int, Track& t) { t.tags = {"g00000001"}; });
    AppModel& m = *model;
    showBar();
    const TrackRef t = m.view()[0];
    bool over = false;
    bool taken = false;

    whileDragging([&](const QMimeData* d) { taken = dropOn(chip("fav"), d, &over); });
    EXPECT_TRUE(over);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(t->fav);
    EXPECT_FALSE(chip("fav")->isOver());

    whileDragging([&](const QMimeData* d) { taken = dropOn(chip("g00000000"), d); });
    EXPECT_TRUE(taken);
    EXPECT_TRUE(t->tags.contains(QStringLiteral("g00000000")));

    whileDragging([&](const QMimeData* d) { taken = dropOn(chip("none"), d); });
    // Both groups are gone, the seeded one and the one from the previous drop. The steps below
    // build on these empty tags.
    EXPECT_TRUE(t->tags.isEmpty());

    // "Tất cả" takes the track and does nothing with it.
    whileDragging([&](const QMimeData* d) {
        // The hand-over is checked while the drag is still running, which shows that the drop
        // itself used it up and not the end of the drag.
        taken = dropOn(chip("all"), d);
        EXPECT_FALSE(m.dragTrack);
    });
    EXPECT_TRUE(taken);

    // A group deleted meanwhile (without a redraw, so its chip stays):
    // taken, nothing happens.
    whileDragging([&](const QMimeData* d) {
        // The front group is g00000000. It is removed inside the drag, so the drop meets a chip
        // whose key no longer names a group and must not leave that key in the track's tags.
        m.groupsPart().undoImportedGroup(m.groups().front()->key, nullptr);
        taken = dropOn(chip("g00000000"), d);
    });
    EXPECT_TRUE(taken);
    EXPECT_TRUE(t->tags.isEmpty());

    // "+" names the track in the prompt; the new group receives it.
    whileDragging([&](const QMimeData* d) { taken = dropOn(chip("+"), d); });
    ASSERT_TRUE(m.modal() && m.modal()->as<modal::AskText>());
    EXPECT_EQ(m.modal()->as<modal::AskText>()->title, QStringLiteral("Tên nhóm mới cho “%1”").arg(t->name));
    // The drag has ended by now, so the prompt itself has to remember the track. Its tags were
    // empty, so a size of 1 means the new group alone.
    m.modal()->as<modal::AskText>()->done(QStringLiteral("Mở màn"));
    EXPECT_EQ(t->tags.size(), 1);
}

// A drop needs two things at once: mime data made by our own drag and a track handed over in
// dragTrack. The cases below take away one or the other.
TEST_F(ChipDrops, RefusesDragsThatCarryNoTrackOfARunningDrag)
{
    makeLibrary(3);
    AppModel& m = *model;
    showBar();
    const TrackRef t = m.view()[0];
    // A track left from an earlier drag, then a text from another program.
    m.dragTrack = t;
    QMimeData foreign;
    foreign.setText(QStringLiteral("Đêm nhạc hội"));
    // Starts true so that the false below can only come from dropOn having read the chip.
    bool over = true;
    EXPECT_FALSE(dropOn(chip("fav"), &foreign, &over));
    EXPECT_FALSE(over);
    EXPECT_FALSE(t->fav);
    // During a drag whose hand-over a group-editor row cleared.
    whileDragging([&](const QMimeData* d) {
        // The data is still that of our drag, but without the track there is nothing to add, so
        // the enter is refused.
        m.dragTrack.reset();
        EXPECT_FALSE(dropOn(chip("fav"), d));
    });
    // A foreign text while a drag of ours runs.
    whileDragging([&](const QMimeData*) { EXPECT_FALSE(dropOn(chip("fav"), &foreign)); });
    EXPECT_EQ(t->fav, false);
    EXPECT_FALSE(m.dragTrack);
    EXPECT_FALSE(t->fav);
}

} // namespace
