#include "app/AppModel.h"
#include "manage/PackageIoTexts.h"
#include "manage/PlUndo.h"

#include <algorithm>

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

void AppModel::revertImport()
{
    if (!plUndo)
        return;
    const std::shared_ptr<PlUndo> u = std::move(plUndo);

    C->setQueue(u->queue);

    // A track two items changed has two snapshots: going back from the last,
    // the earliest (its settings before the import) is the one that stays.
    for (auto s = u->params.rbegin(); s != u->params.rend(); ++s) {
        s->restore();
        lib->markDirty(s->t);
        C->applyTrackEdits(s->t);
    }

    if (u->groupKey) {
        const QString& key = *u->groupKey;
        if (u->groupAdded)
            for (const TrackRef& t : *u->groupAdded) {
                t->tags.removeAll(key);
                lib->markDirty(t);
            }
        if (groups_->undoImportedGroup(key, u->groupBefore))
            libraryView_->forgetChip(key);
    }

    if (u->fx) {
        for (size_t i = 0; i < u->fx->size() && i < C->fx.size(); ++i) {
            FxSlot& pad = *C->fx[i];
            const PlUndo::Pad& before = (*u->fx)[i];
            C->releasePadClip(int(i));
            pad.name = before.name;
            pad.color = before.color;
            pad.filePath = before.file;
            pad.dur = before.dur;
        }
        reloadFxSamples();
        saveFxPads();
    }

    C->holdGo(kImportGoHoldMs);
    refreshView(true);
    flashNext();
    showToast(pkgTexts::reverted(), ToastKind::ok);
}
