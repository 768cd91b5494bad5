/*
 * Tests the two stages of reading an M3U list: bytes become text through decodePlaylistText and
 * playlistText, then Playlist::parseM3U turns text into items. The decoding tests work on bytes in
 * memory, while the parsing tests share a fixture that builds a small temporary folder tree, so a
 * line can point at a file that exists or at one that does not. Most tests walk a table of cases,
 * and the trace names the row that failed.
 */
#include "packages/M3u.h"
#include "packages/Playlist.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ziptools;

namespace {

// Returns a marker when f throws nothing, so a missing error shows up as a failed comparison.
// Exceptions of another type pass through and fail the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PlaylistError& e) {
        return e.message;
    }
    return QStringLiteral("<no PlaylistError>");
}

class M3uTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list's folder sits one level down, so that "..\Shared\b.mp3" has a sibling folder to
        // reach and My Song.mp3 lies outside it.
        lists = dir.filePath(QStringLiteral("Lists"));
        ASSERT_TRUE(QDir().mkpath(lists));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Shared"))));
        for (const char* f : {"Lists/song.mp3", "Shared/b.mp3", "My Song.mp3"})
            ASSERT_TRUE(writeAll(dir.filePath(QString::fromUtf8(f)), "x"));
    }
    // The second argument is just a name here, no such file is made; relative lines are looked up
    // in lists.
    PlaylistRef parse(const QString& text) { return Playlist::parseM3U(text, QStringLiteral("Đêm nhạc.m3u"), lists); }

    QTemporaryDir dir;
    QString lists;
};

} // namespace

TEST(DecodePlaylistText, EncodingsKeepVietnameseLetters)
{
    const QString text = QStringLiteral("#EXTINF:1,Bài hát Việt\n");
    const QByteArray utf8 = text.toUtf8();
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : text) {
        // Low byte first, to match the FF FE mark: ệ, U+1EC7, is written as C7 1E.
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    // Windows-1258: à and á are letters of the page, ệ is ê plus a combining
    // dot below; the bytes are not UTF-8.
    const QByteArray cp1258("#EXTINF:1,B\xE0i h\xE1t Vi\xEA\xF2t\n");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString want;
    };
    // An empty want means the bytes were refused: after a UTF-16 mark, an odd length or a lone
    // D800 is not retried in another encoding. A UTF-8 mark also settles the encoding, so the bad
    // FF byte becomes U+FFFD instead of a code page letter.
    const Case cases[] = {
        {"utf-8", utf8, text},
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + utf8, text},
        {"utf-16le with mark", utf16, text},
        {"utf-16le, odd length", utf16 + QByteArray(1, 'x'), QString()},
        {"utf-16le, lone surrogate", QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6), QString()},
        {"windows-1258", cp1258, text},
        // Overlong and surrogate forms are not UTF-8, so the code page reads them.
        {"overlong utf-8", QByteArray("\xC0\xAF"), QStringLiteral("À¯")},
        {"encoded surrogate", QByteArray("\xED\xA0\x80"), QStringLiteral("í\u00A0€")},
        {"utf-8 mark then bad bytes",
         QByteArray("\xEF\xBB\xBF"
                    "a\xFFz"),
         QStringLiteral("a\uFFFDz")},
        {"no page takes it", QByteArray("a\x81z"), QStringLiteral("a\uFFFDz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The code page yields ê followed by a combining dot; composing the result lets one
        // expected string serve all encodings.
        EXPECT_EQ(decodePlaylistText(c.bytes).normalized(QString::NormalizationForm_C), c.want);
    }
}

// What is not text is no list: NUL bytes in any encoding, or bytes no
// encoding takes that hold control characters. One damaged byte in a list
// is still read.
TEST(DecodePlaylistText, BytesThatAreNoTextAreRefused)
{
    // The explicit length of 8 keeps the embedded zeros: the mark, then a, NUL and b at two bytes
    // each.
    QByteArray utf16nul("\xFF\xFE"
                        "a\0\0\0b\0",
                        8);
    const struct {
        const char* what;
        QByteArray bytes;
        // Whether playlistText should return a value. The two "no encoding" refusal and acceptance
        // rows differ by the control byte 02 alone.
        bool text;
    } cases[] = {
        {"200 KB of random bytes", noise(200000, 41), false},
        {"a NUL in UTF-8", QByteArray("a.mp3\n\0b.mp3\n", 13), false},
        {"a NUL in UTF-16", utf16nul, false},
        {"no encoding, a control", QByteArray("a\x81\x02z\n"), false},
        {"no encoding, only a damaged byte", QByteArray("a\x81z\n"), true},
        {"tabs, page break and end mark", QByteArray("a\tb\r\n\f\x1A"), true},
        {"Windows-1258", QByteArray("B\xE0i h\xE1t.mp3\n"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(playlistText(c.bytes).has_value(), c.text);
    }
}

// No line is laid out whole beyond a sane length: a 4 MB path line is passed
// over, and a title is cut by characters and code points.
TEST_F(M3uTest, OversizedLinesAreNotTaken)
{
    const QString longPath = QStringLiteral("/") + QString(4 << 20, QLatin1Char('a')) + QStringLiteral(".mp3");
    // One letter with 5000 combining accents is a single visible character but 5001 code units, so
    // a limit counting visible characters alone would let it through.
    const QString accents = QStringLiteral("a") + QString(5000, QChar(0x0301));
    // The oversized path comes before the #EXTINF line, since a skipped line drops a pending
    // title. The last line has no #EXTINF, so its name must come from the file.
    const PlaylistRef pl = parse(longPath + QStringLiteral("\n#EXTINF:3,") + accents + QStringLiteral("\nsong.mp3\n")
                                 + accents + QStringLiteral(".mp3\n"));
    ASSERT_EQ(pl->items.size(), 2);
    EXPECT_EQ(pl->items[0]->file, QStringLiteral("song.mp3"));
    EXPECT_EQ(pl->items[0]->name, accents.left(600));
    EXPECT_EQ(pl->items[1]->name, accents.left(600)) << "a name taken from the file is cut the same way";
}

// A name of "song" marks the rows where the title was not used and the file name without its
// suffix took its place. With nothing before the comma, or letters there, the whole line is
// ignored; "12," still gives its duration. Infinity and nan lose the duration but keep the title,
// and 1e300 is capped at 86400 seconds, 24 × 3600.
TEST_F(M3uTest, ExtinfLines)
{
    struct Case {
        const char* what;
        const char* text;
        const char* name;
        double dur;
    };
    const Case cases[] = {
        {"duration and title", "#EXTM3U\n#EXTINF:215,Artist - Song\nsong.mp3\n", "Artist - Song", 215},
        {"CR LF line ends", "#EXTM3U\r\n#EXTINF:215,Artist - Song\r\nsong.mp3\r\n", "Artist - Song", 215},
        {"minus one", "#EXTINF:-1,Tên, có phẩy\nsong.mp3", "Tên, có phẩy", 0},
        {"comma right after the colon", "#EXTINF:,Title\nsong.mp3", "song", 0},
        {"ends with its comma", "#EXTINF:12,\nsong.mp3", "song", 12},
        {"letters for a duration", "#EXTINF:abc,Title\nsong.mp3", "song", 0},
        {"attributes after the duration", "#extinf:12 tvg-id=\"x\",Title\nsong.mp3", "Title", 12},
        {"comment between keeps it", "#EXTINF:5,Title\n# note\n\nsong.mp3", "Title", 5},
        {"web address between drops it", "#EXTINF:5,Title\nHTTPS://x.vn/a.mp3\nsong.mp3", "song", 0},
        {"infinity is no duration", "#EXTINF:inf,Title\nsong.mp3", "Title", 0},
        {"nan is no duration", "#EXTINF:nan,Title\nsong.mp3", "Title", 0},
        {"huge duration is cut to a day", "#EXTINF:1e300,Title\nsong.mp3", "Title", 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlaylistRef pl = parse(QString::fromUtf8(c.text));
        ASSERT_EQ(pl->items.size(), 1);
        const PlaylistItem& it = *pl->items[0];
        EXPECT_EQ(it.name, QString::fromUtf8(c.name));
        EXPECT_EQ(it.file, QStringLiteral("song.mp3"));
        EXPECT_EQ(it.dur, c.dur);
        EXPECT_EQ(it.resolvedPath, lists + QStringLiteral("/song.mp3"));
        // A line in an M3U names a file on disk, so the item has no package entry; warn and loud
        // have the same values in every row because no line sets them.
        EXPECT_TRUE(it.plain);
        EXPECT_FALSE(it.entry);
        EXPECT_EQ(it.warn, 10);
        EXPECT_TRUE(it.loud);
    }
    // A bare line without the #EXTM3U header is a valid list, and the list is named after its
    // source without the suffix.
    const PlaylistRef pl = parse(QStringLiteral("song.mp3"));
    EXPECT_EQ(pl->name, QStringLiteral("Đêm nhạc"));
    EXPECT_EQ(pl->sourcePath, QStringLiteral("Đêm nhạc.m3u"));
    EXPECT_FALSE(pl->isPackage);
}

// A path that leads to nothing still gives an item, with its file name kept and resolvedPath
// unset. Backslashes count as separators, and ".." is folded away in the resolved path. Percent
// codes are decoded in plain lines too, so "song%2Emp3" finds song.mp3, while the stray percent
// sign in "100%.mp3" stays as it is.
TEST_F(M3uTest, PathForms)
{
    const QString myPath = dir.filePath(QStringLiteral("My Song.mp3"));
    // Full encoding turns the space into %20, so the row shows that the address is decoded before
    // the file is looked up.
    const QString myUrl = QUrl::fromLocalFile(myPath).toString(QUrl::FullyEncoded);
    struct Case {
        QString line;
        QString file;
        std::optional<QString> resolved;
    };
    const Case cases[] = {
        {QStringLiteral("C:\\Music\\a.mp3"), QStringLiteral("a.mp3"), std::nullopt},
        {QStringLiteral("..\\Shared\\b.mp3"), QStringLiteral("b.mp3"), dir.filePath(QStringLiteral("Shared/b.mp3"))},
        {myUrl, QStringLiteral("My Song.mp3"), myPath},
        {QStringLiteral("file:///nowhere/with space.mp3"), QStringLiteral("with space.mp3"), std::nullopt},
        {myPath, QStringLiteral("My Song.mp3"), myPath},
        {QStringLiteral("/nowhere/gone.mp3"), QStringLiteral("gone.mp3"), std::nullopt},
        {QStringLiteral("missing.mp3"), QStringLiteral("missing.mp3"), std::nullopt},
        {QStringLiteral("100%.mp3"), QStringLiteral("100%.mp3"), std::nullopt},
        {QStringLiteral("./song%2Emp3"), QStringLiteral("song.mp3"), lists + QStringLiteral("/song.mp3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const PlaylistRef pl = parse(c.line);
        ASSERT_EQ(pl->items.size(), 1);
        EXPECT_EQ(pl->items[0]->file, c.file);
        EXPECT_EQ(pl->items[0]->resolvedPath, c.resolved);
    }
    // Without the list's folder a relative line cannot be found.
    const PlaylistRef noFolder = Playlist::parseM3U(QStringLiteral("song.mp3"), QStringLiteral("l.m3u"), std::nullopt);
    EXPECT_FALSE(noFolder->items[0]->resolvedPath);
}

// Folders, devices, pipes and the kernel's pseudo-files are not tracks,
// whatever the line says; they would reach the importer, which reads a
// track whole.
TEST_F(M3uTest, OnlyRegularFilesAreTracks)
{
    // A folder with a music suffix, so passing the suffix check alone is not enough.
    ASSERT_TRUE(QDir().mkpath(lists + QStringLiteral("/Album.mp3")));
    // Unlike the missing files in PathForms, these lines give no item at all. On Linux
    // /proc/version reports itself as a regular file, so a check of the file type would not
    // exclude it. "C:\Music\" ends in a separator and leaves no file name.
    const QString text = QStringLiteral("#EXTINF:9,Root\n/\n..\n.\nC:\\Music\\\n/dev/null\n/proc/self/mem\n"
                                        "/proc/version\nAlbum.mp3\n")
        + dir.path() + QStringLiteral("\nsong.mp3\n");
    const PlaylistRef pl = parse(text);
    ASSERT_EQ(pl->items.size(), 1);
    EXPECT_EQ(pl->items[0]->file, QStringLiteral("song.mp3"));
    // The skipped lines also took the pending title with them.
    EXPECT_EQ(pl->items[0]->name, QStringLiteral("song"));
}

// An empty text, one with just comments and a web address, and one with just folders all end in
// the same error, never in a playlist without items.
TEST_F(M3uTest, NothingUsableIsRefused)
{
    for (const char* text : {"", "#EXTM3U\n# only comments\n\nhttp://radio.vn/live\n", "/\n..\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorOf([&] { parse(QString::fromUtf8(text)); }), QStringLiteral("File M3U này không có bài nào"));
    }
}
