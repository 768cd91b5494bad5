// Where the in-window menu's card goes and where its one separator falls:
// plain rules, no widgets.
#pragma once

#include "model/ModelState.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace quorla {

// The card's top-left corner for a card of size `box` asked for at `at` in a
// window of size `window`: at the point, moved left to keep 8 from the right
// edge; 4 below the point when it fits with 8 to spare, else ending 4 above
// it; never closer than 8 to the left or top edge.
QPointF menuPlacement(QSizeF box, QPointF at, QSizeF window);

// The entry the separator is drawn before: the first dangerous one, unless it
// is the first entry or there is none.
std::optional<size_t> menuSeparatorBefore(const std::vector<MenuItem>& items);

// Whether any entry has a lead mark, so the others keep its room.
bool menuHasIcons(const std::vector<MenuItem>& items);

} // namespace quorla
