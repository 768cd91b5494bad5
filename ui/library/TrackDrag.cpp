/*
 * Holds the state of a running track drag and answers drop targets that ask about it. The scope
 * object in runTrackDrag outlives exec, which returns when the drag has ended, so targets see the
 * track throughout.
 */
#include "ui/library/TrackDrag.h"

#include "app/AppModel.h"
#include "ui/library/LibraryTexts.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace {
int running = 0; // nested drags cannot happen, but a count cannot go wrong
} // namespace

TrackDragScope::TrackDragScope(AppModel& m, TrackRef track) : m_(m), track_(std::move(track))
{
    m_.dragTrack = track_;
    ++running;
}

TrackDragScope::~TrackDragScope()
{
    --running;
    // A different track put there during the drag is left alone.
    if (m_.dragTrack == track_)
        m_.dragTrack.reset();
}

void runTrackDrag(QWidget* source, AppModel& m, const TrackRef& track, const QPoint& hotSpot)
{
    const TrackDragScope scope(m, track);
    auto* mime = new QMimeData;
    mime->setText(libraryTexts::trackDragPrefix + QString::number(track->id));
    // The QPointer turns null if the drag is deleted during exec, for example with source, its
    // parent.
    QPointer<QDrag> drag = new QDrag(source);
    drag->setMimeData(mime);
    drag->setPixmap(source->grab());
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    if (drag)
        drag->deleteLater();
}

bool trackDragRunning()
{
    return running > 0;
}

bool canTakeDraggedTrack(const QDropEvent* e, const AppModel& m)
{
    return running > 0 && m.dragTrack && e->mimeData() && e->mimeData()->hasText();
}
