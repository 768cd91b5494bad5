#include "library/OwnedFiles.h"

#include "library/FileUtil.h"
#include "library/QuickHash.h"
#include "library/Seams.h"
#include "library/SerialQueue.h"
#include "library/SqlStmt.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

constexpr int kMostNames = 1000;
// What a record's claim holds: a track row names the file, or the "kv"
// document of the key after the prefix does.
const QByteArray kRowClaim = QByteArrayLiteral("row");
const QByteArray kDocumentClaim = QByteArrayLiteral("kv:");
// What a record's "partial" column holds besides 0, a whole file.
constexpr int kPartial = 1;     // a hidden partial
constexpr int kPlaceholder = 2; // a whole file that may be named over a placeholder of ours

// The folder itself never through a link: O_NOFOLLOW on its last part, and
// every look, link and removal below goes through the descriptor.
int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(QDir::cleanPath(folder)).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int64_t nsOf(const struct timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void splitPath(const QString& path, QString* folder, QByteArray* name)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    *folder = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
    *name = QFile::encodeName(clean.mid(slash + 1));
}

// A name of one entry in the folder: never a path, never cut short by a NUL.
bool usableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The path as a JSON document spells it, quotes included: a document names
// the file when it holds exactly this.
QByteArray asJsonString(const QByteArray& utf8)
{
    QByteArray a = QJsonDocument(QJsonArray{QString::fromUtf8(utf8)}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// The folder, and those above it where missing; the errno of the first that
// cannot be made, so that a refusal names its cause (a read-only disk, not
// "no such folder").
int makeFolder(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0)
        if (const int above = makeFolder(path.left(slash)))
            return above;
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// The empty file this owner made at `to` and nothing else: regular, never a
// link, the very inode held.
bool isOwnPlaceholder(int dfd, const QByteArray& to, const struct stat& held)
{
    struct stat at {};
    return ::fstatat(dfd, to.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(at.st_mode)
        && at.st_dev == held.st_dev && at.st_ino == held.st_ino && at.st_size == 0;
}

// A disk without links or a rename that does not replace (exFAT through
// FUSE): the name is taken by an empty placeholder made exclusively, and the
// partial renamed over it while it is still that placeholder. The caller
// recorded the name first, so a kill between the two leaves an empty file
// the next start knows as ours.
bool renameOverPlaceholder(int dfd, const QByteArray& from, const QByteArray& to)
{
    const int held =
        ::openat(dfd, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (held < 0)
        return false;
    struct stat mine {};
    const bool ours = ::fstat(held, &mine) == 0 && isOwnPlaceholder(dfd, to, mine);
    ::close(held);
    if (!ours) {
        // Someone else's file stands there now: a taken name.
        errno = EEXIST;
        return false;
    }
    if (::renameat(dfd, from.constData(), dfd, to.constData()) == 0)
        return true;
    const int error = errno;
    if (isOwnPlaceholder(dfd, to, mine))
        ::unlinkat(dfd, to.constData(), 0);
    errno = error;
    return false;
}

// Renames only to a free name; a file system without the no-replace rename
// gets a link, which fails on a taken name just as well, and an unlink; one
// that links no files either, a placeholder of its own to rename over.
bool renameToFree(int dfd, const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(dfd, from.constData(), dfd, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(dfd, from.constData(), dfd, to.constData(), 0) == 0) {
        ::unlinkat(dfd, from.constData(), 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return false;
    return renameOverPlaceholder(dfd, from, to);
}

// Moves what stands at from, whatever it is at that moment, to the free
// name to, never over anything. A disk without the no-replace rename (exFAT
// and bindfs through FUSE answer EINVAL) gets to taken first by an empty
// placeholder of its own, which a plain rename then replaces: a link would
// not do, as such disks often refuse links, and moving by a link leaves from
// to be removed by its name, which is what may take a file put there
// meanwhile.
bool moveToFree(int dfd, const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(dfd, from.constData(), dfd, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return renameOverPlaceholder(dfd, from, to);
}

// The descriptors of the folders one pass works in, each opened once.
class Folders {
public:
    Folders() = default;
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;
    ~Folders()
    {
        for (const int dfd : std::as_const(dfds_))
            if (dfd >= 0)
                ::close(dfd);
    }
    int at(const QString& folder)
    {
        const auto it = dfds_.constFind(folder);
        return it != dfds_.cend() ? *it : *dfds_.insert(folder, openFolder(folder));
    }

private:
    QHash<QString, int> dfds_;
};

// The quick hash of a whole file just written through fd, which may be open
// for writing only: read again through /proc or, without it, at its hidden
// partial name while that is still the file. Empty: not known.
QByteArray hashOfWritten(int fd, int dfd, const QByteArray& partial)
{
    if (const std::optional<QString> own = quickHashOf(fd))
        return own->toLatin1();
    int again = ::open(("/proc/self/fd/" + QByteArray::number(fd)).constData(), O_RDONLY | O_CLOEXEC);
    if (again < 0 && !partial.isEmpty() && dfd >= 0) {
        again = ::openat(dfd, partial.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat written {
        }, read{};
        if (again >= 0
            && (::fstat(fd, &written) != 0 || ::fstat(again, &read) != 0 || written.st_dev != read.st_dev
                || written.st_ino != read.st_ino)) {
            ::close(again);
            again = -1;
        }
    }
    if (again < 0)
        return {};
    const std::optional<QString> hash = quickHashOf(again);
    ::close(again);
    return hash ? hash->toLatin1() : QByteArray();
}

} // namespace

OwnedFile::~OwnedFile()
{
    discard();
}

OwnedFile::OwnedFile(OwnedFile&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), fd_(std::exchange(other.fd_, -1)),
      dfd_(std::exchange(other.dfd_, -1)), folder_(std::exchange(other.folder_, QString())),
      partial_(std::exchange(other.partial_, QByteArray()))
{
}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept
{
    if (this != &other) {
        discard();
        owner_ = std::exchange(other.owner_, nullptr);
        fd_ = std::exchange(other.fd_, -1);
        dfd_ = std::exchange(other.dfd_, -1);
        folder_ = std::exchange(other.folder_, QString());
        partial_ = std::exchange(other.partial_, QByteArray());
    }
    return *this;
}

void OwnedFile::closeAll()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (dfd_ >= 0)
        ::close(std::exchange(dfd_, -1));
    owner_ = nullptr;
    folder_.clear();
    partial_.clear();
}

void OwnedFile::discard()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    // An unnamed file went with its descriptor.
    if (owner_ && !partial_.isEmpty() && dfd_ >= 0) {
        OwnedFiles* owner = owner_;
        const int dfd = std::exchange(dfd_, -1);
        owner->store_.writes.async([owner, dfd, folder = folder_, name = partial_] {
            owner->dropPartial(dfd, folder, name);
            ::close(dfd);
        });
    }
    closeAll();
}

OwnedFile::Named OwnedFile::name(const OwnedNameAt& nameAt)
{
    Named named;
    struct stat st {};
    if (fd_ < 0 || !owner_ || ::fstat(fd_, &st) != 0) {
        named.refusal = OwnedRefusal::cannotMake;
        named.error = fd_ < 0 ? EBADF : errno;
        discard();
        return named;
    }
    OwnedFiles::Record whole;
    whole.identity = true;
    whole.dev = st.st_dev;
    whole.ino = st.st_ino;
    whole.born = birthTimeNs(fd_, "");
    whole.finished = true;
    whole.size = st.st_size;
    whole.mtime = nsOf(st.st_mtim);
    whole.hash = hashOfWritten(fd_, dfd_, partial_);
    OwnedFiles* owner = owner_;
    named = owner->store_.writes.sync([&] { return owner->giveName(*this, whole, nameAt); });
    if (named.path.isEmpty())
        discard();
    else
        closeAll();
    return named;
}

OwnedFiles::NameAt OwnedFiles::numbered(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    return [name, stem, ext](int attempt) {
        return attempt == 0 ? name
                            : stem + QStringLiteral(" (") + QString::number(attempt + 1) + QLatin1Char(')') + ext;
    };
}

bool OwnedFiles::ensureTable(sqlite3* db)
{
    if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS copy_records(path TEXT PRIMARY KEY)", nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return false;
    // A table an older program made lacks the later columns: its rows keep
    // them NULL, and a row without the finished file's size, time and quick
    // hash is never used to remove a file.
    QSet<QByteArray> present;
    {
        SqlStmt info(db, "PRAGMA table_info(copy_records)");
        if (!info.st)
            return false;
        while (sqlite3_step(info.st) == SQLITE_ROW)
            present.insert(columnBytes(info.st, 1));
    }
    for (const char* column : {"dev INTEGER", "ino INTEGER", "born INTEGER", "size INTEGER", "mtime INTEGER",
                               "partial INTEGER", "claim TEXT", "hash TEXT"}) {
        const QByteArray c(column);
        if (present.contains(c.left(c.indexOf(' '))))
            continue;
        if (sqlite3_exec(db, ("ALTER TABLE copy_records ADD COLUMN " + c).constData(), nullptr, nullptr, nullptr)
            != SQLITE_OK)
            return false;
    }
    return true;
}

void OwnedFiles::readAtOpen(sqlite3* db)
{
    QSet<QByteArray> present;
    {
        SqlStmt info(db, "PRAGMA table_info(copy_records)");
        while (info.st && sqlite3_step(info.st) == SQLITE_ROW)
            present.insert(columnBytes(info.st, 1));
    }
    if (!present.contains("path"))
        return;
    QByteArray sql = "SELECT path";
    for (const char* column : {"dev", "ino", "born", "size", "mtime", "partial", "claim", "hash"})
        sql += present.contains(column) ? QByteArray(", ") + column : QByteArray(", NULL");
    sql += " FROM copy_records";
    SqlStmt st(db, sql.constData());
    while (st.st && sqlite3_step(st.st) == SQLITE_ROW) {
        const QByteArray path = columnBytes(st.st, 0);
        const auto integer = [&](int i) { return sqlite3_column_type(st.st, i) == SQLITE_INTEGER; };
        Record r;
        // dev -1: an older program's record of a name alone.
        r.identity = integer(1) && integer(2) && sqlite3_column_int64(st.st, 1) != -1;
        r.dev = dev_t(sqlite3_column_int64(st.st, 1));
        r.ino = ino_t(sqlite3_column_int64(st.st, 2));
        r.born = sqlite3_column_int64(st.st, 3); // NULL: 0, unknown
        r.finished = integer(4) && integer(5);
        r.size = sqlite3_column_int64(st.st, 4);
        r.mtime = sqlite3_column_int64(st.st, 5);
        r.partial = sqlite3_column_int64(st.st, 6) == kPartial;
        r.placeholder = sqlite3_column_int64(st.st, 6) == kPlaceholder;
        r.claim = columnBytes(st.st, 7);
        r.hash = columnBytes(st.st, 8);
        records_.insert(path, r);
        earlier_.insert(path);
        if (removable(r)) {
            std::lock_guard lock(namesLock_);
            names_.insert(QString::fromUtf8(path));
        }
    }
}

OwnedFiles::AtName OwnedFiles::look(int dfd, const QByteArray& name, const Record& r, int64_t* changedNs)
{
    struct stat st {};
    if (::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? AtName::gone : AtName::unknown;
    if (changedNs)
        *changedNs = nsOf(st.st_ctim);
    if (!r.identity || !S_ISREG(st.st_mode) || st.st_dev != r.dev || st.st_ino != r.ino)
        return AtName::other;
    if (r.born != 0) {
        const int64_t now = birthTimeNs(dfd, name.constData());
        if (now != 0 && now != r.born)
            return AtName::other;
    }
    // A `cp` over the file keeps its inode and birth: its time tells it.
    if (r.finished && (int64_t(st.st_size) != r.size || nsOf(st.st_mtim) != r.mtime))
        return AtName::other;
    return AtName::same;
}

bool OwnedFiles::removable(const Record& r)
{
    return r.identity && r.finished && !r.partial && !r.hash.isEmpty();
}

bool OwnedFiles::isRecordedFile(int fd, const Record& r)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !r.identity || !S_ISREG(st.st_mode) || st.st_dev != r.dev || st.st_ino != r.ino)
        return false;
    if (r.born != 0) {
        const int64_t now = birthTimeNs(fd, "");
        if (now != 0 && now != r.born)
            return false;
    }
    if (!r.finished)
        return r.partial;
    if (int64_t(st.st_size) != r.size || nsOf(st.st_mtim) != r.mtime || r.hash.isEmpty())
        return false;
    // Edited in place with its size and time put back (a tag editor that
    // keeps the time): only the content tells.
    const std::optional<QString> hash = quickHashOf(fd);
    return hash && hash->toLatin1() == r.hash;
}

QByteArray OwnedFiles::asideName(const Record& r)
{
    return ".dang-xoa-" + QByteArray::number(quint64(r.ino), 16) + ".tam";
}

bool OwnedFiles::removeAside(int dfd, const QByteArray& aside, const Record& r)
{
    const int fd = ::openat(dfd, aside.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool recorded = isRecordedFile(fd, r);
    ::close(fd);
    return recorded && ::unlinkat(dfd, aside.constData(), 0) == 0;
}

OwnedFiles::Removal OwnedFiles::takeAway(int dfd, const QByteArray& name, const Record& r, const QByteArray& path)
{
    return takeOff(dfd, name, asideName(r), path, [&r](int fd) { return isRecordedFile(fd, r); });
}

bool OwnedFiles::removeEmptyLeftover(int dfd, const QByteArray& name, int64_t changedBeforeNs, const QByteArray& path)
{
    struct stat seen {};
    {
        const int fd = ::openat(dfd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool leftover = ::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode) && seen.st_size == 0
            && nsOf(seen.st_ctim) < changedBeforeNs;
        ::close(fd);
        if (!leftover)
            return false;
    }
    const QByteArray aside = ".dang-xoa-" + QByteArray::number(quint64(seen.st_ino), 16) + ".tam";
    return takeOff(dfd, name, aside, path,
                   [&seen](int fd) {
                       struct stat now {};
                       return ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_size == 0
                           && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino;
                   })
        == Removal::removed;
}

OwnedFiles::Removal OwnedFiles::takeOff(int dfd, const QByteArray& name, const QByteArray& aside,
                                        const QByteArray& path, const std::function<bool(int fd)>& isIt)
{
    const auto isItAt = [&](const QByteArray& at) {
        const int fd = ::openat(dfd, at.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool it = isIt(fd);
        ::close(fd);
        return it;
    };
    // Read through a descriptor of its own first, so that a file that is
    // not the one meant is not even moved.
    {
        const int fd = ::openat(dfd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT ? Removal::gone : errno == ELOOP ? Removal::other : Removal::kept;
        const bool it = isIt(fd);
        ::close(fd);
        if (!it)
            return Removal::other;
    }
    atSeam(Seam::removal, QString::fromUtf8(path));
    // A file moved onto the name since that look would go with a removal by
    // the name: the file is taken off the name in one step instead, and
    // removed only once the one taken shows to be the one meant.
    if (!moveToFree(dfd, name, aside))
        return errno == ENOENT ? Removal::gone : Removal::kept;
    if (isItAt(aside) && ::unlinkat(dfd, aside.constData(), 0) == 0)
        return Removal::removed;
    // Not the one meant: back at its name, never over what
    // stands there by now; else at the first free name beside it.
    const NameAt nameAt = numbered(QFile::decodeName(name));
    for (int attempt = 0; attempt < kMostNames; ++attempt) {
        const QByteArray back = QFile::encodeName(nameAt(attempt));
        if (moveToFree(dfd, aside, back)) {
            if (attempt > 0)
                std::fprintf(stderr, "quorla: a file found at %s while removing the copy there is kept as %s\n",
                             path.constData(), back.constData());
            return Removal::other;
        }
        if (errno != EEXIST)
            break;
    }
    std::fprintf(stderr, "quorla: a file found at %s while removing the copy there is kept as %s in its folder\n",
                 path.constData(), aside.constData());
    return Removal::other;
}

bool OwnedFiles::record(const QByteArray& path, const Record& r)
{
    return store_.recordsTransaction([&](sqlite3* db) {
        if (!ensureTable(db))
            return false;
        SqlStmt ins(db,
                    "INSERT OR REPLACE INTO copy_records(path, dev, ino, born, size, mtime, partial, claim, hash) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8)");
        if (!ins.st)
            return false;
        bindBytes(ins.st, 1, path);
        // NULL: a name recorded before its file is made.
        if (r.identity) {
            sqlite3_bind_int64(ins.st, 2, sqlite3_int64(r.dev));
            sqlite3_bind_int64(ins.st, 3, sqlite3_int64(r.ino));
        }
        if (r.born != 0)
            sqlite3_bind_int64(ins.st, 4, r.born);
        if (r.finished) {
            sqlite3_bind_int64(ins.st, 5, r.size);
            sqlite3_bind_int64(ins.st, 6, r.mtime);
        }
        sqlite3_bind_int(ins.st, 7, r.partial ? kPartial : r.placeholder ? kPlaceholder : 0);
        if (!r.hash.isEmpty())
            bindBytes(ins.st, 8, r.hash);
        return sqlite3_step(ins.st) == SQLITE_DONE;
    });
}

bool OwnedFiles::unrecord(const QList<QByteArray>& paths)
{
    if (paths.isEmpty())
        return true;
    const bool dropped = store_.recordsTransaction([&](sqlite3* db) { return dropRecords(db, paths); });
    if (dropped)
        forget(paths);
    return dropped;
}

bool OwnedFiles::dropRecords(sqlite3* db, const QList<QByteArray>& paths)
{
    if (paths.isEmpty())
        return true;
    SqlStmt del(db, "DELETE FROM copy_records WHERE path=?1");
    if (!del.st)
        return false;
    for (const QByteArray& p : paths) {
        sqlite3_reset(del.st);
        bindBytes(del.st, 1, p);
        if (sqlite3_step(del.st) != SQLITE_DONE)
            return false;
    }
    return true;
}

void OwnedFiles::forget(const QList<QByteArray>& paths)
{
    std::lock_guard lock(namesLock_);
    for (const QByteArray& p : paths) {
        records_.remove(p);
        earlier_.remove(p);
        names_.remove(QString::fromUtf8(p));
    }
}

void OwnedFiles::adopt(const QByteArray& path, const Record& r)
{
    // Whatever an earlier run recorded at this name is replaced.
    earlier_.remove(path);
    records_.insert(path, r);
    if (removable(r)) {
        std::lock_guard lock(namesLock_);
        names_.insert(QString::fromUtf8(path));
    }
}

OwnedFiles::Made OwnedFiles::make(const QString& folder)
{
    Made made;
    const QString clean = QDir::cleanPath(folder);
    int dfd = -1;
    store_.writes.sync([&] {
        // A window that may not write, or a library another program holds,
        // gets no file at all, not even its folder: a write of nothing asks
        // for the library's write lock as a record will.
        if (!store_.recordsTransaction([](sqlite3* db) {
                return ensureTable(db)
                    && sqlite3_exec(db, "DELETE FROM copy_records WHERE 0", nullptr, nullptr, nullptr) == SQLITE_OK;
            })) {
            made.refusal = Refusal::notRecorded;
            return;
        }
        const int missing = makeFolder(QFile::encodeName(clean));
        dfd = missing ? -1 : openFolder(clean);
        if (dfd < 0) {
            made.refusal = Refusal::cannotMake;
            made.error = missing ? missing : errno;
            return;
        }
        // Linked later through /proc, as only a process allowed to read any
        // file could link it by its descriptor.
        const int unnamed = ::openat(dfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (unnamed >= 0 && ::access("/proc/self/fd", X_OK) == 0) {
            made.file.owner_ = this;
            made.file.fd_ = unnamed;
            return;
        }
        if (unnamed >= 0)
            ::close(unnamed);
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            made.refusal = Refusal::cannotMake;
            made.error = errno;
            return;
        }
        makePartial(dfd, clean, &made);
    });
    if (made.file.owner_) {
        made.file.dfd_ = dfd;
        made.file.folder_ = clean;
    } else if (dfd >= 0) {
        ::close(dfd);
    }
    return made;
}

// A disk that makes no unnamed file: a hidden partial, its name recorded
// before it is made exclusively, and its identity before its first byte. A
// kill between the two leaves an empty file at a recorded name, which the
// next start removes.
void OwnedFiles::makePartial(int dfd, const QString& folder, Made* made)
{
    int fd = -1;
    QByteArray name, path;
    Record r;
    r.partial = true;
    for (int attempt = 0; attempt < kMostNames && fd < 0; ++attempt) {
        const quint64 id = QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull;
        name = ".chep-do-" + QByteArray::number(id, 16) + ".tam";
        path = (folder + QLatin1Char('/')).toUtf8() + QFile::decodeName(name).toUtf8();
        if (!record(path, r)) {
            made->refusal = Refusal::notRecorded;
            return;
        }
        fd = ::openat(dfd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int error = errno;
            // Someone else's file, or none: the name is not ours to remove.
            unrecord({path});
            if (error != EEXIST) {
                made->refusal = Refusal::cannotMake;
                made->error = error;
                return;
            }
        }
    }
    if (fd < 0) {
        made->refusal = Refusal::noName;
        return;
    }
    atSeam(Seam::partial, QString::fromUtf8(path));
    // Writes to the file are plain blocking ones again.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    ::fstat(fd, &st);
    r.identity = true;
    r.dev = st.st_dev;
    r.ino = st.st_ino;
    r.born = birthTimeNs(fd, "");
    if (!record(path, r)) {
        ::close(fd);
        // Its name stays recorded: should this fail too, the next start
        // removes the empty file.
        takeAway(dfd, name, r, path);
        made->refusal = Refusal::notRecorded;
        return;
    }
    adopt(path, r);
    made->file.owner_ = this;
    made->file.fd_ = fd;
    made->file.partial_ = name;
}

OwnedFile::Named OwnedFiles::giveName(OwnedFile& file, const Record& whole, const NameAt& nameAt)
{
    OwnedFile::Named named;
    const QString base = file.folder_ + QLatin1Char('/');
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(file.fd_);
    for (int attempt = 0; attempt < kMostNames; ++attempt) {
        const QString name = nameAt(attempt);
        if (!usableName(name))
            break;
        const QByteArray local = QFile::encodeName(name);
        struct stat at {};
        if (::fstatat(file.dfd_, local.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT) {
            named.refusal = Refusal::cannotMake;
            named.error = errno;
            return named;
        }
        // Recorded before the name is given: on the write queue, as the
        // start's clean-up runs, which so never meets a named file of ours
        // without its record.
        const QByteArray path = (base + name).toUtf8();
        Record atName = whole;
        atName.placeholder = !file.partial_.isEmpty();
        if (!record(path, atName)) {
            named.refusal = Refusal::notRecorded;
            return named;
        }
        // Never over what stands at the name, nor through a link there.
        const bool given = file.partial_.isEmpty()
            ? ::linkat(AT_FDCWD, proc.constData(), file.dfd_, local.constData(), AT_SYMLINK_FOLLOW) == 0
            : renameToFree(file.dfd_, file.partial_, local);
        const int error = errno;
        if (given) {
            adopt(path, whole);
            if (!file.partial_.isEmpty()) {
                settleNamed(path, (base + QFile::decodeName(file.partial_)).toUtf8());
                file.partial_.clear();
            }
            named.path = QString::fromUtf8(path);
            return named;
        }
        // The record names no file of this identity; kept if it cannot be
        // dropped, the start drops it.
        unrecord({path});
        if (error != EEXIST) {
            named.refusal = Refusal::cannotMake;
            named.error = error;
            return named;
        }
    }
    named.refusal = Refusal::noName;
    return named;
}

void OwnedFiles::settleNamed(const QByteArray& path, const QByteArray& partial)
{
    const bool settled = store_.recordsTransaction([&](sqlite3* db) {
        SqlStmt del(db, "DELETE FROM copy_records WHERE path=?1");
        SqlStmt whole(db, "UPDATE copy_records SET partial=0 WHERE path=?1");
        if (!del.st || !whole.st)
            return false;
        bindBytes(del.st, 1, partial);
        bindBytes(whole.st, 1, path);
        return sqlite3_step(del.st) == SQLITE_DONE && sqlite3_step(whole.st) == SQLITE_DONE;
    });
    if (settled) {
        records_.remove(partial);
        earlier_.remove(partial);
    }
}

void OwnedFiles::dropPartial(int dfd, const QString& folder, const QByteArray& name)
{
    const QByteArray path = (folder + QLatin1Char('/') + QFile::decodeName(name)).toUtf8();
    const auto it = records_.constFind(path);
    if (it == records_.cend() || !it->partial)
        return;
    const Record r = *it;
    bool settled = false;
    // The right is asked by the transaction, once it holds the library's
    // write lock.
    const bool done = store_.recordsTransaction([&](sqlite3* db) {
        switch (look(dfd, name, r)) {
        case AtName::same:
            settled = takeAway(dfd, name, r, path) != Removal::kept;
            break;
        case AtName::gone:
        case AtName::other:
            settled = true;
            break;
        case AtName::unknown:
            break;
        }
        return !settled || dropRecords(db, {path});
    });
    if (done && settled)
        forget({path});
}

void OwnedFiles::remove(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QList<QByteArray> utf8;
    for (const QString& p : paths)
        utf8.append(QDir::cleanPath(p).toUtf8());
    store_.writes.async([this, utf8] {
        QList<QByteArray> settled;
        // One transaction for the whole list: the right is asked once, while
        // it holds the library's write lock, and nothing is removed when it
        // says no.
        const bool done = store_.recordsTransaction([&](sqlite3* db) {
            Folders folders;
            for (const QByteArray& p : utf8) {
                const auto it = records_.constFind(p);
                // A saved row or document names it still (the save that stops
                // naming it failed, or is not made yet): it stays, and the start
                // removes it once nothing does.
                if (it == records_.cend() || !removable(*it) || !it->claim.isEmpty())
                    continue;
                QString folder;
                QByteArray name;
                splitPath(QString::fromUtf8(p), &folder, &name);
                const int dfd = folders.at(folder);
                if (dfd < 0)
                    continue;
                switch (look(dfd, name, *it)) {
                case AtName::same:
                    if (takeAway(dfd, name, *it, p) != Removal::kept)
                        settled.append(p);
                    break;
                // Gone, or someone else's file at the name: the record can never
                // be shown to hold again.
                case AtName::gone:
                case AtName::other:
                    settled.append(p);
                    break;
                case AtName::unknown:
                    break;
                }
            }
            return dropRecords(db, settled);
        });
        if (done)
            forget(settled);
    });
}

QStringList OwnedFiles::removeEarlier(const QStringList& folders, const QDateTime& changedBefore)
{
    // In ns: a copy a run killed just before this start differs from one
    // begun after it by milliseconds, well within one second.
    const qint64 before = changedBefore.toMSecsSinceEpoch() * 1000000;
    QSet<QString> allowed;
    for (const QString& f : folders)
        allowed.insert(QDir::cleanPath(f));
    return store_.writes.sync([&] {
        QStringList removed;
        if (earlier_.isEmpty())
            return removed;
        QList<QByteArray> settled;
        bool allowedToWrite = false;
        // One transaction for them all: the right is asked once, while it
        // holds the library's write lock, and nothing is removed when it
        // says no.
        const bool committed = store_.recordsTransaction([&](sqlite3* db) {
            allowedToWrite = true;
            Folders dfds;
            for (const QByteArray& p : std::as_const(earlier_)) {
                const Record r = records_.value(p);
                QString folder;
                QByteArray name;
                splitPath(QString::fromUtf8(p), &folder, &name);
                // Recorded elsewhere (a data folder moved since), or by an older
                // program that kept no identity, no finished size and time or no
                // quick hash: nothing to remove, the record goes. (A placeholder
                // a kill left is told by being empty; its copy, by the record.)
                if (!(removable(r) || r.partial || r.placeholder) || !allowed.contains(folder)) {
                    settled.append(p);
                    continue;
                }
                const int dfd = dfds.at(folder);
                // A partial's name recorded before its file was made.
                if (!r.identity) {
                    if (dfd >= 0 && removeEmptyLeftover(dfd, name, before, p))
                        removed.append(QString::fromUtf8(p));
                    settled.append(p);
                    continue;
                }
                int64_t changed = 0;
                const AtName at = dfd < 0 ? AtName::unknown : look(dfd, name, r, &changed);
                // A copy a saved track or pad names lives on with its record.
                if (!r.claim.isEmpty() && (at == AtName::same || at == AtName::unknown))
                    continue;
                // The status-change time: nothing sets it back, and every write
                // or rename moves it on.
                if (r.claim.isEmpty() && at == AtName::same && changed < before
                    && takeAway(dfd, name, r, p) == Removal::removed)
                    removed.append(QString::fromUtf8(p));
                // The placeholder a whole copy was to be named over.
                else if (r.claim.isEmpty() && at == AtName::other && r.placeholder
                         && removeEmptyLeftover(dfd, name, before, p))
                    removed.append(QString::fromUtf8(p));
                // A run killed while it removed the copy left it aside.
                const QByteArray aside = asideName(r);
                if (r.claim.isEmpty() && at == AtName::gone && look(dfd, aside, r, &changed) == AtName::same
                    && changed < before && removeAside(dfd, aside, r))
                    removed.append(QString::fromUtf8(p));
                settled.append(p);
            }
            return dropRecords(db, settled);
        });
        if (!allowedToWrite)
            return removed;
        if (committed)
            forget(settled);
        earlier_.clear();
        return removed;
    });
}

bool OwnedFiles::isOwnCopy(const QString& path) const
{
    if (path.isEmpty())
        return false;
    std::lock_guard lock(namesLock_);
    return names_.contains(QDir::cleanPath(path));
}

bool OwnedFiles::claim(sqlite3* db, const Saved& saved, Claims* claims)
{
    if (records_.isEmpty())
        return true;
    Claims next;
    const auto claimOf = [&](const QByteArray& p) {
        const auto n = next.constFind(p);
        return n != next.cend() ? *n : records_.value(p).claim;
    };
    const auto set = [&](const QByteArray& p, const QByteArray& by) {
        if (records_.value(p).claim == by)
            next.remove(p);
        else
            next.insert(p, by);
    };
    QSet<QByteArray> byRows;
    for (const QByteArray& p : saved.rowPaths) {
        const auto it = records_.constFind(p);
        if (it != records_.cend() && it->finished && !it->partial) {
            byRows.insert(p);
            set(p, kRowClaim);
        }
    }
    // Records a saved thing named until now and may no longer: what names
    // them now is asked of the whole file below.
    QSet<QByteArray> released;
    if (!saved.documents.isEmpty())
        for (auto it = records_.cbegin(); it != records_.cend(); ++it) {
            // A row's claim outweighs a document's; the rows above set
            // only that.
            if (!it->finished || it->partial || it->claim == kRowClaim || byRows.contains(it.key()))
                continue;
            const QByteArray needle = asJsonString(it.key());
            QByteArray by;
            for (auto doc = saved.documents.cbegin(); doc != saved.documents.cend() && by.isEmpty(); ++doc)
                if (doc->contains(needle))
                    by = kDocumentClaim + doc.key();
            if (!by.isEmpty())
                set(it.key(), by);
            else if (it->claim.startsWith(kDocumentClaim)
                     && saved.documents.contains(it->claim.mid(kDocumentClaim.size())))
                released.insert(it.key());
        }
    if (!saved.deletedIds.isEmpty()) {
        QSet<QByteArray> leaving;
        SqlStmt pathOf(db, "SELECT path FROM tracks WHERE id=?1");
        if (!pathOf.st)
            return false;
        for (const int64_t id : saved.deletedIds) {
            sqlite3_reset(pathOf.st);
            sqlite3_bind_int64(pathOf.st, 1, id);
            if (sqlite3_step(pathOf.st) != SQLITE_ROW)
                continue;
            const QByteArray p = columnBytes(pathOf.st, 0);
            if (records_.contains(p) && claimOf(p) == kRowClaim && !byRows.contains(p))
                leaving.insert(p);
        }
        if (!leaving.isEmpty()) {
            // One walk over the rows: another row naming the file keeps it.
            const QSet<int64_t> deleted(saved.deletedIds.cbegin(), saved.deletedIds.cend());
            SqlStmt rows(db, "SELECT id, path FROM tracks");
            if (!rows.st)
                return false;
            int rc = SQLITE_ROW;
            while (!leaving.isEmpty() && (rc = sqlite3_step(rows.st)) == SQLITE_ROW)
                if (!deleted.contains(sqlite3_column_int64(rows.st, 0)))
                    leaving.remove(columnBytes(rows.st, 1));
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return false;
            released.unite(leaving);
        }
    }
    if (!released.isEmpty()) {
        QList<std::pair<QByteArray, QByteArray>> documents;
        SqlStmt kv(db, "SELECT key, value FROM kv");
        if (!kv.st)
            return false;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(kv.st)) == SQLITE_ROW)
            documents.append({columnBytes(kv.st, 0), columnBytes(kv.st, 1)});
        if (rc != SQLITE_DONE)
            return false;
        for (const QByteArray& p : std::as_const(released)) {
            const QByteArray needle = asJsonString(p);
            QByteArray by;
            for (const auto& [key, value] : std::as_const(documents))
                if (value.contains(needle)) {
                    by = kDocumentClaim + key;
                    break;
                }
            set(p, by);
        }
    }
    if (next.isEmpty())
        return true;
    if (!ensureTable(db))
        return false;
    SqlStmt up(db, "UPDATE copy_records SET claim=?2 WHERE path=?1");
    if (!up.st)
        return false;
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        sqlite3_reset(up.st);
        sqlite3_clear_bindings(up.st);
        bindBytes(up.st, 1, it.key());
        if (!it->isEmpty())
            bindBytes(up.st, 2, *it);
        if (sqlite3_step(up.st) != SQLITE_DONE)
            return false;
    }
    *claims = std::move(next);
    return true;
}

void OwnedFiles::claimed(const Claims& claims)
{
    for (auto it = claims.cbegin(); it != claims.cend(); ++it)
        if (const auto r = records_.find(it.key()); r != records_.end())
            r->claim = *it;
}
