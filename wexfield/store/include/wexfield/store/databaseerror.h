#pragma once

#include <QString>

#include <stdexcept>

namespace wx {

// The database layer's one error type: an SQLite result code with SQLite's message and,
// when a statement failed, its SQL text (placeholders only, never the bound values).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int resultCode, int extendedResultCode, QString message, QString sql = {});

    // The primary SQLite result code (SQLITE_CONSTRAINT, SQLITE_CANTOPEN, ...).
    int resultCode() const { return resultCode_; }
    // The extended code (SQLITE_CONSTRAINT_UNIQUE, ...), or the primary one.
    int extendedResultCode() const { return extendedResultCode_; }
    const QString& message() const { return message_; }
    const QString& sql() const { return sql_; }

    // "SQLite error 19: UNIQUE constraint failed: t.c - while executing `INSERT ...`"
    QString description() const;

private:
    int resultCode_;
    int extendedResultCode_;
    QString message_;
    QString sql_;
};

} // namespace wx
