// The program's own self-test, run as CI runs it: the real binary on the
// offscreen platform with a data folder of the test's own. It must pass in a
// fresh folder and again in the same one, report the checks a broken fixture
// breaks, and refuse folders that are not its own without touching them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// env: "QUORLA_DATA" as given; std::nullopt leaves it unset.
ProgramRun runProgram(const QStringList& args, const std::optional<QString>& quorlaData, const QString& workDir = {})
{
    static int argc = 1;
    static char name[] = "SelfTestProgram_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QUORLA_DATA"));
    if (quorlaData)
        env.insert(QStringLiteral("QUORLA_DATA"), *quorlaData);
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(QUORLA_PLAYER_BIN), args);
    ProgramRun r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList lines(const QString& report)
{
    return report.split(QLatin1Char('\n'));
}

const QString kPass = QStringLiteral("  ĐÚNG  ");
const QString kFail = QStringLiteral("  SAI   ");

} // namespace

TEST(SelfTestProgram, PassesInAFreshFolderAndAgainInTheSameOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("du lieu"));
    const QString report = dir.filePath(QStringLiteral("bao_cao.txt"));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const ProgramRun r = runProgram({QStringLiteral("--selftest"), report}, data);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        const QString text = readText(report);
        ASSERT_TRUE(text.endsWith(QStringLiteral("\n\nTẤT CẢ ĐÚNG\n"))) << text.toStdString();
        // Printed with a line end of its own after the report's.
        EXPECT_EQ(r.out, text + QLatin1Char('\n'));

        const QStringList all = lines(text);
        EXPECT_EQ(all.filter(kFail).size(), 0);
        EXPECT_EQ(all.filter(kPass).size(), 72);
        QStringList headers;
        for (const QString& l : all)
            if (!l.isEmpty() && !l.startsWith(kPass) && !l.startsWith(kFail) && l != QStringLiteral("TẤT CẢ ĐÚNG"))
                headers << l;
        EXPECT_EQ(headers, (QStringList{QStringLiteral("Phím tắt"), QStringLiteral("Xóa, Hoàn tác"),
                                        QStringLiteral("Hiệu ứng"), QStringLiteral("Hàng chờ"),
                                        QStringLiteral("Nhóm"), QStringLiteral("Xuất / nhập")}));
        EXPECT_EQ(all.first(), kPass + QStringLiteral("nạp 4 bài, đo đúng độ dài"));
    }
    // What the run leaves for people to look at.
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/_thu/thu.quorlist")));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/_thu/giai_nen.wav")));
}

// A fixture that cannot be written (a folder stands at its path) breaks the
// checks that need it, and only those; the run says so and exits with 1.
struct BrokenFixture {
    const char* name;
    const char* path; // inside the data folder
    QStringList failing;
    QString summary;
    bool reportIsOnlyFailures;
};

void PrintTo(const BrokenFixture& c, std::ostream* os)
{
    *os << c.path;
}

class SelfTestBrokenFixture : public testing::TestWithParam<BrokenFixture> {};

TEST_P(SelfTestBrokenFixture, ReportsTheChecksItBreaks)
{
    const BrokenFixture& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data + QLatin1Char('/') + QString::fromUtf8(c.path)));
    const QString report = dir.filePath(QStringLiteral("report.txt"));

    const ProgramRun r = runProgram({QStringLiteral("--selftest"), report}, data);
    EXPECT_EQ(r.exitCode, 1);
    const QString text = readText(report);
    QStringList failing;
    for (const QString& l : lines(text))
        if (l.startsWith(kFail))
            failing << l.mid(kFail.size());
    EXPECT_EQ(failing, c.failing) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n") + c.summary + QLatin1Char('\n'))) << text.toStdString();
    if (c.reportIsOnlyFailures)
        EXPECT_EQ(lines(text).filter(kPass).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SelfTestBrokenFixture,
    testing::Values(
        // Three tracks import: the run ends after its first check.
        BrokenFixture{"Track", "_thu/Bai hai.wav", {QStringLiteral("nạp 4 bài, đo đúng độ dài")}, QStringLiteral("CÓ 1 CHỖ SAI"),
                      true},
        // Two effect files: the pads, and the package that carries them, are
        // short of one; everything else still passes.
        BrokenFixture{"Effect", "_thu/hieu ung/2 Vo tay.wav",
                      {QStringLiteral("chọn thư mục hiệu ứng: xếp tự nhiên (2 trước 10), bỏ số đầu tên"),
                       QStringLiteral("hiệu ứng nạp vào RAM, chép vào thư mục của phần mềm"),
                       QStringLiteral("file mang theo nhóm và bảng hiệu ứng")},
                      QStringLiteral("CÓ 3 CHỖ SAI"), false}),
    [](const testing::TestParamInfo<BrokenFixture>& info) { return std::string(info.param.name); });

// "QUORLA_DATA" unset or empty would put the run's library into the operator's
// own; a folder with a library the self-test did not make is someone's data.
// Each is refused before anything opens, with exit status 1.
TEST(SelfTestProgram, RefusesFoldersThatAreNotItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    // HOME moved too, so that a fault that did fall back to the default
    // folder could not reach a real one.
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home/.local/share")).toUtf8());

    for (const std::optional<QString>& value : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        const ProgramRun r = runProgram({QStringLiteral("--selftest"), report}, value);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("QUORLA_DATA"))) << r.err.toStdString();
        EXPECT_TRUE(readText(report).startsWith(QStringLiteral("Không chạy tự kiểm tra"))) << readText(report).toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("home/.local/share/QuorlaPlayer/kho_nhac.db"))));
    }

    const QString foreign = dir.filePath(QStringLiteral("foreign"));
    ASSERT_TRUE(QDir().mkpath(foreign));
    const QByteArray library = "not ours, not to be touched";
    {
        QFile f(foreign + QStringLiteral("/kho_nhac.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(library);
    }
    const ProgramRun r = runProgram({QStringLiteral("--selftest"), report}, foreign);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("thư mục trống"))) << r.err.toStdString();
    QFile f(foreign + QStringLiteral("/kho_nhac.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), library);
    EXPECT_EQ(QDir(foreign).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("kho_nhac.db")});
}

// "--selftest" as the last argument: the report is printed and no file is
// written anywhere.
TEST(SelfTestProgram, WithoutAReportPathOnlyPrints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    // The short way through the run: the import finds three tracks.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/_thu/Doan bon.wav")));

    const ProgramRun r = runProgram({QStringLiteral("--selftest")}, data, work);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kFail + QStringLiteral("nạp 4 bài, đo đúng độ dài\n\nCÓ 1 CHỖ SAI\n\n"));
    EXPECT_TRUE(QDir(work).isEmpty());
}
