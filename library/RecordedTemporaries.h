// The temporaries the program writes beside a file of the operator's (a
// package export: "<name>.quorlist.quorla-<32 hex>.tmp" beside the chosen
// file, renamed over it once whole). Each is recorded in the library before
// it is made: its name first, then, once made exclusively and never through
// a link, its device, inode and birth time ("temporary_records"). The record
// goes once the file has its final name or is removed, so a record left
// behind names a temporary a killed run left, which the next start removes
// while it is still that very file.
//
// Every record is read and written on the library's write queue, from the
// job that makes the file or the start's clean-up, never from the main
// thread: the data folder may not answer.
#pragma once

#include "library/FileUtil.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SerialQueue;
struct sqlite3;

class RecordedTemporaries {
public:
    // What it needs of the library's store: the write queue, and a
    // transaction on its connection (refused while the write right says no).
    struct Store {
        SerialQueue& writes;
        std::function<bool(const std::function<bool(sqlite3*)>& body)> recordsTransaction;
    };
    explicit RecordedTemporaries(Store store) : store_(std::move(store)) {}
    RecordedTemporaries(const RecordedTemporaries&) = delete;
    RecordedTemporaries& operator=(const RecordedTemporaries&) = delete;

    struct Made {
        // None: the library took no record, and nothing was made. Not open:
        // the folder refused the file (see its error()).
        std::optional<NewFile> file;
    };
    // Background (it waits on the write queue). A new file beside target,
    // named as NewFile::besideTarget names it, open for writing. Its record
    // goes once the file is placed or removed; one whose removal failed
    // keeps it for the next start. The store must outlive the file.
    Made makeBeside(const QString& target);

    // Background, at the start: removes each file an earlier run recorded
    // that is still the very file recorded (a regular file, same device and
    // inode, same birth time where the disk keeps one; with a name alone
    // recorded, an empty one) and that last changed before changedBefore,
    // and drops the records settled. A record whose folder does not answer
    // now (a stick not plugged in) stays for a later start. Nothing while
    // this process may not write the library. Returns the paths removed.
    QStringList removeEarlier(const QDateTime& changedBefore);

private:
    struct Record {
        QString path;
        bool identity = false; // made: device and inode known
        qint64 dev = 0;
        qint64 ino = 0;
        qint64 born = 0; // ns; 0: the disk keeps no birth time
    };
    bool record(const Record& r);
    bool unrecord(const QStringList& paths);
    static bool ensureTable(sqlite3* db);

    Store store_;
    // Write queue only: the paths recorded by this run, which the start's
    // clean-up leaves to the run's own jobs.
    QSet<QString> mine_;
};
