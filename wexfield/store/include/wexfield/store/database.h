#pragma once

#include "wexfield/store/databasevalue.h"

#include <QString>

#include <functional>
#include <memory>

namespace wx {

class Database;

// The current row of a running query; valid only inside the row callback.
class Row {
public:
    int count() const;
    QString columnName(int index) const;
    DatabaseValue value(int index) const;
    // The column's text, or an empty text when it holds none.
    QString text(int index) const;

private:
    friend class Database;
    explicit Row(void* statement)
        : statement_(statement) {}
    void* statement_;
};

// One open SQLite connection, handed to the bodies of reads, writes and migrations.
// Every value reaches SQLite through a bound "?" placeholder; SQL text is built only
// from the code's own identifiers. Statements are prepared once per connection and
// reused. Not thread-safe: the writer handles give it to one thread at a time.
class Database {
public:
    struct Connection;
    explicit Database(std::unique_ptr<Connection> connection);
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // Runs one statement to its end, its rows (if any) ignored.
    void execute(const QString& sql, const StatementArguments& arguments = {});
    // Runs one query and calls onRow for each row, in order.
    void forEachRow(const QString& sql, const StatementArguments& arguments,
                    const std::function<void(const Row&)>& onRow);
    QList<QList<DatabaseValue>> fetchRows(const QString& sql,
                                          const StatementArguments& arguments = {});

    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changesCount() const;
    bool isInsideTransaction() const;

private:
    std::unique_ptr<Connection> connection_;
};

// Quotes an identifier of the code's own declarations for SQL text: "name".
QString quotedIdentifier(const QString& name);

} // namespace wx
