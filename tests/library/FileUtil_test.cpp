#include "library/FileUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "support/hostile_names.h"
#include "support/library_qt_print.h"

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(FileUtil, WriteAtomicallyReplacesWholeFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("tuy_chinh.json"));
    ASSERT_TRUE(writeAtomically("old contents", target));
    EXPECT_EQ(readFile(target), QByteArray("old contents"));
    ASSERT_TRUE(writeAtomically("new", target));
    EXPECT_EQ(readFile(target), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".tmp")));
    ASSERT_TRUE(writeAtomically(QByteArray(), target));
    EXPECT_EQ(readFile(target).size(), 0);
}

TEST(FileUtil, FailedWriteLeavesTargetAndNoTemporary)
{
    QTemporaryDir dir;
    // Renaming a file over a non-empty folder fails.
    const QString target = dir.filePath(QStringLiteral("occupied"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    EXPECT_FALSE(writeAtomically("x", target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".tmp")));
    EXPECT_TRUE(QFileInfo(target).isDir());

    EXPECT_FALSE(writeAtomically("x", dir.filePath(QStringLiteral("no/such/folder/f.json"))));
}

// Whatever lies at the very name the save draws for its temporary, the save
// writes a file of its own under the next name, never through a link and
// never waiting on a FIFO; the target ends as a regular file with the new
// bytes.
TEST(FileUtil, WriteAtomicallyNeverUsesWhatLiesAtATemporaryName)
{
    for (const hostile::Case& c : hostile::cases()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("data/tuy_chinh.json"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
        const QByteArray outside = QFile::encodeName(dir.filePath(QStringLiteral("outside.txt")));
        {
            QFile f(QString::fromLocal8Bit(outside));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not the program's");
        }
        ASSERT_TRUE(writeAtomically("old", target));
        const uint64_t first = 0x5eed;
        const hostile::DrawnNames names(first);
        const QString atName = names.besideName(QStringLiteral("tuy_chinh.json"), first);
        const QByteArray at = QFile::encodeName(dir.filePath(QStringLiteral("data/") + atName));
        ASSERT_TRUE(c.make(at, outside));

        const std::optional<bool> saved = hostile::inChild([&] { return writeAtomically("new", target); }, 10);
        ASSERT_TRUE(saved.has_value()) << "the save did not come back";
        EXPECT_TRUE(*saved);
        EXPECT_EQ(readFile(QString::fromLocal8Bit(outside)), QByteArray("not the program's"));
        EXPECT_TRUE(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
        EXPECT_EQ(readFile(target), QByteArray("new"));
        EXPECT_TRUE(c.intact(at, outside)) << "what lay there is not the program's to change";
        // Nothing of the save's own is left beside the target.
        const QStringList left = QDir(dir.filePath(QStringLiteral("data")))
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, (QStringList{QStringLiteral("tuy_chinh.json"), atName}));
    }
}

// What a write killed midway left beside its target is known by the name the
// writer gave it and by its kind: a regular file "<target>.quorla-<32 hex
// digits>.tmp" that changed before the time given. A link of that name (or
// what it points to), a FIFO, a folder, a file of another name and one
// written after that time are left alone. The operator's own temporaries
// ("tuy_chinh.json.1.tmp", a date, a word in hex letters) are names a person
// gives, and so are the earlier writers' short ones: all stay.
TEST(FileUtil, LeftoversBesideATargetAreOnlyItsOwnOlderTemporaries)
{
    QTemporaryDir dir;
    const QDir data(dir.filePath(QStringLiteral("data")));
    ASSERT_TRUE(QDir().mkpath(data.path()));
    const QString target = data.filePath(QStringLiteral("tuy_chinh.json"));
    auto plant = [&](const QString& name) {
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write("{}");
    };
    const QString outside = dir.filePath(QStringLiteral("outside.json"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone else's");
    }
    const QStringList own{QStringLiteral("tuy_chinh.json.quorla-0123456789abcdef0123456789abcdef.tmp"),
                          QStringLiteral("tuy_chinh.json.quorla-00000000000000000000000000005eed.tmp"),
                          QStringLiteral("tuy_chinh.json.quorla-ffffffffffffffffffffffffffffffff.tmp")};
    const QStringList otherNames{
        QStringLiteral("tuy_chinh.json"),
        QStringLiteral("tuy_chinh.json.tmp"),
        QStringLiteral("tuy_chinh.json..tmp"),
        QStringLiteral("tuy_chinh.json.1.tmp"),
        QStringLiteral("tuy_chinh.json.20261217.tmp"),
        QStringLiteral("tuy_chinh.json.cafe.tmp"),
        QStringLiteral("tuy_chinh.json.5eed.tmp"), // an earlier writer's short name
        QStringLiteral("tuy_chinh.json.abcdef012345.tmp"),
        QStringLiteral("tuy_chinh.json.0123456789abcdef0123456789abcdef.tmp"), // no marker
        QStringLiteral("tuy_chinh.json.quorla-.tmp"),
        QStringLiteral("tuy_chinh.json.quorla-5eed.tmp"),
        QStringLiteral("tuy_chinh.json.quorla-0123456789abcdef0123456789abcde.tmp"),   // 31 letters
        QStringLiteral("tuy_chinh.json.quorla-0123456789abcdef0123456789abcdef0.tmp"), // 33
        QStringLiteral("tuy_chinh.json.quorla-0123456789ABCDEF0123456789abcdef.tmp"),
        QStringLiteral("tuy_chinh.json.quorla-0123456789abcdef-123456789abcdef.tmp"),
        QStringLiteral("tuy_chinh.json.Quorla-0123456789abcdef0123456789abcdef.tmp"),
        QStringLiteral("tuy_chinh.json.quorla-0123456789abcdef0123456789abcdef.tmp.bak"),
        QStringLiteral("tuy_chinh.json.hong-20250101-101010"),
        QStringLiteral("kho_nhac.db.quorla-0123456789abcdef0123456789abcdef.tmp"),
        QStringLiteral("ban sao tuy_chinh.json.quorla-0123456789abcdef0123456789abcdef.tmp"),
    };
    for (const QString& name : own + otherNames)
        plant(name);
    const QString linkName = QStringLiteral("tuy_chinh.json.quorla-a11ea11ea11ea11ea11ea11ea11ea11e.tmp");
    const QString fifoName = QStringLiteral("tuy_chinh.json.quorla-f1f0f1f0f1f0f1f0f1f0f1f0f1f0f1f0.tmp");
    const QString folderName = QStringLiteral("tuy_chinh.json.quorla-d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1.tmp");
    const QString youngName = QStringLiteral("tuy_chinh.json.quorla-90099009900990099009900990099009.tmp");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(data.filePath(linkName)).constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(data.filePath(fifoName)).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(data.filePath(folderName + QStringLiteral("/inside"))));
    // A moment apart on each side: the time given is in ms, and the file
    // system stamps its files with a clock that moves in ticks.
    usleep(50 * 1000);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    usleep(50 * 1000);
    plant(youngName);

    QStringList expected;
    for (const QString& name : own)
        expected << data.filePath(name);
    expected.sort();
    QStringList found = leftoversBeside(target, start);
    found.sort();
    EXPECT_EQ(found, expected);
    QStringList removed = removeLeftoversBeside(target, start);
    removed.sort();
    EXPECT_EQ(removed, expected);

    QStringList stay = otherNames + QStringList{linkName, fifoName, folderName, youngName};
    stay.sort();
    EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name), stay);
    EXPECT_TRUE(hostile::isLinkTo(QFile::encodeName(data.filePath(linkName)), QFile::encodeName(outside)));
    EXPECT_EQ(readFile(outside), QByteArray("someone else's"));
}

// A new file takes a name nobody holds, in the folder given, and is gone
// again unless it was moved into place; placeNew never takes a name in use.
TEST(FileUtil, NewFileIsMadeNewAndPlacedOnlyWhereNothingIs)
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        NewFile f(dir.path(), QStringLiteral(".chep-do-"), QStringLiteral(".tam"));
        ASSERT_TRUE(f.isOpen());
        EXPECT_TRUE(f.path().startsWith(dir.filePath(QStringLiteral(".chep-do-")))) << f.path().toStdString();
        EXPECT_TRUE(f.path().endsWith(QStringLiteral(".tam")));
        EXPECT_FALSE(names.contains(f.path()));
        names.append(f.path());
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "a file never placed is removed";

    const QString taken = dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_EQ(::symlink("/nowhere/at/all", QFile::encodeName(taken).constData()), 0);
    NewFile f(dir.path(), QStringLiteral(".chep-do-"), QStringLiteral(".tam"));
    ASSERT_TRUE(f.isOpen());
    ASSERT_EQ(::write(f.fd(), "x", 1), 1);
    EXPECT_FALSE(f.placeNew(taken)) << "a dangling link is a name in use";
    EXPECT_EQ(f.error(), EEXIST);
    EXPECT_TRUE(QFileInfo(taken).isSymLink());

    NewFile g(dir.path(), QStringLiteral(".chep-do-"), QStringLiteral(".tam"));
    ASSERT_EQ(::write(g.fd(), "y", 1), 1);
    EXPECT_TRUE(g.placeNew(dir.filePath(QStringLiteral("free.mp3"))));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("free.mp3"))), QByteArray("y"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
              2);
}

TEST(FileUtil, IsPathInsideTable)
{
    const QString root = QStringLiteral("/data/Nhac da chep");
    const struct {
        std::optional<QString> path;
        bool inside;
    } cases[] = {
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("/data/Nhac da chep/a.mp3"), true},
        {QStringLiteral("/data/Nhac da chep"), false},
        {QStringLiteral("/data/Nhac da chep/"), false},
        {QStringLiteral("/data/Nhac da chep 2/a.mp3"), false},
        {QStringLiteral("/data//Nhac da chep/./sub/../a.mp3"), true},
        {QStringLiteral("/data/Nhac da chep/../x.mp3"), false},
        // Linux file names differ by letter case: a different folder.
        {QStringLiteral("/data/nhac da chep/a.mp3"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPathInside(c.path, root), c.inside) << (c.path ? c.path->toStdString() : "absent");

    EXPECT_TRUE(isPathInside(QStringLiteral("~/x/y.mp3"), QDir::homePath() + QStringLiteral("/x")));
    EXPECT_TRUE(isPathInside(QDir::homePath() + QStringLiteral("/x/y.mp3"), QStringLiteral("~/x/")));
}
