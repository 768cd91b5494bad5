// Text to number the way the C library's strtod reads it in the C locale,
// whatever the process's locale: the whole text must be one number.
#pragma once

#include <QString>

#include <optional>

// None for an empty text, a text starting with a blank (NUL, tab, line feed,
// vertical tab, form feed, carriage return, space) and a text with anything
// left after the number. Accepts signs, exponents, hexadecimal, inf and nan.
std::optional<double> parseDouble(const QString& text);
