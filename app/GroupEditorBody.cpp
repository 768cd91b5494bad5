/*
 * Computes the rows of the editor's two panes and turns clicks, keys and drops into changes of the
 * group or of the selection. Selections are held as track ids, so the operations match them
 * against freshly built lists to get tracks again. Changes of the group look it up first and do
 * nothing when it no longer exists. The right pane is a filtered view of the group, so places
 * among its rows have to be translated to places in the whole list before a drop.
 */
#include "app/GroupEditorBody.h"

#include "app/AppModel.h"
#include "app/GroupEdTexts.h"
#include "library/TextUtil.h"
#include "manage/GroupOrder.h"

#include <QSet>

#include <algorithm>

QStringList groupSearchWords(const QString& text)
{
    return foldForSearch(trimBlanks(text)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Words match anywhere in the key and in any order, so typing more words only narrows the result.
bool passesWords(const Track& t, const QStringList& words)
{
    for (const QString& w : words)
        if (!t.searchKey.contains(w))
            return false;
    return true;
}

double playTime(const Track& t)
{
    // With inP 10, no outP and dur 200 this gives 190; with outP 5 it would be -5 and counts as 0.
    return std::max(0.0, t.outP.value_or(t.dur) - t.inP);
}

double playTime(const std::vector<TrackRef>& tracks)
{
    double sum = 0;
    for (const TrackRef& t : tracks)
        sum += playTime(*t);
    return sum;
}

GroupEditorBody::GroupEditorBody(AppModel& m, GroupEd& ed) : m_(m), ed_(ed)
{
}

GroupRef GroupEditorBody::group() const
{
    return m_.findGroup(ed_.key);
}

TrackList GroupEditorBody::leftList() const
{
    // Null when the source is a built-in chip; then no explicit order is passed on.
    const GroupRef source = m_.findGroup(ed_.source);
    // The chip's or group's list without the words: the library's search
    // would put its own order (prefix matches first) in place of the
    // source's, and the operator picks tracks by where they stand there.
    TrackList list =
        m_.lib->filtered(QString(), ed_.source, source ? std::optional<QList<int64_t>>(source->order) : std::nullopt);
    const QStringList words = groupSearchWords(ed_.leftFind);
    if (words.isEmpty() && !ed_.hideIn)
        return list;
    std::vector<TrackRef> kept;
    kept.reserve(list.size());
    for (const TrackRef& t : list)
        if (passesWords(*t, words) && !(ed_.hideIn && t->tags.contains(ed_.key)))
            kept.push_back(t);
    return TrackList(std::move(kept));
}

std::vector<TrackRef> GroupEditorBody::groupList() const
{
    const GroupRef g = group();
    return g ? m_.groupTracks(g) : std::vector<TrackRef>{};
}

std::vector<TrackRef> GroupEditorBody::rightRows(const std::vector<TrackRef>& groupList) const
{
    const QStringList words = groupSearchWords(ed_.rightFind);
    if (words.isEmpty())
        return groupList;
    std::vector<TrackRef> rows;
    for (const TrackRef& t : groupList)
        if (passesWords(*t, words))
            rows.push_back(t);
    return rows;
}

QHash<int64_t, int> GroupEditorBody::positions(const std::vector<TrackRef>& groupList)
{
    QHash<int64_t, int> places;
    places.reserve(qsizetype(groupList.size()));
    // Ids 7, 3, 7 give 7 place 1 and 3 place 2; the later 7 is skipped.
    for (size_t i = 0; i < groupList.size(); ++i)
        if (!places.contains(groupList[i]->id))
            places.insert(groupList[i]->id, int(i) + 1);
    return places;
}

void GroupEditorBody::addSelected(std::optional<std::vector<TrackRef>> tracks, std::optional<int> position)
{
    const GroupRef g = group();
    if (!g)
        return;
    if (!tracks) {
        tracks.emplace();
        if (!ed_.leftSel.isEmpty())
            for (const TrackRef& t : leftList())
                if (ed_.leftSel.contains(t->id))
                    tracks->push_back(t);
    }
    const int n = m_.insertIntoGroup(g, *tracks, position);
    // Three outcomes: something was added, tracks were given but none went in, or there was
    // nothing to add. Selected ids that the left pane no longer shows count as nothing to add.
    ed_.status = n >= 1    ? groupEdTexts::added(n)
        : !tracks->empty() ? groupEdTexts::allAlreadyIn
                           : groupEdTexts::pickLeftFirst;
    ed_.leftSel.clear();
    m_.refreshView(false);
}

void GroupEditorBody::removeSelected(std::optional<std::vector<TrackRef>> tracks)
{
    const GroupRef g = group();
    if (!g)
        return;
    if (!tracks) {
        tracks.emplace();
        if (!ed_.rightSel.isEmpty())
            for (const TrackRef& t : groupList())
                if (ed_.rightSel.contains(t->id))
                    tracks->push_back(t);
    }
    const int n = m_.removeTracksFromGroup(g, *tracks);
    ed_.status = n >= 1 ? groupEdTexts::removed(n) : groupEdTexts::pickRightFirst;
    ed_.rightSel.clear();
    m_.refreshView(false);
}

void GroupEditorBody::moveSelected(int step)
{
    const GroupRef g = group();
    if (!g || ed_.rightSel.isEmpty())
        return;
    // The whole list: a track the right search hides is still passed over.
    const std::vector<TrackRef> list = m_.groupTracks(g);
    // Selected ids that are no longer in the group drop out here; if none is left, the order is
    // not rewritten.
    TrackSet chosen;
    for (const TrackRef& t : list)
        if (ed_.rightSel.contains(t->id))
            chosen.insert(t);
    if (chosen.empty())
        return;
    m_.setGroupTracks(g, moveSelectedBy(list, chosen, step));
    m_.refreshView(false);
}

void GroupEditorBody::dropIntoGroup(const std::vector<TrackRef>& tracks, int index)
{
    const GroupRef g = group();
    if (!g)
        return;
    // Read before any tag changes, because index counts places in this list.
    const std::vector<TrackRef> current = m_.groupTracks(g);
    TrackSet joined;
    for (const TrackRef& t : tracks) {
        // A track already in the group is only moved: it gets no second tag and is not counted as
        // added.
        if (t->tags.contains(g->key))
            continue;
        t->tags.append(g->key);
        m_.lib->markDirty(t);
        joined.insert(t);
    }
    m_.setGroupTracks(g, insertItemsAt(current, tracks, index));
    // A pure reorder leaves the status line as it was.
    if (!joined.empty())
        ed_.status = groupEdTexts::added(int(joined.size()));
    m_.refreshView(false);
}

void GroupEditorBody::selectAll(bool right)
{
    QSet<int64_t> ids;
    // The new set replaces the old selection, so rows hidden by a search do not stay selected.
    for (const int64_t id : shownIds(right))
        ids.insert(id);
    (right ? ed_.rightSel : ed_.leftSel) = std::move(ids);
    ed_.focusRight = right;
    emit ed_.changed();
}

// Select all, Shift ranges and drags all take their ids from here, so they agree on which rows are
// shown and in what order.
std::vector<int64_t> GroupEditorBody::shownIds(bool right) const
{
    std::vector<int64_t> ids;
    if (right) {
        for (const TrackRef& t : rightRows(groupList()))
            ids.push_back(t->id);
    } else {
        const TrackList rows = leftList();
        ids.reserve(rows.size());
        for (const TrackRef& t : rows)
            ids.push_back(t->id);
    }
    return ids;
}

void GroupEditorBody::rowClick(bool right, int64_t id, bool shift, bool command)
{
    QSet<int64_t>& sel = right ? ed_.rightSel : ed_.leftSel;
    std::optional<int64_t>& anchor = right ? ed_.rightAnchor : ed_.leftAnchor;
    bool done = false;
    // If the anchor or the clicked row is not among the rows shown, done stays false and the click
    // is handled as a command or plain click.
    if (shift && anchor) {
        const std::vector<int64_t> shown = shownIds(right);
        const auto a = std::find(shown.begin(), shown.end(), *anchor);
        const auto b = std::find(shown.begin(), shown.end(), id);
        if (a != shown.end() && b != shown.end()) {
            // The range works in both directions and includes both ends: with rows 4, 8, 15, 16,
            // anchor 15 and a click on 8, it adds 8 and 15. Ids selected earlier stay.
            for (auto it = std::min(a, b); it <= std::max(a, b); ++it)
                sel.insert(*it);
            done = true;
        }
    }
    if (!done && command) {
        // remove returns false when the id was not selected, which is the case where it has to be
        // added.
        if (!sel.remove(id))
            sel.insert(id);
    } else if (!done) {
        sel = {id};
    }
    anchor = id;
    ed_.focusRight = right;
    emit ed_.changed();
}

void GroupEditorBody::rowDoubleClick(bool right, const TrackRef& track)
{
    if (right) {
        // Although only this track is removed, the call also clears the whole right selection.
        removeSelected(std::vector<TrackRef>{track});
        return;
    }
    const GroupRef g = group();
    if (!g)
        return;
    const int n = m_.insertIntoGroup(g, {track}, std::nullopt);
    ed_.status = n >= 1 ? groupEdTexts::added(n) : groupEdTexts::allAlreadyIn;
    ed_.leftSel.clear();
    m_.refreshView(false);
}

QList<int64_t> GroupEditorBody::dragRows(bool right, int64_t pressed)
{
    m_.setDragTrack(nullptr); // no redraw: nothing shows it
    const QSet<int64_t>& sel = right ? ed_.rightSel : ed_.leftSel;
    if (!sel.contains(pressed))
        return {pressed};
    QList<int64_t> ids;
    for (const int64_t id : shownIds(right))
        if (sel.contains(id))
            ids.append(id);
    return ids;
}

void GroupEditorBody::dropOnRight(GedDrag from, const QList<int64_t>& ids, int index)
{
    const std::vector<TrackRef> all = groupList();
    const std::vector<TrackRef> shown = rightRows(all);
    const QSet<int64_t> wanted(ids.begin(), ids.end());
    std::vector<TrackRef> tracks;
    // The tracks come out in group order or library order, whatever the order of ids.
    if (from == GedDrag::right) {
        for (const TrackRef& t : all)
            if (wanted.contains(t->id))
                tracks.push_back(t);
    } else {
        for (const TrackRef& t : m_.lib->tracks())
            if (wanted.contains(t->id))
                tracks.push_back(t);
    }
    auto placeOf = [&](const TrackRef& t) {
        const auto it = std::find(all.begin(), all.end(), t);
        return it == all.end() ? int(all.size()) : int(it - all.begin());
    };
    // Translates a shown row to a place in the whole group. With group A B C D and a search
    // showing A and C, row 1 gives C's place 2. Row 2, past the last row, gives 3: right after C
    // and before the hidden D. With no rows shown the drop goes to the end, 4.
    int target = int(all.size());
    if (index >= 0 && size_t(index) < shown.size())
        target = placeOf(shown[size_t(index)]);
    else if (!shown.empty() && placeOf(shown.back()) < int(all.size()))
        target = placeOf(shown.back()) + 1;
    dropIntoGroup(tracks, target);
}

void GroupEditorBody::dropOnLeft(GedDrag from, const QList<int64_t>& ids)
{
    if (from != GedDrag::right)
        return;
    const QSet<int64_t> wanted(ids.begin(), ids.end());
    std::vector<TrackRef> tracks;
    for (const TrackRef& t : groupList())
        if (wanted.contains(t->id))
            tracks.push_back(t);
    // The list is passed even when empty; leaving it out would make removeSelected fall back to
    // the selected rows.
    removeSelected(std::move(tracks));
}
