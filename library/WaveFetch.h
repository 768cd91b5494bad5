// Reads the stored waveforms of the tracks about to be drawn on a thread of
// its own, so that no paint waits for the library file: a first read opens
// the database's log and reads a few pages, which on a cold disk or a busy
// database took from milliseconds to seconds. Until a track's bytes arrive
// its waveform draws as the flat placeholder.
//
// The read bytes stay with the track (a copy of 1200 bytes), as they did when
// a paint read them; what is asked for is the handful of tracks near the
// playhead or the editor, so that stays small.
//
// Made, asked and destroyed on the main thread.
#pragma once

#include "library/Track.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

class WaveFetch {
public:
    // arrived runs on the main thread after a track took the bytes read for
    // it, once for each.
    explicit WaveFetch(std::function<void()> arrived);
    // Waits for the read under way, if any; the rest are dropped.
    ~WaveFetch();
    WaveFetch(const WaveFetch&) = delete;
    WaveFetch& operator=(const WaveFetch&) = delete;

    // Reads track's stored waveform unless its bytes are in memory or already
    // asked for. Cheap when there is nothing to do: a paint-free tick may ask
    // for the same tracks every time.
    void want(const TrackRef& track);
    // Reads asked for and not handed over yet.
    size_t pending() const { return asked_.size(); }

private:
    struct Job {
        std::weak_ptr<Track> track; // only the main thread looks at it
        Waveform wave;              // a copy sharing nothing until read
    };
    using Key = std::pair<const WaveSource*, int64_t>;

    void run();
    void handOver(Job& job);

    std::function<void()> arrived_;
    std::set<Key> asked_; // main thread only

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread thread_; // started at the first read

    // Receives the finished reads on the main thread; destroyed first, so a
    // read finished after the destructor began is never handed over.
    QObject context_;
};
