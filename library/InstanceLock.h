// The exclusive lock on the data folder's lock file, whose holder is the
// library's one writer. A lock is on a file, not on its name: once the name
// is removed or made to name another file, a second program can lock that
// one. Whether this process may still write is decided by WriteRight, which
// owns the lock; this type only takes, checks and describes it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <mutex>
#include <string_view>

class InstanceLock {
public:
    // In the data folder.
    static constexpr const char* kFileName = "kho_nhac.lock";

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
    bool held() const;
    // The errno behind the last notTaken.
    int error() const { return error_; }
    // The lock file's path, once take ran.
    QString path() const { return QFile::decodeName(path_); }
    // Lets go of the lock (a launch that hands its files over).
    void release();

    // Whether the lock file's name still gives the very file this process
    // holds. Any thread.
    bool nameGivesOurs() const;

    // The name no longer gives our file: locks the one it gives now, without
    // taking it as ours yet (*fd; adopt or close it). Any thread.
    Result lockNamed(int* fd);
    // The file lockNamed locked is this process's lock from now on.
    void adopt(int fd);

    // What the lock file's name gave when this process stopped writing.
    enum class Loss {
        none,        // still the writer
        otherHolder, // a file another program holds: another window took the library
        othersWrote, // a file nobody held, but the library or the settings were written meanwhile
        link,        // a symbolic link, dangling or not
        fifo,
        folder,
        notAFile,   // a socket or a device
        removed,    // nothing, and no file could be made there: lossError() says why
        unlockable, // a file that could not be opened or locked: lossError() says why
    };
    // Notes what the name gives now that lockNamed gave r (not taken).
    void noteLoss(Result r);
    // Notes that the file at the name was free, yet another program wrote.
    void noteOthersWrote();
    Loss loss() const;
    int lossError() const;

private:
    Result lockPath(int* fd);

    mutable std::mutex lock_; // every member below once taken: the write queue and the main thread
    int fd_ = -1;
    int error_ = 0;
    QByteArray path_;
    Loss loss_ = Loss::none;
    int lossError_ = 0;
};
