#include "library/LibraryStore.h"
#include "packages/Playlist.h"
#include "packages/PlaylistJson.h"
#include "packages/ZipReader.h"
#include "support/hostile_names.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ziptools;

namespace {

QString playlistErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PlaylistError& e) {
        return e.message;
    }
    return QStringLiteral("<no PlaylistError>");
}

// The archive's entry names in the order they are stored, as Python sees them.
QStringList entryOrder(const QString& zip)
{
    const ToolResult r = python(QStringLiteral("import sys, zipfile\n"
                                               "print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))"),
                                {zip});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    return r.output.trimmed().split(QLatin1Char('\n'));
}

class PackageWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("src")));
        for (const auto& [name, size] : {std::pair{"Bài một.mp3", 3 * 1048576 + 17},
                                         {"Hai.FLAC", 5000},
                                         {"ba", 10},
                                         {"kèn.WAV", 700},
                                         {"trống.wav", 300}})
            ASSERT_TRUE(writeAll(src(name), noise(size, uint32_t(size))));
    }
    QString src(const char* name) const { return dir.filePath(QStringLiteral("src/") + QString::fromUtf8(name)); }
    QString out(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    PackageTrack track(const char* file, const char* name)
    {
        PackageTrack t;
        t.filePath = src(file);
        t.fileName = QString::fromUtf8(file);
        t.name = QString::fromUtf8(name);
        t.quickHash = QString(40, QLatin1Char('A'));
        t.dur = 180.5;
        return t;
    }

    // Three distinct files, the first twice; pads in slots 2 and 5 hold files,
    // the one in slot 5 deleted since it was assigned; slot 1 has none.
    PackageContent content()
    {
        PackageContent c;
        c.name = QStringLiteral("Tiệc cưới");
        PackageTrack a = track("Bài một.mp3", "Bài một");
        a.inP = 2.5;
        a.autoTrim = true;
        a.fadeIn = 1.5;
        a.fadeOut = 3;
        a.vol = -4.5;
        a.warn = 20;
        a.loud = false;
        a.lufs = -12.25;
        a.outP = 170;
        a.note = QStringLiteral("Vào lúc cô dâu bước ra");
        PackageTrack b = track("Hai.FLAC", "Hai");
        PackageTrack noExt = track("ba", "Ba");
        noExt.autoTrim = true; // with inP 0: not written
        PackageTrack aAgain = track("Bài một.mp3", "Bài một (lần 2)");
        c.tracks = {a, b, noExt, aAgain};
        for (int i = 0; i < 9; ++i) {
            PackagePad p;
            p.index = i;
            p.color = QStringLiteral("gold");
            if (i == 1 || i == 4) {
                p.name = QStringLiteral("Hiệu ứng %1").arg(i + 1);
                p.filePath = src(i == 1 ? "kèn.WAV" : "đã xóa.mp3");
                p.dur = 2.5;
            }
            c.pads.append(p);
        }
        c.groupName = QStringLiteral("Khai mạc");
        c.groupColor = QStringLiteral("blue");
        c.exported = QDateTime::fromString(QStringLiteral("2025-03-05T14:07:09.512+07:00"), Qt::ISODateWithMs);
        return c;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PackageWriterTest, RoundTripKeepsEveryField)
{
    const PackageContent c = content();
    const QString pkg = out("Tiệc cưới.quorlist");
    Playlist::writePackageQuiet(pkg, c);

    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), pkg}).code, 0);
    QString pyOut;
    EXPECT_TRUE(pythonTestOk(pkg, &pyOut)) << pyOut.toStdString();
    EXPECT_EQ(entryOrder(pkg),
              (QStringList{"music/000001.mp3", "music/000002.flac", "music/000003", "fx/02.wav", "playlist.json"}));
    EXPECT_FALSE(QFile::exists(pkg + QStringLiteral(".tmp")));

    // The document as written.
    ZipReader zip(pkg);
    const QJsonObject doc = QJsonDocument::fromJson(zip.readEntry(QStringLiteral("playlist.json"), 1 << 20)).object();
    EXPECT_EQ(doc.value(QLatin1String("kind")).toString(), QStringLiteral("queue"));
    EXPECT_EQ(doc.value(QLatin1String("withFiles")), QJsonValue(true));
    const QJsonArray items = doc.value(QLatin1String("items")).toArray();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].toObject().value(QLatin1String("autoTrim")), QJsonValue(true));
    EXPECT_FALSE(items[2].toObject().contains(QLatin1String("autoTrim")));
    EXPECT_EQ(items[1].toObject().value(QLatin1String("outP")).toDouble(), 180.5);
    EXPECT_TRUE(items[1].toObject().value(QLatin1String("lufs")).isNull());
    EXPECT_EQ(items[3].toObject().value(QLatin1String("entry")).toString(), QStringLiteral("music/000001.mp3"));
    const QJsonArray effects = doc.value(QLatin1String("effects")).toArray();
    ASSERT_EQ(effects.size(), 2);
    EXPECT_EQ(effects[0].toObject().value(QLatin1String("key")).toString(), QStringLiteral("2"));
    EXPECT_EQ(effects[0].toObject().value(QLatin1String("entry")).toString(), QStringLiteral("fx/02.wav"));
    EXPECT_TRUE(effects[1].toObject().value(QLatin1String("entry")).isNull());

    // Read back: every field of every item, in order.
    const PlaylistRef pl = Playlist::readPackage(pkg);
    EXPECT_EQ(pl->name, c.name);
    EXPECT_EQ(pl->exported, c.exported);
    ASSERT_TRUE(pl->group);
    EXPECT_EQ(pl->group->name, QStringLiteral("Khai mạc"));
    ASSERT_EQ(pl->items.size(), c.tracks.size());
    const QStringList entries{"music/000001.mp3", "music/000002.flac", "music/000003", "music/000001.mp3"};
    for (qsizetype i = 0; i < c.tracks.size(); ++i) {
        SCOPED_TRACE(i);
        const PackageTrack& t = c.tracks[i];
        const PlaylistItem& it = *pl->items[i];
        EXPECT_EQ(it.name, t.name);
        EXPECT_EQ(it.file, t.fileName);
        EXPECT_EQ(it.entry, entries[i]);
        EXPECT_EQ(it.hash, t.quickHash);
        EXPECT_EQ(it.dur, t.dur);
        EXPECT_EQ(it.lufs, t.lufs);
        EXPECT_EQ(it.inP, t.inP);
        EXPECT_EQ(it.outP, t.outP); // an end point at the end reads back as none
        EXPECT_EQ(it.fadeIn, t.fadeIn);
        EXPECT_EQ(it.fadeOut, t.fadeOut);
        EXPECT_EQ(it.vol, t.vol);
        EXPECT_EQ(it.warn, t.warn);
        EXPECT_EQ(it.loud, t.loud);
        EXPECT_EQ(it.note, t.note);
        EXPECT_EQ(it.autoTrim, t.autoTrim && t.inP > 0);
    }
    ASSERT_TRUE(pl->effects);
    ASSERT_EQ(pl->effects->size(), 2);
    EXPECT_EQ(pl->effects->at(0).name, QStringLiteral("Hiệu ứng 2"));
    EXPECT_EQ(pl->effects->at(0).color, QStringLiteral("gold"));
    EXPECT_EQ(pl->effects->at(0).dur, 2.5);
    EXPECT_EQ(pl->effects->at(0).entry, QStringLiteral("fx/02.wav"));
    EXPECT_FALSE(pl->effects->at(1).entry);

    // The music keeps its exact bytes.
    QTemporaryDir library;
    const LibraryStoreRef store = LibraryStore::open(library.filePath(QStringLiteral("kho_nhac.db")));
    QStringList made;
    Playlist::extractMusicFiles(
        pkg, {{QStringLiteral("music/000001.mp3"), out("x.mp3")}, {QStringLiteral("fx/02.wav"), out("x.wav")}},
        store->owned, &made);
    EXPECT_EQ(fileSha1(out("x.mp3")), fileSha1(src("Bài một.mp3")));
    EXPECT_EQ(fileSha1(out("x.wav")), fileSha1(src("kèn.WAV")));
}

// A track the analysis has not reached yet has neither a length nor an end
// point; a 0 written for the end would come back as a 0.1 s play range.
TEST_F(PackageWriterTest, UnmeasuredTrackHasNoEndPoint)
{
    PackageContent c;
    c.name = QStringLiteral("Chưa đo");
    PackageTrack t = track("Hai.FLAC", "Hai");
    t.dur = 0;
    t.inP = 0;
    c.tracks = {t};
    const QString pkg = out("chua do.quorlist");
    Playlist::writePackageQuiet(pkg, c);

    ZipReader zip(pkg);
    const QJsonObject item = QJsonDocument::fromJson(zip.readEntry(QStringLiteral("playlist.json"), 1 << 20))
                                 .object()
                                 .value(QLatin1String("items"))
                                 .toArray()[0]
                                 .toObject();
    EXPECT_TRUE(item.value(QLatin1String("outP")).isNull());
    const PlaylistRef pl = Playlist::readPackage(pkg);
    ASSERT_EQ(pl->items.size(), 1);
    EXPECT_FALSE(pl->items[0]->outP);
}

TEST_F(PackageWriterTest, ProgressAndTheQuietFormGiveTheSameArchive)
{
    QStringList reports;
    Playlist::writePackage(
        out("a.quorlist"), content(),
        [&](int done, int total, const QString& text) {
            reports << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(text);
        },
        [] { return false; });
    EXPECT_EQ(reports,
              (QStringList{"1/4 Đang chép bài 1/3", "2/4 Đang chép bài 2/3", "3/4 Đang chép bài 3/3",
                           "4/4 Đang chép hiệu ứng 1/1"}));
    Playlist::writePackageQuiet(out("b.quorlist"), content());
    EXPECT_EQ(fileSha1(out("a.quorlist")), fileSha1(out("b.quorlist")));

    // With no pad holding a file: music and the document only.
    PackageContent bare = content();
    bare.pads.clear();
    bare.groupName.reset();
    Playlist::writePackageQuiet(out("c.quorlist"), bare);
    ZipReader zip(out("c.quorlist"));
    EXPECT_EQ(zip.entries().size(), 4);
    const QJsonObject doc = QJsonDocument::fromJson(zip.readEntry(QStringLiteral("playlist.json"), 1 << 20)).object();
    EXPECT_EQ(doc.value(QLatin1String("effects")), QJsonValue(QJsonArray()));
    EXPECT_FALSE(doc.contains(QLatin1String("group")));
}

// A failed write leaves the old package exactly as it was and no ".tmp".
TEST_F(PackageWriterTest, FailuresLeaveTheTargetUntouched)
{
    const QString pkg = out("Cũ.quorlist");
    const QString tmp = pkg + QStringLiteral(".tmp");
    ASSERT_TRUE(writeAll(pkg, "old package"));

    PackageContent missing = content();
    missing.tracks[1].filePath = src("không có.mp3");
    EXPECT_EQ(zipErrorOf([&] { Playlist::writePackageQuiet(pkg, missing); }),
              QStringLiteral("Không đọc được ") + src("không có.mp3"));
    EXPECT_EQ(readAll(pkg), QByteArray("old package"));
    EXPECT_FALSE(QFile::exists(tmp));

    // Cancelled during the third music file.
    int asked = 0;
    int filesDone = 0;
    EXPECT_EQ(zipErrorOf([&] {
                  Playlist::writePackage(
                      pkg, content(), [&](int, int, const QString&) { ++filesDone; },
                      [&] { return ++asked > 1 && filesDone == 2; });
              }),
              QStringLiteral("Đã hủy"));
    EXPECT_EQ(filesDone, 2);
    EXPECT_EQ(readAll(pkg), QByteArray("old package"));
    EXPECT_FALSE(QFile::exists(tmp));

    // The finished package cannot be renamed over a folder.
    const QString folder = out("Thư mục.quorlist");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/x")));
    EXPECT_EQ(playlistErrorOf([&] { Playlist::writePackageQuiet(folder, content()); }),
              QStringLiteral("Không ghi được file"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral(".tmp")));

    EXPECT_EQ(zipErrorOf([&] { Playlist::writePackageQuiet(out("không có/gói.quorlist"), content()); }),
              QStringLiteral("Không ghi được file"));

    // A successful write replaces the old package.
    Playlist::writePackageQuiet(pkg, content());
    EXPECT_EQ(Playlist::readPackage(pkg)->items.size(), 4);
}

// Whatever lies at the very name the export draws for its temporary (a link
// to someone's file, a FIFO...), the export neither writes through it nor
// waits on it, and the package is a regular file after.
TEST_F(PackageWriterTest, AnExportNeverUsesWhatLiesAtTheTemporaryName)
{
    const QString pkg = out("Gói.quorlist");
    // Each export runs in a child: every one of them draws this name first.
    const uint64_t first = 0x5eed;
    const hostile::DrawnNames names(first);
    const QByteArray at = QFile::encodeName(names.besideName(pkg, first));
    const QByteArray outside = QFile::encodeName(out("của người khác.txt"));
    for (const hostile::Case& c : hostile::cases()) {
        SCOPED_TRACE(c.what);
        ::unlink(at.constData());
        ::rmdir(at.constData());
        ::unlink((outside + ".none").constData());
        ASSERT_TRUE(writeAll(QString::fromLocal8Bit(outside), "someone else's"));
        ASSERT_TRUE(c.make(at, outside));

        const std::optional<bool> written = hostile::inChild(
            [&] {
                try {
                    Playlist::writePackageQuiet(pkg, content());
                    return true;
                } catch (...) {
                    return false;
                }
            },
            20);
        ASSERT_TRUE(written.has_value()) << "the export did not come back";
        EXPECT_TRUE(*written);
        EXPECT_EQ(readAll(QString::fromLocal8Bit(outside)), QByteArray("someone else's"));
        EXPECT_TRUE(QFileInfo(pkg).isFile() && !QFileInfo(pkg).isSymLink());
        EXPECT_EQ(Playlist::readPackage(pkg)->items.size(), 4);
        EXPECT_TRUE(c.intact(at, outside));
    }
}

TEST(PackageJson, ExportedMomentReadsBack)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = exportedText(now);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs), now);
}
