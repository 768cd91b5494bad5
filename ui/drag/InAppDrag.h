// Dragging tracks inside the window. Every in-app drag is a plain-text item
// whose text only marks it as ours ("quorlist:track:42"); no target reads it.
// The dragged library or queue track travels in AppModel::dragTrack, handed
// over for exactly as long as the drag runs: a drag that ends anywhere but on
// a chip or the queue (outside the window, on empty space, cancelled with Esc)
// clears it too, so a later text dragged in from another program can never
// move an old track. Chips and the queue take a drop only while a drag this
// program started is running and carries a track.
#pragma once

#include "library/Track.h"

#include <Qt>

#include <cstdint>
#include <functional>
#include <optional>

class AppModel;
class QDrag;
class QMimeData;
class QPixmap;
class QString;
class QWidget;

namespace dnd {

enum class DragSource {
    libraryRow, // the library list or grid: hands its track over
    queueRow,   // the play queue: hands its track over
    groupRow,   // the group editor: keeps its own drag, hands nothing over
};

// The marker a drag from `source` carries for the track with row id `id`.
QString dragText(DragSource source, int64_t id);

// Runs a started drag until it ends in any way, as QDrag::exec does. Tests put
// their own, which sends the drag events a real drag would while it runs.
using DragRunner = std::function<Qt::DropAction(QDrag& drag)>;
// The runner used from now on (none: QDrag::exec); the previous one comes back.
DragRunner setDragRunner(DragRunner runner);

// Starts the drag of a row that shows `image` and returns when it has ended.
// A library or queue row hands `track` over in the model for the drag's life;
// a group-editor row clears any hand-over, so chips and the queue refuse it.
Qt::DropAction startRowDrag(AppModel& m, QWidget* source, DragSource kind, const TrackRef& track, const QPixmap& image);

// Where the running drag of this program came from, when `mime` is its data.
std::optional<DragSource> ownDragSource(const QMimeData* mime);

// The validation chips and the queue share: a drag of ours is running and
// hands a track over.
bool canDropTrack(const AppModel& m, const QMimeData* mime);
// A drop on a chip or the queue: the handed-over track, which leaves the
// model; null (and nothing changed) when canDropTrack says no.
TrackRef takeDragTrack(AppModel& m, const QMimeData* mime);

} // namespace dnd
