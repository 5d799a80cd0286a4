/*
 * Tests wx::DatabaseMigrator. Each test registers named migrations, runs migrate on a
 * wx::DatabaseQueue, and reads the recorded identifiers back through appliedIdentifiers. The first
 * test walks a table of cases through deferred and immediate foreign-key checks. It expects a
 * failing migration to throw a foreign-key constraint error, be rolled back and leave no
 * identifier recorded. The second test checks that an already recorded migration is skipped, and
 * that recorded identifiers the migrator does not register are kept.
 */
#include "storetestsupport.h"

#include "wexfield/store/databaseerror.h"
#include "wexfield/store/databasequeue.h"

#include <sqlite3.h>

using namespace storetest;
using Checks = wx::DatabaseMigrator::ForeignKeyChecks;

namespace {

// A child row written before its parent, and a child whose parent never comes.
void childBeforeParent(wx::Database& db) {
    db.execute(u"CREATE TABLE parent (id INTEGER PRIMARY KEY)"_s);
    db.execute(u"CREATE TABLE child (parentId INTEGER REFERENCES parent(id))"_s);
    // The child row names parent 1 before that parent exists, so this only succeeds if foreign
    // keys are checked at the end of the migration.
    db.execute(u"INSERT INTO child VALUES (1)"_s);
    db.execute(u"INSERT INTO parent VALUES (1)"_s);
}

// The child references parent 2, which is never inserted, so even a deferred check at the end
// rejects it.
void orphanChild(wx::Database& db) {
    db.execute(u"CREATE TABLE parent (id INTEGER PRIMARY KEY)"_s);
    db.execute(u"CREATE TABLE child (parentId INTEGER REFERENCES parent(id))"_s);
    db.execute(u"INSERT INTO child VALUES (2)"_s);
}

QStringList applied(wx::DatabaseWriter& writer) {
    return writer.read(
        [](wx::Database& db) { return wx::DatabaseMigrator::appliedIdentifiers(db); });
}

TEST(DatabaseMigrator, ChecksForeignKeysAtTheEndOfADeferredMigrationOnly) {
    struct Case {
        const char* name;
        Checks checks;
        void (*body)(wx::Database&);
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {"deferred, valid at the end", Checks::deferred, childBeforeParent, true},
        {"deferred, orphan at the end", Checks::deferred, orphanChild, false},
        {"immediate, child first", Checks::immediate, childBeforeParent, false},
    };
    for (const auto& c : cases) {
        wx::DatabaseQueue writer;
        wx::DatabaseMigrator migrator;
        // Each case gets a fresh queue and migrator, so no identifier recorded by one case leaks
        // into the next.
        migrator.registerMigration(u"tables"_s, c.body, c.checks);
        try {
            migrator.migrate(writer);
            EXPECT_TRUE(c.succeeds) << c.name;
        } catch (const wx::DatabaseError& error) {
            EXPECT_FALSE(c.succeeds) << c.name << ": " << error.what();
            // The extended code separates a foreign-key violation from other constraint failures.
            EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY) << c.name;
        }
        // A failed migration records nothing, so the identifier list stays empty.
        EXPECT_EQ(applied(writer), c.succeeds ? QStringList{u"tables"_s} : QStringList{}) << c.name;
        // Rolled back when it failed; enforcement is on again either way.
        const bool tablesExist = writer.read([](wx::Database& db) {
            return !db.fetchRows(u"SELECT 1 FROM sqlite_master WHERE name = 'child'"_s).isEmpty();
        });
        EXPECT_EQ(tablesExist, c.succeeds) << c.name;
        // Child 9 has no parent 9, so a throwing insert after a successful migration shows
        // enforcement is active again outside it.
        if (tablesExist) {
            EXPECT_THROW(writer.write([](wx::Database& db) {
                db.execute(u"INSERT INTO child VALUES (9)"_s);
            }),
                         wx::DatabaseError)
                << c.name;
        }
    }
}

TEST(DatabaseMigrator, IgnoresRecordedIdentifiersItDoesNotKnow) {
    wx::DatabaseQueue writer;
    wx::DatabaseMigrator later;
    later.registerMigration(u"one"_s, [](wx::Database&) {});
    later.registerMigration(u"two"_s, [](wx::Database&) {});
    later.migrate(writer);

    int ran = 0;
    // "one" was already recorded by the migrator above, so its body here must not run, and "two",
    // which this migrator does not know, stays recorded.
    wx::DatabaseMigrator earlier;
    earlier.registerMigration(u"one"_s, [&](wx::Database&) { ++ran; });
    earlier.migrate(writer);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(applied(writer), (QStringList{u"one"_s, u"two"_s}));
}

} // namespace
