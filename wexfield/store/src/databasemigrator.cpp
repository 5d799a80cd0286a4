/*
 * Applies named schema migrations once each, in registration order, and records every applied
 * identifier in a bookkeeping table. migrate works on the writer connection outside any
 * transaction: it creates that table when needed, reads what has been applied and runs the rest.
 * apply runs each migration in a transaction that checks the record again, runs the body and then
 * records it. A migration with deferred foreign-key checks runs with enforcement off and is
 * checked as a whole before it is recorded.
 */
#include "wexfield/store/databasemigrator.h"

#include "storelog.h"
#include "transaction.h"
#include "wexfield/store/databaseerror.h"

#include <sqlite3.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

QString bookkeepingTable() {
    return quotedIdentifier(QLatin1StringView(DatabaseMigrator::bookkeepingTableName));
}

bool isRecorded(Database& db, const QString& identifier) {
    return !db.fetchRows(u"SELECT 1 FROM %1 WHERE identifier = ?"_s.arg(bookkeepingTable()),
                         {identifier})
                .isEmpty();
}

bool foreignKeysEnabled(Database& db) {
    const auto rows = db.fetchRows(u"PRAGMA foreign_keys"_s);
    return !rows.isEmpty() && rows.first().value(0) == DatabaseValue(1);
}

void checkForeignKeys(Database& db) {
    QString table, parent; // of the first violation
    bool violated = false;
    db.forEachRow(u"PRAGMA foreign_key_check"_s, {}, [&](const Row& row) {
        // std::exchange sets violated and yields the old value, so only the first row fills table
        // (column 0, the child) and parent (column 2).
        if (!std::exchange(violated, true)) {
            table = row.text(0);
            parent = row.text(2);
        }
    });
    if (violated)
        throw DatabaseError(
            SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY,
            u"FOREIGN KEY constraint violation - from %1 to %2"_s.arg(table, parent));
}

} // namespace

void DatabaseMigrator::registerMigration(const QString& identifier, Migration body,
                                         ForeignKeyChecks checks) {
    if (identifiers().contains(identifier))
        throw std::logic_error("migration registered twice: " + identifier.toStdString());
    migrations_.push_back(Entry{identifier, std::move(body), checks});
}

QStringList DatabaseMigrator::identifiers() const {
    QStringList list;
    for (const Entry& m : migrations_)
        list.push_back(m.identifier);
    return list;
}

QStringList DatabaseMigrator::appliedIdentifiers(Database& db) {
    QStringList list;
    // A missing bookkeeping table means nothing has been applied, and no query is run against it.
    const bool exists =
        !db.fetchRows(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s,
                      {QString::fromLatin1(bookkeepingTableName)})
             .isEmpty();
    if (!exists)
        return list;
    // Ordering by rowid gives the order in which migrations were recorded.
    db.forEachRow(u"SELECT identifier FROM %1 ORDER BY rowid"_s.arg(bookkeepingTable()), {},
                  [&](const Row& row) { list.push_back(row.text(0)); });
    return list;
}

void DatabaseMigrator::migrate(DatabaseWriter& writer) const {
    writer.writeWithoutTransaction([&](Database& db) {
        db.execute(u"CREATE TABLE IF NOT EXISTS %1 (identifier TEXT NOT NULL PRIMARY KEY)"_s.arg(
            bookkeepingTable()));
        const QStringList applied = appliedIdentifiers(db);
        for (const Entry& migration : migrations_)
            if (!applied.contains(migration.identifier))
                apply(db, migration);
    });
}

void DatabaseMigrator::apply(Database& db, const Entry& migration) const {
    // Enforcement can only be switched outside a transaction.
    const bool suspend = migration.checks == ForeignKeyChecks::deferred && foreignKeysEnabled(db);
    if (suspend)
        db.execute(u"PRAGMA foreign_keys = OFF"_s);
    struct Resume {
        Database& db;
        bool suspended;
        // Resume runs on every exit, also when the body or the check throws. A failure is logged
        // rather than thrown, because a throw from a destructor during unwinding ends the program.
        ~Resume() {
            if (suspended) {
                try {
                    db.execute(u"PRAGMA foreign_keys = ON"_s);
                } catch (...) {
                    storeLog().failure(u"Could not turn foreign keys back on"_s,
                                       std::current_exception());
                }
            }
        }
    } resume{db, suspend};
    inTransaction(db, TransactionKind::immediate, [&](Database& db) {
        // Another process may have applied it since the list was read.
        if (isRecorded(db, migration.identifier))
            return;
        migration.body(db);
        // Any violation the body left throws SQLITE_CONSTRAINT_FOREIGNKEY here, before the
        // identifier is inserted.
        if (migration.checks == ForeignKeyChecks::deferred)
            checkForeignKeys(db);
        db.execute(u"INSERT INTO %1 (identifier) VALUES (?)"_s.arg(bookkeepingTable()),
                   {migration.identifier});
    });
}

} // namespace wx
