// A prepared statement that finalises itself, and the text binding the copy
// owner's and the temporaries' records share: a path's UTF-8 bytes as they
// are, so that a name that is no valid text still round-trips.
#pragma once

#include <QByteArray>

#include <sqlite3.h>

struct SqlStmt {
    sqlite3_stmt* st = nullptr;
    SqlStmt(sqlite3* db, const char* sql)
    {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    }
    ~SqlStmt() { sqlite3_finalize(st); }
    SqlStmt(const SqlStmt&) = delete;
    SqlStmt& operator=(const SqlStmt&) = delete;
};

inline void bindBytes(sqlite3_stmt* st, int i, const QByteArray& utf8)
{
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

inline QByteArray columnBytes(sqlite3_stmt* st, int i)
{
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
}
