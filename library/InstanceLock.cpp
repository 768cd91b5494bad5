#include "library/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::lock_guard<std::mutex> g(lock_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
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

InstanceLock::Result InstanceLock::lockPath(int* out)
{
    // Never through a link (it may name a file anyone holds or nobody does),
    // never waiting on a pipe put there.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path_.constData(), O_RDWR | O_CREAT | kFlags, 0600);
    // A folder that can only be read still has its lock file to agree on.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(path_.constData(), O_RDONLY | kFlags);
    if (fd < 0) {
        error_ = errno;
        const QByteArray folder = path_.left(path_.lastIndexOf('/'));
        return error_ == EROFS || !folderCanHoldALibrary(folder) ? Result::unavailable : Result::notTaken;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error_ = EINVAL;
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
        error_ = err;
        return Result::notTaken;
    }
    *out = fd;
    return Result::taken;
}

InstanceLock::Result InstanceLock::take(const QString& dataFolder)
{
    std::lock_guard<std::mutex> g(lock_);
    if (fd_ >= 0)
        return Result::taken;
    path_ = QFile::encodeName(dataFolder + QLatin1Char('/') + QLatin1String(kFileName));
    error_ = 0;
    return lockPath(&fd_);
}

InstanceLock::Name InstanceLock::lookName(int* error) const
{
    std::lock_guard<std::mutex> g(lock_);
    struct stat held {};
    struct stat named {};
    if (fd_ < 0)
        return Name::other;
    if (::fstat(fd_, &held) != 0 || ::lstat(path_.constData(), &named) != 0) {
        // Nothing at the name is an answer: the file was removed.
        if (errno == ENOENT)
            return Name::other;
        if (error)
            *error = errno;
        return Name::unanswered;
    }
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? Name::ours : Name::other;
}

InstanceLock::Result InstanceLock::lockNamed(int* fd)
{
    std::lock_guard<std::mutex> g(lock_);
    return lockPath(fd);
}

void InstanceLock::adopt(int fd)
{
    std::lock_guard<std::mutex> g(lock_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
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
    std::lock_guard<std::mutex> g(lock_);
    struct stat st {};
    if (::lstat(path_.constData(), &st) != 0) {
        // Nothing there, and lockNamed could not make a file there: the
        // folder is gone or takes no new file, for this process as for any
        // other launch.
        *error = errno == ENOENT ? error_ : errno;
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
    *error = error_;
    return diskDidNotAnswer(error_) ? Loss::none : Loss::unlockable;
}

void InstanceLock::giveUp(Loss loss, int error)
{
    std::lock_guard<std::mutex> g(lock_);
    loss_ = loss;
    lossError_ = error;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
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
