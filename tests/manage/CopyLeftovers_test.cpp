#include "library/Bg.h"
#include "library/OwnedFiles.h"
#include "manage/CopyLeftovers.h"
#include "manage/ImportOptions.h"
#include "model/DataDir.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/zip_tools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using namespace modeltest;

namespace {

bool put(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// A copy a run makes and records, and then ends: the next open of the
// library finds it left by an earlier run.
void makeAsEarlierRun(const QString& db, const QString& path)
{
    LibraryStoreRef store = LibraryStore::open(db);
    ASSERT_TRUE(store);
    const QFileInfo at(path);
    OwnedFiles::Made made = store->owned.make(at.absolutePath());
    ASSERT_EQ(::write(made.file.fd(), "x", 1), 1);
    ASSERT_EQ(made.file.name(OwnedFiles::numbered(at.fileName())).path, path);
}

// The folder's entries, links too, in byte order.
QStringList entriesOf(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.sort();
    return names;
}

// Only what an earlier run recorded goes, and of that only the very regular
// file recorded, directly in the folder, changed before the start and named
// by no saved track. The operator's own files stay, whatever their names;
// links put at a copy's name stay (dangling or leading to a file), and so
// do sub-folders with what they hold, and a record whose file is gone
// removes nothing. A record is settled once: a file put later at a removed
// copy's name stays at the next start.
TEST(CopyLeftovers, OnlyRecordedUnusedOldRegularFilesInTheFolderGo)
{
    const struct {
        const char* name;
        int startInS; // the start, from now
        QStringList removed;
    } cases[] = {
        {"everything is newer than the start", -60, {}},
        {"the start came after", 5, {".chep-do-1a2b.tam", "bai 1.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString db = dir.filePath("kho_nhac.db");
        const QDir d(dir.filePath("Nhac da chep"));
        ASSERT_TRUE(d.mkpath("sub"));
        const QString outside = dir.filePath("ngoai.wav");
        ASSERT_TRUE(put(outside));
        // The earlier run: its copies, one of them named by a saved track.
        for (const char* name : {"bai 1.wav", "Bai 2.WAV", ".chep-do-1a2b.tam", "sub/bai 4.wav", "link.mp3",
                                 "dangling.mp3", "chua chep.wav"})
            ASSERT_NO_FATAL_FAILURE(makeAsEarlierRun(db, d.filePath(QString::fromUtf8(name))));
        {
            LibraryStoreRef store = LibraryStore::open(db);
            ASSERT_TRUE(store);
            store->loadAll();
            TrackRef t = Track::make();
            t->filePath = d.filePath("Bai 2.WAV");
            t->fileName = QStringLiteral("Bai 2.WAV");
            t->setName(QStringLiteral("Bai 2"));
            store->insert({t});
        }
        // The operator's own files, and what the operator put at the names
        // of copies since.
        for (const char* name : {"bai 3.mp3", ".chep-do-9f.tam"})
            ASSERT_TRUE(put(d.filePath(QString::fromUtf8(name))));
        for (const char* name : {"link.mp3", "dangling.mp3", "chua chep.wav"})
            ASSERT_TRUE(QFile::remove(d.filePath(QString::fromUtf8(name))));
        ASSERT_TRUE(QFile::link(outside, d.filePath("link.mp3")));
        ASSERT_TRUE(QFile::link(d.filePath("nowhere.mp3"), d.filePath("dangling.mp3")));

        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(c.startInS);
        {
            LibraryStoreRef store = LibraryStore::open(db);
            ASSERT_TRUE(store);
            QStringList removed = copyLeftovers::removeRecorded(*store, {d.path()}, start);
            removed.sort();
            EXPECT_EQ(removed, c.removed);
        }
        QStringList left{"Bai 2.WAV", "bai 3.mp3", ".chep-do-9f.tam", "dangling.mp3", "link.mp3", "sub"};
        if (c.removed.isEmpty())
            left << "bai 1.wav"
                 << ".chep-do-1a2b.tam";
        left.sort();
        EXPECT_EQ(entriesOf(d.path()), left);
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(QFileInfo::exists(d.filePath("sub/bai 4.wav")));
        EXPECT_TRUE(QFileInfo(d.filePath("link.mp3")).isSymLink());

        ASSERT_TRUE(put(d.filePath("bai 1.wav")));
        LibraryStoreRef again = LibraryStore::open(db);
        ASSERT_TRUE(again);
        EXPECT_EQ(copyLeftovers::removeRecorded(*again, {d.path()}, QDateTime::currentDateTimeUtc().addSecs(60)),
                  QStringList())
            << "no record is left to act on";
    }
}

// The start of the program itself, on its data folder.
class CopyLeftoversAtStart : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        folder = dataPath(kCopiedMusicFolderName); // the scratch data folder is in place only now
        QFile::remove(folder);                     // a link a test left
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        ModelTest::TearDown();
        // Never removed recursively through a link: that would empty its target.
        if (QFileInfo(folder).isSymLink())
            QFile::remove(folder);
    }
    QString copied(const QString& name) const { return QDir(folder).filePath(name); }
    // Turns the event loop past the start's clean-up and waits for the
    // background work it began.
    static void pastTheCleanUp()
    {
        musiclib_test::runUntil([] { return false; }, 2500);
        bgPool().waitForDone(30000);
    }

    QString folder;
    QTemporaryDir srcDir;
};

// The start removes the copy an earlier run recorded and left unused; the
// operator's own files in the folder stay (also one named like a partial
// copy), and so does a copy the "copy into the library" import made for a
// track: the track's row claims it.
TEST_F(CopyLeftoversAtStart, OnlyARecordedLeftoverGoesNotTheOperatorsFilesNorATracksCopy)
{
    const QString song = srcDir.filePath("bai hat.wav");
    ASSERT_TRUE(fixtures::writeTone(song.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 440, 0.2));
    {
        AppModel& m = make();
        ImportOptions copy;
        copy.copyToLibrary = true;
        ASSERT_TRUE(musiclib_test::finish(m.addFiles({song}, copy, false)));
        ASSERT_EQ(m.lib->tracks().size(), 1u);
        ASSERT_EQ(m.lib->tracks()[0]->filePath, copied("bai hat.wav"));
        EXPECT_EQ(ziptools::run("sqlite3", {libraryPath(), "SELECT claim FROM copy_records"}).output.trimmed(), "row")
            << "the track's row claims the copy";
        model.reset();
    }
    ASSERT_NO_FATAL_FAILURE(makeAsEarlierRun(libraryPath(), copied("bo do.wav")));
    for (const char* name : {"cua toi.mp3", ".chep-do-77.tam"})
        ASSERT_TRUE(put(copied(QString::fromUtf8(name))));

    QThread::msleep(20); // all of it before the start
    AppModel& m = make();
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    EXPECT_TRUE(musiclib_test::runUntil([&] { return !QFileInfo::exists(copied("bo do.wav")); }, 10000));
    pastTheCleanUp();
    EXPECT_EQ(entriesOf(folder), (QStringList{".chep-do-77.tam", "bai hat.wav", "cua toi.mp3"}));
}

// "Nhac da chep" as a link to a music drive: the start empties nothing
// there, not even a copy an earlier run recorded through the link.
TEST_F(CopyLeftoversAtStart, NothingIsRemovedThroughACopyFolderThatIsALink)
{
    const QString drive = srcDir.filePath("o nhac");
    ASSERT_TRUE(QDir().mkpath(drive));
    const QStringList songs{"1.wav", "2.mp3", "3.flac", "4.wav"};
    for (const QString& name : songs)
        if (name != "4.wav")
            ASSERT_TRUE(put(QDir(drive).filePath(name)));
    // The copy was made in the folder, and moved with it to the drive
    // since: the very file recorded, reached now through the link.
    ASSERT_NO_FATAL_FAILURE(makeAsEarlierRun(libraryPath(), copied("4.wav")));
    ASSERT_TRUE(QFile::rename(copied("4.wav"), QDir(drive).filePath("4.wav")));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(drive, folder));

    QThread::msleep(20);
    make();
    pastTheCleanUp();
    EXPECT_EQ(entriesOf(drive), songs);
}

// The child of ACopyIntoTheLibraryKilledMidwayIsGoneAtTheNextStart: adds the
// files its environment names with "copy into the library" and never ends
// by itself.
constexpr const char* kChildEnv = "QUORLA_COPY_INTO_LIBRARY_CHILD";

TEST(CopyIntoLibraryKillChild, AddsUntilKilled)
{
    const QString files = qEnvironmentVariable(kChildEnv);
    if (files.isEmpty())
        GTEST_SKIP() << "runs only as the child of ACopyIntoTheLibraryKilledMidwayIsGoneAtTheNextStart";
    static int argc = 1;
    static char name[] = "copy_child";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    auto m = AppModel::create(o);
    ASSERT_TRUE(m);
    ImportOptions copy;
    copy.copyToLibrary = true;
    auto task = m->addFiles(files.split(QLatin1Char('\n')), copy, false);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// kill -9 while "copy into the library" writes its copies: the one cut
// short left nothing at any name, and the next start removes every copy
// already named, as no track was saved for any; also the copy whose name a
// track elsewhere has in another letter case. A song the operator puts at
// the name of a copy not yet whole stays: nothing was recorded at that name.
TEST_F(CopyLeftoversAtStart, ACopyIntoTheLibraryKilledMidwayIsGoneAtTheNextStart)
{
    const QString elsewhere = srcDir.filePath("khac/LON 1.wav");
    ASSERT_TRUE(QDir().mkpath(srcDir.filePath("khac")));
    ASSERT_TRUE(fixtures::writeTone(elsewhere.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 330, 0.2));
    {
        AppModel& m = make();
        ASSERT_TRUE(musiclib_test::finish(m.addFiles({elsewhere}, ImportOptions{}, false)));
        ASSERT_EQ(m.lib->tracks().size(), 1u);
        model.reset();
    }
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        files << srcDir.filePath(QStringLiteral("lon %1.wav").arg(i));
        ASSERT_TRUE(ziptools::writeAll(files.back(), ziptools::noise(32 << 20, uint32_t(i))));
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, files.join('\n'));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CopyIntoLibraryKillChild.AddsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    // Killed once a second copy is on its way: the first is named, whole.
    QDeadlineTimer deadline(60000);
    while (entriesOf(folder).isEmpty() && !deadline.hasExpired() && child.state() == QProcess::Running)
        QThread::usleep(100);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_GE(entriesOf(folder).size(), 1) << "the kill came after the copies";
    ASSERT_TRUE(entriesOf(folder).contains("lon 1.wav"));
    ASSERT_FALSE(entriesOf(folder).contains("lon 3.wav")) << "the kill came after the last copy began";
    ASSERT_TRUE(put(copied("lon 3.wav")));
    QThread::msleep(20); // before the start

    AppModel& m = make();
    ASSERT_EQ(m.lib->tracks().size(), 1u) << "the kill came after the tracks were saved";
    EXPECT_TRUE(musiclib_test::runUntil([&] { return entriesOf(folder) == QStringList{"lon 3.wav"}; }, 10000))
        << entriesOf(folder).join(", ").toStdString();
    pastTheCleanUp();
    EXPECT_EQ(entriesOf(folder), QStringList{"lon 3.wav"}) << "the operator's song stays";
    for (const QString& f : files)
        EXPECT_TRUE(QFileInfo::exists(f)) << "the operator's own file stays";
}

} // namespace
