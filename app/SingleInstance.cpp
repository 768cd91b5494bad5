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
#include <memory>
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

namespace {
// A launch ends its message with a newline (JSON written compact has none
// inside) and the program answers with one byte and a newline: whether it
// took the paths.
constexpr char kTaken = '1';
constexpr char kRefused = '0';
} // namespace

bool handToRunningInstance(const QString& socketPath, const QStringList& paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QJsonArray list;
    for (const QString& p : paths)
        list.append(QFileInfo(p).absoluteFilePath());
    socket.write(QJsonDocument(list).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The kernel's accept is no answer: a window that gave its library up
    // says no, and one that closed meanwhile says nothing and is gone.
    QElapsedTimer waited;
    waited.start();
    while (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState
           && waited.elapsed() < timeoutMs)
        socket.waitForReadyRead(int(timeoutMs - waited.elapsed()));
    if (socket.bytesAvailable() > 0) {
        char answer = 0;
        socket.getChar(&answer);
        socket.disconnectFromServer();
        return answer == kTaken;
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    // Taken by a program that does not run just now (held still, or busy
    // past the wait): the message waits in its socket, and it answers once
    // it runs.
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
            auto buffer = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            connect(s, &QLocalSocket::readyRead, this, [this, s, buffer, answered] {
                if (*answered)
                    return;
                buffer->append(s->readAll());
                if (buffer->size() > kMaxMessageBytes) {
                    s->abort();
                    return;
                }
                const qsizetype end = buffer->indexOf('\n');
                if (end < 0)
                    return;
                *answered = true;
                answer(s, buffer->left(end));
            });
            // A launch of an older version ends its message by going.
            connect(s, &QLocalSocket::disconnected, this, [this, s, buffer, answered] {
                if (!*answered) {
                    buffer->append(s->readAll());
                    *answered = true;
                    answer(nullptr, *buffer);
                }
                s->deleteLater();
            });
        }
    });
}

void InstanceServer::answer(QLocalSocket* launch, const QByteArray& message)
{
    const bool taken = !keeps_ || keeps_();
    if (launch) {
        const char reply[] = {taken ? kTaken : kRefused, '\n'};
        launch->write(reply, sizeof reply);
        launch->flush();
    }
    if (!taken)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(message);
    if (!doc.isArray())
        return;
    QStringList paths;
    for (const QJsonValue& v : doc.array())
        if (v.isString() && QFileInfo(v.toString()).isAbsolute())
            paths << v.toString();
    emit pathsArrived(paths);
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
