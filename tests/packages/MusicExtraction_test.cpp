#include "library/LibraryStore.h"
#include "packages/Playlist.h"
#include "packages/ZipReader.h"
#include "support/test_environment.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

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

    // The copies' maker, as the import's: the library's owner of files.
    QStringList extract(const QList<ExtractJob>& jobs, const Playlist::Progress& progress = {})
    {
        QStringList made;
        Playlist::extractMusic(pkg, jobs, store->owned, &made, progress);
        return made;
    }
    QStringList extractFiles(const QString& package, const QList<ExtractJob>& jobs)
    {
        QStringList made;
        Playlist::extractMusicFiles(package, jobs, store->owned, &made);
        return made;
    }
    QStringList extractEntries(const QList<ExtractJob>& jobs, const Playlist::CopyStep& step)
    {
        QStringList made;
        Playlist::extractMusicEntries(pkg, jobs, store->owned, &made, step, {});
        return made;
    }

    QTemporaryDir dir;
    QTemporaryDir libraryDir;
    LibraryStoreRef store = LibraryStore::open(libraryDir.filePath(QStringLiteral("kho_nhac.db")));
    QString pkg;
    QList<QByteArray> music;
};

} // namespace

TEST_F(MusicExtractionTest, CopiesEachEntryAndReportsAfterEachFile)
{
    QStringList reports;
    const QStringList made = extract(allJobs(), [&](int i, int n, const QString& text) {
        reports << QStringLiteral("%1 %2 ").arg(i).arg(n) + text;
    });
    EXPECT_EQ(reports, (QStringList{"1 3 Đang chép bài 1/3", "2 3 Đang chép bài 2/3", "3 3 Đang chép bài 3/3"}));
    ASSERT_EQ(made.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made[i], allJobs()[i].target);
        EXPECT_EQ(fileSha1(allJobs()[i].target), sha1(music[i]));
        EXPECT_TRUE(store->owned.isOwnCopy(made[i])) << "made and recorded by the owner";
    }

    // No job only opens the package, which must still be one.
    extractFiles(pkg, {});
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("hỏng.quorlist")), "not a zip at all, just some words"));
    EXPECT_EQ(errorOf([&] { extractFiles(dir.filePath(QStringLiteral("hỏng.quorlist")), {}); }),
              QStringLiteral("Không phải file ZIP"));
}

// A name taken by the time a copy is whole gives the copy the next free
// name; the file there is never touched. The first failure ends the run:
// earlier copies stay complete, the failing one is never left half written.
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
         QStringLiteral("<no error>"),
         {"Ba.wav", "Hai (2).flac", "Hai.flac", "Một.mp3"}},
        {"two jobs, one target",
         [&] {
             QList<ExtractJob> j = allJobs();
             j[1].target = one;
             return j;
         },
         QStringLiteral("<no error>"),
         {"Ba.wav", "Một (2).mp3", "Một.mp3"}},
        {"entry not in the package",
         [&] {
             QList<ExtractJob> j = allJobs();
             j[1].entry = QStringLiteral("music/000009.flac");
             return j;
         },
         QStringLiteral("File bị thiếu nhạc bên trong"),
         {"Một.mp3"}},
        {"target folder cannot be made",
         [&] {
             writeAll(dir.filePath(QStringLiteral("không có")), "a file, not a folder");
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
        QFile::remove(dir.filePath(QStringLiteral("không có")));
        const QList<ExtractJob> jobs = c.prepare();
        EXPECT_EQ(errorOf([&] { extractFiles(pkg, jobs); }), c.error);
        EXPECT_EQ(outFiles(), c.left);
        if (c.left.contains(QStringLiteral("Hai.flac"))) {
            EXPECT_EQ(readAll(target(QStringLiteral("Hai.flac"))), QByteArray("mine"));
            EXPECT_EQ(fileSha1(target(QStringLiteral("Hai (2).flac"))), sha1(music[1]));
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
    extractFiles(hostile, jobs);
    EXPECT_EQ(outFiles().size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(fileSha1(jobs[i].target), sha1(entries[i].second));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.mp3"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil-abs.mp3")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"gói.quorlist", "in", "out"}));
}

// On a 16 MB volume of its own: an entry declaring more than the room left
// (beyond the 10 MB margin) is refused before anything is written, whether
// its size is honest or not; an entry whose data runs past its declared size
// stops there; a disk that fills during the copy stops it; in every case no
// partial file stays. Music that fits is copied.
TEST_F(MusicExtractionTest, TheTargetVolumeMustHaveRoom)
{
    const QString out = dir.filePath(QStringLiteral("out"));
    if (::mount("tmpfs", QFile::encodeName(out).constData(), "tmpfs", 0, "size=16m") != 0)
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(out)};
    auto freeBytes = [&] {
        struct statvfs s {};
        EXPECT_EQ(::statvfs(unmount.path.constData(), &s), 0);
        return uint64_t(s.f_bavail) * s.f_frsize;
    };
    const uint64_t empty = freeBytes();

    // 64 MB of zeros deflate to about 64 KB.
    const QString bomb = dir.filePath(QStringLiteral("bom.quorlist"));
    const ToolResult made = python(QStringLiteral("import sys, zipfile\n"
                                                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                                  "    z.writestr('music/000001.wav', bytes(64 << 20))\n"),
                                   {bomb});
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    ASSERT_LT(QFileInfo(bomb).size(), 1 << 20);
    const QList<ExtractJob> bombJob{{QStringLiteral("music/000001.wav"), target(QStringLiteral("bom.wav"))}};
    const QString refused = errorOf([&] { extractFiles(bomb, bombJob); });
    EXPECT_TRUE(
        refused.startsWith(QStringLiteral("Ổ đĩa không đủ chỗ để chép nhạc trong file danh sách: cần khoảng 68 MB")))
        << refused.toStdString();
    EXPECT_EQ(outFiles(), QStringList());

    // The same entry declaring 1 MB in both of its headers.
    QByteArray lying = readAll(bomb);
    setLe32(lying, lying.indexOf(QByteArray("PK\x03\x04", 4)) + 22, 1 << 20);
    setLe32(lying, lying.indexOf(QByteArray("PK\x01\x02", 4)) + 24, 1 << 20);
    ASSERT_TRUE(writeAll(bomb, lying));
    EXPECT_EQ(errorOf([&] { extractFiles(bomb, bombJob); }), QStringLiteral("Quá lớn"));
    EXPECT_EQ(outFiles(), QStringList());
    EXPECT_EQ(freeBytes(), empty);

    // Large music that fits: 4 MB, then 1 MB and 4 MB while something else
    // fills the disk after the first file.
    const QByteArray big = noise(4 << 20, 7), small = noise(1 << 20, 8);
    const QString songs = dir.filePath(QStringLiteral("bài.quorlist"));
    writeZip(songs, {{QStringLiteral("music/000001.wav"), small}, {QStringLiteral("music/000002.wav"), big}});
    extractFiles(songs, {{QStringLiteral("music/000002.wav"), target(QStringLiteral("lớn.wav"))}});
    EXPECT_EQ(fileSha1(target(QStringLiteral("lớn.wav"))), sha1(big));
    QFile::remove(target(QStringLiteral("lớn.wav")));

    const QList<ExtractJob> two{{QStringLiteral("music/000001.wav"), target(QStringLiteral("nhỏ.wav"))},
                                {QStringLiteral("music/000002.wav"), target(QStringLiteral("lớn.wav"))}};
    const QString filled = errorOf([&] {
        QStringList made;
        Playlist::extractMusic(songs, two, store->owned, &made, [&](int, int, const QString&) {
            ASSERT_TRUE(writeAll(target(QStringLiteral("khác")), QByteArray(qsizetype(freeBytes() - (1 << 20)), 'x')));
        });
    });
    EXPECT_EQ(filled,
              QStringLiteral("Ổ đĩa đầy khi đang chép nhạc trong file danh sách: đã dừng chép và xóa file chép dở"));
    EXPECT_EQ(outFiles(), (QStringList{"khác", "nhỏ.wav"}));
    EXPECT_EQ(fileSha1(target(QStringLiteral("nhỏ.wav"))), sha1(small));
}

// Music hardly compresses: an entry that unpacks to more than 20 times its
// compressed size and more than 64 MiB is refused before anything is
// written, whatever else the run holds; at 64 MiB it is still copied.
TEST_F(MusicExtractionTest, AnEntryFarBeyondWhatMusicCompressesToIsRefused)
{
    const QString zeros = dir.filePath(QStringLiteral("không.quorlist"));
    const ToolResult made = python(QStringLiteral("import sys, zipfile\n"
                                                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                                  "    z.writestr('music/000001.mp3', bytes(64 << 20))\n"
                                                  "    z.writestr('music/000002.mp3', b' ' * ((64 << 20) + 1))\n"),
                                   {zeros});
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    ASSERT_LT(QFileInfo(zeros).size(), 1 << 20);
    const ExtractJob atLimit{QStringLiteral("music/000001.mp3"), target(QStringLiteral("Một.mp3"))};
    const ExtractJob beyond{QStringLiteral("music/000002.mp3"), target(QStringLiteral("Hai.mp3"))};

    const QString refused = QStringLiteral(
        "File danh sách có một bài giải nén ra 68 MB từ 1 MB: nhạc không nén được nhiều như vậy, file bị hỏng "
        "hoặc không phải nhạc. Chưa chép gì vào kho");
    EXPECT_EQ(errorOf([&] { extractFiles(zeros, {beyond}); }), refused);
    EXPECT_EQ(errorOf([&] {
                  QStringList made;
                  Playlist::extractMusic(zeros, {atLimit, beyond}, store->owned, &made, {});
              }),
              refused);
    EXPECT_EQ(outFiles(), QStringList());

    extractFiles(zeros, {atLimit});
    EXPECT_EQ(QFileInfo(atLimit.target).size(), 64 << 20);
}

// A copy is written into a file with no name and gets its name only once
// whole, so a run killed meanwhile never leaves half a song at any name; a
// failure leaves nothing either.
TEST_F(MusicExtractionTest, ATargetAppearsOnlyWhole)
{
    const QDir out(dir.filePath(QStringLiteral("out")));
    auto everything = [&] { return out.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); };
    QList<QStringList> seenWhileWriting;
    const QList<ExtractJob> jobs = allJobs();
    extractEntries(jobs, [&](ZipReader& z, const QString& entry, QFile& f) {
        z.extractEntry(entry, f);
        seenWhileWriting << everything();
    });
    EXPECT_EQ(seenWhileWriting, (QList<QStringList>{{}, {"Một.mp3"}, {"Hai.flac", "Một.mp3"}}))
        << "only the copies already whole have a name";
    EXPECT_EQ(everything(), (QStringList{"Ba.wav", "Hai.flac", "Một.mp3"}));
    for (qsizetype i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(fileSha1(jobs[i].target), sha1(music[i]));

    // A target that appeared while its copy was written is not written
    // over: the copy takes the next free name.
    fresh();
    const QStringList made = extractEntries({jobs[0]}, [&](ZipReader& z, const QString& entry, QFile& f) {
        z.extractEntry(entry, f);
        ASSERT_TRUE(writeAll(jobs[0].target, "operator's own"));
    });
    EXPECT_EQ(made, QStringList{target(QStringLiteral("Một (2).mp3"))});
    EXPECT_EQ(everything(), (QStringList{"Một (2).mp3", "Một.mp3"}));
    EXPECT_EQ(readAll(jobs[0].target), QByteArray("operator's own"));

    // A failing copy leaves nothing.
    fresh();
    EXPECT_EQ(errorOf([&] {
                  extractEntries({jobs[1]}, [](ZipReader&, const QString&, QFile& f) {
                      f.write("half");
                      throw ZipError(QStringLiteral("Hỏng"));
                  });
              }),
              QStringLiteral("Hỏng"));
    EXPECT_EQ(everything(), QStringList());
}
