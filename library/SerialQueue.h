// A queue of jobs run one at a time, in the order queued, on one thread of its
// own. The library's database writes all go through one, so the main thread
// never waits for the disk unless it asks for a value.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "library/QueueSync.h"

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs every job still queued, then ends the thread: a queued write is
    // never dropped.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Queues a job and returns at once.
    void async(std::function<void()> job);

    // Queues a job and waits for its result. Called from a job of this queue it
    // runs the job in place, since waiting there could never end.
    template <class F>
    auto sync(F&& job) -> std::invoke_result_t<F>
    {
        return runAndWait(*this, std::forward<F>(job));
    }

    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    std::string label_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::thread thread_;
};
