// What the play-queue panel shows, worked out from the player without any
// widget: the header's count, each row's state and help, and the geometry of
// rows, their buttons and the insertion line. Rows all have one height, so a
// row's place is arithmetic and a queue of 10,000 costs what one of 10 does.
#pragma once

#include "library/Group.h"
#include "library/Track.h"

#include <QRectF>
#include <QString>

#include <vector>

class PlayerController;

namespace queueview {

// Seconds a track plays: from its start to its out point, or its end.
double playLength(const Track& t);
// "n bài · mm:ss" over every entry, played ones too; "trống" when empty.
QString countText(const std::vector<TrackRef>& queue);

struct RowState {
    bool isHead = false;  // what GO plays next, when no NEXT pick is set
    bool played = false;  // played already in this pass through the queue
    bool playing = false; // a deck that is not fading plays it
};
// One entry per queue position.
std::vector<RowState> rowStates(const PlayerController& c);

// The help over a row's name: the missing file, else its groups' names, with
// the played note in front.
QString nameHelp(const Track& t, bool played, const std::vector<GroupRef>& groups);

// ---- geometry, in the list's content coordinates (origin at its top left)
inline constexpr double kRowHeight = 34;
inline constexpr double kRowGap = 2;
inline constexpr double kListTop = 2;  // above the first row
inline constexpr double kListSide = 4; // left and right of the rows

double rowTop(int k);
// The content height of `count` rows, the padding under the last included.
double listHeight(int count);
QRectF rowRect(int k, double width);
// The first row whose vertical middle lies below y; `count` when none does.
int queueDropIndex(int count, double y);
// The y of the insertion line before row `index`: that row's top, the last
// row's bottom past the end, 2 over an empty list.
double insertionLineY(int index, int count);
// The line itself: 3 high, 8 in from each side, centred on that y.
QRectF insertionLineRect(int index, int count, double width);

enum class RowButton { none, playOrStop, up, down, remove };

struct RowParts {
    QRectF number, name, length, playOrStop, up, down, remove;
};
// The parts of the row in `row`, given the width its play-length text needs.
RowParts rowParts(const QRectF& row, double lengthWidth);
RowButton buttonAt(const RowParts& parts, const QPointF& p);

} // namespace queueview
