/*
 * Runs jobs, descriptor callbacks and timers one at a time on a single thread. Each pass of the
 * loop takes one queued job or, with none waiting, polls the descriptors until the nearest timer
 * is due. Jobs, sources and the ending flag are shared under lock_, which is released before any
 * callback runs, so callbacks may themselves queue, add or remove. Other threads make their change
 * first and then write to an eventfd, which ends the poll and has its list rebuilt.
 */
#include "library/WatchQueue.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

int64_t watchClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

WatchQueue::WatchQueue(std::string label) : label_(std::move(label))
{
    // Made before the thread starts, because the loop polls it. Being non-blocking, neither a
    // write to a full counter nor a read of an empty one can hang.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

WatchQueue::~WatchQueue()
{
    {
        // The order matters: the flag is set, the poll is woken to see it, the thread is joined,
        // and only then is the descriptor it polls closed.
        std::lock_guard<std::mutex> g(lock_);
        ending_ = true;
    }
    wake();
    thread_.join();
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

// Called from the queue's own thread, it needs no wake: the loop returns to the lock by itself
// once the current call ends. Emptying the maps also silences sources already picked in this
// round, as each is looked up again before its call.
void WatchQueue::abandon()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        ending_ = true;
        fds_.clear();
        timers_.clear();
    }
    thread_.detach();
}

void WatchQueue::wake()
{
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing is lost when this fails.
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void WatchQueue::async(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        jobs_.push_back(std::move(job));
    }
    wake();
}

WatchQueue::SourceId WatchQueue::addFd(int fd, short events, std::function<void(short)> onReady)
{
    SourceId id;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Descriptors and timers draw from one counter, so an id names one source at most and
        // remove can try both maps. Ids start at 1; 0 stands for the wake descriptor in run.
        id = nextId_++;
        fds_.emplace(id, Fd{fd, events, std::move(onReady)});
    }
    wake();
    return id;
}

WatchQueue::SourceId WatchQueue::addTimer(int firstMs, int intervalMs, std::function<void()> onFire)
{
    SourceId id;
    {
        std::lock_guard<std::mutex> g(lock_);
        id = nextId_++;
        timers_.emplace(id, Timer{watchClockMs() + firstMs, intervalMs, std::move(onFire)});
    }
    wake();
    return id;
}

void WatchQueue::remove(SourceId id)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        fds_.erase(id);
        timers_.erase(id);
    }
    wake();
}

void WatchQueue::run()
{
    // Linux keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    std::vector<pollfd> polls;
    std::vector<SourceId> pollIds;
    for (;;) {
        std::function<void()> job;
        int timeout = -1;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Jobs go before sources and before the ending flag, so everything queued still runs
            // before the thread ends.
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            } else if (ending_) {
                return;
            } else {
                const int64_t now = watchClockMs();
                for (const auto& [id, t] : timers_) {
                    // An overdue timer waits 0. At 200, timers due at 500 and 150 give waits of
                    // 300 and 0, so poll returns at once; with no timers the timeout stays -1 and
                    // poll waits without limit.
                    const int64_t wait = t.due > now ? t.due - now : 0;
                    if (timeout < 0 || wait < timeout)
                        timeout = int(wait > INT_MAX ? INT_MAX : wait);
                }
                // Slot 0 is the wake descriptor, and both vectors keep the same order, so polls[i]
                // belongs to pollIds[i].
                polls.assign(1, pollfd{wakeFd_, POLLIN, 0});
                pollIds.assign(1, 0);
                for (const auto& [id, f] : fds_) {
                    polls.push_back(pollfd{f.fd, f.events, 0});
                    pollIds.push_back(id);
                }
            }
        }
        if (job) {
            job();
            continue;
        }

        const int n = poll(polls.data(), polls.size(), timeout);
        if (n < 0 && errno != EINTR)
            continue;
        if (polls[0].revents) {
            // One read resets the counter, so several wakes cost a single extra pass.
            uint64_t count;
            [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
        }

        // Each source is looked up again right before its call: an earlier
        // call of this round may have removed it.
        for (size_t i = 1; i < polls.size(); ++i) {
            if (!polls[i].revents)
                continue;
            std::function<void(short)> fn;
            {
                std::lock_guard<std::mutex> g(lock_);
                auto it = fds_.find(pollIds[i]);
                if (it == fds_.end())
                    continue;
                // A copy, so that a callback removing its own source does not destroy the function
                // it is running in.
                fn = it->second.fn;
            }
            fn(polls[i].revents);
        }

        // Ids are gathered first because callbacks may add or erase timers while the list is
        // worked through.
        std::vector<SourceId> due;
        {
            std::lock_guard<std::mutex> g(lock_);
            const int64_t now = watchClockMs();
            for (const auto& [id, t] : timers_)
                if (t.due <= now)
                    due.push_back(id);
        }
        for (SourceId id : due) {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> g(lock_);
                auto it = timers_.find(id);
                if (it == timers_.end())
                    continue;
                fn = it->second.fn;
                if (it->second.intervalMs > 0) {
                    // Counted from the planned time, so the period does not
                    // drift with the time the work takes; a queue held up for
                    // longer skips the runs it missed.
                    it->second.due += it->second.intervalMs;
                    // With a period of 200 and a planned time of 1000, a run at 1050 plans 1200.
                    // Held up until 1700, 1200 has already passed, so the next is 1900.
                    const int64_t now = watchClockMs();
                    if (it->second.due <= now)
                        it->second.due = now + it->second.intervalMs;
                } else {
                    // Erased before the call, as a repeating timer is also re-planned before it,
                    // so whatever the callback does to the timers stands.
                    timers_.erase(it);
                }
            }
            fn();
        }
    }
}
