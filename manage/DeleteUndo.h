// Deleting tracks or effect pads with an undo for 10 s: the confirm dialogs,
// the delete itself, the record it leaves pending, its commit when the time
// is up (or the next delete, or the quit) and the undo held by its toast.
//
// What else names a deleted track (the editor, the last import's undo), the
// library view's redraw and the pad files belong to the model, which hands
// them in as hooks. Main thread only.
#pragma once

#include "library/MusicLibrary.h"
#include "library/Track.h"
#include "model/Dialogs.h"
#include "model/ModelCore.h"
#include "playback/AudioEngine.h"
#include "playback/PlayerController.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

// A delete of tracks or effect pads that can still be undone. Tracks are
// already detached from the library and pads already emptied; nothing is
// final until the commit.
class PendingDelete {
public:
    struct Pad {
        int index = 0;
        QString name;
        QString color;
        std::optional<QString> file;
        double dur = 0;
        AudioEngine::Clip sample = nullptr; // kept while the delete is pending
    };

    std::vector<TrackRef> tracks;                   // rows still in the database
    std::vector<std::pair<int, TrackRef>> queuePos; // (queue index, track), in queue order
    TrackRef pick;                                  // the NEXT choice when it was deleted
    std::vector<Pad> fx;
    std::unique_ptr<QTimer> work; // the scheduled commit
};

// By position ascending; equal positions keep their order. The undo inserts
// in this order so each track lands back where it stood.
inline void sortByPosition(std::vector<std::pair<int, TrackRef>>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

class DeleteUndo {
public:
    // What lives in the model above the deletes.
    struct Hooks {
        std::function<void(bool resetPage)> refreshView;
        // The tracks are being deleted: the editor closes on one of them, and
        // a revert of the last playlist import must not bring them back into
        // the queue nor write their settings.
        std::function<void(const std::unordered_set<TrackRef>& gone)> letGoOfTracks;
        std::function<void()> saveFxPads;
        // Deletes the emptied pads' files that nothing else names.
        std::function<void(const QStringList& candidates)> pruneFxFiles;
    };

    DeleteUndo(const ModelCore& core, Hooks hooks);
    DeleteUndo(const DeleteUndo&) = delete;
    DeleteUndo& operator=(const DeleteUndo&) = delete;

    // The delete that can still be undone; null when none.
    const PendingDelete* pendingDel() const { return pendingDel_.get(); }

    void askDeleteTrack(const TrackRef& track);
    void askClearLibrary();
    // Tracks on a deck stay; the rest leave the library and the queue now.
    void deleteTracks(std::vector<TrackRef> tracks);
    void deleteFxPads(const std::vector<int>& indices);
    // Commits the delete pending before, then holds record for the undo time.
    void start(std::unique_ptr<PendingDelete> record);
    void commit();
    void undo();
    // The quit releases the engine: the decoded sounds a pending delete holds
    // go first, and nothing commits after the components are gone.
    void release();

private:
    void refreshView(bool resetPage) { hooks_.refreshView(resetPage); }
    void showUndoToast(const QString& text, ToastKind kind);

    MusicLibraryRef lib_;
    // The player controller, under the name the model's code gives it.
    PlayerController* const C;
    Dialogs& dialogs_;
    ModelLifeRef life_;
    Hooks hooks_;
    std::unique_ptr<PendingDelete> pendingDel_;
};
