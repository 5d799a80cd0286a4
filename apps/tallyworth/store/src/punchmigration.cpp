/*
 * Registers the migrations that build the punch tables. Each migration creates one table through a
 * column callback and defers foreign key checks. The eventId primary key allows one row per
 * service punch and direction. The owner index serves lookups of queued punches by owner. The
 * rejection column may be null because it stays empty until the service refuses the punch.
 */
#include "tallyworth/store/punchmigration.h"

#include "wexfield/store/tabledefinition.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

void registerPunchMigration(wx::DatabaseMigrator& migrator) {
    migrator.registerMigration(
        u"v2.time.punch"_s,
        [](wx::Database& db) {
            wx::createTable(db, u"punch"_s, [](wx::TableDefinition& t) {
                t.column(u"eventId"_s, wx::ColumnType::text).notNull().primaryKey();
                t.column(u"direction"_s, wx::ColumnType::text).notNull();
                t.column(u"at"_s, wx::ColumnType::datetime).notNull().indexed();
            });
        },
        wx::DatabaseMigrator::ForeignKeyChecks::deferred);
    migrator.registerMigration(
        u"v3.time.queued-punch"_s,
        [](wx::Database& db) {
            wx::createTable(db, u"queued_punch"_s, [](wx::TableDefinition& t) {
                t.column(u"entryID"_s, wx::ColumnType::text).notNull().primaryKey();
                t.column(u"owner"_s, wx::ColumnType::text).notNull().indexed();
                t.column(u"rejection"_s, wx::ColumnType::text);
            });
        },
        wx::DatabaseMigrator::ForeignKeyChecks::deferred);
}

} // namespace tallyworth
