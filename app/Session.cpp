#include "app/AppModel.h"

#include "app/ModelTexts.h"
#include "app/SessionData.h"

#include <QHash>
#include <QTimer>

namespace {
const QString kSessionKey = QStringLiteral("phien");

// The first track of the library with each of the ids. Only the ids the
// session names are hashed: a restored queue is a handful of tracks, the
// library may be 100,000, and this runs before the window shows them.
QHash<int64_t, TrackRef> tracksWithIds(const std::vector<TrackRef>& tracks, const QList<int64_t>& ids)
{
    QHash<int64_t, TrackRef> byId;
    byId.reserve(ids.size());
    for (int64_t id : ids)
        byId.insert(id, nullptr);
    qsizetype left = byId.size();
    for (auto t = tracks.begin(); left > 0 && t != tracks.end(); ++t) {
        const auto slot = byId.find((*t)->id);
        if (slot != byId.end() && !*slot) {
            *slot = *t;
            --left;
        }
    }
    return byId;
}
} // namespace

void AppModel::saveSession(bool clean)
{
    PlayerRef cur;
    for (auto it = C->players.rbegin(); it != C->players.rend(); ++it) {
        if (!(*it)->isFading()) {
            cur = *it;
            break;
        }
    }
    SessionData s;
    for (const TrackRef& t : C->queue)
        s.queue.append(t->id);
    if (C->pick)
        s.pick = C->pick->id;
    if (cur && !clean)
        s.curId = cur->item->id;
    s.curPos = cur ? cur->pos : 0;
    if (C->lastCut) {
        s.cutId = C->lastCut->item->id;
        s.cutPos = C->lastCut->pos;
    }
    if (C->queueAt)
        s.queueAt = C->queueAt->id;
    const std::optional<QByteArray> bytes = s.encode();
    if (!bytes)
        return;
    const QString text = QString::fromUtf8(*bytes);
    if (text == lastSession)
        return;
    lastSession = text;
    // The clean-quit form is never on disk without the changes it vouches
    // for: it is written with them, or not at all.
    if (clean)
        store->setValueAndFlush(kSessionKey, text);
    else
        store->setValue(kSessionKey, text);
}

void AppModel::restoreSession()
{
    const std::optional<QString> text = store->getValue(kSessionKey);
    if (!text)
        return;
    const std::optional<SessionData> s = SessionData::decode(text->toUtf8());
    if (!s)
        return;
    QList<int64_t> named = s->queue;
    for (const std::optional<int64_t>& id : {s->queueAt, s->pick, s->cutId, s->curId})
        if (id)
            named.append(*id);
    const QHash<int64_t, TrackRef> byId = tracksWithIds(lib->tracks(), named);
    const auto trackWithId = [&byId](int64_t id) { return byId.value(id); };
    for (int64_t id : s->queue)
        if (TrackRef t = trackWithId(id))
            C->appendToQueue(t);
    if (s->queueAt)
        if (TrackRef t = trackWithId(*s->queueAt))
            C->setQueueCursor(t);
    if (s->pick)
        if (TrackRef t = trackWithId(*s->pick))
            C->setPick(t);
    if (s->cutId)
        if (TrackRef t = trackWithId(*s->cutId))
            C->restoreLastCut(CutInfo{t, s->cutPos, std::nullopt});
    if (s->curId) {
        if (TrackRef t = trackWithId(*s->curId)) {
            C->restoreLastCut(CutInfo{t, s->curPos, std::nullopt});
            // After construction has finished, so the window shows it.
            QPointer<AppModel> self(this);
            QTimer::singleShot(0, this, [self, t] {
                if (self)
                    self->showCrashNotice(t);
            });
        }
    }
}

void AppModel::showCrashNotice(const TrackRef& track)
{
    dialogs_.setWarn(modelTexts::crashNotice(track->name));
    bump();
}
