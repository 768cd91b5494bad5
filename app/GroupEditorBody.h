// What the group editor does to its group and to its own state: the two
// panes' rows, adding, removing, moving and dropping tracks, and selecting
// rows by click. The window's editor and the key router both act through it;
// it holds nothing between calls (rows are recomputed from the model each
// time), so it is made where it is needed. Main thread only.
//
// Every operation that changes the group ends with the model's refreshView
// (a redraw through rev); one that changes only the editor's state emits
// GroupEd::changed.
#pragma once

#include "app/GroupEd.h"
#include "library/Group.h"
#include "library/Track.h"
#include "library/TrackList.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class AppModel;

// The pane a drag of the editor started in.
enum class GedDrag { left, right };

// The words of a search text: blanks trimmed at both ends, folded, split at
// spaces. A track passes when its search key holds every word; no words, every
// track passes.
QStringList groupSearchWords(const QString& text);
bool passesWords(const Track& t, const QStringList& words);

// Sum of the play ranges (end = outP, else dur; a range ending before its
// start counts 0), seconds.
double playTime(const std::vector<TrackRef>& tracks);
double playTime(const Track& t);

class GroupEditorBody {
public:
    GroupEditorBody(AppModel& m, GroupEd& ed);

    // The edited group, looked up now; null when it was deleted.
    GroupRef group() const;

    // ---- rows (each recomputed from the model)
    TrackList leftList() const;
    std::vector<TrackRef> groupList() const;
    std::vector<TrackRef> rightRows(const std::vector<TrackRef>& groupList) const;
    // Each id's 1-based place in the group list; a repeated id keeps its
    // first place.
    static QHash<int64_t, int> positions(const std::vector<TrackRef>& groupList);

    // ---- changes of the group
    // Without tracks: the selected left rows in row order. Without a
    // position: at the end.
    void addSelected(std::optional<std::vector<TrackRef>> tracks = std::nullopt,
                     std::optional<int> position = std::nullopt);
    // Without tracks: the selected tracks of the whole group list, also those
    // a search hides.
    void removeSelected(std::optional<std::vector<TrackRef>> tracks = std::nullopt);
    void moveSelected(int step);
    // index counts places of the group list before the move.
    void dropIntoGroup(const std::vector<TrackRef>& tracks, int index);

    // ---- selection
    void selectAll(bool right);
    // Shift extends from the anchor over the rows shown, command toggles, else
    // the row alone; the clicked row becomes the anchor and its pane the
    // target of Ctrl+A.
    void rowClick(bool right, int64_t id, bool shift, bool command);
    void rowDoubleClick(bool right, const TrackRef& track);

    // ---- drags
    // The ids a drag from the pressed row carries: the selected rows the pane
    // shows, in row order, when the pressed row is selected, else that row
    // alone. Takes the library's dragged track away so that chips and the
    // queue refuse the drag.
    QList<int64_t> dragRows(bool right, int64_t pressed);
    // index: among the right rows shown.
    void dropOnRight(GedDrag from, const QList<int64_t>& ids, int index);
    void dropOnLeft(GedDrag from, const QList<int64_t>& ids);

private:
    std::vector<int64_t> shownIds(bool right) const;

    AppModel& m_;
    GroupEd& ed_;
};
