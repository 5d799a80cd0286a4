#pragma once

#include "wexfield/core/record.h"
#include "wexfield/store/columncondition.h"
#include "wexfield/store/database.h"
#include "wexfield/store/databaseerror.h"

#include <QStringList>

namespace wx {

// A record stored one to one as a row of a table: it names the table
// (static constexpr const char* databaseTableName) and each declared field is the
// column of the same name.
template <class R>
concept TableRecord = Record<R> && requires {
    { R::databaseTableName } -> std::convertible_to<const char*>;
};

namespace detail {

struct RecordColumns {
    QStringList names;
    StatementArguments values;
};

// Absent values (NULL) are left out of the INSERT.
void insertRow(Database& db, const char* table, const RecordColumns& columns);
void saveRow(Database& db, const char* table, const RecordColumns& columns);
void fetchRecordRows(Database& db, const char* table, const QStringList& columns,
                     const Condition& filter, const QList<Column>& order,
                     const std::function<void(const Row&)>& onRow);
[[noreturn]] void throwUndecodableColumn(const char* table, const char* column);

template <TableRecord R> RecordColumns recordColumns(const R& record) {
    RecordColumns columns;
    forEachField<R>([&](const auto& f) {
        columns.names.push_back(QLatin1StringView(f.name));
        columns.values.push_back(toDatabaseValue(record.*(f.member)));
    });
    return columns;
}

template <TableRecord R> QStringList fieldNames() {
    QStringList names;
    forEachField<R>([&](const auto& f) { names.push_back(QLatin1StringView(f.name)); });
    return names;
}

} // namespace detail

// A plain INSERT of the record's columns (absent optionals left out, so stored as NULL
// or their column default). A primary-key or UNIQUE violation throws DatabaseError.
template <TableRecord R> void insert(Database& db, const R& record) {
    detail::insertRow(db, R::databaseTableName, detail::recordColumns(record));
}

// Updates every column of the row whose primary key equals the record's, or inserts the
// record when there is no such row.
template <TableRecord R> void save(Database& db, const R& record) {
    detail::saveRow(db, R::databaseTableName, detail::recordColumns(record));
}

// The records of the rows matching filter, ordered by the given columns ascending. A row
// that does not map back (wrong type, unknown enumeration text, bad date) throws
// DatabaseError (SQLITE_MISMATCH).
template <TableRecord R>
QList<R> fetchAll(Database& db, const Condition& filter = {}, const QList<Column>& order = {}) {
    static const QStringList columns = detail::fieldNames<R>();
    QList<R> records;
    detail::fetchRecordRows(db, R::databaseTableName, columns, filter, order, [&](const Row& row) {
        R record{};
        int index = 0;
        forEachField<R>([&](const auto& f) {
            if (!fromDatabaseValue(row.value(index++), record.*(f.member)))
                detail::throwUndecodableColumn(R::databaseTableName, f.name);
        });
        records.push_back(std::move(record));
    });
    return records;
}

} // namespace wx
