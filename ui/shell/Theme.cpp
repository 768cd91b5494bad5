/*
 * Turns two tables of hex colour texts into finished Theme values. build walks one list of member
 * pointers and stores text i of a table in field i, parsed by colorFromHex, which trims the text
 * and leaves the digits to scanHex. dark and light build their palette on the first call and
 * return a reference to that same object afterwards, while named picks one of them by string.
 * Tables and list are tied by position alone, so their order must be kept together.
 */
#include "ui/shell/Theme.h"

#include "library/TextUtil.h"

#include <array>
#include <cstdint>
#include <limits>

namespace quorla {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Reads like a text scanner's hex reader: skips leading white space and line
// breaks, takes an optional "0x", then digits up to the first non-digit. No
// digit gives 0; too many saturate at the largest value.
uint64_t scanHex(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    // The prefix is skipped only when a hex digit follows it. Otherwise reading starts at the "0"
    // and stops at the "x", which gives 0.
    if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') && i + 2 < s.size()
        && hexValue(s[i + 2]) >= 0)
        i += 2;
    uint64_t n = 0;
    bool overflow = false;
    for (; i < s.size(); ++i) {
        const int d = hexValue(s[i]);
        if (d < 0)
            break;
        // A value above max >> 4 has bits in its top four, which the shift would push out. The
        // flag stays set because n goes on wrapping and may look small again. Sixteen digits
        // always fit, and leading zeros never overflow.
        if (n > (std::numeric_limits<uint64_t>::max() >> 4))
            overflow = true;
        n = (n << 4) | uint64_t(d);
    }
    return overflow ? std::numeric_limits<uint64_t>::max() : n;
}

using Field = QColor Theme::*;

// Field order of the palette tables below.
constexpr std::array<Field, 70> kFields{
    &Theme::bg,          &Theme::panel,        &Theme::panel2,     &Theme::line,          &Theme::line2,
    &Theme::btnLine,     &Theme::ink,          &Theme::ink2,       &Theme::muted,         &Theme::green,
    &Theme::green2,      &Theme::greenTint,    &Theme::greenRow,   &Theme::amber,         &Theme::amberTint,
    &Theme::red,         &Theme::redTint,      &Theme::blue,       &Theme::blueTint,      &Theme::violet,
    &Theme::bar,         &Theme::nowBg,        &Theme::nextBg,     &Theme::inputBg,       &Theme::hoverBg,
    &Theme::hover,       &Theme::fadeBg,       &Theme::meterBg,    &Theme::meterPeak,     &Theme::selBorder,
    &Theme::selBg,       &Theme::starOff,      &Theme::fxKeyBg,    &Theme::fxKeyInk,      &Theme::menuBg,
    &Theme::menuHover,   &Theme::helpBg,       &Theme::toastBg,    &Theme::toastOkBg,     &Theme::toastOkInk,
    &Theme::toastWarnBg, &Theme::toastWarnInk, &Theme::btnSmall,   &Theme::amberText,     &Theme::blueText,
    &Theme::violetText,  &Theme::redText,      &Theme::greenText,  &Theme::dimBg,         &Theme::goTop,
    &Theme::goBottom,    &Theme::waveBg,       &Theme::waveOut,    &Theme::wavePlayed,    &Theme::waveDim,
    &Theme::waveRest,    &Theme::waveFade,     &Theme::waveHandle, &Theme::waveHandleInk, &Theme::waveHead,
    &Theme::greenEdge,   &Theme::inkOnAmber,   &Theme::inkOnBlue,  &Theme::alertFill,     &Theme::alertInk,
    &Theme::outputGlow,  &Theme::dropFill,     &Theme::dropLine,   &Theme::nowTop,        &Theme::nowBottom,
};

// Entry i belongs to kFields[i], so a new colour goes in at the same place in the list and both
// tables, with the three sizes raised together. Too few texts still compile and leave null
// pointers at the end. Eight-digit entries are translucent: "#2912a150" for greenTint has alpha
// 0x29, 41 of 255, about 16 percent.
constexpr std::array<const char*, 70> kDark{
    "#0b0e0d",   "#121715", "#18201c",   "#24302b",   "#33433c", "#587266",   "#e8efeb", "#b4c3bc",   "#7f9189",
    "#12a150",   "#35d07f", "#2912a150", "#9912a150", "#f2b43a", "#26f2b43a", "#e5484d", "#2ee5484d", "#4ea1ff",
    "#294ea1ff", "#9b7bff", "#070a09",   "#0e1311",   "#0f1412", "#0d1210",   "#161d1a", "#86a295",   "#1e2a24",
    "#1b2420",   "#ffffff", "#dfe8e3",   "#0dffffff", "#56695f", "#0b0f0d",   "#ffffff", "#1a2320",   "#26322d",
    "#141b18",   "#1f2a25", "#0f3a22",   "#d9f7e6",   "#3a2c0c", "#ffe3a6",   "#b7c6bf", "#f2b43a",   "#9cc3ff",
    "#d3c6ff",   "#ffd6d7", "#35d07f",   "#99000000", "#17b85d", "#0d8a43",   "#0d1210", "#25302b",   "#35d07f",
    "#8a7440",   "#5d786c", "#f2f2b43a", "#35d07f",   "#062312", "#ffffff",   "#2fdc7a", "#1b1407",   "#06182e",
    "#f23c080a", "#ffd6d7", "#35d07f",   "#db073c22", "#35d07f", "#0f1513",   "#0c100e",
};

// Same order as kDark. The eight entries from "#2fdc7a" to the last "#35d07f" repeat the dark
// table and nothing checks that, so a change to one of them belongs in both. The closing pair is
// equal here, which makes the now-playing strip a flat fill in light.
constexpr std::array<const char*, 70> kLight{
    "#dce3df",   "#ffffff", "#edf1ee",   "#b8c6be",   "#83968b", "#5f7468",   "#0a110d", "#26322c",   "#4b5951",
    "#0a8240",   "#12a150", "#2412a150", "#9912a150", "#f2b43a", "#3df2b43a", "#d92d32", "#1ad92d32", "#4ea1ff",
    "#294ea1ff", "#7a55e6", "#f7f9f8",   "#fbfcfb",   "#f4f7f5", "#ffffff",   "#eef3f0", "#2f443a",   "#e3f3ea",
    "#d0dad4",   "#101a15", "#101a15",   "#0d101a15", "#627469", "#ffffff",   "#101a15", "#ffffff",   "#eef3f0",
    "#ffffff",   "#e6ece8", "#d6f3e2",   "#07502c",   "#fdeccb", "#6b4700",   "#2c3832", "#8f5a00",   "#0b5cad",
    "#5b3cc4",   "#b3261e", "#0a7338",   "#66000000", "#0e8f46", "#0a7a3b",   "#f0f4f1", "#c6d1cb",   "#0b8a43",
    "#b98a2e",   "#9aaea3", "#b87a00",   "#0b8a43",   "#ffffff", "#101a15",   "#2fdc7a", "#1b1407",   "#06182e",
    "#f23c080a", "#ffd6d7", "#35d07f",   "#db073c22", "#35d07f", "#fbfcfb",   "#fbfcfb",
};

// The name given here is more than a label: Theme's equality compares it alone, and named must
// recognise it to find the palette again.
Theme build(const std::array<const char*, 70>& texts, const char* name, QFont::Weight body)
{
    Theme t;
    for (size_t i = 0; i < kFields.size(); ++i)
        t.*kFields[i] = colorFromHex(QString::fromLatin1(texts[i]));
    t.name = QString::fromLatin1(name);
    t.body = body;
    return t;
}

} // namespace

QColor colorFromHex(const QString& text)
{
    // Blanks go first so that a "#" behind them is still found at the start. Only one "#" is
    // dropped: in "##112233" the second stops scanHex at once and the colour is black.
    qsizetype from = 0, to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    QStringView s = QStringView(text).mid(from, to - from);
    if (s.startsWith(u'#'))
        s = s.mid(1);
    const uint64_t n = scanHex(s);
    // The alpha byte counts only when eight characters remain: "2912a150" gives alpha 41, red 18,
    // green 161, blue 80. Shorter text is not stretched as in CSS: "fff" is the number 0x000fff,
    // so red 0, green 15, blue 255, opaque.
    const int alpha = s.size() == 8 ? int((n >> 24) & 0xFF) : 255;
    return QColor(int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF), alpha);
}

const Theme& Theme::dark()
{
    static const Theme t = build(kDark, "dark", QFont::Normal);
    return t;
}

const Theme& Theme::light()
{
    static const Theme t = build(kLight, "light", QFont::Medium);
    return t;
}

const Theme& Theme::named(const QString& name)
{
    // The match is exact and case-sensitive, so "Light" or an empty string gives dark.
    return name == QLatin1String("light") ? light() : dark();
}

QColor Theme::white()
{
    return QColor(255, 255, 255);
}

QLinearGradient Theme::nowStripBackground() const
{
    // With ObjectMode the points 0 and 1 are fractions of the painted shape's box, so one gradient
    // fits a strip of any height.
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, nowTop);
    g.setColorAt(1, nowBottom);
    return g;
}

} // namespace quorla
