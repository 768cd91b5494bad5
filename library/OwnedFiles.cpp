#include "library/OwnedFiles.h"

#include "library/LibraryStore.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

constexpr int kMostNames = 1000;

struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const char* sql)
    {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    }
    ~Stmt() { sqlite3_finalize(st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
};

void bindText(sqlite3_stmt* st, int i, const QByteArray& utf8)
{
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The folder itself never through a link: O_NOFOLLOW on its last part, and
// every look and removal below goes through the descriptor.
int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(QDir::cleanPath(folder)).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The birth time (ns) of the file at name in dfd (or of dfd itself, name
// empty), never through a link; 0 where the disk keeps none.
int64_t bornAt(int dfd, const char* name)
{
    struct statx sx {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dfd, name, flags, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return 0;
    return int64_t(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

// Removes the entry only while it is still this very regular file: same
// device and inode and, where both are known, born at the same moment.
bool unlinkIfSame(int dfd, const QByteArray& name, dev_t dev, ino_t ino, int64_t born = 0)
{
    struct stat st {};
    if (::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || st.st_dev != dev || st.st_ino != ino)
        return false;
    if (born != 0) {
        const int64_t now = bornAt(dfd, name.constData());
        if (now != 0 && now != born)
            return false;
    }
    return ::unlinkat(dfd, name.constData(), 0) == 0;
}

void splitPath(const QString& path, QString* folder, QByteArray* name)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    *folder = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
    *name = QFile::encodeName(clean.mid(slash + 1));
}

// The path as a JSON document spells it, quotes included: a document names
// the file when it holds exactly this.
QByteArray asJsonString(const QByteArray& utf8)
{
    QByteArray a = QJsonDocument(QJsonArray{QString::fromUtf8(utf8)}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

} // namespace

OwnedFile::~OwnedFile()
{
    discard();
}

OwnedFile::OwnedFile(OwnedFile&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), fd_(std::exchange(other.fd_, -1)),
      path_(std::exchange(other.path_, QString())), dev_(other.dev_), ino_(other.ino_)
{
}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept
{
    if (this != &other) {
        discard();
        owner_ = std::exchange(other.owner_, nullptr);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, QString());
        dev_ = other.dev_;
        ino_ = other.ino_;
    }
    return *this;
}

bool OwnedFile::keep()
{
    if (fd_ < 0)
        return false;
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        fd_ = -1;
        discard();
        return false;
    }
    owner_ = nullptr;
    path_.clear();
    return true;
}

void OwnedFile::discard()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!owner_ || path_.isEmpty())
        return;
    QString folder;
    QByteArray name;
    splitPath(path_, &folder, &name);
    if (const int dfd = openFolder(folder); dfd >= 0) {
        unlinkIfSame(dfd, name, dev_, ino_);
        ::close(dfd);
    }
    owner_->forget(path_, dev_, ino_);
    owner_ = nullptr;
    path_.clear();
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

bool OwnedFiles::ensureTable()
{
    sqlite3* db = store_.db_;
    if (sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS copy_records(path TEXT PRIMARY KEY, dev INTEGER, ino INTEGER, born "
                     "INTEGER)",
                     nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return false;
    // A table an older program made has the path alone: its rows keep no
    // identity (NULL), and are never used to remove a file.
    Stmt probe(db, "SELECT dev, ino, born FROM copy_records LIMIT 0");
    if (probe.st)
        return true;
    Stmt identity(db, "SELECT dev, ino FROM copy_records LIMIT 0");
    if (!identity.st
        && (sqlite3_exec(db, "ALTER TABLE copy_records ADD COLUMN dev INTEGER", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_exec(db, "ALTER TABLE copy_records ADD COLUMN ino INTEGER", nullptr, nullptr, nullptr)
                != SQLITE_OK))
        return false;
    return sqlite3_exec(db, "ALTER TABLE copy_records ADD COLUMN born INTEGER", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void OwnedFiles::readAtOpen()
{
    sqlite3* db = store_.db_;
    Stmt st(db, "SELECT path, dev, ino, born FROM copy_records");
    const bool withIdentity = st.st != nullptr;
    Stmt old(withIdentity ? nullptr : db, "SELECT path FROM copy_records");
    sqlite3_stmt* s = withIdentity ? st.st : old.st;
    if (!s)
        return;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
        const QByteArray path(p, sqlite3_column_bytes(s, 0));
        Identity id;
        if (withIdentity && sqlite3_column_type(s, 1) == SQLITE_INTEGER) {
            id.named = sqlite3_column_int64(s, 1) == -1;
            id.known = !id.named && sqlite3_column_type(s, 2) == SQLITE_INTEGER;
            id.dev = dev_t(sqlite3_column_int64(s, 1));
            id.ino = ino_t(sqlite3_column_int64(s, 2));
            id.born = sqlite3_column_int64(s, 3); // NULL: 0, unknown
        }
        records_.insert(path, id);
        earlier_.insert(path);
    }
}

OwnedFiles::Made OwnedFiles::make(const QString& folder, const NameAt& nameAt)
{
    Made made;
    QDir().mkpath(folder);
    const int dfd = openFolder(folder);
    if (dfd < 0) {
        made.refusal = Refusal::cannotMake;
        made.error = errno;
        return made;
    }
    const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
    // On the write queue from the file's making to its record: the start's
    // clean-up, which runs there too, never meets a file made but not yet
    // recorded, nor an earlier record of a name made again meanwhile.
    store_.writes.sync([&] {
        if (!store_.mayWrite()) {
            made.refusal = Refusal::notRecorded;
            return;
        }
        // The file is made without a name first where the disk can, and
        // given its name only once recorded: a run killed between the two
        // leaves a record of a name nothing stands at, never a file at a
        // name no record has.
        const int unnamed = ::openat(dfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (unnamed >= 0 && ::access("/proc/self/fd", X_OK) == 0)
            makeLinked(dfd, base, unnamed, nameAt, &made);
        else if (unnamed < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            made = Made{OwnedFile(), Refusal::cannotMake, errno};
        else {
            if (unnamed >= 0)
                ::close(unnamed);
            makeExclusive(dfd, base, nameAt, &made);
        }
    });
    ::close(dfd);
    return made;
}

bool OwnedFiles::record(const QByteArray& path, dev_t dev, ino_t ino, int64_t born)
{
    return store_.recordsTransactionOf([&] {
        if (!ensureTable())
            return false;
        Stmt ins(store_.db_, "INSERT OR REPLACE INTO copy_records(path, dev, ino, born) VALUES(?1, ?2, ?3, ?4)");
        if (!ins.st)
            return false;
        bindText(ins.st, 1, path);
        sqlite3_bind_int64(ins.st, 2, sqlite3_int64(dev));
        sqlite3_bind_int64(ins.st, 3, sqlite3_int64(ino));
        if (born != 0)
            sqlite3_bind_int64(ins.st, 4, sqlite3_int64(born));
        return sqlite3_step(ins.st) == SQLITE_DONE;
    });
}

bool OwnedFiles::unrecord(const QList<QByteArray>& paths)
{
    const bool dropped = store_.recordsTransactionOf([&] {
        Stmt del(store_.db_, "DELETE FROM copy_records WHERE path=?1");
        if (!del.st)
            return false;
        for (const QByteArray& p : paths) {
            sqlite3_reset(del.st);
            bindText(del.st, 1, p);
            if (sqlite3_step(del.st) != SQLITE_DONE)
                return false;
        }
        return true;
    });
    if (dropped)
        droppedCommitted(paths);
    return dropped;
}

void OwnedFiles::adopt(Made* made, const QByteArray& path, int fd, dev_t dev, ino_t ino)
{
    // Whatever an earlier run recorded at this name is replaced.
    earlier_.remove(path);
    records_.insert(path, {dev, ino, true});
    made->file.owner_ = this;
    made->file.fd_ = fd;
    made->file.path_ = QString::fromUtf8(path);
    made->file.dev_ = dev;
    made->file.ino_ = ino;
}

void OwnedFiles::makeLinked(int dfd, const QString& base, int fd, const NameAt& nameAt, Made* made)
{
    struct stat st {};
    ::fstat(fd, &st);
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < kMostNames; ++attempt) {
        const QString name = nameAt(attempt);
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            break;
        const QByteArray local = QFile::encodeName(name);
        struct stat at {};
        if (::fstatat(dfd, local.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT) {
            *made = Made{OwnedFile(), Refusal::cannotMake, errno};
            ::close(fd);
            return;
        }
        const QByteArray path = (base + name).toUtf8();
        if (!record(path, st.st_dev, st.st_ino, bornAt(fd, ""))) {
            made->refusal = Refusal::notRecorded;
            ::close(fd);
            return;
        }
        // Never replaces what stands at the name, nor follows a link there.
        if (::linkat(AT_FDCWD, proc.constData(), dfd, local.constData(), AT_SYMLINK_FOLLOW) == 0) {
            adopt(made, path, fd, st.st_dev, st.st_ino);
            return;
        }
        const int error = errno;
        // The record names no file of its identity: the start would drop it
        // anyway.
        unrecord({path});
        if (error != EEXIST) {
            *made = Made{OwnedFile(), Refusal::cannotMake, error};
            ::close(fd);
            return;
        }
    }
    made->refusal = Refusal::noName;
    ::close(fd);
}

// A disk that makes no unnamed file: made exclusively at its name, then
// recorded. A kill between the two leaves an empty file no start removes.
void OwnedFiles::makeExclusive(int dfd, const QString& base, const NameAt& nameAt, Made* made)
{
    int fd = -1;
    QString name;
    for (int attempt = 0; attempt < kMostNames && fd < 0; ++attempt) {
        name = nameAt(attempt);
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            break;
        fd = ::openat(dfd, QFile::encodeName(name).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            made->refusal = Refusal::cannotMake;
            made->error = errno;
            return;
        }
    }
    if (fd < 0) {
        made->refusal = Refusal::noName;
        return;
    }
    // Writes to the file are plain blocking ones again.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    ::fstat(fd, &st);
    const QByteArray path = (base + name).toUtf8();
    if (!record(path, st.st_dev, st.st_ino, bornAt(fd, ""))) {
        ::close(fd);
        unlinkIfSame(dfd, QFile::encodeName(name), st.st_dev, st.st_ino);
        made->refusal = Refusal::notRecorded;
        return;
    }
    adopt(made, path, fd, st.st_dev, st.st_ino);
}

void OwnedFiles::forget(const QString& path, dev_t dev, ino_t ino)
{
    const QByteArray utf8 = path.toUtf8();
    store_.writes.async([this, utf8, dev, ino] {
        const auto it = records_.constFind(utf8);
        // A later file at the name has a record of its own.
        if (it == records_.cend() || !it->known || it->dev != dev || it->ino != ino)
            return;
        // Kept when it could not be dropped: the start finds no file of
        // this identity, and drops it then.
        unrecord({utf8});
    });
}

bool OwnedFiles::dropNamed(const QList<QByteArray>& rowPaths, const QList<QByteArray>& documents,
                           QList<QByteArray>* dropped)
{
    if (records_.isEmpty())
        return true;
    for (const QByteArray& p : rowPaths)
        if (records_.contains(p) && !dropped->contains(p))
            dropped->append(p);
    if (!documents.isEmpty())
        for (auto it = records_.cbegin(); it != records_.cend(); ++it) {
            if (dropped->contains(it.key()))
                continue;
            const QByteArray needle = asJsonString(it.key());
            for (const QByteArray& doc : documents)
                if (doc.contains(needle)) {
                    dropped->append(it.key());
                    break;
                }
        }
    if (dropped->isEmpty())
        return true;
    Stmt del(store_.db_, "DELETE FROM copy_records WHERE path=?1");
    if (!del.st)
        return false;
    for (const QByteArray& p : std::as_const(*dropped)) {
        sqlite3_reset(del.st);
        bindText(del.st, 1, p);
        if (sqlite3_step(del.st) != SQLITE_DONE)
            return false;
    }
    return true;
}

void OwnedFiles::droppedCommitted(const QList<QByteArray>& paths)
{
    for (const QByteArray& p : paths) {
        records_.remove(p);
        earlier_.remove(p);
    }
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
        if (earlier_.isEmpty() || !store_.mayWrite())
            return removed;
        QHash<QString, int> dfds;
        for (const QByteArray& p : std::as_const(earlier_)) {
            const Identity id = records_.value(p);
            QString folder;
            QByteArray name;
            splitPath(QString::fromUtf8(p), &folder, &name);
            // Recorded elsewhere (a data folder moved since), or by an older
            // program with no identity: nothing to remove, the record goes.
            if ((!id.known && !id.named) || !allowed.contains(folder))
                continue;
            if (!dfds.contains(folder))
                dfds.insert(folder, openFolder(folder));
            const int dfd = dfds.value(folder);
            if (dfd < 0)
                continue;
            struct stat st {};
            if (::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // The status-change time: nothing sets it back, and every write
            // or rename moves it on.
            if (qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec >= before)
                continue;
            if (id.named ? S_ISREG(st.st_mode) && ::unlinkat(dfd, name.constData(), 0) == 0
                         : unlinkIfSame(dfd, name, id.dev, id.ino, id.born))
                removed.append(QString::fromUtf8(p));
        }
        for (const int dfd : std::as_const(dfds))
            if (dfd >= 0)
                ::close(dfd);
        const QList<QByteArray> settled(earlier_.cbegin(), earlier_.cend());
        unrecord(settled);
        return removed;
    });
}

bool OwnedFiles::isRecorded(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    return store_.writes.sync([&] { return records_.contains(utf8); });
}

bool OwnedFiles::recordNamed(const QStringList& paths)
{
    if (paths.isEmpty())
        return true;
    return store_.writes.sync([&] {
        const bool ok = store_.recordsTransactionOf([&] {
            if (!ensureTable())
                return false;
            Stmt ins(store_.db_, "INSERT OR REPLACE INTO copy_records(path, dev, ino) VALUES(?1, -1, NULL)");
            if (!ins.st)
                return false;
            for (const QString& p : paths) {
                sqlite3_reset(ins.st);
                bindText(ins.st, 1, p.toUtf8());
                if (sqlite3_step(ins.st) != SQLITE_DONE)
                    return false;
            }
            return true;
        });
        if (ok)
            for (const QString& p : paths) {
                earlier_.remove(p.toUtf8());
                records_.insert(p.toUtf8(), {dev_t(-1), 0, false, true});
            }
        return ok;
    });
}

bool OwnedFiles::recordWritten(const QString& path)
{
    QString folder;
    QByteArray name;
    splitPath(path, &folder, &name);
    const int dfd = openFolder(folder);
    if (dfd < 0)
        return false;
    const QByteArray utf8 = path.toUtf8();
    const bool ok = store_.writes.sync([&] {
        struct stat st {};
        if (::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (!record(utf8, st.st_dev, st.st_ino, bornAt(dfd, name.constData())))
            return false;
        earlier_.remove(utf8);
        records_.insert(utf8, {st.st_dev, st.st_ino, true});
        return true;
    });
    ::close(dfd);
    return ok;
}

void OwnedFiles::discardWritten(const QString& path)
{
    QString folder;
    QByteArray name;
    splitPath(path, &folder, &name);
    const QByteArray utf8 = path.toUtf8();
    store_.writes.sync([&] {
        const auto it = records_.constFind(utf8);
        if (it == records_.cend() || !it->known)
            return;
        if (const int dfd = openFolder(folder); dfd >= 0) {
            unlinkIfSame(dfd, name, it->dev, it->ino);
            ::close(dfd);
        }
        unrecord({utf8});
    });
}

void OwnedFiles::forgetNamed(const QStringList& paths)
{
    QList<QByteArray> utf8;
    for (const QString& p : paths)
        utf8.append(p.toUtf8());
    store_.writes.async([this, utf8] {
        QList<QByteArray> known;
        for (const QByteArray& p : utf8)
            if (records_.value(p).named)
                known.append(p);
        if (known.isEmpty())
            return;
        unrecord(known);
    });
}
