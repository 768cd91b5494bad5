/*
 * Carries out the commands of a track row and the edits of the queue, and words the box that names
 * the next track. Changes go to the player C, to the track itself or to the stored settings; a
 * bump or a view refresh then follows where the window has to show them. Questions open as dialogs
 * whose answers come back later through a guarded pointer to the model. The text methods only read
 * state, and a picked track takes precedence over the queue in them.
 */
#include "app/AppModel.h"

#include "app/ModelTexts.h"
#include "library/TextUtil.h"

#include <algorithm>

namespace {

// Counts from 0 and gives -1 for a track that is not queued; callers add 1 for the place they
// show.
int firstIndex(const std::vector<TrackRef>& queue, const TrackRef& t)
{
    const auto it = std::find(queue.begin(), queue.end(), t);
    return it == queue.end() ? -1 : int(it - queue.begin());
}

} // namespace

// Codes outside 0 to 5 do nothing.
void AppModel::rowAction(const TrackRef& track, int code)
{
    switch (code) {
    case 0:
        track->fav = !track->fav;
        lib->markDirty(track);
        refreshView(false);
        break;
    case 1:
        openEditor(track);
        break;
    case 2:
        C->enqueue(track);
        break;
    case 3:
        C->play(track, false);
        // Text in the search field or mere focus on it is enough to leave the search once the
        // track plays.
        if (!search().isEmpty() || searchFocused())
            leaveSearch();
        break;
    case 4:
        if (!C->stopTrack(track)) {
            dialogs_.setWarn(modelTexts::stopRefused);
            bump();
        }
        break;
    case 5: {
        // The answer may come after the model is gone, and after the caller's reference has ended:
        // the pointer then reads null, and the copied TrackRef still names the track.
        QPointer<AppModel> self(this);
        TrackRef t = track;
        openModal(modal::AskText{modelTexts::renameTitle, track->name,
                                 [self, t](const QString& name) {
                                     if (self)
                                         self->renameTrack(name, t);
                                     else
                                         AppModel::renameDetached(name, t);
                                 }},
                  modalWidth::askText);
        break;
    }
    default:
        break;
    }
}

// Needs no model, so it changes the track alone: nothing is marked for saving or redrawn.
// renameTrack adds both.
void AppModel::renameDetached(const QString& name, const TrackRef& track)
{
    track->setName(name);
    track->junk = false;
}

void AppModel::renameTrack(const QString& name, const TrackRef& track)
{
    renameDetached(name, track);
    lib->markDirty(track);
    refreshView(false);
}

QString AppModel::libraryStatusText() const
{
    if (lib->analysisTotal() < 1)
        return QString();
    return modelTexts::analysing(lib->analysisDone(), lib->analysisTotal());
}

QString AppModel::nextBoxTitle() const
{
    if (C->pick)
        return modelTexts::nextPicked;
    const TrackRef next = C->nextInQueue();
    if (!next)
        return modelTexts::nextPlain;
    // The place is counted from 0 and shown from 1: index 2 reads as 3, while index 0 has a
    // wording of its own.
    const int n = firstIndex(C->queue, next);
    if (C->isUpcoming())
        return n == 0 ? modelTexts::nextLoopFirst : modelTexts::nextLoopNth + QString::number(n + 1);
    return n == 0 ? modelTexts::nextFirst : modelTexts::nextNth + QString::number(n + 1);
}

QString AppModel::nextBoxHint() const
{
    // The candidate's note wins over its groups. Group names follow the order of the track's tags,
    // and a tag without a matching group is skipped.
    const TrackRef candidate = C->pick ? C->pick : C->nextInQueue();
    if (candidate) {
        if (!candidate->note.isEmpty())
            return candidate->note;
        QStringList names;
        for (const QString& key : candidate->tags) {
            for (const GroupRef& g : groups()) {
                if (g->key == key) {
                    names.append(g->name);
                    break;
                }
            }
        }
        return names.isEmpty() ? modelTexts::hintNoGroup : names.join(QStringLiteral(", "));
    }
    // With no candidate left, one track that is not missing means the queue was played through. An
    // empty queue, or one with only missing files, gets the other hint.
    const bool playable = std::any_of(C->queue.begin(), C->queue.end(), [](const TrackRef& t) { return !t->missing; });
    return playable ? modelTexts::hintPlayedThrough : modelTexts::hintEmpty;
}

QString AppModel::replayButtonText() const
{
    if (!C->lastCut)
        return modelTexts::replayNone;
    const CutInfo& cut = *C->lastCut;
    // The time counts from the track's in point: a cut at 75 with an in point of 15 shows 60
    // seconds.
    return cut.item->name + QLatin1Char(' ') + formatTime(cut.pos - cut.item->inP, false);
}

void AppModel::askClearQueue()
{
    if (C->queue.empty())
        return;
    // This count is for the question only; clearQueue counts again, as the queue may change while
    // the dialog is open.
    const int n = int(C->queue.size());
    QPointer<AppModel> self(this);
    openModal(modal::Confirm{modelTexts::clearQueueTitle(n), modelTexts::clearQueueBody, modelTexts::clearQueueOk(n),
                             [self] {
                                 if (self)
                                     self->clearQueue();
                             }},
              modalWidth::confirm);
}

void AppModel::clearQueue()
{
    if (C->queue.empty())
        return;
    // Taken before the queue is emptied, for the message afterwards.
    const int n = int(C->queue.size());
    C->setQueue({});
    dialogs_.setToast(modelTexts::queueCleared(n), ToastKind::normal);
    bump();
}

void AppModel::setAutoQueue(bool on)
{
    C->setAutoQueue(on);
    set->autoQueue = on;
    set->save();
    bump();
}

void AppModel::insertIntoQueue(const TrackRef& track, int index)
{
    // Asked before the move, since afterwards the track is queued either way. Only a newly queued
    // track gets the message, with the place read back from the queue rather than from the index
    // asked for.
    const bool wasQueued = firstIndex(C->queue, track) >= 0;
    C->moveQueueItem(track, index);
    if (!wasQueued) {
        const int place = firstIndex(C->queue, track) + 1;
        dialogs_.setToast(modelTexts::queuedAt(track->name, place), ToastKind::ok);
        bump();
    }
    bump();
}

void AppModel::setRemovePlayed(bool on)
{
    // Size and cursor are read first because switching the option can change both. With the cursor
    // at index 2 a looping queue reports 3 tracks moved; otherwise the report is the shrinkage, 10
    // down to 7 giving 3.
    const int old = int(C->queue.size());
    const int c = C->queueCursorIndex();
    C->setRemovePlayed(on);
    set->queueRemovePlayed = on;
    set->save();
    refreshView(false);
    if (on && c >= 0) {
        const QString text =
            C->loopQueue ? modelTexts::playedMoved(c + 1) : modelTexts::playedRemoved(old - int(C->queue.size()));
        dialogs_.setToast(text, ToastKind::normal);
        bump();
    }
}
