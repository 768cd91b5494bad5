#include "library/LibraryStore.h"
#include "library/OwnedFiles.h"
#include "library/Seams.h"
#include "support/bindfs_mount.h"
#include "support/exfat_disk.h"
#include "support/musiclib_loop.h"
#include "support/scripted_right.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool put(const QString& path, const QByteArray& bytes = "operator")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// This very test program run again as the child test `filter`, given
// `folder` in the environment variable `envName`; its output is ours.
void startChild(QProcess& child, const char* envName, const QString& folder, const char* filter)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(envName), folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
}

// The folder's entries, hidden ones and links too, in byte order.
QStringList entriesOf(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.sort();
    return names;
}

// A copy as the program makes one: made without a name, written, named.
QString makeCopy(LibraryStore& store, const QString& folder, const QString& name, const QByteArray& bytes = "copy")
{
    OwnedFiles::Made made = store.owned.make(folder);
    EXPECT_TRUE(made.file.isOpen());
    EXPECT_EQ(::write(made.file.fd(), bytes.constData(), size_t(bytes.size())), bytes.size());
    return made.file.name(OwnedFiles::numbered(name)).path;
}

QStringList removedAtStart(const QString& db, const QStringList& folders, int startInS = 60)
{
    LibraryStoreRef next = LibraryStore::open(db);
    EXPECT_TRUE(next);
    return next ? next->owned.removeEarlier(folders, QDateTime::currentDateTimeUtc().addSecs(startInS)) : QStringList();
}

// The owner writes its file without a name, and names it only once whole:
// at the first name nothing stands at (a file, a link, a FIFO are passed by,
// never opened or followed), recorded just before with its identity and the
// whole file's size and time; a window that may not write makes nothing. A
// start removes an unclaimed recorded file only while its name still holds
// that very file: not the operator's file put there later, nor a `cp` over
// the copy (same inode and birth, new content), nor a file born at another
// moment than the one recorded.
TEST(OwnedFiles, MakesWithoutANameNamesOnlyWholeAndRemovesOnlyTheVeryFileRecorded)
{
    enum class AtName { nothing, file, link, fifo };
    enum class Later { left, replacedByOperator, removedByOperator, copiedOver, bornOtherwise };
    const struct {
        const char* name;
        AtName atName;
        bool mayWrite;
        Later later;
        bool removedAtStart;
    } cases[] = {
        {"a free name", AtName::nothing, true, Later::left, true},
        {"a file at the name", AtName::file, true, Later::left, true},
        {"a link at the name", AtName::link, true, Later::left, true},
        {"a FIFO at the name", AtName::fifo, true, Later::left, true},
        {"the right says no", AtName::nothing, false, Later::left, false},
        {"the operator's file put at the name later", AtName::nothing, true, Later::replacedByOperator, false},
        {"the copy removed by the operator", AtName::nothing, true, Later::removedByOperator, false},
        {"a cp of the operator's over the copy", AtName::nothing, true, Later::copiedOver, false},
        {"a file born at another moment than recorded", AtName::nothing, true, Later::bornOtherwise, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString db = dir.filePath("kho_nhac.db");
        const QString folder = dir.filePath("Nhac da chep");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString name = QDir(folder).filePath("bai.wav");
        const QString outside = dir.filePath("ngoai.wav");
        ASSERT_TRUE(put(outside, "outside"));
        if (c.atName == AtName::file) {
            ASSERT_TRUE(put(name));
        }
        if (c.atName == AtName::link) {
            ASSERT_TRUE(QFile::link(outside, name));
        }
        if (c.atName == AtName::fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0644), 0);
        }
        const QStringList before = entriesOf(folder);
        const QString expected = c.atName == AtName::nothing ? name : QDir(folder).filePath("bai (2).wav");
        {
            const auto right = std::make_shared<ScriptedRight>();
            right->answer = [&] { return c.mayWrite; };
            LibraryStoreRef store = LibraryStore::open(db, nullptr, {}, {}, right);
            ASSERT_TRUE(store);
            OwnedFiles::Made made = store->owned.make(folder);
            if (!c.mayWrite) {
                EXPECT_EQ(made.refusal, OwnedFiles::Refusal::notRecorded);
                EXPECT_FALSE(made.file.isOpen());
                EXPECT_EQ(entriesOf(folder), before) << "nothing made";
                continue;
            }
            ASSERT_TRUE(made.file.isOpen());
            ASSERT_EQ(::write(made.file.fd(), "copy", 4), 4);
            EXPECT_EQ(entriesOf(folder), before) << "nothing at any name while the bytes are written";
            struct stat st {};
            ASSERT_EQ(::fstat(made.file.fd(), &st), 0);
            const OwnedFile::Named named = made.file.name(OwnedFiles::numbered("bai.wav"));
            EXPECT_FALSE(made.file.isOpen());
            ASSERT_EQ(named.path, expected);
            EXPECT_EQ(contents(expected), "copy");
            EXPECT_EQ(sqlite(db, "SELECT path, dev, ino, size, mtime, partial, claim IS NULL FROM copy_records"),
                      QStringLiteral("%1|%2|%3|4|%4|0|1")
                          .arg(expected)
                          .arg(st.st_dev)
                          .arg(st.st_ino)
                          .arg(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec));
            EXPECT_TRUE(store->owned.isOwnCopy(expected));
        }
        EXPECT_EQ(contents(outside), "outside") << "nothing written through a link";
        struct stat copy {};
        ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &copy), 0);
        if (c.later == Later::replacedByOperator) {
            ASSERT_TRUE(QFile::remove(expected));
            ASSERT_TRUE(put(expected));
        }
        if (c.later == Later::removedByOperator) {
            ASSERT_TRUE(QFile::remove(expected));
        }
        if (c.later == Later::copiedOver) {
            QProcess cp;
            cp.start(QStringLiteral("cp"), {outside, expected});
            ASSERT_TRUE(cp.waitForFinished(30000) && cp.exitCode() == 0);
            struct stat over {};
            ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &over), 0);
            ASSERT_EQ(over.st_ino, copy.st_ino) << "a cp writes into the file it finds";
        }
        if (c.later == Later::bornOtherwise) {
            if (sqlite(db, "SELECT born IS NULL FROM copy_records") == "1") {
                std::printf("no birth times on this disk: case not run\n");
                continue;
            }
            sqlite(db, "UPDATE copy_records SET born=born+1");
        }
        EXPECT_EQ(removedAtStart(db, {folder}), c.removedAtStart ? QStringList{expected} : QStringList());
        EXPECT_EQ(QFileInfo::exists(expected), !c.removedAtStart && c.later != Later::removedByOperator);
        if (c.later == Later::replacedByOperator) {
            EXPECT_EQ(contents(expected), "operator");
        }
        if (c.later == Later::copiedOver) {
            EXPECT_EQ(contents(expected), "outside");
        }
        EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records"), "0") << "every earlier record is settled";
    }
}

// On a disk that keeps no birth times (ramfs here; FAT and older file
// systems too) an inode number given again cannot be told apart by birth:
// the whole file's size and time tell the copy, and a file at its name whose
// size and time differ stays.
TEST(OwnedFiles, WithoutBirthTimesTheWholeFilesSizeAndTimeTellTheCopy)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    const QString folder = dir.filePath("Nhac da chep");
    ASSERT_TRUE(QDir().mkpath(folder));
    if (::mount("ramfs", QFile::encodeName(folder).constData(), "ramfs", 0, nullptr) != 0)
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(folder)};
    QString same, rewritten;
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        same = makeCopy(*store, folder, "giu nguyen.wav");
        rewritten = makeCopy(*store, folder, "ghi lai.wav");
    }
    ASSERT_EQ(sqlite(db, "SELECT count(*) FROM copy_records WHERE born IS NULL"), "2") << "no birth times here";
    {
        // The operator's song written into the copy's own inode.
        QFile f(rewritten);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write("the operator's song"), 19);
    }
    EXPECT_EQ(removedAtStart(db, {folder}), QStringList{same});
    EXPECT_EQ(contents(rewritten), "the operator's song");
}

// A library of an older program: "copy_records" with paths alone, or with
// an identity but not the whole file's size and time. It opens, its rows are
// settled at the start and never remove a file, and the table takes the
// columns of the next file made.
TEST(OwnedFiles, AnOlderProgramsRecordsAreReadAndNeverRemoveAFile)
{
    for (const bool withIdentity : {false, true}) {
        SCOPED_TRACE(withIdentity ? "device, inode and birth" : "paths alone");
        QTemporaryDir dir;
        const QString db = dir.filePath("kho_nhac.db");
        const QString folder = dir.filePath("Nhac da chep");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString old = QDir(folder).filePath("cu.wav");
        ASSERT_TRUE(put(old));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(old).constData(), &st), 0);
        {
            ASSERT_TRUE(LibraryStore::open(db));
        }
        sqlite(db,
               withIdentity ? QStringLiteral("CREATE TABLE copy_records(path TEXT PRIMARY KEY, dev INTEGER, ino "
                                             "INTEGER, born INTEGER); INSERT INTO copy_records VALUES('%1',%2,%3,"
                                             "NULL);")
                                  .arg(old)
                                  .arg(st.st_dev)
                                  .arg(st.st_ino)
                            : QStringLiteral("CREATE TABLE copy_records(path TEXT PRIMARY KEY); INSERT INTO "
                                             "copy_records VALUES('%1');")
                                  .arg(old));
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->owned.isOwnCopy(old));
        EXPECT_EQ(store->owned.removeEarlier({folder}, QDateTime::currentDateTimeUtc().addSecs(60)), QStringList());
        EXPECT_TRUE(QFileInfo::exists(old));
        ASSERT_FALSE(makeCopy(*store, folder, "moi.wav").isEmpty());
        EXPECT_EQ(sqlite(db, "SELECT path, size FROM copy_records"), QDir(folder).filePath("moi.wav") + "|4");
    }
}

// A record lives as long as its file: claimed in the transaction that saves
// a track's row or a "kv" document naming the file, let go by the one that
// deletes the row or saves the document without it. The start leaves a
// claimed copy and its record, and removes an unclaimed one.
TEST(OwnedFiles, ACopyIsClaimedByWhatTheLibrarySavesAndLetGoWithIt)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    const QStringList folders{dir.filePath("Nhac da chep"), dir.filePath("Hieu ung")};
    QString song, pad;
    TrackRef t = Track::make();
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        store->loadAll();
        song = makeCopy(*store, folders[0], "bai \"1\".wav");
        pad = makeCopy(*store, folders[1], "fx1_\"9\".wav");
        t->filePath = song;
        t->fileName = QStringLiteral("bai \"1\".wav");
        t->setName(QStringLiteral("Bai 1"));
        store->insert({t});
        store->setValue(QStringLiteral("hieu_ung"),
                        QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"File", pad}}}).toJson()));
    }
    EXPECT_EQ(sqlite(db, "SELECT claim FROM copy_records ORDER BY claim"), "kv:hieu_ung\nrow");
    EXPECT_EQ(removedAtStart(db, folders), QStringList());
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records"), "2") << "the records live on with their files";
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->owned.isOwnCopy(song) && store->owned.isOwnCopy(pad));
        store->deleteRows({t->id});
        store->setValue(QStringLiteral("hieu_ung"), QStringLiteral("[]"));
    }
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records WHERE claim IS NULL"), "2");
    QStringList removed = removedAtStart(db, folders);
    removed.sort();
    EXPECT_EQ(removed, (QStringList{pad, song}));
}

// The one removal while running: only a whole copy the owner recorded that
// nothing saved names, only while this process may write, only while the
// file at its name is still that file.
TEST(OwnedFiles, RemoveTakesOnlyAnUnnamedCopyThatIsStillItsFileWhileItMayWrite)
{
    enum class Then { nothing, savedInARow, operatorsOwn, putAtItsName, copiedOver, rightSaysNo };
    const struct {
        const char* name;
        Then then;
        bool removed;
    } cases[] = {
        {"a copy nothing saved names", Then::nothing, true},
        {"a copy a saved track names", Then::savedInARow, false},
        {"the operator's song put into the folder", Then::operatorsOwn, false},
        {"the operator's file put at a copy's name", Then::putAtItsName, false},
        {"a cp over the copy", Then::copiedOver, false},
        {"a window that may no longer write", Then::rightSaysNo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Nhac da chep");
        bool mayWrite = true;
        const auto right = std::make_shared<ScriptedRight>();
        right->answer = [&] { return mayWrite; };
        LibraryStoreRef store = LibraryStore::open(dir.filePath("kho_nhac.db"), nullptr, {}, {}, right);
        ASSERT_TRUE(store);
        store->loadAll();
        QString path = makeCopy(*store, folder, "bai.wav", "copy");
        ASSERT_FALSE(path.isEmpty());
        QByteArray left = "copy";
        switch (c.then) {
        case Then::nothing:
            break;
        case Then::savedInARow: {
            TrackRef t = Track::make();
            t->filePath = path;
            t->fileName = QStringLiteral("bai.wav");
            t->setName(QStringLiteral("Bai"));
            store->insert({t});
            break;
        }
        case Then::operatorsOwn:
            path = QDir(folder).filePath("cua toi.wav");
            ASSERT_TRUE(put(path, left = "mine"));
            break;
        case Then::putAtItsName:
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(put(path, left = "mine"));
            break;
        case Then::copiedOver:
            ASSERT_TRUE(put(path, left = "a longer song of mine"));
            break;
        case Then::rightSaysNo:
            mayWrite = false;
            break;
        }
        store->owned.remove({path});
        store->writes.sync([] {});
        EXPECT_EQ(QFileInfo::exists(path), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(contents(path), left);
        }
        EXPECT_EQ(store->owned.isOwnCopy(path), c.then == Then::savedInARow || c.then == Then::rightSaysNo);
    }
}

// The child of ADiskWithoutUnnamedFilesGetsARecordedPartialFirst: the folder
// its environment names, in a mount namespace of its own whose /proc gives
// no descriptors, as a disk that makes no unnamed file leaves the owner
// without a way to link one.
constexpr const char* kPartialChildEnv = "QUORLA_OWNED_PARTIAL_CHILD";

TEST(OwnedFilesPartialChild, MakesOneCopyAndLeavesOnePartial)
{
    const QString folder = qEnvironmentVariable(kPartialChildEnv);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of ADiskWithoutUnnamedFilesGetsARecordedPartialFirst";
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(::mount("tmpfs", "/proc", "tmpfs", 0, nullptr), 0);
    ASSERT_NE(::access("/proc/self/fd", X_OK), 0);
    const QString db = QDir(folder).filePath("../kho_nhac.db");
    LibraryStoreRef store = LibraryStore::open(db);
    ASSERT_TRUE(store);
    OwnedFiles::Made made = store->owned.make(folder);
    ASSERT_TRUE(made.file.isOpen());
    const QStringList partial = entriesOf(folder);
    ASSERT_EQ(partial.size(), 1);
    EXPECT_TRUE(partial[0].startsWith(".chep-do-") && partial[0].endsWith(".tam")) << partial[0].toStdString();
    EXPECT_EQ(sqlite(db, "SELECT path, partial FROM copy_records"), QDir(folder).filePath(partial[0]) + "|1")
        << "recorded before its first byte";
    ASSERT_EQ(::write(made.file.fd(), "copy", 4), 4);
    EXPECT_EQ(made.file.name(OwnedFiles::numbered("bai.wav")).path, QDir(folder).filePath("bai.wav"));
    EXPECT_EQ(entriesOf(folder), QStringList{"bai.wav"});
    EXPECT_EQ(sqlite(db, "SELECT path, partial, size FROM copy_records"), QDir(folder).filePath("bai.wav") + "|0|4");
    // The next copy is cut short, as a kill would.
    OwnedFiles::Made cut = store->owned.make(folder);
    ASSERT_TRUE(cut.file.isOpen());
    ASSERT_EQ(::write(cut.file.fd(), "co", 2), 2);
    store->writes.sync([] {});
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

// A disk that makes no unnamed file: the copy is made exclusively under a
// hidden partial name, recorded before its first byte and renamed once
// whole; what a kill leaves, the whole copy and the partial, goes at the
// next start.
TEST(OwnedFiles, ADiskWithoutUnnamedFilesGetsARecordedPartialFirst)
{
    musiclib_test::app();
    QTemporaryDir dir;
    const QString folder = dir.filePath("Nhac da chep");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The child's own mount namespace and its /proc.
    if (!test_env::hasCapability(CAP_SYS_ADMIN))
        SKIP_WITHOUT_ENVIRONMENT("no mount namespace of its own here (needs CAP_SYS_ADMIN)");
    QProcess child;
    startChild(child, kPartialChildEnv, folder, "OwnedFilesPartialChild.MakesOneCopyAndLeavesOnePartial");
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << "the child's own checks";
    const QStringList left = entriesOf(folder);
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(left[0].startsWith(".chep-do-"));
    EXPECT_EQ(left[1], "bai.wav");
    QStringList removed = removedAtStart(dir.filePath("kho_nhac.db"), {folder});
    removed.sort();
    EXPECT_EQ(removed, (QStringList{QDir(folder).filePath(left[0]), QDir(folder).filePath("bai.wav")}));
    EXPECT_EQ(entriesOf(folder), QStringList());
}

// Two rows can name one copy (the same song added twice). Deleting one of
// them lets nothing go: the copy is still claimed, removed neither while
// running nor at the next start; deleting the other lets it go.
TEST(OwnedFiles, AnotherRowNamingTheCopyKeepsIt)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    const QString folder = dir.filePath("Nhac da chep");
    QString song;
    TrackRef first = Track::make(), second = Track::make();
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        store->loadAll();
        song = makeCopy(*store, folder, "bai.wav");
        ASSERT_FALSE(song.isEmpty());
        for (const TrackRef& t : {first, second}) {
            t->filePath = song;
            t->fileName = QStringLiteral("bai.wav");
            t->setName(QStringLiteral("Bai"));
        }
        store->insert({first, second});
        store->deleteRows({first->id});
        store->owned.remove({song});
        store->writes.sync([] {});
        EXPECT_TRUE(QFileInfo::exists(song)) << "removed while running";
        EXPECT_EQ(sqlite(db, "SELECT claim FROM copy_records"), "row");
    }
    EXPECT_EQ(removedAtStart(db, {folder}), QStringList());
    EXPECT_TRUE(QFileInfo::exists(song)) << "removed at the start";
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        store->loadAll();
        store->deleteRows({second->id});
    }
    EXPECT_EQ(removedAtStart(db, {folder}), QStringList{song});
}

// Whether another connection finds the library's write lock taken.
bool writeLockHeld(const QString& db)
{
    sqlite3* other = nullptr;
    bool held = false;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        held = sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(other);
    return held;
}

// A removal asks the write right once for its whole list, and only while
// it holds the library's write lock: nobody becomes the writer between the
// answer and the files' removal.
TEST(OwnedFiles, ARemovalAsksTheRightOnceWhileItHoldsTheWriteLock)
{
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "at the start" : "while running");
        QTemporaryDir dir;
        const QString db = dir.filePath("kho_nhac.db");
        const QString folder = dir.filePath("Nhac da chep");
        bool counting = false;
        int asks = 0, outsideTheLock = 0;
        const auto right = std::make_shared<ScriptedRight>();
        right->answer = [&] {
            if (counting) {
                ++asks;
                outsideTheLock += writeLockHeld(db) ? 0 : 1;
            }
            return true;
        };
        LibraryStoreRef store = LibraryStore::open(db, nullptr, {}, {}, right);
        ASSERT_TRUE(store);
        QStringList copies;
        for (const char* name : {"1.wav", "2.wav", "3.wav"})
            copies << makeCopy(*store, folder, QString::fromUtf8(name));
        if (atStart) {
            store.reset();
            store = LibraryStore::open(db, nullptr, {}, {}, right);
            ASSERT_TRUE(store);
            counting = true;
            EXPECT_EQ(store->owned.removeEarlier({folder}, QDateTime::currentDateTimeUtc().addSecs(60)).size(), 3);
        } else {
            counting = true;
            store->owned.remove(copies);
            store->writes.sync([] {});
        }
        counting = false;
        EXPECT_EQ(entriesOf(folder), QStringList());
        EXPECT_EQ(asks, 1);
        EXPECT_EQ(outsideTheLock, 0);
    }
}

// What the seam hook of the race below does at the removal's seam: the
// operator's file moved onto the copy's name, just after the owner looked.
struct MovedOnto {
    QString path;      // the copy the seam is for
    QString operators; // the operator's file, moved there
};
MovedOnto gMovedOnto;

void moveTheOperatorsFileOnto(Seam where, const QString& subject)
{
    if (where != Seam::removal || subject != gMovedOnto.path || gMovedOnto.operators.isEmpty())
        return;
    EXPECT_EQ(::rename(QFile::encodeName(std::exchange(gMovedOnto.operators, QString())).constData(),
                       QFile::encodeName(subject).constData()),
              0);
}

// The owner removes only the very copy it recorded, whatever comes to its
// name: another file moved onto the name between the owner's look and the
// removal stays (the copy is taken off its name in one step and removed
// only once it shows to be the copy, else put back), and a copy edited in
// place with its size and time put back (a tag editor that keeps the time)
// is told by its content and stays. A kill between taking the copy off its
// name and removing it leaves it at a hidden name, which the next start
// removes. On ext4 and on bindfs, which refuses the rename that must not
// replace and keeps no birth time; while running and at the next start.
TEST(OwnedFiles, ARemovalTakesOnlyTheVeryCopyWhateverComesToItsName)
{
    musiclib_test::app();
    enum class Then { untouched, movedOntoMeanwhile, editedInPlace, leftAsideByAKill };
    const struct {
        const char* name;
        bool atStart;
        Then then;
    } cases[] = {
        {"running: the copy untouched", false, Then::untouched},
        {"running: another file moved onto its name meanwhile", false, Then::movedOntoMeanwhile},
        {"running: edited in place, its size and time put back", false, Then::editedInPlace},
        {"at the start: the copy untouched", true, Then::untouched},
        {"at the start: another file moved onto its name meanwhile", true, Then::movedOntoMeanwhile},
        {"at the start: edited in place, its size and time put back", true, Then::editedInPlace},
        {"at the start: left at its hidden name by a kill", true, Then::leftAsideByAKill},
    };
    // Beyond the first 64 KiB, as songs are: the tag at the start changes.
    QByteArray song(200 * 1024, '\0');
    for (qsizetype i = 0; i < song.size(); ++i)
        song[i] = char(i * 7 % 251);
    setSeamHook(moveTheOperatorsFileOnto);
    struct Unhook {
        ~Unhook() { setSeamHook(nullptr); }
    } unhook;
    for (const bool throughBindfs : {false, true}) {
        SCOPED_TRACE(throughBindfs ? "bindfs" : "ext4");
        QTemporaryDir dir;
        const QString folder = dir.filePath("Nhac da chep");
        ASSERT_TRUE(QDir().mkpath(folder));
        std::optional<bindfs_mount::BindfsMount> bindfs;
        if (throughBindfs) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath("o dia")));
            bindfs.emplace(dir.filePath("o dia"), folder);
            if (!bindfs->mounted())
                SKIP_WITHOUT_ENVIRONMENT("bindfs cannot mount here");
            ASSERT_EQ(::access("/proc/self/fd", X_OK), 0);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QString db = dir.filePath(QStringLiteral("kho_nhac %1.db").arg(c.name));
            const QString name = QStringLiteral("bai %1.wav").arg(int(&c - cases));
            LibraryStoreRef store = LibraryStore::open(db);
            ASSERT_TRUE(store);
            const QString path = makeCopy(*store, folder, name, song);
            ASSERT_EQ(path, QDir(folder).filePath(name));
            QByteArray left = song;
            switch (c.then) {
            case Then::untouched:
                break;
            case Then::movedOntoMeanwhile:
                gMovedOnto = {path, QDir(folder).filePath(".tam cua toi")};
                ASSERT_TRUE(put(gMovedOnto.operators, left = "the operator's song"));
                break;
            case Then::editedInPlace: {
                struct stat before {};
                ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
                left.replace(10, 9, "Tieu de 2");
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(10) && f.write("Tieu de 2") == 9);
                f.close();
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
                struct stat after {};
                ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
                ASSERT_TRUE(after.st_ino == before.st_ino && after.st_size == before.st_size
                            && after.st_mtim.tv_sec == before.st_mtim.tv_sec
                            && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);
                break;
            }
            case Then::leftAsideByAKill: {
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
                const QString aside =
                    QDir(folder).filePath(".dang-xoa-" + QString::number(quint64(st.st_ino), 16) + ".tam");
                ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()), 0);
                break;
            }
            }
            const bool removed = c.then == Then::untouched || c.then == Then::leftAsideByAKill;
            if (c.atStart) {
                store.reset();
                EXPECT_EQ(removedAtStart(db, {folder}), removed ? QStringList{path} : QStringList());
            } else {
                store->owned.remove({path});
                store->writes.sync([] {});
                EXPECT_FALSE(store->owned.isOwnCopy(path));
            }
            EXPECT_TRUE(gMovedOnto.operators.isEmpty()) << "the file was moved onto the name meanwhile";
            gMovedOnto = {};
            EXPECT_EQ(entriesOf(folder), removed ? QStringList() : QStringList{name}) << "nothing left aside";
            if (!removed) {
                EXPECT_EQ(contents(path), left);
            }
            QFile::remove(path);
        }
    }
}

// A record an earlier version made without the quick hash cannot show the
// copy's content: like a record without an identity, it never removes the
// file, and the start lets it go.
TEST(OwnedFiles, ARecordWithoutTheQuickHashNeverRemovesTheFile)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    const QString folder = dir.filePath("Nhac da chep");
    QString path;
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        path = makeCopy(*store, folder, "cu.wav");
    }
    sqlite(db, "UPDATE copy_records SET hash=NULL");
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->owned.isOwnCopy(path)) << "a deleted track's text would promise its removal";
        store->owned.remove({path});
        store->writes.sync([] {});
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_EQ(removedAtStart(db, {folder}), QStringList());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records"), "0");
}

// An operator's USB stick: exFAT through FUSE makes no unnamed file, has no
// rename that does not replace and links no files. A copy is made there all
// the same, named over an empty placeholder the owner made at its name,
// never over the operator's file; the start removes the unclaimed copies.
TEST(OwnedFiles, AnExfatDiskGetsWholeCopiesAndNeverLosesTheOperatorsFile)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    const QString folder = dir.filePath("Nhac da chep");
    exfat_disk::ExfatDisk disk(folder);
    if (!disk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("no exFAT disk through FUSE here: " << disk.why().toStdString());
    const QString mine = QDir(folder).filePath("hai.wav");
    ASSERT_TRUE(put(mine, "the operator's"));
    QString first, second;
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        first = makeCopy(*store, folder, "bai.wav", "first copy");
        second = makeCopy(*store, folder, "hai.wav", "second copy");
        EXPECT_TRUE(store->owned.isOwnCopy(first) && store->owned.isOwnCopy(second));
    }
    ASSERT_EQ(first, QDir(folder).filePath("bai.wav"));
    ASSERT_EQ(second, QDir(folder).filePath("hai (2).wav"));
    EXPECT_EQ(entriesOf(folder), (QStringList{"bai.wav", "hai (2).wav", "hai.wav"}));
    EXPECT_EQ(contents(first), "first copy");
    EXPECT_EQ(contents(second), "second copy");
    EXPECT_EQ(contents(mine), "the operator's");
    EXPECT_EQ(sqlite(db, "SELECT path, partial, size FROM copy_records ORDER BY path"),
              first + "|0|10\n" + second + "|0|11")
        << "the whole files alone are recorded, no partial";
    QStringList removed = removedAtStart(db, {folder});
    removed.sort();
    EXPECT_EQ(removed, (QStringList{first, second}));
    EXPECT_EQ(entriesOf(folder), QStringList{"hai.wav"});
    EXPECT_EQ(contents(mine), "the operator's");
}

// A name recorded before its file was made (a hidden partial's, or a whole
// copy's on a disk that takes its name with a placeholder): what a kill
// left there, an empty regular file older than the start, goes at the next
// start; never a file with bytes, a link or what it leads to, a folder, a
// file changed since the start, nor an empty file at a name recorded for a
// whole copy alone. Every such record is settled.
TEST(OwnedFiles, AnEmptyFileAtANameRecordedBeforeItsFileWasMadeGoesAtTheNextStart)
{
    enum class At { empty, bytes, linkToEmpty, folder };
    enum class Kind { partial, placeholder, whole };
    const struct {
        const char* name;
        Kind kind;
        At at;
        int startInS; // the start, from now
        bool removed;
    } cases[] = {
        {"an empty file at a partial's name", Kind::partial, At::empty, 60, true},
        {"an empty placeholder at a whole copy's name", Kind::placeholder, At::empty, 60, true},
        {"bytes at a partial's name", Kind::partial, At::bytes, 60, false},
        {"bytes at a placeholder's name", Kind::placeholder, At::bytes, 60, false},
        {"a link to an empty file at a partial's name", Kind::partial, At::linkToEmpty, 60, false},
        {"a link to an empty file at a placeholder's name", Kind::placeholder, At::linkToEmpty, 60, false},
        {"a folder at a partial's name", Kind::partial, At::folder, 60, false},
        {"an empty file changed since the start", Kind::partial, At::empty, -60, false},
        {"an empty file at a whole copy's name", Kind::whole, At::empty, 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString db = dir.filePath("kho_nhac.db");
        const QString folder = dir.filePath("Nhac da chep");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString name = QDir(folder).filePath(c.kind == Kind::partial ? ".chep-do-1a2b3c.tam" : "bai.wav");
        const QString outside = dir.filePath("ngoai.wav");
        ASSERT_TRUE(put(outside, ""));
        switch (c.at) {
        case At::empty:
            ASSERT_TRUE(put(name, ""));
            break;
        case At::bytes:
            ASSERT_TRUE(put(name, "half a song"));
            break;
        case At::linkToEmpty:
            ASSERT_TRUE(QFile::link(outside, name));
            break;
        case At::folder:
            ASSERT_TRUE(QDir().mkpath(name));
            break;
        }
        {
            ASSERT_TRUE(LibraryStore::open(db));
        }
        // A whole copy's record names another inode than the one at its
        // name: the rename over the placeholder never happened.
        const QString identity = c.kind == Kind::partial ? QStringLiteral("NULL, NULL, NULL, NULL, NULL")
                                                         : QStringLiteral("1, 1, NULL, 11, 1");
        const int column = c.kind == Kind::partial ? 1 : c.kind == Kind::placeholder ? 2 : 0;
        sqlite(db,
               QStringLiteral("CREATE TABLE copy_records(path TEXT PRIMARY KEY, dev INTEGER, ino INTEGER, born "
                              "INTEGER, size INTEGER, mtime INTEGER, partial INTEGER, claim TEXT); "
                              "INSERT INTO copy_records VALUES('%1', %2, %3, NULL)")
                   .arg(name, identity, QString::number(column)));
        ASSERT_EQ(sqlite(db, "SELECT count(*) FROM copy_records"), "1");
        EXPECT_EQ(removedAtStart(db, {folder}, c.startInS), c.removed ? QStringList{name} : QStringList());
        EXPECT_EQ(QFileInfo::exists(name) || QFileInfo(name).isSymLink(), !c.removed);
        EXPECT_TRUE(QFileInfo::exists(outside)) << "nothing through a link";
        EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records"), "0") << "every earlier record is settled";
    }
}

// The child of APartialKilledOnceMadeGoesAtTheNextStart: killed, as kill -9
// would, the moment its hidden partial stands in the folder its environment
// names and before anything else is written of it.
constexpr const char* kKilledChildEnv = "QUORLA_OWNED_KILLED_CHILD";

TEST(OwnedFilesPartialChild, KilledOnceItsPartialIsMade)
{
    const QString folder = qEnvironmentVariable(kKilledChildEnv);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of APartialKilledOnceMadeGoesAtTheNextStart";
    setSeamHook([](Seam where, const QString&) {
        if (where == Seam::partial)
            ::raise(SIGKILL);
    });
    LibraryStoreRef store = LibraryStore::open(QDir(folder).filePath("../kho_nhac.db"));
    ASSERT_TRUE(store);
    OwnedFiles::Made made = store->owned.make(folder);
    ADD_FAILURE() << "not killed: no hidden partial was made here (" << int(made.refusal) << ")";
    std::fflush(stdout);
    ::_exit(1);
}

// A folder through bindfs (FUSE: no unnamed files, no birth times): a run
// killed right after its hidden partial was made leaves an empty file the
// next start removes, as its name was recorded before it was made.
TEST(OwnedFiles, APartialKilledOnceMadeGoesAtTheNextStart)
{
    musiclib_test::app();
    QTemporaryDir dir;
    const QString under = dir.filePath("duoi");
    const QString folder = dir.filePath("Nhac da chep");
    ASSERT_TRUE(QDir().mkpath(under) && QDir().mkpath(folder));
    QProcess bindfs;
    bindfs.start(QStringLiteral("bindfs"), {under, folder});
    if (!bindfs.waitForFinished(30000) || bindfs.exitCode() != 0)
        SKIP_WITHOUT_ENVIRONMENT("no bindfs here: " << bindfs.readAllStandardError().toStdString());
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(folder)};
    QProcess child;
    startChild(child, kKilledChildEnv, folder, "OwnedFilesPartialChild.KilledOnceItsPartialIsMade");
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "killed at its partial";
    const QStringList left = entriesOf(folder);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(".chep-do-") && left[0].endsWith(".tam")) << left[0].toStdString();
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(left[0])).size(), 0);
    EXPECT_EQ(removedAtStart(dir.filePath("kho_nhac.db"), {folder}), QStringList{QDir(folder).filePath(left[0])});
    EXPECT_EQ(entriesOf(folder), QStringList());
}

} // namespace
