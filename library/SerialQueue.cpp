/*
 * Runs jobs from a deque on one thread, with a mutex over the deque and the ending flag. Each job
 * is called with the lock released, so it may queue more.
 */
#include "library/SerialQueue.h"

#include <pthread.h>

SerialQueue::SerialQueue(std::string label) : label_(std::move(label))
{
    thread_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::run()
{
    // Linux keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait(g, [this] { return ending_ || !jobs_.empty(); });
            // The wait ends with no jobs only once ending_ is set, so the thread leaves after the
            // deque has drained.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}
