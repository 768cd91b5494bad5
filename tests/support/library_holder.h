// Another program holding a library's write lock, as a database tool with an
// open "BEGIN EXCLUSIVE" holds it: a connection of its own on the real file,
// in the file's own journal mode, until it lets go.
#pragma once

#include <QString>

#include <sqlite3.h>

namespace library_holder {

class LibraryHolder {
public:
    explicit LibraryHolder(const QString& path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db_) == SQLITE_OK)
            held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~LibraryHolder() { letGo(); }
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;

    bool held() const { return held_; }

    // A write of the other program's own, inside its transaction: it is in
    // the file once the program lets go.
    bool run(const char* sql) { return held_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Ends the transaction, writing nothing, and closes: the other program
    // is done with the file.
    void letGo()
    {
        if (!db_)
            return;
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
        held_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

} // namespace library_holder
