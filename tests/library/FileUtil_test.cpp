#include "library/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
