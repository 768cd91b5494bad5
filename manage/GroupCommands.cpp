// The operator's commands on groups: the chip menu, a track's group menu,
// the prompts, filling or replacing the queue with a group, and deleting a
// group with an undo held by its toast. Actions hold the part weakly.
#include "manage/Groups.h"

#include "manage/GroupTexts.h"

#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace {

// Handed to holdGo after a replacement only; appending to the queue does not hold anything.
constexpr double kReplaceGoLockMs = 1500;
constexpr double kDeleteUndoMs = 10000;
// The longest name shown whole. A name of 35 characters or more is cut to its first 33 plus the
// ellipsis, so the result is again 34.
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
    // Stays -1 for names under 33 characters, but those return before cut is used.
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

// What an action held by a menu, dialog or toast keeps of the part: it may
// run once the model (with the part) is gone, and then does nothing.
struct Held {
    // The life reference is weak and the part is a plain pointer, so every action has to test the
    // bool before it goes through the arrow or data().
    ModelLifeRef life;
    Groups* part;
    explicit operator bool() const { return !life.expired(); }
    Groups* operator->() const { return part; }
    Groups* data() const { return part; }
};

} // namespace

void Groups::showGroupMenu(const GroupRef& group)
{
    const Held self{life_, this};
    // Wraps the commands that take only the group. The closure holds the GroupRef by value, so the
    // Group object lives as long as the menu does, even if it leaves groups_ meanwhile; the
    // commands must cope with such a group themselves.
    const auto act = [self, group](void (Groups::*op)(const GroupRef&)) {
        return [self, group, op] {
            if (self)
                (self.data()->*op)(group);
        };
    };
    std::vector<MenuItem> items;
    items.push_back({QUuid::createUuid(), groupTexts::editList,
                     [self, group] {
                         if (self)
                             self->dialogs_.openModal(modal::GroupEditor{group->key}, modalWidth::groupEditor);
                     },
                     QStringLiteral("music"), false});
    items.push_back({QUuid::createUuid(), groupTexts::enqueueAll,
                     [self, group] {
                         if (self)
                             self->enqueueGroup(group, false);
                     },
                     QStringLiteral("list-plus"), false});
    items.push_back(
        {QUuid::createUuid(), groupTexts::replaceQueue, act(&Groups::askReplaceQueueByGroup), std::nullopt, false});
    items.push_back(
        {QUuid::createUuid(), groupTexts::rename, act(&Groups::askRenameGroup), QStringLiteral("pencil"), false});
    // One entry per palette colour. The same hex string fills the entry's icon place and is what
    // setGroupColor stores when it is chosen.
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
        {QUuid::createUuid(), groupTexts::deleteGroup, act(&Groups::askDeleteGroup), QStringLiteral("trash"), true});
    dialogs_.showMenu(groupTexts::chipMenuTitle(group->name), std::move(items));
}

std::vector<MenuItem> Groups::trackGroupMenuItems(const TrackRef& track)
{
    const Held self{life_, this};
    std::vector<MenuItem> items;
    for (const GroupRef& g : groups_) {
        // The actions below hold the key, not the group: addToGroup and removeFromGroup look it up
        // again and do nothing if the group has gone by then.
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
    // Judged from the tags at the moment the menu is built; removeFromAllGroups tests them again
    // when the entry runs.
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

void Groups::showTrackGroupMenu(const TrackRef& track)
{
    // Asked from a menu entry, whose menu closes after the action: the new
    // menu opens on a later turn so that closing does not take it along.
    QTimer::singleShot(0, &later_, [this, track] {
        // The entries are built on this later turn too, so they show the tags as the earlier menu
        // action left them. With later_ as the context object, Qt drops the call if later_ is
        // destroyed first.
        dialogs_.showMenu(groupTexts::trackMenuTitle(menuTitleName(track->name)), trackGroupMenuItems(track));
    });
}

// A null track means a group made on its own, which changes the title here and the follow-up in
// finishNewGroup. The two early checks spare the operator typing a name that createGroup would
// refuse anyway; createGroup repeats them because the state may change while the dialog is open.
void Groups::askNewGroupName(const TrackRef& track)
{
    if (groupsReadOnly())
        return;
    if (groupLimitReached())
        return;
    const Held self{life_, this};
    const QString title = track ? groupTexts::newNameFor(track->name) : groupTexts::newName;
    dialogs_.openModal(modal::AskText{title, QString(),
                                      [self, track](const QString& text) {
                                          if (self)
                                              self->finishNewGroup(text, track);
                                      }},
                       modalWidth::askText);
}

void Groups::finishNewGroup(const QString& text, const TrackRef& track)
{
    // Null when the name was blank or taken, the limit was reached or the groups are read-only.
    // Nothing is tagged or opened then.
    const GroupRef g = createGroup(text);
    if (!g)
        return;
    // With a track the new group already has its first member, so no editor is needed; without one
    // the editor opens for filling it.
    if (track)
        addToGroup(track, g->key);
    else
        dialogs_.openModal(modal::GroupEditor{g->key}, modalWidth::groupEditor);
}

// Puts the group's tracks, in group order, in place of the queue or at its end, and returns the
// text it showed. With members A B C D E, A on a player and B and C queued, the candidates are B C
// D E; replacing queues those four, appending adds D and E and reports two as already queued. An
// empty return means the group is no longer in the list.
QString Groups::enqueueGroup(const GroupRef& group, bool replace)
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
        // Tracks loaded in any player are left out, compared by identity, whether the queue is
        // replaced or extended.
        const bool onDeck =
            std::any_of(C->players.begin(), C->players.end(), [&](const PlayerRef& p) { return p->item == t; });
        if (!onDeck)
            candidates.push_back(t);
    }
    const QString note = candidates.size() < members.size() ? groupTexts::skippedPlaying : QString();
    QString text;
    if (replace) {
        // The pick is dropped before the queue changes. It is read into a local first, so the
        // argument does not refer to the field that the call may reset.
        if (const TrackRef pick = C->pick)
            C->clearPickIf(pick);
        // Candidates can be empty here, when every member sits in a player; the queue is then
        // emptied and the text counts 0.
        C->setQueue(candidates);
        C->holdGo(kReplaceGoLockMs);
        hooks_.markNextFlash();
        text = groupTexts::queueIsGroup(group->name, int(candidates.size())) + note;
        dialogs_.showToast(text, ToastKind::ok);
        return text;
    }
    std::vector<TrackRef> fresh;
    for (const TrackRef& t : candidates)
        if (!contains(C->queue, t))
            fresh.push_back(t);
    if (fresh.empty()) {
        text = groupTexts::allQueued(group->name) + note;
        dialogs_.showToast(text, ToastKind::normal);
        return text;
    }
    // The longer list is built in a copy and handed over whole, so appending goes through setQueue
    // just as replacing does.
    std::vector<TrackRef> queue = C->queue;
    queue.insert(queue.end(), fresh.begin(), fresh.end());
    C->setQueue(std::move(queue));
    text = groupTexts::appended(int(fresh.size()), group->name);
    const size_t already = candidates.size() - fresh.size();
    if (already > 0)
        text += groupTexts::alreadyQueued(int(already));
    text += note;
    dialogs_.showToast(text, ToastKind::ok);
    return text;
}

void Groups::askReplaceQueueByGroup(const GroupRef& group)
{
    // An empty queue has nothing to lose, so the replacement runs without asking.
    if (C->queue.empty()) {
        enqueueGroup(group, true);
        return;
    }
    const Held self{life_, this};
    dialogs_.openModal(modal::Confirm{groupTexts::replaceTitle(group->name),
                                      groupTexts::replaceBody(int(C->queue.size())), groupTexts::replaceOk,
                                      [self, group] {
                                          if (self)
                                              self->enqueueGroup(group, true);
                                      }},
                       modalWidth::confirm);
}

void Groups::askRenameGroup(const GroupRef& group)
{
    if (groupsReadOnly())
        return;
    const Held self{life_, this};
    // The present name is offered for editing. renameGroup does the checks on what comes back,
    // including an unchanged or blank name.
    dialogs_.openModal(modal::AskText{groupTexts::renameTitle, group->name,
                                      [self, group](const QString& text) {
                                          if (self)
                                              self->renameGroup(group, text);
                                      }},
                       modalWidth::askText);
}

void Groups::askDeleteGroup(const GroupRef& group)
{
    if (groupsReadOnly())
        return;
    // Counted from the tags rather than from group->order, which may still name ids that are no
    // longer members or not in the library.
    const int count = int(std::count_if(lib_->tracks().begin(), lib_->tracks().end(),
                                        [&](const TrackRef& t) { return t->tags.contains(group->key); }));
    const Held self{life_, this};
    dialogs_.openModal(modal::Confirm{groupTexts::deleteTitle(group->name), groupTexts::deleteBody(count),
                                      groupTexts::deleteOk,
                                      [self, group] {
                                          if (self)
                                              self->deleteGroup(group);
                                      }},
                       modalWidth::confirm);
}

// Takes the group's key off its tracks, then the group out of the list, and saves both together.
// group->order is left alone, and the toast's closure keeps the group alive, so an undo gets the
// old order back with it.
void Groups::deleteGroup(const GroupRef& group)
{
    if (groupsReadOnly())
        return;
    // Found by identity, so a confirmation that arrives after the group has gone changes nothing.
    const auto at = std::find(groups_.begin(), groups_.end(), group);
    if (at == groups_.end())
        return;
    // Taken before the erase, which invalidates the iterator; undo needs the place to put the chip
    // back.
    const int index = int(at - groups_.begin());
    // Collected before any tag is removed: the tags are the only record of membership, and undo
    // needs this list to restore it.
    std::vector<TrackRef> members;
    for (const TrackRef& t : lib_->tracks())
        if (t->tags.contains(group->key))
            members.push_back(t);
    for (const TrackRef& t : members) {
        t->tags.removeAll(group->key);
        lib_->markDirty(t);
    }
    groups_.erase(at);
    saveGroups();
    hooks_.leaveChip(group->key);
    refreshView(true);
    const Held self{life_, this};
    dialogs_.showToast(
        groupTexts::deleted(group->name), ToastKind::normal, groupTexts::undo,
        [self, group, index, members] {
            if (self)
                self->undoDeleteGroup(group, index, members);
        },
        kDeleteUndoMs);
}

void Groups::undoDeleteGroup(const GroupRef& group, int index, const std::vector<TrackRef>& members)
{
    if (groupsReadOnly())
        return;
    // The key is in the list again, so the group has already been restored; inserting it twice
    // would give two groups with one key.
    if (findGroup(group->key))
        return;
    // The list may have shrunk since. A group deleted from index 5 goes to index 3 if only three
    // groups remain. Raising a negative index to 0 keeps the conversion to size_t from wrapping to
    // a huge value.
    groups_.insert(groups_.begin() + std::min(size_t(std::max(index, 0)), groups_.size()), group);
    const TrackSet inLibrary(lib_->tracks().begin(), lib_->tracks().end());
    for (const TrackRef& t : members) {
        // Tracks that left the library meanwhile are passed over, and a tag already there is not
        // added a second time.
        if (!inLibrary.count(t) || t->tags.contains(group->key))
            continue;
        t->tags.append(group->key);
        lib_->markDirty(t);
    }
    saveGroups();
    refreshView(false);
    dialogs_.showToast(groupTexts::restored(group->name), ToastKind::ok);
}
