// What the track editor card shows and stores for what the operator types,
// slides or drags: plain functions of the track and the decks, tested without
// widgets; the card and the range editor only forward input to them.
#pragma once

#include "library/Track.h"

#include <QString>

#include <optional>
#include <vector>

class Player;

namespace quorla {

// One decimal, a decimal comma and a true minus sign ("−6,0").
QString decimalText(double v);
// A fade length in its field: a whole number drops its ",0" (3, 2,5, 10).
QString fadeFieldText(double seconds);
// The fade a field's text stands for, held to 0…15 s; none when the text
// (with "," read as ".") is no number, so nothing changes while it is typed.
std::optional<double> fadeFromText(const QString& text);
// The level slider moves in half decibels, halves away from zero.
double halfDb(double dB);
// "+2,5 dB", "0,0 dB", "−6,0 dB".
QString levelText(double dB);
// The loudness checkbox's label: the measured loudness and the correction
// towards −16 LUFS within −20…+6 dB, or that it is still being measured.
QString loudnessText(const std::optional<double>& lufs);
// The name stored for a typed one: blanks and tabs trimmed at both ends, an
// empty result becomes "Chưa đặt tên".
QString storedName(const QString& typed);

// The out point a range ends at: its own, or the track's end.
double outPoint(const Track& t);
// Nothing of the range, fades or level differs from the plain track (exact
// comparisons), so there is nothing to revert.
bool plainSettings(const Track& t);
// A deck holds the track (fading or not): it cannot be deleted.
bool heldByDeck(const Track& t, const std::vector<std::shared_ptr<Player>>& players);
// A deck plays the track without fading out: its file cannot be replaced.
bool playedSteadily(const Track& t, const std::vector<std::shared_ptr<Player>>& players);
// The position of the first deck that plays this track object.
std::optional<double> playheadOf(const Track& t, const std::vector<std::shared_ptr<Player>>& players);

enum class Marker { in, out };

// One step of a marker drag at x in a view w px wide: the first step picks
// the marker nearer the pointer (a tie goes to the in marker) and the drag
// keeps it wherever the pointer goes; the time snaps to 0.1 s; the in point
// stays at least 1 s before the out point and the out point 1 s after the in
// point; an out point within 0.05 s of the end means the end. Returns false,
// changing nothing, for a track whose length is not known yet: every time
// would read as 0 and wipe a range an import or an earlier edit gave it.
bool dragMarker(Track& t, double x, double w, std::optional<Marker>& drag);

} // namespace quorla
