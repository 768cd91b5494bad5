// Running the library's main-thread tasks in a test: one QCoreApplication for
// the test program, its own copy folder, and loops that wait on the event
// loop until a task ends or a generous deadline passes.
#pragma once

#include "library/Bg.h"
#include "support/scratch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>

namespace musiclib_test {

// One scratch folder for the whole test process (see support/scratch.h).
inline const QString& dataFolder()
{
    static const QString path = QString::fromStdString(scratch::make("data"));
    return path;
}

// The folder the tests' libraries keep their copies in.
inline QString copyFolder()
{
    return dataFolder() + QStringLiteral("/Nhac da chep");
}

// A test program with windows needs its one application object to be a
// QApplication, whichever test asks first: support/widget_app.h puts its
// maker here before main runs.
inline QCoreApplication* (*&appMaker())()
{
    static QCoreApplication* (*maker)() = nullptr;
    return maker;
}

inline QCoreApplication& app()
{
    dataFolder();
    static int argc = 1;
    static char name[] = "musiclib_test";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QCoreApplication* a = QCoreApplication::instance() ? nullptr
        : appMaker()                                                           ? appMaker()()
                                                                               : new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// How often a wait on the event loop wakes without an event, in ms: a
// condition another thread changes without posting anything is seen this
// late at most.
inline constexpr int kWakeMs = 5;

// Turns the event loop until the condition holds; false when the deadline
// passed first. The thread sleeps until an event comes or kWakeMs pass, and
// looks at the condition after each: processEvents given a time limit never
// waits (it drops WaitForMoreEvents), so a loop of it kept a core busy polling
// for as long as the test waited.
inline bool runUntil(const std::function<bool()>& done, int deadlineMs = 60000)
{
    app();
    QDeadlineTimer deadline(deadlineMs);
    QTimer wake;
    wake.start(kWakeMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

template <class T>
Task<void> collectInto(Task<T>& task, std::optional<T>& out)
{
    out.emplace(co_await task);
}

inline Task<void> collectVoid(Task<void>& task, bool& done)
{
    co_await task;
    done = true;
}

// The task's result, once the event loop has run it to its end.
template <class T>
std::optional<T> finish(Task<T> task, int deadlineMs = 120000)
{
    std::optional<T> out;
    Task<void> waiter = collectInto(task, out);
    if (!runUntil([&] { return out.has_value(); }, deadlineMs))
        return std::nullopt;
    return out;
}

inline bool finish(Task<void> task, int deadlineMs = 120000)
{
    bool done = false;
    Task<void> waiter = collectVoid(task, done);
    return runUntil([&] { return done; }, deadlineMs);
}

} // namespace musiclib_test
