// The operator's commands on groups: the chip menu, a track's group menu,
// the prompts, filling or replacing the queue with a group, and deleting a
// group with an undo held by its toast. Actions hold the model weakly.
#include "app/AppModel.h"

#include "app/ModelTexts.h"
#include "manage/GroupTexts.h"

#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace {

constexpr double kReplaceGoLockMs = 1500;
constexpr double kDeleteUndoMs = 10000;
constexpr int kMenuTitleChars = 34;

bool contains(const std::vector<TrackRef>& list, const TrackRef& t)
{
    return std::find(list.begin(), list.end(), t) != list.end();
}

// Cut by user-perceived characters, so a letter with its marks is one.
QString menuTitleName(const QString& name)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    qsizetype cut = -1;
    while (f.toNextBoundary() != -1) {
        ++count;
        if (count == kMenuTitleChars - 1)
            cut = f.position();
    }
    if (count <= kMenuTitleChars)
        return name;
    return name.left(cut) + QStringLiteral("…");
}

} // namespace

void AppModel::showGroupMenu(const GroupRef& group)
{
    QPointer<AppModel> self(this);
    const auto act = [self, group](void (AppModel::*op)(const GroupRef&)) {
        return [self, group, op] {
            if (self)
                (self.data()->*op)(group);
        };
    };
    std::vector<MenuItem> items;
    items.push_back({QUuid::createUuid(), groupTexts::editList,
                     [self, group] {
                         if (self)
                             self->openModal(modal::GroupEditor{group->key}, modalWidth::groupEditor);
                     },
                     QStringLiteral("music"), false});
    items.push_back({QUuid::createUuid(), groupTexts::enqueueAll,
                     [self, group] {
                         if (self)
                             self->enqueueGroup(group, false);
                     },
                     QStringLiteral("list-plus"), false});
    items.push_back(
        {QUuid::createUuid(), groupTexts::replaceQueue, act(&AppModel::askReplaceQueueByGroup), std::nullopt, false});
    items.push_back(
        {QUuid::createUuid(), groupTexts::rename, act(&AppModel::askRenameGroup), QStringLiteral("pencil"), false});
    for (const groupTexts::ColorWord& c : groupTexts::colorWords) {
        const QString hex = QString::fromLatin1(c.hex);
        items.push_back({QUuid::createUuid(), groupTexts::colorItem(QString::fromUtf8(c.word)),
                         [self, group, hex] {
                             if (self)
                                 self->setGroupColor(group, hex);
                         },
                         hex, false});
    }
    items.push_back(
        {QUuid::createUuid(), groupTexts::deleteGroup, act(&AppModel::askDeleteGroup), QStringLiteral("trash"), true});
    showMenu(groupTexts::chipMenuTitle(group->name), std::move(items));
}

std::vector<MenuItem> AppModel::trackGroupMenuItems(const TrackRef& track)
{
    QPointer<AppModel> self(this);
    std::vector<MenuItem> items;
    for (const GroupRef& g : groups) {
        const QString key = g->key;
        if (track->tags.contains(key)) {
            items.push_back({QUuid::createUuid(), groupTexts::removeFromItem(g->name),
                             [self, track, key] {
                                 if (self)
                                     self->removeFromGroup(track, key);
                             },
                             QStringLiteral("x"), false});
        } else {
            items.push_back({QUuid::createUuid(), groupTexts::addToItem(g->name),
                             [self, track, key] {
                                 if (self)
                                     self->addToGroup(track, key);
                             },
                             g->color, false});
        }
    }
    items.push_back({QUuid::createUuid(), groupTexts::newGroupItem,
                     [self, track] {
                         if (self)
                             self->askNewGroupName(track);
                     },
                     QStringLiteral("plus"), false});
    if (!track->tags.isEmpty()) {
        items.push_back({QUuid::createUuid(), groupTexts::removeFromAllItem,
                         [self, track] {
                             if (self)
                                 self->removeFromAllGroups(track);
                         },
                         QStringLiteral("x"), false});
    }
    return items;
}

void AppModel::showTrackGroupMenu(const TrackRef& track)
{
    // Asked from a menu entry, whose menu closes after the action: the new
    // menu opens on a later turn so that closing does not take it along.
    QTimer::singleShot(0, this, [this, track] {
        showMenu(groupTexts::trackMenuTitle(menuTitleName(track->name)), trackGroupMenuItems(track));
    });
}

void AppModel::askNewGroupName(const TrackRef& track)
{
    if (groupsReadOnly())
        return;
    if (groupLimitReached())
        return;
    QPointer<AppModel> self(this);
    const QString title = track ? groupTexts::newNameFor(track->name) : groupTexts::newName;
    openModal(modal::AskText{title, QString(),
                             [self, track](const QString& text) {
                                 if (self)
                                     self->finishNewGroup(text, track);
                             }},
              modalWidth::askText);
}

void AppModel::finishNewGroup(const QString& text, const TrackRef& track)
{
    const GroupRef g = createGroup(text);
    if (!g)
        return;
    if (track)
        addToGroup(track, g->key);
    else
        openModal(modal::GroupEditor{g->key}, modalWidth::groupEditor);
}

QString AppModel::enqueueGroup(const GroupRef& group, bool replace)
{
    if (!findGroup(group->key))
        return QString();
    const std::vector<TrackRef> members = groupTracks(group);
    if (members.empty()) {
        const QString text = groupTexts::emptyGroup(group->name);
        dialogs_.setWarn(text);
        bump();
        return text;
    }
    std::vector<TrackRef> candidates;
    for (const TrackRef& t : members) {
        const bool onDeck =
            std::any_of(C->players.begin(), C->players.end(), [&](const PlayerRef& p) { return p->item == t; });
        if (!onDeck)
            candidates.push_back(t);
    }
    const QString note = candidates.size() < members.size() ? groupTexts::skippedPlaying : QString();
    QString text;
    if (replace) {
        if (const TrackRef pick = C->pick)
            C->clearPickIf(pick);
        C->setQueue(candidates);
        C->holdGo(kReplaceGoLockMs);
        ++nextFlash;
        text = groupTexts::queueIsGroup(group->name, int(candidates.size())) + note;
        showToast(text, ToastKind::ok);
        return text;
    }
    std::vector<TrackRef> fresh;
    for (const TrackRef& t : candidates)
        if (!contains(C->queue, t))
            fresh.push_back(t);
    if (fresh.empty()) {
        text = groupTexts::allQueued(group->name) + note;
        showToast(text, ToastKind::normal);
        return text;
    }
    std::vector<TrackRef> queue = C->queue;
    queue.insert(queue.end(), fresh.begin(), fresh.end());
    C->setQueue(std::move(queue));
    text = groupTexts::appended(int(fresh.size()), group->name);
    const size_t already = candidates.size() - fresh.size();
    if (already > 0)
        text += groupTexts::alreadyQueued(int(already));
    text += note;
    showToast(text, ToastKind::ok);
    return text;
}

void AppModel::askReplaceQueueByGroup(const GroupRef& group)
{
    if (C->queue.empty()) {
        enqueueGroup(group, true);
        return;
    }
    QPointer<AppModel> self(this);
    openModal(modal::Confirm{groupTexts::replaceTitle(group->name), groupTexts::replaceBody(int(C->queue.size())),
                             groupTexts::replaceOk,
                             [self, group] {
                                 if (self)
                                     self->enqueueGroup(group, true);
                             }},
              modalWidth::confirm);
}

void AppModel::askRenameGroup(const GroupRef& group)
{
    if (groupsReadOnly())
        return;
    QPointer<AppModel> self(this);
    openModal(modal::AskText{groupTexts::renameTitle, group->name,
                             [self, group](const QString& text) {
                                 if (self)
                                     self->renameGroup(group, text);
                             }},
              modalWidth::askText);
}

void AppModel::askDeleteGroup(const GroupRef& group)
{
    if (groupsReadOnly())
        return;
    const int count = int(std::count_if(lib->tracks().begin(), lib->tracks().end(),
                                        [&](const TrackRef& t) { return t->tags.contains(group->key); }));
    QPointer<AppModel> self(this);
    openModal(modal::Confirm{groupTexts::deleteTitle(group->name), groupTexts::deleteBody(count), groupTexts::deleteOk,
                             [self, group] {
                                 if (self)
                                     self->deleteGroup(group);
                             }},
              modalWidth::confirm);
}

void AppModel::deleteGroup(const GroupRef& group)
{
    if (groupsReadOnly())
        return;
    const auto at = std::find(groups.begin(), groups.end(), group);
    if (at == groups.end())
        return;
    const int index = int(at - groups.begin());
    std::vector<TrackRef> members;
    for (const TrackRef& t : lib->tracks())
        if (t->tags.contains(group->key))
            members.push_back(t);
    for (const TrackRef& t : members) {
        t->tags.removeAll(group->key);
        lib->markDirty(t);
    }
    groups.erase(at);
    saveGroups();
    libraryView_->forgetChip(group->key);
    refreshView(true);
    QPointer<AppModel> self(this);
    showToast(
        groupTexts::deleted(group->name), ToastKind::normal, groupTexts::undo,
        [self, group, index, members] {
            if (self)
                self->undoDeleteGroup(group, index, members);
        },
        kDeleteUndoMs);
}

void AppModel::undoDeleteGroup(const GroupRef& group, int index, const std::vector<TrackRef>& members)
{
    if (groupsReadOnly())
        return;
    if (findGroup(group->key))
        return;
    groups.insert(groups.begin() + std::min(size_t(std::max(index, 0)), groups.size()), group);
    const TrackSet inLibrary(lib->tracks().begin(), lib->tracks().end());
    for (const TrackRef& t : members) {
        if (!inLibrary.count(t) || t->tags.contains(group->key))
            continue;
        t->tags.append(group->key);
        lib->markDirty(t);
    }
    saveGroups();
    refreshView(false);
    showToast(groupTexts::restored(group->name), ToastKind::ok);
}
