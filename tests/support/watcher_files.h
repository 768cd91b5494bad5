// Small file and timing helpers for the watcher's tests: writing files the
// way copies and downloads write them, and holding the watcher's queue so
// that the kernel's event queue fills up meanwhile.
#pragma once

#include "library/WatchQueue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace watcher_test {

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline bool mkpath(const QString& path)
{
    return QDir().mkpath(path);
}

// Polls without an event loop; for tests whose callbacks arrive on the
// watcher's own queue.
inline bool waitFor(const std::function<bool()>& done, int deadlineMs = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Keeps the queue busy with one job until released (or destroyed): nothing
// reads the kernel's events meanwhile.
class QueueHold {
public:
    explicit QueueHold(WatchQueue& q)
    {
        auto released = release_.get_future().share();
        std::promise<void> entered;
        auto running = entered.get_future();
        q.async([released, entered = std::make_shared<std::promise<void>>(std::move(entered))] {
            entered->set_value();
            released.wait();
        });
        running.wait();
    }
    ~QueueHold() { release(); }
    void release()
    {
        if (!done_) {
            done_ = true;
            release_.set_value();
        }
    }

private:
    std::promise<void> release_;
    bool done_ = false;
};

} // namespace watcher_test
