/*
 * Tests DatabaseManager: the outbox schema it creates, how migrations are registered, skipped and
 * rolled back, in-memory isolation, reopening a file, how dates are stored, paths taken literally,
 * and open failures. The parameterized tests run once on an in-memory database and once on a file,
 * through EachDatabaseKind, which provides `manager`. Tests that need a file make their own
 * temporary folders. The helpers query and applied read through the manager's writer, so they see
 * everything written before them.
 */
#include "storetestsupport.h"

#include "wexfield/store/databaseerror.h"
#include "wexfield/store/outbox.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

using namespace storetest;
using wx::DatabaseValue;

namespace {

using Rows = QList<QList<DatabaseValue>>;

// Runs any SQL through the writer's read and returns every row as a list of values.
Rows query(const wx::DatabaseManager& manager, const QString& sql) {
    return manager.writer()->read([&](wx::Database& db) { return db.fetchRows(sql); });
}

// Gives the identifiers recorded as applied; the tests expect registration order, not alphabetical
// order.
QStringList applied(const wx::DatabaseManager& manager) {
    return manager.writer()->read(
        [](wx::Database& db) { return wx::DatabaseMigrator::appliedIdentifiers(db); });
}

// Each TEST_P below runs once per database kind, named by kindName.
class DatabaseManagerTest : public EachDatabaseKind {};
INSTANTIATE_TEST_SUITE_P(Databases, DatabaseManagerTest, ::testing::Values(inMemory, onFile),
                         kindName);

TEST_P(DatabaseManagerTest, CreatesTheOutboxTableWithItsConstraintsAndIndexes) {
    // name, type, not null, default, primary key
    const Rows expectedColumns = {
        {u"id"_s, u"TEXT"_s, 1, nullptr, 1},
        {u"entity"_s, u"TEXT"_s, 1, nullptr, 0},
        {u"entityID"_s, u"TEXT"_s, 1, nullptr, 0},
        {u"endpoint"_s, u"TEXT"_s, 1, nullptr, 0},
        {u"method"_s, u"TEXT"_s, 1, nullptr, 0},
        {u"payload"_s, u"BLOB"_s, 0, nullptr, 0},
        {u"idempotencyKey"_s, u"TEXT"_s, 1, nullptr, 0},
        {u"baseVersion"_s, u"TEXT"_s, 0, nullptr, 0},
        {u"createdAt"_s, u"DATETIME"_s, 1, nullptr, 0},
        {u"attempts"_s, u"INTEGER"_s, 1, u"0"_s, 0},
        {u"state"_s, u"TEXT"_s, 1, u"'pending'"_s, 0},
    };
    // Ordered by cid, so the column order is part of what is checked.
    EXPECT_EQ(query(manager, u"SELECT name, type, \"notnull\", dflt_value, pk "
                             "FROM pragma_table_info('pending_mutation') ORDER BY cid"_s),
              expectedColumns);

    // index, unique, column: the three plain indexes and the UNIQUE key
    const Rows expectedIndexes = {
        {u"pending_mutation_on_createdAt"_s, 0, u"createdAt"_s},
        {u"pending_mutation_on_entity"_s, 0, u"entity"_s},
        {u"pending_mutation_on_state"_s, 0, u"state"_s},
        {u"sqlite_autoindex_pending_mutation_2"_s, 1, u"idempotencyKey"_s},
    };
    // Indexes with origin 'pk' are left out. The TEXT primary key takes
    // sqlite_autoindex_pending_mutation_1, so the UNIQUE idempotencyKey gets the automatic name
    // ending in _2. The join gives one row per indexed column.
    EXPECT_EQ(
        query(manager,
              u"SELECT l.name, l.\"unique\", i.name FROM pragma_index_list('pending_mutation') l, "
              "pragma_index_info(l.name) i WHERE l.origin != 'pk' ORDER BY l.name"_s),
        expectedIndexes);
    // The outbox table must have no foreign keys.
    EXPECT_TRUE(
        query(manager, u"SELECT * FROM pragma_foreign_key_list('pending_mutation')"_s).isEmpty());
    EXPECT_EQ(applied(manager), QStringList{u"v1.outbox"_s});
}

// Leaves out attempts and state, and also payload and baseVersion, which may be NULL, so the
// schema defaults must supply 0 and 'pending'.
TEST_P(DatabaseManagerTest, FillsTheDefaultsOfARowInsertedWithoutAttemptsAndState) {
    manager.writer()->write([](wx::Database& db) {
        db.execute(
            u"INSERT INTO pending_mutation (id, entity, entityID, endpoint, method, "
            u"idempotencyKey, "
            "createdAt) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            {u"a"_s, u"punch"_s, u"e"_s, u"p"_s, u"POST"_s, u"k"_s, u"2024-01-01 00:00:00.000"_s});
    });
    EXPECT_EQ(query(manager, u"SELECT attempts, state FROM pending_mutation"_s),
              (Rows{{0, u"pending"_s}}));
}

// The registration callback runs on both migrate calls, but each migration runs only once. They
// run in registration order, b.second before a.third, not sorted by identifier. The migrator
// already holds the kit's own v1.outbox when the callback sees it.
TEST_P(DatabaseManagerTest, MigrateSkipsAppliedMigrationsAndRunsTheRestInOrder) {
    QStringList ran;
    int registrations = 0;
    const auto registration = [&](wx::DatabaseMigrator& migrator) {
        ++registrations;
        EXPECT_EQ(migrator.identifiers(), QStringList{u"v1.outbox"_s});
        for (const QString& id : {u"b.second"_s, u"a.third"_s})
            migrator.registerMigration(id, [&ran, id](wx::Database& db) {
                ran.push_back(id);
                // The identifier is quoted because it contains a dot, which would otherwise be
                // read as schema.table.
                db.execute(u"CREATE TABLE %1 (x)"_s.arg(wx::quotedIdentifier(id)));
            });
    };
    manager.migrate(registration);
    manager.migrate(registration);

    EXPECT_EQ(registrations, 2);
    EXPECT_EQ(ran, (QStringList{u"b.second"_s, u"a.third"_s}));
    EXPECT_EQ(applied(manager), (QStringList{u"v1.outbox"_s, u"b.second"_s, u"a.third"_s}));
}

// "broken" creates a table and then fails. Its rollback removes "dropped", "ok" stays applied with
// its table kept, "never" does not run, and the manager still accepts writes afterwards.
TEST_P(DatabaseManagerTest, AFailedMigrationRollsBackStopsAndLeavesTheManagerUsable) {
    QStringList ran;
    try {
        manager.migrate([&](wx::DatabaseMigrator& migrator) {
            migrator.registerMigration(u"ok"_s, [&](wx::Database& db) {
                ran.push_back(u"ok"_s);
                db.execute(u"CREATE TABLE kept (x)"_s);
            });
            migrator.registerMigration(u"broken"_s, [&](wx::Database& db) {
                ran.push_back(u"broken"_s);
                db.execute(u"CREATE TABLE dropped (x)"_s);
                db.execute(u"CREATE TABLE kept (x)"_s); // exists: fails
            });
            migrator.registerMigration(u"never"_s,
                                       [&](wx::Database&) { ran.push_back(u"never"_s); });
        });
        // Reached only if migrate returned without throwing.
        ADD_FAILURE() << "no error";
    } catch (const wx::DatabaseError& error) {
        // SQLITE_ERROR is SQLite's generic result code, which it uses for a table that already
        // exists.
        EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
        EXPECT_TRUE(error.description().contains(u"already exists"_s)) << error.what();
    }
    EXPECT_EQ(ran, (QStringList{u"ok"_s, u"broken"_s}));
    EXPECT_EQ(applied(manager), (QStringList{u"v1.outbox"_s, u"ok"_s}));
    EXPECT_EQ(query(manager, u"SELECT name FROM sqlite_master WHERE name IN ('kept', 'dropped')"_s),
              (Rows{{u"kept"_s}}));
    // A successful enqueue after the failure shows the writer was not left inside a transaction.
    wx::Outbox(manager).enqueue(mutation(u"after"_s));
    EXPECT_EQ(wx::Outbox(manager).pending().size(), 1);
}

// Repeating the kit's own identifier and repeating an identifier within one registration both
// throw logic_error. In both cases nothing new is recorded.
TEST_P(DatabaseManagerTest, RefusesARegistrationThatRepeatsAnIdentifier) {
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"the kit's own", {u"v1.outbox"_s}},
        {"twice", {u"x"_s, u"x"_s}},
    };
    for (const auto& [name, ids] : cases) {
        EXPECT_THROW(manager.migrate([&](wx::DatabaseMigrator& migrator) {
            for (const QString& id : ids)
                migrator.registerMigration(id, [](wx::Database&) {});
        }),
                     std::logic_error)
            << name;
        EXPECT_EQ(applied(manager), QStringList{u"v1.outbox"_s}) << name;
    }
}

// Two in-memory managers must not share storage.
TEST(DatabaseManager, GivesEachInMemoryDatabaseItsOwnEmptyTables) {
    const auto first = wx::DatabaseManager::inMemory();
    const auto second = wx::DatabaseManager::inMemory();
    wx::Outbox(first).enqueue(mutation(u"a"_s));
    EXPECT_EQ(wx::Outbox(first).pending().size(), 1);
    EXPECT_TRUE(wx::Outbox(second).pending().isEmpty());
}

TEST(DatabaseManager, RefusesAMissingWriter) {
    // A null writer is rejected when the manager is constructed.
    EXPECT_THROW(wx::DatabaseManager(std::shared_ptr<wx::DatabaseWriter>()), std::invalid_argument);
}

TEST(DatabaseManagerFile, KeepsEntriesAndAppliesNothingWhenOpenedAgain) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"store.sqlite"_s);
    {
        // Scoped so that this manager closes before the second one opens the same file.
        wx::DatabaseManager first(path);
        wx::Outbox(first).enqueue(mutation(u"kept"_s));
        first.migrate([](wx::DatabaseMigrator& migrator) {
            migrator.registerMigration(
                u"app.table"_s, [](wx::Database& db) { db.execute(u"CREATE TABLE app (x)"_s); });
        });
    }
    // Knows only the kit's migration; the app's recorded one is ignored.
    const wx::DatabaseManager second(path);
    // The app's migration stays recorded even though the second manager never registers it.
    EXPECT_EQ(applied(second), (QStringList{u"v1.outbox"_s, u"app.table"_s}));
    EXPECT_EQ(wx::Outbox(second).pending(), QList<wx::PendingMutation>{mutation(u"kept"_s)});
    // A file database must use write-ahead logging.
    EXPECT_EQ(query(second, u"PRAGMA journal_mode"_s), (Rows{{u"wal"_s}}));
}

// St. John's odd offset would show up in the stored text if any local-time conversion took place.
// TZ and tzset are restored at the end, and TZ is unset again if it was absent before.
TEST(DatabaseManagerFile, StoresDatesAsUTCTextWhateverTheTimeZone) {
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "America/St_Johns"); // UTC-3:30 in winter, an odd offset
    tzset();
    QTemporaryDir folder;
    const wx::DatabaseManager manager(folder.filePath(u"store.sqlite"_s));
    const wx::Outbox outbox(manager);
    outbox.enqueue(mutation(u"a"_s, at(2024, 12, 31, 23, 59, 59, 7)));
    // Dates are stored as text with millisecond precision, not as numbers, and they read back
    // equal.
    EXPECT_EQ(query(manager, u"SELECT createdAt, typeof(createdAt) FROM pending_mutation"_s),
              (Rows{{u"2024-12-31 23:59:59.007"_s, u"text"_s}}));
    EXPECT_EQ(outbox.pending().value(0).createdAt, at(2024, 12, 31, 23, 59, 59, 7));
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

// Both names would mean a URI or an in-memory database to SQLite if they were not taken literally.
// The working folder is switched to the temporary one so these relative names land there, and it
// is restored afterwards.
TEST(DatabaseManagerFile, TakesAPathLiterallyNeverAsAnSQLiteURI) {
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    for (const QString& name : {u"file:store.sqlite?mode=memory"_s, u":memory:"_s}) {
        wx::Outbox(wx::DatabaseManager(name)).enqueue(mutation(u"a"_s));
        // A file named ":memory:" existing on disk proves that no in-memory database was opened.
        EXPECT_TRUE(QFile::exists(folder.path() + u'/' + name)) << name.toStdString();
    }
    QDir::setCurrent(previous);
}

// The folder's entries, to show that a failed open created nothing.
QStringList entries(const QString& folder) {
    // Hidden and system entries are included, so any leftover file counts as a change.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Expects a DatabaseError with the given code and a description that is not empty, and expects the
// folder's listing to be unchanged, so a failed open leaves no file behind.
void expectOpenFails(const char* name, const QString& folder, const QString& path,
                     int expectedCode) {
    const QStringList before = entries(folder);
    try {
        wx::DatabaseManager manager(path);
        ADD_FAILURE() << name << ": opened";
    } catch (const wx::DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), expectedCode) << name << ": " << error.what();
        EXPECT_FALSE(error.description().isEmpty()) << name;
    }
    EXPECT_EQ(entries(folder), before) << name;
}

TEST(DatabaseManagerFile, FailsClearlyAndCreatesNothingWhenTheFileCannotBeOpened) {
    struct Case {
        const char* name;
        std::function<QString(const QString& folder)> prepare; // returns the path to open
        int expectedCode;
    };
    const std::vector<Case> cases = {
        {"missing folder", [](const QString& f) { return f + u"/missing/store.sqlite"_s; },
         SQLITE_CANTOPEN},
        {"a folder",
         [](const QString& f) {
             // The path names a directory, which SQLite cannot open as a database.
             QDir(f).mkdir(u"sub"_s);
             return f + u"/sub"_s;
         },
         SQLITE_CANTOPEN},
        {"empty path", [](const QString&) { return QString(); }, SQLITE_CANTOPEN},
        {"not a database",
         [](const QString& f) {
             // 8192 bytes of 'x' lack SQLite's header, so opening the file reports SQLITE_NOTADB.
             QFile file(f + u"/notes.sqlite"_s);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(8192, 'x'));
             return file.fileName();
         },
         SQLITE_NOTADB},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        // Each case gets a fresh folder, so its before-and-after listing is not affected by the
        // other cases.
        expectOpenFails(c.name, folder.path(), c.prepare(folder.path()), c.expectedCode);
    }
}

TEST(DatabaseManagerFile, FailsClearlyWithoutPermission) {
    struct Case {
        const char* name;
        QFileDevice::Permissions folderPermissions;
        std::optional<QFileDevice::Permissions> filePermissions; // an existing database file
        int expectedCode;
    };
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // A new file in a read-only folder and an unreadable file fail with CANTOPEN, while a
    // read-only file opens and then fails with READONLY.
    const std::vector<Case> cases = {
        {"read-only folder, new file", QFileDevice::ReadOwner | QFileDevice::ExeOwner, std::nullopt,
         SQLITE_CANTOPEN},
        {"unreadable file", all, QFileDevice::Permissions{}, SQLITE_CANTOPEN},
        {"read-only file", all, QFileDevice::ReadOwner, SQLITE_READONLY},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"store.sqlite"_s);
        if (c.filePermissions) {
            { wx::DatabaseManager created(path); }
            for (const QString& extra : {path + u"-wal"_s, path + u"-shm"_s})
                QFile::remove(extra);
            QFile::setPermissions(path, *c.filePermissions);
        }
        QFile::setPermissions(folder.path(), c.folderPermissions);
        const QString probe = c.filePermissions ? path : folder.path();
        // Runs the same check on the folder or the file: if it is still writable, for example when
        // running as root, permissions are not enforced. The folder is made writable again before
        // skipping so its cleanup can still remove it.
        if (access(QFile::encodeName(probe).constData(), W_OK) == 0) {
            QFile::setPermissions(folder.path(), all);
            GTEST_SKIP() << "file permissions are not enforced for this user (running as root?)";
        }
        expectOpenFails(c.name, folder.path(), path, c.expectedCode);
        // Gives the folder back full permissions so QTemporaryDir can delete it.
        QFile::setPermissions(folder.path(), all);
    }
}

} // namespace
