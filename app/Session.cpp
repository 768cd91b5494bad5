#include "app/AppModel.h"

#include "app/ModelTexts.h"
#include "app/SessionData.h"

#include <QHash>
#include <QTimer>

namespace {
const QString kSessionKey = QStringLiteral("phien");

// The first track of the library with each id.
QHash<int64_t, TrackRef> tracksById(const std::vector<TrackRef>& tracks)
{
    QHash<int64_t, TrackRef> byId;
    byId.reserve(qsizetype(tracks.size()));
    for (const TrackRef& t : tracks)
        if (!byId.contains(t->id))
            byId.insert(t->id, t);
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
    const QHash<int64_t, TrackRef> byId = tracksById(lib->tracks());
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
