// Another program holds the library's write lock while the program runs (a
// database tool left in a transaction): the window goes on without waiting for
// it, the operator is told who holds the changes back, never that the disk is
// full, and what waited is written once the other program lets go. Held at
// the start: the window says so while the start waits, no longer than it
// says.
#include "app/AppModel.h"
#include "app/ModelTexts.h"
#include "program/AppDelegate.h"
#include "program/QuorlaPlayerApp.h"
#include "support/audio_fixtures.h"
#include "support/library_holder.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/musiclib_loop.h"
#include "support/widget_app.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <sqlite3.h>

using namespace modeltest;

namespace {

// The longest the main thread went without turning its event loop, told by
// a timer that asks to run every 2 ms.
class Heartbeat {
public:
    Heartbeat()
    {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
        since_.start();
        timer_.start();
    }
    qint64 longestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// The sqlite3 command-line tool, as an independent reader of the file.
QString sqliteTool(const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {libraryPath(), sql});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class HeldLibraryTest : public ModelTest {
protected:
    // Runs the step from the event loop, as the window's own events run, and
    // lets the loop turn a few times after it.
    void fromLoop(const std::function<void()>& step)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            step();
            ran = true;
        });
        ASSERT_TRUE(musiclib_test::runUntil([&] { return ran; }));
        QElapsedTimer turning;
        turning.start();
        ASSERT_TRUE(musiclib_test::runUntil([&] { return turning.elapsed() >= 30; }));
    }
    // Two seconds of the model's clock: the periodic save is queued once, and
    // has run when the last tick looks at what it found.
    void runTicks(AppModel& m)
    {
        fromLoop([&] {
            for (int i = 0; i < 60; ++i)
                m.tick();
        });
        fromLoop([&] {
            m.store->writes.sync([] {});
            m.tick();
        });
    }
};

TEST_F(HeldLibraryTest, AStarWaitsForTheOtherProgramWithoutHoldingTheWindowAndReachesTheFile)
{
    seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
    AppModel& m = make();
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    const TrackRef track = m.lib->tracks()[0];
    runTicks(m);
    ASSERT_FALSE(m.unsavedNotice(true));
    int quits = 0;
    AppDelegate delegate(&m, {});
    delegate.quitApplication = [&] { ++quits; };

    library_holder::LibraryHolder other(libraryPath());
    ASSERT_TRUE(other.held());
    Heartbeat beat;
    fromLoop([&] { m.starTrack(track); });
    runTicks(m);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, modelTexts::libraryHeld(false));
    EXPECT_EQ(m.warnPop()->text,
              "Kho nhạc đang bị một chương trình khác giữ: chưa lưu được kho nhạc. Đóng chương "
              "trình đang mở file kho nhạc, phần mềm tự lưu lại");

    // The window's close asks the library before it speaks, and says who
    // holds the change back.
    fromLoop([&] { EXPECT_FALSE(delegate.windowShouldClose()); });
    ASSERT_TRUE(m.isModalOpen());
    EXPECT_EQ(m.unsavedNotice(true), modelTexts::libraryHeld(true));
    EXPECT_EQ(m.unsavedNotice(true),
              "Kho nhạc đang bị một chương trình khác giữ: kho nhạc chưa lưu được, thoát bây "
              "giờ sẽ mất thay đổi. Đóng chương trình đang mở file kho nhạc rồi hãy thoát.");
    EXPECT_FALSE(m.unsavedNotice(true)->contains(QStringLiteral("ổ đĩa"))) << "the disk is not to blame";
    std::printf("longest the window stood still while the library was held: %lld ms\n",
                static_cast<long long>(beat.longestMs()));
    // Waiting for the lock as the start does stood the window still 5 s a
    // write; a turn of a loaded machine's loop is far below a second.
    EXPECT_LT(beat.longestMs(), 1000);
    fromLoop([&] { m.closeModal(); });
    EXPECT_EQ(sqliteTool(QStringLiteral("SELECT fav FROM tracks;")), QStringLiteral("0")) << "still held";

    // The other program lets go: the next periodic save writes the star.
    other.letGo();
    runTicks(m);
    EXPECT_FALSE(m.warnPop()) << "saved: the warning goes";
    EXPECT_FALSE(m.unsavedNotice(true));
    EXPECT_EQ(sqliteTool(QStringLiteral("SELECT name||'|'||fav FROM tracks;")), QStringLiteral("bai mot|1"));
    fromLoop([&] { EXPECT_FALSE(delegate.windowShouldClose()); });
    EXPECT_FALSE(m.unsavedNotice(true)) << "the question finds nothing waiting";
    fromLoop([&] { delegate.confirmQuit(); });
    musiclib_test::runUntil([&] { return quits > 0; }, 10000); // once the writer answered the confirm and the quit
    EXPECT_EQ(quits, 1);
    model.reset();
    EXPECT_EQ(sqliteTool(QStringLiteral("SELECT name||'|'||fav FROM tracks;")), QStringLiteral("bai mot|1"));
}

// Thoát while the library is still held: the question said what quitting
// loses, and the confirm quits without waiting for the other program.
TEST_F(HeldLibraryTest, QuittingWhileHeldIsToldAndDoesNotWaitForTheOtherProgram)
{
    seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
    AppModel& m = make();
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    runTicks(m);
    int quits = 0;
    AppDelegate delegate(&m, {});
    delegate.quitApplication = [&] { ++quits; };

    library_holder::LibraryHolder other(libraryPath());
    ASSERT_TRUE(other.held());
    Heartbeat beat;
    fromLoop([&] { m.starTrack(m.lib->tracks()[0]); });
    fromLoop([&] { EXPECT_FALSE(delegate.windowShouldClose()); });
    ASSERT_TRUE(m.isModalOpen());
    EXPECT_EQ(m.unsavedNotice(true), modelTexts::libraryHeld(true)) << "what the question shows";
    fromLoop([&] { delegate.confirmQuit(); });
    musiclib_test::runUntil([&] { return quits > 0; }, 10000);
    EXPECT_EQ(quits, 1) << "told, and confirmed";
    fromLoop([&] { model.reset(); });
    std::printf("longest the window stood still through the quit: %lld ms\n", static_cast<long long>(beat.longestMs()));
    EXPECT_LT(beat.longestMs(), 1000);
}

// A track added while another program holds the library, which meanwhile
// writes a row of its own under the id the track was given: once the other
// program lets go the track is saved under a new id, its row never over the
// other program's, and the queue, its group's order and the session name it
// there, in this window and at the next start.
TEST_F(HeldLibraryTest, ATrackAddedWhileHeldWhoseIdWasTakenKeepsItsPlacesUnderANewId)
{
    seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
    AppModel& m = make();
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    const TrackRef first = m.lib->tracks()[0];
    const GroupRef group = m.createGroup(QStringLiteral("Nhom"));
    ASSERT_TRUE(group);
    m.insertIntoGroup(group, {first}, std::nullopt);
    runTicks(m);
    ASSERT_FALSE(m.unsavedNotice(true));

    const QString song = QDir(musiclib_test::dataFolder()).filePath(QStringLiteral("bai moi.wav"));
    ASSERT_TRUE(fixtures::writeTone(song.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 660.0, 0.2));
    library_holder::LibraryHolder other(libraryPath());
    ASSERT_TRUE(other.held());
    auto adding = m.addFiles({song}, ImportOptions{}, true);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return adding.done(); }));
    TrackRef added;
    for (const TrackRef& t : m.lib->tracks())
        if (t->filePath == song)
            added = t;
    ASSERT_TRUE(added);
    const int64_t givenId = added->id;
    EXPECT_EQ(m.insertIntoGroup(group, {added}, 0), 1);
    runTicks(m);
    EXPECT_EQ(m.unsavedNotice(true), modelTexts::libraryHeld(true));
    ASSERT_TRUE(other.run(QStringLiteral("INSERT INTO tracks(id,path,file_name,name) VALUES(%1,'/khac/x.wav','x.wav',"
                                         "'cua chuong trinh khac');")
                              .arg(givenId)
                              .toUtf8()
                              .constData()));
    other.letGo();
    runTicks(m);
    runTicks(m);
    EXPECT_FALSE(m.unsavedNotice(true));
    EXPECT_GT(added->id, givenId);
    EXPECT_EQ(
        sqliteTool(QStringLiteral("SELECT id||'|'||path FROM tracks ORDER BY id;")),
        QStringLiteral("%1|/m/a.wav\n%2|/khac/x.wav\n%3|%4").arg(first->id).arg(givenId).arg(added->id).arg(song));
    EXPECT_EQ(m.C->queue, std::vector<TrackRef>{added});
    EXPECT_EQ(m.groupTracks(group), (std::vector<TrackRef>{added, first}));

    model.reset();
    AppModel& again = make();
    auto paths = [](const std::vector<TrackRef>& tracks) {
        QStringList out;
        for (const TrackRef& t : tracks)
            out << t->filePath;
        return out;
    };
    EXPECT_EQ(paths(again.C->queue), QStringList{song}) << "the session names the new id";
    const GroupRef reread = again.findGroup(group->key);
    ASSERT_TRUE(reread);
    EXPECT_EQ(paths(again.groupTracks(reread)), (QStringList{song, QStringLiteral("/m/a.wav")}))
        << "the group's order names the new id";
}

// The sqlite3 tool left in a transaction in exclusive locking mode, as a
// database tool open on the library holds it: even a reader waits.
class ToolHolding {
public:
    explicit ToolHolding(const QString& path)
    {
        tool_.start(QStringLiteral("sqlite3"), {path});
        // The tool waits out the probe's own moment of reading.
        tool_.write(".timeout 10000\nPRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\nUPDATE tracks SET name=name;\n");
        held_ = musiclib_test::runUntil([&] { return readerFindsItLocked(path); }, 30000);
    }
    ~ToolHolding() { letGo(); }
    ToolHolding(const ToolHolding&) = delete;
    ToolHolding& operator=(const ToolHolding&) = delete;
    bool held() const { return held_; }
    // The tool reads the end of its input and ends, and its transaction with it.
    void letGo()
    {
        if (tool_.state() == QProcess::NotRunning)
            return;
        tool_.closeWriteChannel();
        EXPECT_TRUE(tool_.waitForFinished(30000));
    }

private:
    static bool readerFindsItLocked(const QString& path)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const int rc = sqlite3_exec(db, "SELECT count(*) FROM tracks", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc == SQLITE_BUSY;
    }
    QProcess tool_;
    bool held_ = false;
};

// The start finds the library held: the waiting window says so, and that it
// waits, long before the wait it states is over; the wait ends by the time it
// stated (the open's every connection waited its own 5 s in turn: the window
// stayed blank three times as long, then said 5 s). A program that lets go
// within the wait lets the start go on.
TEST_F(HeldLibraryTest, AtTheStartTheWindowSaysAtOnceThatItWaitsAndWaitsNoLongerThanItSays)
{
    widgettest::app();
    seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
    const int statedS = LibraryStore::openLockWaitMs / 1000;
    const QString saysWaiting = modelTexts::libraryHeldWaiting(libraryPath(), statedS);
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "let go within the wait" : "held throughout");
        ToolHolding tool(libraryPath());
        ASSERT_TRUE(tool.held());

        // As the program's own start: the window paints first and shows
        // what the read says while it waits, then the library or the failure.
        QPointer<QLabel> waiting;
        QuorlaPlayerApp::Options o;
        o.model = options();
        o.paintFirst = QColor(Qt::black);
        o.waitingView = [&waiting](QWidget* parent) { return waiting = new QLabel(parent); };
        o.waitingNotice = [](QWidget* view, const QString& text) { static_cast<QLabel*>(view)->setText(text); };
        QElapsedTimer since;
        since.start();
        auto app = std::make_unique<QuorlaPlayerApp>(QStringList{QStringLiteral("quorla_player")}, std::move(o));
        app->window().show();
        ASSERT_TRUE(waiting);
        auto saysItWaits = [&] { return waiting && waiting->isVisible() && waiting->text() == saysWaiting; };
        ASSERT_TRUE(musiclib_test::runUntil([&] { return saysItWaits() || !app->reading(); }, 30000));
        const qint64 saidMs = since.elapsed();
        EXPECT_TRUE(saysItWaits()) << "the window shows that the start waits, while it waits";
        EXPECT_LT(saidMs, statedS * 1000) << "said while the stated wait still runs";
        if (letGo)
            tool.letGo();
        ASSERT_TRUE(musiclib_test::runUntil([&] { return !app->reading(); }, 60000));
        const qint64 endedMs = since.elapsed();
        std::printf("%s: said it waits after %lld ms, the start ended after %lld ms\n", letGo ? "let go" : "held",
                    static_cast<long long>(saidMs), static_cast<long long>(endedMs));
        if (letGo) {
            ASSERT_NE(app->model(), nullptr) << app->failureText().toStdString();
            EXPECT_EQ(app->model()->lib->tracks().size(), 1u);
            EXPECT_TRUE(app->failureText().isEmpty());
        } else {
            EXPECT_EQ(app->model(), nullptr);
            EXPECT_EQ(app->failureText(), modelTexts::libraryBusy(libraryPath(), statedS));
            // The stated wait and a margin for a loaded machine, far below the
            // three waits in turn.
            EXPECT_LT(endedMs, (statedS + 4) * 1000);
        }
        app.reset();
    }
}

} // namespace

// "Copy into the library" while another program holds the library: no copy
// is made without its record (a quit then would leave a file nothing names
// and no start removes); the tracks keep their own files and the operator
// is told which were not copied.
TEST_F(HeldLibraryTest, ACopyTheLibraryCannotRecordIsNotMadeAndTheOperatorIsTold)
{
    QTemporaryDir src;
    const QString song = src.filePath("bai giu.wav");
    ASSERT_TRUE(fixtures::writeTone(song.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 440, 0.2));
    AppModel& m = make();
    const QString folder = m.lib->copyFolder();
    library_holder::LibraryHolder other(libraryPath());
    ImportOptions copy;
    copy.copyToLibrary = true;
    ASSERT_TRUE(musiclib_test::finish(m.addFiles({song}, copy, false)));
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    EXPECT_EQ(m.lib->tracks()[0]->filePath, song) << "the track keeps its own file";
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList())
        << "no copy without its record";
    // A warning: the pop-up, not the toast.
    ASSERT_TRUE(m.warnPop());
    EXPECT_TRUE(m.warnPop()->text.contains(QStringLiteral("chưa chép vào kho, vẫn dùng file gốc (bai giu.wav)")))
        << m.warnPop()->text.toStdString();
}
