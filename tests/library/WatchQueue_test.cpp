/*
 * Drives one queue with jobs, timers and a pipe, and checks that their callbacks share a single
 * thread without overlapping. Counters read from the test thread are atomic; the plain vector is
 * written by jobs and read only after a sync has waited for them.
 */
#include "library/WatchQueue.h"

#include "support/watcher_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

using watcher_test::waitFor;

namespace {

TEST(WatchQueue, JobsTimersAndDescriptorsTakeTurnsOnOneThread)
{
    WatchQueue q("TheoDoiNguon");
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> offThread{false};
    const auto guard = [&] {
        // fetch_add returns the count before this call, so anything but 0 means another callback
        // is still inside. The flag stays set once raised.
        overlapped = overlapped || running.fetch_add(1) != 0;
        offThread = offThread || !q.isCurrent();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        running.fetch_sub(1);
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::atomic<int> reads{0}, fires{0};
    // One byte is taken per call; the loop below writes at i = 0, 20, ... 180, which makes the 10
    // reads awaited.
    const auto source = q.addFd(fds[0], POLLIN, [&](short) {
        char c;
        if (read(fds[0], &c, 1) == 1)
            ++reads;
        guard();
    });
    q.addTimer(0, 5, [&] {
        guard();
        ++fires;
    });
    std::vector<int> order; // touched by the queue's jobs only
    for (int i = 0; i < 200; ++i) {
        q.async([&, i] {
            guard();
            order.push_back(i);
        });
        if (i % 20 == 0) {
            ASSERT_EQ(write(fds[1], "x", 1), 1);
        }
    }
    ASSERT_TRUE(waitFor([&] { return reads == 10 && fires >= 5; }));
    EXPECT_EQ(q.sync([&] { return order.size(); }), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(offThread);
    q.remove(source);
    // Waits out a handler that may still be running, so the descriptors are not closed under it.
    q.sync([] { return 0; });
    close(fds[0]);
    close(fds[1]);
}

TEST(WatchQueue, ARemovedSourceIsNotCalledAgain)
{
    WatchQueue q("q");
    std::atomic<int> fires{0};
    const auto timer = q.addTimer(0, 2, [&] { ++fires; });
    ASSERT_TRUE(waitFor([&] { return fires >= 3; }));
    q.remove(timer);
    // Counted on the queue's own thread after the removal, so a firing already under way is
    // included.
    const int after = q.sync([&] { return fires.load(); });
    waitFor([] { return false; }, 100);
    EXPECT_EQ(fires, after);

    std::atomic<int> once{0};
    q.addTimer(1, 0, [&] { ++once; });
    ASSERT_TRUE(waitFor([&] { return once == 1; }));
    waitFor([] { return false; }, 50);
    EXPECT_EQ(once, 1);
}

TEST(WatchQueue, WaitingFromInsideAJobDoesNotHang)
{
    WatchQueue q("q");
    // The inner call is already on the queue's thread; waiting there for a later turn would never
    // end.
    EXPECT_EQ(q.sync([&] { return q.sync([] { return 5; }) + 1; }), 6);
}

} // namespace
