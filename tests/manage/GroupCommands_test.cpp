// The group commands on a real model: the menus and prompts with their texts
// on a table of states, filling or replacing the queue from a group, and
// deleting a group with its undo.
#include "support/model_fixture.h"

#include <QCoreApplication>

using namespace modeltest;

namespace {

// Runs the group commands of a model and checks what the user would see and what the model then
// holds. SetUp gives each test five library tracks; the test opens a menu or prompt, finds an item
// by its text and calls the stored callback directly, as a click would. Calling it this way leaves
// the menu or prompt open. Groups, queue, players and modal therefore carry over from one step to
// the next, and the steps of a test depend on their order.
struct GroupCommands : ModelTest {
    std::vector<TrackRef> t; // a b c d e, library order

    // The library is seeded before make(), so the model starts with the five tracks. t is then
    // filled by id through libraryTrack instead of from the seed objects, and the checks on tags,
    // queue and players use those.
    void SetUp() override
    {
        ModelTest::SetUp();
        std::vector<TrackRef> seed;
        for (const char* n : {"An", "Bình", "Chi", "Dung", "Em"})
            seed.push_back(makeTrack(n, QStringLiteral("/n/%1.wav").arg(n)));
        seedLibrary(seed);
        make();
        for (const TrackRef& s : seed)
            t.push_back(libraryTrack(s->id));
    }
    // Puts a player straight into the list without a GO, which is enough for the group commands to
    // count the track as playing.
    void onDeck(const TrackRef& track) { model->C->players.push_back(std::make_shared<Player>(track)); }
    // Without a toast this gives an empty string, so a missing toast shows up as a text mismatch
    // and not as a null access.
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
};

struct Row {
    QString text;
    QString icon; // empty: none
    bool danger;
};

// An icon that is not set and an icon set to an empty text both come out empty, so the tables
// cannot tell them apart. Actions are left out because they cannot be compared.
std::vector<Row> rows(const MenuSpec& menu)
{
    std::vector<Row> out;
    for (const MenuItem& i : menu.items)
        out.push_back({i.text, i.icon.value_or(QString()), i.danger});
    return out;
}

void expectRows(const std::vector<Row>& got, const std::vector<Row>& want)
{
    // The index loop needs equal sizes. A failure here leaves only this helper; the calling test
    // goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << i;
        EXPECT_EQ(got[i].icon, want[i].icon) << i;
        EXPECT_EQ(got[i].danger, want[i].danger) << i;
    }
}

// Returns the first item with exactly this text. The reference points into the open menu, so it
// must not be kept once that menu is replaced or closed. A menu must be open before the call. The
// static item gives a missing text something valid to return after the failure is recorded.
const MenuItem& item(AppModel& m, const QString& text)
{
    for (const MenuItem& i : m.menu()->items)
        if (i.text == text)
            return i;
    ADD_FAILURE() << "no item " << text.toStdString();
    static MenuItem none;
    return none;
}

} // namespace

TEST_F(GroupCommands, ChipMenu)
{
    AppModel& m = *model;
    const GroupRef g = m.createGroup("Mở màn");
    // Set before the menu is shown, because the menu takes its position from the last mouse place.
    m.setLastMouse({40, 50});
    m.showGroupMenu(g);
    ASSERT_TRUE(m.menu());
    EXPECT_EQ(m.menu()->title, QStringLiteral("NHÓM MỞ MÀN"));
    EXPECT_EQ(m.menu()->at, QPointF(40, 50));
    // The colour items carry their colour value in the icon field, where the others have an icon
    // name. Only the delete item is marked as dangerous.
    expectRows(rows(*m.menu()),
               {
                   {"Sửa danh sách nhóm…", "music", false},
                   {"Xếp cả nhóm vào hàng chờ", "list-plus", false},
                   {"Thay hàng chờ bằng nhóm này…", "", false},
                   {"Đổi tên…", "pencil", false},
                   {"Màu xanh lá", "#12a150", false},
                   {"Màu vàng", "#f2b43a", false},
                   {"Màu hồng", "#ec6aa0", false},
                   {"Màu xanh dương", "#4ea1ff", false},
                   {"Màu tím", "#9b7bff", false},
                   {"Màu ngọc", "#2cc7b0", false},
                   {"Màu đỏ", "#e5484d", false},
                   {"Màu xám", "#7d8b85", false},
                   {"Xóa nhóm…", "trash", true},
               });
    item(m, "Màu tím").action();
    EXPECT_EQ(g->color, "#9b7bff");

    item(m, "Đổi tên…").action();
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::AskText>());
    EXPECT_EQ(m.modal()->as<modal::AskText>()->title, "Tên nhóm");
    EXPECT_EQ(m.modal()->as<modal::AskText>()->value, "Mở màn");
    EXPECT_EQ(m.modal()->width, 460);
    // done receives the typed text. The rename changes the group object itself, so g shows the new
    // name without being fetched again.
    m.modal()->as<modal::AskText>()->done("Kết");
    EXPECT_EQ(g->name, "Kết");

    m.showGroupMenu(g);
    item(m, "Sửa danh sách nhóm…").action();
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::GroupEditor>());
    EXPECT_EQ(m.modal()->as<modal::GroupEditor>()->key, g->key);
    EXPECT_EQ(m.modal()->width, 1000);

    // The delete prompt, for an empty group and for one with members.
    m.askDeleteGroup(g);
    EXPECT_EQ(m.modal()->as<modal::Confirm>()->title, "Xóa nhóm “Kết”?");
    EXPECT_EQ(m.modal()->as<modal::Confirm>()->body, "Nhóm đang trống. Nhầm thì bấm Hoàn tác trong 10 giây.");
    m.insertIntoGroup(g, {t[0], t[1]}, std::nullopt);
    m.askDeleteGroup(g);
    const modal::Confirm* c = m.modal()->as<modal::Confirm>();
    EXPECT_EQ(c->body,
              "2 bài trong nhóm không bị xóa khỏi kho, chỉ ra khỏi nhóm này; nhóm khác của các bài giữ "
              "nguyên. Nhầm thì bấm Hoàn tác trong 10 giây.");
    EXPECT_EQ(c->ok, "Xóa nhóm");
    EXPECT_EQ(m.modal()->width, 540);

    // A menu action whose model is gone does nothing.
    m.showGroupMenu(g);
    // The action is copied because the item belongs to the menu, which goes away with the model.
    // After the reset m dangles as well, so only the copy may be used.
    const std::function<void()> late = item(m, "Màu đỏ").action;
    model.reset();
    late();
}

TEST_F(GroupCommands, TrackGroupMenu)
{
    AppModel& m = *model;
    const GroupRef a = m.createGroup("Mở màn"), b = m.createGroup("Kết");
    m.insertIntoGroup(b, {t[0]}, std::nullopt);

    m.showTrackGroupMenu(t[0]);
    EXPECT_FALSE(m.menu()); // opens on a later turn of the main queue
    QCoreApplication::processEvents();
    ASSERT_TRUE(m.menu());
    EXPECT_EQ(m.menu()->title, QStringLiteral("NHÓM CỦA AN"));
    // One item for each group, in group order: adding shows the group's colour, leaving shows an
    // x. The last item is there because An is in a group; the table for Bình, who is in none,
    // lacks it.
    expectRows(rows(*m.menu()),
               {
                   {"Thêm vào nhóm Mở màn", a->color, false},
                   {"Bỏ khỏi nhóm Kết", "x", false},
                   {"Nhóm mới…", "plus", false},
                   {"Bỏ khỏi mọi nhóm", "x", false},
               });
    item(m, "Thêm vào nhóm Mở màn").action();
    EXPECT_TRUE(t[0]->tags.contains(a->key));

    m.showTrackGroupMenu(t[1]);
    QCoreApplication::processEvents();
    expectRows(rows(*m.menu()),
               {
                   {"Thêm vào nhóm Mở màn", a->color, false},
                   {"Thêm vào nhóm Kết", b->color, false},
                   {"Nhóm mới…", "plus", false},
               });

    // Titles are cut by user-perceived characters: "ệ" typed as e with two
    // marks is one.
    const QString e3 = QStringLiteral("e\u0323\u0302");
    // Each e3 is three UTF-16 units but one character, so 34 of them are 102 units and still fit.
    // At 35 characters the title keeps 33 and adds the ellipsis, 34 in all. A cut at 34 units
    // would instead land inside the twelfth letter.
    struct Case {
        QString name, title;
    } cases[] = {
        {QString(34, 'a'), "NHÓM CỦA " + QString(34, 'A')},
        {QString(35, 'a'), "NHÓM CỦA " + QString(33, 'A') + "…"},
        {e3.repeated(34), "NHÓM CỦA " + e3.repeated(34).toUpper()},
        {e3.repeated(35), "NHÓM CỦA " + e3.repeated(33).toUpper() + "…"},
    };
    for (const Case& k : cases) {
        // The one track is renamed for each case, so the title has to come from its name at the
        // time the menu is asked for.
        t[2]->setName(k.name);
        m.showTrackGroupMenu(t[2]);
        QCoreApplication::processEvents();
        EXPECT_EQ(m.menu()->title, k.title);
    }

    // The new-group prompt with a track: the track joins the new group.
    m.askNewGroupName(t[3]);
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::AskText>());
    EXPECT_EQ(m.modal()->as<modal::AskText>()->title, "Tên nhóm mới cho “Dung”");
    m.modal()->as<modal::AskText>()->done("Giữa giờ");
    // A new group is appended, so the last one is the group the prompt just made.
    EXPECT_TRUE(t[3]->tags.contains(m.groups().back()->key));
    EXPECT_EQ(toastText(), "Đã thêm “Dung” vào cuối nhóm Giữa giờ");
    // Without a track the editor of the new group opens.
    m.askNewGroupName(nullptr);
    EXPECT_EQ(m.modal()->as<modal::AskText>()->title, "Tên nhóm mới");
    m.modal()->as<modal::AskText>()->done("Cuối");
    ASSERT_TRUE(m.modal()->is<modal::GroupEditor>());
    EXPECT_EQ(m.modal()->as<modal::GroupEditor>()->key, m.groups().back()->key);
    // At the limit the prompt does not open.
    while (m.groups().size() < 12)
        m.createGroup(QStringLiteral("G%1").arg(m.groups().size()));
    // The loop above went from four groups to twelve. The editor opened for the last prompted
    // group is still up and would make the check for no modal fail.
    m.closeModal();
    m.askNewGroupName(t[4]);
    EXPECT_FALSE(m.modal());
    ASSERT_TRUE(m.warnPop());
    EXPECT_TRUE(m.warnPop()->text.startsWith("Đã đủ 12 nhóm"));
}

TEST_F(GroupCommands, QueueFromAGroup)
{
    AppModel& m = *model;
    const GroupRef g = m.createGroup("Năm bài");
    // The reverse of library order, so a result in library order cannot pass for group order.
    m.insertIntoGroup(g, {t[4], t[3], t[2], t[1], t[0]}, std::nullopt);
    const GroupRef empty = m.createGroup("Trống");
    auto queueNames = [&] {
        std::string s;
        for (const TrackRef& x : m.C->queue)
            s += x->name.toStdString() + " ";
        return s;
    };

    EXPECT_EQ(m.enqueueGroup(empty, false), "Nhóm Trống chưa có bài nào");
    EXPECT_EQ(m.warnPop()->text, "Nhóm Trống chưa có bài nào");
    // A copy of g under a key the model does not hold acts as a group that no longer exists. The
    // answer is an empty text, although the copy still has the full order.
    auto gone = std::make_shared<Group>(*g);
    gone->key = "gaaaaaaaa";
    EXPECT_EQ(m.enqueueGroup(gone, true), QString());

    // Two of five queued, one playing: the other two go to the end.
    m.C->setQueue({t[3], t[0]});
    onDeck(t[2]);
    EXPECT_EQ(m.enqueueGroup(g, false),
              "Đã xếp 2 bài nhóm Năm bài vào cuối hàng chờ, 2 bài đã có sẵn (bỏ qua bài đang phát)");
    // The group runs Em, Dung, Chi, Bình, An. Chi is playing, Dung and An are queued already and
    // keep their places, so Em and Bình follow in group order.
    EXPECT_EQ(queueNames(), "Dung An Em Bình ");
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
    EXPECT_EQ(m.enqueueGroup(g, false), "Cả nhóm Năm bài đã ở trong hàng chờ (bỏ qua bài đang phát)");
    EXPECT_EQ(m.toast()->kind, ToastKind::normal);
    EXPECT_EQ(queueNames(), "Dung An Em Bình ");

    // Replacing: group order, the NEXT choice gone, GO held 1500 ms.
    m.C->setPick(t[1]);
    // Read beforehand so that the check below can demand exactly one step.
    const int flash = m.nextFlash;
    m.askReplaceQueueByGroup(g);
    const modal::Confirm* c = m.modal()->as<modal::Confirm>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "Thay hàng chờ bằng nhóm “Năm bài”?");
    EXPECT_EQ(c->body,
              "4 bài đang trong hàng chờ sẽ ra khỏi hàng chờ (vẫn còn trong kho), thay bằng các bài của "
              "nhóm theo đúng thứ tự. Bài đang phát vẫn phát tiếp.");
    EXPECT_EQ(c->ok, "Thay hàng chờ");
    c->action();
    EXPECT_EQ(queueNames(), "Em Dung Bình An ");
    // The pick was Bình, who is in the new queue too: replacing clears the choice even when its
    // track is queued again.
    EXPECT_FALSE(m.C->pick);
    EXPECT_EQ(m.C->goLock(), nowMs + 1500);
    EXPECT_EQ(m.C->goLockLen(), 1500);
    EXPECT_EQ(m.nextFlash, flash + 1);
    EXPECT_EQ(toastText(), "Hàng chờ giờ là nhóm Năm bài, 4 bài (bỏ qua bài đang phát)");
    // nowMs has not moved since the replacement, so this GO falls inside the lock. Had it gone
    // through, a second player would have joined Chi's.
    m.C->go(false);
    EXPECT_TRUE(m.C->players.size() == 1) << "GO was not held";

    // Every member playing: the queue becomes empty.
    for (const TrackRef& x : t)
        onDeck(x);
    // With no member left to queue, replacing still goes ahead and empties the queue; it does not
    // refuse as it does for a group without tracks.
    EXPECT_EQ(m.enqueueGroup(g, true), "Hàng chờ giờ là nhóm Năm bài, 0 bài (bỏ qua bài đang phát)");
    EXPECT_TRUE(m.C->queue.empty());

    // An empty queue is replaced without asking.
    m.C->players.clear();
    // The earlier confirm is still open, since its action was called directly. Closing it lets the
    // next check show that no new prompt came up. With the players cleared, Chi is no longer
    // skipped and all five are queued.
    m.closeModal();
    m.askReplaceQueueByGroup(g);
    EXPECT_FALSE(m.modal());
    EXPECT_EQ(queueNames(), "Em Dung Chi Bình An ");
}

TEST_F(GroupCommands, DeleteAndUndo)
{
    AppModel& m = *model;
    const GroupRef a = m.createGroup("Một"), b = m.createGroup("Hai"), c = m.createGroup("Ba");
    m.insertIntoGroup(b, {t[3], t[1], t[0]}, std::nullopt);
    // Bình is in both groups, so deleting b must take away b's key and leave a's.
    m.insertIntoGroup(a, {t[1]}, std::nullopt);
    m.setGroupColor(b, "#7d8b85");
    const QList<int64_t> order = b->order;
    m.libraryView().showChip(b->key);
    m.refreshView(true);
    m.setGrid(1, 1);
    // With a 1 by 1 grid the three members of b fill three pages. turnPage takes a step, so the
    // difference leads to the last page, and the deletion has to bring the view back to the first.
    m.turnPage(2 - m.page());

    m.deleteGroup(b);
    EXPECT_EQ(m.groups(), (std::vector<GroupRef>{a, c}));
    EXPECT_EQ(m.chip(), "all");
    EXPECT_EQ(m.page(), 0);
    EXPECT_EQ(t[1]->tags, QStringList{a->key});
    EXPECT_FALSE(m.store->getValue("nhom")->contains(b->key));
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đã xóa nhóm Hai");
    EXPECT_EQ(m.toast()->actionText, "Hoàn tác");
    EXPECT_EQ(m.toast()->until, nowMs + 10000);

    // A member deleted from the library meanwhile does not come back.
    m.lib->detach({t[0]});
    m.runToastAction();
    // The group returns to its old place between a and c, as the same object, not at the end.
    EXPECT_EQ(m.groups(), (std::vector<GroupRef>{a, b, c}));
    EXPECT_EQ(b->color, "#7d8b85");
    // The order still lists An's id after the undo, though An was detached and does not get the
    // tag back.
    EXPECT_EQ(b->order, order);
    EXPECT_TRUE(t[3]->tags.contains(b->key) && t[1]->tags.contains(b->key));
    EXPECT_FALSE(t[0]->tags.contains(b->key));
    EXPECT_EQ(m.chip(), "all");
    EXPECT_EQ(toastText(), "Đã lấy lại nhóm Hai");
    EXPECT_TRUE(m.store->getValue("nhom")->contains(b->key));

    // Undoing once more, with the group back, changes nothing.
    m.undoDeleteGroup(b, 0, {t[3]});
    // Position 0 was passed, yet b is neither moved to the front nor listed twice.
    EXPECT_EQ(m.groups(), (std::vector<GroupRef>{a, b, c}));
}
