/*
 * Checks that matching a whole playlist against the library in one call gives the same track as
 * matching its items one at a time. The test seeds tracks whose names and titles collide once
 * folded, then compares each result both with the single match and with a fixed id, so the two
 * ways cannot pass by agreeing on a wrong track.
 */
#include "app/AppModel.h"
#include "packages/Playlist.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

PlaylistItemRef item(const char* file, const char* hash, bool packed)
{
    auto i = std::make_shared<PlaylistItem>();
    i->file = QString::fromUtf8(file);
    i->hash = QString::fromLatin1(hash);
    if (packed)
        i->entry = QStringLiteral("music/000001.mp3");
    return i;
}

// The whole list at once finds, item by item, what findLibraryTrack finds:
// by hash first, then the first track in library order whose file name or
// title folds like the item's file name.
TEST_F(ModelTest, ListMatchAgreesWithTheOneByOneMatch)
{
    const TrackRef byHash = makeTrack("Tên khác", "/m/khac.mp3");
    byHash->quickHash = QString(40, 'A');
    const TrackRef firstName = makeTrack("Gì đó", "/m/bai hat.flac");
    const TrackRef secondName = makeTrack("Bài hát", "/m2/bai hat.wav");
    const TrackRef byTitle = makeTrack("Mở màn", "/m/01.wav");
    // Its title folds like the file name of fileLater, so the seventh item proves that library
    // order decides, not file name before title.
    const TrackRef titleThenFile = makeTrack("Chào mừng", "/m/x.wav");
    const TrackRef fileLater = makeTrack("Y", "/m/chao mung.mp3");
    seedLibrary({byHash, firstName, secondName, byTitle, titleThenFile, fileLater});
    AppModel& m = make();
    // The fourth and fifth items differ only in entry: with an unknown hash, the one without an
    // entry falls back to firstName, the other matches nothing.
    const QList<PlaylistItemRef> items{
        item("bai.mp3", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", true),
        item("Bài Hát.mp3", "", false),
        item("MỞ MÀN.m4a", "", false),
        item("Bài Hát.mp3", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", false),
        item("Bài Hát.mp3", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", true),
        item("khong co.mp3", "", false),
        item("Chào Mừng.wav", "", false),
    };
    const std::vector<TrackRef> all = m.playlistImport().findLibraryTracks(items);
    ASSERT_EQ(all.size(), size_t(items.size()));
    const int64_t want[] = {byHash->id, firstName->id, byTitle->id, firstName->id, 0, 0, titleThenFile->id};
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]->file.toStdString());
        const TrackRef one = m.playlistImport().findLibraryTrack(*items[i]);
        EXPECT_EQ(all[size_t(i)], one);
        EXPECT_EQ(all[size_t(i)] ? all[size_t(i)]->id : 0, want[i]);
    }
}

} // namespace
