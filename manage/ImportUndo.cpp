// The undo record of the last playlist import, and what takes it back.
#include "manage/PlUndo.h"

#include "manage/PackageIoTexts.h"
#include "manage/PlaylistImport.h"

#include <algorithm>

// The snapshot keeps the track itself along with the values, so restore() writes back to the same
// track without looking it up.
ParamSnap ParamSnap::of(const TrackRef& track)
{
    ParamSnap s;
    s.t = track;
    s.inP = track->inP;
    s.outP = track->outP;
    s.fi = track->fadeIn;
    s.fo = track->fadeOut;
    s.vol = track->vol;
    s.warn = track->warn;
    s.loud = track->loud;
    s.note = track->note;
    s.edited = track->edited;
    s.autoTrim = track->autoTrim;
    return s;
}

// Writes only the track's fields; marking it dirty and telling the player are left to the caller,
// as revertImport() does. A field added to of() has to be added here too, or the undo leaves it
// changed.
void ParamSnap::restore() const
{
    t->inP = inP;
    t->outP = outP;
    t->fadeIn = fi;
    t->fadeOut = fo;
    t->vol = vol;
    t->warn = warn;
    t->loud = loud;
    t->note = note;
    t->edited = edited;
    t->autoTrim = autoTrim;
}

void PlaylistImport::revertImport()
{
    if (!plUndo_)
        return;
    // Moving the record out empties plUndo_, so a second call returns at the check above, while u
    // keeps the record alive to the end.
    const std::shared_ptr<PlUndo> u = std::move(plUndo_);

    C->setQueue(u->queue);

    // A track two items changed has two snapshots: going back from the last,
    // the earliest (its settings before the import) is the one that stays.
    for (auto s = u->params.rbegin(); s != u->params.rend(); ++s) {
        s->restore();
        lib_->markDirty(s->t);
        C->applyTrackEdits(s->t);
    }

    if (u->groupKey) {
        const QString& key = *u->groupKey;
        if (u->groupAdded)
            for (const TrackRef& t : *u->groupAdded) {
                // The added tracks lose the key before the hook puts the group back or takes it
                // away.
                t->tags.removeAll(key);
                lib_->markDirty(t);
            }
        hooks_.undoImportedGroup(key, u->groupBefore);
    }

    if (u->fx) {
        // Bounded by both lists: with 10 saved pads and 12 present, the last 2 stay as they are.
        for (size_t i = 0; i < u->fx->size() && i < C->fx.size(); ++i) {
            FxSlot& pad = *C->fx[i];
            const PlUndo::Pad& before = (*u->fx)[i];
            C->releasePadClip(int(i));
            pad.name = before.name;
            pad.color = before.color;
            pad.filePath = before.file;
            pad.dur = before.dur;
        }
        hooks_.padsReplaced();
    }

    C->holdGo(kImportGoHoldMs);
    hooks_.refreshView(true);
    hooks_.flashNext();
    dialogs_.showToast(packageIoTexts::reverted(), ToastKind::ok);
}

void PlaylistImport::forgetTracks(const std::unordered_set<TrackRef>& deleted)
{
    if (!plUndo_)
        return;
    // A revert hands this list to setQueue(), so a deleted track left in it would come back into
    // the queue.
    std::erase_if(plUndo_->queue, [&](const TrackRef& t) { return deleted.count(t) > 0; });
    std::erase_if(plUndo_->params, [&](const ParamSnap& s) { return deleted.count(s.t) > 0; });
}
