// What one effect pad and the panel's header show, from the pads alone.
#pragma once

#include "playback/FxSlot.h"

#include <QColor>
#include <QFontMetricsF>
#include <QString>

#include <vector>

namespace fxTexts {

// A file is assigned: a path that is not empty.
bool hasFile(const FxSlot& pad);
// The pad's colour name as a colour; names outside the palette are green.
QColor padColor(const FxSlot& pad);
// The part played, 0 to 1; 0 when silent or of unknown length.
double progress(const FxSlot& pad);
// The sounding pads in pad order, each with its time left, " · " between.
QString activeText(const std::vector<FxSlotRef>& pads);
// The same fitted to a width: the names give way (each cut with an ellipsis,
// the room shared evenly), never the times left.
QString fitActiveText(const std::vector<FxSlotRef>& pads, const QFontMetricsF& fm, double width);
bool anySounding(const std::vector<FxSlotRef>& pads);
QString tileHelp(const FxSlot& pad);

} // namespace fxTexts
