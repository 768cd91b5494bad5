#include "app/AppModel.h"
#include "model/DataDir.h"
#include "manage/ManageTexts.h"
#include "manage/PlUndo.h"

#include <QPointer>

#include <algorithm>
#include <unordered_set>

namespace mt = manageTexts;

namespace {

bool isOwnCopy(const QString& path)
{
    return isPathInside(path, dataPath(kCopiedMusicFolderName));
}

bool heldByDeck(const PlayerController& c, const TrackRef& t)
{
    return c.isPlaying(t);
}

} // namespace

void AppModel::askDeleteTrack(const TrackRef& track)
{
    if (!track)
        return;
    if (heldByDeck(*C, track)) {
        showToast(mt::playingCannotDelete(track->name), ToastKind::warn);
        return;
    }
    QStringList body{QString::fromUtf8(mt::deleteTrackLead)};
    const auto inQueue = std::find(C->queue.begin(), C->queue.end(), track);
    if (inQueue != C->queue.end())
        body << mt::deleteTrackQueued(int(inQueue - C->queue.begin()) + 1);
    body << (isOwnCopy(track->filePath) ? QString::fromUtf8(mt::deleteTrackOwnCopy)
                                        : mt::deleteTrackOriginalStays(track->filePath));
    QPointer<AppModel> self(this);
    openModal(modal::Confirm{mt::deleteTrackTitle(track->name), body.join(QStringLiteral("\n\n")),
                             QString::fromUtf8(mt::deleteTrackOk),
                             [self, track] {
                                 if (self)
                                     self->deleteTracks({track});
                             }},
              modalWidth::confirm);
}

void AppModel::askClearLibrary()
{
    if (lib->tracks().empty()) {
        showToast(QString::fromUtf8(mt::libraryEmpty), ToastKind::warn);
        return;
    }
    if (!C->players.empty()) {
        showToast(QString::fromUtf8(mt::clearWhilePlaying), ToastKind::warn);
        return;
    }
    const int count = int(lib->tracks().size());
    const int ownCopies = int(std::count_if(lib->tracks().begin(), lib->tracks().end(),
                                            [](const TrackRef& t) { return isOwnCopy(t->filePath); }));
    QPointer<AppModel> self(this);
    openModal(modal::Confirm{mt::clearLibraryTitle(count), mt::clearLibraryBody(ownCopies), mt::clearLibraryOk(count),
                             [self] {
                                 if (self)
                                     self->deleteTracks(self->lib->tracks());
                             }},
              modalWidth::confirm);
}

void AppModel::deleteTracks(std::vector<TrackRef> tracks)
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
        showToast(QString::fromUtf8(mt::allHeldNotDeleted), ToastKind::warn);
        return;
    }
    const std::unordered_set<TrackRef> set(gone.begin(), gone.end());
    if (editItem() && set.count(editItem()))
        closeEditor();
    // A revert of the last playlist import must not bring deleted tracks
    // back into the queue, nor write their settings.
    playlistImport_->forgetTracks(set);

    auto d = std::make_shared<PendingDelete>();
    d->tracks = gone;
    for (size_t i = 0; i < C->queue.size(); ++i)
        if (set.count(C->queue[i]))
            d->queuePos.emplace_back(int(i), C->queue[i]);
    if (C->pick && set.count(C->pick))
        d->pick = C->pick;

    C->forgetTracks(gone);
    lib->detach(gone);
    startPendingDelete(d);
    refreshView(false);

    QString text = mt::deletedTracks(gone.front()->name, int(gone.size()));
    if (kept >= 1)
        text += mt::keptPlaying(kept);
    QPointer<AppModel> self(this);
    showToast(
        text, kept >= 1 ? ToastKind::warn : ToastKind::normal, QString::fromUtf8(mt::undo),
        [self] {
            if (self)
                self->undoDelete();
        },
        mt::deleteUndoMs);
}

void AppModel::deleteFxPads(const std::vector<int>& indices)
{
    auto d = std::make_shared<PendingDelete>();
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
    const QString text = mt::deletedPads(d->fx.front().name, int(d->fx.size()));
    startPendingDelete(d);
    saveFxPads();
    QPointer<AppModel> self(this);
    showToast(
        text, ToastKind::normal, QString::fromUtf8(mt::undo),
        [self] {
            if (self)
                self->undoDelete();
        },
        mt::deleteUndoMs);
}

void AppModel::startPendingDelete(std::shared_ptr<PendingDelete> record)
{
    commitPendingDelete();
    pendingDel = std::move(record);
    pendingDel->work = std::make_unique<QTimer>();
    pendingDel->work->setSingleShot(true);
    QPointer<AppModel> self(this);
    // The timer belongs to the record: ending the record first stops it, so a
    // late commit can never finish a record that was already undone.
    QObject::connect(pendingDel->work.get(), &QTimer::timeout, this, [self] {
        if (self)
            self->commitPendingDelete();
    });
    pendingDel->work->start(int(mt::deleteUndoMs));
}

void AppModel::commitPendingDelete()
{
    if (!pendingDel)
        return;
    std::shared_ptr<PendingDelete> d = std::exchange(pendingDel, nullptr);
    if (d->work)
        d->work->stop();
    if (!d->tracks.empty())
        lib->purge(d->tracks);
    QStringList padFiles;
    for (PendingDelete::Pad& p : d->fx) {
        if (p.sample)
            AudioEngine::releaseClip(p.sample);
        p.sample = nullptr;
        if (p.file)
            padFiles.append(*p.file);
    }
    if (!padFiles.isEmpty())
        pruneFxFiles(padFiles);
}

void AppModel::undoDelete()
{
    if (!pendingDel)
        return;
    std::shared_ptr<PendingDelete> d = std::exchange(pendingDel, nullptr);
    if (d->work)
        d->work->stop();
    const std::vector<TrackRef> restored = lib->restore(d->tracks);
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
        saveFxPads();
    refreshView(false);

    QStringList parts;
    if (!restored.empty())
        parts << QString::number(restored.size()) + QStringLiteral(" bài");
    if (padsBack > 0)
        parts << QString::number(padsBack) + QStringLiteral(" hiệu ứng");
    if (parts.isEmpty())
        showToast(QString::fromUtf8(mt::nothingCameBack), ToastKind::warn);
    else
        showToast(QStringLiteral("Đã lấy lại ") + parts.join(QStringLiteral(", ")), ToastKind::ok);
}
