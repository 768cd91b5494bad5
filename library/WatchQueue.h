// The watcher's serial queue: one thread of its own that runs queued jobs,
// reacts to file descriptors (inotify, the mount table) and fires timers, one
// thing at a time. Unlike SerialQueue it waits in poll(), so that kernel
// notifications and the settle timer are served on the same thread as the jobs
// and never overlap them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "library/QueueSync.h"

class WatchQueue {
public:
    using SourceId = uint64_t;

    explicit WatchQueue(std::string label);
    // Runs the jobs still queued, then ends the thread; sources and timers
    // fire no more.
    ~WatchQueue();
    WatchQueue(const WatchQueue&) = delete;
    WatchQueue& operator=(const WatchQueue&) = delete;

    // For an owner destroyed by a job of this queue, which cannot wait for
    // its own thread: the thread runs what is queued and ends by itself, and
    // the queue object is left to it (never freed).
    void abandon();

    const std::string& label() const { return label_; }
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

    void async(std::function<void()> job);

    // Queues a job and waits for its result; run in place from a job of this
    // queue, since waiting there could never end.
    template <class F>
    auto sync(F&& job) -> std::invoke_result_t<F>
    {
        return runAndWait(*this, std::forward<F>(job));
    }

    // Calls onReady(revents) on this queue whenever poll() reports any of
    // `events` (or an error) on fd. The descriptor stays the caller's.
    SourceId addFd(int fd, short events, std::function<void(short)> onReady);
    // Fires first after firstMs, then every intervalMs (0: once).
    SourceId addTimer(int firstMs, int intervalMs, std::function<void()> onFire);
    // Called on the queue, no call of the source's function follows. From
    // another thread, a call the queue has just picked up may still run, so
    // owners that must go quiet also keep a flag of their own.
    void remove(SourceId id);

private:
    struct Fd {
        int fd;
        short events;
        std::function<void(short)> fn;
    };
    struct Timer {
        int64_t due; // ms of the monotonic clock
        int intervalMs;
        std::function<void()> fn;
    };

    void run();
    void wake();

    std::string label_;
    int wakeFd_ = -1;
    std::mutex lock_;
    std::deque<std::function<void()>> jobs_;
    std::map<SourceId, Fd> fds_;
    std::map<SourceId, Timer> timers_;
    SourceId nextId_ = 1;
    bool ending_ = false;
    std::thread thread_;
};

// Milliseconds of the monotonic clock the queue's timers run on.
int64_t watchClockMs();
