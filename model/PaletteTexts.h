// The words of the colour palette, shared by the group menus and the effect
// pads' menu.
#pragma once

#include <QString>

#include <array>

namespace paletteTexts {

inline QString colorItem(const QString& word)
{
    return QStringLiteral("Màu ") + word;
}

struct ColorWord {
    const char* hex;
    const char* word; // UTF-8
};
// In the palette's order.
inline constexpr std::array<ColorWord, 8> colorWords{{
    {"#12a150", "xanh lá"},
    {"#f2b43a", "vàng"},
    {"#ec6aa0", "hồng"},
    {"#4ea1ff", "xanh dương"},
    {"#9b7bff", "tím"},
    {"#2cc7b0", "ngọc"},
    {"#e5484d", "đỏ"},
    {"#7d8b85", "xám"},
}};

} // namespace paletteTexts
