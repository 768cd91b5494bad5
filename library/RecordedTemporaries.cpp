#include "library/RecordedTemporaries.h"

#include "library/SerialQueue.h"
#include "library/SqlStmt.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMostNames = 100;

void bindPath(sqlite3_stmt* st, int i, const QString& path)
{
    bindBytes(st, i, path.toUtf8());
}

qint64 nsOf(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

bool RecordedTemporaries::ensureTable(sqlite3* db)
{
    return sqlite3_exec(db,
                        "CREATE TABLE IF NOT EXISTS temporary_records("
                        "path TEXT PRIMARY KEY, dev INTEGER, ino INTEGER, born INTEGER)",
                        nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

bool RecordedTemporaries::record(const Record& r)
{
    const bool recorded = store_.recordsTransaction([&](sqlite3* db) {
        if (!ensureTable(db))
            return false;
        SqlStmt ins(db, "INSERT OR REPLACE INTO temporary_records(path, dev, ino, born) VALUES(?1, ?2, ?3, ?4)");
        if (!ins.st)
            return false;
        bindPath(ins.st, 1, r.path);
        if (r.identity) {
            sqlite3_bind_int64(ins.st, 2, r.dev);
            sqlite3_bind_int64(ins.st, 3, r.ino);
            if (r.born != 0)
                sqlite3_bind_int64(ins.st, 4, r.born);
        }
        return sqlite3_step(ins.st) == SQLITE_DONE;
    });
    if (recorded)
        mine_.insert(r.path);
    return recorded;
}

bool RecordedTemporaries::unrecord(const QStringList& paths)
{
    if (paths.isEmpty())
        return true;
    const bool dropped = store_.recordsTransaction([&](sqlite3* db) {
        if (!ensureTable(db))
            return false;
        SqlStmt del(db, "DELETE FROM temporary_records WHERE path=?1");
        if (!del.st)
            return false;
        for (const QString& p : paths) {
            sqlite3_reset(del.st);
            bindPath(del.st, 1, p);
            if (sqlite3_step(del.st) != SQLITE_DONE)
                return false;
        }
        return true;
    });
    if (dropped)
        for (const QString& p : paths)
            mine_.remove(p);
    return dropped;
}

RecordedTemporaries::Made RecordedTemporaries::makeBeside(const QString& target)
{
    for (int attempt = 1;; ++attempt) {
        Record r;
        r.path = NewFile::besideName(target);
        // The name first: a kill between the making and the identity's
        // record leaves an empty file at a recorded name, which the next
        // start removes.
        if (!store_.writes.sync([&] { return record(r); }))
            return Made{};
        NewFile file = NewFile::atName(r.path);
        if (!file.isOpen()) {
            store_.writes.sync([&] { unrecord({r.path}); });
            if (file.error() == EEXIST && attempt < kMostNames)
                continue;
            return Made{std::move(file)};
        }
        struct stat st {};
        const bool known = ::fstat(file.fd(), &st) == 0;
        r.identity = true;
        r.dev = qint64(st.st_dev);
        r.ino = qint64(st.st_ino);
        r.born = birthTimeNs(file.fd(), "");
        // Before the first byte: whatever a kill leaves from now on is the
        // very file recorded.
        if (!known || !store_.writes.sync([&] { return record(r); })) {
            // The file goes first, then the record of its name (should that
            // fail, the start finds nothing at the name and drops it).
            {
                [[maybe_unused]] const NewFile gone = std::move(file);
            }
            store_.writes.sync([&] { unrecord({r.path}); });
            return Made{};
        }
        file.whenGone([this, path = r.path](bool removed) {
            // A file that could not be removed keeps its record: the next
            // start tries again.
            if (removed)
                store_.writes.async([this, path] { unrecord({path}); });
        });
        return Made{std::move(file)};
    }
}

QStringList RecordedTemporaries::removeEarlier(const QDateTime& changedBefore)
{
    // In ns, as the file system stamps its files.
    const qint64 before = changedBefore.toMSecsSinceEpoch() * 1000000;
    const QList<Record> earlier = store_.writes.sync([&] {
        QList<Record> found;
        // Read in a transaction of the records: refused while this process
        // may not write, and then nothing is removed.
        store_.recordsTransaction([&](sqlite3* db) {
            if (!ensureTable(db))
                return false;
            SqlStmt sel(db, "SELECT path, dev, ino, born FROM temporary_records");
            if (!sel.st)
                return false;
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(sel.st)) == SQLITE_ROW) {
                Record r;
                r.path = QString::fromUtf8(columnBytes(sel.st, 0));
                r.identity = sqlite3_column_type(sel.st, 1) == SQLITE_INTEGER
                    && sqlite3_column_type(sel.st, 2) == SQLITE_INTEGER;
                r.dev = sqlite3_column_int64(sel.st, 1);
                r.ino = sqlite3_column_int64(sel.st, 2);
                r.born = sqlite3_column_int64(sel.st, 3); // NULL: 0, unknown
                // This run's own: its job places or removes the file.
                if (!mine_.contains(r.path))
                    found.append(r);
            }
            return rc == SQLITE_DONE;
        });
        return found;
    });
    QStringList removed, settled;
    // The files lie in the operator's folders, which may be slow or gone: they
    // are looked at here, off the write queue.
    for (const Record& r : earlier) {
        const QString clean = QDir::cleanPath(r.path);
        const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
        const QByteArray name = QFile::encodeName(clean.mid(slash + 1));
        // The folder as the file was made in it; the file itself is never
        // reached through a link.
        const int dfd = ::open(QFile::encodeName(slash <= 0 ? QStringLiteral("/") : clean.left(slash)).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0)
            continue; // not there now: a later start looks again
        struct stat st {};
        if (::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                settled.append(r.path);
            ::close(dfd);
            continue;
        }
        bool same = S_ISREG(st.st_mode);
        if (same && r.identity) {
            const qint64 born = r.born != 0 ? birthTimeNs(dfd, name.constData()) : 0;
            same = qint64(st.st_dev) == r.dev && qint64(st.st_ino) == r.ino && (born == 0 || born == r.born);
        } else if (same) {
            // Made after its name's record and before its own: never written.
            same = st.st_size == 0;
        }
        // The status-change time: nothing sets it back, and every write
        // moves it on, so a file written since the start began stays.
        if (same && nsOf(st.st_ctim) < before) {
            if (::unlinkat(dfd, name.constData(), 0) == 0) {
                removed.append(r.path);
                settled.append(r.path);
            }
        } else {
            settled.append(r.path);
        }
        ::close(dfd);
    }
    store_.writes.sync([&] { unrecord(settled); });
    return removed;
}
