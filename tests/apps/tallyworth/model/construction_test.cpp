// Building the model: the app's migration, once, and a model that works on when it fails.
#include "modelworld.h"

#include "tallyworth/model/caches.h"

#include "wexfield/store/databasemigrator.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using tallyworth::TimeStore;

namespace {

QStringList appliedMigrations(const wx::DatabaseManager& database) {
    return database.writer()->read(
        [](wx::Database& db) { return wx::DatabaseMigrator::appliedIdentifiers(db); });
}

} // namespace

TEST(ModelConstruction, AppliesTheAppsMigrationOnce) {
    modeltest::ModelWorld world(modeltest::unreachableURL());
    world.open();
    EXPECT_EQ(appliedMigrations(world.database()),
              (QStringList{u"v1.outbox"_s, u"v2.time.punch"_s, u"v3.time.queued-punch"_s}));
    const TimeStore& again = world.open(); // a later launch on the same file
    EXPECT_EQ(again.lastError(), std::nullopt);
    EXPECT_EQ(appliedMigrations(world.database()),
              (QStringList{u"v1.outbox"_s, u"v2.time.punch"_s, u"v3.time.queued-punch"_s}));
}

TEST(ModelConstruction, AFailedMigrationIsShownAndTheModelWorksOn) {
    modeltest::ModelWorld world(modeltest::unreachableURL());
    // A "punch" table that no migration recorded makes "v2.time.punch" fail.
    world.database().writer()->write(
        [](wx::Database& db) { db.execute(u"CREATE TABLE punch (eventId TEXT PRIMARY KEY)"_s); });
    world.defaults().set(R"({"email":"ann@x.test"})", tallyworth::caches::profileKey);
    TimeStore& model = world.open();
    ASSERT_TRUE(model.lastError());
    EXPECT_TRUE(model.lastError()->startsWith(u"SQLite error"_s))
        << model.lastError()->toStdString();
    EXPECT_EQ(appliedMigrations(world.database()), QStringList{u"v1.outbox"_s});

    model.setSelectedProjectID(1);
    model.setTask(u"Docs"_s);
    // Offline: the outbox still takes it, and without the owners' table it counts as the
    // signed-in user's.
    wxtest::run(model.clockIn());
    EXPECT_EQ(model.queuedCount(), 1);
}
