// One running program per user and data folder. A second launch hands its
// files to the running one over a local socket and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

// The socket's path for a data folder: in the user's runtime folder, so that
// no other user can reach it.
QString instanceSocketPath(const QString& dataFolder);

// Hands the paths (made absolute) to a running program; false when none
// answers within the time.
bool handToRunningInstance(const QString& socketPath, const QStringList& paths, int timeoutMs = 3000);

// The running program's end: each launch that connects delivers one list of
// paths (possibly empty: the window is just brought forward).
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    // False when another program holds the name.
    bool listen(const QString& socketPath);

signals:
    void pathsArrived(const QStringList& paths);

private:
    QLocalServer server_;
};
