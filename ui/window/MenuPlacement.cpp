/*
 * Pure rules for a context menu, with no state kept: menuPlacement works on sizes and points
 * alone, the other two scan the entries.
 */
#include "ui/window/MenuPlacement.h"

#include <algorithm>

namespace quorla {

QPointF menuPlacement(QSizeF box, QPointF at, QSizeF window)
{
    const double x = std::min(at.x(), window.width() - box.width() - 8);
    // In a window 200 high, a box of 100 asked for at 92 opens below, at 96; at 93 it would open
    // at −11, which becomes 8.
    const double y = at.y() + box.height() + 8 <= window.height() ? at.y() + 4 : at.y() - box.height() - 4;
    return {std::max(x, 8.0), std::max(y, 8.0)};
}

std::optional<size_t> menuSeparatorBefore(const std::vector<MenuItem>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].danger)
            return i >= 1 ? std::optional<size_t>(i) : std::nullopt;
    return std::nullopt;
}

bool menuHasIcons(const std::vector<MenuItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const MenuItem& it) { return it.icon.has_value(); });
}

} // namespace quorla
