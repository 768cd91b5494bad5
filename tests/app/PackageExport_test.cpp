#include "app/AppModel.h"
#include "manage/PackageIoTexts.h"
#include "packages/AtomicFlag.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/scripted_right.h"
#include "support/test_environment.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace modeltest;

namespace {

// Whether the export's own temporary, "<target name>.<random>.tmp", lies
// beside the target.
bool temporaryBeside(const QString& target)
{
    const QFileInfo t(target);
    return !QDir(t.absolutePath())
                .entryList({t.fileName() + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

class ExportTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        for (const auto& [name, hz] : {std::pair{"Bài A.wav", 440.0}, {"kèn.wav", 660.0}, {"trống.wav", 770.0}})
            ASSERT_TRUE(fixtures::writeTone(src(name).toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, hz, 0.2));
    }
    QString src(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A queue holding one file three times, pads in slots 2 and 5.
    AppModel& showModel()
    {
        AppModel& m = make();
        const TrackRef a = makeTrack("Bài A", src("Bài A.wav"), 1.0);
        m.C->setQueue({a, a, a});
        for (int i : {1, 4}) {
            FxSlot& pad = *m.C->fx[size_t(i)];
            pad.name = QStringLiteral("Pad %1").arg(i + 1);
            pad.filePath = src(i == 1 ? "kèn.wav" : "trống.wav");
            pad.dur = 1;
        }
        return m;
    }
    // An export to target whose writer has copied the first song and waits
    // at the second's open (a FIFO no one writes yet); the FIFO's path.
    QString exportHeldAtTheSecondSong(AppModel& m, const QString& target, const QString& title)
    {
        const QString fifo = src("đang ghi.wav");
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        m.C->setQueue({m.C->queue[0], makeTrack("B", fifo)});
        m.exportPackage(target, title, 0, m.C->queue, std::nullopt, QString());
        EXPECT_TRUE(musiclib_test::runUntil([&] { return m.progress() && m.progress()->frac > 0; }));
        return fifo;
    }
    // The held song's writer comes and goes: the writer goes on.
    static void letThrough(const QString& fifo)
    {
        int fd = -1;
        ASSERT_TRUE(musiclib_test::runUntil([&] {
            fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        }));
        ::close(fd);
    }
    void exportAndWait(AppModel& m, const QString& target, uint64_t estimate = 0)
    {
        m.dialogs().clearToast();
        m.dialogs().clearWarn();
        m.exportPackage(target, QStringLiteral("Đêm nhạc"), estimate, m.C->queue, std::nullopt, QString());
        ASSERT_TRUE(musiclib_test::runUntil([&] { return m.toast() || m.warnPop(); }));
    }

    QTemporaryDir dir;
};

TEST_F(ExportTest, OneEntryPerFileEffectsThenTheDocumentWithProgress)
{
    AppModel& m = showModel();
    const QString target = dir.filePath("Đêm nhạc.quorlist");
    double lastFrac = -1;
    bool sawDialog = false;
    QObject::connect(&m, &AppModel::revChanged, [&] {
        if (m.progress())
            lastFrac = m.progress()->frac;
        sawDialog = sawDialog || (m.modal() && m.modal()->is<modal::Progress>() && m.modal()->width == 620);
    });
    exportAndWait(m, target);
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(lastFrac, 1.0);
    EXPECT_FALSE(m.progress());
    EXPECT_FALSE(m.modal());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đã xuất “Đêm nhạc.quorlist”: 1 bài, 2 hiệu ứng");
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);

    // Stored order, as Info-ZIP lists it.
    const QStringList names = ziptools::run("unzip", {"-Z1", target}).output.trimmed().split('\n');
    EXPECT_EQ(names, (QStringList{"music/000001.wav", "fx/02.wav", "fx/05.wav", "playlist.json"}));
    EXPECT_EQ(ziptools::run("unzip", {"-tq", target}).code, 0);
    EXPECT_FALSE(temporaryBeside(target));
}

// A cancel that reaches the writer while it copies leaves nothing; one that
// comes after the package was completed does not claim a cancel.
TEST_F(ExportTest, CancelMidCopyLeavesNothing)
{
    AppModel& m = showModel();
    const QString target = dir.filePath("huy.quorlist");
    const QString fifo = exportHeldAtTheSecondSong(m, target, "huy");
    EXPECT_TRUE(temporaryBeside(target));
    m.closeModal(); // Esc, the backdrop or the cancel button
    letThrough(fifo);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return bool(m.toast()); }));
    EXPECT_EQ(m.toast()->text, "Đã hủy xuất file");
    EXPECT_EQ(m.toast()->kind, ToastKind::normal);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(temporaryBeside(target));
}

// While an export is being written the quit question names it (the quit
// stops it). The export ending meanwhile leaves the question open for the
// operator to answer, no longer naming it.
TEST_F(ExportTest, TheQuitQuestionNamesAnExportStillWrittenAndStaysWhenItEnds)
{
    AppModel& m = showModel();
    const QString target = dir.filePath("Đêm nhạc.quorlist");
    const QString fifo = exportHeldAtTheSecondSong(m, target, "Đêm nhạc");
    m.askToQuit();
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::Exit>());
    EXPECT_EQ(m.exportsRunning(), QStringList{"Đêm nhạc.quorlist"});

    // The song's writer comes and goes: the song is empty, the package whole.
    letThrough(fifo);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return bool(m.toast()); }));
    EXPECT_EQ(m.toast()->kind, ToastKind::ok) << m.toast()->text.toStdString();
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(m.modal() && m.modal()->is<modal::Exit>()) << "the quit question went under the operator's hand";
    EXPECT_EQ(m.exportsRunning(), QStringList());
}

// A library that takes no record of the export's temporary (another window
// took it): nothing is written beside the operator's file, and the warning
// says why.
TEST_F(ExportTest, AnExportTheLibraryCannotRecordWritesNothing)
{
    const auto right = std::make_shared<ScriptedRight>();
    AppModel::Options o = options();
    o.right = right;
    model = AppModel::create(o);
    ASSERT_TRUE(model);
    AppModel& m = *model;
    m.C->setQueue({makeTrack("Bài A", src("Bài A.wav"), 1.0)});
    right->answer = [] { return false; };
    const QString target = dir.filePath("Đêm nhạc.quorlist");
    ASSERT_TRUE(ziptools::writeAll(target, "the operator's package"));
    m.exportPackage(target, QStringLiteral("Đêm nhạc"), 0, m.C->queue, std::nullopt, QString());
    // The warning that this window writes no more may come first; the
    // export's own, last, stays.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.exportsRunning().isEmpty(); }));
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, packageIoTexts::exportFailed(packageIoTexts::exportNotRecorded()));
    EXPECT_FALSE(temporaryBeside(target));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the operator's package");
}

TEST_F(ExportTest, TheEndReportsWhatIsOnDisk)
{
    AppModel& m = make();
    const struct {
        std::optional<QString> result;
        bool flag;
        const char* text;
    } cases[] = {
        {std::nullopt, false, "Đã xuất “a.quorlist”: 2 bài, 1 hiệu ứng"},
        {std::nullopt, true, "Đã xuất “a.quorlist”: 2 bài, 1 hiệu ứng"}, // the package is there
        {QStringLiteral("Đã hủy"), true, "Đã hủy xuất file"},
        {QStringLiteral("Không đọc được /x.mp3"), true, "Đã hủy xuất file"},
        {QStringLiteral("Không đọc được /x.mp3"), false, "Không ghi được file: Không đọc được /x.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto flag = std::make_shared<AtomicFlag>();
        m.openModal(modal::Progress{}, 620, [flag] { flag->set(); });
        if (c.flag)
            flag->set();
        m.dialogs().clearToast();
        m.dialogs().clearWarn();
        m.exportPackageDone(c.result, flag, "a.quorlist", 2, 1);
        EXPECT_FALSE(m.modal());
        const QString shown = m.toast() ? m.toast()->text : m.warnPop() ? m.warnPop()->text : QString();
        EXPECT_EQ(shown, QString::fromUtf8(c.text));
    }
}

// The free-space test on a small volume of its own: refused at one byte over
// the estimate plus the 10 MB margin, run at exactly that.
TEST_F(ExportTest, FreeSpaceTestOnASmallVolume)
{
    AppModel& m = showModel();
    const QString mnt = dir.filePath("o nho");
    ASSERT_TRUE(QDir().mkpath(mnt));
    if (::mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=16m") != 0)
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(mnt)};
    auto freeBytes = [&] {
        struct statvfs s {};
        EXPECT_EQ(::statvfs(unmount.path.constData(), &s), 0);
        return uint64_t(s.f_bavail) * s.f_frsize;
    };

    const QString target = mnt + "/show.quorlist";
    const uint64_t over = freeBytes() - 10000000 + 1;
    exportAndWait(m, target, over);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, QStringLiteral("Ổ đĩa này không đủ chỗ: cần khoảng %1 MB").arg(over / 1000000));
    EXPECT_EQ(m.warnPop()->until, nowMs + 4500);
    EXPECT_FALSE(m.modal());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(temporaryBeside(target));

    exportAndWait(m, target, freeBytes() - 10000000);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
    EXPECT_TRUE(QFile::exists(target));

    // A folder the system cannot describe: no test, the writer reports.
    exportAndWait(m, dir.filePath("không có/x.quorlist"), uint64_t(1) << 60);
    ASSERT_TRUE(m.warnPop());
    EXPECT_TRUE(m.warnPop()->text.startsWith("Không ghi được file: ")) << m.warnPop()->text.toStdString();

    // A disk that tells no size (a ramfs: 0 blocks in all, 0 free) is no
    // full disk: no test, the export goes.
    const QString ram = dir.filePath("o ram");
    ASSERT_TRUE(QDir().mkpath(ram));
    ASSERT_EQ(::mount("ramfs", QFile::encodeName(ram).constData(), "ramfs", 0, nullptr), 0);
    const Unmount unmountRam{QFile::encodeName(ram)};
    exportAndWait(m, ram + "/show.quorlist", 100000000);
    ASSERT_TRUE(m.toast()) << (m.warnPop() ? m.warnPop()->text.toStdString() : std::string());
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
    EXPECT_TRUE(QFile::exists(ram + "/show.quorlist"));
}

} // namespace
