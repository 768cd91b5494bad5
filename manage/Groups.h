// The model's keeping of groups: membership lives in the tracks' tags, order
// in each group's id list; the list itself is the "nhom" document. Also the
// operator's commands on groups: the chip menu, a track's group menu, the
// prompts, filling or replacing the queue with a group, and deleting a group
// with an undo held by its toast. Main thread only.
#pragma once

#include "library/Group.h"
#include "library/LibraryStore.h"
#include "library/MusicLibrary.h"
#include "library/Track.h"
#include "model/Dialogs.h"
#include "model/ModelCore.h"
#include "model/ModelState.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What an import did to its group.
struct GroupImport {
    QString message;             // appended to the import's own report
    std::optional<QString> key;  // the group the tracks went into
    GroupRef before;             // a copy of the group as it was; null when made now
    std::vector<TrackRef> added; // tracks that became members
};

class Groups {
public:
    // What lives in the model above the groups.
    struct Hooks {
        std::function<void(bool resetPage)> refreshView;
        // The library view leaves the chip of a group that went away.
        std::function<void(const QString& key)> leaveChip;
        // The NEXT box flashes with the next redraw.
        std::function<void()> markNextFlash;
    };

    Groups(const ModelCore& core, Hooks hooks);
    Groups(const Groups&) = delete;
    Groups& operator=(const Groups&) = delete;

    const std::vector<GroupRef>& groups() const { return groups_; }

    void loadGroups();
    // Writes the list together with every changed track (the members' tags)
    // in one transaction.
    void saveGroups();
    // Tracks that took new ids (from, to): each order follows, and the list
    // is saved when any did.
    void followNewIds(const QHash<int64_t, int64_t>& newIds);
    GroupRef findGroup(const QString& key) const;
    bool groupLimitReached();
    // True, after showing the load warning, when the stored groups could not
    // be read: a change now would be lost at quit or leave tags that point at
    // no group, so every group change is refused this run.
    bool groupsReadOnly();
    GroupRef createGroup(const QString& name);
    GroupImport importGroups(const QString& name, const QString& color, const std::vector<TrackRef>& tracks);
    // Takes an import's group back: to its copy from before the import, or
    // away with its members' tags when the import made it (before null);
    // saves, without a redraw. True when the group went away.
    bool undoImportedGroup(const QString& key, const GroupRef& before);
    std::vector<TrackRef> groupTracks(const GroupRef& group) const;
    void setGroupTracks(const GroupRef& group, const std::vector<TrackRef>& tracks);
    int insertIntoGroup(const GroupRef& group, const std::vector<TrackRef>& tracks, std::optional<int> position);
    int removeTracksFromGroup(const GroupRef& group, const std::vector<TrackRef>& tracks);
    void addToGroup(const TrackRef& track, const QString& key);
    void removeFromGroup(const TrackRef& track, const QString& key);
    void removeFromAllGroups(const TrackRef& track);
    void starTrack(const TrackRef& track);
    void renameGroup(const GroupRef& group, const QString& text);
    void setGroupColor(const GroupRef& group, const QString& color);

    // ---- commands (manage/GroupCommands.cpp)
    void showGroupMenu(const GroupRef& group);
    void showTrackGroupMenu(const TrackRef& track);
    std::vector<MenuItem> trackGroupMenuItems(const TrackRef& track);
    void askNewGroupName(const TrackRef& track);
    void finishNewGroup(const QString& text, const TrackRef& track);
    QString enqueueGroup(const GroupRef& group, bool replace);
    void askReplaceQueueByGroup(const GroupRef& group);
    void askRenameGroup(const GroupRef& group);
    void askDeleteGroup(const GroupRef& group);
    void deleteGroup(const GroupRef& group);
    void undoDeleteGroup(const GroupRef& group, int index, const std::vector<TrackRef>& members);

private:
    // Refuses, with the warning, a name another group or a built-in chip has.
    bool groupNameTaken(const QString& candidate, const GroupRef& except);
    void refreshView(bool resetPage) { hooks_.refreshView(resetPage); }
    void bump() { bump_(); }

    LibraryStoreRef store_;
    MusicLibraryRef lib_;
    // The player controller, under the name the model's code gives it.
    PlayerController* const C;
    Dialogs& dialogs_;
    std::function<void()> bump_;
    ModelLifeRef life_;
    Hooks hooks_;
    std::vector<GroupRef> groups_;
    // The stored groups could not be read at start: nothing may overwrite
    // them this run.
    bool groupsUnreadable_ = false;
    // Ends the turn-later steps with the part.
    QObject later_;
};
