/*
 * Checks which data folder the application picks and what a failed start tells the operator about
 * a folder that cannot hold a library. The tests prepare folders, links and mounts, then put the
 * question to a child process that runs this same binary with a flag. The child's main answers on
 * standard output without running any test, and the helpers hand that text back for comparison.
 * The folder travels in the QUORLA_DATA environment variable, so everything about it must be in
 * place before the child starts.
 */
#include "model/DataDir.h"

#include "app/AppModel.h"
#include "app/ModelTexts.h"
#include "library/LibraryStore.h"
#include "support/killed_writer.h"
#include "support/library_qt_print.h"
#include "support/read_only_bind.h"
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
    // The given environment replaces the child's whole environment, so callers start from the
    // system's and change single variables.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--print-data-dir")});
    EXPECT_TRUE(p.waitForFinished(30000));
    // The child writes the path with no newline after it, so callers can compare it exactly,
    // without trimming.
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
    // The child exits with 0 whether or not a model was made. It gives 2 when it could not give up
    // root, and then its answer would say nothing about permissions.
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
    // Opening for writing creates an empty regular file, which the temporary QFile closes at once.
    QFile(file).open(QIODevice::WriteOnly);
    const QString dangling = root.filePath(QStringLiteral("lien ket hong"));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("khong co/o day")), dangling));
    const QString loop = root.filePath(QStringLiteral("vong"));
    // A link to itself can never be resolved; following it ends in ELOOP.
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString locked = root.filePath(QStringLiteral("khoa"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // A QTemporaryDir is open to its owner only. Others get the right to pass through it, so that
    // the child that gave up root reaches the locked folder and fails there rather than one level
    // higher.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    QFile::setPermissions(locked, {});
    const QString dbFolder = root.filePath(QStringLiteral("kho la thu muc"));
    ASSERT_TRUE(QDir().mkpath(dbFolder + QStringLiteral("/kho_nhac.db")));
    // An empty data folder on a read-only disk: no library, and none can be
    // made.
    const QString readOnly = root.filePath(QStringLiteral("chi doc"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Mounted once the folder exists. Being declared after root, it is destroyed before root
    // removes its tree.
    read_only_bind::ReadOnlyBind readOnlyMount(readOnly);
    // A link where the library's log or its index belongs, to a file
    // elsewhere: beside a library, and in a folder with none yet.
    const QString elsewhere = root.filePath(QStringLiteral("noi khac"));
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ngoai kho");
    }
    const QString walLinked = root.filePath(QStringLiteral("wal la lien ket"));
    const QString shmLinked = root.filePath(QStringLiteral("shm la lien ket"));
    ASSERT_TRUE(QDir().mkpath(walLinked) && QDir().mkpath(shmLinked));
    // The returned store is dropped within this statement, so the library is closed before a link
    // takes the name of its log. The other folder gets no library at all.
    ASSERT_TRUE(LibraryStore::open(walLinked + QStringLiteral("/kho_nhac.db")));
    ASSERT_TRUE(QFile::link(elsewhere, walLinked + QStringLiteral("/kho_nhac.db-wal")));
    ASSERT_TRUE(QFile::link(elsewhere, shmLinked + QStringLiteral("/kho_nhac.db-shm")));
    // A library a killed write left with a log of no frame and an index
    // nobody keeps, on a read-only disk: nothing can rebuild the index, so
    // nothing can read it.
    const QString killedReadOnly = root.filePath(QStringLiteral("kho bi tat ngang chi doc"));
    ASSERT_TRUE(QDir().mkpath(killedReadOnly));
    {
        // The store closes at the end of this block, before the killed write is staged on the same
        // file.
        LibraryStoreRef store = LibraryStore::open(killedReadOnly + QStringLiteral("/kho_nhac.db"));
        ASSERT_TRUE(store);
        store->insert({std::make_shared<Track>()});
    }
    ASSERT_TRUE(killed_writer::killAfterTheLogsHeader((killedReadOnly + QStringLiteral("/kho_nhac.db")).toStdString()));
    // Must follow the killed write, which could not change the file on a read-only mount.
    read_only_bind::ReadOnlyBind killedReadOnlyMount(killedReadOnly);

    const QString plain = QString::fromUtf8(kStartupFailure);
    // Only the title, the part before the first line break, is wanted, so the arguments stay
    // empty.
    const QString linkTitle = modelTexts::libraryLogLinked({}, {}).section(QLatin1Char('\n'), 0, 0);
    const QString linkCause = QStringLiteral("kho_nhac.db-wal hoặc kho_nhac.db-shm bên cạnh là liên kết");
    // For each case, title must equal the first line of the answer, named must occur in the
    // second, and says may stand anywhere in the text.
    const struct {
        const char* name;
        QString folder, title, named, says;
        bool asNobody;
        bool needsMount;
    } cases[] = {
        {"folder is a file", file, plain, file, modelTexts::systemCause(ENOTDIR), false, false},
        {"dangling link", dangling, plain, dangling, modelTexts::systemCause(ENOENT), false, false},
        {"link loop", loop, plain, loop, modelTexts::systemCause(ELOOP), false, false},
        {"unreadable", locked, QStringLiteral("Không ghi được vào kho nhạc, phần mềm chưa mở được"), locked,
         modelTexts::systemCause(EACCES), true, false},
        {"kho_nhac.db a folder", dbFolder, plain, dbFolder + QStringLiteral("/kho_nhac.db"),
         modelTexts::systemCause(EISDIR), false, false},
        {"empty folder on a read-only disk", readOnly,
         QStringLiteral("Không ghi được vào thư mục dữ liệu, phần mềm chưa tạo được kho nhạc"), readOnly,
         modelTexts::systemCause(EROFS), false, true},
        {"-wal a link beside a library", walLinked, linkTitle, walLinked + QStringLiteral("/kho_nhac.db"), linkCause,
         false, false},
        {"-shm a link, no library yet", shmLinked, linkTitle, shmLinked + QStringLiteral("/kho_nhac.db"), linkCause,
         false, false},
        {"a killed write's log of no frame, on a read-only disk", killedReadOnly,
         QStringLiteral("Không ghi được vào kho nhạc, phần mềm chưa mở được"),
         killedReadOnly + QStringLiteral("/kho_nhac.db"), modelTexts::systemCause(EROFS), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the child keeps the present user, so the case holds only if the folder
        // refuses that user too. A result of 0 from access means it can be written to.
        if (c.asNobody && ::getuid() != 0 && ::access(QFile::encodeName(c.folder).constData(), W_OK) == 0)
            continue; // permissions that do not hold for this user
        // One missing mount drops both read-only cases, while the others still run. It counts as a
        // failure only where every test has to run.
        if (c.needsMount && !(readOnlyMount.readOnly() && killedReadOnlyMount.readOnly())) {
            if (test_env::everyTestMustRun())
                ADD_FAILURE() << "mounting is not allowed here";
            continue;
        }
        const QString text = childStartFailure(c.folder, c.asNobody);
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Stops here on an empty or one-line answer, as the checks below index the first two
        // lines.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], c.title);
        EXPECT_TRUE(lines[1].contains(c.named)) << lines[1].toStdString();
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        // The dangling link and the loop have the plain title and do name these causes, so only
        // cases with a title of their own are checked.
        if (c.title != plain) {
            EXPECT_FALSE(text.contains(modelTexts::systemCause(ELOOP))
                         || text.contains(modelTexts::systemCause(ENOENT)))
                << "no loop and no missing folder behind a folder that is there";
        }
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The links and what they point to are left as they were.
    for (const QString& link :
         {walLinked + QStringLiteral("/kho_nhac.db-wal"), shmLinked + QStringLiteral("/kho_nhac.db-shm")})
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), elsewhere) << link.toStdString();
    // Both links point to this one file, so a single read shows that nothing was written through
    // either.
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("ngoai kho"));
    EXPECT_FALSE(QFileInfo::exists(shmLinked + QStringLiteral("/kho_nhac.db"))) << "no library made beside the link";

    // Comes last because a refused mount skips the rest of the test, and by now the cases above
    // have been checked.
    small_disk::SmallDisk disk(root.filePath(QStringLiteral("day")), "1m");
    if (!disk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    ASSERT_TRUE(disk.fill());
    SCOPED_TRACE("full, with no library");
    const QString full = root.filePath(QStringLiteral("day"));
    // The whole text is compared here, not just its title and parts.
    EXPECT_EQ(childStartFailure(full).trimmed(),
              modelTexts::libraryDiskFull(full + QStringLiteral("/kho_nhac.db")));
}

TEST(DataDir, ComesFromQuorlaDataOrTheXdgDataFolder)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the fallback into a temporary folder, so the result does not depend on the user's
    // real data folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));

    // The tilde, the space and the "/./" must all come back unchanged: no home expansion and no
    // tidying of the path.
    env.insert(QStringLiteral("QUORLA_DATA"), QStringLiteral("~/khong doi/./x"));
    EXPECT_EQ(childDataDir(env), QStringLiteral("~/khong doi/./x")) << "used as given";

    env.insert(QStringLiteral("QUORLA_DATA"), QString());
    EXPECT_EQ(childDataDir(env), home.filePath(QStringLiteral("share/QuorlaPlayer"))) << "empty counts as unset";

    // Unset is tried apart from empty, since the two are different states of the environment; both
    // must lead to the same folder.
    env.remove(QStringLiteral("QUORLA_DATA"));
    EXPECT_EQ(childDataDir(env), home.filePath(QStringLiteral("share/QuorlaPlayer")));
}

// Serves as both the test runner and the child the helpers start. The flags are handled before
// Google Test is set up, so standard output carries nothing but the answer.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--print-data-dir") == 0) {
        std::fputs(dataDir().toUtf8().constData(), stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--print-start-failure") == 0) {
        // The group is changed before the user, since without root the process may no longer
        // change its group. A child not started as root skips this and goes on as its own user.
        if (argc == 3 && std::strcmp(argv[2], "--as-nobody") == 0 && ::getuid() == 0
            && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 2;
        QCoreApplication app(argc, argv);
        AppModel::Options options;
        options.offlineEngine = true;
        options.renderThread = false;
        AppModel::StartFailure failure;
        // The failure is filled in by create and turned into text here. When a model is made
        // nothing is printed, which the helper returns as an empty string.
        if (!AppModel::create(std::move(options), &failure))
            std::fputs(startupFailureText(failure).toUtf8().constData(), stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
