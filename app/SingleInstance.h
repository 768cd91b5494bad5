// One running program per data folder. The program that writes a library
// holds a lock on a file in its folder for as long as it runs; a second launch
// hands its files to it over a local socket and ends, or, when nobody answers
// there, says that the library is in use and ends without touching it.
#pragma once

#include <QFile>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

// The socket's path for a data folder: in the user's runtime folder, so that
// no other user can reach it.
QString instanceSocketPath(const QString& dataFolder);

// The folder's one name, however it is reached (symlinks, "..", a trailing
// slash): made first when missing. Unchanged when it cannot be resolved.
QString canonicalDataFolder(const QString& dataFolder);

// The exclusive lock on the data folder's lock file, held until destruction
// (the kernel lets go of it when the process ends, however it ends). A lock
// is on a file, not on its name: once the name is removed or made to name
// another file, a second program can lock that one, so the holder checks
// that its file is still the one the name gives before it writes.
class InstanceLock {
public:
    enum class Result {
        taken, // this process is the library's one writer
        heldByOther,
        unavailable, // the folder cannot hold a library at all (the library open says why)
        notTaken     // the lock could not be taken (a link, a lock service missing...):
                     // another writer cannot be ruled out; error() says why
    };
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // dataFolder: canonical. Taking it again once taken is a no-op.
    Result take(const QString& dataFolder);
    bool held() const { return fd_ >= 0; }
    // The errno behind the last notTaken.
    int error() const { return error_; }
    // The lock file's path, once take ran.
    QString path() const { return QFile::decodeName(path_); }
    // Lets go of the lock (a launch that hands its files over).
    void release();

    // Whether this process may still write the library: true while the lock
    // file's name gives the file this process holds, or, once it does not,
    // when the file the name now gives could be locked in its place. Once
    // false, false for good: another program may have written meanwhile, so
    // what this one holds in memory is no longer the library's content.
    // Any thread.
    bool stillTheWriter();

    // What the lock file's name gave when stillTheWriter turned false.
    enum class Loss {
        none,        // still the writer
        otherHolder, // a file another program holds: another window took the library
        link,        // a symbolic link, dangling or not
        fifo,
        folder,
        notAFile,   // a socket or a device
        removed,    // nothing, and no file could be made there: lossError() says why
        unlockable, // a file that could not be opened or locked: lossError() says why
    };
    Loss loss() const;
    int lossError() const;

private:
    Result lockPath(int* fd);
    // What the name gives now that lockPath's try gave r.
    void noteLoss(Result r);

    int fd_ = -1;
    int error_ = 0;
    QByteArray path_;
    mutable std::mutex checkLock_; // stillTheWriter: the write queue and the main thread
    bool lost_ = false;            // under checkLock_
    Loss loss_ = Loss::none;       // under checkLock_
    int lossError_ = 0;            // under checkLock_
};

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
    bool listening() const { return server_.isListening(); }

signals:
    void pathsArrived(const QStringList& paths);

private:
    QLocalServer server_;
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
Launch claimDataFolder(const QString& dataFolder, const QStringList& files, InstanceLock& lock,
                       InstanceServer& server, int waitMs = 3000);
