// The session snapshot: its stored form, what a save writes, what a start
// restores, a real crash: a child process that plays a track is killed and
// the next start offers the resume, and a quit whose last writes another
// program refuses.
#include "support/model_fixture.h"
#include "support/scripted_right.h"

#include "app/ModelTexts.h"
#include "app/SessionData.h"
#include "support/audio_fixtures.h"
#include "support/library_holder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <cstdlib>

using namespace modeltest;

namespace {

QJsonObject stored(AppModel& m)
{
    const std::optional<QString> text = m.store->getValue(QStringLiteral("phien"));
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
}

PlayerRef deck(AppModel& m, const TrackRef& t, double pos, FadeReason fade = FadeReason::none)
{
    auto d = std::make_shared<Player>(t);
    d->pos = pos;
    d->fade = fade;
    m.C->players.push_back(d);
    return d;
}

} // namespace

TEST(SessionData, StoredForm)
{
    struct Case {
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {R"({"Queue":[3,1,3],"Pick":2,"CurId":1,"CurPos":12.5,"CutId":4,"CutPos":7,"QueueAt":3})", true},
        {R"({"Queue":[],"CurPos":0,"CutPos":0,"Other":"x","Pick":null})", true},
        {R"({"Queue":[],"CurPos":0})", false},               // no CutPos
        {R"({"Queue":"1,2","CurPos":0,"CutPos":0})", false}, // Queue no array
        {R"({"Queue":[1.5],"CurPos":0,"CutPos":0})", false}, // no id
        {R"({"Queue":[],"CurPos":"0","CutPos":0})", false},
        {R"({"Queue":[],"CurPos":0,"CutPos":0,"CurId":"7"})", false},
        {R"([1,2])", false},
        {R"(nonsense)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionData::decode(c.text).has_value(), c.readable) << c.text;

    const SessionData full = *SessionData::decode(cases[0].text);
    EXPECT_EQ(full.queue, (QList<int64_t>{3, 1, 3}));
    EXPECT_EQ(full.curId, 1);
    EXPECT_EQ(full.curPos, 12.5);
    const SessionData again = *SessionData::decode(*full.encode());
    EXPECT_EQ(again.encode(), full.encode());

    const QJsonObject empty = QJsonDocument::fromJson(*SessionData{}.encode()).object();
    EXPECT_EQ(empty.keys(), (QStringList{"CurPos", "CutPos", "Queue"})) << "absent fields are left out";

    SessionData bad;
    bad.curPos = std::nan("");
    EXPECT_FALSE(bad.encode()) << "a position JSON cannot hold is not written";
}

TEST_F(ModelTest, SaveWritesOnlyWhatChangedAndNeverAFadingDeck)
{
    TrackRef a = makeTrack("A", "/nhac/a.wav");
    TrackRef b = makeTrack("B", "/nhac/b.wav");
    seedLibrary({a, b});
    AppModel& m = make();
    TrackRef ta = libraryTrack(a->id), tb = libraryTrack(b->id);

    m.saveSession(false);
    EXPECT_EQ(stored(m), QJsonDocument::fromJson(R"({"Queue":[],"CurPos":0,"CutPos":0})").object());

    deck(m, ta, 50, FadeReason::replace);
    deck(m, tb, 93.5);
    m.saveSession(false);
    EXPECT_EQ(stored(m).value("CurId").toInteger(), tb->id) << "the newer deck that does not fade";
    m.saveSession(true);
    EXPECT_FALSE(stored(m).contains("CurId")) << "the clean-quit form";
    EXPECT_EQ(stored(m).value("CurPos").toDouble(), 93.5);

    m.C->players.back()->fade = FadeReason::user;
    m.saveSession(false);
    EXPECT_FALSE(stored(m).contains("CurId")) << "every deck fading";
    EXPECT_EQ(stored(m).value("CurPos").toDouble(), 0);
    m.C->players.clear();

    // An unchanged session is not written again: a value put there behind the
    // model's back stays.
    m.saveSession(false);
    m.store->setValue("phien", "marker");
    m.saveSession(false);
    EXPECT_EQ(m.store->getValue("phien"), QStringLiteral("marker"));
}

TEST_F(ModelTest, RestoreAtStart)
{
    TrackRef a = makeTrack("A", "/nhac/a.wav");
    TrackRef b = makeTrack("B", "/nhac/b.wav");
    TrackRef c = makeTrack("C", "/nhac/c.wav");
    seedLibrary({a, b, c});
    const int64_t gone = c->id + 100;
    struct Case {
        QString session;
        bool removePlayed;
        QList<int64_t> queue;
        int64_t pick, cursor, cut; // 0 = none
        double cutPos;
        bool notice;
    };
    const auto js = [](const char* f, auto... args) { return QString::asprintf(f, args...); };
    const Case cases[] = {
        {js(R"({"Queue":[%ld,%ld,%ld,%ld],"Pick":%ld,"QueueAt":%ld,"CutId":%ld,"CutPos":4,"CurPos":0})", a->id, gone,
            b->id, a->id, c->id, b->id, c->id),
         false,
         {a->id, b->id, a->id},
         c->id,
         b->id,
         c->id,
         4,
         false},
        {js(R"({"Queue":[],"CutId":%ld,"CutPos":4,"CurId":%ld,"CurPos":61.5})", a->id, b->id),
         false,
         {},
         0,
         0,
         b->id,
         61.5,
         true},
        {js(R"({"Queue":[],"CutId":%ld,"CutPos":4,"CurId":%ld,"CurPos":61.5})", a->id, gone),
         false,
         {},
         0,
         0,
         a->id,
         4,
         false},
        {js(R"({"Queue":[%ld,%ld],"QueueAt":%ld,"CurPos":0,"CutPos":0})", a->id, b->id, a->id),
         true,
         {a->id, b->id},
         0,
         0,
         0,
         0,
         false},
        {js(R"({"Queue":[%ld],"CurPos":0})", a->id), false, {}, 0, 0, 0, 0, false},
    };
    for (const Case& k : cases) {
        model.reset();
        {
            LibraryStoreRef s = LibraryStore::open(libraryPath());
            s->setValue("phien", k.session);
        }
        auto settings = Settings::load();
        settings->queueRemovePlayed = k.removePlayed;
        settings->save();
        AppModel& m = make();
        musiclib_test::runUntil([] { return false; }, 50);
        QList<int64_t> queue;
        for (const TrackRef& t : m.C->queue)
            queue.append(t->id);
        EXPECT_EQ(queue, k.queue) << k.session.toStdString();
        EXPECT_EQ(m.C->pick ? m.C->pick->id : 0, k.pick) << k.session.toStdString();
        EXPECT_EQ(m.C->queueAt ? m.C->queueAt->id : 0, k.cursor) << k.session.toStdString();
        EXPECT_EQ(m.C->lastCut ? m.C->lastCut->item->id : 0, k.cut) << k.session.toStdString();
        if (m.C->lastCut) {
            EXPECT_EQ(m.C->lastCut->pos, k.cutPos);
        }
        EXPECT_EQ(m.warnPop().has_value(), k.notice) << k.session.toStdString();
        if (k.notice) {
            EXPECT_EQ(m.warnPop()->text, modelTexts::crashNotice(QStringLiteral("B")));
        }
    }
}

// ---- a real crash

namespace {
const char* const kChildEnv = "QUORLA_CRASH_CHILD";
}

// The child: plays the library's first track on an offline engine rendered in
// real time, ticks like the program, and tells the parent where it is once a
// snapshot with the playing track has been saved. It never ends by itself.
TEST(CrashChild, PlaysUntilKilled)
{
    const QByteArray ready = qgetenv(kChildEnv);
    if (ready.isEmpty())
        GTEST_SKIP() << "runs only as the child of CrashResume";
    static int argc = 1;
    static char name[] = "crash_child";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    AppModel::Options o;
    o.offlineEngine = true;
    auto m = AppModel::create(o);
    ASSERT_TRUE(m);
    ASSERT_FALSE(m->lib->tracks().empty());
    m->C->play(m->lib->tracks().front(), false);
    bool told = false;
    for (;;) {
        m->tick();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(33);
        if (!told && m->tickCount % 60 == 0 && !m->C->players.empty() && m->C->players.back()->pos > 1.0) {
            QFile f(QString::fromLocal8Bit(ready));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray::number(m->C->players.back()->pos, 'f', 3));
            told = true;
        }
    }
}

TEST_F(ModelTest, CrashResumeAfterSigkill)
{
    const QString wav = modeltest::dataFolder() + "/Bai ket.wav";
    ASSERT_TRUE(fixtures::writeTone(wav.toStdString(), fixtures::Format::Wav, 48000, 2, 30.0, 440, 0.2));
    TrackRef t = makeTrack("Bài kết", wav, 30);
    seedLibrary({t});

    const QString ready = modeltest::dataFolder() + "/child_ready";
    QFile::remove(ready);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, ready);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CrashChild.PlaysUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(musiclib_test::runUntil([&] { return QFileInfo(ready).size() > 0; }, 60000))
        << "the child never played";
    QFile f(ready);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const double childPos = f.readAll().toDouble();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    AppModel& m = make();
    ASSERT_TRUE(m.C->lastCut);
    EXPECT_EQ(m.C->lastCut->item->id, t->id);
    EXPECT_NEAR(m.C->lastCut->pos, childPos, 0.05) << "the position of the last snapshot";
    EXPECT_GT(m.C->lastCut->pos, 1.0);
    EXPECT_FALSE(m.warnPop()) << "the notice waits until construction has finished";
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.warnPop().has_value(); }, 5000));
    EXPECT_EQ(m.warnPop()->text, modelTexts::crashNotice(QStringLiteral("Bài kết")));

    // A clean quit: the next start offers no resume.
    m.shutdown();
    model.reset();
    AppModel& next = make();
    musiclib_test::runUntil([] { return false; }, 100);
    EXPECT_FALSE(next.warnPop());
    EXPECT_FALSE(stored(next).contains("CurId"));
}

// ---- a quit that cannot write everything

// Another program takes the library's write lock just before the quit's
// first or its second write. Whatever reached the file, the clean-quit form
// never got there without the star clicked last: either both did, or the
// next start offers the resume of the track that played, the sign that the
// quit lost something.
TEST_F(ModelTest, TheCleanQuitIsNeverOnDiskWithoutTheLastEdit)
{
    for (const int takenBeforeWrite : {1, 2}) {
        SCOPED_TRACE("the library taken before the quit's write " + std::to_string(takenBeforeWrite));
        model.reset();
        wipeData();
        TrackRef a = makeTrack("Bài kết", "/nhac/ket.wav");
        seedLibrary({a});
        const auto right = std::make_shared<ScriptedRight>();
        AppModel::Options o = options();
        o.right = right;
        model = AppModel::create(o);
        ASSERT_TRUE(model);
        AppModel& m = *model;
        const TrackRef t = libraryTrack(a->id);
        ASSERT_TRUE(t);
        deck(m, t, 42.0);
        m.saveSession(false); // what the tick stores while the track plays
        ASSERT_TRUE(stored(m).contains("CurId"));
        m.C->players.clear();
        m.starTrack(t);

        // The right is asked inside each transaction, which holds the file
        // then: the other program takes it before the quit, or on the write
        // queue right after the write before the one it is taken before.
        int writes = 0;
        std::unique_ptr<library_holder::LibraryHolder> other;
        const auto takeTheLibrary = [&] { other = std::make_unique<library_holder::LibraryHolder>(libraryPath()); };
        if (takenBeforeWrite == 1) {
            m.store->writes.sync([] {});
            takeTheLibrary();
        }
        right->answer = [&] {
            if (++writes == takenBeforeWrite - 1)
                m.store->writes.async(takeTheLibrary);
            return true;
        };
        m.shutdown();
        model.reset();
        ASSERT_TRUE(takenBeforeWrite > 1 || (other && other->held())) << "the other program never held the file";
        other.reset();

        AppModel& next = make();
        const bool starred = libraryTrack(a->id)->fav;
        if (takenBeforeWrite == 1) {
            EXPECT_FALSE(starred) << "every write of the quit was refused, yet the star is there";
        }
        if (!starred) {
            EXPECT_TRUE(musiclib_test::runUntil([&] { return next.warnPop().has_value(); }, 5000))
                << "the star is lost and the stored session says a clean quit";
            if (next.warnPop()) {
                EXPECT_EQ(next.warnPop()->text, modelTexts::crashNotice("Bài kết"));
            }
        }
    }
}
