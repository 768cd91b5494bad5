#include "app/SingleInstance.h"

#include "model/DataDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A launch hands over paths, not data: anything larger is not ours.
constexpr qint64 kMaxMessageBytes = 4 << 20;
} // namespace

QString instanceSocketPath(const QString& dataFolder)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QByteArray id = QCryptographicHash::hash(QDir::cleanPath(dataFolder).toUtf8(), QCryptographicHash::Sha1)
                              .toHex()
                              .left(16);
    return dir + QStringLiteral("/quorla-player-") + QString::fromLatin1(id) + QStringLiteral(".sock");
}

QString canonicalDataFolder(const QString& dataFolder)
{
    QDir().mkpath(dataFolder);
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(dataFolder) : canonical;
}

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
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
    if (fd_ >= 0)
        return Result::taken;
    path_ = QFile::encodeName(dataFolder + QLatin1Char('/') + QLatin1String(kLockFileName));
    error_ = 0;
    return lockPath(&fd_);
}

bool InstanceLock::stillTheWriter()
{
    std::lock_guard<std::mutex> g(checkLock_);
    if (fd_ < 0 || lost_)
        return false;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino)
        return true;
    // The name was removed or replaced: a file nobody holds under it is taken
    // in its place, so that a later launch finds it held.
    int fd = -1;
    const Result r = lockPath(&fd);
    if (r == Result::taken) {
        ::close(fd_);
        fd_ = fd;
        return true;
    }
    lost_ = true;
    noteLoss(r);
    return false;
}

void InstanceLock::noteLoss(Result r)
{
    struct stat st {};
    if (::lstat(path_.constData(), &st) != 0) {
        loss_ = Loss::removed;
        lossError_ = errno == ENOENT ? error_ : errno;
    } else if (S_ISLNK(st.st_mode)) {
        loss_ = Loss::link;
    } else if (S_ISFIFO(st.st_mode)) {
        loss_ = Loss::fifo;
    } else if (S_ISDIR(st.st_mode)) {
        loss_ = Loss::folder;
    } else if (!S_ISREG(st.st_mode)) {
        loss_ = Loss::notAFile;
    } else if (r == Result::heldByOther) {
        loss_ = Loss::otherHolder;
    } else {
        loss_ = Loss::unlockable;
        lossError_ = error_;
    }
}

InstanceLock::Loss InstanceLock::loss() const
{
    std::lock_guard<std::mutex> g(checkLock_);
    return loss_;
}

int InstanceLock::lossError() const
{
    std::lock_guard<std::mutex> g(checkLock_);
    return lossError_;
}

Launch claimDataFolder(const QString& dataFolder, const QStringList& files, InstanceLock& lock,
                       InstanceServer& server, int waitMs)
{
    const QString socketPath = instanceSocketPath(dataFolder);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const InstanceLock::Result r = lock.take(dataFolder);
        if (r == InstanceLock::Result::unavailable) {
            // The library open says what is wrong with the folder.
            server.listen(socketPath);
            return Launch::first;
        }
        // Whoever answers on the folder's name is its writer, even when this
        // launch could lock the file: the writer's lock file was removed or
        // replaced while it ran.
        if (handToRunningInstance(socketPath, files, 250)) {
            lock.release();
            return Launch::handedOver;
        }
        if (r == InstanceLock::Result::taken) {
            // Only the lock's holder listens, so nobody else answers here but
            // a program without the lock, whose name stays its own.
            server.listen(socketPath);
            // The file locked is still the one the name gives: nobody took
            // its name away meanwhile.
            return lock.stillTheWriter() ? Launch::first : Launch::inUse;
        }
        if (waited.elapsed() >= waitMs)
            return r == InstanceLock::Result::notTaken ? Launch::unlockable : Launch::inUse;
        QThread::msleep(100);
    }
}

bool handToRunningInstance(const QString& socketPath, const QStringList& paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QJsonArray list;
    for (const QString& p : paths)
        list.append(QFileInfo(p).absoluteFilePath());
    socket.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent)
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            connect(s, &QLocalSocket::readyRead, s, [s, buffer] {
                buffer->append(s->readAll());
                if (buffer->size() > kMaxMessageBytes)
                    s->abort();
            });
            connect(s, &QLocalSocket::disconnected, this, [this, s, buffer] {
                buffer->append(s->readAll());
                const QJsonDocument doc = QJsonDocument::fromJson(*buffer);
                delete buffer;
                s->deleteLater();
                if (!doc.isArray())
                    return;
                QStringList paths;
                for (const QJsonValue& v : doc.array())
                    if (v.isString() && QFileInfo(v.toString()).isAbsolute())
                        paths << v.toString();
                emit pathsArrived(paths);
            });
        }
    });
}

bool InstanceServer::listen(const QString& socketPath)
{
    // Listening replaces whatever file holds the name, so another program
    // that answers must be asked first.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(500))
        return false;
    // A name nobody answers on is left over from a program that died.
    QLocalServer::removeServer(socketPath);
    return server_.listen(socketPath);
}
