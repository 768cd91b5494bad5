// The model's groups on a real model (offline engine, the test's data
// folder): names, refusals and colours, membership and order, the one-track
// operations, a package's group, and the "nhom" document as a fresh model
// reads it back.
#include "support/model_fixture.h"

#include "manage/GroupOrder.h"

#include <sqlite3.h>

using namespace modeltest;

namespace {

struct GroupsModel : ModelTest {
    std::vector<TrackRef> t; // a b c d e, library order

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
    // A fresh model on the same folder: the first one flushes and closes.
    void reopen()
    {
        model.reset();
        make();
        for (TrackRef& x : t)
            x = libraryTrack(x->id);
    }
    QString warning() const { return model->warnPop() ? model->warnPop()->text : QString(); }
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
    std::vector<QString> names() const
    {
        std::vector<QString> out;
        for (const GroupRef& g : model->groups())
            out.push_back(g->name);
        return out;
    }
};

std::string namesOf(const std::vector<TrackRef>& list)
{
    std::string s;
    for (const TrackRef& x : list)
        s += x->name.toStdString() + " ";
    return s;
}

} // namespace

TEST_F(GroupsModel, NamesAndRefusals)
{
    AppModel& m = *model;
    const GroupRef g = m.createGroup(QStringLiteral(" \tMở màn\u00a0 "));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, QStringLiteral("Mở màn"));
    EXPECT_TRUE(QRegularExpression("^g[0-9a-f]{8}$").match(g->key).hasMatch()) << g->key.toStdString();
    EXPECT_EQ(toastText(), QStringLiteral("Đã tạo nhóm Mở màn. Kéo bài thả vào chip nhóm để thêm bài"));

    struct Case {
        QString typed;
        QString warn; // empty: refused silently
    } refused[] = {
        {QStringLiteral("  mỞ MÀN "), QStringLiteral("Đã có nhóm tên “mỞ MÀN”")},
        // The same letters typed with combining marks.
        {QStringLiteral("Mo\u031b\u0309 ma\u0300n"), QStringLiteral("Đã có nhóm tên “Mo\u031b\u0309 ma\u0300n”")},
        {QStringLiteral("hay DÙNG"), QStringLiteral("Đã có nhóm tên “hay DÙNG”")},
        {QStringLiteral("tất cả"), QStringLiteral("Đã có nhóm tên “tất cả”")},
        {QStringLiteral(" \t "), QString()},
    };
    for (const Case& k : refused) {
        m.dialogs().clearWarn();
        EXPECT_FALSE(m.createGroup(k.typed)) << k.typed.toStdString();
        EXPECT_EQ(warning(), k.warn);
        ASSERT_TRUE(!m.warnPop() || m.warnPop()->until == nowMs + 4500);
    }
    EXPECT_EQ(m.groups().size(), 1u);

    // Renaming: a change of letter case only is allowed; another group's name
    // is not; a line break is kept, not trimmed.
    const GroupRef h = m.createGroup(QStringLiteral("Kết"));
    m.renameGroup(g, QStringLiteral(" MỞ MÀN "));
    EXPECT_EQ(g->name, QStringLiteral("MỞ MÀN"));
    m.dialogs().clearWarn();
    m.renameGroup(h, QStringLiteral("mở màn"));
    EXPECT_EQ(h->name, QStringLiteral("Kết"));
    EXPECT_EQ(warning(), QStringLiteral("Đã có nhóm tên “mở màn”"));
    m.renameGroup(h, QStringLiteral("Vừa phát"));
    EXPECT_EQ(h->name, QStringLiteral("Kết"));
}

TEST_F(GroupsModel, ColoursAndTheLimit)
{
    AppModel& m = *model;
    const char* palette[] = {"#2cc7b0", "#ec6aa0", "#f2b43a", "#4ea1ff", "#9b7bff", "#e5484d", "#12a150", "#7d8b85"};
    for (int i = 0; i < 8; ++i) {
        const GroupRef g = m.createGroup(QStringLiteral("N%1").arg(i));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->color, palette[i]);
    }
    // A freed colour is taken again.
    m.deleteGroup(m.groups()[1]);
    EXPECT_EQ(m.createGroup("Lại")->color, "#ec6aa0");
    // All eight in use: the colour at (count mod 8).
    EXPECT_EQ(m.createGroup("Chín")->color, "#2cc7b0");
    EXPECT_EQ(m.createGroup("Mười")->color, "#ec6aa0");
    m.createGroup("11");
    m.createGroup("12");
    ASSERT_EQ(m.groups().size(), 12u);

    m.dialogs().clearWarn();
    EXPECT_FALSE(m.createGroup("Mười ba"));
    const QString limit = QStringLiteral(
        "Đã đủ 12 nhóm, không tạo thêm được. Xóa nhóm không dùng nữa (chuột phải vào chip nhóm) rồi tạo nhóm mới");
    EXPECT_EQ(warning(), limit);

    // A package's new group is refused quietly; an existing one is updated.
    m.dialogs().clearWarn();
    const AppModel::GroupImport refused = m.importGroups("Mới", "#123456", {t[0]});
    EXPECT_EQ(refused.message, QStringLiteral(" · chưa tạo nhóm vì đã đủ 12 nhóm"));
    EXPECT_FALSE(refused.key);
    EXPECT_TRUE(t[0]->tags.isEmpty());
    EXPECT_FALSE(m.warnPop());
    const AppModel::GroupImport updated = m.importGroups("n0", "#123456", {t[0]});
    EXPECT_EQ(updated.message, QStringLiteral(" · đã cập nhật nhóm N0"));
    ASSERT_TRUE(updated.before);
    EXPECT_EQ(m.groups()[0]->color, "#2cc7b0");
    EXPECT_EQ(t[0]->tags, QStringList{m.groups()[0]->key});
}

TEST_F(GroupsModel, MembershipAndOrder)
{
    AppModel& m = *model;
    const GroupRef g = m.createGroup("Nhóm");
    EXPECT_EQ(m.insertIntoGroup(g, {t[0], t[1], t[0]}, std::nullopt), 2);
    EXPECT_EQ(m.insertIntoGroup(g, {t[4], t[3]}, 1), 2);
    EXPECT_EQ(namesOf(m.groupTracks(g)), "An Em Dung Bình ");
    const QList<int64_t> order = g->order;
    // Members already: nothing moves, even with a position.
    EXPECT_EQ(m.insertIntoGroup(g, {t[1], t[4]}, 0), 0);
    EXPECT_EQ(g->order, order);

    // Moving one track within the group, as the group editor does.
    const std::vector<TrackRef> moved = moveSelectedBy(m.groupTracks(g), {t[1]}, -1);
    m.setGroupTracks(g, moved);
    EXPECT_EQ(namesOf(m.groupTracks(g)), "An Em Bình Dung ");

    // Leaving keeps the id in the order; joining again lands at the end.
    EXPECT_EQ(m.removeTracksFromGroup(g, {t[4], t[4], t[2]}), 1);
    EXPECT_TRUE(g->order.contains(t[4]->id));
    EXPECT_EQ(namesOf(m.groupTracks(g)), "An Bình Dung ");
    m.addToGroup(t[4], g->key);
    EXPECT_EQ(namesOf(m.groupTracks(g)), "An Bình Dung Em ");

    // A package's group lands at the end in the package's order.
    const AppModel::GroupImport imp = m.importGroups("nhóm", "#000000", {t[2], t[0], t[3]});
    EXPECT_EQ(namesOf(m.groupTracks(g)), "Bình Em Chi An Dung ");
    EXPECT_EQ(namesOf(imp.added), "Chi ");
    EXPECT_EQ(imp.before->order, (QList<int64_t>{t[0]->id, t[1]->id, t[3]->id, t[4]->id}));

    const AppModel::GroupImport builtIn = m.importGroups("Hay dùng", "#abcdef", {t[1]});
    EXPECT_EQ(builtIn.message, QStringLiteral(" · đã tạo nhóm Hay dùng (nhập)"));
    EXPECT_FALSE(builtIn.before);
    EXPECT_EQ(m.groups().back()->color, "#abcdef");
}

TEST_F(GroupsModel, OneTrackOperations)
{
    AppModel& m = *model;
    const GroupRef g = m.createGroup("Kết");
    struct Step {
        std::function<void()> op;
        QString toast; // empty: the toast stays as it was
        ToastKind kind;
    } steps[] = {
        {[&] { m.addToGroup(t[0], "nope"); }, QString(), ToastKind::normal},
        {[&] { m.addToGroup(t[0], g->key); }, "Đã thêm “An” vào cuối nhóm Kết", ToastKind::ok},
        {[&] { m.addToGroup(t[0], g->key); }, "“An” đã ở nhóm Kết", ToastKind::normal},
        {[&] { m.removeFromGroup(t[1], g->key); }, QString(), ToastKind::normal},
        {[&] { m.removeFromGroup(t[0], g->key); }, "Đã bỏ “An” khỏi nhóm Kết", ToastKind::normal},
        {[&] { m.removeFromAllGroups(t[0]); }, "“An” chưa ở nhóm nào", ToastKind::normal},
        {[&] { m.addToGroup(t[0], g->key); }, "Đã thêm “An” vào cuối nhóm Kết", ToastKind::ok},
        {[&] { m.removeFromAllGroups(t[0]); }, "Đã bỏ “An” khỏi mọi nhóm", ToastKind::normal},
        {[&] { m.starTrack(t[1]); }, "“Bình” đã ở Hay dùng", ToastKind::ok},
        {[&] { m.starTrack(t[1]); }, "“Bình” đã ở Hay dùng", ToastKind::ok},
    };
    for (const Step& s : steps) {
        m.dialogs().clearToast();
        s.op();
        EXPECT_EQ(toastText(), s.toast);
        if (m.toast()) {
            EXPECT_EQ(m.toast()->kind, s.kind) << s.toast.toStdString();
            EXPECT_EQ(m.toast()->until, nowMs + 3600);
        }
    }
    EXPECT_TRUE(t[0]->tags.isEmpty());
    EXPECT_TRUE(t[1]->fav);
    std::lock_guard lock(m.store->dirtyLock);
    EXPECT_TRUE(m.store->dirty.count(t[0]) && m.store->dirty.count(t[1]));
}

TEST_F(GroupsModel, DocumentReadByAFreshModel)
{
    AppModel& m = *model;
    const GroupRef a = m.createGroup("Mở màn"), b = m.createGroup("Kết");
    m.insertIntoGroup(a, {t[2], t[0], t[1]}, std::nullopt);
    m.insertIntoGroup(b, {t[3]}, std::nullopt);
    m.setGroupColor(b, "#e5484d");
    m.removeTracksFromGroup(a, {t[0]}); // its id stays in the stored order
    const QString keyA = a->key, keyB = b->key;

    reopen();
    ASSERT_EQ(names(), (std::vector<QString>{"Mở màn", "Kết"}));
    EXPECT_EQ(model->groups()[0]->key, keyA);
    EXPECT_EQ(model->groups()[1]->color, "#e5484d");
    EXPECT_EQ(t[2]->tags, QStringList{keyA});
    EXPECT_TRUE(t[0]->tags.isEmpty());
    // Trimmed to the members on reading, not saved until the next change.
    EXPECT_EQ(model->groups()[0]->order, (QList<int64_t>{t[2]->id, t[1]->id}));
    EXPECT_TRUE(model->store->getValue("nhom")->contains(QString::number(t[0]->id)));
    EXPECT_EQ(namesOf(model->groupTracks(model->groups()[0])), "Chi Bình ");
}

TEST_F(GroupsModel, DocumentMissingDamagedOrUnreadable)
{
    const QString stored = model->store->getValue("nhom").value();
    EXPECT_EQ(stored, "[]");
    model->insertIntoGroup(model->createGroup("Mở màn"), {t[0]}, std::nullopt);
    const QString good = model->store->getValue("nhom").value();

    // A document that does not decode: no groups this run, tags kept, the
    // stored text untouched.
    model->store->setValue("nhom", "[{\"Key\":\"g1\",\"Name\":\"x\"}]");
    reopen();
    EXPECT_TRUE(model->groups().empty());
    EXPECT_EQ(t[0]->tags.size(), 1);
    EXPECT_EQ(model->store->getValue("nhom").value(), "[{\"Key\":\"g1\",\"Name\":\"x\"}]");

    // The database cannot be read while the groups load: they stay stored,
    // the tags stay, the operator is told, and no later change writes over
    // them.
    model->store->setValue("nhom", good);
    reopen();
    ASSERT_EQ(model->groups().size(), 1u);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(libraryPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE kv RENAME TO kv_away", nullptr, nullptr, nullptr), SQLITE_OK);
    model->loadGroups();
    EXPECT_TRUE(model->groups().empty());
    EXPECT_EQ(t[0]->tags.size(), 1);
    EXPECT_TRUE(warning().startsWith("Không đọc được danh sách nhóm"));
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE kv_away RENAME TO kv", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    model->createGroup("Khác");
    EXPECT_EQ(model->store->getValue("nhom").value(), good);

    // No document at all: every tag goes and an empty list is stored.
    model->store->writes.sync([&] {
        sqlite3* db = nullptr;
        sqlite3_open(libraryPath().toUtf8().constData(), &db);
        sqlite3_exec(db, "DELETE FROM kv WHERE key='nhom'", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    reopen();
    EXPECT_TRUE(model->groups().empty());
    EXPECT_TRUE(t[0]->tags.isEmpty());
    EXPECT_EQ(model->store->getValue("nhom").value(), "[]");
}

// With the stored groups unreadable, every change to a group or to a track's
// membership is refused with the load warning: it could not be saved, and
// tags pointing at a group made now would point at nothing after a restart.
TEST_F(GroupsModel, ChangesAreRefusedWhileTheDocumentIsUnreadable)
{
    model->insertIntoGroup(model->createGroup("Mở màn"), {t[0], t[1]}, std::nullopt);
    const QString good = model->store->getValue("nhom").value();
    reopen();
    AppModel& m = *model;
    // Held as an open menu or editor would hold it.
    const GroupRef held = m.groups().at(0);
    const Group before = *held;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(libraryPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE kv RENAME TO kv_away", nullptr, nullptr, nullptr), SQLITE_OK);
    m.loadGroups();
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE kv_away RENAME TO kv", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(m.groups().empty());

    const struct {
        const char* what;
        std::function<void()> run;
    } changes[] = {
        {"create", [&] { EXPECT_FALSE(m.createGroup("Khác")); }},
        {"ask a new name", [&] { m.askNewGroupName(t[2]); }},
        {"import a package's group", [&] { EXPECT_FALSE(m.importGroups("Gói", "#abcdef", {t[2]}).key); }},
        {"ask a rename", [&] { m.askRenameGroup(held); }},
        {"rename", [&] { m.renameGroup(held, "Kết"); }},
        {"recolour", [&] { m.setGroupColor(held, "#e5484d"); }},
        {"reorder", [&] { m.setGroupTracks(held, {t[1], t[0]}); }},
        {"insert", [&] { EXPECT_EQ(m.insertIntoGroup(held, {t[2]}, 0), 0); }},
        {"take out", [&] { EXPECT_EQ(m.removeTracksFromGroup(held, {t[0]}), 0); }},
        {"take out of every group", [&] { m.removeFromAllGroups(t[1]); }},
        {"ask a delete", [&] { m.askDeleteGroup(held); }},
        {"undo a delete", [&] { m.undoDeleteGroup(held, 0, {t[0], t[1]}); }},
    };
    for (const auto& c : changes) {
        m.dialogs().clearWarn();
        m.dialogs().clearToast();
        c.run();
        EXPECT_TRUE(warning().startsWith("Không đọc được danh sách nhóm")) << c.what;
        EXPECT_FALSE(m.toast()) << c.what << ": " << toastText().toStdString();
        EXPECT_FALSE(m.modal()) << c.what;
        EXPECT_TRUE(m.groups().empty()) << c.what;
    }
    EXPECT_EQ(held->name, before.name);
    EXPECT_EQ(held->color, before.color);
    EXPECT_EQ(held->order, before.order);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(t[i]->tags, i < 2 ? QStringList{held->key} : QStringList{}) << i;
    {
        std::lock_guard lock(m.store->dirtyLock);
        EXPECT_TRUE(m.store->dirty.empty());
    }

    reopen();
    EXPECT_EQ(model->store->getValue("nhom").value(), good);
    ASSERT_EQ(names(), std::vector<QString>{"Mở màn"});
    EXPECT_EQ(namesOf(model->groupTracks(model->groups()[0])), "An Bình ");
}
