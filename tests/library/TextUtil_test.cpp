#include "library/TextUtil.h"

#include "support/library_qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Expected numbers were computed outside the program (FNV-1a over UTF-16).
struct TitleCase {
    const char* file;
    const char* title;
    bool unnamed;
};

const TitleCase titleCases[] = {
    {"AUD-20240101-WA0001.mp3", "Bài chưa đặt tên 492", true},
    {"20240101_123456.mp3", "Bài chưa đặt tên 885", true},
    {"0123456789abcdef0123456789ABCDEF.m4a", "Bài chưa đặt tên 931", true},
    {"/home/op/Nhạc/Song_Name_(Official Video).mp3", "Song Name", false},
    {"(Official MV).mp3", "(Official MV)", false},
    {"123 Tên bài.mp3", "123 Tên bài", false},
    {"y2mate.com - Hà Nội mùa thu.mp3", "Hà Nội mùa thu", false},
    {"Bài hát [Lyric Video] 320kbps.mp3", "Bài hát", false},
    {"Đường xa - Official Music Video.mp4", "Đường xa", false},
    {"Ca khúc (HD).wav", "Ca khúc", false},
    {"Chad Video (remastered).mp3", "Chad Video (remastered)", false},
    {"Nửa_đời__người.flac", "Nửa đời người", false},
    {"voice 1234.m4a", "Bài chưa đặt tên ", true}, // number checked by pattern
    {"thmv video.mp3", "thmv video", false},       // "mv" inside a word is no tag
};

} // namespace

TEST(TextUtil, CleanTitleTable)
{
    for (const TitleCase& c : titleCases) {
        SCOPED_TRACE(c.file);
        const CleanTitle t = cleanTitle(u(c.file));
        EXPECT_EQ(t.unnamed, c.unnamed);
        if (c.unnamed) {
            EXPECT_TRUE(t.title.startsWith(u(c.title))) << t.title.toStdString();
            const QString number = t.title.mid(u("Bài chưa đặt tên ").size());
            EXPECT_EQ(number.size(), 3);
            EXPECT_GE(number.toInt(), 100);
            EXPECT_LE(number.toInt(), 999);
            EXPECT_EQ(cleanTitle(u(c.file)).title, t.title) << "same name, same number";
        } else {
            EXPECT_EQ(t.title, u(c.title));
        }
    }
}

// Titles and names lose their control characters (C0, DEL, C1) and keep
// every other character; a line break or tab between words leaves a blank.
TEST(TextUtil, WithoutControlsTable)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Bài ca số 1", "Bài ca số 1"},
        {"\x1b[31mĐỏ\x1b[0m", "[31mĐỏ[0m"},
        {"Chuông\x07", "Chuông"},
        {"Dòng 1\r\nDòng 2", "Dòng 1 Dòng 2"},
        {"Dòng 1 \n Dòng 2", "Dòng 1  Dòng 2"},
        {"\n\tĐầu và cuối\r\n", "Đầu và cuối"},
        {"Xóa\x7f" "bỏ", "Xóabỏ"},
        {"C1\u0085dòng\u009b" "2J\u0080", "C1 dòng2J"},
        {"\x01\x1f\x7f\u009f", ""},
        {"Tết 🎉 👨‍👩‍👧 Việt\u00a0Nam «x» \u200bz", "Tết 🎉 👨‍👩‍👧 Việt\u00a0Nam «x» \u200bz"},
        {"Ca khu\u0301c", "Ca khu\u0301c"}, // a decomposed accent stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(withoutControls(u(c.in)), u(c.out));
    }
    // File names shown as names go the same way.
    EXPECT_EQ(cleanTitle(u("/nhạc/Bài\x1b[1m hát\x07\r\n.mp3")).title, u("Bài[1m hát"));
    EXPECT_FALSE(cleanTitle(u("REC\x07_0001.wav")).title.contains(QChar(7)));
}

// Where PCRE2 and ICU disagree, the ICU meaning holds.
TEST(TextUtil, ExpressionsKeepIcuMeaning)
{
    // A vertical tab is not white space to ICU.
    EXPECT_FALSE(reWhitespace().match(u("a\vb")).hasMatch());
    EXPECT_TRUE(reWhitespace().match(u("a\u00a0b")).hasMatch());
    // A decomposed accent is part of the word: "hd" followed by a combining
    // grave is no stand-alone "hd".
    EXPECT_FALSE(reBracketTag().match(u("(hd\u0300x)")).hasMatch());
    EXPECT_TRUE(reBracketTag().match(u("(x hd)")).hasMatch());
    // ICU's $ also stands before one final line terminator of any kind.
    EXPECT_TRUE(reRemixSuffix().match(u("Bài - Remix\u0085")).hasMatch());
    EXPECT_TRUE(reHexName().match(u("0123456789abcdef\r\n")).hasMatch());
    // Digits of other scripts are \d.
    EXPECT_TRUE(reDigitName().match(u("١٢٣٤٥٦٧٨")).hasMatch());
    EXPECT_TRUE(reLeadingNumber().match(u("01 - Trống cơm")).hasMatch());
    EXPECT_TRUE(reLeadingNumber().match(u("3) Bài")).hasMatch());
    EXPECT_FALSE(reLeadingNumber().match(u("1234 Bài")).hasMatch());
}

TEST(TextUtil, FoldForSearchTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Đường", "duong"},
        {"Bài", "bai"},
        {"Hà Nội", "ha noi"},
        {"ĐỨC", "duc"},
        {"Người Ơi", "nguoi oi"},
        {"Plain TEXT 123", "plain text 123"},
        {"ΑΣ", "ασ"},                             // each scalar alone: no final sigma
        {"İ", "i"},                               // decomposed first: its dot above is a mark
        {"e\u0301\u0323", "e"},                   // already decomposed marks are dropped
        {"ﬁ", "ﬁ"},                               // compatibility forms are not decomposed
        {"A\U0001D167\U00010400", "a\U00010428"}, // scalars beyond 16 bits
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(foldForSearch(u(in)), u(out)) << in;
}

// Names of Latin letters are folded a letter at a time: every letter of
// those blocks, between others, folds as the whole text's decomposition does.
TEST(TextUtil, FoldingLetterByLetterMatchesTheDecomposition)
{
    auto decomposed = [](const QString& text) {
        const QString nfd = text.normalized(QString::NormalizationForm_D);
        QString out;
        for (const char32_t c : nfd.toUcs4()) {
            if (c == 0x0110 || c == 0x0111)
                out += QLatin1Char('d');
            else if (QChar::category(c) != QChar::Mark_NonSpacing)
                out += QString::fromUcs4(&c, 1);
        }
        return out.toLower();
    };
    for (const auto& [from, to] : {std::pair<char16_t, char16_t>{0x80, 0x250}, {0x1E00, 0x1F00}}) {
        for (char16_t c = from; c < to; ++c) {
            const QString text = QStringLiteral("Bài ") + QChar(c) + QStringLiteral("ỳ Đ");
            EXPECT_EQ(foldForSearch(text), decomposed(text)) << "U+" << std::hex << int(c);
        }
    }
}

TEST(TextUtil, SafeFileNameTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a:b/c?.mp3", "a-b-c-.mp3"},
        {"...", ""},
        {"a  b", "a b"},
        {"  Tên bài.  ", "Tên bài"},
        {"Tên. .", "Tên. "},
        {"x\\y*\"<>|\x01z", "x-y------z"},
        {"tab\there\nline", "tab-here-line"}, // control characters go first
        {"a \u3000 b", "a b"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safeFileName(u(in)), u(out)) << in;
}

TEST(TextUtil, Fnv1a32OverUtf16Units)
{
    EXPECT_EQ(fnv1a32(u("abc")), 0x1A47E90Bu);
    EXPECT_EQ(fnv1a32(u("đ")), 0x140AE1BCu);
    EXPECT_EQ(fnv1a32(QString()), 2166136261u);
}

TEST(TextUtil, FormatTimeTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        bool precise;
        const char* text;
    } cases[] = {
        {0, false, "00:00"},    {59.0005, false, "00:59"}, {59.002, false, "01:00"}, {3725, false, "62:05"},
        {-3, false, "00:00"},   {nan, false, "00:00"},     {inf, false, "00:00"},    {6000, false, "100:00"},
        {5, true, "0:05,0"},    {65.3, true, "1:05,3"},    {600, true, "10:00,0"},   {nan, true, "0:00,0"},
        {-1, true, "0:00,0"},   {59.96, true, "1:00,0"},   {119.97, true, "2:00,0"}, {9.96, true, "0:10,0"},
        {9.94, true, "0:09,9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTime(c.v, c.precise), u(c.text)) << c.v << (c.precise ? " precise" : "");
}

TEST(TextUtil, HexValueTakesAsciiDigitsOfEitherCaseOnly)
{
    // The neighbours of each range, and a full-width and an Arabic-Indic zero:
    // digits, but no hex digits.
    const std::pair<char16_t, int> cases[] = {
        {u'0', 0},  {u'9', 9},  {u'a', 10}, {u'f', 15}, {u'A', 10}, {u'F', 15},      {u'/', -1},      {u':', -1},
        {u'@', -1}, {u'G', -1}, {u'`', -1}, {u'g', -1}, {u' ', -1}, {u'\uFF10', -1}, {u'\u0661', -1},
    };
    for (const auto& [c, value] : cases)
        EXPECT_EQ(hexValue(QChar(c)), value) << int(c);
}
