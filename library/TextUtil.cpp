#include "library/TextUtil.h"

#include <QChar>

#include <cmath>

namespace {

// The patterns were designed for ICU. PCRE2, even with Unicode properties on,
// gives \s, \w and \b (and $) slightly different meanings, so those pieces are
// spelled out with ICU's definitions:
//   \s  ICU: [\t\n\f\r\p{Z}]        PCRE2 also takes \v
//   \w  ICU: Alphabetic, every mark, Nd, Pc, ZWNJ, ZWJ
//                                    PCRE2 takes L and N but no Mc/Me and no
//                                    Other_Alphabetic, so an accent written as a
//                                    separate mark (decomposed file names)
//                                    would split a word
//   \b  boundary between ICU \w and non-\w
//   $   ICU: end, or before one final line terminator of any kind (\r\n, \n,
//       \v, \f, \r, U+0085, U+2028, U+2029); PCRE2 only knows \n there
// \d is \p{Nd} in both once Unicode properties are on.
#define S "[\\t\\n\\f\\r\\p{Z}]"
#define W "[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]"
#define B "(?:(?<=" W ")(?!" W ")|(?<!" W ")(?=" W "))"
#define D "\\p{Nd}"
#define END "(?=(?:\\r\\n|[\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}])?\\z)"

// ICU's case-insensitive mode folds more than PCRE2 for a few ligatures (for
// instance U+FB03 "ffi" against "official"); file names practically never
// carry them, so plain caseless matching is used.
constexpr auto ci = QRegularExpression::CaseInsensitiveOption;
constexpr auto none = QRegularExpression::NoPatternOption;

QRegularExpression compile(const char* pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression re(QString::fromUtf8(pattern), options | QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

} // namespace

#define TEXTUTIL_RE(fn, pattern, options)                                                                              \
    const QRegularExpression& fn()                                                                                     \
    {                                                                                                                  \
        static const QRegularExpression re = compile(pattern, options);                                                \
        return re;                                                                                                     \
    }

TEXTUTIL_RE(reRecorderName, "^(AUD|VID|PTT|REC|Recording|audio|voice)[-_ ]?" D "{4,}", ci)
TEXTUTIL_RE(reDigitName, "^" D "{8,}", none)
TEXTUTIL_RE(reHexName, "^[a-f0-9-]{16,}" END, ci)
// Marks that video-to-audio download sites put into the files they deliver.
TEXTUTIL_RE(reSiteMark, "y2mate\\." W "+|savefrom\\." W "+|ytmp3\\.cc", ci)
TEXTUTIL_RE(reBracketTag, "[\\[(][^\\])]*(official|lyric|" B "mv" B "|" B "hd" B "|" B "4k" B "|kbps)[^\\])]*[\\])]",
            ci)
TEXTUTIL_RE(reVideoTag, B "(official (mv|video|music video|audio)|lyrics? video|" D "{3}" S "*kbps)" B, ci)
TEXTUTIL_RE(reUnderscores, "_+", none)
TEXTUTIL_RE(reTrailingDash, S "+-" S "*" END, none)
TEXTUTIL_RE(reLeadingDash, "^" S "*-" S "+", none)
TEXTUTIL_RE(reMultiSpace, S "{2,}", none)
TEXTUTIL_RE(reLeadingNumber, "^" D "{1,3}" S "*[-.)]?" S "+", none)
TEXTUTIL_RE(reRemixSuffix, S "*-" S "*remix" S "*" END, ci)
TEXTUTIL_RE(reBadFileChars, "[\\\\/:*?\"<>|\\x00-\\x1f]", none)
TEXTUTIL_RE(reWhitespace, S "+", none)

#undef TEXTUTIL_RE
#undef S
#undef W
#undef B
#undef D
#undef END

namespace {

bool isBlank(QChar c)
{
    // Unicode space separators and the tab; line breaks stay.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString lastComponent(const QString& path)
{
    QStringView v(path);
    while (v.size() > 1 && v.endsWith(QLatin1Char('/')))
        v.chop(1);
    return v.mid(v.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

} // namespace

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString withoutControls(const QString& text)
{
    auto isControl = [](char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); };
    qsizetype i = 0;
    while (i < text.size() && !isControl(text[i].unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    bool gap = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isControl(c)) {
            gap = gap || (c >= u'\t' && c <= u'\r') || c == 0x85;
            continue;
        }
        if (gap && !out.isEmpty() && !isBlank(out.back()) && !isBlank(QChar(c)))
            out.append(QLatin1Char(' '));
        gap = false;
        out.append(QChar(c));
    }
    return out;
}

CleanTitle cleanTitle(const QString& fileName)
{
    const QString last = lastComponent(fileName);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString stem = withoutControls(dot < 0 ? last : last.left(dot));

    if (reRecorderName().match(stem).hasMatch() || reDigitName().match(stem).hasMatch()
        || reHexName().match(stem).hasMatch()) {
        // Hashing the whole argument keeps the number stable for one file name.
        const uint32_t n = fnv1a32(fileName) % 900 + 100;
        return {QStringLiteral("Bài chưa đặt tên ") + QString::number(n), true};
    }

    QString s = stem;
    s.remove(reSiteMark());
    s.remove(reBracketTag());
    s.remove(reVideoTag());
    s.replace(reUnderscores(), QStringLiteral(" "));
    s.remove(reTrailingDash());
    s.remove(reLeadingDash());
    s.replace(reMultiSpace(), QStringLiteral(" "));
    s = trimBlanks(s);
    return {s.isEmpty() ? stem : s, false};
}

namespace {

// What the fold makes of each character of Latin-1 and the Latin Extended
// and Extended Additional blocks (Vietnamese names are written in them):
// the base letter of its decomposition, itself when it has none, or 0 when
// the decomposition is more than a base and non-spacing marks. Read per
// character, a name of these letters folds without decomposing the whole
// text first: a third of reading a large library was that.
struct LatinFold {
    static constexpr char16_t kLowFrom = 0x80, kLowTo = 0x250, kHighFrom = 0x1E00, kHighTo = 0x1F00;
    char16_t low[kLowTo - kLowFrom];
    char16_t high[kHighTo - kHighFrom];

    // 0 outside the blocks, or when the text must be folded the long way.
    char16_t of(char16_t c) const
    {
        if (c >= kLowFrom && c < kLowTo)
            return low[c - kLowFrom];
        if (c >= kHighFrom && c < kHighTo)
            return high[c - kHighFrom];
        return 0;
    }
};

char16_t baseOf(char16_t c)
{
    if (c == 0x0110 || c == 0x0111)
        return u'd';
    if (QChar::category(char32_t(c)) == QChar::Mark_NonSpacing)
        return 0;
    const QString nfd = QString(QChar(c)).normalized(QString::NormalizationForm_D);
    if (nfd.isEmpty() || nfd[0].isSurrogate() || QChar::category(char32_t(nfd[0].unicode())) == QChar::Mark_NonSpacing)
        return 0;
    for (qsizetype i = 1; i < nfd.size(); ++i)
        if (nfd[i].isSurrogate() || QChar::category(char32_t(nfd[i].unicode())) != QChar::Mark_NonSpacing)
            return 0;
    return nfd[0].unicode();
}

const LatinFold& latinFold()
{
    static const LatinFold table = [] {
        LatinFold t{};
        for (char16_t c = LatinFold::kLowFrom; c < LatinFold::kLowTo; ++c)
            t.low[c - LatinFold::kLowFrom] = baseOf(c);
        for (char16_t c = LatinFold::kHighFrom; c < LatinFold::kHighTo; ++c)
            t.high[c - LatinFold::kHighFrom] = baseOf(c);
        return t;
    }();
    return table;
}

} // namespace

QString foldForSearch(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Plain ASCII (most names) has nothing to decompose or drop.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLower();

    // ASCII and the Latin letters, each folded on its own: the same as the
    // whole text's decomposition, whose marks never move past a base letter.
    const LatinFold& latin = latinFold();
    QString letters(text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(letters.data());
    bool folded = true;
    for (qsizetype i = 0; folded && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t base = c < 0x80 ? c : latin.of(c);
        folded = base != 0;
        to[i] = base;
    }
    if (folded)
        return std::move(letters).toLower();

    const QString nfd = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(nfd.size());
    const qsizetype n = nfd.size();
    for (qsizetype i = 0; i < n;) {
        const bool pair = nfd[i].isHighSurrogate() && i + 1 < n && nfd[i + 1].isLowSurrogate();
        const qsizetype len = pair ? 2 : 1;
        const char32_t scalar = pair ? QChar::surrogateToUcs4(nfd[i], nfd[i + 1]) : nfd[i].unicode();
        if (scalar == 0x0110 || scalar == 0x0111)
            out.append(QLatin1Char('d'));
        else if (QChar::category(scalar) != QChar::Mark_NonSpacing)
            out.append(nfd.constData() + i, len);
        i += len;
    }
    return std::move(out).toLower();
}

QString safeFileName(const QString& text)
{
    QString s = text;
    s.replace(reBadFileChars(), QStringLiteral("-"));
    s.replace(reWhitespace(), QStringLiteral(" "));
    s = trimBlanks(s);
    while (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

uint32_t fnv1a32(const QString& text)
{
    uint32_t h = 2166136261u;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

QString formatTime(double seconds, bool precise)
{
    // Beyond any real track, and keeps the integer conversions defined.
    constexpr double maxSeconds = 1e12;
    double v = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, maxSeconds) : 0;

    if (!precise) {
        // The 1 ms allowance keeps a hair above a whole second on that second.
        const auto n = static_cast<long long>(std::ceil(v - 0.001));
        const long long whole = n < 0 ? 0 : n;
        return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
    }

    auto m = static_cast<long long>(std::floor(v / 60));
    double s = v - 60.0 * double(m);
    // Round to tenths first and decide the minute carry and the leading zero
    // from the rounded text: 59.96 s must read 1:00,0, not 0:60,0, and 9.96 s
    // 0:10,0, not 0:010,0.
    QString sec = QString::asprintf("%.1f", s);
    if (sec.startsWith(QLatin1String("60"))) {
        ++m;
        sec = QStringLiteral("0.0");
    }
    if (sec.size() < 4)
        sec.prepend(QLatin1Char('0'));
    sec.replace(QLatin1Char('.'), QLatin1Char(','));
    return QString::number(m) + QLatin1Char(':') + sec;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
