/*
 * Counts running jobs under one mutex. Each begin needs exactly one end, or waitIdle runs to its
 * bound.
 */
#include "model/DeviceJobs.h"

void DeviceJobs::begin()
{
    std::lock_guard g(lock_);
    ++running_;
}

void DeviceJobs::end()
{
    {
        std::lock_guard g(lock_);
        --running_;
    }
    idle_.notify_all();
}

bool DeviceJobs::waitIdle(std::chrono::milliseconds bound)
{
    std::unique_lock g(lock_);
    return idle_.wait_for(g, bound, [this] { return running_ == 0; });
}
