#include "packages/Playlist.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ziptools;

namespace {

// The message of whatever f throws.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PlaylistError& e) {
        return e.message;
    } catch (const ZipError& e) {
        return e.message;
    }
    return QStringLiteral("<no error>");
}

class MusicExtractionTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A sound package and an empty out/.
    void fresh()
    {
        pkg = dir.filePath(QStringLiteral("gói.quorlist"));
        music = {noise(1048576 * 2 + 5, 1), noise(4000, 2), noise(1, 3)};
        writeZip(pkg,
                 {{QStringLiteral("music/000001.mp3"), music[0]},
                  {QStringLiteral("music/000002.flac"), music[1]},
                  {QStringLiteral("music/000003.wav"), music[2]},
                  {QStringLiteral("playlist.json"), "{}"}});
        QDir(dir.filePath(QStringLiteral("out"))).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    }
    QString target(const QString& name) const { return dir.filePath(QStringLiteral("out/") + name); }
    QList<ExtractJob> allJobs() const
    {
        return {{QStringLiteral("music/000001.mp3"), target(QStringLiteral("Một.mp3"))},
                {QStringLiteral("music/000002.flac"), target(QStringLiteral("Hai.flac"))},
                {QStringLiteral("music/000003.wav"), target(QStringLiteral("Ba.wav"))}};
    }
    QStringList outFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    QString pkg;
    QList<QByteArray> music;
};

} // namespace

TEST_F(MusicExtractionTest, CopiesEachEntryAndReportsAfterEachFile)
{
    QStringList reports;
    Playlist::extractMusic(pkg, allJobs(), [&](int i, int n, const QString& text) {
        reports << QStringLiteral("%1 %2 ").arg(i).arg(n) + text;
    });
    EXPECT_EQ(reports, (QStringList{"1 3 Đang chép bài 1/3", "2 3 Đang chép bài 2/3", "3 3 Đang chép bài 3/3"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fileSha1(allJobs()[i].target), sha1(music[i]));

    // No job only opens the package, which must still be one.
    Playlist::extractMusicFiles(pkg, {});
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("hỏng.quorlist")), "not a zip at all, just some words"));
    EXPECT_EQ(errorOf([&] { Playlist::extractMusicFiles(dir.filePath(QStringLiteral("hỏng.quorlist")), {}); }),
              QStringLiteral("Không phải file ZIP"));
}

// The first failure ends the run: earlier targets stay complete, the failing
// one is never left half written, and an existing file is never touched.
TEST_F(MusicExtractionTest, FailuresKeepEarlierFilesAndLeaveNoPartialOne)
{
    const QString one = target(QStringLiteral("Một.mp3"));
    struct Case {
        const char* what;
        std::function<QList<ExtractJob>()> prepare;
        QString error;
        QStringList left; // files in out/ afterwards
    };
    const Case cases[] = {
        {"target exists",
         [&] {
             writeAll(target(QStringLiteral("Hai.flac")), "mine");
             return allJobs();
         },
         QStringLiteral("File đã có"),
         {"Hai.flac", "Một.mp3"}},
        {"two jobs, one target",
         [&] {
             QList<ExtractJob> j = allJobs();
             j[1].target = one;
             return j;
         },
         QStringLiteral("File đã có"),
         {"Một.mp3"}},
        {"entry not in the package",
         [&] {
             QList<ExtractJob> j = allJobs();
             j[1].entry = QStringLiteral("music/000009.flac");
             return j;
         },
         QStringLiteral("File bị thiếu nhạc bên trong"),
         {"Một.mp3"}},
        {"target folder missing",
         [&] {
             QList<ExtractJob> j = allJobs();
             j[1].target = dir.filePath(QStringLiteral("không có/Hai.flac"));
             return j;
         },
         QStringLiteral("Không ghi được file"),
         {"Một.mp3"}},
        {"damaged bytes, found only at the entry's end",
         [&] {
             QByteArray b = readAll(pkg);
             const qsizetype at = b.indexOf(music[1].left(64));
             b[at + 3000] = char(b[at + 3000] ^ 1);
             writeAll(pkg, b);
             return allJobs();
         },
         QStringLiteral("Dữ liệu của “music/000002.flac” bị hỏng (sai CRC)"),
         {"Một.mp3"}},
        {"entry runs past the end of the file",
         [&] {
             QByteArray b = readAll(pkg);
             qsizetype rec = b.indexOf(QByteArray("PK\x01\x02", 4));
             rec = b.indexOf(QByteArray("PK\x01\x02", 4), rec + 4); // the second entry's record
             setLe32(b, rec + 20, 50000000);
             setLe32(b, rec + 24, 50000000);
             writeAll(pkg, b);
             return allJobs();
         },
         QStringLiteral("File bị cụt"),
         {"Một.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const QList<ExtractJob> jobs = c.prepare();
        EXPECT_EQ(errorOf([&] { Playlist::extractMusicFiles(pkg, jobs); }), c.error);
        EXPECT_EQ(outFiles(), c.left);
        if (c.left.contains(QStringLiteral("Hai.flac"))) {
            EXPECT_EQ(readAll(target(QStringLiteral("Hai.flac"))), QByteArray("mine"));
        }
        EXPECT_EQ(fileSha1(one), sha1(music[0]));
    }
}

// Whatever an entry is called, it lands only in the file the caller chose.
TEST_F(MusicExtractionTest, EntryNamesAreNeverPaths)
{
    const QStringList names{"../evil.mp3", "/tmp/evil-abs.mp3", "..\\..\\evil.mp3", QString::fromUtf8("a\0b.mp3", 7),
                            "music/../../evil.mp3"};
    QList<QPair<QString, QByteArray>> entries;
    QList<ExtractJob> jobs;
    for (qsizetype i = 0; i < names.size(); ++i) {
        entries.append({names[i], noise(100, uint32_t(i))});
        jobs.append({names[i], target(QStringLiteral("bài %1.mp3").arg(i))});
    }
    const QString hostile = dir.filePath(QStringLiteral("in/x.quorlist"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("in")));
    writeZip(hostile, entries);
    Playlist::extractMusicFiles(hostile, jobs);
    EXPECT_EQ(outFiles().size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(fileSha1(jobs[i].target), sha1(entries[i].second));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.mp3"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil-abs.mp3")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"gói.quorlist", "in", "out"}));
}
