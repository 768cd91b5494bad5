// The write right in a data folder that stops answering (a FUSE folder whose
// daemon is stopped): a look-up of the lock file's name stuck there holds
// only its own thread, and is said as no answer since it began.
#include "library/WriteRight.h"

#include "support/hung_folder.h"
#include "support/scratch.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

// A look-up stuck in the folder: while it waits, whatever needs no look-up
// of its own (is the lock held, what was lost, how long the folder has been
// silent) answers at once from any other thread; the silence is said with no
// cause, as long as it has lasted; once the folder answers, the look-up
// gives yes and nothing is said any more.
TEST(WriteRight, ALookUpThatDoesNotReturnHoldsOnlyItsOwnThread)
{
    const std::string root = scratch::make("write-right");
    hung_folder::HungFolder folder(root + "/source", root + "/data");
    if (!folder.mounted())
        SKIP_WITHOUT_ENVIRONMENT("no FUSE folder here (bindfs and /dev/fuse)");
    auto now = std::chrono::steady_clock::time_point{};
    std::mutex clockLock;
    const auto right = std::make_shared<WriteRight>([&] {
        std::lock_guard<std::mutex> g(clockLock);
        return now;
    });
    ASSERT_EQ(right->lock().take(QString::fromStdString(root + "/data")), InstanceLock::Result::taken);
    ASSERT_EQ(right->ask(), WriteRight::Answer::yes);
    EXPECT_FALSE(right->unreachable());

    folder.hang();
    std::atomic<int> answer{-1};
    std::jthread asking([&] { answer = int(right->ask()); });
    // Gone first, should the test stop early: the folder answers, and the
    // look-up is joined.
    hung_folder::AnswerAfter rescue(folder, 15s);
    // The look-up is awaited from the moment it begins.
    while (!right->unreachable() && answer < 0)
        std::this_thread::sleep_for(1ms);
    {
        std::lock_guard<std::mutex> g(clockLock);
        now += 3s;
    }
    const std::optional<WriteRight::Unreachable> silent = right->unreachable();
    EXPECT_TRUE(right->lock().held());
    EXPECT_EQ(right->lock().loss(), InstanceLock::Loss::none);
    EXPECT_FALSE(right->lost());
    EXPECT_FALSE(rescue.stop()) << "a caller waited for the look-up stuck in the folder";
    EXPECT_EQ(answer, -1) << "the look-up returned while the folder did not answer";
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->error, 0) << "no cause: the folder gave no answer at all";
    EXPECT_EQ(silent->lasted, 3s);

    folder.answer();
    asking.join();
    EXPECT_EQ(answer, int(WriteRight::Answer::yes));
    EXPECT_FALSE(right->unreachable()) << "answered: nothing to say";
}
