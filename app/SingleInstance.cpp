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
    const QByteArray id =
        QCryptographicHash::hash(QDir::cleanPath(dataFolder).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return dir + QStringLiteral("/quorla-player-") + QString::fromLatin1(id) + QStringLiteral(".sock");
}

QString canonicalDataFolder(const QString& dataFolder)
{
    QDir().mkpath(dataFolder);
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(dataFolder) : canonical;
}

Launch claimDataFolder(const QString& dataFolder, const QStringList& files, InstanceLock& lock, InstanceServer& server,
                       int waitMs)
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
            if (lock.nameGivesOurs())
                return Launch::first;
            lock.release();
            return Launch::inUse;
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

InstanceServer::InstanceServer(QObject* parent) : QObject(parent)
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
