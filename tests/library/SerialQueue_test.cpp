/*
 * Checks a job queue from outside: jobs given to async run one by one in the order they were
 * queued, sync returns its job's result and may be called from inside a job, and destroying the
 * queue first runs what is left.
 */
#include "library/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

TEST(SerialQueue, RunsJobsOneAtATimeInOrder)
{
    SerialQueue q("GhiKhoNhac");
    std::vector<int> seen; // touched only by the queue's jobs
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i)
        q.async([&, i] {
            // fetch_add gives the value before the add, so anything but 0 means another job was
            // still running.
            overlapped |= running.fetch_add(1) != 0;
            seen.push_back(i);
            running.fetch_sub(1);
        });
    // A waiting job sees everything queued before it.
    const size_t count = q.sync([&] { return seen.size(); });
    EXPECT_EQ(count, 200u);
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
}

TEST(SerialQueue, WaitingFromInsideAJobDoesNotHang)
{
    SerialQueue q("q");
    const int v = q.sync([&] { return q.sync([] { return 5; }) + 1; });
    EXPECT_EQ(v, 6);
}

TEST(SerialQueue, EndingRunsWhatIsStillQueued)
{
    std::promise<void> gate;
    std::atomic<int> ran{0};
    {
        SerialQueue q("q");
        // Blocks the queue until the gate opens, after all ten increments are queued.
        q.async([f = gate.get_future().share()] { f.wait(); });
        for (int i = 0; i < 10; ++i)
            q.async([&] { ++ran; });
        gate.set_value();
    }
    EXPECT_EQ(ran.load(), 10);
}
