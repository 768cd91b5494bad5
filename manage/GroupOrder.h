// The list functions that keep a group's order: merging an edited list back
// into a stored order, reducing an order to the current members, placing a
// run of items at a position and moving a selection one step. Sorting
// members by a stored order (groupOrderSorted) lives with the library, whose
// group chip view needs it. Tracks compare by identity, ids by value; no
// state, any thread.
#pragma once

#include "library/MusicLibrary.h"
#include "library/Track.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <optional>
#include <vector>

// The ids of tracks in their new order, then every id of the old order that
// is not in the library now, near its old place: tracks held by an undoable
// delete find their places again. Library ids the new list leaves out drop.
QList<int64_t> mergeGroupOrder(const std::vector<TrackRef>& tracks, const QList<int64_t>& oldOrder,
                               const QSet<int64_t>& libraryIds);

// The ids that are in the set, in list order, each at its first occurrence.
QList<int64_t> idsInSet(const QList<int64_t>& ids, const QSet<int64_t>& set);

// The items (each once) taken out of the list and put back as one run.
// position counts places in the list as it was before the items were taken
// out (so a drop between two shown rows lands there from above or below),
// clamped to the list; none means the end.
std::vector<TrackRef> insertItemsAt(const std::vector<TrackRef>& list, const std::vector<TrackRef>& items,
                                    std::optional<int> position);

// Every selected element one place towards the end (step >= 0) or the start
// (step < 0); a selected run moves together and stays put at the end it
// moves towards.
std::vector<TrackRef> moveSelectedBy(std::vector<TrackRef> list, const TrackSet& selection, int step);
