#include "model/DataDir.h"

#include "app/AppModel.h"
#include "app/ModelTexts.h"
#include "support/library_qt_print.h"
#include "support/small_disk.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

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

// The text a start with this data folder ends in, from a fresh process
// (empty when the model was made). asNobody: the process gives up root first,
// so that a folder's permissions hold for it.
QString childStartFailure(const QString& folder, bool asNobody = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORLA_DATA"), folder);
    QProcess p;
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--print-start-failure")};
    if (asNobody)
        args << QStringLiteral("--as-nobody");
    p.start(QStringLiteral("/proc/self/exe"), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// A data folder the library cannot be made in says which path and why, on
// the line after the title, instead of the bare title.
TEST(DataDir, AFolderTheLibraryCannotLiveInIsNamedWithTheCause)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("la file"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString dangling = root.filePath(QStringLiteral("lien ket hong"));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("khong co/o day")), dangling));
    const QString loop = root.filePath(QStringLiteral("vong"));
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString locked = root.filePath(QStringLiteral("khoa"));
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    QFile::setPermissions(locked, {});
    const QString dbFolder = root.filePath(QStringLiteral("kho la thu muc"));
    ASSERT_TRUE(QDir().mkpath(dbFolder + QStringLiteral("/kho_nhac.db")));

    const QString plain = QString::fromUtf8(kStartupFailure);
    const struct {
        const char* name;
        QString folder, title, named;
        int cause;
        bool asNobody;
    } cases[] = {
        {"folder is a file", file, plain, file, ENOTDIR, false},
        {"dangling link", dangling, plain, dangling, ENOENT, false},
        {"link loop", loop, plain, loop, ELOOP, false},
        {"unreadable", locked, QStringLiteral("Không ghi được vào kho nhạc, phần mềm chưa mở được"), locked, EACCES,
         true},
        {"kho_nhac.db a folder", dbFolder, plain, dbFolder + QStringLiteral("/kho_nhac.db"), EISDIR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asNobody && ::getuid() != 0 && ::access(QFile::encodeName(c.folder).constData(), W_OK) == 0)
            continue; // permissions that do not hold for this user
        const QStringList lines = childStartFailure(c.folder, c.asNobody).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], c.title);
        EXPECT_TRUE(lines[1].contains(c.named)) << lines[1].toStdString();
        EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(modelTexts::systemCause(c.cause)));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    small_disk::SmallDisk disk(root.filePath(QStringLiteral("day")), "1m");
    if (!disk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    ASSERT_TRUE(disk.fill());
    SCOPED_TRACE("full, with no library");
    const QString full = root.filePath(QStringLiteral("day"));
    EXPECT_EQ(childStartFailure(full).trimmed(),
              modelTexts::libraryDiskFull(full + QStringLiteral("/kho_nhac.db")));
}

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

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--print-data-dir") == 0) {
        std::fputs(dataDir().toUtf8().constData(), stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--print-start-failure") == 0) {
        if (argc == 3 && std::strcmp(argv[2], "--as-nobody") == 0 && ::getuid() == 0
            && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 2;
        QCoreApplication app(argc, argv);
        AppModel::Options options;
        options.offlineEngine = true;
        options.renderThread = false;
        AppModel::StartFailure failure;
        if (!AppModel::create(std::move(options), &failure))
            std::fputs(startupFailureText(failure).toUtf8().constData(), stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
