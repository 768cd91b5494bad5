// Device work that runs off the main thread (opening, closing and listing the
// output) and holds the engine while it runs. The quit must not destroy the
// engine under such a job: it waits for them to end, for a bounded time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class DeviceJobs {
public:
    // On the main thread, before the job is handed to its thread.
    void begin();
    // On the job's thread, once it no longer touches the engine.
    void end();
    // True when no job runs, at once or within the bound.
    bool waitIdle(std::chrono::milliseconds bound);

    // Ends the job when the work returns (or leaves by any other way).
    class Running {
    public:
        explicit Running(DeviceJobs& jobs) : jobs_(jobs) {}
        ~Running() { jobs_.end(); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        DeviceJobs& jobs_;
    };

private:
    std::mutex lock_;
    std::condition_variable idle_;
    int running_ = 0;
};
using DeviceJobsRef = std::shared_ptr<DeviceJobs>;
