/*
 * Turns queue and track data into plain values a widget can paint or hit-test, and keeps no state
 * between calls. Text and row flags are read from the tracks, groups and player passed in.
 * Geometry starts at rowTop, which places row k; the list height, row rectangle and insertion line
 * build on it, and queueDropIndex inverts it. For a click, rowRect feeds rowParts and the result
 * goes to buttonAt, so painting and hit-testing agree when both use the same length width.
 */
#include "ui/queue/QueueRows.h"

#include "library/TextUtil.h"
#include "playback/PlayerController.h"
#include "ui/queue/QueueTexts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace queueview {

double playLength(const Track& t)
{
    // With inP 10, an out point of 70 and a duration of 200, the result is 60. An out point before
    // the start gives 0, not a negative length.
    const double end = t.outP ? *t.outP : t.dur;
    return std::max(0.0, end - t.inP);
}

QString countText(const std::vector<TrackRef>& queue)
{
    if (queue.empty())
        return queueTexts::empty;
    double total = 0;
    for (const TrackRef& t : queue)
        total += playLength(*t);
    return queueTexts::count(int(queue.size()), formatTime(total, false));
}

std::vector<RowState> rowStates(const PlayerController& c)
{
    // A NEXT pick, even a queued one, leaves the queue without a head.
    const TrackRef head = c.pick ? nullptr : c.nextInQueue();
    const int cursor = c.queueCursorIndex();
    std::vector<const Track*> sounding;
    for (const PlayerRef& d : c.players)
        if (!d->isFading())
            sounding.push_back(d->item.get());

    std::vector<RowState> rows(c.queue.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        const Track* t = c.queue[k].get();
        RowState& r = rows[k];
        // Tracks are matched by address, so a track queued twice gets the same isHead and playing
        // flags on both rows.
        r.isHead = head && head.get() == t;
        r.playing = std::find(sounding.begin(), sounding.end(), t) != sounding.end();
        // Head and playing take precedence over played, and a negative cursor marks no row as
        // played.
        r.played = int(k) <= cursor && !r.isHead && !r.playing;
    }
    return rows;
}

QString nameHelp(const Track& t, bool played, const std::vector<GroupRef>& groups)
{
    // A missing file is reported ahead of everything else, so its help never carries the played
    // note.
    if (t.missing)
        return queueTexts::missingPrefix + t.fileName;
    QStringList names;
    for (const QString& key : t.tags.list()) {
        // A tag whose key matches no group is skipped; the names keep the order of the track's
        // tags.
        const auto g = std::find_if(groups.begin(), groups.end(), [&](const GroupRef& g) { return g->key == key; });
        if (g != groups.end())
            names.append((*g)->name);
    }
    const QString list = names.isEmpty() ? queueTexts::noGroup : names.join(QStringLiteral(", "));
    return played ? queueTexts::playedPrefix + list : list;
}

double rowTop(int k)
{
    return kListTop + k * (kRowHeight + kRowGap);
}

double listHeight(int count)
{
    // Three rows give 74 + 34 + 2 = 110; an empty list still has its two paddings, 4.
    return count <= 0 ? 2 * kListTop : rowTop(count - 1) + kRowHeight + kListTop;
}

QRectF rowRect(int k, double width)
{
    return QRectF(kListSide, rowTop(k), std::max(0.0, width - 2 * kListSide), kRowHeight);
}

int queueDropIndex(int count, double y)
{
    // Row i's middle is rowTop(i) + 17: the first i with that above y.
    const double firstMiddle = kListTop + kRowHeight / 2;
    // For y = 60, (60 - 19) / 36 floors to 1, so the index is 2: row 1's middle is at 55 and row
    // 2's at 91. Clamping comes before the cast, so a far-off y cannot overflow the int.
    const double i = std::floor((y - firstMiddle) / (kRowHeight + kRowGap)) + 1;
    return int(std::clamp(i, 0.0, double(std::max(count, 0))));
}

double insertionLineY(int index, int count)
{
    if (index < count)
        return rowTop(std::max(index, 0));
    if (count > 0)
        return rowTop(count - 1) + kRowHeight;
    return 2;
}

QRectF insertionLineRect(int index, int count, double width)
{
    const double y = std::max(0.0, insertionLineY(index, count) - 1.5);
    return QRectF(8, y, std::max(0.0, width - 16), 3);
}

RowParts rowParts(const QRectF& row, double lengthWidth)
{
    RowParts p;
    const double left = row.left() + 4;
    const double right = row.right() - 4;
    const double midY = row.center().y();
    auto button = [&](double x, double w) { return QRectF(x, midY - 15, w, 30); };
    // From the right: "x" (26) after an 8 gap, "chev-down" and "chev-up"
    // (26 each, 2 apart), then the play or stop button (30).
    p.remove = button(right - 26, 26);
    // The gap before "x" comes to 10: the 8 plus the usual 2.
    p.down = button(p.remove.left() - 8 - 2 - 26, 26);
    p.up = button(p.down.left() - 2 - 26, 26);
    p.playOrStop = button(p.up.left() - 2 - 30, 30);
    const double buttonsLeft = p.playOrStop.left() - 6;
    p.length = QRectF(buttonsLeft - lengthWidth, row.top(), lengthWidth, row.height());
    p.number = QRectF(left, row.top(), 20, row.height());
    const double nameLeft = p.number.right() + 6;
    // The name takes what is left, down to 0. In a 300 wide list with a length width of 40, it
    // runs from 34 to 118.
    p.name = QRectF(nameLeft, row.top(), std::max(0.0, p.length.left() - 6 - nameLeft), row.height());
    return p;
}

RowButton buttonAt(const RowParts& parts, const QPointF& p)
{
    // The order of these tests does not matter, since rowParts leaves gaps between the buttons.
    if (parts.playOrStop.contains(p))
        return RowButton::playOrStop;
    if (parts.up.contains(p))
        return RowButton::up;
    if (parts.down.contains(p))
        return RowButton::down;
    if (parts.remove.contains(p))
        return RowButton::remove;
    return RowButton::none;
}

} // namespace queueview
