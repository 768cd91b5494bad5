#include "library/LibraryStore.h"
#include "library/OwnedFiles.h"
#include "support/scripted_right.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// The owner makes its file exclusively at the first name nothing stands at
// (a file, a link, a FIFO are passed by, never opened or followed), and
// records it with its identity first; a record the library refuses leaves
// no file. A start removes a recorded file only while its name still holds
// that very file, and drops every earlier record either way.
TEST(OwnedFiles, MakesExclusivelyRecordsFirstAndRemovesOnlyTheVeryFileRecorded)
{
    enum class AtName { nothing, file, link, fifo };
    enum class Later { left, replacedByOperator, removedByOperator };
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
        {"the record refused", AtName::nothing, false, Later::left, false},
        {"the operator's file put at the name later", AtName::nothing, true, Later::replacedByOperator, false},
        {"the copy removed by the operator", AtName::nothing, true, Later::removedByOperator, false},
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
        if (c.atName == AtName::file)
            ASSERT_TRUE(put(name));
        if (c.atName == AtName::link)
            ASSERT_TRUE(QFile::link(outside, name));
        if (c.atName == AtName::fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0644), 0);
        const QString expected = c.atName == AtName::nothing ? name : QDir(folder).filePath("bai (2).wav");
        {
            const auto right = std::make_shared<ScriptedRight>();
            right->answer = [&] { return c.mayWrite; };
            LibraryStoreRef store = LibraryStore::open(db, nullptr, {}, {}, right);
            ASSERT_TRUE(store);
            OwnedFiles::Made made = store->owned.make(folder, OwnedFiles::numbered("bai.wav"));
            if (!c.mayWrite) {
                EXPECT_EQ(made.refusal, OwnedFiles::Refusal::notRecorded);
                EXPECT_FALSE(made.file.isOpen());
                EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList())
                    << "no file without its record";
                continue;
            }
            ASSERT_TRUE(made.file.isOpen());
            EXPECT_EQ(made.file.path(), expected);
            struct stat st {};
            ASSERT_EQ(::fstat(made.file.fd(), &st), 0);
            // Recorded before the first byte.
            EXPECT_EQ(sqlite(db, "SELECT path, dev, ino FROM copy_records"),
                      QStringLiteral("%1|%2|%3").arg(expected).arg(st.st_dev).arg(st.st_ino));
            ASSERT_EQ(::write(made.file.fd(), "copy", 4), 4);
            ASSERT_TRUE(made.file.keep());
        }
        EXPECT_EQ(contents(outside), "outside") << "nothing written through a link";
        if (c.later == Later::replacedByOperator) {
            ASSERT_TRUE(QFile::remove(expected));
            ASSERT_TRUE(put(expected));
        }
        if (c.later == Later::removedByOperator)
            ASSERT_TRUE(QFile::remove(expected));
        LibraryStoreRef next = LibraryStore::open(db);
        ASSERT_TRUE(next);
        const QStringList removed = next->owned.removeEarlier({folder}, QDateTime::currentDateTimeUtc().addSecs(60));
        EXPECT_EQ(removed, c.removedAtStart ? QStringList{expected} : QStringList());
        EXPECT_EQ(QFileInfo::exists(expected), c.later == Later::replacedByOperator);
        if (c.later == Later::replacedByOperator)
            EXPECT_EQ(contents(expected), "operator");
        next->writes.sync([] {});
        EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records"), "0") << "every earlier record is dropped";
    }
}

// A library of an older program: "copy_records" with paths alone. It opens,
// its rows are dropped at the start and never remove a file, and the
// table takes the identity of the next file made.
TEST(OwnedFiles, AnOldTableWithoutIdentityIsReadAndItsRowsNeverRemoveAFile)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    const QString folder = dir.filePath("Nhac da chep");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = QDir(folder).filePath("cu.wav");
    ASSERT_TRUE(put(old));
    {
        ASSERT_TRUE(LibraryStore::open(db));
    }
    sqlite(db,
           QStringLiteral("CREATE TABLE copy_records(path TEXT PRIMARY KEY); INSERT INTO copy_records VALUES('%1');")
               .arg(old));
    LibraryStoreRef store = LibraryStore::open(db);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->owned.removeEarlier({folder}, QDateTime::currentDateTimeUtc().addSecs(60)), QStringList());
    EXPECT_TRUE(QFileInfo::exists(old));
    OwnedFiles::Made made = store->owned.make(folder, OwnedFiles::numbered("moi.wav"));
    ASSERT_TRUE(made.file.keep());
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records WHERE dev IS NOT NULL AND ino IS NOT NULL"), "1");
}

// The record goes in the transaction that saves what names the file: a
// track's row, or a document of "kv" (the pads' "hieu_ung").
TEST(OwnedFiles, TheRecordGoesWithTheRowOrDocumentThatNamesTheFile)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    LibraryStoreRef store = LibraryStore::open(db);
    ASSERT_TRUE(store);
    store->loadAll();
    OwnedFiles::Made song = store->owned.make(dir.filePath("Nhac da chep"), OwnedFiles::numbered("bai \"1\".wav"));
    OwnedFiles::Made pad = store->owned.make(dir.filePath("Hieu ung"), OwnedFiles::numbered("fx1_\"9\".wav"));
    ASSERT_TRUE(song.file.isOpen() && pad.file.isOpen());
    const QString songPath = song.file.path(), padPath = pad.file.path();
    ASSERT_TRUE(song.file.keep() && pad.file.keep());
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records"), "2");
    TrackRef t = Track::make();
    t->filePath = songPath;
    t->fileName = QStringLiteral("bai \"1\".wav");
    t->setName(QStringLiteral("Bai 1"));
    store->insert({t});
    EXPECT_EQ(sqlite(db, "SELECT path FROM copy_records"), padPath);
    store->setValue(QStringLiteral("hieu_ung"),
                    QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"File", padPath}}}).toJson()));
    store->writes.sync([] {});
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM copy_records"), "0");
    EXPECT_TRUE(QFileInfo::exists(songPath) && QFileInfo::exists(padPath));
}

} // namespace
