// The files this program makes in its own folders ("Nhac da chep", "Hieu
// ung"): library copies, the sound taken from videos, package and pad copies.
// Each is made here, exclusively and never through a link, at a name nothing
// stands at, and recorded in the library ("copy_records") with its device
// and inode before its first byte. The record goes in the transaction that
// saves what names the file (a track row, a document of "kv"), or when the
// file goes again. A start removes a recorded file only while the file at
// its name is still the very one recorded: never the operator's file put
// at a name later, never a link or what it leads to.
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
#include <optional>

class LibraryStore;
class OwnedFiles;

// One made file, open for writing at fd(). Unless kept, its going removes
// the file (only while its name still holds it) and forgets the record.
// Any thread; moved, never copied.
class OwnedFile {
public:
    OwnedFile() = default;
    ~OwnedFile();
    OwnedFile(OwnedFile&& other) noexcept;
    OwnedFile& operator=(OwnedFile&& other) noexcept;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const QString& path() const { return path_; }
    // Closes the descriptor; the file stays, recorded until what names it
    // is saved. False (the file removed) when the close reported an error.
    bool keep();
    // Closes and removes the file now, and forgets its record.
    void discard();

private:
    friend class OwnedFiles;
    OwnedFiles* owner_ = nullptr;
    int fd_ = -1;
    QString path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

class OwnedFiles {
public:
    // Why make gave no file.
    enum class Refusal {
        none,
        notRecorded, // the library took no record (held by another program, a full disk, not ours to write)
        noName,      // every name tried was taken
        cannotMake,  // the folder cannot be made or opened, or takes no file (see error)
    };
    struct Made {
        OwnedFile file;
        Refusal refusal = Refusal::none;
        int error = 0; // errno of cannotMake
    };
    // The name of the attempt-th try (0 first); empty: no more names.
    using NameAt = std::function<QString(int attempt)>;
    // "name", then "stem (2).ext", "stem (3).ext"...
    static NameAt numbered(const QString& name);

    // Background (it waits on the library's write queue). Makes the file in
    // folder (created if missing) at the first name nothing stands at, and
    // records it; a refused record leaves no file.
    Made make(const QString& folder, const NameAt& nameAt);

    // Background, at the start: removes each file an earlier run recorded
    // in one of folders that is still the file recorded (a regular file,
    // same device and inode, unchanged since changedBefore), then drops
    // every earlier record, whatever was found. Nothing while this process
    // may not write the library. Returns the paths removed.
    QStringList removeEarlier(const QStringList& folders, const QDateTime& changedBefore);

    // Package copies only, until their writer takes a made file: names
    // recorded before anything is written at them, without an identity.
    // The start removes a regular file at such a name that last changed
    // before it began. Waits on the write queue (background); false: not
    // recorded.
    bool recordNamed(const QStringList& paths);
    // Queued: the named files went, or were never written.
    void forgetNamed(const QStringList& paths);
    // A package's copy, just given its name by its writer (a rename of its
    // recorded hidden partial): recorded with its identity now, so that its
    // name is never recorded before a file of this run's stands there.
    // Waits on the write queue; false: not a regular file, or not recorded.
    bool recordWritten(const QString& path);
    // Removes the file recorded at path while it is still that very file,
    // and drops its record. Waits on the write queue.
    void discardWritten(const QString& path);

    // Whether the path is recorded (this run's or an earlier one's). Waits
    // on the write queue.
    bool isRecorded(const QString& path);

private:
    friend class LibraryStore;
    friend class OwnedFile;
    explicit OwnedFiles(LibraryStore& store) : store_(store) {}

    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        bool known = false; // a record of an older program: never used to remove
        bool named = false; // recordNamed's: by name alone (dev -1 in the table)
        // The file's birth time (ns), where the disk keeps one; 0 unknown. An
        // inode number is given again once its file is gone: a file the
        // operator put where a recorded copy was may get the copy's.
        int64_t born = 0;
    };
    // The write queue's, from the open on.
    void readAtOpen();
    // In the store's row-writing transaction: drops the records of the files
    // the rows' paths and the documents' texts name; *dropped gets them.
    bool dropNamed(const QList<QByteArray>& rowPaths, const QList<QByteArray>& documents, QList<QByteArray>* dropped);
    void droppedCommitted(const QList<QByteArray>& paths);
    // Queued: the file went (or never was written).
    void forget(const QString& path, dev_t dev, ino_t ino);
    bool ensureTable();
    // On the write queue, in make: the ways of making a file in the open
    // folder dfd (base: its path and a slash), filling *made.
    void makeLinked(int dfd, const QString& base, int fd, const NameAt& nameAt, Made* made);
    void makeExclusive(int dfd, const QString& base, const NameAt& nameAt, Made* made);
    bool record(const QByteArray& path, dev_t dev, ino_t ino, int64_t born);
    // In one records transaction; the sets follow once it is committed.
    bool unrecord(const QList<QByteArray>& paths);
    void adopt(Made* made, const QByteArray& path, int fd, dev_t dev, ino_t ino);

    LibraryStore& store_;
    // Write queue only: every record, and those of them an earlier run made.
    QHash<QByteArray, Identity> records_;
    QSet<QByteArray> earlier_;
};
