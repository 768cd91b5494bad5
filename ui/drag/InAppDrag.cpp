/*
 * Runs one row drag at a time and tells drop targets whether the data they see belongs to it.
 * startRowDrag puts the track in the model and the kind and text in a static record, blocks until
 * the drag ends, then clears both. Targets call canDropTrack and takeDragTrack from inside that
 * blocking call, so record and track must be set before it starts.
 */
#include "ui/drag/InAppDrag.h"

#include "app/AppModel.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace dnd {

namespace {

DragRunner& runnerSlot()
{
    static DragRunner runner;
    return runner;
}

// The drag this program runs now; one at a time, main thread only.
struct Running {
    bool on = false;
    DragSource source = DragSource::libraryRow;
    QString text;
};

Running& running()
{
    static Running r;
    return r;
}

} // namespace

QString dragText(DragSource source, int64_t id)
{
    const char* prefix = source == DragSource::libraryRow ? "quorlist:track:"
        : source == DragSource::queueRow                  ? "quorlist:queue:"
                                                          : "quorlist:group:";
    return QString::fromLatin1(prefix) + QString::number(id);
}

DragRunner setDragRunner(DragRunner runner)
{
    // A moved-from std::function has an unspecified value, so the slot is assigned again at once.
    DragRunner old = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return old;
}

Qt::DropAction startRowDrag(AppModel& m, QWidget* source, DragSource kind, const TrackRef& track, const QPixmap& image)
{
    // Events are handled while the drag blocks, so the model may be destroyed before the call
    // returns; the guarded pointer then reads null.
    QPointer<AppModel> model(&m);
    m.setDragTrack(kind == DragSource::groupRow ? nullptr : track);
    // Without a track the id is 0, as in "quorlist:group:0".
    const QString text = dragText(kind, track ? track->id : 0);

    auto* drag = new QDrag(source);
    // The source row may go while the drag runs (the queue moved on), and
    // the drag with it.
    QPointer<QDrag> alive(drag);
    auto* mime = new QMimeData;
    mime->setText(text);
    drag->setMimeData(mime);
    if (!image.isNull())
        drag->setPixmap(image);

    running() = Running{true, kind, text};
    const Qt::DropAction result =
        runnerSlot() ? runnerSlot()(*drag) : drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    running() = Running{};
    // However the drag ended, nothing is handed over any more.
    if (model)
        model->setDragTrack(nullptr);
    if (alive)
        alive->deleteLater();
    return result;
}

std::optional<DragSource> ownDragSource(const QMimeData* mime)
{
    const Running& r = running();
    // With "quorlist:track:42" on record, "quorlist:queue:42" is refused even though the id is the
    // same.
    if (!r.on || !mime || !mime->hasText() || mime->text() != r.text)
        return std::nullopt;
    return r.source;
}

bool canDropTrack(const AppModel& m, const QMimeData* mime)
{
    return m.dragTrack && ownDragSource(mime).has_value();
}

TrackRef takeDragTrack(AppModel& m, const QMimeData* mime)
{
    if (!canDropTrack(m, mime))
        return nullptr;
    return m.takeDragTrack();
}

} // namespace dnd
