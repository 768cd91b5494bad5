// A delete of tracks or effect pads that can still be undone for 10 s. Tracks
// are already detached from the library and pads already emptied; nothing is
// final until the commit.
#pragma once

#include "library/Track.h"
#include "playback/AudioEngine.h"

#include <QString>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
