// The app's composition: the database under the data folder and its in-memory stand-in,
// and the model of the running app.
#include "modelworld.h"
#include "servicelog.h"

#include "tallyworth/app/defaultclient.h"
#include "tallyworth/app/livetimestore.h"
#include "tallyworth/app/timedatabase.h"

#include "wexfield/store/databasemigrator.h"
#include "wexfield/store/outbox.h"

#include "timeservice/testing/testserver.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using tallyworth::openTimeDatabase;
using tallyworth::TimeStore;

namespace {

// Reads, through the writer connection, the identifiers the migrator has recorded as applied.
QStringList appliedMigrations(const wx::DatabaseManager& database) {
    return database.writer()->read(
        [](wx::Database& db) { return wx::DatabaseMigrator::appliedIdentifiers(db); });
}

// The model's network-state loop ends on the event loop once the model is gone.
void letGo(std::unique_ptr<TimeStore> model) {
    // The model goes first so that the end of its loop is among the events the two calls below
    // deliver.
    model.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(TimeDatabase, LivesInTheTallyworthFolderOfTheDataLocation) {
    QTemporaryDir home;
    // None of this path exists yet: opening creates every missing folder, then the file at
    // Tallyworth/tallyworth.sqlite beneath it, and applies only the v1.outbox migration.
    const tallyworth::OpenedDatabase opened = openTimeDatabase(home.filePath(u"not/yet/there"_s));
    EXPECT_EQ(opened.failure, std::nullopt);
    EXPECT_TRUE(QFile::exists(home.filePath(u"not/yet/there/Tallyworth/tallyworth.sqlite"_s)));
    EXPECT_EQ(appliedMigrations(opened.database), QStringList{u"v1.outbox"_s});
}

TEST(TimeDatabase, FallsBackToMemoryWhenTheFolderCannotBeMade) {
    QTemporaryDir home;
    QFile blocker(home.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Two data homes that cannot hold the folder: a path taken by a regular file, and an empty
    // path; each must give a non-empty failure and still a usable database.
    for (const QString& dataHome : {blocker.fileName(), QString()}) {
        const tallyworth::OpenedDatabase opened = openTimeDatabase(dataHome);
        ASSERT_TRUE(opened.failure);
        EXPECT_FALSE(opened.failure->isEmpty());
        // A working database all the same.
        const wx::Outbox outbox(opened.database);
        // One mutation read back as pending shows that the fallback database has the outbox
        // schema.
        outbox.enqueue({u"1"_s, u"punch"_s, u"e"_s, u"api/attendance/punch-batch"_s, u"POST"_s,
                        std::nullopt, u"e"_s, std::nullopt, std::chrono::system_clock::now(), 0,
                        wx::PendingMutation::State::pending});
        EXPECT_EQ(outbox.pending().size(), 1);
    }
}

TEST(TimeDatabase, FallsBackToMemoryWhenTheFileIsNoDatabase) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(u"Tallyworth"_s));
    QFile file(home.filePath(u"Tallyworth/tallyworth.sqlite"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are no SQLite file, so opening fails and the failure carries SQLite's
    // message.
    file.write(QByteArray(4096, 'x'));
    file.close();
    const tallyworth::OpenedDatabase opened = openTimeDatabase(home.path());
    ASSERT_TRUE(opened.failure);
    EXPECT_TRUE(opened.failure->startsWith(u"SQLite error"_s)) << opened.failure->toStdString();
}

TEST(LiveTimeStore, UsesTheDataAndConfigLocations) {
    QTemporaryDir data;
    QTemporaryDir config;
    // The XDG variables point the standard data and config locations at the temporary folders;
    // they stay set for the rest of the process, so each test sets its own.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    std::unique_ptr<TimeStore> model = tallyworth::makeLiveTimeStore(tallyworth::makeDefaultClient());
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_EQ(model->phase(), TimeStore::Phase::signedOut);
    EXPECT_TRUE(QFile::exists(data.filePath(u"Tallyworth/tallyworth.sqlite"_s)));
    letGo(std::move(model));

    // A data location that cannot hold the folder: the model runs in memory and says so.
    QFile blocker(data.filePath(u"blocked"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The data home is now a regular file, so the folder beneath it cannot be made.
    qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
    model = tallyworth::makeLiveTimeStore(tallyworth::makeDefaultClient());
    ASSERT_TRUE(model->lastError());
    EXPECT_TRUE(model->lastError()->startsWith(u"Disk store unavailable: "_s))
        << model->lastError()->toStdString();
    // A cause must follow the prefix, not the prefix alone.
    EXPECT_GT(model->lastError()->size(), QStringLiteral("Disk store unavailable: ").size());
    letGo(std::move(model));
}

TEST(LiveTimeStore, TalksToTheServiceAddressItIsGiven) {
    QTemporaryDir data;
    QTemporaryDir config;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    timeservice::testing::TestServer server;
    // Cleared first so a session cookie left by an earlier test is not sent to this server.
    modeltest::clearSharedCookies();

    std::unique_ptr<TimeStore> model = tallyworth::makeLiveTimeStore(tallyworth::makeDefaultClient(server.baseURL()));
    const timeservice::SeedUser& user = server.users().first();
    wxtest::run(model->signIn(user.email, user.password));

    EXPECT_EQ(model->phase(), TimeStore::Phase::ready);
    EXPECT_EQ(model->user()->email, user.email);
    // The login request reaching this server shows the client took the address it was given.
    EXPECT_TRUE(modeltest::requestPaths(server).contains(u"api/login"_s))
        << modeltest::requestPaths(server).join(u", "_s).toStdString();
    letGo(std::move(model));
}
