// The model's keeping of groups: membership lives in the tracks' tags, order
// in each group's id list; the list itself is the "nhom" document.
#include "manage/Groups.h"

#include "library/TextUtil.h"
#include "manage/GroupOrder.h"
#include "manage/GroupTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

namespace {

// The key the list is stored under. With a different key loadGroups would find no document, and in
// that case it clears the tags of every track.
const QString kGroupsKey = QStringLiteral("nhom");

// The chips of the library view that no group name may take.
const std::array<const char*, 5> kBuiltInChipLabels{"Tất cả", "Chưa có nhóm", "Vừa nạp", "Hay dùng", "Vừa phát"};

// The colours a group made by the operator takes, first free one first.
const std::array<const char*, 8> kNewGroupColors{"#2cc7b0", "#ec6aa0", "#f2b43a", "#4ea1ff",
                                                 "#9b7bff", "#e5484d", "#12a150", "#7d8b85"};

// Names compare lower-cased, and a name typed precomposed equals the same
// name typed with combining marks.
QString nameKey(const QString& name)
{
    // Normalised a second time because lower-casing can itself produce a letter followed by a
    // separate combining mark.
    return name.normalized(QString::NormalizationForm_C).toLower().normalized(QString::NormalizationForm_C);
}

// Takes a key already folded by nameKey; a raw name would miss labels that differ only in case or
// in how marks are composed.
bool isBuiltInLabel(const QString& key)
{
    return std::any_of(kBuiltInChipLabels.begin(), kBuiltInChipLabels.end(),
                       [&](const char* label) { return nameKey(QString::fromUtf8(label)) == key; });
}

QString newGroupKey()
{
    // Gives g and eight hex digits, such as g3f09a1c2. The key is independent of the name, so
    // renaming a group leaves the tags on its tracks valid.
    QString hex = QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toLower();
    return QLatin1Char('g') + hex.left(8);
}

bool hasTrack(const std::vector<TrackRef>& list, const TrackRef& t)
{
    return std::find(list.begin(), list.end(), t) != list.end();
}

} // namespace

Groups::Groups(const ModelCore& core, Hooks hooks)
    : store_(core.store), lib_(core.lib), C(&core.player), dialogs_(core.dialogs), bump_(core.bump), life_(core.life),
      hooks_(std::move(hooks))
{
}

// Needs the library's tracks in place first: they are what the orders are reduced against and
// whose tags may be cleared. A failed read, a missing document and an undecodable one each end
// differently, but all leave the list empty.
void Groups::loadGroups()
{
    bool failed = false;
    const std::optional<QString> text = store_->getValue(kGroupsKey, &failed);
    groups_.clear();
    if (failed) {
        // Not "no document": clearing every track's tags now would throw the
        // stored groups away for good. Nothing is changed or saved this run.
        groupsUnreadable_ = true;
        dialogs_.setWarn(groupTexts::loadFailed);
        bump();
        return;
    }
    groupsUnreadable_ = false;
    // Without a list no tag can refer to a group, so leftover tags go. The empty list is then
    // saved, so the next start finds a document and does not come this way again.
    if (!text) {
        for (const TrackRef& t : lib_->tracks()) {
            if (t->tags.isEmpty())
                continue;
            t->tags.clear();
            lib_->markDirty(t);
        }
        saveGroups();
        return;
    }
    // A document that does not decode gives no groups this run; the tracks
    // keep their tags and the next save replaces the document.
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray())
        return;
    // Decoded aside and moved into groups_ only when complete. One bad entry therefore gives no
    // groups rather than half a list.
    std::vector<GroupRef> decoded;
    for (const QJsonValue& v : doc.array()) {
        GroupRef g = Group::fromJson(v);
        if (!g)
            return;
        decoded.push_back(std::move(g));
    }
    // Each stored order keeps the members it names. Only those ids are looked
    // for: hashing every member of a group of 10,000 tracks cost the start
    // milliseconds before the window showed the library.
    for (const GroupRef& g : decoded) {
        if (g->order.isEmpty())
            continue;
        // An id stays only if its track is in the library and still carries the tag. This reduces
        // the order in memory and writes nothing.
        const QSet<int64_t> named(g->order.cbegin(), g->order.cend());
        QSet<int64_t> members;
        for (const TrackRef& t : lib_->tracks())
            if (named.contains(t->id) && t->tags.contains(g->key))
                members.insert(t->id);
        g->order = idsInSet(g->order, members);
    }
    groups_ = std::move(decoded);
}

// Callers change the tags and call markDirty before this, so that the flush takes the tracks along
// with the list.
void Groups::saveGroups()
{
    if (groupsUnreadable_)
        return; // the stored list, which could not be read, stays as it is
    QJsonArray a;
    for (const GroupRef& g : groups_)
        a.append(g->toJson());
    // Membership lives in the tracks' tags: they are written with the list,
    // so that a change the window calls saved is on disk as a whole.
    store_->setValueAndFlush(kGroupsKey, QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)));
}

void Groups::followNewIds(const QHash<int64_t, int64_t>& newIds)
{
    bool changed = false;
    // Replaced in place, so the order itself does not change. Each entry is mapped once, which
    // makes chains work: with 4 to 7 and 7 to 9, the order 4 7 becomes 7 9.
    for (const GroupRef& g : groups_)
        for (int64_t& id : g->order)
            if (const auto to = newIds.constFind(id); to != newIds.cend()) {
                id = *to;
                changed = true;
            }
    if (changed)
        saveGroups();
}

GroupRef Groups::findGroup(const QString& key) const
{
    for (const GroupRef& g : groups_)
        if (g->key == key)
            return g;
    return nullptr;
}

// Not a silent query: a true answer has already put up the warning, so callers just return.
// groupsReadOnly and groupNameTaken work the same way.
bool Groups::groupLimitReached()
{
    if (int(groups_.size()) < groupTexts::maxGroups)
        return false;
    dialogs_.setWarn(groupTexts::limitReached());
    bump();
    return true;
}

bool Groups::groupsReadOnly()
{
    if (!groupsUnreadable_)
        return false;
    dialogs_.setWarn(groupTexts::loadFailed);
    bump();
    return true;
}

// The exception is the group being renamed. It lets a name change only in case or composition,
// which folds to the group's own key; a new group passes null.
bool Groups::groupNameTaken(const QString& candidate, const GroupRef& except)
{
    const QString key = nameKey(candidate);
    bool taken = isBuiltInLabel(key);
    for (const GroupRef& g : groups_)
        if (g != except && nameKey(g->name) == key)
            taken = true;
    if (taken) {
        dialogs_.setWarn(groupTexts::nameTaken(candidate));
        bump();
    }
    return taken;
}

GroupRef Groups::createGroup(const QString& name)
{
    if (groupsReadOnly())
        return nullptr;
    const QString trimmed = trimBlanks(name);
    // The order of the tests gives at most one warning, and none for a blank name.
    if (trimmed.isEmpty() || groupLimitReached() || groupNameTaken(trimmed, nullptr))
        return nullptr;
    QStringList used;
    // Lower-cased to match the table, whose entries are lower case, so a colour stored in capitals
    // still counts as used.
    for (const GroupRef& g : groups_)
        used.append(g->color.toLower());
    // The fallback when every colour is in use: with nine groups, 9 % 8 is 1, the second colour.
    // The loop overrides it with the first free one.
    QString color = QString::fromLatin1(kNewGroupColors[groups_.size() % kNewGroupColors.size()]);
    for (const char* c : kNewGroupColors) {
        if (!used.contains(QLatin1String(c))) {
            color = QString::fromLatin1(c);
            break;
        }
    }
    auto g = std::make_shared<Group>();
    g->key = newGroupKey();
    g->name = trimmed;
    g->color = color;
    groups_.push_back(g);
    saveGroups();
    refreshView(false);
    dialogs_.showToast(groupTexts::created(trimmed), ToastKind::ok);
    return g;
}

// Merges the tracks into the group whose name folds the same, or makes one. The result carries
// what an undo needs: before, null for a new group, the key, and the tracks that gained the tag. A
// refusal at the limit returns only a message, with no track touched.
GroupImport Groups::importGroups(const QString& name, const QString& color, const std::vector<TrackRef>& tracks)
{
    if (groupsReadOnly())
        return {};
    GroupImport out;
    const QString key = nameKey(name);
    GroupRef target;
    for (const GroupRef& g : groups_) {
        if (nameKey(g->name) == key) {
            target = g;
            break;
        }
    }
    if (target) {
        // A copy of the object, not another reference, because the target's order is rewritten in
        // place below.
        out.before = std::make_shared<Group>(*target);
    } else if (int(groups_.size()) >= groupTexts::maxGroups) {
        out.message = groupTexts::importRefused();
        return out;
    } else {
        target = std::make_shared<Group>();
        target->key = newGroupKey();
        // A built-in chip's name cannot be used as it is, so importing "Hay dùng" gives "Hay dùng
        // (nhập)" instead of a refusal.
        target->name = isBuiltInLabel(key) ? name + groupTexts::importSuffix : name;
        target->color = color;
        groups_.push_back(target);
    }
    for (const TrackRef& t : tracks) {
        if (t->tags.contains(target->key))
            continue;
        t->tags.append(target->key);
        lib_->markDirty(t);
        out.added.push_back(t);
    }
    // The imported tracks form one run at the end in their given order, including those that were
    // members before. With members A B C, importing B D gives A C B D. The filter also drops the
    // new tracks, which groupTracks already returns because they were tagged above.
    std::vector<TrackRef> order;
    for (const TrackRef& t : groupTracks(target))
        if (!hasTrack(tracks, t))
            order.push_back(t);
    order.insert(order.end(), tracks.begin(), tracks.end());
    // Saves as well, which is also how a newly made group first reaches the store.
    setGroupTracks(target, order);
    out.message = out.before ? groupTexts::importUpdated(target->name) : groupTexts::importCreated(target->name);
    out.key = target->key;
    return out;
}

// Returns true only when the group itself was removed, which happens when the import had made it.
// With a before, only the list entry goes back; the tags of the tracks that joined are not touched
// here.
bool Groups::undoImportedGroup(const QString& key, const GroupRef& before)
{
    bool dropped = false;
    const auto at = std::find_if(groups_.begin(), groups_.end(), [&](const GroupRef& g) { return g->key == key; });
    if (at != groups_.end()) {
        // The entry now points to the snapshot, so a GroupRef taken earlier no longer equals it;
        // the key still finds the group.
        if (before) {
            *at = before;
        } else {
            for (const TrackRef& t : lib_->tracks())
                if (t->tags.contains(key)) {
                    t->tags.removeAll(key);
                    lib_->markDirty(t);
                }
            groups_.erase(at);
            dropped = true;
        }
    }
    saveGroups();
    return dropped;
}

// Tags alone decide who is a member; the stored order only arranges them, so ids in it without a
// tagged track have no effect.
std::vector<TrackRef> Groups::groupTracks(const GroupRef& group) const
{
    std::vector<TrackRef> members;
    for (const TrackRef& t : lib_->tracks())
        if (t->tags.contains(group->key))
            members.push_back(t);
    return groupOrderSorted(std::move(members), group->order);
}

// Sets the order only. Tracks have to carry the group's tag already, or groupTracks will not
// return them whatever the order says.
void Groups::setGroupTracks(const GroupRef& group, const std::vector<TrackRef>& tracks)
{
    if (groupsReadOnly())
        return;
    QSet<int64_t> libraryIds;
    libraryIds.reserve(qsizetype(lib_->tracks().size()));
    for (const TrackRef& t : lib_->tracks())
        libraryIds.insert(t->id);
    group->order = mergeGroupOrder(tracks, group->order, libraryIds);
    saveGroups();
}

int Groups::insertIntoGroup(const GroupRef& group, const std::vector<TrackRef>& tracks, std::optional<int> position)
{
    if (groupsReadOnly())
        return 0;
    // Read before the new tags are set, so the list holds only the old members, which is what
    // position counts in.
    const std::vector<TrackRef> members = groupTracks(group);
    std::vector<TrackRef> joining;
    // Tracks already in the group are skipped and keep their place, and a track given twice joins
    // once. The return value counts the ones that joined.
    for (const TrackRef& t : tracks)
        if (!t->tags.contains(group->key) && !hasTrack(joining, t))
            joining.push_back(t);
    if (joining.empty())
        return 0;
    for (const TrackRef& t : joining) {
        t->tags.append(group->key);
        lib_->markDirty(t);
    }
    setGroupTracks(group, insertItemsAt(members, joining, position));
    return int(joining.size());
}

// The ids stay in group->order, where they do no harm to membership; the next setGroupTracks or
// loadGroups drops them. Returns how many tracks lost the tag, and saves only if that is above 0.
int Groups::removeTracksFromGroup(const GroupRef& group, const std::vector<TrackRef>& tracks)
{
    if (groupsReadOnly())
        return 0;
    int n = 0;
    TrackSet done;
    for (const TrackRef& t : tracks) {
        if (!done.insert(t).second || !t->tags.contains(group->key))
            continue;
        t->tags.removeAll(group->key);
        lib_->markDirty(t);
        ++n;
    }
    if (n > 0)
        saveGroups();
    return n;
}

void Groups::addToGroup(const TrackRef& track, const QString& key)
{
    if (groupsReadOnly())
        return;
    const GroupRef g = findGroup(key);
    if (!g)
        return;
    // A return of 0 is read as already a member, since the read-only case was handled above.
    if (insertIntoGroup(g, {track}, std::nullopt) > 0) {
        refreshView(false);
        dialogs_.showToast(groupTexts::addedToEnd(track->name, g->name), ToastKind::ok);
    } else {
        dialogs_.showToast(groupTexts::alreadyIn(track->name, g->name), ToastKind::normal);
    }
}

void Groups::removeFromGroup(const TrackRef& track, const QString& key)
{
    if (groupsReadOnly())
        return;
    const GroupRef g = findGroup(key);
    if (!g || !track->tags.contains(key))
        return;
    removeTracksFromGroup(g, {track});
    refreshView(false);
    dialogs_.showToast(groupTexts::removedFrom(track->name, g->name), ToastKind::normal);
}

void Groups::removeFromAllGroups(const TrackRef& track)
{
    if (groupsReadOnly())
        return;
    if (track->tags.isEmpty()) {
        dialogs_.showToast(groupTexts::inNoGroup(track->name), ToastKind::normal);
        return;
    }
    // Each group's order keeps the id, but without tags groupTracks no longer finds the track in
    // any of them.
    track->tags.clear();
    lib_->markDirty(track);
    refreshView(false);
    dialogs_.showToast(groupTexts::removedFromAll(track->name), ToastKind::normal);
}

// Works even while the groups are read-only, because fav is a field of the track and not part of
// the groups document. A track already starred is not written again but still gets its toast.
void Groups::starTrack(const TrackRef& track)
{
    if (!track->fav) {
        track->fav = true;
        lib_->markDirty(track);
        refreshView(false);
    }
    dialogs_.showToast(groupTexts::starred(track->name), ToastKind::ok);
}

void Groups::renameGroup(const GroupRef& group, const QString& text)
{
    if (groupsReadOnly())
        return;
    const QString name = trimBlanks(text);
    // An identical name ends quietly before the name check, and a taken one ends with that check's
    // warning.
    if (name.isEmpty() || name == group->name || groupNameTaken(name, group))
        return;
    group->name = name;
    saveGroups();
    refreshView(false);
}

void Groups::setGroupColor(const GroupRef& group, const QString& color)
{
    if (groupsReadOnly())
        return;
    group->color = color;
    saveGroups();
    refreshView(false);
}
