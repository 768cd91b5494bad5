// Text functions many parts share: display titles from file names, the
// accent-free search key, safe file names, time texts, hex digits and the small
// hash for made-up titles. Pure; callable from any thread.
#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstdint>

// The shared expressions. Each is compiled once on first use (thread-safe) and
// is read-only afterwards. They keep the meaning of the ICU patterns the
// library's titles were designed with; see TextUtil.cpp for how \s, \w, \b and
// $ are spelled out so PCRE2 matches exactly what ICU would.
const QRegularExpression& reRecorderName();
const QRegularExpression& reDigitName();
const QRegularExpression& reHexName();
const QRegularExpression& reSiteMark();
const QRegularExpression& reBracketTag();
const QRegularExpression& reVideoTag();
const QRegularExpression& reUnderscores();
const QRegularExpression& reTrailingDash();
const QRegularExpression& reLeadingDash();
const QRegularExpression& reMultiSpace();
const QRegularExpression& reLeadingNumber();
const QRegularExpression& reRemixSuffix();
const QRegularExpression& reBadFileChars();
const QRegularExpression& reWhitespace();

struct CleanTitle {
    QString title;
    bool unnamed = false; // the name was machine-made and the title is made up
};

// Display title from a file name or path (with its extension).
CleanTitle cleanTitle(const QString& fileName);

// A title or name as the operator sees it: no control characters (C0, DEL,
// C1). A tab or line break between words leaves one blank; every other
// control goes without a trace; all else stays as it is.
QString withoutControls(const QString& text);

// Search key: canonical decomposition, every non-spacing mark dropped, Đ/đ as
// d, each scalar lower-cased on its own; not recomposed.
QString foldForSearch(const QString& text);

// A text usable as a file name; may be empty, callers supply a fallback.
QString safeFileName(const QString& text);

// FNV-1a over the UTF-16 code units.
uint32_t fnv1a32(const QString& text);

// "mm:ss", or with precise "m:ss,t" (tenths, decimal comma).
QString formatTime(double seconds, bool precise);

// Trims blanks and tabs (not line breaks) at both ends.
QString trimBlanks(const QString& text);

// The value of one hex digit of either case, or -1 for any other character.
int hexValue(QChar c);
