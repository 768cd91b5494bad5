// The track context menu: its title, its items on a table of track states, its
// actions, and the right click that opens it.
#include "app/TrackMenu.h"

#include "app/KeyRouter.h"
#include "app/ModelTexts.h"
#include "support/model_fixture.h"
#include "support/widget_app.h"

#include <QTest>

using namespace modeltest;

namespace {

// A model with two tracks and two groups, built anew for each test. Group g1 has the same name as
// track a, and g2 the same as b, so the texts expected below can hold one name in both roles.
struct TrackMenuTest : ModelTest {
    TrackRef a, b;
    void SetUp() override
    {
        // Qt needs its application object before any widget is made, so this comes first.
        widgettest::app();
        ModelTest::SetUp();
        TrackRef sa = makeTrack("Mở màn", "/n/a.wav"), sb = makeTrack("Kết", "/n/b.wav");
        seedLibrary({sa, sb}, {{"nhom", R"([{"Key":"g1","Name":"Mở màn","Color":"gold","Order":[]},
                                            {"Key":"g2","Name":"Kết","Color":"red","Order":[]}])"}});
        make();
        // The tests change and compare the objects the model's library holds, so these are looked
        // up by id once the model exists.
        a = libraryTrack(sa->id);
        b = libraryTrack(sb->id);
    }
    // The item texts in menu order. A menu must be open: neither this nor item() checks for one.
    QStringList texts() const
    {
        QStringList out;
        for (const MenuItem& i : model->menu()->items)
            out << i.text;
        return out;
    }
    // The reference points into the open menu and is good only until that menu closes or is
    // replaced. An unknown text records a failure and gives the first item, so the caller still
    // has something to read.
    const MenuItem& item(const QString& text) const
    {
        for (const MenuItem& i : model->menu()->items)
            if (i.text == text)
                return i;
        ADD_FAILURE() << "no item " << text.toStdString();
        return model->menu()->items.front();
    }
};

} // namespace

TEST(TrackMenuTitle, FortyCharactersAtMostUpperCased)
{
    // 38 letters and two accented ones make exactly 40, the longest title shown whole.
    const QString forty = QString(38, QLatin1Char('a')) + QStringLiteral("đẹ");
    EXPECT_EQ(trackMenuTitle(forty), forty.toUpper());
    // At 41 characters the first 39 are kept and the ellipsis is the fortieth, so the limit
    // includes it.
    EXPECT_EQ(trackMenuTitle(forty + QStringLiteral("x")), forty.left(39).toUpper() + QStringLiteral("…"));
    EXPECT_EQ(trackMenuTitle(QString()), QString());
}

// The item for leaving a group appears only when the chip shown is a group the track belongs to.
// Being missing, queued or a favourite changes nothing in the list.
TEST_F(TrackMenuTest, ItemsFollowTheShownChipAndTheTracksGroups)
{
    const QStringList always4 = {modelTexts::menuEdit, modelTexts::menuEnqueue, modelTexts::menuGroups, modelTexts::menuDelete};
    const QStringList withLeave = {modelTexts::menuEdit, modelTexts::menuEnqueue, modelTexts::menuGroups,
                                   modelTexts::menuLeaveGroup + QStringLiteral("Mở màn"), modelTexts::menuDelete};
    struct Case {
        const char* what;
        QString chip;
        QStringList tags;
        bool missing, queued, starred;
        QStringList items;
    };
    // The first member case lists g1 second among the tags, so membership cannot depend on the
    // first tag alone.
    const Case cases[] = {
        {"all chip, in a group", "all", {"g1"}, false, false, false, always4},
        {"group chip, member", "g1", {"g2", "g1"}, false, false, false, withLeave},
        {"group chip, not a member", "g1", {"g2"}, false, false, false, always4},
        {"favourites chip, starred", "fav", {"g1"}, false, false, true, always4},
        {"missing file, queued", "g1", {"g1"}, true, true, false, withLeave},
        {"unknown chip key", "gone", {"g1"}, false, true, true, always4},
    };
    for (const Case& k : cases) {
        // The chip and the track's state are set before trackMenu, which builds the items from
        // them.
        model->libraryView().showChip(k.chip);
        a->tags = k.tags;
        a->missing = k.missing;
        a->fav = k.starred;
        model->C->setQueue(k.queued ? std::vector<TrackRef>{a} : std::vector<TrackRef>{});
        model->trackMenu(a);
        ASSERT_TRUE(model->menu()) << k.what;
        EXPECT_EQ(texts(), k.items) << k.what;
        EXPECT_EQ(model->menu()->title, QStringLiteral("MỞ MÀN")) << k.what;
        // Delete must be marked as dangerous, and no other item may be.
        for (const MenuItem& i : model->menu()->items)
            EXPECT_EQ(i.danger, i.text == modelTexts::menuDelete) << k.what;
        EXPECT_EQ(item(modelTexts::menuEdit).icon, QStringLiteral("pencil"));
        EXPECT_EQ(item(modelTexts::menuDelete).icon, QStringLiteral("trash"));
        // Closed so that the next case cannot pass on the menu left by this one.
        model->closeMenu();
    }
}

TEST_F(TrackMenuTest, Actions)
{
    // With g1 shown and a in it, the menu includes the item for leaving the group, which is run
    // below.
    model->libraryView().showChip(QStringLiteral("g1"));
    a->tags = {"g1", "g2"};
    model->trackMenu(a);
    // Actions may close or replace the menu: run them from a copy, as a view
    // that closes the menu before acting would.
    const std::vector<MenuItem> items = model->menu()->items;
    const auto run = [&](const QString& text) {
        for (const MenuItem& i : items)
            if (i.text == text)
                return i.action();
        ADD_FAILURE() << "no item " << text.toStdString();
    };
    run(modelTexts::menuEnqueue);
    run(modelTexts::menuEnqueue);
    EXPECT_EQ(model->C->queue, std::vector<TrackRef>{a}) << "queued once";

    run(modelTexts::menuLeaveGroup + QStringLiteral("Mở màn"));
    // Only the group of the shown chip is left; g2 stays.
    EXPECT_EQ(a->tags, QStringList{"g2"});
    ASSERT_TRUE(model->toast());
    // The first name is the track's, the second the group's.
    EXPECT_EQ(model->toast()->text, QStringLiteral("Đã bỏ “Mở màn” khỏi nhóm Mở màn"));

    run(modelTexts::menuEdit);
    EXPECT_EQ(model->editItem(), a);

    run(modelTexts::menuDelete);
    EXPECT_EQ(model->lib->tracks().size(), 2u) << "nothing is deleted before the operator confirms";
    EXPECT_TRUE(model->modal()) << "the delete asks first";

    // A menu that outlives its model does nothing.
    model.reset();
    // The copied actions can still be called, so each has to notice that the model is gone before
    // using it.
    for (const MenuItem& i : items)
        i.action();
}

TEST_F(TrackMenuTest, RightClickOpensTheMenuOfWhatThePointerIsOver)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The click below is sent to the native window, which exists only once the widget has been
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    KeyRouter router(*model);
    router.install();

    // The target comes from the model's hover, set by hand here; the click position only places
    // the menu.
    model->hover = hover::Track{b};
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(120, 40));
    ASSERT_TRUE(model->menu());
    EXPECT_EQ(model->menu()->title, QStringLiteral("KẾT"));
    EXPECT_EQ(model->menu()->at, QPointF(120, 40)) << "the menu opens where the click was";
    model->closeMenu();

    model->openModal(modal::Help{}, modalWidth::help);
    // The hover still names track b, so the open dialog alone is what stops the menu.
    EXPECT_FALSE(router.mouseDown(Qt::RightButton, {10, 10}, nullptr)) << "a dialog takes the click";
    EXPECT_FALSE(model->menu());
    model->closeModal();

    model->hover.reset();
    EXPECT_FALSE(router.mouseDown(Qt::RightButton, {10, 10}, nullptr)) << "an empty area";
    model->hover = hover::Chip{QStringLiteral("fav")};
    // True means the click was used up, which does not imply that a menu opened.
    EXPECT_TRUE(router.mouseDown(Qt::RightButton, {10, 10}, nullptr)) << "built-in chips: taken, no menu";
    EXPECT_FALSE(model->menu());
}
