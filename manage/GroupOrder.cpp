/*
 * Plain list algorithms behind a group's order, each returning a new list and leaving the caller's
 * own untouched. Hash sets answer the membership questions. Groups feeds them tracks or ids and
 * stores what comes back.
 */
#include "manage/GroupOrder.h"

#include <algorithm>
#include <utility>

QList<int64_t> mergeGroupOrder(const std::vector<TrackRef>& tracks, const QList<int64_t>& oldOrder,
                               const QSet<int64_t>& libraryIds)
{
    QList<int64_t> out;
    out.reserve(qsizetype(tracks.size()));
    QSet<int64_t> seen;
    seen.reserve(qsizetype(tracks.size()));
    for (const TrackRef& t : tracks) {
        out.append(t->id);
        seen.insert(t->id);
    }
    // Only ids outside the library are put back, at their old index or the end if that is nearer.
    // Old order 1 9 2, new tracks 2 1, with 9 outside the library: 9 had index 1, giving 2 9 1.
    for (qsizetype i = 0; i < oldOrder.size(); ++i) {
        const int64_t id = oldOrder[i];
        if (libraryIds.contains(id) || seen.contains(id))
            continue;
        seen.insert(id);
        out.insert(std::min(i, out.size()), id);
    }
    return out;
}

QList<int64_t> idsInSet(const QList<int64_t>& ids, const QSet<int64_t>& set)
{
    QList<int64_t> out;
    QSet<int64_t> seen;
    for (int64_t id : ids) {
        if (set.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

std::vector<TrackRef> insertItemsAt(const std::vector<TrackRef>& list, const std::vector<TrackRef>& items,
                                    std::optional<int> position)
{
    std::vector<TrackRef> moving;
    TrackSet movingSet;
    for (const TrackRef& t : items)
        if (movingSet.insert(t).second)
            moving.push_back(t);
    std::vector<TrackRef> rest;
    rest.reserve(list.size());
    for (const TrackRef& t : list)
        if (!movingSet.count(t))
            rest.push_back(t);
    size_t at = rest.size();
    // The position is converted to one in rest by counting the staying items before it. For A B C
    // D, moving B to 3 leaves A and C before it, so B goes in at 2: A C B D.
    if (position) {
        const size_t end = size_t(std::clamp(*position, 0, int(list.size())));
        at = size_t(std::count_if(list.begin(), list.begin() + std::ptrdiff_t(end),
                                  [&](const TrackRef& t) { return !movingSet.count(t); }));
    }
    rest.insert(rest.begin() + std::ptrdiff_t(at), moving.begin(), moving.end());
    return rest;
}

std::vector<TrackRef> moveSelectedBy(std::vector<TrackRef> list, const TrackSet& selection, int step)
{
    const size_t n = list.size();
    // Also keeps n - 1 from wrapping for an empty list.
    if (n < 2)
        return list;
    if (step >= 0) {
        // Starts at the end moved towards, so each item moves once. With a and b selected, a b c
        // becomes a c b, then c a b.
        for (size_t i = n - 1; i-- > 0;)
            if (selection.count(list[i]) && !selection.count(list[i + 1]))
                std::swap(list[i], list[i + 1]);
    } else {
        for (size_t i = 1; i < n; ++i)
            if (selection.count(list[i]) && !selection.count(list[i - 1]))
                std::swap(list[i], list[i - 1]);
    }
    return list;
}
