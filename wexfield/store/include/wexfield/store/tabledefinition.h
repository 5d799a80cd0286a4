#pragma once

#include "wexfield/store/database.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace wx {

enum class ColumnType { text, integer, blob, datetime };

// One column of a table being defined; the modifiers chain.
class ColumnDefinition {
public:
    ColumnDefinition(QString name, ColumnType type)
        : name_(std::move(name))
        , type_(type) {}

    // A TEXT (or other non-INTEGER) primary key is also NOT NULL: SQLite would accept NULL.
    ColumnDefinition& primaryKey();
    ColumnDefinition& notNull();
    ColumnDefinition& unique();
    // The default value, written into the table's schema as an SQL literal.
    ColumnDefinition& defaults(DatabaseValue value);
    // A plain single-column index named <table>_on_<column>.
    ColumnDefinition& indexed();

private:
    friend class TableDefinition;
    QString name_;
    ColumnType type_;
    bool primaryKey_ = false;
    bool notNull_ = false;
    bool unique_ = false;
    bool indexed_ = false;
    std::optional<DatabaseValue> default_;
};

// A table with its columns in order and its single-column indexes.
class TableDefinition {
public:
    explicit TableDefinition(QString name)
        : name_(std::move(name)) {}

    ColumnDefinition& column(QString name, ColumnType type);

    // CREATE TABLE, then one CREATE INDEX per indexed column in column order.
    QStringList statements() const;

private:
    QString name_;
    std::deque<ColumnDefinition> columns_; // stable references while columns are added
};

// Creates the table that define() describes, with its indexes; fails if it exists.
void createTable(Database& db, const QString& name,
                 const std::function<void(TableDefinition&)>& define);

} // namespace wx
