// The quit signals in a process of their own each (a death test): the first
// one reaches the main loop, later ones wait for the quit's save and end the
// process at once after it, a quit given a bound ends with status 0
// whatever it still waits for, and the first signal, or the operator's
// confirmation, bounds the whole quit. The run of the real program is
// tests/selftest/EndToEndSignals_test.cpp.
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

// A process's own application, made in the child: none exists before. The
// quit runs `during` (if any), then ends the loop with 7 when it ran on the
// main thread, from the loop, after a signal.
int runLoop(void (*before)(), void (*during)() = nullptr, unsigned boundS = quitSignals::kQuitBoundS)
{
    int argc = 1;
    char name[] = "quit-signals";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    static void (*quitStep)() = nullptr;
    quitStep = during;
    quitSignals::install(
        &app,
        [] {
            if (quitStep)
                quitStep();
            QCoreApplication::exit(quitSignals::received() && QThread::currentThread() == qApp->thread() ? 7 : 8);
        },
        boundS);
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

// A logout's pair: the second, before the quit has saved, is the same quit
// and waits for it; one after the save ends the process at once, and says
// nothing went wrong.
TEST_P(QuitSignals, ASecondWaitsForTheSaveAndOneAfterItEndsAtOnce)
{
    const int sig = GetParam();
    static int sent;
    sent = sig;
    const auto pairBeforeTheLoop = [] {
        kill(getpid(), SIGTERM);
        kill(getpid(), sent);
        kill(getpid(), sent);
    };
    // 7: the quit ran to its end, and no signal ended the process before.
    EXPECT_EXIT(std::_Exit(runLoop(pairBeforeTheLoop)), ::testing::ExitedWithCode(7), "");
    // The quit's save is on disk, then a signal comes while it goes on:
    // status 0 at once (3 when nothing ended the wait).
    EXPECT_EXIT(std::_Exit(runLoop(pairBeforeTheLoop,
                                   [] {
                                       quitSignals::saved();
                                       kill(getpid(), sent);
                                       waitForTheEnd();
                                   })),
                ::testing::ExitedWithCode(0), "");
}

// A main thread stuck in the quit before its save (a file check on a hung
// network share): the first signal's bound ends the process, later signals
// or not, with status 1; the save never ran, so the session stays as the
// tick left it.
TEST_P(QuitSignals, TheFirstBoundsAQuitStuckBeforeItsSave)
{
    const int sig = GetParam();
    static int sent;
    sent = sig;
    EXPECT_EXIT(std::_Exit(runLoop([] { kill(getpid(), sent); },
                                   [] {
                                       kill(getpid(), sent);
                                       waitForTheEnd();
                                   },
                                   1)),
                ::testing::ExitedWithCode(1), "");
    // The bound of the whole quit holds after the save too: the release's
    // own wait is not added to what is left of it.
    EXPECT_EXIT(std::_Exit(runLoop([] { kill(getpid(), sent); },
                                   [] {
                                       quitSignals::endWithin(60);
                                       waitForTheEnd();
                                   },
                                   1)),
                ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// A quit the operator confirmed whose save never comes (the library's writer
// stuck in a data folder that does not answer): the same bound ends it, with
// status 1. One whose confirm found a new refusal, so that the question
// stays, is not ended by it.
TEST(QuitSignalsConfirmed, AConfirmedQuitIsBoundedUntilTheQuestionStays)
{
    EXPECT_EXIT(std::_Exit(runLoop(
                    [] {
                        quitSignals::confirmed(true);
                        waitForTheEnd();
                    },
                    nullptr, 1)),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::_Exit(runLoop(
                    [] {
                        quitSignals::confirmed(true);
                        quitSignals::confirmed(false);
                        usleep(2500 * 1000); // past the bound
                        std::_Exit(5);
                    },
                    nullptr, 1)),
                ::testing::ExitedWithCode(5), "");
}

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
