#include "app/AppModel.h"

#include "app/ModelTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {
const QString kGroupsKey = QStringLiteral("nhom");
}

void AppModel::loadGroups()
{
    const std::optional<QString> text = store->getValue(kGroupsKey);
    if (!text) {
        for (const TrackRef& t : lib->tracks) {
            if (t->tags.isEmpty())
                continue;
            t->tags.clear();
            lib->markDirty(t);
        }
        groups.clear();
        store->setValue(kGroupsKey, QStringLiteral("[]"));
        return;
    }
    groups.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray())
        return;
    std::vector<GroupRef> decoded;
    for (const QJsonValue& v : doc.array()) {
        GroupRef g = Group::fromJson(v);
        if (!g)
            return; // one bad group drops the document, as a whole
        decoded.push_back(std::move(g));
    }
    for (const GroupRef& g : decoded) {
        QSet<int64_t> members;
        for (const TrackRef& t : lib->tracks)
            if (t->tags.contains(g->key))
                members.insert(t->id);
        QList<int64_t> order;
        QSet<int64_t> seen;
        for (int64_t id : g->order) {
            if (members.contains(id) && !seen.contains(id)) {
                order.append(id);
                seen.insert(id);
            }
        }
        g->order = order;
    }
    groups = std::move(decoded);
}

void AppModel::removeFromGroup(const TrackRef& track, const QString& key)
{
    GroupRef group;
    for (const GroupRef& g : groups)
        if (g->key == key)
            group = g;
    if (!group || !track->tags.contains(key))
        return;
    track->tags.removeAll(key);
    lib->markDirty(track);
    refreshView(false);
    showToast(texts::removedFromGroup(track->name, group->name), ToastKind::normal);
}
