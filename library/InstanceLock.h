// The exclusive lock on the data folder's lock file, whose holder is the
// library's one writer. A lock is on a file, not on its name: once the name
// is removed or made to name another file, a second program can lock that
// one. Whether this process may still write is decided by WriteRight, which
// owns the lock; this type only takes, checks, describes and lets go of it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <mutex>
#include <string_view>

#include <sys/stat.h>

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

    // dataFolder: canonical. Taking it again once taken is a no-op. By the
    // launch, before any other thread asks the lock anything.
    Result take(const QString& dataFolder);
    bool held() const;
    // The errno behind the last notTaken.
    int error() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return error_;
    }
    // The lock file's path, once take ran.
    QString path() const { return QFile::decodeName(path_); }
    // Lets go of the lock (a launch that hands its files over).
    void release();

    // What the lock file's name gives now, from any thread. unanswered: the
    // look-up itself failed (a USB or network data folder that blinks, the
    // folder's permissions taken away for a moment), which says nothing of
    // who holds the name; *error tells why. A look-up that does not return
    // (a hung network folder) holds only its own thread: no call of this
    // type waits for a call into the file system made by another thread.
    enum class Name { ours, other, unanswered };
    Name lookName(int* error = nullptr) const;
    // Whether the lock file's name still gives the very file this process
    // holds. Any thread.
    bool nameGivesOurs() const { return lookName() == Name::ours; }

    // The name no longer gives our file: locks the one it gives now, without
    // taking it as ours yet (*fd, and what fstat gave in *st; adopt or close
    // it). Any thread.
    Result lockNamed(int* fd, struct stat* st);
    // The file lockNamed locked is this process's lock from now on.
    void adopt(int fd, const struct stat& st);

    // What the lock file's name gave when this process stopped writing.
    enum class Loss {
        none,        // still the writer
        otherHolder, // a file another program holds: another window took the library
        // A file nobody held, but another program wrote meanwhile: the
        // library (an outside sqlite3 write, a window that wrote and quit),
        // the settings (a hand edit, a window that saved and quit), or both.
        libraryWritten,
        settingsWritten,
        libraryAndSettingsWritten,
        link, // a symbolic link, dangling or not
        fifo,
        folder,
        notAFile,   // a socket or a device
        unlockable, // a regular file that could not be opened or locked: lossError() says why
    };
    // lockNamed gave r (not taken): the loss that what the name gives now
    // stands for, or none when the name cannot be looked at or gives nothing
    // and no file could be made there (*error says why): that is a folder
    // that does not answer, not another writer.
    Loss lossAtName(Result r, int* error) const;
    // This process stopped writing for good: notes why, and lets the lock go
    // so that the next launch can write.
    void giveUp(Loss loss, int error = 0);
    Loss loss() const;
    int lossError() const;

private:
    // Opens and locks the file at path_ without touching the members: *fd
    // and *st on success, *error on failure.
    Result lockPath(int* fd, struct stat* st, int* error) const;
    // Makes fd the held file (its device and inode noted) and gives the one
    // held before, to be closed by the caller outside the lock: closing a
    // file on a network folder may wait for its server.
    int hold(int fd, const struct stat& st);

    // Set once by take, before any other thread asks: read without the lock.
    QByteArray path_;
    // Taken only around reads and writes of the members below, never across
    // a call into the file system: the write queue, the jobs and the main
    // thread share them, and a folder that hangs must hold none of the others.
    mutable std::mutex lock_;
    int fd_ = -1;
    dev_t heldDev_ = 0;
    ino_t heldIno_ = 0;
    int error_ = 0;
    Loss loss_ = Loss::none;
    int lossError_ = 0;
};
