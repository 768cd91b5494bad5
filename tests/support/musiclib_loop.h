// Running the library's main-thread tasks in a test: one QCoreApplication for
// the test program, its own copy folder, and loops that turn the event loop
// until a task ends or a generous deadline passes.
#pragma once

#include "library/Bg.h"
#include "support/scratch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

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

// Turns the event loop until the condition holds; false when the deadline
// passed first.
inline bool runUntil(const std::function<bool()>& done, int deadlineMs = 60000)
{
    app();
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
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
