// The library database "kho_nhac.db": one row per track in "tracks", small
// JSON documents of other parts (groups, effect pads, session) in "kv".
// Every statement but the first load and the reads of waveforms (on a
// read-only connection of their own) runs on the serial queue "GhiKhoNhac".
// A write that fails (a full disk above all, or another program holding the
// file's write lock) is kept and tried again at every flush until it
// succeeds; trouble() tells the program so that it can say so.
#pragma once

#include "library/OwnedFiles.h"
#include "library/RecordedTemporaries.h"
#include "library/SerialQueue.h"
#include "library/Track.h"
#include "library/WriteRight.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QSet>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;

class LibraryStore {
    // Only touched on the write queue once the store is open (loadAll comes
    // before any job).
    sqlite3* db_ = nullptr;

public:
    // Run in full at every open; creates only what is missing (no versions, no
    // migrations).
    static const std::string_view schemaScript;
    // Column order of the insert and the update: the table's, without "id".
    static const std::string_view columnList;

    // The snapshot of one track that is written, made on the thread asking for
    // the write so that the write queue never reads a Track.
    struct Row {
        int64_t id = 0;
        QByteArray path, fileName, name, tags; // UTF-8
        bool fav = false;
        double dur = 0;
        std::optional<double> lufs, tp;
        double inP = 0;
        std::optional<double> outP;
        double fi = 0, fo = 0, vol = 0;
        int64_t warn = 10;
        bool loud = true;
        QByteArray note;
        bool edited = false, junk = false, autoTrim = false;
        int64_t last = 0, imported = 0;
        QByteArray hash;
        std::optional<QByteArray> root;
        std::optional<Waveform> wave; // one byte per point; a stored one unread is left in place
        bool analyzed = false;

        static Row of(const Track& t);
    };

    // Why open gave nothing.
    enum class OpenFailure {
        none,
        damaged,     // pages that do not hold together, or no database at all
        otherLayout, // a "tracks" or "kv" this program's statements cannot read
        diskFull,
        readOnly,       // the file, its folder or its disk takes no writes
        folderReadOnly, // no file yet, and its folder takes no new file (see systemError)
        busy,           // another program kept it locked beyond the wait
        emptyWithLog,   // 0 bytes, while its "-wal" holds data
        logLinked,      // a link stands at its "-wal" or "-shm": SQLite opens neither through one
        logIndex,       // its "-shm" must be rebuilt before it can be read, and this start may not write it
        other,          // cannot be opened or made at all (see systemError)
    };
    struct OpenError {
        OpenFailure failure = OpenFailure::none;
        int systemError = 0; // the errno behind it, 0 when none is known
    };

    // Opens or creates the file and runs the schema script; nothing on failure,
    // and nothing new beside it either: a file, "-wal" or "-shm" that this open
    // made is removed again when it fails (one that was there stays).
    // A file already there is checked, on a connection that writes nothing,
    // before the script writes anything: a damaged file, one of another
    // layout and its "-wal" and "-shm" are left byte for byte as they were.
    // *error tells why nothing was opened. whileChecking is given the rows
    // loadAll will return as soon as they are read, on this thread, while
    // the check may still run: work on them need not wait for it.
    // Another program's lock is waited for openLockWaitMs in all, however
    // many connections the open and the first loadAll make, at once or in
    // turn; then the open fails as busy. whileHeld is called once, on
    // whichever of the open's threads meets the lock first, as that wait
    // begins. right: asked inside every transaction (the program's store
    // gets the process's); none: this store alone writes its file until
    // closed.
    static std::shared_ptr<LibraryStore> open(
        const QString& path, OpenError* error = nullptr,
        const std::function<void(const std::vector<TrackRef>&)>& whileChecking = {},
        const std::function<void()>& whileHeld = {}, std::shared_ptr<WriteRight> right = {});
    // How long the start waits for another program's lock, in all (ms).
    static constexpr int openLockWaitMs = 5000;
    // The file opened but takes no writes: every write fails and trouble()
    // says so from the start.
    bool readOnly() const { return readOnly_; }
    ~LibraryStore();

    // Every row as a new Track. On the caller's thread: called once while the
    // library is built, before anything is queued. The rows of a file that was
    // there at open were read by open already and are handed over here. *failed tells whether any
    // row, or the key-value table, could not be read: a damaged file must not
    // pass for an empty or a shorter library.
    std::vector<TrackRef> loadAll(bool* failed = nullptr);

    // Gives each track its new id and inserts the rows in one transaction on
    // the write queue, and waits. An insert never replaces a row: an id the
    // file holds already (another program wrote it) is given up for one past
    // the file's highest. When the transaction fails the tracks keep
    // their ids and are inserted by a later flush, which moves a row the same
    // way when its id was taken meanwhile (see takeNewIds). After close
    // nothing is written and the ids stay 0. Not from a job of the write queue.
    void insert(const std::vector<TrackRef>& tracks);

    // Snapshots the changed tracks that have ids (tracks still at id 0 are
    // dropped unwritten) and queues their rows in one transaction, together
    // with every earlier write that failed.
    void flush();

    // Queues the deletion of the rows in one transaction. From the thread that
    // flushes. The id of a track whose insert has not gone through yet names
    // no row of this program's: nothing is deleted for it, and it is never
    // inserted.
    void deleteRows(const QList<int64_t>& ids);

    // A retried insert that found a track's id taken (another program wrote a
    // row under it) put the row under a new id. From the thread that flushes:
    // gives those tracks their new ids and returns each change, so that
    // whatever else holds the old ids (group orders, selections) follows.
    // Until then, writes that still carry an old id go to the new row.
    struct IdChange {
        int64_t from = 0;
        int64_t to = 0;
    };
    std::vector<IdChange> takeNewIds();

    // Why writes are waiting for another try: none once a write succeeded with
    // nothing left over from a failed one. held: another program holds the
    // file's write lock (the disk may well have room). otherWriter: the write
    // right said no: another program may write the file now; nothing more
    // is written in this run. unreachable: the write right could not look at
    // the lock file (the data folder did not answer): the writes wait for it.
    enum class Trouble { none, diskFull, writeFailed, readOnly, held, otherWriter, unreachable };
    Trouble trouble() const { return readOnly_ ? Trouble::readOnly : trouble_.load(); }
    // This window gave the library up to another writer: what it deletes
    // leaves the window only, the rows and files stay.
    bool givenUp() const { return trouble() == Trouble::otherWriter; }

    // Waits for the value on the write queue, so it sees every setValue queued
    // before it. Absent after close.
    // *failed tells a database error from a missing row.
    std::optional<QString> getValue(const QString& key, bool* failed = nullptr);
    void setValue(const QString& key, const QString& value);
    // setValue and flush in one transaction: a document that the changed
    // tracks' rows complete (a group list and its members' tags) is never on
    // disk without them.
    void setValueAndFlush(const QString& key, const QString& value);

    // The files this program makes in its folders, and their records. It
    // gets the write queue (constructed below, before any job can reach
    // it), a transaction of its records and the write right's answer;
    // nothing else of the store.
    OwnedFiles owned{OwnedFiles::Store{
        writes, [this](const std::function<bool(sqlite3*)>& body) { return recordsTransactionOf(body); },
        [this] { return mayWrite(); }}};
    // The temporaries written beside the operator's files (a package
    // export), recorded here before they are made.
    RecordedTemporaries temporaries{RecordedTemporaries::Store{
        writes, [this](const std::function<bool(sqlite3*)>& body) { return recordsTransactionOf(body); }}};

    // Queued: asks the write right now, so that a window that lost the
    // library, or whose data folder does not answer, learns it while idle,
    // not at its next write; trouble() then says otherWriter. Never waits;
    // a check still queued is not queued again.
    void checkWriter();

    // Closes the connection; from then on every operation does nothing. Must
    // run on the write queue: writes.sync([&] { store->close(); }).
    void close();

    // Marking a changed track: take dirtyLock, insert into dirty, release.
    std::mutex dirtyLock;
    TrackSet dirty;

    // Jobs hold the store by plain pointer: the destructor lets every queued
    // job finish before anything is torn down, so no write is lost.
    SerialQueue writes{"GhiKhoNhac"};

private:
    explicit LibraryStore(sqlite3* db) : db_(db) {}
    bool isOpen() const { return db_ != nullptr; }
    static bool kvReadable(sqlite3* db);
    // A connection, or the URI of one, that reads the file without writing a
    // byte of it, of its "-wal" or of its "-shm". *rc: the open's result.
    static QByteArray readOnlyUri(const QString& path);
    static sqlite3* openReadOnly(const QString& path, int* rc);
    // path: the library file, whose "-wal" and "-shm" tell a link from a
    // loop.
    static OpenError classify(sqlite3* db, int rc, const QString& path);
    // A file whose "-wal" gives no header (a writer killed before its first
    // frame) beside a "-shm" that nobody keeps up to date is checked and
    // read by a connection that has the file to itself, with the log's
    // index in its own memory, writing nothing.
    // alone: the rows were read into *rows (nothing when a table could not
    // be read: loadAll reads them); failed: *why says why; shared: another
    // connection has the file open and keeps "-shm": the usual way reads it.
    enum class Alone { alone, failed, shared };
    static Alone readAlone(const QString& path, const std::shared_ptr<WaveSource>& waves, WriteRight* right,
                           std::optional<std::vector<TrackRef>>* rows, OpenError* why);
    // The open's one wait for another program's lock (LibraryStore.cpp).
    class LockWait;
    // Every row as a new Track, appended to out; false when a row, or the
    // key-value table, could not be read.
    // The waveforms stay in the file, to be read from waves when drawn.
    static bool readTracks(sqlite3* db, const std::shared_ptr<WaveSource>& waves, std::vector<TrackRef>& out);
    // Every row, read and folded on a read-only connection of its own;
    // absent when anything could not be read.
    static std::optional<std::vector<TrackRef>> readOnlyLoad(const QString& path,
                                                             const std::shared_ptr<WaveSource>& waves, LockWait& wait);
    static void foldNames(std::vector<TrackRef>& tracks);
    void dropEarly();

    // One value of "kv" and the how-manieth setValue of its key it came from,
    // so that a failed older value never overwrites a newer one.
    struct Value {
        QByteArray value;
        uint64_t serial = 0;
    };
    // What one write job carries; a failure puts all of it back.
    struct Batch {
        std::vector<Row> rows;        // rows in the file already, written over
        std::vector<TrackRef> tracks; // the tracks of the rows, held, never read
        std::vector<Row> newRows;     // rows of new tracks, inserted
        std::vector<TrackRef> newTracks;
        QList<int64_t> deletes;
        QHash<QByteArray, Value> values;
        bool retry = false; // carries writes that failed before
        bool first = false; // insert's own: its caller waits, the tracks take their ids here
    };
    // Under dirtyLock: moves the changed tracks, and every write that failed
    // before, into the batch.
    void takeChanges(Batch& batch);
    // Under dirtyLock, on the write queue: sends rows and deletions that
    // still carry an id a retried insert gave up to the row's new id, and
    // drops those of tracks whose insert has not gone through (their rows
    // are inserted whole by the retry; a row under their id is not ours).
    void aimAtOwnRows(Batch& batch);
    // Under dirtyLock: puts the value into the batch as the key's newest.
    void takeValue(Batch& batch, const QString& key, const QString& value);
    bool writeRows(const std::vector<Row>& rows);
    // Inserts new rows, each under an id the file does not hold yet: a
    // clash moves the row, and every id after it, past the file's highest.
    bool insertRows(std::vector<Row>& rows);
    // The highest id the file ever had, deleted ones included.
    static int64_t highestId(sqlite3* db);
    // Reads the waveforms of this file's rows for the tracks loaded from it.
    std::shared_ptr<WaveSource> waves_;
    bool deleteIds(const QList<int64_t>& ids);
    bool writeValue(const QByteArray& key, const QByteArray& value);
    // On the write queue: runs the batch in one transaction and keeps what
    // failed for the next flush.
    void runBatch(Batch& batch);
    template <class F>
    bool transaction(F&& body);
    // A transaction of the copies' records only: its failure is none of
    // the writes that wait for another try, so it leaves trouble() as it
    // was (unless the guard refused it).
    template <class F>
    bool recordsTransaction(F&& body);
    // On the write queue: the right's answer, as a transaction would get it.
    bool mayWrite();
    // On the write queue: asks the right, and notes a refusal for good.
    WriteRight::Answer askRight();
    // recordsTransaction for the copy owner, whose statements live in its
    // own files and are given the connection.
    bool recordsTransactionOf(const std::function<bool(sqlite3*)>& body);
    // The connection's count of other connections' commits.
    static int64_t dataVersion(sqlite3* db);

    // The highest id given so far (from the file's own counter at open).
    std::atomic<int64_t> lastId_{0};
    std::atomic<Trouble> trouble_{Trouble::none};
    std::atomic<bool> checkQueued_{false}; // checkWriter's job is queued, not run yet
    // Set by open; the witness is this store's word to the right that
    // nobody else wrote the file (its data_version at open, write queue
    // only), until close.
    std::shared_ptr<WriteRight> right_;
    int64_t dataVersion_ = 0;
    int witness_ = 0;
    bool readOnly_ = false; // set by open, before anyone else sees the store

    // Under dirtyLock: writes that failed and wait for the next flush.
    TrackSet unsavedTracks_;
    // New tracks whose insert failed: their retry is an insert too.
    TrackSet unsavedNew_;
    // The ids of new tracks whose insert has not gone through, whether they
    // wait in unsavedNew_ or in a queued retry.
    QSet<int64_t> unwritten_;
    // Ids a retried insert gave up, and the id each row went to instead.
    QHash<int64_t, int64_t> movedIds_;
    // Tracks whose rows moved, until takeNewIds gives them the new ids.
    std::vector<std::pair<TrackRef, int64_t>> newIds_;
    QList<int64_t> unsavedDeletes_;
    QHash<QByteArray, Value> unsavedValues_;
    QHash<QByteArray, uint64_t> valueSerials_; // the newest serial of each key
    uint64_t nextSerial_ = 0;
    int retriesQueued_ = 0;
    // Rows deleted: a retry or a late flush must never bring one back.
    QSet<int64_t> deleted_;
    // Under dirtyLock: the rows open read while it checked the file, for the
    // first loadAll. Any write drops them: loadAll must then read the file.
    std::optional<std::vector<TrackRef>> early_;
    // What is left of the open's wait, for the first loadAll: it is still
    // the start.
    std::shared_ptr<LockWait> startWait_;
};

using LibraryStoreRef = std::shared_ptr<LibraryStore>;
