#include "library/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::held() const
{
    std::lock_guard<std::mutex> g(lock_);
    return fd_ >= 0;
}

void InstanceLock::release()
{
    int fd;
    {
        std::lock_guard<std::mutex> g(lock_);
        fd = std::exchange(fd_, -1);
    }
    if (fd >= 0)
        ::close(fd);
}

int InstanceLock::hold(int fd, const struct stat& st)
{
    std::lock_guard<std::mutex> g(lock_);
    heldDev_ = st.st_dev;
    heldIno_ = st.st_ino;
    return std::exchange(fd_, fd);
}

namespace {

// A folder a library can be made and written in: when it is not, the library
// open fails and says why, so the lock has nothing to guard.
bool folderCanHoldALibrary(const QByteArray& folder)
{
    struct stat st {};
    return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && ::access(folder.constData(), W_OK | X_OK) == 0;
}

} // namespace

InstanceLock::Result InstanceLock::lockPath(int* out, struct stat* st, int* error) const
{
    // Never through a link (it may name a file anyone holds or nobody does),
    // never waiting on a pipe put there.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path_.constData(), O_RDWR | O_CREAT | kFlags, 0600);
    // A folder that can only be read still has its lock file to agree on.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(path_.constData(), O_RDONLY | kFlags);
    if (fd < 0) {
        *error = errno;
        const QByteArray folder = path_.left(path_.lastIndexOf('/'));
        return *error == EROFS || !folderCanHoldALibrary(folder) ? Result::unavailable : Result::notTaken;
    }
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        *error = EINVAL;
        return Result::notTaken;
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Only "held by another" says who writes; any other failure (no lock
        // service on a network folder) leaves a writer possible.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::heldByOther;
        *error = err;
        return Result::notTaken;
    }
    *out = fd;
    return Result::taken;
}

InstanceLock::Result InstanceLock::take(const QString& dataFolder)
{
    if (held())
        return Result::taken;
    path_ = QFile::encodeName(dataFolder + QLatin1Char('/') + QLatin1String(kFileName));
    int fd = -1, error = 0;
    struct stat st {};
    const Result r = lockPath(&fd, &st, &error);
    {
        std::lock_guard<std::mutex> g(lock_);
        error_ = error;
    }
    if (r == Result::taken)
        hold(fd, st);
    return r;
}

InstanceLock::Name InstanceLock::lookName(int* error) const
{
    dev_t dev;
    ino_t ino;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (fd_ < 0)
            return Name::other;
        dev = heldDev_;
        ino = heldIno_;
    }
    struct stat named {};
    if (::lstat(path_.constData(), &named) != 0) {
        // Nothing at the name is an answer: the file was removed.
        if (errno == ENOENT)
            return Name::other;
        if (error)
            *error = errno;
        return Name::unanswered;
    }
    return dev == named.st_dev && ino == named.st_ino ? Name::ours : Name::other;
}

InstanceLock::Result InstanceLock::lockNamed(int* fd, struct stat* st)
{
    int error = 0;
    const Result r = lockPath(fd, st, &error);
    std::lock_guard<std::mutex> g(lock_);
    error_ = error;
    return r;
}

void InstanceLock::adopt(int fd, const struct stat& st)
{
    const int before = hold(fd, st);
    if (before >= 0)
        ::close(before);
}

namespace {

// A disk that did not answer (a USB stick that blinked, a network folder
// whose server is away): the file there may well be ours still.
bool diskDidNotAnswer(int error)
{
    return error == EIO || error == ENOTCONN || error == ESTALE || error == ETIMEDOUT || error == EHOSTDOWN
        || error == ENOENT;
}

} // namespace

InstanceLock::Loss InstanceLock::lossAtName(Result r, int* error) const
{
    int lockError;
    {
        std::lock_guard<std::mutex> g(lock_);
        lockError = error_;
    }
    struct stat st {};
    if (::lstat(path_.constData(), &st) != 0) {
        // Nothing there, and lockNamed could not make a file there: the
        // folder is gone or takes no new file, for this process as for any
        // other launch.
        *error = errno == ENOENT ? lockError : errno;
        return Loss::none;
    }
    if (S_ISLNK(st.st_mode))
        return Loss::link;
    if (S_ISFIFO(st.st_mode))
        return Loss::fifo;
    if (S_ISDIR(st.st_mode))
        return Loss::folder;
    if (!S_ISREG(st.st_mode))
        return Loss::notAFile;
    if (r == Result::heldByOther)
        return Loss::otherHolder;
    *error = lockError;
    return diskDidNotAnswer(lockError) ? Loss::none : Loss::unlockable;
}

void InstanceLock::giveUp(Loss loss, int error)
{
    int fd;
    {
        std::lock_guard<std::mutex> g(lock_);
        loss_ = loss;
        lossError_ = error;
        fd = std::exchange(fd_, -1);
    }
    if (fd >= 0)
        ::close(fd);
}

InstanceLock::Loss InstanceLock::loss() const
{
    std::lock_guard<std::mutex> g(lock_);
    return loss_;
}

int InstanceLock::lossError() const
{
    std::lock_guard<std::mutex> g(lock_);
    return lossError_;
}
