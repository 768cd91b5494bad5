/*
 * Checks how a playlist file is opened for import: matching its items to library tracks, showing
 * the preview, and warning about files that cannot be used. Loading ends later than the call that
 * starts it, so the tests run the event loop until the task is done or the modal is up. Playlist
 * files and songs are written to a temporary folder that each test has to itself.
 */
#include "app/AppModel.h"
#include "model/FilePanels.h"
#include "packages/Playlist.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/zip_tools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class OpenTest : public ModelTest {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // A failed ASSERT returns from this helper only, not from the calling test, so the caller must
    // still check the outcome itself.
    void loadAndWait(AppModel& m, const QString& file)
    {
        auto task = m.loadPlaylistForImport(file);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    }
    QTemporaryDir dir;
};

PlaylistItem itemOf(const char* file, const char* hash, bool packed)
{
    PlaylistItem i;
    i.file = QString::fromUtf8(file);
    i.hash = QString::fromLatin1(hash);
    // A filled entry marks the song as carried by the package. It alone separates the two "Bài
    // Hát.mp3" cases with hash B: without it the file name may match, with it the unknown hash
    // means no match.
    if (packed)
        i.entry = QStringLiteral("music/000001.mp3");
    return i;
}

TEST_F(OpenTest, LibraryMatchByHashThenByFoldedName)
{
    const TrackRef byHash = makeTrack("Tên khác", "/m/khac.mp3");
    // The first case is found by this hash alone, since its file name "bai.mp3" resembles neither
    // this track's name nor its file.
    byHash->quickHash = QString(40, 'A');
    const TrackRef byFile = makeTrack("Gì đó", "/m/bai hat.flac");
    const TrackRef byName = makeTrack("Mở màn", "/m/01.wav");
    seedLibrary({byHash, byFile, byName});
    AppModel& m = make();
    const struct {
        PlaylistItem item;
        int64_t id; // 0: none
    } cases[] = {
        {itemOf("bai.mp3", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", true), byHash->id},
        {itemOf("Bài Hát.mp3", "", false), byFile->id},
        {itemOf("MỞ MÀN.m4a", "", false), byName->id},
        {itemOf("Bài Hát.mp3", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", false), byFile->id},
        // The package carries the song and the library does not know it.
        {itemOf("Bài Hát.mp3", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", true), 0},
        {itemOf("khong co.mp3", "", false), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.file.toStdString() + " " + c.item.hash.toStdString());
        const TrackRef t = m.playlistImport().findLibraryTrack(c.item);
        // No match counts as id 0, so found and not found go through one comparison.
        EXPECT_EQ(t ? t->id : 0, c.id);
    }
}

TEST_F(OpenTest, PackageOpensThePreviewWithResolvedItems)
{
    const QString here = path("co.wav"), gone = path("mat.wav");
    QFile(here).open(QIODevice::WriteOnly);
    QFile(gone).open(QIODevice::WriteOnly);
    seedLibrary({makeTrack("Có", here), makeTrack("Mất", gone)});
    AppModel& m = make();
    // Removed only after the model is made: the library keeps the track "Mất", but its path now
    // leads nowhere.
    QFile::remove(gone);

    PackageContent c;
    for (const char* name : {"Có", "Mất", "Mới"}) {
        PackageTrack t;
        t.name = QString::fromUtf8(name);
        t.fileName = t.name + ".wav";
        // All three songs carry the bytes of co.wav, as mat.wav no longer exists; only name and
        // file name tell them apart.
        t.filePath = here;
        c.tracks.append(t);
    }
    // The capitals in the extension must not keep the file from being taken for a package.
    const QString pkg = path("Tiệc.QUORLIST");
    Playlist::writePackageQuiet(pkg, c);

    // Dropped with other files: the package alone goes to the import.
    m.openFiles({here, pkg});
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.modal().has_value(); }));
    ASSERT_TRUE(m.modal()->is<modal::Preview>());
    const modal::Preview& p = *m.modal()->as<modal::Preview>();
    EXPECT_EQ(p.target, "library");
    EXPECT_TRUE(p.useParams);
    EXPECT_EQ(m.modal()->width, 920);
    ASSERT_EQ(p.playlist->items.size(), 3);
    EXPECT_EQ(p.playlist->items[0]->resolvedPath, here);
    EXPECT_FALSE(p.playlist->items[1]->resolvedPath) << "its library track lost its file";
    EXPECT_FALSE(p.playlist->items[2]->resolvedPath);
    EXPECT_EQ(m.lib->tracks().size(), 2u) << "nothing was added";
}

TEST_F(OpenTest, RefusedFilesWarnAndOpenNothing)
{
    AppModel& m = make();
    ASSERT_TRUE(ziptools::writeAll(path("trong.m3u"), "#EXTM3U\n# chỉ có ghi chú\n"));
    ASSERT_TRUE(ziptools::writeAll(path("hong.quorlist"), "không phải zip"));
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"trong.m3u", "File M3U này không có bài nào"},
        {"hong.quorlist", "File “hong.quorlist” bị hỏng hoặc không phải danh sách phát"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Clears the previous case's warning, which could otherwise pass for this one's.
        m.dialogs().clearWarn();
        loadAndWait(m, path(c.file));
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text, QString::fromUtf8(c.message));
        EXPECT_EQ(m.warnPop()->until, nowMs + 4500);
        EXPECT_FALSE(m.modal());
    }

    // The open panel cancelled: nothing at all.
    const auto before = setFilePanelHost(nullptr);
    const int rev = m.rev;
    m.choosePlaylistToImport();
    // The condition is never true, so the event loop runs for the full 200 ms and a late redraw or
    // modal would still show.
    musiclib_test::runUntil([] { return false; }, 200);
    EXPECT_EQ(m.rev, rev);
    EXPECT_FALSE(m.modal());
    setFilePanelHost(before);
}

} // namespace
