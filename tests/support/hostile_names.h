// What another program (or an earlier version of this one) may leave at a
// name a writer uses for its temporary: a writer must neither write through
// it nor wait on it. Each case is made at a path; the file "outside" stands
// for a file beyond the data folder that a link may point to.
#pragma once

#include "library/FileUtil.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace hostile {

struct Case {
    const char* what;
    std::function<bool(const QByteArray& at, const QByteArray& outside)> make;
    // Whether the thing made is still there as it was made.
    std::function<bool(const QByteArray& at, const QByteArray& outside)> intact;
};

inline bool isLinkTo(const QByteArray& at, const QByteArray& target)
{
    char buf[4096];
    const ssize_t n = ::readlink(at.constData(), buf, sizeof buf);
    return n >= 0 && QByteArray(buf, int(n)) == target;
}

inline bool isOfKind(const QByteArray& at, mode_t kind)
{
    struct stat st {};
    return ::lstat(at.constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

inline std::vector<Case> cases()
{
    return {
        {"a link to a file outside",
         [](const QByteArray& at, const QByteArray& outside) {
             return ::symlink(outside.constData(), at.constData()) == 0;
         },
         [](const QByteArray& at, const QByteArray& outside) { return isLinkTo(at, outside); }},
        {"a FIFO", [](const QByteArray& at, const QByteArray&) { return ::mkfifo(at.constData(), 0644) == 0; },
         [](const QByteArray& at, const QByteArray&) { return isOfKind(at, S_IFIFO); }},
        {"a dangling link",
         [](const QByteArray& at, const QByteArray& outside) {
             return ::symlink((outside + ".none").constData(), at.constData()) == 0;
         },
         [](const QByteArray& at, const QByteArray& outside) {
             struct stat st {};
             return isLinkTo(at, outside + ".none") && ::lstat((outside + ".none").constData(), &st) != 0;
         }},
        {"a folder", [](const QByteArray& at, const QByteArray&) { return ::mkdir(at.constData(), 0755) == 0; },
         [](const QByteArray& at, const QByteArray&) { return isOfKind(at, S_IFDIR); }},
    };
}

// While it lives, createNewFile draws first, first + 1, ... instead of
// random numbers, so that a test can put something at the very name the next
// new file will be given: besideName(target, first) for a temporary beside
// target. A child forked meanwhile draws the same.
class DrawnNames {
public:
    explicit DrawnNames(uint64_t first)
    {
        next().store(first);
        setNameDrawForTests(&draw);
    }
    ~DrawnNames() { setNameDrawForTests(nullptr); }
    DrawnNames(const DrawnNames&) = delete;
    DrawnNames& operator=(const DrawnNames&) = delete;

    static QString besideName(const QString& target, uint64_t n)
    {
        return target + QStringLiteral(".quorla-%1.tmp").arg(n, 32, 16, QLatin1Char('0'));
    }

private:
    static std::atomic<uint64_t>& next()
    {
        static std::atomic<uint64_t> n{0};
        return n;
    }
    static uint64_t draw() { return next().fetch_add(1); }
};

// Runs f in a child process, so that a write that blocks cannot hang the
// test: what f gave, or nothing when it did not come back within the time.
inline std::optional<bool> inChild(const std::function<bool()>& f, int seconds = 20)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(f() ? 0 : 1);
    if (pid < 0)
        return std::nullopt;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

} // namespace hostile
