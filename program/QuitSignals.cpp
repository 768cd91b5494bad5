#include "program/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler (any thread), read by the main thread. Lock-free,
// so the handler may touch it.
std::atomic<int> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Written by the main thread once the quit's save is on disk, read by the
// handler.
std::atomic<bool> gSaved{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Set by the main thread once the quit's save ran to its end (endWithin),
// read by the overdue handler.
std::atomic<bool> gSaveDone{false};
// Main thread only: a quit confirmed in the window is bounded.
bool gConfirmed = false;
// Set once by install, before any handler can run.
unsigned gBoundS = quitSignals::kQuitBoundS;
// The pipe's ends: made once and never closed, so that a late signal never
// writes into a descriptor that meanwhile names another file.
int gWakeRead = -1;
int gWakeWrite = -1;

// Async-signal-safe only: an atomic, write and _exit.
void onQuitSignal(int sig)
{
    // Ending here is no quit cut short: what the next start needs is written.
    if (gSaved.load())
        _exit(0);
    // A later one, before the save, asks for the quit already under way (a
    // logout's SIGHUP right after its SIGTERM): ending now would lose the
    // edit the quit is writing.
    int none = 0;
    if (!gReceived.compare_exchange_strong(none, sig))
        return;
    alarm(gBoundS);
    const int saved = errno;
    const char byte = char(sig);
    // The pipe is non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = write(gWakeWrite, &byte, 1);
    errno = saved;
}

// The quit's end, overdue. Before the save, what the tick wrote last stays
// as the next start's resume; after it, everything that had to reach the
// disk did.
void onOverdue(int)
{
    _exit(gSaved.load() || gSaveDone.load() ? 0 : 1);
}

void armOverdue()
{
    struct sigaction action {};
    action.sa_handler = onOverdue;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
}

} // namespace

namespace quitSignals {

void install(QObject* context, std::function<void()> quit, unsigned boundS)
{
    if (gWakeRead >= 0)
        return;
    gBoundS = boundS;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("quorla: no pipe for the quit signals; they end the program at once");
        return;
    }
    gWakeRead = fds[0];
    gWakeWrite = fds[1];
    auto* notifier = new QSocketNotifier(gWakeRead, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, quit = std::move(quit)] {
        char bytes[16];
        while (read(gWakeRead, bytes, sizeof bytes) > 0) {
        }
        // One quit: what the pipe says after it is only the same request.
        notifier->setEnabled(false);
        quit();
    });

    armOverdue();
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Two of them at once still count as two: the handler sees them one
    // after the other.
    for (int sig : kQuitSignals)
        sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    for (int sig : kQuitSignals)
        sigaction(sig, &action, nullptr);
}

void beginUnasked()
{
    int none = 0;
    if (gReceived.compare_exchange_strong(none, -1))
        alarm(gBoundS);
}

bool received()
{
    return gReceived.load() != 0;
}

void confirmed(bool on)
{
    if (gWakeRead < 0 || received() || gConfirmed == on)
        return;
    gConfirmed = on;
    alarm(on ? gBoundS : 0);
}

bool bounded()
{
    return received() || gConfirmed;
}

void saved()
{
    gSaved.store(true);
}

void endWithin(unsigned seconds)
{
    gSaveDone.store(true);
    armOverdue();
    // alarm() gives what was left of the bound and replaces it: put back
    // the nearer of the two.
    const unsigned left = alarm(seconds);
    if (left > 0 && left < seconds)
        alarm(left);
}

} // namespace quitSignals
