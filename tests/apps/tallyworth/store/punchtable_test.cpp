#include "tallyworth/store/punchmigration.h"
#include "tallyworth/store/punchrecord.h"

#include "wexfield/store/databaseerror.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/store/databaserecord.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using tallyworth::PunchRecord;
using wx::DatabaseValue;
using Rows = QList<QList<DatabaseValue>>;

namespace {

// Builds a time on one fixed day from an hour and a millisecond, so stored values differ only in
// those two parts; at(10, 3) is stored as text ending in 10:00:00.003, as the update test shows.
wx::Date at(int hour, int millisecond) {
    using namespace std::chrono;
    return wx::Date{sys_days{year{2024} / 6 / 3} + hours{hour} + milliseconds{millisecond}};
}

// Runs a raw SELECT inside a read on the writer and returns every row as a list of column values;
// the expected Rows in the tests are written in this shape.
Rows query(const wx::DatabaseManager& manager, const QString& sql) {
    return manager.writer()->read([&](wx::Database& db) { return db.fetchRows(sql); });
}

// Lists the migration identifiers the migrator has recorded as applied, in the order the migrator
// returns them.
QStringList applied(const wx::DatabaseManager& manager) {
    return manager.writer()->read(
        [](wx::Database& db) { return wx::DatabaseMigrator::appliedIdentifiers(db); });
}

// Saves one record inside a write on the writer; a DatabaseError thrown by the save reaches the
// caller, which the failing-migration test relies on.
void save(const wx::DatabaseManager& manager, const PunchRecord& record) {
    manager.writer()->write([&](wx::Database& db) { wx::save(db, record); });
}

TEST(PunchTable, IsCreatedByItsMigrationWithItsColumnsAndIndex) {
    auto manager = wx::DatabaseManager::inMemory();
    manager.migrate(tallyworth::registerPunchMigration);

    // name, type, not null, default, primary key
    EXPECT_EQ(
        query(manager,
              u"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('punch') "
              "ORDER BY cid"_s),
        (Rows{{u"eventId"_s, u"TEXT"_s, 1, nullptr, 1},
              {u"direction"_s, u"TEXT"_s, 1, nullptr, 0},
              {u"at"_s, u"DATETIME"_s, 1, nullptr, 0}}));
    // Lists every index on punch that does not come from the primary key, with its uniqueness flag
    // and column: exactly one non-unique index, on at.
    EXPECT_EQ(query(manager,
                    u"SELECT l.name, l.\"unique\", i.name FROM pragma_index_list('punch') l, "
                    "pragma_index_info(l.name) i WHERE l.origin != 'pk'"_s),
              (Rows{{u"punch_on_at"_s, 0, u"at"_s}}));
    EXPECT_TRUE(query(manager, u"SELECT * FROM pragma_foreign_key_list('punch')"_s).isEmpty());
    // Registering the punch migration records three identifiers, the outbox one first, then the
    // punch table's own two.
    EXPECT_EQ(applied(manager), (QStringList{u"v1.outbox"_s, u"v2.time.punch"_s, u"v3.time.queued-punch"_s}));
}

TEST(PunchTable, IsSkippedWhereItsMigrationIsRecorded) {
    // A database file rather than memory, so that a second manager can open what the first one
    // migrated and wrote.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"tallyworth.sqlite"_s);
    {
        // This manager is destroyed at the end of the block, before the second manager opens the
        // same file.
        wx::DatabaseManager first(path);
        first.migrate(tallyworth::registerPunchMigration);
        save(first, {u"42-in"_s, u"in"_s, at(9, 0)});
    }
    wx::DatabaseManager again(path);
    // Two more migrations over the recorded identifiers neither throw nor add entries, and the row
    // saved earlier survives.
    EXPECT_NO_THROW(again.migrate(tallyworth::registerPunchMigration));
    EXPECT_NO_THROW(again.migrate(tallyworth::registerPunchMigration));
    EXPECT_EQ(applied(again), (QStringList{u"v1.outbox"_s, u"v2.time.punch"_s, u"v3.time.queued-punch"_s}));
    EXPECT_EQ(query(again, u"SELECT eventId FROM punch"_s), (Rows{{u"42-in"_s}}));
}

TEST(PunchTable, SavesOneRowPerKeyAndUpdatesItInPlace) {
    auto manager = wx::DatabaseManager::inMemory();
    manager.migrate(tallyworth::registerPunchMigration);
    save(manager, {u"42-in"_s, u"in"_s, at(9, 1)});
    save(manager, {u"42-out"_s, u"out"_s, at(17, 2)});
    // Saving key 42-in again replaces its row: the table keeps one row per eventId, and 42-in ends
    // with the later time 10:00:00.003, not 09:00:00.001.
    save(manager, {u"42-in"_s, u"in"_s, at(10, 3)});
    EXPECT_EQ(query(manager, u"SELECT eventId, direction, at FROM punch ORDER BY eventId"_s),
              (Rows{{u"42-in"_s, u"in"_s, u"2024-06-03 10:00:00.003"_s},
                    {u"42-out"_s, u"out"_s, u"2024-06-03 17:00:00.002"_s}}));
}

TEST(PunchTable, FailsToMigrateOverAnUnrecordedTableAndLeavesTheRestUsable) {
    auto manager = wx::DatabaseManager::inMemory();
    // A punch table made outside the migrator, with only one column, so that the migration's own
    // table creation fails.
    manager.writer()->write(
        [](wx::Database& db) { db.execute(u"CREATE TABLE punch (eventId TEXT)"_s); });
    EXPECT_THROW(manager.migrate(tallyworth::registerPunchMigration), wx::DatabaseError);
    // After the throw, only the outbox identifier stays recorded, so none of the punch steps
    // counts as applied.
    EXPECT_EQ(applied(manager), QStringList{u"v1.outbox"_s});
    // The rolled-back migration left no index behind, and the old table stays as it was.
    EXPECT_TRUE(
        query(manager, u"SELECT 1 FROM sqlite_master WHERE name = 'punch_on_at'"_s).isEmpty());
    // The old one-column table cannot take a full record, so saving into it throws.
    EXPECT_THROW(save(manager, {u"1-in"_s, u"in"_s, at(9, 0)}), wx::DatabaseError);
}

} // namespace
