#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>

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
