// The library's private state, for tests that set up what no operation
// reaches quickly (many tracks at once, a changed order) or look at the
// analysis queue. Main thread, like the state itself.
#pragma once

#include "library/MusicLibrary.h"

#include <mutex>

struct MusicLibraryTestAccess {
    static std::vector<TrackRef>& tracks(MusicLibrary& l) { return l.tracks_; }
    static QHash<QString, TrackRef>& byHash(MusicLibrary& l) { return l.byHash_; }
    static size_t queuedForAnalysis(MusicLibrary& l)
    {
        std::lock_guard lock(l.condLock_);
        return l.analysisQueue_.size();
    }
    static void setAnalysisCounts(MusicLibrary& l, int done, int total)
    {
        std::lock_guard lock(l.condLock_);
        l.analysisDone_ = done;
        l.analysisTotal_ = total;
    }
};
