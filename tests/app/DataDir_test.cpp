#include "model/DataDir.h"

#include "support/library_qt_print.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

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

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--print-data-dir") == 0) {
        std::fputs(dataDir().toUtf8().constData(), stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
