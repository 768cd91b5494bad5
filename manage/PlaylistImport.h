// Bringing a playlist (a package or an M3U list) into the run: opening and
// reading it, matching its items to the library's tracks, the import itself
// (copies, library imports, queue, edits, effect board, group) and the one
// undo record that takes its changes back. The library view, the groups and
// the effect board belong to the model, which hands them in as hooks. Main
// thread only.
#pragma once

#include "library/Bg.h"
#include "library/Group.h"
#include "library/MusicLibrary.h"
#include "library/Track.h"
#include "manage/Groups.h"
#include "model/ModelCore.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class Playlist;
class PlaylistItem;
class PlUndo;

class PlaylistImport {
public:
    // What lives in the model above the import.
    struct Hooks {
        std::function<void(bool resetPage)> refreshView;
        // The NEXT box flashes, with a redraw.
        std::function<void()> flashNext;
        // The pads' files changed: their sounds load again and the board is saved.
        std::function<void()> padsReplaced;
        std::function<GroupImport(const QString& name, const QString& color, const std::vector<TrackRef>& tracks)>
            importGroups;
        // Takes the import's group back to before (null: away, members and
        // all); the library view leaves its chip when it went away.
        std::function<void(const QString& key, const GroupRef& before)> undoImportedGroup;
        // Whether the library keeps the tracks an import adds (false once
        // this window no longer writes it); asked when the report is made.
        std::function<bool()> importsKept;
    };

    PlaylistImport(const ModelCore& core, Hooks hooks);
    PlaylistImport(const PlaylistImport&) = delete;
    PlaylistImport& operator=(const PlaylistImport&) = delete;

    // The last import's undo record; null when there is nothing to take back.
    const PlUndo* plUndo() const { return plUndo_.get(); }

    // ---- opening a list (manage/PlaylistImport.cpp)
    void choosePlaylistToImport();
    // Reads the list off the main thread and opens its preview, or warns.
    Task<void> loadPlaylistForImport(QString path);

    // ---- matching items to the library (manage/PlaylistMatch.cpp)
    // Points every item not yet resolved at the file of its library track.
    void resolvePlaylistItems(Playlist& playlist) const;
    TrackRef findLibraryTrack(const PlaylistItem& item) const;
    // findLibraryTrack for every item, in order, with one pass over the
    // library instead of one per item that has no quick hash.
    std::vector<TrackRef> findLibraryTracks(const QList<std::shared_ptr<PlaylistItem>>& items) const;
    // findLibraryTracks for the import: for a large library the names are
    // folded off the main thread. The caller checks that the model is still
    // there.
    Task<std::vector<TrackRef>> matchLibraryTracks(QList<std::shared_ptr<PlaylistItem>> items) const;

    // ---- the import (manage/PackageImport.cpp; its copies out of the
    // package, manage/PackageCopies.cpp)
    // target: "library", "queueNew", anything else appends to the queue.
    Task<void> runImport(std::shared_ptr<Playlist> playlist, QString target, bool useEdits, bool useFx, bool useGroup);

    // ---- its undo (manage/ImportUndo.cpp)
    void revertImport();
    // Deleted tracks leave the undo record: a revert must not bring them
    // back into the queue, nor write their settings.
    void forgetTracks(const std::unordered_set<TrackRef>& deleted);

private:
    // One import's working state, from the first step to the report.
    struct Run;
    // The queue and, when asked for, the pads as they are before anything changes.
    void recordUndo(Run& run) const;
    // Which of the package's songs are copied into "Nhac da chep", and
    // where; false when the model went away meanwhile.
    Task<bool> planMusicCopies(Run& run, const std::vector<TrackRef>& found);
    // False when the import ends here: the model went away, or the copy
    // failed (and said so) before anything changed.
    Task<bool> copyPackagedMusic(Run& run);
    // Files on this machine the library does not have yet.
    void listFilesToImport(Run& run, const std::vector<TrackRef>& found);
    // Hands the files and the copies to the library; false when the model
    // went away meanwhile.
    Task<bool> importIntoLibrary(Run& run);
    // Points each item whose music was copied at the copy's track, unless
    // the track it found has its file; false when the model went away
    // meanwhile.
    Task<bool> findCopiedTracks(Run& run, std::vector<TrackRef>& found);
    // Counts what the library took, and deletes the copies it did not.
    void countAddedTracks(Run& run);
    // "queueNew": the old queue goes, and GO is held a moment.
    void emptyQueueForNewList(Run& run);
    // Every item to its track: edits, queue.
    void applyItems(Run& run, const std::vector<TrackRef>& found);
    // The package's effect board; false when the model went away meanwhile.
    Task<bool> loadPackagedFx(Run& run);
    void importListGroup(Run& run);
    // Keeps the undo, closes the progress and reports.
    void finishImport(Run& run);
    void setImportProgress(int index, int total, const QString& text);

    MusicLibraryRef lib_;
    // The player controller, under the name the model's code gives it.
    PlayerController* const C;
    Dialogs& dialogs_;
    std::function<void()> bump_;
    ModelLifeRef life_;
    Hooks hooks_;
    std::shared_ptr<PlUndo> plUndo_;
};
