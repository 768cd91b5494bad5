// How an idle worker thread (loader, preparer) sleeps until it has work:
// whoever hands it work (the application's calls, the other worker) bumps a
// counter and wakes it; a thread that saw the counter before its pass and
// finds it unchanged may sleep until its own deadline. The real-time thread
// never wakes anyone (that would be a system call): what it changes, the
// workers find on their deadlines.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

class engine_worker_wake {
public:
    using Clock = std::chrono::steady_clock;

    // Any non-real-time thread.
    void wake() {
        {
            std::lock_guard<std::mutex> g(lock_);
            ++count_;
        }
        cv_.notify_one();
    }
    // The worker, before its pass: what to hand to sleepUntil afterwards.
    uint64_t seen() {
        std::lock_guard<std::mutex> g(lock_);
        return count_;
    }
    // The worker, after a pass that found nothing to do: returns at once when
    // woken since `seen`, else at the deadline or on the next wake.
    void sleepUntil(uint64_t seen, Clock::time_point deadline) {
        std::unique_lock<std::mutex> g(lock_);
        cv_.wait_until(g, deadline, [&] { return count_ != seen; });
    }
    void sleep(uint64_t seen) {
        std::unique_lock<std::mutex> g(lock_);
        cv_.wait(g, [&] { return count_ != seen; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    uint64_t count_ = 0;  // guarded by lock_
};
