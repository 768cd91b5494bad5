#include "library/LibraryStore.h"

#include "library/WriteRight.h"

#include "library/TextUtil.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

static constexpr char kSchema[] =
    "PRAGMA journal_mode=WAL;\n"
    "PRAGMA synchronous=NORMAL;\n"
    "CREATE TABLE IF NOT EXISTS tracks(\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  path TEXT NOT NULL, file_name TEXT NOT NULL, name TEXT NOT NULL,\n"
    "  tags TEXT NOT NULL DEFAULT '', fav INTEGER NOT NULL DEFAULT 0,\n"
    "  dur REAL NOT NULL DEFAULT 0, lufs REAL, true_peak REAL,\n"
    "  in_p REAL NOT NULL DEFAULT 0, out_p REAL,\n"
    "  fade_in REAL NOT NULL DEFAULT 0, fade_out REAL NOT NULL DEFAULT 0, vol REAL NOT NULL DEFAULT 0,\n"
    "  end_mode INTEGER NOT NULL DEFAULT 0, warn INTEGER NOT NULL DEFAULT 10, loud INTEGER NOT NULL DEFAULT 1,\n"
    "  note TEXT NOT NULL DEFAULT '', edited INTEGER NOT NULL DEFAULT 0, junk INTEGER NOT NULL DEFAULT 0,\n"
    "  auto_trim INTEGER NOT NULL DEFAULT 0, last_played INTEGER NOT NULL DEFAULT 0, imported INTEGER NOT NULL DEFAULT 0,\n"
    "  quick_hash TEXT NOT NULL DEFAULT '', watch_root TEXT, wave BLOB, analyzed INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_tracks_hash ON tracks(quick_hash);\n"
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);";

static constexpr char kColumns[] =
    "path,file_name,name,tags,fav,dur,lufs,true_peak,in_p,out_p,fade_in,fade_out,vol,end_mode,"
    "warn,loud,note,edited,junk,auto_trim,last_played,imported,quick_hash,watch_root,wave,analyzed";

const std::string_view LibraryStore::schemaScript{kSchema, sizeof kSchema - 1};
const std::string_view LibraryStore::columnList{kColumns, sizeof kColumns - 1};

namespace {

constexpr int kColumnCount = 26;

// Writes over a row this program inserted, or puts it back when someone
// else removed it. Never for a track whose insert has not gone through: its
// id may be another program's row by now.
std::string upsertSql()
{
    std::string sql = "INSERT INTO tracks(";
    sql += kColumns;
    sql += ",id) VALUES(";
    for (int k = 1; k <= kColumnCount + 1; ++k)
        sql += (k > 1 ? ",?" : "?") + std::to_string(k);
    sql += ") ON CONFLICT(id) DO UPDATE SET ";
    // ?28 set: the row's own stored waveform, left as it is in the file.
    std::string_view cols(kColumns);
    for (size_t start = 0; start <= cols.size();) {
        size_t comma = cols.find(',', start);
        if (comma == std::string_view::npos)
            comma = cols.size();
        const std::string_view col = cols.substr(start, comma - start);
        if (start > 0)
            sql += ",";
        if (col == "wave")
            sql += "wave=CASE WHEN ?28 THEN tracks.wave ELSE excluded.wave END";
        else
            sql += std::string(col) + "=excluded." + std::string(col);
        start = comma + 1;
    }
    return sql;
}

// Once open, a write waits this long (ms) for another program's lock, no
// more: the main thread waits for the write queue at the quit question, and a
// write refused meanwhile is kept and tried again by the next flush. The open
// itself waits longer (LibraryStore::openLockWaitMs): a start may wait, a
// running window may not.
constexpr int kRunningLockWaitMs = 10;

// Another connection holds the write lock (or, in the same process, the table).
bool heldByAnother(sqlite3* db)
{
    const int code = sqlite3_extended_errcode(db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// A new track's row: fails on an id the file holds already, never writes
// over it. It has no ?28: a new row has no stored waveform to keep.
std::string insertSql()
{
    std::string sql = "INSERT INTO tracks(";
    sql += kColumns;
    sql += ",id) VALUES(";
    for (int k = 1; k <= kColumnCount + 1; ++k)
        sql += (k > 1 ? ",?" : "?") + std::to_string(k);
    sql += ")";
    return sql;
}

bool noSpaceLeft(sqlite3* db)
{
    const int sys = sqlite3_system_errno(db);
    return (sqlite3_extended_errcode(db) & 0xff) == SQLITE_FULL || sys == ENOSPC || sys == EDQUOT;
}

void bindText(sqlite3_stmt* st, int i, const QByteArray& utf8)
{
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindOptional(sqlite3_stmt* st, int i, const std::optional<double>& v)
{
    if (v)
        sqlite3_bind_double(st, i, *v);
    else
        sqlite3_bind_null(st, i);
}

// Parameters 1..26 in the column order, and 28. A waveform this file keeps
// for the row already is not written again (nor read for it): ownWaves is
// the source of this file's stored waveforms.
void bindRow(sqlite3_stmt* st, const LibraryStore::Row& r, const WaveSource* ownWaves)
{
    bindText(st, 1, r.path);
    bindText(st, 2, r.fileName);
    bindText(st, 3, r.name);
    bindText(st, 4, r.tags);
    sqlite3_bind_int(st, 5, r.fav);
    sqlite3_bind_double(st, 6, r.dur);
    bindOptional(st, 7, r.lufs);
    bindOptional(st, 8, r.tp);
    sqlite3_bind_double(st, 9, r.inP);
    bindOptional(st, 10, r.outP);
    sqlite3_bind_double(st, 11, r.fi);
    sqlite3_bind_double(st, 12, r.fo);
    sqlite3_bind_double(st, 13, r.vol);
    sqlite3_bind_int64(st, 14, 0); // end_mode: nothing feeds it any more
    sqlite3_bind_int64(st, 15, r.warn);
    sqlite3_bind_int(st, 16, r.loud);
    bindText(st, 17, r.note);
    sqlite3_bind_int(st, 18, r.edited);
    sqlite3_bind_int(st, 19, r.junk);
    sqlite3_bind_int(st, 20, r.autoTrim);
    sqlite3_bind_int64(st, 21, r.last);
    sqlite3_bind_int64(st, 22, r.imported);
    bindText(st, 23, r.hash);
    if (r.root)
        bindText(st, 24, *r.root);
    else
        sqlite3_bind_null(st, 24);
    // A null data pointer would bind NULL, so an empty waveform needs the
    // zero-length blob spelled out.
    const bool keep = r.wave && ownWaves && r.wave->source() == ownWaves && r.wave->storedId() == r.id;
    sqlite3_bind_int(st, 28, keep);
    if (keep)
        sqlite3_bind_null(st, 25);
    else if (r.wave && !r.wave->empty())
        sqlite3_bind_blob(st, 25, r.wave->data(), int(r.wave->size()), SQLITE_TRANSIENT);
    else if (r.wave)
        sqlite3_bind_zeroblob(st, 25, 0);
    else
        sqlite3_bind_null(st, 25);
    sqlite3_bind_int(st, 26, r.analyzed);
}

QString columnText(sqlite3_stmt* st, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

std::optional<double> columnOptional(sqlite3_stmt* st, int i)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(st, i);
}

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        if (db)
            sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st_, nullptr);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }

private:
    sqlite3_stmt* st_ = nullptr;
};

// The waveforms of one database file, read one row at a time on a read-only
// connection of their own: in WAL mode a reader neither waits for the write
// queue nor holds it up.
class FileWaves : public WaveSource {
public:
    explicit FileWaves(const QString& path) : path_(path.toUtf8()) {}

    // Opens the file for each read and closes it after: the reads are a
    // handful a run, made ahead of their paint on a thread of their own, and
    // a connection kept open would outlive the store's own, so that its close
    // would no longer fold the log into the file.
    std::optional<std::vector<uint8_t>> read(int64_t id) override
    {
        std::lock_guard<std::mutex> g(lock_);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return std::nullopt;
        }
        // A checkpoint can hold a reader for a moment; a read waits no longer
        // than that.
        sqlite3_busy_timeout(db, 250);
        std::optional<std::vector<uint8_t>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT wave FROM tracks WHERE id=?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, id);
            if (sqlite3_step(st) == SQLITE_ROW) {
                const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
                const int n = sqlite3_column_bytes(st, 0);
                out.emplace(blob, blob + (blob ? n : 0));
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

private:
    QByteArray path_;
    std::mutex lock_;
};

} // namespace

// Every connection of an open, and of the first loadAll, waits for another
// program's lock in this one wait: each on its own a full wait, the check,
// the readers and the writer in turn kept a held library's start three
// times as long as it said. What is counted is the time at least one of
// them slept, so that connections waiting at once count it once.
class LibraryStore::LockWait {
public:
    LockWait(std::chrono::milliseconds budget, std::function<void()> whileHeld)
        : budget_(budget), whileHeld_(std::move(whileHeld))
    {
    }
    void attach(sqlite3* db) { sqlite3_busy_handler(db, &LockWait::retry, this); }

private:
    // SQLite's busy handler: nonzero to try the lock again.
    static int retry(void* self, int) { return static_cast<LockWait*>(self)->sleep() ? 1 : 0; }
    bool sleep()
    {
        using namespace std::chrono;
        // Short steps: a lock let go is taken a moment later.
        constexpr milliseconds kStep{10};
        milliseconds step;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (slept_ >= budget_)
                return false;
            step = std::min(kStep, ceil<milliseconds>(budget_ - slept_));
        }
        if (!told_.exchange(true) && whileHeld_)
            whileHeld_();
        const steady_clock::time_point from = steady_clock::now();
        std::this_thread::sleep_for(step);
        const steady_clock::time_point to = steady_clock::now();
        std::lock_guard<std::mutex> g(lock_);
        if (to > std::max(from, sleptUntil_))
            slept_ += to - std::max(from, sleptUntil_);
        sleptUntil_ = std::max(sleptUntil_, to);
        return true;
    }

    const std::chrono::steady_clock::duration budget_;
    const std::function<void()> whileHeld_;
    std::atomic<bool> told_{false};
    std::mutex lock_;
    std::chrono::steady_clock::duration slept_{};        // under lock_
    std::chrono::steady_clock::time_point sleptUntil_{}; // under lock_: the latest end of a sleep
};

LibraryStore::Row LibraryStore::Row::of(const Track& t)
{
    Row r;
    r.id = t.id;
    r.path = t.filePath.toUtf8();
    r.fileName = t.fileName.toUtf8();
    r.name = t.name.toUtf8();
    // Group keys hold no blank, so one blank between them loses nothing.
    r.tags = t.tags.join(QLatin1Char(' ')).toUtf8();
    r.fav = t.fav;
    r.dur = t.dur;
    r.lufs = t.lufs;
    r.tp = t.truePeakDb;
    r.inP = t.inP;
    r.outP = t.outP;
    r.fi = t.fadeIn;
    r.fo = t.fadeOut;
    r.vol = t.vol;
    r.warn = t.warn;
    r.loud = t.loud;
    r.note = t.note.toUtf8();
    r.edited = t.edited;
    r.junk = t.junk;
    r.autoTrim = t.autoTrim;
    r.last = t.lastPlayed;
    r.imported = t.imported;
    r.hash = t.quickHash.toUtf8();
    if (t.watchRoot)
        r.root = t.watchRoot->toUtf8();
    r.wave = t.wave;
    r.analyzed = t.analyzed;
    return r;
}

namespace {

// A connection that reads the file once from end to end (the check, the
// load) finds no page twice: the 2 MB cache it would fill is memory the
// heap keeps after it closes.
void keepFewPages(sqlite3* db)
{
    sqlite3_exec(db, "PRAGMA cache_size=64", nullptr, nullptr, nullptr);
}

// What a finished check found: SQLITE_OK when every page holds together,
// SQLITE_CORRUPT when quick_check listed a fault, otherwise the error that
// stopped it (a file that is no database gives SQLITE_NOTADB).
int quickCheck(sqlite3* db)
{
    Statement st(db, "PRAGMA quick_check");
    if (!st)
        return sqlite3_extended_errcode(db);
    bool ok = true;
    int rc = SQLITE_ROW;
    int rows = 0;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        ok = ok && rows == 0 && text && std::strcmp(text, "ok") == 0;
        ++rows;
    }
    if (rc != SQLITE_DONE)
        return sqlite3_extended_errcode(db);
    return ok && rows == 1 ? SQLITE_OK : SQLITE_CORRUPT;
}

// Whether the tables that are there can be read by this program's
// statements: a "tracks" or "kv" of another layout is not made over.
// Missing tables are fine, the schema script makes them.
bool layoutFits(sqlite3* db, int* rc)
{
    *rc = SQLITE_OK;
    for (const char* table : {"tracks", "kv"}) {
        Statement there(db, std::string("SELECT 1 FROM sqlite_master WHERE type='table' AND name='") + table + "'");
        const int step = there ? sqlite3_step(there.get()) : SQLITE_ERROR;
        if (step == SQLITE_DONE)
            continue;
        if (step != SQLITE_ROW) {
            *rc = sqlite3_extended_errcode(db);
            return false;
        }
        const std::string select = std::strcmp(table, "kv") == 0
            ? std::string("SELECT key,value FROM kv LIMIT 0")
            : std::string("SELECT id,") + kColumns + " FROM tracks LIMIT 0";
        if (!Statement(db, select))
            return false;
    }
    return true;
}

bool isFile(const QString& path)
{
    return QFileInfo::exists(path);
}

// Whether the file's header says WAL mode (bytes 18 and 19 are 2).
bool walHeader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    return head.size() == 20 && head[18] == 2 && head[19] == 2;
}

// Why the file or its folder takes no writes: the errno of asking, 0 when
// both would. A file not there yet is the folder's to make.
int writeError(const QString& path)
{
    for (const QString& p : {path, QFileInfo(path).absolutePath()}) {
        if (::access(QFile::encodeName(p).constData(), W_OK) != 0 && !(errno == ENOENT && p == path))
            return errno;
    }
    return 0;
}

// Whether the "-wal" at the name gives no header to a connection that
// rebuilds the log's index: one of only its 32 bytes (a kill between the
// header and the first frame leaves it), or one whose magic number or page
// size SQLite does not take. Beside a "-shm" that no open connection keeps,
// a connection that may not write "-shm" rebuilds the index in its own
// memory, finds no header in it to match the log's, and gives up after ten
// seconds (SQLITE_PROTOCOL): such a file cannot be read by it at all.
bool logWithoutHeader(const QString& walPath)
{
    QFile f(walPath);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 32)
        return false;
    const QByteArray head = f.read(32);
    if (head.size() != 32)
        return false;
    auto word = [&head](int at) { return qFromBigEndian<quint32>(head.constData() + at); };
    const quint32 magic = word(0), page = word(8);
    const bool taken = (magic & ~1u) == 0x377f0682 && page >= 512 && page <= 65536 && (page & (page - 1)) == 0;
    return f.size() == 32 || !taken;
}

// Whether a link stands at the name.
bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The files a failed open made (an empty library, log or log index on a
// full disk) are removed again, so that a start that could not open leaves
// nothing new behind. A file that was there before stays; so does everything
// while another program holds the library: what lies beside it then is that
// program's. Runs once every connection of the open is closed.
class NewFilesOfOpen {
public:
    NewFilesOfOpen(const QString& path, const LibraryStore::OpenError& why) : why_(why)
    {
        static constexpr std::array<const char*, 3> suffixes{"", "-wal", "-shm"};
        for (size_t k = 0; k < suffixes.size(); ++k) {
            paths_[k] = QFile::encodeName(path + QLatin1String(suffixes[k]));
            struct stat st;
            had_[k] = ::lstat(paths_[k].constData(), &st) == 0;
        }
    }
    ~NewFilesOfOpen()
    {
        if (kept_ || why_.failure == LibraryStore::OpenFailure::busy)
            return;
        // The index and the log before the file, as SQLite itself removes them.
        for (size_t k = paths_.size(); k-- > 0;)
            if (!had_[k])
                ::unlink(paths_[k].constData());
    }
    NewFilesOfOpen(const NewFilesOfOpen&) = delete;
    NewFilesOfOpen& operator=(const NewFilesOfOpen&) = delete;
    // The open succeeded: what it made is the library's.
    void keep() { kept_ = true; }

private:
    const LibraryStore::OpenError& why_;
    std::array<QByteArray, 3> paths_;
    std::array<bool, 3> had_{};
    bool kept_ = false;
};

} // namespace

// A connection that reads the file as it is and writes nothing, not to the
// file, its "-wal" or its "-shm" either: a reading connection of the usual
// kind may rebuild the "-shm", and in WAL mode make a "-wal" and a "-shm"
// that were not there. With "-shm" there it is only read (the log is read
// into memory when no other connection keeps the index up to date). With
// neither beside a WAL-mode file no one has the file open and there is no
// log to read: the file alone is read, without locks.
QByteArray LibraryStore::readOnlyUri(const QString& path)
{
    QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
    if (isFile(path + QStringLiteral("-shm")))
        uri += "&readonly_shm=1";
    else if (!isFile(path + QStringLiteral("-wal")) && walHeader(path))
        uri += "&immutable=1";
    // Only "-wal": its index is made in a new "-shm"; nothing else is written.
    return uri;
}

sqlite3* LibraryStore::openReadOnly(const QString& path, int* rc)
{
    sqlite3* db = nullptr;
    *rc = sqlite3_open_v2(readOnlyUri(path).constData(), &db,
                          SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    return db;
}

LibraryStore::OpenError LibraryStore::classify(sqlite3* db, int rc, const QString& path)
{
    const int sys = db ? sqlite3_system_errno(db) : 0;
    // SQLite opens the log and its index never through a link: the refusal
    // comes back as a loop, which the data folder may well be too.
    if (sys == ELOOP && (isLink(path + QStringLiteral("-wal")) || isLink(path + QStringLiteral("-shm"))))
        return {OpenFailure::logLinked, sys};
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {OpenFailure::damaged, 0};
    case SQLITE_FULL:
        return {OpenFailure::diskFull, sys};
    case SQLITE_READONLY:
        return {OpenFailure::readOnly, sys};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {OpenFailure::busy, sys};
    case SQLITE_PROTOCOL:
        // A connection that may not write "-shm" could not rebuild it: the
        // file, its folder or its disk refuses writes, or this start was
        // not to write them.
        if (const int err = writeError(path))
            return {OpenFailure::readOnly, err};
        return {OpenFailure::logIndex, 0};
    default:
        break;
    }
    if (sys == ENOSPC || sys == EDQUOT)
        return {OpenFailure::diskFull, sys};
    if (sys == EROFS || sys == EACCES || sys == EPERM)
        return {OpenFailure::readOnly, sys};
    return {OpenFailure::other, sys};
}

std::shared_ptr<LibraryStore> LibraryStore::open(const QString& path, OpenError* error,
                                                 const std::function<void(const std::vector<TrackRef>&)>& whileChecking,
                                                 const std::function<void()>& whileHeld,
                                                 std::shared_ptr<WriteRight> right)
{
    OpenError unused;
    OpenError& why = error ? *error : unused;
    why = {};
    NewFilesOfOpen createdHere(path, why);
    const auto wait = std::make_shared<LockWait>(std::chrono::milliseconds(openLockWaitMs), whileHeld);
    const QFileInfo existing(path);
    const bool hasContent = existing.isFile() && existing.size() > 0;
    struct stat named;
    const bool noFile = ::lstat(QFile::encodeName(path).constData(), &named) != 0 && errno == ENOENT;
    // An empty file is a new library, unless a log beside it holds data (more
    // than its 32-byte header): opening would delete that log.
    if (existing.isFile() && existing.size() == 0 && QFileInfo(path + QStringLiteral("-wal")).size() > 32) {
        why = {OpenFailure::emptyWithLog, 0};
        return nullptr;
    }
    // A file already there is checked first, on a connection that writes no
    // byte of it or of its log: a damaged file, or one of another layout, is
    // left as it was, and the switch to WAL (which rewrites the header of a
    // file in rollback-journal mode) waits for the check to pass. The check
    // reads every page, as long as the rows' own load takes again: the rows
    // are read meanwhile, on a read-only connection of their own, and kept
    // for loadAll.
    const auto waves = std::make_shared<FileWaves>(path);
    std::optional<std::vector<TrackRef>> early;
    bool checkOnWriter = false;
    bool readAlready = false;
    // After a clean quit there is no "-shm": a start looks no further.
    if (hasContent && isFile(path + QStringLiteral("-shm")) && walHeader(path)
        && logWithoutHeader(path + QStringLiteral("-wal"))) {
        switch (readAlone(path, waves, right.get(), &early, &why)) {
        case Alone::failed:
            return nullptr;
        case Alone::alone:
            readAlready = true;
            if (early && whileChecking)
                whileChecking(*early);
            break;
        case Alone::shared:
            break;
        }
    }
    if (hasContent && !readAlready) {
        int rc = SQLITE_OK;
        sqlite3* check = openReadOnly(path, &rc);
        if (rc == SQLITE_OK) {
            // Another connection closing (its last checkpoint) holds the file
            // for a moment: that is a wait, not a damaged library.
            wait->attach(check);
            keepFewPages(check);
            std::thread checker;
            try {
                checker = std::thread([check, &rc] {
                    pthread_setname_np(pthread_self(), "KiemTraKhoNhac");
                    rc = quickCheck(check);
                });
            } catch (const std::system_error&) {
                rc = quickCheck(check); // no thread to be had: one after the other
            }
            if (checker.joinable() || rc == SQLITE_OK)
                early = readOnlyLoad(path, waves, *wait);
            if (early && whileChecking)
                whileChecking(*early);
            if (checker.joinable())
                checker.join();
            if (rc == SQLITE_OK && !early && !layoutFits(check, &rc) && rc == SQLITE_OK) {
                sqlite3_close(check);
                why = {OpenFailure::otherLayout, 0};
                return nullptr;
            }
        }
        // A journal left by a write that stopped halfway must be played back
        // before the file can be read: that takes the writing connection.
        checkOnWriter = rc == SQLITE_READONLY_ROLLBACK;
        if (rc != SQLITE_OK && !checkOnWriter) {
            why = classify(check, rc, path);
            sqlite3_close(check);
            return nullptr;
        }
        sqlite3_close(check);
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        wait->attach(db);
        if (checkOnWriter) {
            rc = quickCheck(db);
            if (rc == SQLITE_OK && !layoutFits(db, &rc) && rc == SQLITE_OK)
                why = {OpenFailure::otherLayout, 0};
        }
        if (rc == SQLITE_OK && why.failure == OpenFailure::none
            && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
            rc = sqlite3_extended_errcode(db);
    } else if (db) {
        rc = sqlite3_extended_errcode(db);
    }
    if (rc != SQLITE_OK || why.failure != OpenFailure::none) {
        if (why.failure == OpenFailure::none)
            why = classify(db, rc, path);
        // A file that opened for reading only could not be written (a log
        // that cannot be made beside it fails as a file not found).
        if (db && sqlite3_db_readonly(db, "main") == 1
            && (why.failure == OpenFailure::other || why.failure == OpenFailure::readOnly))
            why = {OpenFailure::readOnly, writeError(path)};
        // No file to open and none could be made: SQLite's last try, to
        // open it for reading, says only that it is not there. The folder
        // that took no new file is the cause.
        if (noFile && (why.failure == OpenFailure::other || why.failure == OpenFailure::readOnly)
            && QFileInfo(existing.absolutePath()).isDir()) {
            const int err = writeError(path);
            if (err == EROFS || err == EACCES || err == EPERM)
                why = {OpenFailure::folderReadOnly, err};
        }
        // A file found damaged here is closed as it stands: no checkpoint.
        if (db && (why.failure == OpenFailure::damaged || why.failure == OpenFailure::otherLayout))
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(db);
        return nullptr;
    }
    createdHere.keep();
    sqlite3_busy_timeout(db, kRunningLockWaitMs);
    std::shared_ptr<LibraryStore> store(new LibraryStore(db));
    // The file opened but takes no writes (read-only file or mount).
    store->readOnly_ = sqlite3_db_readonly(db, "main") == 1;
    store->early_ = std::move(early);
    store->startWait_ = wait;
    store->waves_ = waves;
    // Ids are given here rather than by the file, so that a track whose insert
    // failed has its id at once. Deleted ids are never given again: the file
    // counts every id it ever had.
    store->lastId_ = highestId(db);
    store->owned.readAtOpen(db);
    store->right_ = right ? std::move(right) : std::make_shared<WriteRight>();
    // From here on every commit of this connection leaves the number as it
    // is: a change is another connection's write.
    store->dataVersion_ = dataVersion(db);
    LibraryStore* self = store.get();
    store->witness_ = store->right_->addWitness(
        WriteRight::Written::library,
        [self] { return self->writes.isCurrent() && self->db_ && dataVersion(self->db_) == self->dataVersion_; },
        &store->writes);
    return store;
}

LibraryStore::Alone LibraryStore::readAlone(const QString& path, const std::shared_ptr<WaveSource>& waves,
                                            WriteRight* right, std::optional<std::vector<TrackRef>>* rows,
                                            OpenError* why)
{
    // A connection in exclusive locking mode keeps the log's index in its
    // own memory and never opens "-shm"; it takes the file's lock for
    // writing, which only a file opened for writing can have. It reads,
    // and is closed without the checkpoint a last connection makes: the
    // file, its log and the index are left byte for byte.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (db)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
        // Nothing that may not write can rebuild the index either.
        sqlite3_close(db);
        *why = {OpenFailure::readOnly, writeError(path)};
        return Alone::failed;
    }
    if (rc == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        keepFewPages(db);
        rc = quickCheck(db);
    }
    // Not waited for: a connection that has the file open keeps its index
    // up to date, and the usual readers read it then.
    if ((rc & 0xff) == SQLITE_BUSY) {
        sqlite3_close(db);
        return Alone::shared;
    }
    if (rc == SQLITE_OK) {
        std::vector<TrackRef> read;
        if (!layoutFits(db, &rc) && rc == SQLITE_OK)
            *why = {OpenFailure::otherLayout, 0};
        else if (rc == SQLITE_OK && readTracks(db, waves, read)) {
            foldNames(read);
            *rows = std::move(read);
        }
    }
    if (rc != SQLITE_OK)
        *why = classify(db, rc, path);
    sqlite3_close(db);
    if (why->failure != OpenFailure::none)
        return Alone::failed;
    // The file is sound. The store's own connection rebuilds "-shm" as it
    // opens, which is a write: only for a start that may write the library.
    if (right && right->ask() != WriteRight::Answer::yes) {
        *why = {OpenFailure::logIndex, 0};
        return Alone::failed;
    }
    return Alone::alone;
}

int64_t LibraryStore::dataVersion(sqlite3* db)
{
    Statement st(db, "PRAGMA data_version");
    return st && sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : -1;
}

int64_t LibraryStore::highestId(sqlite3* db)
{
    Statement st(db,
                 "SELECT max(ifnull((SELECT seq FROM sqlite_sequence WHERE name='tracks'),0),"
                 "ifnull((SELECT max(id) FROM tracks),0))");
    if (st && sqlite3_step(st.get()) == SQLITE_ROW)
        return sqlite3_column_int64(st.get(), 0);
    // A file whose "tracks" was made without AUTOINCREMENT has no counter
    // table; its highest id still keeps a new track off an existing row.
    Statement highest(db, "SELECT ifnull(max(id),0) FROM tracks");
    if (highest && sqlite3_step(highest.get()) == SQLITE_ROW)
        return sqlite3_column_int64(highest.get(), 0);
    return 0;
}

LibraryStore::~LibraryStore()
{
    // Let everything queued reach the disk, then release the connection.
    writes.sync([this] { close(); });
}

std::vector<TrackRef> LibraryStore::loadAll(bool* failed)
{
    if (failed)
        *failed = false;
    const std::shared_ptr<LockWait> wait = std::exchange(startWait_, nullptr);
    {
        std::lock_guard<std::mutex> g(dirtyLock);
        if (early_) {
            std::vector<TrackRef> out = std::move(*early_);
            early_.reset();
            return out;
        }
    }
    // Still the start: a lock held a moment is waited for in what is left
    // of the open's wait, rather than have the library taken for one that
    // cannot be read.
    std::vector<TrackRef> out;
    if (wait)
        wait->attach(db_);
    else
        sqlite3_busy_timeout(db_, openLockWaitMs);
    if (!readTracks(db_, waves_, out) && failed)
        *failed = true;
    sqlite3_busy_timeout(db_, kRunningLockWaitMs);
    foldNames(out);
    return out;
}

namespace {

// Below this many rows a share, one reader is as quick as several.
constexpr int64_t kRowsPerReader = 12000;
constexpr int kReaders = 4;

sqlite3* openReader(const QByteArray& uri)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The rows whose id is in [from, to], in id order: the table's own order.
bool readRows(sqlite3* db, const std::shared_ptr<WaveSource>& waves, int64_t from, int64_t to,
              std::vector<TrackRef>& out);

} // namespace

// Reading 100,000 rows is mostly making their texts: the ids are split into
// a few ranges, each read on a read-only connection and a thread of its own
// (which folds its tracks' names too), and the shares joined in id order.
// The file is not written meanwhile: the store's own connection waits for
// this load before its schema script.
std::optional<std::vector<TrackRef>> LibraryStore::readOnlyLoad(const QString& path,
                                                                const std::shared_ptr<WaveSource>& waves,
                                                                LockWait& wait)
{
    // One address for every reader: the file as it is, nothing written.
    const QByteArray file = readOnlyUri(path);
    auto openShare = [&file, &wait] {
        sqlite3* conn = openReader(file);
        if (conn) {
            wait.attach(conn);
            keepFewPages(conn);
        }
        return conn;
    };
    sqlite3* db = openShare();
    if (!db)
        return std::nullopt;
    // Anything short of every row and the key-value table (a table the
    // schema script is still to create, a journal to roll back first)
    // leaves the load to loadAll on the store's own connection.
    int64_t low = 0, high = -1;
    {
        Statement range(db, "SELECT min(id),max(id) FROM tracks");
        if (!range || sqlite3_step(range.get()) != SQLITE_ROW) {
            sqlite3_close(db);
            return std::nullopt;
        }
        if (sqlite3_column_type(range.get(), 0) != SQLITE_NULL) {
            low = sqlite3_column_int64(range.get(), 0);
            high = sqlite3_column_int64(range.get(), 1);
        }
    }
    const int64_t span = high >= low ? high - low + 1 : 0;
    const int wanted = int(std::clamp<int64_t>(span / kRowsPerReader, 1, kReaders));
    const int parts = std::min<int>(wanted, int(std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::vector<TrackRef>> shares(static_cast<size_t>(parts));
    std::vector<char> ok(size_t(parts), 0);
    auto bound = [&](int k) { return k == parts ? INT64_MAX : low + span / parts * k; };
    auto readShare = [&](int k, sqlite3* conn) {
        const int64_t from = k == 0 ? INT64_MIN : bound(k);
        const int64_t to = bound(k + 1) == INT64_MAX ? INT64_MAX : bound(k + 1) - 1;
        ok[size_t(k)] = conn && readRows(conn, waves, from, to, shares[size_t(k)]);
        for (const TrackRef& t : shares[size_t(k)])
            t->setName(t->name);
    };
    std::vector<std::thread> readers;
    for (int k = 1; k < parts; ++k) {
        try {
            readers.emplace_back([&, k] {
                pthread_setname_np(pthread_self(), "DocKhoNhac");
                sqlite3* conn = openShare();
                readShare(k, conn);
                sqlite3_close(conn);
            });
        } catch (const std::system_error&) {
            readShare(k, db); // no thread to be had: this one reads the share
        }
    }
    readShare(0, db);
    for (std::thread& r : readers)
        r.join();
    const bool whole = std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; }) && kvReadable(db);
    sqlite3_close(db);
    if (!whole)
        return std::nullopt;
    std::vector<TrackRef> tracks = std::move(shares[0]);
    size_t total = tracks.size();
    for (size_t k = 1; k < shares.size(); ++k)
        total += shares[k].size();
    tracks.reserve(total);
    for (size_t k = 1; k < shares.size(); ++k)
        std::move(shares[k].begin(), shares[k].end(), std::back_inserter(tracks));
    return tracks;
}

bool LibraryStore::readTracks(sqlite3* db, const std::shared_ptr<WaveSource>& waves, std::vector<TrackRef>& out)
{
    return readRows(db, waves, INT64_MIN, INT64_MAX, out) && kvReadable(db);
}

namespace {

bool readRows(sqlite3* db, const std::shared_ptr<WaveSource>& waves, int64_t from, int64_t to,
              std::vector<TrackRef>& out)
{
    Statement st(db,
                 "SELECT id,path,file_name,name,tags,fav,dur,lufs,true_peak,in_p,out_p,fade_in,"
                 "fade_out,vol,end_mode,warn,loud,note,edited,junk,auto_trim,last_played,"
                 "imported,quick_hash,watch_root,length(wave),analyzed FROM tracks WHERE id BETWEEN ?1 AND ?2");
    if (!st)
        return false;
    sqlite3_stmt* s = st.get();
    sqlite3_bind_int64(s, 1, from);
    sqlite3_bind_int64(s, 2, to);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        TrackRef t = Track::make();
        t->id = sqlite3_column_int64(s, 0);
        t->filePath = columnText(s, 1);
        t->fileName = columnText(s, 2);
        t->name = columnText(s, 3); // its search key later, all at once
        const QString tags = columnText(s, 4);
        if (!tags.isEmpty())
            t->tags = tags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        t->fav = sqlite3_column_int64(s, 5) != 0;
        t->dur = sqlite3_column_double(s, 6);
        t->lufs = columnOptional(s, 7);
        t->truePeakDb = columnOptional(s, 8);
        t->inP = sqlite3_column_double(s, 9);
        t->outP = columnOptional(s, 10);
        t->fadeIn = sqlite3_column_double(s, 11);
        t->fadeOut = sqlite3_column_double(s, 12);
        t->vol = sqlite3_column_double(s, 13);
        t->warn = sqlite3_column_int(s, 15);
        t->loud = sqlite3_column_int64(s, 16) != 0;
        t->note = columnText(s, 17);
        t->edited = sqlite3_column_int64(s, 18) != 0;
        t->junk = sqlite3_column_int64(s, 19) != 0;
        t->autoTrim = sqlite3_column_int64(s, 20) != 0;
        t->lastPlayed = sqlite3_column_int64(s, 21);
        t->imported = sqlite3_column_int64(s, 22);
        t->quickHash = columnText(s, 23);
        if (sqlite3_column_type(s, 24) != SQLITE_NULL)
            t->watchRoot = columnText(s, 24);
        // The length of a blob is read from the row's header, not its bytes.
        const int64_t n = sqlite3_column_int64(s, 25);
        if (n > 0)
            t->wave = Waveform::stored(waves, t->id, size_t(n));
        t->analyzed = sqlite3_column_int64(s, 26) != 0;
        out.push_back(std::move(t));
    }
    return rc == SQLITE_DONE;
}

} // namespace

// Folding the names into search keys (Unicode decomposition of every
// accented name) is a third of the load: the tracks are split over a few
// threads, each setting the keys of its own share. Nothing else sees the
// tracks yet.
void LibraryStore::foldNames(std::vector<TrackRef>& tracks)
{
    constexpr size_t kShare = 8192; // below this, one thread is as quick
    const size_t n = tracks.size();
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t parts = std::min(threads, std::max<size_t>(n / kShare, 1));
    auto fold = [&tracks](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            tracks[i]->setName(tracks[i]->name);
    };
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < parts; ++k) {
        try {
            helpers.emplace_back(fold, n * k / parts, n * (k + 1) / parts);
        } catch (const std::system_error&) {
            fold(n * k / parts, n * (k + 1) / parts); // no thread to be had: this one does the share
        }
    }
    fold(0, n / parts);
    for (std::thread& h : helpers)
        h.join();
}

bool LibraryStore::kvReadable(sqlite3* db)
{
    Statement st(db, "SELECT key,value FROM kv");
    if (!st)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

template <class F>
bool LibraryStore::transaction(F&& body)
{
    if (!db_ || trouble_ == Trouble::otherWriter)
        return false;
    // The right is asked once this connection holds the file's write lock:
    // a program that takes the lock file's name after the answer cannot
    // write the file before this transaction ends, and sees what it wrote.
    const bool begun = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (begun) {
        const WriteRight::Answer answer = askRight();
        if (answer != WriteRight::Answer::yes) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            // The data folder did not answer: the writes wait for it, and
            // are not said to be saved meanwhile.
            if (answer == WriteRight::Answer::wait)
                trouble_ = Trouble::unreachable;
            return false;
        }
    }
    bool ok = begun && body() && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        const bool held = heldByAnother(db_);
        const bool full = !held && noSpaceLeft(db_);
        // A failed COMMIT can leave the transaction open; the next BEGIN must
        // start afresh.
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        trouble_ = held ? Trouble::held : full ? Trouble::diskFull : Trouble::writeFailed;
    }
    return ok;
}

template <class F>
bool LibraryStore::recordsTransaction(F&& body)
{
    const Trouble before = trouble_;
    const bool ok = transaction(std::forward<F>(body));
    if (!ok && trouble_ != Trouble::otherWriter)
        trouble_ = before;
    return ok;
}

bool LibraryStore::writeRows(const std::vector<Row>& rows)
{
    if (rows.empty())
        return true;
    Statement st(db_, upsertSql());
    if (!st)
        return false;
    for (const Row& r : rows) {
        sqlite3_reset(st.get());
        sqlite3_clear_bindings(st.get());
        bindRow(st.get(), r, waves_.get());
        sqlite3_bind_int64(st.get(), 27, r.id);
        if (sqlite3_step(st.get()) != SQLITE_DONE)
            return false;
    }
    return true;
}

bool LibraryStore::insertRows(std::vector<Row>& rows)
{
    if (rows.empty())
        return true;
    Statement st(db_, insertSql());
    if (!st)
        return false;
    // A clash is fixed by going past the file's highest id, so a second
    // one for the same row means something else is wrong.
    bool moved = false;
    for (size_t i = 0; i < rows.size();) {
        sqlite3_reset(st.get());
        sqlite3_clear_bindings(st.get());
        bindRow(st.get(), rows[i], waves_.get());
        sqlite3_bind_int64(st.get(), 27, rows[i].id);
        if (sqlite3_step(st.get()) == SQLITE_DONE) {
            ++i;
            moved = false;
            continue;
        }
        if (moved || sqlite3_extended_errcode(db_) != SQLITE_CONSTRAINT_PRIMARYKEY)
            return false;
        sqlite3_reset(st.get());
        int64_t next = std::max<int64_t>(lastId_, highestId(db_));
        for (size_t k = i; k < rows.size(); ++k)
            rows[k].id = ++next;
        lastId_ = next;
        moved = true;
    }
    return true;
}

bool LibraryStore::deleteIds(const QList<int64_t>& ids)
{
    if (ids.isEmpty())
        return true;
    Statement st(db_, "DELETE FROM tracks WHERE id=?1");
    if (!st)
        return false;
    for (int64_t id : ids) {
        sqlite3_reset(st.get());
        sqlite3_bind_int64(st.get(), 1, id);
        if (sqlite3_step(st.get()) != SQLITE_DONE)
            return false;
    }
    return true;
}

bool LibraryStore::writeValue(const QByteArray& key, const QByteArray& value)
{
    Statement st(db_,
                 "INSERT INTO kv(key,value) VALUES(?1,?2) "
                 "ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    if (!st)
        return false;
    bindText(st.get(), 1, key);
    bindText(st.get(), 2, value);
    return sqlite3_step(st.get()) == SQLITE_DONE;
}

void LibraryStore::aimAtOwnRows(Batch& b)
{
    if (movedIds_.isEmpty() && unwritten_.isEmpty())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < b.rows.size(); ++i) {
        const int64_t id = movedIds_.value(b.rows[i].id, b.rows[i].id);
        // The track waits in unsavedNew_, to be inserted as it is then.
        if (unwritten_.contains(id))
            continue;
        b.rows[i].id = id;
        if (kept != i) {
            b.rows[kept] = std::move(b.rows[i]);
            b.tracks[kept] = std::move(b.tracks[i]);
        }
        ++kept;
    }
    b.rows.resize(kept);
    b.tracks.resize(kept);
    QList<int64_t> deletes;
    for (int64_t id : std::as_const(b.deletes)) {
        id = movedIds_.value(id, id);
        if (!unwritten_.contains(id))
            deletes.append(id);
    }
    b.deletes = std::move(deletes);
}

bool LibraryStore::recordsTransactionOf(const std::function<bool(sqlite3*)>& body)
{
    return recordsTransaction([&] { return body(db_); });
}

bool LibraryStore::mayWrite()
{
    return db_ && trouble_ != Trouble::otherWriter && askRight() == WriteRight::Answer::yes;
}

WriteRight::Answer LibraryStore::askRight()
{
    const WriteRight::Answer answer = right_->ask();
    // Refused after the quit's save, this run's writes are over, which is
    // no other writer.
    if (answer == WriteRight::Answer::no && !right_->ended())
        trouble_ = Trouble::otherWriter;
    return answer;
}

void LibraryStore::checkWriter()
{
    // One check queued at a time: behind a write stuck in a data folder that
    // does not answer, a check a second would only pile up. The right counts
    // the queued one as a look-up awaited, so that such a folder is said
    // however far the write queue is from its next look-up.
    if (checkQueued_.exchange(true))
        return;
    right_->awaitAnswer();
    writes.async([this] {
        checkQueued_ = false;
        if (db_ && trouble_ != Trouble::otherWriter)
            askRight();
        right_->answered();
    });
}

void LibraryStore::runBatch(Batch& b)
{
    // Closed: the end of the run, nothing more is written or kept.
    if (!db_)
        return;
    {
        std::lock_guard<std::mutex> g(dirtyLock);
        aimAtOwnRows(b);
    }
    // The ids the new tracks go in with; insertRows may move a row off one.
    std::vector<int64_t> givenIds;
    givenIds.reserve(b.newRows.size());
    for (const Row& r : b.newRows)
        givenIds.push_back(r.id);
    // The program's copies these rows and documents name are claimed with
    // them, and let go with the rows deleted.
    OwnedFiles::Saved saved;
    for (const Row& r : b.newRows)
        saved.rowPaths.append(r.path);
    for (const Row& r : b.rows)
        saved.rowPaths.append(r.path);
    for (auto it = b.values.cbegin(); it != b.values.cend(); ++it)
        saved.documents.insert(it.key(), it->value);
    saved.deletedIds = b.deletes;
    OwnedFiles::Claims claims;
    const bool ok = transaction([&] {
        if (!insertRows(b.newRows) || !writeRows(b.rows))
            return false;
        for (auto it = b.values.cbegin(); it != b.values.cend(); ++it)
            if (!writeValue(it.key(), it->value))
                return false;
        return owned.claim(db_, saved, &claims) && deleteIds(b.deletes);
    });
    // Before the tracks can reach the flushing thread: their owner still
    // waits for the insert.
    if (b.first)
        for (size_t i = 0; i < b.newRows.size(); ++i)
            b.newTracks[i]->id = givenIds[i] = b.newRows[i].id;
    if (ok)
        owned.claimed(claims);
    std::lock_guard<std::mutex> g(dirtyLock);
    if (b.retry)
        --retriesQueued_;
    if (!ok) {
        // Kept as tracks, not rows: the retry snapshots them again, with every
        // change made in between.
        for (size_t i = 0; i < b.newTracks.size(); ++i) {
            if (deleted_.contains(givenIds[i]))
                continue;
            unsavedNew_.insert(b.newTracks[i]);
            unwritten_.insert(givenIds[i]);
        }
        for (const TrackRef& t : b.tracks)
            if (!deleted_.contains(t->id))
                unsavedTracks_.insert(t);
        unsavedDeletes_ += b.deletes;
        for (auto it = b.values.cbegin(); it != b.values.cend(); ++it)
            if (valueSerials_.value(it.key()) == it->serial)
                unsavedValues_.insert(it.key(), *it);
        return;
    }
    for (size_t i = 0; i < b.newRows.size(); ++i) {
        unwritten_.remove(givenIds[i]);
        // The track is the flushing thread's: it takes the new id there.
        if (b.newRows[i].id != givenIds[i]) {
            movedIds_.insert(givenIds[i], b.newRows[i].id);
            newIds_.emplace_back(b.newTracks[i], b.newRows[i].id);
        }
    }
    for (auto it = b.values.cbegin(); it != b.values.cend(); ++it)
        if (valueSerials_.value(it.key()) == it->serial)
            valueSerials_.remove(it.key());
    if (retriesQueued_ == 0 && unsavedTracks_.empty() && unsavedNew_.empty() && unsavedDeletes_.isEmpty()
        && unsavedValues_.isEmpty())
        trouble_ = Trouble::none;
}

void LibraryStore::insert(const std::vector<TrackRef>& tracks)
{
    if (tracks.empty())
        return;
    Batch b;
    b.newRows.reserve(tracks.size());
    for (const TrackRef& t : tracks)
        b.newRows.push_back(Row::of(*t));
    b.newTracks = tracks;
    b.first = true;
    dropEarly();
    writes.sync([&] {
        if (!db_)
            return;
        // The ids are set here, before a failure can hand the tracks to the
        // flushing thread, and while their owner waits: nobody else has them.
        for (size_t i = 0; i < tracks.size(); ++i)
            tracks[i]->id = b.newRows[i].id = ++lastId_;
        runBatch(b);
    });
}

std::vector<LibraryStore::IdChange> LibraryStore::takeNewIds()
{
    std::lock_guard<std::mutex> g(dirtyLock);
    std::vector<IdChange> changes;
    changes.reserve(newIds_.size());
    for (const auto& [t, id] : newIds_) {
        changes.push_back({t->id, id});
        if (deleted_.contains(t->id))
            deleted_.insert(id);
        t->id = id;
    }
    newIds_.clear();
    return changes;
}

void LibraryStore::dropEarly()
{
    std::lock_guard<std::mutex> g(dirtyLock);
    early_.reset();
}

void LibraryStore::takeChanges(Batch& b)
{
    early_.reset();
    b.retry =
        !unsavedTracks_.empty() || !unsavedNew_.empty() || !unsavedDeletes_.isEmpty() || !unsavedValues_.isEmpty();
    // A track never inserted is inserted whole, with its changes since.
    for (const TrackRef& t : unsavedNew_) {
        if (deleted_.contains(t->id))
            continue;
        b.newRows.push_back(Row::of(*t));
        b.newTracks.push_back(t);
    }
    for (const TrackRef& t : unsavedTracks_)
        dirty.insert(t);
    unsavedTracks_.clear();
    b.rows.reserve(dirty.size());
    for (const TrackRef& t : dirty) {
        if (t->id == 0 || deleted_.contains(t->id) || unsavedNew_.contains(t))
            continue;
        b.rows.push_back(Row::of(*t));
        b.tracks.push_back(t);
    }
    unsavedNew_.clear();
    dirty.clear();
    b.deletes = std::exchange(unsavedDeletes_, {});
    b.values = std::exchange(unsavedValues_, {});
    if (b.retry)
        ++retriesQueued_;
}

void LibraryStore::flush()
{
    auto b = std::make_shared<Batch>();
    {
        std::lock_guard<std::mutex> g(dirtyLock);
        takeChanges(*b);
    }
    // A retry left with nothing to write (its tracks deleted meanwhile) still
    // runs, so that the trouble it stood for ends.
    if (!b->retry && b->rows.empty() && b->newRows.empty() && b->deletes.isEmpty() && b->values.isEmpty())
        return;
    writes.async([this, b] { runBatch(*b); });
}

void LibraryStore::deleteRows(const QList<int64_t>& ids)
{
    if (ids.isEmpty())
        return;
    auto b = std::make_shared<Batch>();
    b->deletes = ids;
    {
        std::lock_guard<std::mutex> g(dirtyLock);
        early_.reset();
        for (int64_t id : ids)
            deleted_.insert(id);
    }
    writes.async([this, b] { runBatch(*b); });
}

std::optional<QString> LibraryStore::getValue(const QString& key, bool* failed)
{
    const QByteArray k = key.toUtf8();
    bool error = false;
    std::optional<QString> value = writes.sync([&]() -> std::optional<QString> {
        Statement st(db_, "SELECT value FROM kv WHERE key=?1");
        if (!st) {
            error = true;
            return std::nullopt;
        }
        bindText(st.get(), 1, k);
        const int rc = sqlite3_step(st.get());
        if (rc != SQLITE_ROW) {
            error = rc != SQLITE_DONE;
            return std::nullopt;
        }
        if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
            return std::nullopt;
        return columnText(st.get(), 0);
    });
    if (failed)
        *failed = error;
    return value;
}

void LibraryStore::takeValue(Batch& b, const QString& key, const QString& value)
{
    const QByteArray k = key.toUtf8();
    early_.reset();
    const uint64_t serial = ++nextSerial_;
    valueSerials_.insert(k, serial);
    // A newer value makes the unsaved older one moot.
    unsavedValues_.remove(k);
    b.values.insert(k, Value{value.toUtf8(), serial});
}

void LibraryStore::setValue(const QString& key, const QString& value)
{
    auto b = std::make_shared<Batch>();
    {
        std::lock_guard<std::mutex> g(dirtyLock);
        takeValue(*b, key, value);
    }
    writes.async([this, b] { runBatch(*b); });
}

void LibraryStore::setValueAndFlush(const QString& key, const QString& value)
{
    auto b = std::make_shared<Batch>();
    {
        std::lock_guard<std::mutex> g(dirtyLock);
        takeChanges(*b);
        takeValue(*b, key, value);
    }
    writes.async([this, b] { runBatch(*b); });
}

void LibraryStore::close()
{
    if (witness_) {
        right_->removeWitness(witness_);
        witness_ = 0;
    }
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}
