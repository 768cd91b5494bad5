#include "library/Bg.h"

#include "support/musiclib_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>
#include <vector>

namespace {

// Serves the main thread's events until the condition holds (generous
// deadline; never a fixed sleep).
bool serveUntil(const std::function<bool()>& done)
{
    return musiclib_test::runUntil(done, 20000);
}

// The CPU time the calling thread has used, in ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Trace {
    QThread* workThread = nullptr;
    QThread* resumeThread = nullptr;
    int value = 0;
    bool resumed = false;
};

Task<> immediate(Trace& t)
{
    t.value = co_await bg([&t] {
        t.workThread = QThread::currentThread();
        return 42;
    });
    t.resumeThread = QThread::currentThread();
    t.resumed = true;
}

int waitGate(const std::shared_future<void>& gate, int id)
{
    gate.wait();
    return id;
}

Task<> waitFor(std::shared_future<void> gate, int id, std::vector<int>& finished)
{
    finished.push_back(co_await bg(waitGate, gate, id));
}

// Counts live copies, to see that every copy the jobs make is destroyed once.
struct Counted {
    static inline std::atomic<int> live{0};
    QString text = QStringLiteral("giữ");
    Counted() { ++live; }
    Counted(const Counted& o) : text(o.text) { ++live; }
    ~Counted() { --live; }
};

int textSize(const Counted& c)
{
    return int(c.text.size());
}

Task<> withCopies(Counted c, int& sum)
{
    auto work = [c] { return textSize(c); };
    sum = co_await bg(work);
    sum += co_await bg(textSize, c);
    sum += co_await bg(textSize, Counted());
}

Task<QString> child(int x)
{
    const int doubled = co_await bg([x] { return 2 * x; });
    co_return QString::number(doubled);
}

Task<> parent(QString& out)
{
    const QString a = co_await child(4);
    co_await bg([] {}); // work without a result
    out = a + QLatin1Char('/') + co_await child(5);
}

} // namespace

TEST(Bg, ResumesOnMainThreadAfterTheCurrentTurn)
{
    Trace t;
    Task<> op = immediate(t);
    // The work may be done already, but the caller resumes only from the
    // main thread's event loop, never inside the submitting turn.
    EXPECT_FALSE(t.resumed);
    ASSERT_TRUE(serveUntil([&] { return op.done(); }));
    EXPECT_EQ(t.value, 42);
    EXPECT_EQ(t.resumeThread, QCoreApplication::instance()->thread());
    EXPECT_NE(t.workThread, QCoreApplication::instance()->thread());
}

TEST(Bg, OperationsCompleteInTheOrderTheirWorkFinishes)
{
    std::promise<void> firstGate, secondGate;
    std::vector<int> finished;
    Task<> a = waitFor(firstGate.get_future().share(), 1, finished);
    Task<> b = waitFor(secondGate.get_future().share(), 2, finished);
    secondGate.set_value();
    ASSERT_TRUE(serveUntil([&] { return b.done(); }));
    EXPECT_FALSE(a.done());
    firstGate.set_value();
    ASSERT_TRUE(serveUntil([&] { return a.done(); }));
    EXPECT_EQ(finished, (std::vector<int>{2, 1}));
}

TEST(Bg, DroppedOperationStillRunsToItsEnd)
{
    std::promise<void> gate;
    std::vector<int> finished;
    {
        Task<> dropped = waitFor(gate.get_future().share(), 7, finished);
    }
    gate.set_value();
    ASSERT_TRUE(serveUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<int>{7});
}

TEST(Bg, EveryCopyOfTheWorkIsReleasedOnce)
{
    int sum = 0;
    {
        Task<> op = withCopies(Counted(), sum);
        ASSERT_TRUE(serveUntil([&] { return op.done(); }));
    }
    EXPECT_EQ(sum, 9);
    EXPECT_EQ(Counted::live.load(), 0);
}

TEST(Bg, OperationsAwaitOperations)
{
    QString out;
    Task<> op = parent(out);
    ASSERT_TRUE(serveUntil([&] { return op.done(); }));
    EXPECT_EQ(out, QStringLiteral("8/10"));
}

// A test that waits on the main thread's event loop sleeps between events:
// the thread uses a small part of the time it waited, and looks at the
// condition after an event or a wake-up, not in a busy loop. A condition another
// thread sets without posting an event is still seen.
TEST(MainThreadWait, SleepsUntilAnEventOrAWakeUp)
{
    std::atomic<bool> set{false};
    int looks = 0;
    const double cpuBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        set = true;
    });
    const bool seen = serveUntil([&] {
        ++looks;
        return set.load();
    });
    const double waitedMs = double(wall.elapsed());
    const double cpuMs = threadCpuMs() - cpuBefore;
    setter.join();
    ASSERT_TRUE(seen);
    EXPECT_GE(waitedMs, 300);
    EXPECT_LT(cpuMs, waitedMs / 4) << "the waiting thread's CPU time, against " << waitedMs << " ms waited";
    EXPECT_LT(looks, waitedMs) << "looks at the condition in " << waitedMs << " ms: fewer than one a ms";
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
