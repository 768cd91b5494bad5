// The quit signals in a process of their own each (a death test): the first
// one reaches the main loop, a second one ends the process at once, and a
// quit given a bound ends with status 0 whatever it still waits for. The run
// of the real program is tests/selftest/EndToEndSignals_test.cpp.
#include "program/QuitSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// What a child waits at most for the ending it expects; 3 when none came.
[[noreturn]] void waitForTheEnd()
{
    for (int i = 0; i < 200; ++i)
        usleep(50 * 1000);
    std::_Exit(3);
}

// A process's own application, made in the child: none exists before.
int runLoop(void (*before)())
{
    int argc = 1;
    char name[] = "quit-signals";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    quitSignals::install(&app, [] {
        // 7 only on the main thread, from the loop, after the signal.
        QCoreApplication::exit(quitSignals::received() && QThread::currentThread() == qApp->thread() ? 7 : 8);
    });
    before();
    return QCoreApplication::exec();
}

} // namespace

class QuitSignals : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignals, TheFirstRunsTheQuitOnTheMainLoop)
{
    const int sig = GetParam();
    static int sent;
    sent = sig;
    EXPECT_EXIT(std::_Exit(runLoop([] { kill(getpid(), sent); })), ::testing::ExitedWithCode(7), "");
}

TEST_P(QuitSignals, ASecondEndsTheProcessAtOnce)
{
    const int sig = GetParam();
    static int sent;
    sent = sig;
    // The loop never runs: only the second signal can end this.
    EXPECT_EXIT(std::_Exit(runLoop([] {
                    kill(getpid(), SIGTERM);
                    kill(getpid(), sent);
                    waitForTheEnd();
                })),
                ::testing::ExitedWithCode(128 + sig), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(QuitSignalsBound, AQuitPastItsBoundEndsWithStatusZero)
{
    EXPECT_EXIT(
        {
            quitSignals::endWithin(1);
            waitForTheEnd();
        },
        ::testing::ExitedWithCode(0), "");
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The children re-run this program: no thread of the parent's is copied.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
