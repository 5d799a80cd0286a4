#pragma once

#include "wexfield/store/database.h"

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

#include <unordered_map>

namespace wx {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A prepared statement kept by its connection for reuse.
struct CachedStatement {
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement;
    bool inUse = false;
};

struct Database::Connection {
    // Opens path with SQLite open flags; throws DatabaseError naming the path.
    Connection(const QString& path, int flags);

    // A prepared statement for sql, reset and free to bind. A statement already running
    // (a nested query with the same text) gets a fresh one.
    std::shared_ptr<CachedStatement> acquire(const QString& sql);
    void release(CachedStatement& statement) noexcept;

    sqlite3* handle() const { return sqlite.getHandle(); }

    // Declared first so that the statements are finalized before the connection closes.
    SQLite::Database sqlite;
    std::unordered_map<QString, std::shared_ptr<CachedStatement>> statements;
};

// Opens a connection: a Database on a new Connection.
Database openConnection(const QString& path, int flags);

} // namespace wx
