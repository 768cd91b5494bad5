// The NEXT box, replay and status texts on a table of queue states, and the
// queue actions of the model.
#include "support/model_fixture.h"

#include "app/ModelTexts.h"
#include "library/TextUtil.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace modeltest;

namespace {

// Three tracks are seeded before make() builds the model, then a, b and c are looked up again by
// id. The tests change and queue these looked-up tracks, not the sa, sb and sc used for seeding.
struct QueueModel : ModelTest {
    TrackRef a, b, c;
    void SetUp() override
    {
        ModelTest::SetUp();
        TrackRef sa = makeTrack("An", "/n/a.wav"), sb = makeTrack("Bình", "/n/b.wav"),
                 sc = makeTrack("Chi", "/n/c.wav");
        seedLibrary({sa, sb, sc});
        make();
        a = libraryTrack(sa->id);
        b = libraryTrack(sb->id);
        c = libraryTrack(sc->id);
    }
};

} // namespace

TEST_F(QueueModel, NextBoxTitleAndHint)
{
    AppModel& m = *model;
    // Two groups, as the stored list brings them.
    QJsonArray stored;
    for (const Group& g : {Group{"g1", "Mở màn", "gold", {}}, Group{"g2", "Kết", "red", {}}})
        stored.append(g.toJson());
    m.store->setValue(QStringLiteral("nhom"), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    // loadGroups() turns the JSON just stored under "nhom" into the model's groups; without it the
    // group hints below would have no names to show.
    m.loadGroups();
    ASSERT_EQ(m.groups().size(), 2u);
    struct Case {
        const char* what;
        std::vector<TrackRef> queue;
        TrackRef cursor, pick, missing;
        bool loop;
        QString title, hint;
    };
    // The tags list g2 before g1 and hold an id that no group has. The expected hint "Kết, Mở màn"
    // thus proves that names follow the track's tag order and that an unknown id is dropped.
    b->tags = {"g2", "nope", "g1"};
    c->note = "Chờ MC giới thiệu";
    const QString playedThrough = modelTexts::hintPlayedThrough;
    // A title's position counts from 1 in the queue. With the cursor on c, the loop on and a
    // missing, the search wraps to a, skips it and stops at b, hence "THỨ 2" and b's groups as the
    // hint.
    const Case cases[] = {
        {"empty queue", {}, nullptr, nullptr, nullptr, true, "KẾ TIẾP", modelTexts::hintEmpty},
        {"NEXT chosen", {a, b, c}, nullptr, c, nullptr, true, "KẾ TIẾP · BÀI VỪA CHỌN", "Chờ MC giới thiệu"},
        {"no cursor", {a, b, c}, nullptr, nullptr, nullptr, true, "KẾ TIẾP · BÀI CHỜ ĐẦU TIÊN", "Chưa có nhóm"},
        {"cursor on the first", {a, b, c}, a, nullptr, nullptr, true, "KẾ TIẾP · BÀI CHỜ THỨ 2", "Kết, Mở màn"},
        {"last entry, loop on",
         {a, b, c},
         c,
         nullptr,
         nullptr,
         true,
         "KẾ TIẾP · LẶP LẠI TỪ ĐẦU HÀNG CHỜ",
         "Chưa có nhóm"},
        {"last entry, loop on, first missing",
         {a, b, c},
         c,
         nullptr,
         a,
         true,
         "KẾ TIẾP · LẶP LẠI, BÀI CHỜ THỨ 2",
         "Kết, Mở màn"},
        {"last entry, loop off", {a, b, c}, c, nullptr, nullptr, false, "KẾ TIẾP", playedThrough},
    };
    // All cases run on one model, so each sets the queue, loop, missing flags and pick afresh. The
    // cursor is set only where a case has one; the cases without one stand first, so none of them
    // follows a case that set it.
    for (const Case& k : cases) {
        m.C->setQueue(k.queue);
        m.C->setLoopQueue(k.loop);
        // A null missing matches no track, which also clears the flag a previous case left.
        for (const TrackRef& t : {a, b, c})
            t->missing = t == k.missing;
        if (k.cursor)
            m.C->setQueueCursor(k.cursor);
        m.C->pick = k.pick;
        EXPECT_EQ(m.nextBoxTitle(), k.title) << k.what;
        EXPECT_EQ(m.nextBoxHint(), k.hint) << k.what;
    }
}

TEST_F(QueueModel, ReplayAndStatusTexts)
{
    AppModel& m = *model;
    EXPECT_EQ(m.replayButtonText(), QStringLiteral("Phát lại chỗ vừa tắt"));
    // The label counts from the in point: a cut at 75 s less 15 s gives 01:00.
    a->inP = 15;
    m.C->restoreLastCut(CutInfo{a, 75, std::nullopt});
    EXPECT_EQ(m.replayButtonText(), QStringLiteral("An 01:00"));

    EXPECT_EQ(m.libraryStatusText(), QString());
    m.lib->stopAnalysis(); // the results below are applied by hand
    std::vector<TrackRef> queued;
    for (int i = 0; i < 10; ++i) {
        queued.push_back(makeTrack(QString::number(i), "/n/x" + QString::number(i)));
        m.lib->queueForAnalysis(queued.back());
    }
    for (int i = 0; i < 3; ++i)
        m.lib->applyAnalysis(queued[size_t(i)], -5, engine_analysis_result{}, std::nullopt, false);
    // Tracks already analysed stay in the total: three results out of ten queued read 3/10, not
    // 3/7.
    EXPECT_EQ(m.libraryStatusText(), QStringLiteral("Đang phân tích 3/10 bài…"));
}

TEST_F(QueueModel, RemovePlayedReportsWhatItDid)
{
    AppModel& m = *model;
    TrackRef d = makeTrack("D", "/n/d"), e = makeTrack("E", "/n/e");
    struct Case {
        bool loop, on;
        QString toast;
        size_t left;
    };
    // With the cursor on c, the third of five, a, b and c count as played, the cursor's own track
    // included. Looping moves them to the end and keeps 5; without the loop they go and 2 stay.
    const Case cases[] = {
        {true, true, "Đã đưa 3 bài đã phát xuống cuối hàng chờ", 5},
        {false, true, "Đã bỏ 3 bài đã phát khỏi hàng chờ", 2},
        {false, false, "", 5},
    };
    for (const Case& k : cases) {
        // Put off first, so that the setting left on by the case before does not carry over and
        // the call under test makes the change.
        m.C->setRemovePlayed(false);
        m.C->setLoopQueue(k.loop);
        m.C->setQueue({a, b, c, d, e});
        m.C->setQueueCursor(c);
        m.dialogs().clearToast();
        m.setRemovePlayed(k.on);
        EXPECT_EQ(m.toast() ? m.toast()->text : QString(), k.toast);
        EXPECT_EQ(m.C->queue.size(), k.left);
        // The settings are read back from storage, so pending writes must finish first.
        modeltest::writesDone(m);
        EXPECT_EQ(Settings::load()->queueRemovePlayed, k.on) << "saved";
    }
}

TEST_F(QueueModel, QueueActions)
{
    AppModel& m = *model;
    m.askClearQueue();
    EXPECT_FALSE(m.modal()) << "nothing to clear, no question";

    m.C->setQueue({a, b});
    m.insertIntoQueue(c, 0);
    ASSERT_EQ(m.C->queue.front(), c);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, QStringLiteral("Đã xếp “Chi” vào hàng chờ, thứ 1"));
    m.dialogs().clearToast();
    // c is already queued, so this moves it instead of adding a second entry; the question below
    // still counts 3.
    m.insertIntoQueue(c, 2);
    EXPECT_FALSE(m.toast()) << "moving a queued track says nothing";

    m.askClearQueue();
    ASSERT_TRUE(m.modal());
    const auto* confirm = m.modal()->as<modal::Confirm>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->title, QStringLiteral("Bỏ hết 3 bài khỏi hàng chờ?"));
    EXPECT_EQ(confirm->ok, QStringLiteral("Bỏ hết 3 bài"));
    EXPECT_EQ(m.modal()->width, 540);
    // Opening the question clears nothing; its action does, so the test runs it by hand.
    confirm->action();
    EXPECT_TRUE(m.C->queue.empty());
    EXPECT_EQ(m.toast()->text, QStringLiteral("Đã bỏ hết 3 bài khỏi hàng chờ"));

    m.rowAction(b, 5);
    ASSERT_TRUE(m.modal());
    const auto* ask = m.modal()->as<modal::AskText>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title, QStringLiteral("Tên hiển thị của bài"));
    EXPECT_EQ(ask->value, QStringLiteral("Bình"));
    // Set by hand so that the check below shows that renaming clears it.
    b->junk = true;
    ask->done(QStringLiteral("Bình Minh"));
    EXPECT_EQ(b->name, QStringLiteral("Bình Minh"));
    EXPECT_EQ(b->searchKey, foldForSearch(QStringLiteral("Bình Minh")));
    EXPECT_FALSE(b->junk);
    {
        // The lock has a scope of its own, so it is released before the later calls that may need
        // it.
        std::lock_guard lock(m.store->dirtyLock);
        EXPECT_TRUE(m.store->dirty.count(b));
    }

    const bool fav = a->fav;
    m.rowAction(a, 0);
    EXPECT_NE(a->fav, fav);

    m.setAutoQueue(false);
    EXPECT_FALSE(m.C->autoQueue);
    modeltest::writesDone(m);
    EXPECT_FALSE(Settings::load()->autoQueue);
}
