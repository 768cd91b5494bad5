#include "library/WaveFetch.h"

#include <QMetaObject>

WaveFetch::WaveFetch(std::function<void()> arrived) : arrived_(std::move(arrived)) {}

WaveFetch::~WaveFetch()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void WaveFetch::want(const TrackRef& track)
{
    if (!track || !track->wave)
        return;
    const Waveform& w = *track->wave;
    if (w.empty() || !w.source() || w.ready())
        return;
    if (!asked_.insert(Key(w.source(), w.storedId())).second)
        return;
    {
        std::lock_guard<std::mutex> g(lock_);
        jobs_.push_back(Job{track, w});
    }
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void WaveFetch::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait(g, [this] { return stop_ || !jobs_.empty(); });
            if (stop_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job.wave.data(); // reads into this copy; a failed read gives a flat one
        QMetaObject::invokeMethod(
            &context_, [this, job]() mutable { handOver(job); }, Qt::QueuedConnection);
    }
}

void WaveFetch::handOver(Job& job)
{
    asked_.erase(Key(job.wave.source(), job.wave.storedId()));
    const TrackRef track = job.track.lock();
    // The track may be gone, or hold another waveform by now (a fresh
    // analysis): then the bytes read are simply dropped.
    if (track && track->wave && track->wave->takeRead(job.wave) && arrived_)
        arrived_();
}
