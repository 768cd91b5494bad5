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
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Lets the folder answer after `seconds` unless told first: a call that
// waits for the folder would otherwise wait for ever, and the test says so
// instead.
class Rescue {
public:
    Rescue(hung_folder::HungFolder& folder, std::chrono::seconds after)
        : thread_([this, &folder, after] {
              std::unique_lock<std::mutex> g(lock_);
              if (!wake_.wait_for(g, after, [this] { return told_; })) {
                  rescued_ = true;
                  folder.answer();
              }
          })
    {
    }
    ~Rescue() { stop(); }
    // True when the folder had to be let answer for the test to go on.
    bool stop()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            told_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return rescued_;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool told_ = false;
    std::atomic<bool> rescued_{false};
    std::thread thread_;
};

} // namespace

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
    std::thread asking([&] { answer = int(right->ask()); });
    Rescue rescue(folder, 15s);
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
