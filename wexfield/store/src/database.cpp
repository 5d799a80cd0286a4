/*
 * Runs SQL on one SQLite connection. Each statement text is prepared once, kept in a
 * per-connection cache and reused; its arguments are bound by position, and it is stepped to the
 * end with each row handed to a callback. Row reads the current row of a running statement into
 * DatabaseValue. Errors from opening, preparing, binding or stepping become DatabaseError with the
 * primary code, the extended code and the SQL. A cached statement is marked in use between acquire
 * and release, so a nested query with the same text gets a statement of its own.
 */
#include "connection.h"

#include "wexfield/store/databaseerror.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

// Enough for every statement this system runs; variable-length IN lists can make more
// texts, so the cache starts over rather than growing without bound.
constexpr std::size_t statementCacheLimit = 64;

[[noreturn]] void throwLastError(sqlite3* db, int result, const QString& sql) {
    // Masking with 0xff takes the primary code out of an extended one, so SQLITE_CONSTRAINT_UNIQUE
    // is reported as SQLITE_CONSTRAINT with the full code alongside.
    throw DatabaseError(result & 0xff, sqlite3_extended_errcode(db),
                        QString::fromUtf8(sqlite3_errmsg(db)), sql);
}

void check(int result, sqlite3_stmt* statement, const QString& sql) {
    if (result != SQLITE_OK)
        throwLastError(sqlite3_db_handle(statement), result, sql);
}

void bind(sqlite3_stmt* statement, int index, const DatabaseValue& value, const QString& sql) {
    int result = SQLITE_OK;
    if (const auto* integer = value.as<std::int64_t>()) {
        result = sqlite3_bind_int64(statement, index, *integer);
    } else if (const auto* real = value.as<double>()) {
        result = sqlite3_bind_double(statement, index, *real);
    } else if (const auto* text = value.as<QString>()) {
        // The UTF-8 copy dies at the end of this branch, so SQLITE_TRANSIENT has SQLite copy the
        // bytes before the bind returns.
        const QByteArray utf8 = text->toUtf8();
        result = sqlite3_bind_text64(statement, index, utf8.constData(),
                                     sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* bytes = value.as<QByteArray>()) {
        // A null pointer would bind NULL: an empty blob is bound as a zero-length blob.
        result = bytes->isEmpty()
                     ? sqlite3_bind_zeroblob(statement, index, 0)
                     : sqlite3_bind_blob64(statement, index, bytes->constData(),
                                           sqlite3_uint64(bytes->size()), SQLITE_TRANSIENT);
    } else {
        result = sqlite3_bind_null(statement, index);
    }
    check(result, statement, sql);
}

void bindAll(sqlite3_stmt* statement, const StatementArguments& arguments, const QString& sql) {
    const int expected = sqlite3_bind_parameter_count(statement);
    // A count mismatch is refused before anything is bound; for example, two arguments for three
    // placeholders throw SQLITE_RANGE instead of leaving the third as NULL.
    if (expected != arguments.size())
        throw DatabaseError(
            SQLITE_RANGE, SQLITE_RANGE,
            u"%1 arguments given for %2 placeholders"_s.arg(arguments.size()).arg(expected), sql);
    // SQLite numbers placeholders from 1, so argument i goes to index i + 1.
    for (int i = 0; i < expected; ++i)
        bind(statement, i + 1, arguments[i], sql);
}

// Runs a prepared statement with its arguments, calling onRow (when given) per row.
void run(Database::Connection& connection, const QString& sql, const StatementArguments& arguments,
         const std::function<void(sqlite3_stmt*)>& onRow) {
    const auto cached = connection.acquire(sql);
    // Release hands the statement back on every exit, including a throw from binding, stepping or
    // onRow, so it is reset and no longer marked in use.
    struct Release {
        Database::Connection& connection;
        CachedStatement& statement;
        ~Release() { connection.release(statement); }
    } release{connection, *cached};
    sqlite3_stmt* statement = cached->statement.get();
    bindAll(statement, arguments, sql);
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_DONE)
            return;
        // Any code other than ROW or DONE is an error, and check throws for it because it is not
        // SQLITE_OK.
        if (result != SQLITE_ROW)
            check(result, statement, sql);
        if (onRow)
            onRow(statement);
    }
}

} // namespace

int Row::count() const {
    return sqlite3_column_count(static_cast<sqlite3_stmt*>(statement_));
}

QString Row::columnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(static_cast<sqlite3_stmt*>(statement_), index));
}

// The value's type comes from what SQLite stores in this row, not from the column's declared type.
DatabaseValue Row::value(int index) const {
    auto* statement = static_cast<sqlite3_stmt*>(statement_);
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return std::int64_t(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        // The byte count is read after the text pointer and passed on, so the text is not cut at
        // an embedded NUL.
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, index));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        const int size = sqlite3_column_bytes(statement, index);
        // SQLite returns a null pointer for a zero-length blob, hence the separate empty case.
        return size > 0 ? QByteArray(bytes, size) : QByteArray(""); // present, even when empty
    }
    default:
        // SQLITE_NULL gives the null value.
        return DatabaseValue();
    }
}

namespace {
SQLite::Database open(const QString& path, int flags) {
    try {
        return SQLite::Database(path.toStdString(), flags);
    } catch (const SQLite::Exception& error) {
        throw DatabaseError(error.getErrorCode() & 0xff, error.getExtendedErrorCode(),
                            QString::fromUtf8(error.what()) + u": "_s + path);
    }
}
} // namespace

QString Row::text(int index) const {
    const DatabaseValue stored = value(index);
    const auto* text = stored.as<QString>();
    // NULL or any non-text value gives an empty QString; numbers are not converted.
    return text ? *text : QString();
}

Database::Connection::Connection(const QString& path, int flags)
    : sqlite(open(path, flags)) {
    // SQLite quietly opens a write-protected file read-only; asked to write, refuse it.
    if ((flags & SQLITE_OPEN_READWRITE) && sqlite3_db_readonly(sqlite.getHandle(), "main") == 1)
        throw DatabaseError(SQLITE_READONLY, SQLITE_READONLY,
                            u"database file is read-only: "_s + path);
}

std::shared_ptr<CachedStatement> Database::Connection::acquire(const QString& sql) {
    auto found = statements.find(sql);
    // A cached statement that is still running is left alone, and a second one is prepared for the
    // same text.
    if (found != statements.end() && !found->second->inUse) {
        found->second->inUse = true;
        return found->second;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    const int result = sqlite3_prepare_v3(handle(), utf8.constData(), int(utf8.size()),
                                          SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    auto fresh = std::make_shared<CachedStatement>();
    // The handle is owned before the error check, so whatever prepare produced is finalized when
    // the throw drops fresh.
    fresh->statement.reset(prepared);
    if (result != SQLITE_OK)
        throwLastError(handle(), result, sql);
    // Only a text not yet cached is stored; a second statement for a busy one is used once and
    // freed when its last owner lets go.
    if (found == statements.end()) {
        // At 64 entries the whole map is dropped and starts again from this one statement.
        if (statements.size() >= statementCacheLimit)
            statements.clear(); // statements in use stay alive through their owners
        statements.emplace(sql, fresh);
    }
    fresh->inUse = true;
    return fresh;
}

void Database::Connection::release(CachedStatement& cached) noexcept {
    // Resetting ends the run and clearing sets every placeholder back to NULL, so the next acquire
    // gets a blank statement.
    sqlite3_reset(cached.statement.get());
    sqlite3_clear_bindings(cached.statement.get());
    cached.inUse = false;
}

Database openConnection(const QString& path, int flags) {
    return Database(std::make_unique<Database::Connection>(path, flags));
}

Database::Database(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

void Database::execute(const QString& sql, const StatementArguments& arguments) {
    run(*connection_, sql, arguments, {});
}

void Database::forEachRow(const QString& sql, const StatementArguments& arguments,
                          const std::function<void(const Row&)>& onRow) {
    run(*connection_, sql, arguments, [&](sqlite3_stmt* statement) { onRow(Row(statement)); });
}

QList<QList<DatabaseValue>> Database::fetchRows(const QString& sql,
                                                const StatementArguments& arguments) {
    QList<QList<DatabaseValue>> rows;
    forEachRow(sql, arguments, [&](const Row& row) {
        QList<DatabaseValue> values;
        for (int i = 0; i < row.count(); ++i)
            values.push_back(row.value(i));
        rows.push_back(std::move(values));
    });
    return rows;
}

std::int64_t Database::changesCount() const {
    // Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes64(connection_->handle());
}

bool Database::isInsideTransaction() const {
    // SQLite is in autocommit mode exactly when no transaction is open.
    return !sqlite3_get_autocommit(connection_->handle());
}

QString quotedIdentifier(const QString& name) {
    QString escaped = name;
    // Embedded double quotes are doubled; for example, a"b becomes "a""b".
    escaped.replace(u'"', u"\"\""_s);
    return u'"' + escaped + u'"';
}

} // namespace wx
