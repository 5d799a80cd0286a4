/*
 * Opens a database, either a pooled file or a private in-memory one, and brings its schema up to
 * date before the manager can be used. Every migrator starts with the outbox table migration, so
 * the built-in schema always comes before any migrations an app registers. Migrations already
 * recorded as applied are skipped.
 */
#include "wexfield/store/databasemanager.h"

#include "wexfield/store/databasepool.h"
#include "wexfield/store/databasequeue.h"
#include "wexfield/store/tabledefinition.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {
void createOutboxTable(Database& db) {
    createTable(db, u"pending_mutation"_s, [](TableDefinition& t) {
        // The column names match PendingMutation's fields, so its rows map back to records.
        t.column(u"id"_s, ColumnType::text).primaryKey();
        t.column(u"entity"_s, ColumnType::text).notNull().indexed();
        t.column(u"entityID"_s, ColumnType::text).notNull();
        t.column(u"endpoint"_s, ColumnType::text).notNull();
        t.column(u"method"_s, ColumnType::text).notNull();
        t.column(u"payload"_s, ColumnType::blob);
        t.column(u"idempotencyKey"_s, ColumnType::text).notNull().unique();
        t.column(u"baseVersion"_s, ColumnType::text);
        t.column(u"createdAt"_s, ColumnType::datetime).notNull().indexed();
        t.column(u"attempts"_s, ColumnType::integer).notNull().defaults(0);
        t.column(u"state"_s, ColumnType::text).notNull().defaults(u"pending"_s).indexed();
    });
}
} // namespace

DatabaseManager::DatabaseManager(const QString& path)
    : DatabaseManager(std::make_shared<DatabasePool>(path)) {}

DatabaseManager DatabaseManager::inMemory() {
    return DatabaseManager(std::make_shared<DatabaseQueue>());
}

DatabaseManager::DatabaseManager(std::shared_ptr<DatabaseWriter> writer)
    : writer_(std::move(writer)) {
    // Migration runs in the constructor, so a manager never sits on an unmigrated database; a null
    // writer is refused before that.
    if (!writer_)
        throw std::invalid_argument("DatabaseManager needs an open database");
    migrator().migrate(*writer_);
}

void DatabaseManager::migrate(const std::function<void(DatabaseMigrator&)>& registration) {
    // The built-in migrations are registered first, so a registration that reuses their identifier
    // throws std::logic_error.
    DatabaseMigrator migrator = DatabaseManager::migrator();
    registration(migrator);
    migrator.migrate(*writer_);
}

DatabaseMigrator DatabaseManager::migrator() {
    DatabaseMigrator migrator;
    migrator.registerMigration(u"v1.outbox"_s, createOutboxTable,
                               DatabaseMigrator::ForeignKeyChecks::deferred);
    return migrator;
}

} // namespace wx
