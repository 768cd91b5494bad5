#include "app/DataDir.h"

#include "support/library_qt_print.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// dataDir is fixed at first use, so each environment is tried in a fresh
// process: this test binary, asked to print it.
QString childDataDir(const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--print-data-dir")});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(DataDir, ComesFromQuorlaDataOrTheXdgDataFolder)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));

    env.insert(QStringLiteral("QUORLA_DATA"), QStringLiteral("~/khong doi/./x"));
    EXPECT_EQ(childDataDir(env), QStringLiteral("~/khong doi/./x")) << "used as given";

    env.insert(QStringLiteral("QUORLA_DATA"), QString());
    EXPECT_EQ(childDataDir(env), home.filePath(QStringLiteral("share/QuorlaPlayer"))) << "empty counts as unset";

    env.remove(QStringLiteral("QUORLA_DATA"));
    EXPECT_EQ(childDataDir(env), home.filePath(QStringLiteral("share/QuorlaPlayer")));
}

TEST(DataDir, WriteAtomicallyReplacesWholeFile)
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

TEST(DataDir, FailedWriteLeavesTargetAndNoTemporary)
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

TEST(DataDir, IsPathInsideTable)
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

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--print-data-dir") == 0) {
        std::fputs(dataDir().toUtf8().constData(), stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
