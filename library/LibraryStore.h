// The library database "kho_nhac.db": one row per track in "tracks", small
// JSON documents of other parts (groups, effect pads, session) in "kv".
// Every statement but the first load runs on the serial queue "GhiKhoNhac".
// Failures are silent by design: the store reports nothing and keeps going.
#pragma once

#include "library/SerialQueue.h"
#include "library/Track.h"

#include <QList>
#include <QString>

#include <cstdint>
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
        std::optional<std::vector<uint8_t>> wave; // one byte per point
        bool analyzed = false;

        static Row of(const Track& t);
    };

    // Opens or creates the file and runs the schema script; nothing on failure
    // (a file that is not a database fails in the script).
    static std::shared_ptr<LibraryStore> open(const QString& path);
    ~LibraryStore();

    // Every row as a new Track. On the caller's thread: called once while the
    // library is built, before anything is queued. *failed tells whether any
    // row, or the key-value table, could not be read: a damaged file must not
    // pass for an empty or a shorter library.
    std::vector<TrackRef> loadAll(bool* failed = nullptr);

    // Inserts the rows in one transaction on the write queue and waits; each
    // track gets its new id (a row that failed keeps 0). Not from a job of the
    // write queue.
    void insert(const std::vector<TrackRef>& tracks);

    // Snapshots the changed tracks that have ids (tracks still at id 0 are
    // dropped unwritten) and queues their update in one transaction.
    void flush();

    // Queues the deletion of the rows in one transaction.
    void deleteRows(const QList<int64_t>& ids);

    // Waits for the value on the write queue, so it sees every setValue queued
    // before it. Absent after close.
    // *failed tells a database error from a missing row.
    std::optional<QString> getValue(const QString& key, bool* failed = nullptr);
    void setValue(const QString& key, const QString& value);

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
    bool kvReadable();
    static void foldNames(std::vector<TrackRef>& tracks);
    std::vector<int64_t> insertRows(const std::vector<Row>& rows);
    void updateRows(const std::vector<Row>& rows);
    void deleteIds(const QList<int64_t>& ids);
};

using LibraryStoreRef = std::shared_ptr<LibraryStore>;
