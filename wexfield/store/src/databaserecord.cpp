/*
 * Builds and runs SQL for records from their column names and values: inserts, saves by primary
 * key, filtered and ordered selects, and an error for values that cannot be decoded. Names pass
 * through quotedIdentifier and values are bound as parameters. saveRow reads the table's key
 * columns from the schema on each call and falls back to an insert.
 */
#include "wexfield/store/databaserecord.h"

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace wx::detail {

namespace {

// Quotes each name and appends suffix to it, then joins them with ", "; with suffix " = ?" this
// gives the SET list of an update.
QString quotedList(const QStringList& names, const QString& suffix = {}) {
    QStringList quoted;
    for (const QString& name : names)
        quoted.push_back(quotedIdentifier(name) + suffix);
    return quoted.join(u", "_s);
}

// Columns with pk above zero, ordered by pk, give a composite key in its declared order; a table
// with no declared primary key gives an empty list.
QStringList primaryKeyColumns(Database& db, const char* table) {
    QStringList columns;
    db.forEachRow(u"SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"_s,
                  {QString::fromLatin1(table)},
                  [&](const Row& row) { columns.push_back(row.text(0)); });
    return columns;
}

} // namespace

void insertRow(Database& db, const char* table, const RecordColumns& columns) {
    QStringList names;
    StatementArguments values;
    for (qsizetype i = 0; i < columns.names.size(); ++i) {
        // Null values are left out so the column defaults apply: names id, state, note with note
        // null insert only id and state, with two placeholders.
        if (!columns.values[i].isNull()) {
            names.push_back(columns.names[i]);
            values.push_back(columns.values[i]);
        }
    }
    const QString placeholders = QStringList(names.size(), u"?"_s).join(u", "_s);
    db.execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quotedIdentifier(QLatin1StringView(table)),
                                                        quotedList(names), placeholders),
               values);
}

void saveRow(Database& db, const char* table, const RecordColumns& columns) {
    const QStringList keys = primaryKeyColumns(db, table);
    if (keys.isEmpty())
        throw DatabaseError(
            SQLITE_MISUSE, SQLITE_MISUSE,
            u"table %1 has no primary key to save by"_s.arg(QLatin1StringView(table)));
    // Placeholders are bound in order, so the SET values come first and the key values are
    // appended after them: columns id, state keyed by id give SET id = ?, state = ? WHERE id = ?
    // with arguments id, state, id.
    StatementArguments arguments = columns.values;
    QStringList keyConditions;
    for (const QString& key : keys) {
        const qsizetype index = columns.names.indexOf(key);
        if (index < 0)
            throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                                u"primary key column %1 of %2 is not a record field"_s.arg(
                                    key, QLatin1StringView(table)));
        keyConditions.push_back(quotedIdentifier(key) + u" = ?"_s);
        arguments.push_back(columns.values[index]);
    }
    db.execute(u"UPDATE %1 SET %2 WHERE %3"_s.arg(quotedIdentifier(QLatin1StringView(table)),
                                                  quotedList(columns.names, u" = ?"_s),
                                                  keyConditions.join(u" AND "_s)),
               arguments);
    // An update that touched no row means no row has this key yet, so the record is inserted
    // instead.
    if (db.changesCount() == 0)
        insertRow(db, table, columns);
}

void fetchRecordRows(Database& db, const char* table, const QStringList& columns,
                     const Condition& filter, const QList<Column>& order,
                     const std::function<void(const Row&)>& onRow) {
    QString sql =
        u"SELECT %1 FROM %2"_s.arg(quotedList(columns), quotedIdentifier(QLatin1StringView(table)));
    // A filter that matches every row adds no WHERE clause; its arguments bind the placeholders in
    // its sql().
    if (!filter.matchesEveryRow())
        sql += u" WHERE "_s + filter.sql();
    if (!order.isEmpty()) {
        QStringList names;
        for (const Column& column : order)
            names.push_back(column.quotedName());
        sql += u" ORDER BY "_s + names.join(u", "_s);
    }
    db.forEachRow(sql, filter.arguments(), onRow);
}

void throwUndecodableColumn(const char* table, const char* column) {
    throw DatabaseError(SQLITE_MISMATCH, SQLITE_MISMATCH,
                        u"a row of %1 does not map back: column %2 holds no valid value"_s.arg(
                            QLatin1StringView(table), QLatin1StringView(column)));
}

} // namespace wx::detail
