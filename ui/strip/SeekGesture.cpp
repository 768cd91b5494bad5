#include "ui/strip/SeekGesture.h"

#include <algorithm>
#include <cmath>

namespace quorla {

double timeAtPoint(const Player& deck, double x, double w)
{
    const double T = deck.item && deck.item->dur > 0 ? deck.item->dur : deck.outP;
    const double t = x / std::max(w, 1.0) * T;
    // Raised to the in point first, then lowered to the out point: a range
    // not yet known (out not above in) gives the out point.
    return std::min(std::max(t, deck.inP), deck.outP);
}

bool Scrub::follow(double x)
{
    if (std::abs(x - x0) > kSeekClickSlop)
        moved = true;
    return moved;
}

DragEnd dragEnd(const Scrub& scrub, double y, double h, const std::vector<PlayerRef>& players, double nowMs,
                double hintAtMs)
{
    if (!scrub.moved)
        return nowMs - hintAtMs > kSeekHintGapMs ? DragEnd::hint : DragEnd::nothing;
    const bool nearStrip = y >= -kSeekReleaseSlop && y <= h + kSeekReleaseSlop;
    const bool stillSteady =
        std::find(players.begin(), players.end(), scrub.deck) != players.end() && scrub.deck->fade == FadeReason::none;
    return nearStrip && stillSteady ? DragEnd::seek : DragEnd::cancel;
}

} // namespace quorla
