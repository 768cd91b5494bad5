/*
 * Parses a whole string as a double in the C locale, so the decimal point is a dot whatever locale
 * the process runs in.
 */
#include "library/ParseDouble.h"

#include <QByteArray>

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t cLocale()
{
    // Made once, on the first call, and kept for the life of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

bool isBlank(QChar c)
{
    switch (c.unicode()) {
    case 0:
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<double> parseDouble(const QString& text)
{
    // strtod_l skips leading blanks, so " 1" would otherwise pass the end check below.
    if (text.isEmpty() || isBlank(text.front()))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // A NUL inside would end the C string early and hide what follows it.
    if (bytes.contains('\0'))
        return std::nullopt;
    char* end = nullptr;
    const double v = strtod_l(bytes.constData(), &end, cLocale());
    // "1.5x" stops at the x, one byte short, and is refused; "1e999" is read to its end and comes
    // back as infinity.
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return v;
}
