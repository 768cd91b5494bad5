// The waveform seek strip's gesture rules, apart from the widget: where a
// pointer x lands in a deck's file, when a press has become a drag, and what
// the end of a drag does. A stray click must never move the music.
#pragma once

#include "playback/Player.h"

#include <optional>
#include <vector>

namespace quorla {

// A click may wander this far (px) and stay a click.
inline constexpr double kSeekClickSlop = 4;
// A drag released further than this (px) above or below the strip is cancelled.
inline constexpr double kSeekReleaseSlop = 30;
// The click hint shows at most once in this long (ms of the controller's clock).
inline constexpr double kSeekHintGapMs = 8000;

// Seconds of the deck's file under x in a strip w px wide: the full width is
// the track's duration (its out point when the duration is unknown), held to
// the play range.
double timeAtPoint(const Player& deck, double x, double w);

// One drag on the strip, from its first movement to its release.
struct Scrub {
    PlayerRef deck; // the steady deck when the drag began
    double x0 = 0;  // px
    bool moved = false;

    // Follows the pointer; true once it has gone more than the click slop
    // sideways, and from then on for the rest of the drag.
    bool follow(double x);
};

enum class DragEnd {
    seek,    // to the time under the release
    cancel,  // "Đã hủy tua"
    hint,    // a click: remind how to seek
    nothing, // a click within the hint's quiet time
};

// What a release at height y of a strip h px high does. players: the decks
// now; a deck that ended, was replaced or started fading meanwhile cancels.
DragEnd dragEnd(const Scrub& scrub, double y, double h, const std::vector<PlayerRef>& players, double nowMs,
                double hintAtMs);

} // namespace quorla
