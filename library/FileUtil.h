// The small file helpers shared across the program: a file written whole
// under a name nobody else holds and moved into place, the atomic whole-file
// write built on it, the room left on a volume, and a path-inside-folder
// test. Any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Creates folder/prefix<random letters>suffix for writing, with O_CREAT |
// O_EXCL | O_NOFOLLOW | O_NONBLOCK: whatever already lies at a name (a link
// to a file elsewhere, a FIFO, a folder, someone's file) is never opened,
// followed, waited on or written; another name is drawn. The descriptor, or
// -1 with errno set; *path gets the name.
int createNewFile(const QString& folder, const QString& prefix, const QString& suffix, QString* path);

// Where createNewFile draws the letters of its names from: random numbers,
// unless a test puts something at the very name the next file will take. The
// letters are a number's lower 48 bits in lower-case hex; besideTarget's 32
// letters are the number zero-padded. Null: random again.
using NameDraw = uint64_t (*)();
void setNameDrawForTests(NameDraw draw);

// Renames from to to only while to is free (a dangling link counts as taken):
// never over a file that appeared there meanwhile. False with errno set
// (EEXIST: the name is taken).
bool renameToFreeName(const QString& from, const QString& to);

// A file made new for writing, in the folder its final name will be in (the
// move into place then stays on one volume), made by createNewFile. Unless
// moved into place, the file is removed again when the object goes.
class NewFile {
public:
    NewFile(const QString& folder, const QString& prefix, const QString& suffix);
    // For a file that replaces target: "<target's name>.quorla-<32 lower-case
    // hex digits>.tmp" beside it, a name no person gives a file.
    static NewFile besideTarget(const QString& target);
    // A name besideTarget may give, drawn the same way, for a caller that
    // notes the name before the file is made (atName).
    static QString besideName(const QString& target);
    // The file made at exactly that path, with the flags createNewFile uses:
    // not open, error() EEXIST, when anything already lies there.
    static NewFile atName(const QString& path);
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    NewFile& operator=(NewFile&&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const QString& path() const { return path_; }
    // The errno of the step that failed (ENOSPC: the disk is full).
    int error() const { return error_; }

    // Flushes the file to the disk and closes it, then gives it the target's
    // name: replace renames it over whatever the target is (a link there is
    // replaced, never followed); placeNew only takes a name that is free
    // (EEXIST otherwise, a dangling link counting as taken). The folder is
    // synced after, so the move survives a power cut too. On failure the
    // file is removed and the target left as it was.
    bool replace(const QString& target);
    bool placeNew(const QString& target);

    // Called once, as the object goes, after the file was given its name or
    // removed: removed is false only when a removal failed and the file may
    // still lie at path().
    void whenGone(std::function<void(bool removed)> gone) { gone_ = std::move(gone); }

private:
    NewFile() = default;
    bool flushAndClose();
    bool failed(int code);
    // Unlinks the file at path_, which is cleared once nothing is left there.
    void removeFile();

    int fd_ = -1;
    QString path_;
    int error_ = 0;
    std::function<void(bool)> gone_;
};

// Writes the bytes so that the target is either the old or the complete new
// file, also across a power cut: written to a NewFile beside it, flushed to
// disk and renamed over the target. A failure leaves no temporary; *error
// then holds the errno of the step that failed (ENOSPC: the disk is full).
bool writeAtomically(const QByteArray& bytes, const QString& target, int* error = nullptr);

// What a write of target that never ended (the process killed during
// writeAtomically) left beside it: regular files in the target's folder named
// exactly as NewFile::besideTarget names them (the marker and 32 hex digits:
// a name of another shape, the earlier short ones too, is left as someone's
// file), whose status last changed before changedBefore, so that a write
// going on now keeps its file (none: whatever their age, for a folder nothing
// writes now).
// Looked at with lstat: a link at such a name is never one, and nothing is
// followed. Their paths.
QStringList leftoversBeside(const QString& target, const std::optional<QDateTime>& changedBefore);
// Removes them (the link or file standing at the name, never what a link
// points to). The paths removed.
QStringList removeLeftoversBeside(const QString& target, const QDateTime& changedBefore);

// The birth time (ns) of the file at name in the folder dirFd (of dirFd
// itself when name is empty), never through a link; 0 where the disk keeps
// none.
int64_t birthTimeNs(int dirFd, const char* name);

// The bytes an ordinary user may still write on the volume holding the
// folder. None when the volume cannot be asked, or tells no size: a file
// system held in memory (ramfs) reports 0 blocks in all and 0 free, which is
// no full disk but one that does not say; writes there fail when they fail.
std::optional<uint64_t> freeBytesAt(const QString& folder);

// Whether the path lies strictly inside the root folder, after both are
// standardised (tilde, "." and ".." and doubled separators). Compared
// case-sensitively, as the file system does.
bool isPathInside(const std::optional<QString>& path, const QString& root);
