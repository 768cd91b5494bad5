// A library track dragged inside the window: the drag carries the plain text
// "quorlist:track:" and the track's id, the track itself travels in
// AppModel::dragTrack, and the hand-over lasts exactly as long as the drag.
#pragma once

#include "library/Track.h"

class AppModel;
class QDropEvent;
class QPoint;
class QWidget;

// The hand-over of one drag: from construction the track is in
// AppModel::dragTrack and a drag counts as running; at destruction the drag
// has ended and the hand-over is cleared if it still names the track.
class TrackDragScope {
public:
    TrackDragScope(AppModel& m, TrackRef track);
    ~TrackDragScope();
    TrackDragScope(const TrackDragScope&) = delete;
    TrackDragScope& operator=(const TrackDragScope&) = delete;

private:
    AppModel& m_;
    TrackRef track_;
};

// Runs the drag until it ends in any way (dropped, cancelled, outside the
// window), then clears the hand-over if it still names the track.
void runTrackDrag(QWidget* source, AppModel& m, const TrackRef& track, const QPoint& hotSpot);

// Whether a drop may take AppModel::dragTrack: a drag this program started
// is running and carries text. A text dragged in from another program, or a
// track left from a drag that ended elsewhere, is refused.
bool canTakeDraggedTrack(const QDropEvent* e, const AppModel& m);
// Whether a track drag of this program is running now.
bool trackDragRunning();
