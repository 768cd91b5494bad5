// One running program per data folder. The program that writes a library
// holds a lock on a file in its folder for as long as it runs; a second launch
// hands its files to it over a local socket and ends, or, when nobody answers
// there, says that the library is in use and ends without touching it.
#pragma once

#include "library/InstanceLock.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The socket's path for a data folder: in the user's runtime folder, so that
// no other user can reach it.
QString instanceSocketPath(const QString& dataFolder);

// The folder's one name, however it is reached (symlinks, "..", a trailing
// slash): made first when missing. Unchanged when it cannot be resolved.
QString canonicalDataFolder(const QString& dataFolder);

// Hands the paths (made absolute) to a running program; false when none
// answers within the time, or when the program says it no longer keeps the
// files (it gave the library up) or closes without saying it took them. A
// program that took the message and stays silent (its main thread busy or
// held) has it: it answers once it runs.
bool handToRunningInstance(const QString& socketPath, const QStringList& paths, int timeoutMs = 3000);

// The running program's end: each launch that connects delivers one list of
// paths (possibly empty: the window is just brought forward), and is told
// whether the program took them.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    // The files handed over are taken only while keeps() says so (the
    // window still writes its library); otherwise the launch is told no and
    // becomes the writer itself. None: always taken.
    void takeWhile(std::function<bool()> keeps) { keeps_ = std::move(keeps); }
    // False when another program holds the name.
    bool listen(const QString& socketPath);
    bool listening() const { return server_.isListening(); }
    // Stops listening and removes the name: the process is ending (and no
    // destructor will), or it gave the library up and another launch is to
    // be its writer.
    void close() { server_.close(); }

signals:
    void pathsArrived(const QStringList& paths);

private:
    // A launch's whole message: answered, and its paths given on when taken.
    void answer(QLocalSocket* launch, const QByteArray& message);

    QLocalServer server_;
    std::function<bool()> keeps_;
};

enum class Launch {
    first,      // holds the lock: opens the library
    handedOver, // the running program took the files
    inUse,      // another process holds the lock and does not answer
    unlockable  // the lock cannot be taken and nobody answers: the lock's error() says why
};

// The start of a launch for a data folder (canonical): takes the lock and
// listens, or hands the files (made absolute) to the holder of the lock, which
// may still be starting: it is given waitMs to answer, and its lock is taken
// over should it end meanwhile. A program that answers is the library's
// writer even when this launch could lock the file (its lock file was
// removed while it ran); a lock that cannot be taken at all leaves nobody
// to rule out, so the library is not opened then.
Launch claimDataFolder(const QString& dataFolder, const QStringList& files, InstanceLock& lock, InstanceServer& server,
                       int waitMs = 3000);
