// The files this program makes in its own folders ("Nhac da chep", "Hieu
// ung"): library copies, the sound taken from videos, a package's songs and
// pads, the pad panel's copies. This type alone makes, names, records,
// removes and forgets them; nothing else in the program creates, renames or
// removes a file there (scripts/check_owned_folders.py fails on a new place
// that makes or removes files), but the self-test, which empties the
// folders of a data folder it marked as its own before it opens a library.
//
// A file is made without a name (O_TMPFILE) and gets one only once its bytes
// are complete, so a run killed meanwhile leaves nothing at any name. Where
// the disk makes no unnamed file (vfat, exFAT, some network disks) its hidden
// partial name (".chep-do-<hex>.tam") is recorded, then the file made there
// exclusively and recorded with its identity before its first byte, and
// renamed once complete: without replacing anything, or, on a disk that has
// no such rename and no links (exFAT through FUSE), over an empty placeholder
// this owner made exclusively at the name, recorded first, while it is still
// that placeholder. Just before a file gets its name the library records it
// ("copy_records": path, device, inode, birth time, the finished file's size,
// modification time and quick hash). Nothing is made while this process may
// not write the library, or while a record cannot be written.
//
// A record lives as long as its file. The transaction that saves a track row
// or a "kv" document naming the file marks it claimed; the one that deletes
// that row, or saves the document without the file, lets it go. A file goes
// only while this process may write, only while nothing saved names it, and
// only while the file at its name is still the very file recorded (regular,
// same device and inode, same birth time where the disk keeps one, same size,
// modification time and quick hash of its content): never the operator's
// file put at a name later, nor a `cp` over a copy, nor a copy edited in
// place, never a link or what it leads to. A file goes by being moved off
// its name to a hidden one first, in one step that never replaces anything,
// and removed there once the file moved shows to be the copy; any other file
// moved is put back.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>

class OwnedFiles;
class SerialQueue;
struct sqlite3;

// Why a file was not made or not named.
enum class OwnedRefusal {
    none,
    notRecorded, // the library took no record (held by another program, a full disk, not ours to write)
    noName,      // every name tried was taken
    cannotMake,  // the folder cannot be made or opened, or takes no file (see error)
};
// The name of the attempt-th try (0 first); empty: no more names.
using OwnedNameAt = std::function<QString(int attempt)>;

// One made file, open for writing at fd() and not named yet. Unless named,
// it goes with this object. Any thread; moved, never copied.
class OwnedFile {
public:
    struct Named {
        QString path; // empty: not named, and the file is gone
        OwnedRefusal refusal = OwnedRefusal::none;
        int error = 0; // errno of cannotMake
    };

    OwnedFile() = default;
    ~OwnedFile();
    OwnedFile(OwnedFile&& other) noexcept;
    OwnedFile& operator=(OwnedFile&& other) noexcept;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Background (it waits on the library's write queue), once every byte is
    // written. Records the whole file and gives it the first of nameAt's
    // names nothing stands at in the folder it was made in, never over
    // anything but a placeholder of its own and never through a link. The
    // descriptor is closed either way.
    Named name(const OwnedNameAt& nameAt);
    // Closes the file, which goes (a partial one while this process may
    // write; otherwise its record leaves it to whoever writes next).
    void discard();

private:
    friend class OwnedFiles;
    void closeAll();

    OwnedFiles* owner_ = nullptr;
    int fd_ = -1;
    int dfd_ = -1;       // the folder it was made in
    QString folder_;     // that folder's path, cleaned
    QByteArray partial_; // its hidden name in the folder; empty: it has none (O_TMPFILE)
};

class OwnedFiles {
public:
    using Refusal = OwnedRefusal;
    using NameAt = OwnedNameAt;

    // What the owner needs of the library's store, handed over by the store:
    // the write queue, on which every record is read and written; a
    // transaction of the records alone on the queue's connection (refused
    // while the write right says no); and the right's answer, asked on the
    // queue.
    struct Store {
        SerialQueue& writes;
        std::function<bool(const std::function<bool(sqlite3*)>& body)> recordsTransaction;
        std::function<bool()> mayWrite;
    };
    explicit OwnedFiles(Store store) : store_(std::move(store)) {}
    OwnedFiles(const OwnedFiles&) = delete;
    OwnedFiles& operator=(const OwnedFiles&) = delete;

    struct Made {
        OwnedFile file;
        Refusal refusal = Refusal::none;
        int error = 0; // errno of cannotMake
    };
    // "name", then "stem (2).ext", "stem (3).ext"...
    static NameAt numbered(const QString& name);

    // Background (it waits on the write queue). A new file in folder (made
    // if missing), open for writing, with no name yet; none while this
    // process may not write the library or the library takes no record now.
    Made make(const QString& folder);

    // Any thread; the work is queued on the write queue, behind every write
    // queued before it (the save that stops naming the files). Removes each
    // recorded whole file nothing saved names, while this process may write
    // (asked once for the whole list) and while the file at the name is
    // still the one recorded, and drops its record. A path without a record
    // is left alone: a file the operator put there, or a copy of an older
    // program.
    void remove(const QStringList& paths);

    // Background, at the start: removes each file an earlier run recorded in
    // one of folders that nothing saved names, that is still the very file
    // recorded and that last changed before changedBefore (a hidden partial:
    // the same device, inode and birth time), and an empty regular file at
    // a name recorded before its file was made (a partial, or the
    // placeholder a whole file is named over) that changed before then too;
    // drops every earlier record but those of the files still named. Nothing
    // while this process may not write the library. Returns the paths
    // removed.
    QStringList removeEarlier(const QStringList& folders, const QDateTime& changedBefore);

    // Any thread, without waiting: whether path is a whole file this owner
    // made and still keeps the record of.
    bool isOwnCopy(const QString& path) const;

    // ---- the store's own calls, on its connection

    // At the open, before any job is queued.
    void readAtOpen(sqlite3* db);
    // What one of the store's row-writing transactions saves.
    struct Saved {
        QList<QByteArray> rowPaths;              // of the rows inserted or written over
        QList<int64_t> deletedIds;               // rows about to be deleted, still in the file
        QHash<QByteArray, QByteArray> documents; // "kv" key -> value, already written
    };
    // Path -> what now names it, for the records that change.
    using Claims = QHash<QByteArray, QByteArray>;
    // Inside that transaction, after its rows and documents are written and
    // before its rows are deleted: marks which records the library names
    // from now on.
    bool claim(sqlite3* db, const Saved& saved, Claims* claims);
    // Once that transaction is committed.
    void claimed(const Claims& claims);

private:
    // The file's own steps run here, on the write queue.
    friend class OwnedFile;

    struct Record {
        bool identity = false; // device and inode known (an older program's rows may have the path alone)
        dev_t dev = 0;
        ino_t ino = 0;
        // The file's birth time (ns), where the disk keeps one; 0 unknown. An
        // inode number is given again once its file is gone: a file the
        // operator put where a recorded copy was may get the copy's.
        int64_t born = 0;
        bool partial = false;  // a hidden partial, recorded before its first byte
        // A whole file that may be named over an empty placeholder of this
        // owner's: an empty regular file at its name, left by a run killed
        // before the rename, is ours too.
        bool placeholder = false;
        bool finished = false; // the whole file, named: size and time known
        int64_t size = 0;      // bytes
        int64_t mtime = 0;     // ns
        QByteArray hash;       // the whole file's quick hash; empty: not known (an older program's record)
        QByteArray claim;      // what saved names it: "row" or "kv:<key>"; empty: nothing
    };
    // A whole file whose record can show it is still the copy.
    static bool removable(const Record& r);
    enum class AtName { same, other, gone, unknown };
    // By the name's status: a quick look before anything is opened.
    static AtName look(int dfd, const QByteArray& name, const Record& r, int64_t* changedNs = nullptr);
    // By the content too, of the file open at fd.
    static bool isRecordedFile(int fd, const Record& r);

    // Removing a file look() found to be the copy, on the write queue.
    enum class Removal {
        removed,
        other, // not the copy: it stays (put back if it was moved)
        gone,  // nothing at the name any more
        kept,  // not removed for another cause (a disk that refuses, an error)
    };
    Removal takeAway(int dfd, const QByteArray& name, const Record& r, const QByteArray& path);
    // An empty regular file (never a link) at a name recorded before its
    // file was made, that last changed before changedBeforeNs: a hidden
    // partial or a placeholder a kill left between making and recording.
    static bool removeEmptyLeftover(int dfd, const QByteArray& name, int64_t changedBeforeNs, const QByteArray& path);
    // What stands at name, moved to aside in a step that replaces nothing and
    // removed there once isIt says, through a descriptor of its own, that it
    // is the file meant; anything else goes back.
    static Removal takeOff(int dfd, const QByteArray& name, const QByteArray& aside, const QByteArray& path,
                           const std::function<bool(int fd)>& isIt);
    // The hidden name a file is moved to before it is removed, one per inode,
    // so that the start finds one a kill left there.
    static QByteArray asideName(const Record& r);
    static bool removeAside(int dfd, const QByteArray& aside, const Record& r);

    // All on the write queue.
    bool record(const QByteArray& path, const Record& r);
    // In one records transaction; the sets follow once it is committed.
    bool unrecord(const QList<QByteArray>& paths);
    // The same in two halves: inside a records transaction, and once it is
    // committed.
    static bool dropRecords(sqlite3* db, const QList<QByteArray>& paths);
    void forget(const QList<QByteArray>& paths);
    void adopt(const QByteArray& path, const Record& r);
    void makePartial(int dfd, const QString& folder, Made* made);
    OwnedFile::Named giveName(OwnedFile& file, const Record& whole, const NameAt& nameAt);
    // Once a partial has its name: its own record goes, and the whole file's
    // no longer counts an empty file at its name as ours. Kept when the
    // transaction is refused: the start finds nothing at the partial's name,
    // and the whole file at its own.
    void settleNamed(const QByteArray& path, const QByteArray& partial);
    // A partial that is not to be named: removed while this process may
    // write and it is still the file recorded.
    void dropPartial(int dfd, const QString& folder, const QByteArray& name);
    static bool ensureTable(sqlite3* db);

    Store store_;
    // Write queue only: every record, and those of them an earlier run left
    // that the start has not settled yet.
    QHash<QByteArray, Record> records_;
    QSet<QByteArray> earlier_;
    // The paths of the whole files recorded, for questions from any thread.
    mutable std::mutex namesLock_;
    QSet<QString> names_;
};
