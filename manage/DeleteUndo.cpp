// Deleting tracks or effect pads with an undo held by the toast for 10 s.
#include "manage/DeleteUndo.h"

#include "manage/ManageTexts.h"

namespace mt = manageTexts;

namespace {

// A copy the program made and recorded, which the purge removes: said as
// such. A file the operator put into the folder, or one an older version
// copied without a record, stays, and is said to stay.
bool isOwnCopy(const MusicLibrary& lib, const QString& path)
{
    return lib.store && lib.store->owned.isOwnCopy(path);
}

// This window no longer writes the library: a delete leaves the rows and
// the files as they are, and takes the tracks out of this window only.
bool deletesKept(const MusicLibrary& lib)
{
    return !lib.store || !lib.store->givenUp();
}

bool heldByDeck(const PlayerController& c, const TrackRef& t)
{
    return c.isPlaying(t);
}

// What an action held by a dialog or toast keeps of the part: it may run
// once the model (with the part) is gone, and then does nothing.
struct Held {
    ModelLifeRef life;
    DeleteUndo* part;
    explicit operator bool() const { return !life.expired(); }
    DeleteUndo* operator->() const { return part; }
};

} // namespace

DeleteUndo::DeleteUndo(const ModelCore& core, Hooks hooks)
    : lib_(core.lib), C(&core.player), dialogs_(core.dialogs), life_(core.life), hooks_(std::move(hooks))
{
}

void DeleteUndo::askDeleteTrack(const TrackRef& track)
{
    if (!track)
        return;
    if (heldByDeck(*C, track)) {
        dialogs_.showToast(mt::playingCannotDelete(track->name), ToastKind::warn);
        return;
    }
    const bool saved = deletesKept(*lib_);
    QStringList body{saved ? QString::fromUtf8(mt::deleteTrackLead) : mt::deleteTrackLeadNotKept()};
    const auto inQueue = std::find(C->queue.begin(), C->queue.end(), track);
    if (inQueue != C->queue.end())
        body << mt::deleteTrackQueued(int(inQueue - C->queue.begin()) + 1);
    if (!isOwnCopy(*lib_, track->filePath))
        body << mt::deleteTrackOriginalStays(track->filePath);
    else
        body << QString::fromUtf8(saved ? mt::deleteTrackOwnCopy : mt::deleteTrackOwnCopyStays);
    const Held self{life_, this};
    dialogs_.openModal(modal::Confirm{mt::deleteTrackTitle(track->name), body.join(QStringLiteral("\n\n")),
                                      QString::fromUtf8(mt::deleteTrackOk),
                                      [self, track] {
                                          if (self)
                                              self->deleteTracks({track});
                                      }},
                       modalWidth::confirm);
}

void DeleteUndo::askClearLibrary()
{
    if (lib_->tracks().empty()) {
        dialogs_.showToast(QString::fromUtf8(mt::libraryEmpty), ToastKind::warn);
        return;
    }
    if (!C->players.empty()) {
        dialogs_.showToast(QString::fromUtf8(mt::clearWhilePlaying), ToastKind::warn);
        return;
    }
    const int count = int(lib_->tracks().size());
    const int ownCopies = int(std::count_if(lib_->tracks().begin(), lib_->tracks().end(),
                                            [&](const TrackRef& t) { return isOwnCopy(*lib_, t->filePath); }));
    const QString body = deletesKept(*lib_) ? mt::clearLibraryBody(ownCopies) : mt::clearLibraryBodyNotKept();
    const Held self{life_, this};
    dialogs_.openModal(modal::Confirm{mt::clearLibraryTitle(count), body,
                                      mt::clearLibraryOk(count),
                                      [self] {
                                          if (self)
                                              self->deleteTracks(self->lib_->tracks());
                                      }},
                       modalWidth::confirm);
}

void DeleteUndo::deleteTracks(std::vector<TrackRef> tracks)
{
    std::vector<TrackRef> gone;
    int kept = 0;
    for (const TrackRef& t : tracks) {
        if (heldByDeck(*C, t))
            ++kept;
        else
            gone.push_back(t);
    }
    if (gone.empty()) {
        dialogs_.showToast(QString::fromUtf8(mt::allHeldNotDeleted), ToastKind::warn);
        return;
    }
    const std::unordered_set<TrackRef> set(gone.begin(), gone.end());
    hooks_.letGoOfTracks(set);

    auto d = std::make_unique<PendingDelete>();
    d->tracks = gone;
    for (size_t i = 0; i < C->queue.size(); ++i)
        if (set.count(C->queue[i]))
            d->queuePos.emplace_back(int(i), C->queue[i]);
    if (C->pick && set.count(C->pick))
        d->pick = C->pick;

    C->forgetTracks(gone);
    lib_->detach(gone);
    start(std::move(d));
    refreshView(false);

    const bool deleted = deletesKept(*lib_);
    QString text = deleted ? mt::deletedTracks(gone.front()->name, int(gone.size()))
                           : mt::notDeletedTracks(gone.front()->name, int(gone.size()));
    if (kept >= 1)
        text += mt::keptPlaying(kept);
    showUndoToast(text, kept >= 1 || !deleted ? ToastKind::warn : ToastKind::normal);
}

void DeleteUndo::deleteFxPads(const std::vector<int>& indices)
{
    auto d = std::make_unique<PendingDelete>();
    for (const int i : indices) {
        if (i < 0 || i >= int(C->fx.size()))
            continue;
        FxSlot& pad = *C->fx[size_t(i)];
        if (!pad.filePath || pad.filePath->isEmpty())
            continue;
        // The decoded sound now belongs to the record.
        d->fx.push_back({pad.index, pad.name, pad.color, pad.filePath, pad.dur, C->takePadClip(i)});
        pad.filePath.reset();
        pad.name.clear();
        pad.dur = 0;
        pad.color = QStringLiteral("green");
    }
    if (d->fx.empty())
        return;
    const bool deleted = deletesKept(*lib_);
    const QString text = deleted ? mt::deletedPads(d->fx.front().name, int(d->fx.size()))
                                 : mt::notDeletedPads(d->fx.front().name, int(d->fx.size()));
    start(std::move(d));
    hooks_.saveFxPads();
    showUndoToast(text, deleted ? ToastKind::normal : ToastKind::warn);
}

void DeleteUndo::showUndoToast(const QString& text, ToastKind kind)
{
    const Held self{life_, this};
    dialogs_.showToast(
        text, kind, QString::fromUtf8(mt::undo),
        [self] {
            if (self)
                self->undo();
        },
        mt::deleteUndoMs);
}

void DeleteUndo::start(std::unique_ptr<PendingDelete> record)
{
    commit();
    pendingDel_ = std::move(record);
    pendingDel_->work = std::make_unique<QTimer>();
    pendingDel_->work->setSingleShot(true);
    // The timer belongs to the record, and the record to the part: ending the
    // record first stops it, so a late commit can never finish a record that
    // was already undone, nor reach a part that is gone.
    QObject::connect(pendingDel_->work.get(), &QTimer::timeout, pendingDel_->work.get(), [this] { commit(); });
    pendingDel_->work->start(int(mt::deleteUndoMs));
}

void DeleteUndo::commit()
{
    if (!pendingDel_)
        return;
    std::unique_ptr<PendingDelete> d = std::exchange(pendingDel_, nullptr);
    if (d->work)
        d->work->stop();
    if (!d->tracks.empty())
        lib_->purge(d->tracks);
    QStringList padFiles;
    for (PendingDelete::Pad& p : d->fx) {
        if (p.sample)
            AudioEngine::releaseClip(p.sample);
        p.sample = nullptr;
        if (p.file)
            padFiles.append(*p.file);
    }
    if (!padFiles.isEmpty())
        hooks_.pruneFxFiles(padFiles);
}

void DeleteUndo::undo()
{
    if (!pendingDel_)
        return;
    std::unique_ptr<PendingDelete> d = std::exchange(pendingDel_, nullptr);
    if (d->work)
        d->work->stop();
    const std::vector<TrackRef> restored = lib_->restore(d->tracks);
    const std::unordered_set<TrackRef> back(restored.begin(), restored.end());

    // In ascending order of their old places, so each insert lands where the
    // track stood, or at the end when the queue has shrunk since.
    std::vector<std::pair<int, TrackRef>> positions = d->queuePos;
    sortByPosition(positions);
    for (const auto& [index, t] : positions) {
        if (!back.count(t) || std::find(C->queue.begin(), C->queue.end(), t) != C->queue.end())
            continue;
        C->insertIntoQueue(std::min(index, int(C->queue.size())), t);
    }
    if (d->pick && !C->pick && back.count(d->pick))
        C->setPick(d->pick);

    int padsBack = 0;
    for (PendingDelete::Pad& p : d->fx) {
        FxSlot& pad = *C->fx[size_t(p.index)];
        if (pad.filePath && !pad.filePath->isEmpty()) {
            // Something new was put on the pad meanwhile: it stays.
            if (p.sample)
                AudioEngine::releaseClip(p.sample);
            p.sample = nullptr;
            continue;
        }
        pad.name = p.name;
        pad.color = p.color;
        pad.filePath = p.file;
        pad.dur = p.dur;
        C->setPadClip(p.index, std::exchange(p.sample, nullptr));
        ++padsBack;
    }
    if (padsBack > 0)
        hooks_.saveFxPads();
    refreshView(false);

    QStringList parts;
    if (!restored.empty())
        parts << QString::number(restored.size()) + QStringLiteral(" bài");
    if (padsBack > 0)
        parts << QString::number(padsBack) + QStringLiteral(" hiệu ứng");
    if (parts.isEmpty())
        dialogs_.showToast(QString::fromUtf8(mt::nothingCameBack), ToastKind::warn);
    else
        dialogs_.showToast(QStringLiteral("Đã lấy lại ") + parts.join(QStringLiteral(", ")), ToastKind::ok);
}

void DeleteUndo::release()
{
    if (!pendingDel_)
        return;
    if (pendingDel_->work)
        pendingDel_->work->stop();
    for (PendingDelete::Pad& p : pendingDel_->fx) {
        if (p.sample)
            AudioEngine::releaseClip(p.sample);
        p.sample = nullptr;
    }
}
