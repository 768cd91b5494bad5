#include "app/AppModel.h"
#include "manage/CopyLeftovers.h"
#include "manage/PackageIoTexts.h"
#include "manage/PlUndo.h"
#include "model/DataDir.h"
#include "packages/Playlist.h"
#include "packages/ZipReader.h"
#include "support/audio_fixtures.h"
#include "support/exfat_disk.h"
#include "support/immutable_file.h"
#include "support/library_holder.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/read_only_bind.h"
#include "support/scripted_right.h"
#include "support/test_environment.h"
#include "support/zip_tools.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <signal.h>
#include <sys/mount.h>

using namespace modeltest;

namespace {

// Every file under the folder, as relative paths, sorted.
QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

void clearFolder(const QString& path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

class ImportTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        clearFolder(dataPath(kCopiedMusicFolderName));
        clearFolder(dataPath(kFxFolderName));
        tone("Bài A.wav", 440);
        tone("b.wav", 550);
        tone("kèn.wav", 660, 0.5);
        tone("trống.wav", 770, 0.5);
    }

    QString src(const QString& name) const { return srcDir.filePath(name); }
    void tone(const QString& name, double hz, double seconds = 2.0)
    {
        ASSERT_TRUE(fixtures::writeTone(src(name).toStdString(), fixtures::Format::Wav, 48000, 2, seconds, hz, 0.2));
    }
    static QString hashOf(const QString& path) { return MusicLibrary::makePrep(path).first.value_or(QString()); }

    PackageTrack packaged(const QString& file, const QString& name)
    {
        PackageTrack t;
        t.filePath = src(file);
        t.fileName = file;
        t.name = name;
        t.quickHash = hashOf(t.filePath);
        t.dur = 2.0;
        return t;
    }

    // A queue holding A three times and B once, A with edits; pads in slots 2
    // and 5; the group "Khai mạc".
    QString writeShowPackage()
    {
        PackageContent c;
        c.name = QStringLiteral("Đêm nhạc");
        PackageTrack a = packaged(QStringLiteral("Bài A.wav"), QStringLiteral("Bài A"));
        a.inP = 0.5;
        a.outP = 1.5;
        a.fadeIn = 0.25;
        a.vol = -3;
        a.warn = 20;
        a.loud = false;
        a.note = QStringLiteral("Vào khi MC chào");
        const PackageTrack b = packaged(QStringLiteral("b.wav"), QStringLiteral("Bài B"));
        c.tracks = {a, b, a, a};
        for (int i = 0; i < 9; ++i) {
            PackagePad p{i, QString(), QStringLiteral("gold"), std::nullopt, 0};
            if (i == 1 || i == 4) {
                p.name = i == 1 ? QStringLiteral("Kèn") : QStringLiteral("Trống");
                p.filePath = src(i == 1 ? QStringLiteral("kèn.wav") : QStringLiteral("trống.wav"));
                p.color = QStringLiteral("pink");
                p.dur = 0.5;
            }
            c.pads.append(p);
        }
        c.groupName = QStringLiteral("Khai mạc");
        c.groupColor = QStringLiteral("#4ea1ff");
        const QString path = src(QStringLiteral("Đêm nhạc.quorlist"));
        Playlist::writePackageQuiet(path, c);
        return path;
    }

    PlaylistRef load(AppModel& m, const QString& path)
    {
        if (m.isModalOpen()) {
            m.dialogs().forgetModalOnClose();
            m.closeModal();
        }
        auto task = m.loadPlaylistForImport(path);
        EXPECT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
        if (!m.modal() || !m.modal()->is<modal::Preview>())
            return nullptr;
        return m.modal()->as<modal::Preview>()->playlist;
    }
    void runImport(AppModel& m, const PlaylistRef& pl, const char* target, bool useEdits, bool useFx, bool useGroup)
    {
        auto task = m.runImport(pl, QString::fromLatin1(target), useEdits, useFx, useGroup);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    }
    TrackRef trackNamed(AppModel& m, const QString& name)
    {
        for (const TrackRef& t : m.lib->tracks())
            if (t->name == name)
                return t;
        return nullptr;
    }

    QTemporaryDir srcDir;
};

TEST_F(ImportTest, NewQueueOnAFreshLibraryReproducesTheShowAndASecondImportAddsNothing)
{
    AppModel& m = make();
    const PlaylistRef pl = load(m, writeShowPackage());
    ASSERT_TRUE(pl);
    EXPECT_EQ(m.modal()->width, 920);
    EXPECT_EQ(m.modal()->as<modal::Preview>()->target, "library");

    double lastFrac = -1;
    QString lastTitle;
    const auto watch = QObject::connect(&m, &AppModel::revChanged, [&] {
        if (m.progress()) {
            lastFrac = m.progress()->frac;
            lastTitle = m.progress()->title;
        }
    });
    runImport(m, pl, "queueNew", true, true, true);
    QObject::disconnect(watch);
    EXPECT_EQ(lastTitle, "Đang chép 2 bài vào kho…");
    EXPECT_EQ(lastFrac, 1.0);
    ASSERT_EQ(m.lib->tracks().size(), 2u);
    const TrackRef a = trackNamed(m, "Bài A"), b = trackNamed(m, "Bài B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(m.C->queue, (std::vector<TrackRef>{a, b}));
    EXPECT_EQ(QFileInfo(a->filePath).dir().path(), dataPath(kCopiedMusicFolderName));
    EXPECT_EQ(ziptools::fileSha1(a->filePath), ziptools::fileSha1(src("Bài A.wav")));
    EXPECT_EQ(a->inP, 0.5);
    EXPECT_EQ(a->outP, 1.5);
    EXPECT_EQ(a->fadeIn, 0.25);
    EXPECT_EQ(a->vol, -3);
    EXPECT_EQ(a->warn, 20);
    EXPECT_FALSE(a->loud);
    EXPECT_EQ(a->note, "Vào khi MC chào");
    EXPECT_TRUE(a->edited);

    // The package lists only pads with a file, each with its key: slots 2
    // and 5 come back as 2 and 5, the others stay empty.
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const FxSlot& pad = *m.C->fx[size_t(i)];
        if (i == 1 || i == 4) {
            EXPECT_EQ(pad.name, i == 1 ? "Kèn" : "Trống");
            EXPECT_EQ(pad.color, "pink");
            ASSERT_TRUE(pad.filePath);
            EXPECT_TRUE(QFileInfo(*pad.filePath).fileName().startsWith("nhap_"));
            EXPECT_EQ(QFileInfo(*pad.filePath).dir().path(), dataPath(kFxFolderName));
            EXPECT_EQ(ziptools::fileSha1(*pad.filePath), ziptools::fileSha1(src(i == 1 ? "kèn.wav" : "trống.wav")));
        } else {
            EXPECT_FALSE(pad.filePath);
            EXPECT_TRUE(pad.name.isEmpty());
        }
    }
    ASSERT_EQ(m.groups().size(), 1u);
    EXPECT_EQ(m.groups()[0]->name, "Khai mạc");
    EXPECT_EQ(m.groups()[0]->color, "#4ea1ff");
    EXPECT_TRUE(a->tags.contains(m.groups()[0]->key));
    EXPECT_TRUE(b->tags.contains(m.groups()[0]->key));

    EXPECT_FALSE(m.modal());
    EXPECT_FALSE(m.progress());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text,
              "Đã xếp 2 bài vào hàng chờ · 2 bài mới vào kho · đã tạo nhóm Khai mạc · đã đổi bảng "
              "hiệu ứng. Nhầm thì mở nút ⋯ cạnh nút Nạp để trở lại");
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
    EXPECT_EQ(m.C->goLock(), nowMs + 1500);
    EXPECT_EQ(m.C->goLockLen(), 1500);
    ASSERT_TRUE(m.plUndo());

    // Again, appended: the library has every song, nothing is copied or added.
    const QStringList copied = filesUnder(dataPath(kCopiedMusicFolderName));
    const PlaylistRef again = load(m, pl->sourcePath);
    ASSERT_TRUE(again);
    runImport(m, again, "queueAdd", false, false, true);
    EXPECT_EQ(m.lib->tracks().size(), 2u);
    EXPECT_EQ(m.C->queue, (std::vector<TrackRef>{a, b}));
    EXPECT_EQ(filesUnder(dataPath(kCopiedMusicFolderName)), copied);
    EXPECT_EQ(m.groups().size(), 1u);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text,
              "Đã xếp 0 bài vào hàng chờ · đã cập nhật nhóm Khai mạc. Nhầm thì mở nút ⋯ cạnh nút Nạp để trở lại");
}

TEST_F(ImportTest, RevertPutsBackQueueSettingsPadsAndGroup)
{
    // The operator's own state: a track with its settings, in the queue, and
    // a pad.
    const TrackRef mine = makeTrack("Của tôi", src("b.wav"), 2.0);
    mine->quickHash = hashOf(src("b.wav"));
    mine->inP = 0.2;
    mine->note = "của tôi";
    seedLibrary({mine});
    AppModel& m = make();
    const TrackRef own = libraryTrack(mine->id);
    ASSERT_TRUE(own);
    m.C->setQueue({own});
    m.C->fx[0]->name = "Cũ";
    m.C->fx[0]->color = "red";
    m.C->fx[0]->filePath = src("kèn.wav");
    m.C->fx[0]->dur = 0.5;

    const PlaylistRef pl = load(m, writeShowPackage());
    ASSERT_TRUE(pl);
    runImport(m, pl, "queueNew", true, true, true);
    ASSERT_TRUE(m.plUndo());
    EXPECT_EQ(own->note, "") << "the package's settings for b.wav replaced the operator's";
    ASSERT_EQ(m.plUndo()->params.size(), 1u);
    ASSERT_EQ(m.groups().size(), 1u);
    const QString key = m.groups()[0]->key;
    m.libraryView().showChip(key);

    nowMs += 5000;
    m.revertImport();
    EXPECT_FALSE(m.plUndo());
    EXPECT_EQ(m.C->queue, std::vector<TrackRef>{own});
    EXPECT_EQ(own->inP, 0.2);
    EXPECT_EQ(own->note, "của tôi");
    EXPECT_FALSE(own->outP);
    EXPECT_TRUE(m.groups().empty());
    EXPECT_EQ(m.chip(), "all");
    for (const TrackRef& t : m.lib->tracks())
        EXPECT_FALSE(t->tags.contains(key));
    EXPECT_EQ(m.lib->tracks().size(), 2u) << "the imported track stays";
    EXPECT_EQ(m.C->fx[0]->name, "Cũ");
    EXPECT_EQ(m.C->fx[0]->color, "red");
    EXPECT_EQ(m.C->fx[0]->filePath, src("kèn.wav"));
    EXPECT_FALSE(m.C->fx[1]->filePath);
    EXPECT_EQ(m.C->goLock(), nowMs + 1500);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đã trở lại danh sách trước khi nhập");

    // Nothing left to take back.
    const int rev = m.rev;
    m.revertImport();
    EXPECT_EQ(m.rev, rev);
}

// Two items of one track (a hand-made package) change it twice; the revert
// gives back what it had before the import, not the first item's settings.
TEST_F(ImportTest, RevertOfATrackChangedTwiceRestoresItsSettingsBeforeTheImport)
{
    const TrackRef mine = makeTrack("Của tôi", src("b.wav"), 2.0);
    mine->quickHash = hashOf(src("b.wav"));
    mine->inP = 0.2;
    mine->note = "của tôi";
    seedLibrary({mine});
    AppModel& m = make();
    const TrackRef own = libraryTrack(mine->id);
    ASSERT_TRUE(own);

    PackageContent c;
    c.name = QStringLiteral("Hai lần");
    PackageTrack first = packaged(QStringLiteral("b.wav"), QStringLiteral("Bài B"));
    first.inP = 0.5;
    first.note = QStringLiteral("lần một");
    PackageTrack second = first;
    second.inP = 0.8;
    second.note = QStringLiteral("lần hai");
    c.tracks = {first, second};
    const QString path = src(QStringLiteral("hai.quorlist"));
    Playlist::writePackageQuiet(path, c);
    const PlaylistRef pl = load(m, path);
    ASSERT_TRUE(pl);
    runImport(m, pl, "queueNew", true, false, false);
    EXPECT_EQ(own->note, "lần hai");
    EXPECT_EQ(m.plUndo()->params.size(), 2u);

    m.revertImport();
    EXPECT_EQ(own->inP, 0.2);
    EXPECT_EQ(own->note, "của tôi");
}

TEST_F(ImportTest, RevertRestoresAGroupItUpdatedAndForgetsDeletedTracks)
{
    AppModel& m = make();
    const PlaylistRef first = load(m, writeShowPackage());
    ASSERT_TRUE(first);
    runImport(m, first, "library", false, false, true);
    const TrackRef a = trackNamed(m, "Bài A"), b = trackNamed(m, "Bài B");
    ASSERT_TRUE(a && b);
    // The operator takes B out of the group; the list, imported again,
    // updates that group and puts B back.
    const GroupRef g = m.groups().at(0);
    m.removeFromGroup(b, g->key);
    const QList<int64_t> orderBefore = g->order;
    m.C->setQueue({a});
    const PlaylistRef second = load(m, first->sourcePath);
    ASSERT_TRUE(second);
    runImport(m, second, "queueAdd", false, false, true);
    EXPECT_TRUE(b->tags.contains(g->key));
    EXPECT_EQ(m.C->queue, (std::vector<TrackRef>{a, b}));

    m.deleteTracks({a});
    m.revertImport();
    EXPECT_TRUE(m.C->queue.empty()) << "a deleted track does not come back through the revert";
    const GroupRef after = m.findGroup(g->key);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->name, "Khai mạc");
    EXPECT_EQ(after->order, orderBefore);
    EXPECT_FALSE(b->tags.contains(g->key));
}

// The library knows neither the hash nor the bytes; a library song of the same
// file name is another song and must not stand in for the packaged one.
TEST_F(ImportTest, UnknownHashIsCopiedEvenWhenANameMatches)
{
    tone("other.wav", 880);
    const TrackRef same = makeTrack("Bài A", src("other.wav"), 2.0);
    same->fileName = "Bài A.wav";
    same->quickHash = hashOf(src("other.wav"));
    seedLibrary({same});
    AppModel& m = make();
    const PlaylistRef pl = load(m, writeShowPackage());
    ASSERT_TRUE(pl);
    EXPECT_FALSE(pl->items[0]->resolvedPath);
    runImport(m, pl, "queueNew", false, false, false);
    ASSERT_EQ(m.lib->tracks().size(), 3u);
    ASSERT_EQ(m.C->queue.size(), 2u);
    EXPECT_NE(m.C->queue[0]->id, same->id);
    EXPECT_EQ(m.C->queue[0]->quickHash, hashOf(src("Bài A.wav")));
}

// The library has the song but lost its file: the package's copy relinks it,
// and the operator's settings stay (no edits asked for).
TEST_F(ImportTest, HashMatchWithoutItsFileStillCopiesTheMusic)
{
    const TrackRef lost = makeTrack("Của tôi", "/nowhere/Bài A.wav", 2.0);
    lost->quickHash = hashOf(src("Bài A.wav"));
    lost->note = "giữ nguyên";
    seedLibrary({lost});
    AppModel& m = make();
    const TrackRef own = libraryTrack(lost->id);
    ASSERT_TRUE(own);
    const PlaylistRef pl = load(m, writeShowPackage());
    ASSERT_TRUE(pl);
    runImport(m, pl, "queueNew", false, false, false);
    EXPECT_EQ(m.C->queue.at(0), own);
    EXPECT_TRUE(QFileInfo(own->filePath).isFile());
    EXPECT_EQ(QFileInfo(own->filePath).dir().path(), dataPath(kCopiedMusicFolderName));
    EXPECT_EQ(own->note, "giữ nguyên");
    EXPECT_TRUE(m.plUndo()->params.empty());
}

// Eight items, four and four of one content under different file names: the
// library keeps one track per content, so two are new and the six copies it
// did not take are removed again.
TEST_F(ImportTest, CopiesOfTheSameMusicLeaveOneFileEachAndCountOnce)
{
    PackageContent c;
    c.name = QStringLiteral("Trùng");
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("%1%2.wav").arg(i < 4 ? "a" : "b").arg(i);
        ASSERT_TRUE(QFile::copy(src(i < 4 ? "Bài A.wav" : "b.wav"), src(name)));
        c.tracks.append(packaged(name, name));
    }
    const QString path = src(QStringLiteral("trùng.quorlist"));
    Playlist::writePackageQuiet(path, c);
    AppModel& m = make();
    const PlaylistRef pl = load(m, path);
    ASSERT_TRUE(pl);
    runImport(m, pl, "queueNew", false, false, false);
    EXPECT_EQ(m.lib->tracks().size(), 2u);
    EXPECT_EQ(m.C->queue.size(), 2u);
    QStringList used;
    for (const TrackRef& t : m.lib->tracks())
        used << QFileInfo(t->filePath).fileName();
    used.sort();
    m.store->writes.sync([] {}); // the copies no track uses go on the library's write queue
    EXPECT_EQ(filesUnder(dataPath(kCopiedMusicFolderName)), used);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text,
              "Đã xếp 2 bài vào hàng chờ · 2 bài mới vào kho. Nhầm thì mở nút ⋯ cạnh nút Nạp để trở lại");
}

// A list naming a song, the kernel's memory file and a text file: only the
// song is offered and counted; the text file, which the library refuses, is
// missing, not added.
TEST_F(ImportTest, AListCountsOnlyWhatTheLibraryAdded)
{
    ASSERT_TRUE(ziptools::writeAll(src("ghi chú.txt"), "không phải nhạc"));
    const QString list = src("đêm.m3u");
    ASSERT_TRUE(ziptools::writeAll(list, "Bài A.wav\n/proc/self/mem\nghi chú.txt\n"));
    AppModel& m = make();
    const PlaylistRef pl = load(m, list);
    ASSERT_TRUE(pl);
    ASSERT_EQ(pl->items.size(), 2);
    EXPECT_EQ(pl->items[1]->file, "ghi chú.txt");
    runImport(m, pl, "library", false, false, false);
    EXPECT_EQ(m.lib->tracks().size(), 1u);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text,
              "Đã thêm 1 bài vào kho nhạc · 1 bài thiếu file. Nhầm thì mở nút ⋯ cạnh nút Nạp để trở lại");
}

// A 2 MB package whose one song inflates to 2 GiB of zeros, on a data folder
// whose copy folder has 16 MB: refused before anything is written, with the
// reason.
TEST_F(ImportTest, APackageTooBigForTheDiskIsRefusedBeforeCopying)
{
    AppModel& m = make();
    const QString folder = dataPath(kCopiedMusicFolderName);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=16m") != 0)
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(folder)};

    // Zeros deflate to one repeated block: a 1 MiB block flushed to a byte
    // boundary stands for every MiB, so the package is made in a second.
    const QString bomb = src(QStringLiteral("bom.quorlist"));
    const ziptools::ToolResult made = ziptools::python(QStringLiteral(R"(
import sys, zipfile, zlib
c = zlib.compressobj(9, zlib.DEFLATED, -15)
block = c.compress(bytes(1 << 20)) + c.flush(zlib.Z_FULL_FLUSH)
end = c.flush()
class Repeat:
    def compress(self, data):
        return block
    def flush(self):
        return end
zipfile._get_compressor = lambda kind, *a, **k: Repeat() if kind == zipfile.ZIP_DEFLATED else None
zero = bytes(1 << 20)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('music/000001.wav', 'w', force_zip64=True) as f:
        for _ in range(2048):
            f.write(zero)
    z.writestr('playlist.json', '{"app":"Quorla Player","format":1,"items":[{"name":"Bom","file":"bom.wav",'
               '"entry":"music/000001.wav","hash":"AB"}]}', zipfile.ZIP_STORED)
)"),
                                                       {bomb});
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    ASSERT_LT(QFileInfo(bomb).size(), 3 << 20);
    const PlaylistRef pl = load(m, bomb);
    ASSERT_TRUE(pl);
    runImport(m, pl, "library", true, true, true);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text,
              "Ổ đĩa không đủ chỗ để chép nhạc trong file danh sách: cần khoảng 2148 MB, ổ chỉ "
              "còn 16 MB. Chưa chép gì vào kho");
    EXPECT_TRUE(m.lib->tracks().empty());
    EXPECT_TRUE(filesUnder(folder).isEmpty());
    EXPECT_FALSE(m.modal());
}

// An operator's USB stick (exFAT through FUSE: no unnamed files, no rename
// that does not replace, no links) as the data folder's disk: the package's
// songs and effect files are copied there whole.
TEST_F(ImportTest, APackageOnAnExfatDiskCopiesItsSongsAndPads)
{
    exfat_disk::ExfatDisk songs(dataPath(kCopiedMusicFolderName), 32), pads(dataPath(kFxFolderName), 32);
    if (!songs.mounted() || !pads.mounted())
        SKIP_WITHOUT_ENVIRONMENT("no exFAT disk through FUSE here: " << songs.why().toStdString()
                                                                     << pads.why().toStdString());
    AppModel& m = make();
    const PlaylistRef pl = load(m, writeShowPackage());
    ASSERT_TRUE(pl);
    runImport(m, pl, "library", true, true, false);
    const TrackRef a = trackNamed(m, "Bài A"), b = trackNamed(m, "Bài B");
    ASSERT_TRUE(a && b) << (m.warnPop() ? m.warnPop()->text.toStdString() : std::string());
    EXPECT_EQ(filesUnder(dataPath(kCopiedMusicFolderName)), (QStringList{"Bài A.wav", "b.wav"}));
    EXPECT_EQ(ziptools::fileSha1(a->filePath), ziptools::fileSha1(src("Bài A.wav")));
    EXPECT_EQ(ziptools::fileSha1(b->filePath), ziptools::fileSha1(src("b.wav")));
    for (const int i : {1, 4}) {
        SCOPED_TRACE(i);
        const FxSlot& pad = *m.C->fx[size_t(i)];
        ASSERT_TRUE(pad.filePath);
        EXPECT_EQ(QFileInfo(*pad.filePath).dir().path(), dataPath(kFxFolderName));
        EXPECT_EQ(ziptools::fileSha1(*pad.filePath), ziptools::fileSha1(src(i == 1 ? "kèn.wav" : "trống.wav")));
    }
    EXPECT_EQ(filesUnder(dataPath(kFxFolderName)).size(), 2);
}

// A folder of the data folder's disk that refuses the copies (read-only, or
// chattr +i): the import says the folder and the disk's cause, never that
// the package is damaged; the songs' refusal ends the run before anything
// changes, the effect files' leaves the pads empty.
TEST_F(ImportTest, ACopyTheDiskRefusesNamesTheDiskNotThePackage)
{
    const QString songs = dataPath(kCopiedMusicFolderName), pads = dataPath(kFxFolderName);
    const struct {
        const char* name;
        bool readOnlySongs; // else chattr +i on the effects' folder
        QString said;
    } cases[] = {
        {"the songs' folder read-only", true, "Không chép được “Bài A.wav” vào “" + songs + "”: ổ đĩa chỉ cho đọc"},
        {"the effects' folder chattr +i", false,
         "Không chép được bảng hiệu ứng trong file vào “" + pads + "”: ổ đĩa không cho ghi vào thư mục này"},
    };
    const QString package = writeShowPackage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        wipeData();
        clearFolder(songs);
        clearFolder(pads);
        std::unique_ptr<read_only_bind::ReadOnlyBind> bound;
        std::unique_ptr<immutable_file::Immutable> locked;
        if (c.readOnlySongs) {
            bound = std::make_unique<read_only_bind::ReadOnlyBind>(songs);
            if (!bound->readOnly())
                SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
        } else {
            locked = std::make_unique<immutable_file::Immutable>(pads);
            if (!locked->held())
                SKIP_WITHOUT_ENVIRONMENT("chattr +i is not allowed here");
        }
        AppModel& m = make();
        const PlaylistRef pl = load(m, package);
        ASSERT_TRUE(pl);
        runImport(m, pl, "library", true, true, false);
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text, c.said);
        EXPECT_EQ(m.lib->tracks().size(), c.readOnlySongs ? 0u : 2u);
        for (const FxSlotRef& pad : m.C->fx)
            EXPECT_FALSE(pad->filePath);
        EXPECT_TRUE(filesUnder(pads).isEmpty());
        model.reset();
    }
}

// A package of honest zeros on a disk with room: refused with the reason
// before anything is written. A copied entry no decoder reads (a megabyte of
// spaces named like a song) is removed instead of becoming a silent track;
// the other song of the package comes in.
TEST_F(ImportTest, EntriesThatAreNotMusicNeverBecomeTracks)
{
    AppModel& m = make();
    const QString folder = dataPath(kCopiedMusicFolderName);
    auto itemsDoc = [](const QJsonArray& items) {
        return QJsonDocument(QJsonObject{{"app", "Quorla Player"}, {"format", 1}, {"items", items}}).toJson();
    };
    const QJsonObject zeroItem{{"name", "Bai 1"}, {"file", "bai 1.mp3"}, {"entry", "music/000001.mp3"}, {"hash", "AB"}};

    const QString zeros = src(QStringLiteral("không.quorlist"));
    const ziptools::ToolResult made = ziptools::python(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('music/000001.mp3', bytes(100 << 20))
    z.writestr('playlist.json', sys.argv[2])
)"),
                                                       {zeros, QString::fromUtf8(itemsDoc({zeroItem}))});
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    ASSERT_LT(QFileInfo(zeros).size(), 1 << 20);
    PlaylistRef pl = load(m, zeros);
    ASSERT_TRUE(pl);
    EXPECT_GT(pl->unpackedBytes, uint64_t(100 << 20)) << "the preview's size unpacked";
    EXPECT_LT(pl->unpackedBytes, uint64_t(100 << 20) + 1000);
    runImport(m, pl, "library", true, true, true);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text,
              "File danh sách có một bài giải nén ra 105 MB từ 1 MB: nhạc không nén được nhiều như vậy, file bị "
              "hỏng hoặc không phải nhạc. Chưa chép gì vào kho");
    EXPECT_TRUE(m.lib->tracks().empty());
    EXPECT_TRUE(filesUnder(folder).isEmpty());

    const QString spaces = src(QStringLiteral("khoảng trắng.quorlist"));
    const QJsonObject spaceItem{{"name", "Bai 1"},
                                {"file", "bai 1.mp3"},
                                {"entry", "music/000001.mp3"},
                                {"hash", "AB"}};
    const QJsonObject songItem{{"name", "Bài B"},
                               {"file", "b.wav"},
                               {"entry", "music/000002.wav"},
                               {"hash", hashOf(src("b.wav"))}};
    ziptools::writeZip(spaces,
                       {{"music/000001.mp3", QByteArray(1 << 20, ' ')},
                        {"music/000002.wav", ziptools::readAll(src("b.wav"))},
                        {"playlist.json", itemsDoc({spaceItem, songItem})}});
    m.dialogs().clearWarn();
    m.dialogs().clearToast();
    pl = load(m, spaces);
    ASSERT_TRUE(pl);
    runImport(m, pl, "library", true, true, true);
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    EXPECT_EQ(m.lib->tracks()[0]->name, "Bài B");
    EXPECT_EQ(filesUnder(folder), QStringList{"b.wav"});
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text,
              "Đã thêm 1 bài vào kho nhạc · 1 bài trong file không phải nhạc, đã bỏ · 1 bài thiếu file. Nhầm thì mở "
              "nút ⋯ cạnh nút Nạp để trở lại");
}

namespace {

// Bytes this process has handed to write calls so far, as the kernel counts
// them.
uint64_t bytesWrittenByThisProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toULongLong();
    return 0;
}

} // namespace

// Many entries of zeros, each just under the one-song limit: the package as
// a whole unpacks far beyond what music compresses to, and is refused with
// its size before a song's worth is written.
TEST_F(ImportTest, APackageOfManyZeroEntriesIsRefusedBeforeItsSongsAreWritten)
{
    AppModel& m = make();
    const QString folder = dataPath(kCopiedMusicFolderName);
    constexpr int kEntries = 10;
    constexpr qint64 kEntryBytes = 60 << 20;
    const QString zeros = src(QStringLiteral("mười bài không.quorlist"));
    const ziptools::ToolResult made =
        ziptools::python(QStringLiteral(R"(
import sys, zipfile, json
n, size = int(sys.argv[2]), int(sys.argv[3])
zero = bytes(size)
items = []
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(1, n + 1):
        entry = 'music/%06d.wav' % i
        z.writestr(entry, zero)
        items.append({'name': 'Bai %d' % i, 'file': 'bai %d.wav' % i, 'entry': entry, 'hash': 'AB'})
    z.writestr('playlist.json', json.dumps({'app': 'Quorla Player', 'format': 1, 'items': items}))
)"),
                         {zeros, QString::number(kEntries), QString::number(kEntryBytes)});
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    ASSERT_LT(QFileInfo(zeros).size(), 1 << 20);
    const PlaylistRef pl = load(m, zeros);
    ASSERT_TRUE(pl);
    ASSERT_EQ(pl->items.size(), kEntries);

    const uint64_t before = bytesWrittenByThisProcess();
    runImport(m, pl, "library", true, true, true);
    const uint64_t written = bytesWrittenByThisProcess() - before;
    EXPECT_LE(written, uint64_t(kEntryBytes)) << "at most one song's worth is written";
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text,
              "File danh sách có 10 bài giải nén ra tổng cộng 630 MB từ 1 MB: nhạc không nén được nhiều như vậy, "
              "file bị hỏng hoặc không phải nhạc. Chưa chép gì vào kho");
    EXPECT_TRUE(m.lib->tracks().empty());
    EXPECT_TRUE(filesUnder(folder).isEmpty());
}

// The child of CopiesKilledMidwayAreGoneAtTheNextStart: imports the package
// its environment names (with its effect board when the second variable is
// set) and never ends by itself.
constexpr const char* kCopyChildEnv = "QUORLA_COPY_CHILD_PACKAGE";
constexpr const char* kCopyChildFxEnv = "QUORLA_COPY_CHILD_FX";

TEST(CopyKillChild, ImportsUntilKilled)
{
    const QByteArray package = qgetenv(kCopyChildEnv);
    if (package.isEmpty())
        GTEST_SKIP() << "runs only as the child of CopiesKilledMidwayAreGoneAtTheNextStart";
    static int argc = 1;
    static char name[] = "copy_child";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    auto m = AppModel::create(o);
    ASSERT_TRUE(m);
    auto task = m->runImport(Playlist::readPackage(QString::fromLocal8Bit(package)), QStringLiteral("library"), false,
                             qEnvironmentVariableIsSet(kCopyChildFxEnv), false);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

namespace {

// Imports a package of six 16 MiB songs in a child process into the data
// folder's copy folder and kills it with SIGKILL once a second song is on its
// way; checks that no song was left half written under its own name. songs:
// the package's songs by copy name; inFolder: the copy folder's files but the
// tracks'.
void killMidCopy(const QString& package, const std::function<QStringList()>& inFolder,
                 QHash<QString, QByteArray>& songs)
{
    QJsonArray items;
    QList<QPair<QString, QByteArray>> entries;
    for (int i = 1; i <= 6; ++i) {
        const QString file = QStringLiteral("bai %1.wav").arg(i);
        const QString entry = QStringLiteral("music/%1.wav").arg(i, 6, 10, QLatin1Char('0'));
        songs.insert(file, ziptools::noise(16 << 20, uint32_t(i)));
        entries.append({entry, songs[file]});
        items.append(QJsonObject{{"name", file}, {"file", file}, {"entry", entry}, {"hash", "AB"}});
    }
    entries.append({"playlist.json",
                    QJsonDocument(QJsonObject{{"app", "Quorla Player"}, {"format", 1}, {"items", items}}).toJson()});
    ziptools::writeZip(package, entries);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kCopyChildEnv, package);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CopyKillChild.ImportsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    // Killed once a second song is on its way.
    QDeadlineTimer deadline(60000);
    while (inFolder().size() < 2 && !deadline.hasExpired() && child.state() == QProcess::Running)
        QThread::usleep(100);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    const QStringList left = inFolder();
    ASSERT_GE(left.size(), 2) << "the kill came after the copy";
    const QString folder = dataPath(kCopiedMusicFolderName);
    for (const QString& name : left) {
        if (name.startsWith('.'))
            continue;
        ASSERT_TRUE(songs.contains(name)) << name.toStdString();
        EXPECT_EQ(ziptools::fileSha1(QDir(folder).filePath(name)), ziptools::sha1(songs[name]))
            << name.toStdString() << " is not whole";
    }
}

} // namespace

// kill -9 in the middle of a package's copy: no song is left half written
// under its own name, and the next start removes every copy no track uses
// (the partial one included), never the file of a track, nor a copy made
// after the start.
TEST_F(ImportTest, CopiesKilledMidwayAreGoneAtTheNextStart)
{
    const QString folder = dataPath(kCopiedMusicFolderName);
    const QString kept = QDir(folder).filePath("giu.wav");
    ASSERT_TRUE(QFile::copy(src("b.wav"), kept));
    seedLibrary({makeTrack(QStringLiteral("Giữ"), kept, 2)});

    auto inFolder = [&] {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        names.removeAll("giu.wav");
        return names;
    };
    const QString package = src(QStringLiteral("sáu bài.quorlist"));
    QHash<QString, QByteArray> songs; // copy name -> bytes
    ASSERT_NO_FATAL_FAILURE(killMidCopy(package, inFolder, songs));

    // A start some time after the kill; a copy "made now", as an import
    // started once the window is up would, stays.
    QThread::msleep(1100);
    AppModel& m = make();
    const QString fresh = QDir(folder).filePath("moi.wav");
    ASSERT_TRUE(QFile::copy(src("kèn.wav"), fresh));
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    EXPECT_TRUE(musiclib_test::runUntil([&] { return inFolder() == QStringList{"moi.wav"}; }, 10000))
        << inFolder().join(", ").toStdString();
    EXPECT_TRUE(QFileInfo(kept).isFile()) << "a track's file stays";
    EXPECT_TRUE(QFileInfo(package).isFile());
}

// The start right after the kill removes the leftovers all the same, however
// young: this program holds the data folder, so no other is writing them;
// never a file the operator put at a name the import had not written yet.
TEST_F(ImportTest, CopiesKilledMidwayAreGoneAtAnImmediateRestart)
{
    const QString folder = dataPath(kCopiedMusicFolderName);
    auto inFolder = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); };
    const QString package = src(QStringLiteral("sáu bài.quorlist"));
    QHash<QString, QByteArray> songs;
    ASSERT_NO_FATAL_FAILURE(killMidCopy(package, inFolder, songs));
    // A song of the operator's at a name the killed import would have
    // written later: no record names it, so it stays.
    const QString own = QDir(folder).filePath("bai 6.wav");
    ASSERT_FALSE(QFileInfo::exists(own)) << "the kill came before the last song";
    ASSERT_TRUE(QFile::copy(src("b.wav"), own));

    AppModel& m = make();
    ASSERT_EQ(m.lib->tracks().size(), 0u);
    EXPECT_TRUE(musiclib_test::runUntil([&] { return inFolder() == QStringList{"bai 6.wav"}; }, 10000))
        << inFolder().join(", ").toStdString();
    EXPECT_EQ(ziptools::readAll(own), ziptools::readAll(src("b.wav"))) << "the operator's song is whole";
}

namespace {

// A package of songs and effect files: the songs' bytes, by file name, are
// song(i); the effects are noise of padBytes each, on keys 1, 2, 3...
void writeSongsAndPads(const QString& path, const std::function<QByteArray(int)>& song, int songs, int pads,
                       qsizetype padBytes)
{
    QJsonArray items, effects;
    QList<QPair<QString, QByteArray>> entries;
    for (int i = 1; i <= songs; ++i) {
        const QString file = QStringLiteral("bai %1.wav").arg(i);
        const QString entry = QStringLiteral("music/%1.wav").arg(i, 6, 10, QLatin1Char('0'));
        entries.append({entry, song(i)});
        items.append(QJsonObject{{"name", file}, {"file", file}, {"entry", entry}, {"hash", "AB"}});
    }
    for (int i = 1; i <= pads; ++i) {
        const QString entry = QStringLiteral("fx/%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        entries.append({entry, ziptools::noise(padBytes, uint32_t(100 + i))});
        effects.append(QJsonObject{{"name", QStringLiteral("Kèn %1").arg(i)}, {"key", i}, {"entry", entry}, {"dur", 1}});
    }
    QJsonObject doc{{"app", "Quorla Player"}, {"format", 1}, {"items", items}};
    if (pads > 0)
        doc.insert("effects", effects);
    entries.append({"playlist.json", QJsonDocument(doc).toJson()});
    ziptools::writeZip(path, entries);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString reportOf(AppModel& m)
{
    return m.warnPop() ? m.warnPop()->text : m.toast() ? m.toast()->text : QString();
}

} // namespace

// kill -9 while an import that replaces the effect board copies its effect
// files: nothing of them is in "Hieu ung" after the next start, neither a
// whole copy no pad names ("nhap_*") nor a partial one.
TEST_F(ImportTest, PadsOfAnImportKilledMidwayAreGoneAtTheNextStart)
{
    const QString fx = dataPath(kFxFolderName);
    const QString package = src(QStringLiteral("ba hieu ung.quorlist"));
    writeSongsAndPads(package, [](int i) { return ziptools::noise(1000, uint32_t(i)); }, 1, 3, 16 << 20);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kCopyChildEnv, package);
    env.insert(kCopyChildFxEnv, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CopyKillChild.ImportsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    // Killed once the first effect file is whole and the next on its way.
    QDeadlineTimer deadline(60000);
    while (entriesOf(fx).isEmpty() && !deadline.hasExpired() && child.state() == QProcess::Running)
        QThread::usleep(100);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_FALSE(entriesOf(fx).isEmpty()) << "the kill came after the effects' copies began";

    make();
    EXPECT_TRUE(musiclib_test::runUntil([&] { return entriesOf(fx).isEmpty(); }, 10000))
        << entriesOf(fx).join(", ").toStdString();
}

// A window that may no longer write makes no copy from then on, and the
// import says which it did not make: the write right lost to another
// writer, or the quit's save done (a SIGTERM's quit while the copy runs).
// Asked at the first look after a song stood in the folder, so the import
// has made one. The next start removes that one: no saved track names it.
TEST_F(ImportTest, NothingMoreIsCopiedOnceThisWindowMayNotWrite)
{
    const QString copies = dataPath(kCopiedMusicFolderName), fx = dataPath(kFxFolderName);
    const QString package = src(QStringLiteral("ba bai.quorlist"));
    writeSongsAndPads(package, [](int i) { return ziptools::noise(1 << 20, uint32_t(i)); }, 3, 2, 1 << 20);
    for (const bool quitSaved : {false, true}) {
        SCOPED_TRACE(quitSaved ? "the quit's save done" : "the write right lost");
        model.reset();
        wipeData();
        clearFolder(copies);
        clearFolder(fx);
        const auto right = std::make_shared<ScriptedRight>();
        std::atomic<bool> allowed = true;
        right->answer = [&, r = right.get()] {
            if (!entriesOf(copies).isEmpty()) {
                if (quitSaved)
                    r->endWrites();
                else
                    allowed = false;
            }
            return allowed.load();
        };
        AppModel::Options o = options();
        o.right = right;
        model = AppModel::create(o);
        ASSERT_TRUE(model);
        AppModel& m = *model;
        const PlaylistRef pl = load(m, package);
        ASSERT_TRUE(pl);
        runImport(m, pl, "library", false, true, false);
        EXPECT_EQ(entriesOf(copies).size(), 1) << entriesOf(copies).join(", ").toStdString();
        EXPECT_EQ(entriesOf(fx), QStringList());
        const QString report = reportOf(m);
        EXPECT_TRUE(report.contains(packageIoTexts::musicNotRecorded(2))) << report.toStdString();
        EXPECT_TRUE(report.contains(packageIoTexts::fxNotRecorded(2))) << report.toStdString();

        model.reset();
        make();
        EXPECT_TRUE(musiclib_test::runUntil([&] { return entriesOf(copies).isEmpty(); }, 10000))
            << entriesOf(copies).join(", ").toStdString();
    }
}

// Another program takes the library while a package's songs are copied
// (once the first is in the folder): no further copy is made, the import
// says so, and after a quit while it still holds the library the next start
// leaves nothing of the import in the folder.
TEST_F(ImportTest, SongsCopiedWhileAnotherProgramTakesTheLibraryAreNotMadeAndSaidSo)
{
    const QString copies = dataPath(kCopiedMusicFolderName);
    const QString package = src(QStringLiteral("bon bai.quorlist"));
    writeSongsAndPads(
        package,
        [this](int i) {
            const QString wav = src(QStringLiteral("dai %1.wav").arg(i));
            EXPECT_TRUE(fixtures::writeTone(wav.toStdString(), fixtures::Format::Wav, 48000, 2, 60.0, 300 + 50 * i, 0.2));
            return ziptools::readAll(wav);
        },
        4, 0, 0);
    AppModel& m = make();
    const PlaylistRef pl = load(m, package);
    ASSERT_TRUE(pl);
    std::atomic<bool> over = false;
    std::unique_ptr<library_holder::LibraryHolder> other;
    std::thread taker([&] {
        while (!over && entriesOf(copies).isEmpty())
            QThread::usleep(100);
        while (!over) {
            auto holder = std::make_unique<library_holder::LibraryHolder>(libraryPath());
            if (holder->held()) {
                other = std::move(holder);
                return;
            }
            QThread::usleep(100);
        }
    });
    runImport(m, pl, "library", false, false, false);
    over = true;
    taker.join();
    ASSERT_TRUE(other) << "the other program took the library during the copies";
    const QString report = reportOf(m);
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("Kho nhạc chưa ghi được: [1-3] bài trong file chưa "
                                                                  "chép vào máy"))))
        << report.toStdString();
    EXPECT_LE(entriesOf(copies).size(), 3) << "not every song was copied";

    model.reset(); // quits while the other program still holds the library
    other.reset();
    make();
    EXPECT_TRUE(musiclib_test::runUntil([&] { return entriesOf(copies).isEmpty(); }, 10000))
        << entriesOf(copies).join(", ").toStdString();
}

// Damaged packages: a clear message, nothing written anywhere but the data
// folder's two import folders, library, queue and undo record unchanged.
// A package's songs and pads go to one disk (the data folder's): its room is
// asked for both before the first song is written, so that the songs never
// take the room the pads then do not find. A disk that tells no size (a
// ramfs: 0 blocks in all, 0 free) is no full disk: the import goes.
TEST_F(ImportTest, TheRoomOfTheDiskIsAskedForSongsAndPadsTogether)
{
    // A song of 1.15 MB and two pads of as much, beside the 10 MB kept free:
    // 12 MB hold the song but not the pads too.
    const struct {
        const char* what;
        const char* type;
        const char* options;
        bool fits;
    } cases[] = {
        {"a ramfs", "ramfs", nullptr, true},
        {"a tmpfs of 12 MB", "tmpfs", "size=12000k", false},
    };
    tone(QStringLiteral("dài.wav"), 440, 6);
    tone(QStringLiteral("kèn dài.wav"), 660, 6);
    tone(QStringLiteral("trống dài.wav"), 770, 6);
    PackageContent content;
    content.name = QStringLiteral("Một bài hai hiệu ứng");
    content.tracks = {packaged(QStringLiteral("dài.wav"), QStringLiteral("Dài"))};
    for (int i = 0; i < 9; ++i) {
        PackagePad p{i, QString(), QStringLiteral("gold"), std::nullopt, 0};
        if (i == 1 || i == 4) {
            p.name = i == 1 ? QStringLiteral("Kèn") : QStringLiteral("Trống");
            p.filePath = src(i == 1 ? QStringLiteral("kèn dài.wav") : QStringLiteral("trống dài.wav"));
            p.dur = 6;
        }
        content.pads.append(p);
    }
    const QString package = src(QStringLiteral("mot bai hai hieu ung.quorlist"));
    Playlist::writePackageQuiet(package, content);

    const QString copies = dataPath(kCopiedMusicFolderName), fx = dataPath(kFxFolderName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.reset();
        wipeData();
        clearFolder(copies);
        clearFolder(fx);
        // One disk, both folders on it.
        const QString disk = srcDir.filePath(QStringLiteral("o dia"));
        ASSERT_TRUE(QDir().mkpath(disk));
        if (::mount(c.type, QFile::encodeName(disk).constData(), c.type, 0, c.options) != 0)
            SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
        struct Unmount {
            std::vector<QByteArray> paths;
            ~Unmount()
            {
                for (auto p = paths.rbegin(); p != paths.rend(); ++p)
                    ::umount2(p->constData(), MNT_DETACH);
            }
        } unmount{{QFile::encodeName(disk)}};
        for (const auto& [folder, on] : {std::pair{copies, QStringLiteral("/nhac")}, {fx, QStringLiteral("/fx")}}) {
            ASSERT_TRUE(QDir().mkpath(disk + on));
            ASSERT_EQ(::mount(QFile::encodeName(disk + on).constData(), QFile::encodeName(folder).constData(), nullptr,
                              MS_BIND, nullptr),
                      0);
            unmount.paths.push_back(QFile::encodeName(folder));
        }

        AppModel& m = make();
        const PlaylistRef pl = load(m, package);
        ASSERT_TRUE(pl);
        runImport(m, pl, "library", false, true, false);
        m.store->writes.sync([] {});
        if (c.fits) {
            EXPECT_EQ(m.lib->tracks().size(), 1u) << reportOf(m).toStdString();
            EXPECT_EQ(entriesOf(copies).size(), 1) << entriesOf(copies).join(", ").toStdString();
            EXPECT_EQ(entriesOf(fx).size(), 2) << entriesOf(fx).join(", ").toStdString();
            EXPECT_EQ(m.C->fx[1]->name, "Kèn");
            continue;
        }
        ASSERT_TRUE(m.warnPop());
        EXPECT_TRUE(m.warnPop()->text.startsWith(
            "Ổ đĩa không đủ chỗ để chép nhạc trong file danh sách: cần khoảng 4 MB, ổ chỉ còn "))
            << "the song alone needs 2 MB: " << m.warnPop()->text.toStdString();
        EXPECT_TRUE(m.lib->tracks().empty());
        EXPECT_EQ(entriesOf(copies), QStringList());
        EXPECT_EQ(entriesOf(fx), QStringList());
        EXPECT_FALSE(m.modal());
    }
}

TEST_F(ImportTest, BadPackagesChangeNothing)
{
    const QString good = writeShowPackage();
    const QByteArray bytes = ziptools::readAll(good);
    const QByteArray doc = [&] {
        ZipReader z(good);
        return z.readEntry(QStringLiteral("playlist.json"), 1 << 20);
    }();
    const QByteArray wav = ziptools::readAll(src("b.wav"));
    auto withItems = [&](const QJsonArray& items) {
        QJsonObject o = QJsonDocument::fromJson(doc).object();
        o.insert("items", items);
        o.remove("effects");
        return QJsonDocument(o).toJson();
    };
    const QJsonObject item{{"name", "X"}, {"file", "x.wav"}, {"entry", "music/000009.wav"}};
    const QJsonObject dotted{{"name", "X"}, {"file", "../../x"}, {"entry", "../../x"}, {"hash", "AB"}};

    QByteArray badCrc = bytes;
    const qsizetype at = badCrc.indexOf("music/000001.wav") + 16 + 200; // inside the first song's data
    badCrc[at] = char(badCrc[at] ^ 0x55);

    const struct {
        const char* name;
        QByteArray file;
        const char* message;
    } cases[] = {
        {"truncated", bytes.left(bytes.size() / 2), "File “bad.quorlist” bị hỏng hoặc không phải danh sách phát"},
        {"wrong CRC", badCrc, "File danh sách bị hỏng, không chép được nhạc"},
        {"no playlist.json", QByteArray(), "File “bad.quorlist” không phải danh sách của Quorla Player"},
        {"music entry missing", QByteArray(),
         "Các bài trong file đã có sẵn trong kho · 1 bài thiếu file. Nhầm thì mở nút ⋯ cạnh nút Nạp để trở lại"},
        // The library refuses the copy (no music file name): nothing is
        // counted as added, and the copy does not stay.
        {"entry ../../x", QByteArray(),
         "Các bài trong file đã có sẵn trong kho · 1 bài thiếu file. Nhầm thì mở nút ⋯ cạnh nút Nạp để trở lại"},
    };
    AppModel& m = make();
    const TrackRef queued = std::make_shared<Track>();
    m.C->setQueue({queued});
    const QString bad = src("bad.quorlist");
    // Where "../../x" would land if an entry name were ever used as a path;
    // the system's temporary folder may hold an x of its own already.
    const QFileInfo outside(QDir(dataPath(kCopiedMusicFolderName)).filePath("../../x"));
    const bool outsideExisted = outside.exists();
    const QDateTime outsideTime = outside.lastModified();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        QFile::remove(bad);
        if (name == "no playlist.json")
            ziptools::writeZip(bad, {{"music/000001.wav", wav}});
        else if (name == "music entry missing")
            ziptools::writeZip(bad, {{"playlist.json", withItems({item})}});
        else if (name == "entry ../../x")
            ziptools::writeZip(bad, {{"../../x", wav}, {"playlist.json", withItems({dotted})}});
        else
            ASSERT_TRUE(ziptools::writeAll(bad, c.file));
        const QStringList dataBefore = filesUnder(musiclib_test::dataFolder());
        const QStringList srcBefore = filesUnder(srcDir.path());
        m.dialogs().clearWarn();

        const PlaylistRef pl = load(m, bad);
        if (pl)
            runImport(m, pl, "library", true, true, true);
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text, QString::fromUtf8(c.message));
        EXPECT_TRUE(m.lib->tracks().empty());
        EXPECT_EQ(m.C->queue, std::vector<TrackRef>{queued});
        EXPECT_FALSE(m.modal());
        EXPECT_FALSE(m.progress());
        m.store->writes.sync([] {}); // a copy no track uses goes on the library's write queue
        EXPECT_EQ(filesUnder(srcDir.path()), srcBefore);
        for (const QString& f : filesUnder(musiclib_test::dataFolder())) {
            if (!dataBefore.contains(f)) {
                EXPECT_TRUE(f.startsWith(QString::fromLatin1(kCopiedMusicFolderName) + "/")) << f.toStdString();
            }
        }
        const QFileInfo after(outside.filePath());
        EXPECT_EQ(after.exists(), outsideExisted);
        EXPECT_EQ(after.lastModified(), outsideTime);
        EXPECT_TRUE(filesUnder(dataPath(kCopiedMusicFolderName)).isEmpty()) << "no copy without a track stays";
    }
}

} // namespace
