#include "packages/Playlist.h"
#include "support/zip_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PlaylistEdits, ComparedWithinTolerance)
{
    struct Case {
        const char* what;
        std::function<void(Track&, PlaylistItem&)> set;
        bool equal;
    };
    const Case cases[] = {
        {"defaults", [](Track&, PlaylistItem&) {}, true},
        {"in 10.00 against 10.04",
         [](Track& t, PlaylistItem& i) {
             t.inP = 10;
             i.inP = 10.04;
         },
         true},
        {"in 10.00 against 10.05",
         [](Track& t, PlaylistItem& i) {
             t.inP = 10;
             i.inP = 10.05;
         },
         false},
        {"both without end point", [](Track&, PlaylistItem&) {}, true},
        {"track ends at 100, item at the end", [](Track& t, PlaylistItem&) { t.outP = 100; }, false},
        {"item ends at 179.97, track at its end", [](Track&, PlaylistItem& i) { i.outP = 179.97; }, true},
        {"fade-out differs", [](Track& t, PlaylistItem&) { t.fadeOut = 1; }, false},
        {"gain within 0.05",
         [](Track& t, PlaylistItem& i) {
             t.vol = -3;
             i.vol = -3.03;
         },
         true},
        {"warning differs", [](Track&, PlaylistItem& i) { i.warn = 11; }, false},
        {"loudness switch differs", [](Track&, PlaylistItem& i) { i.loud = false; }, false},
        {"note composed against decomposed",
         [](Track& t, PlaylistItem& i) {
             t.note = QStringLiteral("Việt");
             i.note = QStringLiteral("Vie\u0302\u0323t");
         },
         true},
        {"note differs", [](Track& t, PlaylistItem&) { t.note = QStringLiteral("x"); }, false},
        {"names, loudness and autoTrim are not edits",
         [](Track& t, PlaylistItem& i) {
             t.lufs = -9;
             i.name = QStringLiteral("Khác");
             i.autoTrim = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track t;
        t.dur = 180;
        PlaylistItem i;
        c.set(t, i);
        EXPECT_EQ(PlaylistItem::editsEqual(t, i), c.equal);
    }
}

TEST(PlaylistEdits, ApplyCopiesTheEditsOnly)
{
    Track t;
    t.dur = 200;
    t.lufs = -14;
    t.setName(QStringLiteral("Giữ tên"));
    t.outP = 150;
    t.autoTrim = true;
    PlaylistItem i;
    i.name = QStringLiteral("Tên khác");
    i.dur = 99;
    i.inP = 0;
    i.autoTrim = true; // with a start of 0 it cannot have come from the lead-in
    i.fadeIn = 2;
    i.fadeOut = 4;
    i.vol = -6;
    i.warn = 30;
    i.loud = false;
    i.note = QStringLiteral("ghi chú");
    PlaylistItem::applyEdits(t, i);
    EXPECT_TRUE(PlaylistItem::editsEqual(t, i));
    EXPECT_FALSE(t.outP);
    EXPECT_FALSE(t.autoTrim);
    EXPECT_TRUE(t.edited);
    EXPECT_EQ(t.dur, 200);
    EXPECT_EQ(t.lufs, -14);
    EXPECT_EQ(t.name, QStringLiteral("Giữ tên"));
    i.inP = 3;
    PlaylistItem::applyEdits(t, i);
    EXPECT_TRUE(t.autoTrim);
}

TEST(PlaylistEdits, TotalBytesCountEachFileOnce)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.mp3")), upper = dir.filePath(QStringLiteral("A.mp3"));
    ASSERT_TRUE(ziptools::writeAll(a, QByteArray(1000, 'a')));
    ASSERT_TRUE(ziptools::writeAll(upper, QByteArray(10, 'A')));
    ASSERT_TRUE(ziptools::writeAll(dir.filePath(QStringLiteral("fx.wav")), QByteArray(7, 'f')));
    auto track = [](const QString& path) {
        auto t = std::make_shared<Track>();
        t->filePath = path;
        return t;
    };
    QList<PackagePad> pads(3);
    pads[0].filePath = dir.filePath(QStringLiteral("fx.wav"));
    pads[1].filePath = a; // already counted as a track
    pads[2].filePath = QString();
    // Paths are compared exactly: a.mp3 and A.mp3 are two files here.
    EXPECT_EQ(Playlist::totalFileBytes({track(a), track(a), track(upper),
                                        track(dir.filePath(QStringLiteral("gone.mp3"))), track(dir.path())},
                                       pads),
              1017u);
}
