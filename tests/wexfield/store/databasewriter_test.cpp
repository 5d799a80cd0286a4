/*
 * Tests DatabaseWriter and the connection pool behind DatabaseManager, on both in-memory and file
 * databases through the EachDatabaseKind parameter. The fixture keeps a one-row counter table.
 * write runs a closure in a transaction that commits and returns its result, or rolls back and
 * rethrows. read runs on a connection that refuses writes. The threaded tests count lost
 * increments and backward reads to check that writes are serialised. The pool tests use files so
 * that an open write and a read, or two managers' writers, overlap.
 */
#include "storetestsupport.h"

#include "wexfield/store/databaseerror.h"
#include "wexfield/store/outbox.h"

#include <sqlite3.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

using namespace storetest;
using wx::DatabaseValue;

namespace {

// A fixture with a one-row counter table on a database of the parameter's kind.
class DatabaseWriterTest : public EachDatabaseKind {
protected:
    DatabaseWriterTest() {
        writer().write([](wx::Database& db) {
            db.execute(u"CREATE TABLE counter (value INTEGER NOT NULL)"_s);
            db.execute(u"INSERT INTO counter VALUES (0)"_s);
        });
    }
    wx::DatabaseWriter& writer() { return *manager.writer(); }

    static std::int64_t value(wx::Database& db) {
        // Takes the first column of the first row of the counter table.
        const DatabaseValue stored = db.fetchRows(u"SELECT value FROM counter"_s).value(0).value(0);
        return *stored.as<std::int64_t>();
    }
    std::int64_t value() {
        return writer().read([](wx::Database& db) { return value(db); });
    }
    // Read, then write what was read plus one: loses updates unless writes are serialised.
    static void increment(wx::DatabaseWriter& writer) {
        writer.write([](wx::Database& db) {
            // The read and the update run inside the same write, so with serialised writes no
            // other increment can come between them.
            db.execute(u"UPDATE counter SET value = ?"_s, {value(db) + 1});
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseWriterTest, ::testing::Values(inMemory, onFile),
                         kindName);

TEST_P(DatabaseWriterTest, CommitsAWriteAndReturnsItsResult) {
    const QString result = writer().write([](wx::Database& db) {
        db.execute(u"UPDATE counter SET value = 5"_s);
        return u"done"_s;
    });
    EXPECT_EQ(result, u"done"_s);
    EXPECT_EQ(value(), 5);
}

TEST_P(DatabaseWriterTest, RollsBackAWriteThatThrowsAndRethrowsItsError) {
    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // A non-database exception from the closure must come back out with its own type after the
    // update is undone.
    EXPECT_THROW(writer().write([](wx::Database& db) {
        db.execute(u"UPDATE counter SET value = 5"_s);
        throw Refused("no");
    }),
                 Refused);
    EXPECT_THROW(writer().write([](wx::Database& db) {
        db.execute(u"UPDATE counter SET value = 6"_s);
        // The NOT NULL constraint makes this statement fail after value was set to 6. Both writes
        // are rolled back, so the counter stays 0.
        db.execute(u"UPDATE counter SET value = NULL"_s);
    }),
                 wx::DatabaseError);
    EXPECT_EQ(value(), 0);
    increment(writer()); // the connection is usable afterwards
    EXPECT_EQ(value(), 1);
}

TEST_P(DatabaseWriterTest, ReadsCannotWrite) {
    try {
        // The read connection refuses the update with SQLITE_READONLY.
        writer().read([](wx::Database& db) { db.execute(u"UPDATE counter SET value = 5"_s); });
        ADD_FAILURE() << "wrote";
    } catch (const wx::DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_READONLY) << error.what();
    }
    increment(writer()); // a read leaves the writer able to write
    EXPECT_EQ(value(), 1);
}

TEST_P(DatabaseWriterTest, RefusesToUseTheWriterFromInsideItsOwnWrite) {
    writer().write([&](wx::Database& db) {
        db.execute(u"UPDATE counter SET value = 1"_s);
        try {
            // Calling the writer from inside its own write fails with SQLITE_MISUSE. The error is
            // caught inside the closure, so the outer write still commits 1.
            increment(writer());
            ADD_FAILURE() << "nested write ran";
        } catch (const wx::DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_MISUSE);
        }
    });
    EXPECT_EQ(value(), 1);
}

TEST_P(DatabaseWriterTest, LosesNoUpdateWhenManyThreadsReadAndWrite) {
    // Four threads of 100 increments should give 400, and any lost update leaves the final value
    // lower.
    constexpr int threads = 4, increments = 100;
    std::atomic<int> failures{0};
    std::atomic<bool> writing{true};
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < increments; ++i) {
                try {
                    increment(writer());
                } catch (...) {
                    ++failures;
                }
            }
        });
    std::jthread reader([&] {
        std::int64_t last = 0;
        while (writing) {
            try {
                const std::int64_t now = value();
                // Each commit adds one, so a read that sees a smaller value than the one before
                // counts as a failure.
                if (now < last)
                    ++failures; // a read went back in time
                last = now;
            } catch (...) {
                ++failures;
            }
        }
    });
    for (auto& worker : workers)
        worker.join();
    // The reader is stopped only after every worker has joined, so it overlaps all the writes.
    writing = false;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(value(), threads * increments);
}

TEST(DatabasePool, ReadsBesideARunningWriteAndSeesTheLastCommit) {
    QTemporaryDir folder;
    const wx::DatabaseManager manager(folder.filePath(u"store.sqlite"_s));
    const wx::Outbox outbox(manager);
    outbox.enqueue(mutation(u"committed"_s));
    // written tells the main thread the uncommitted row is in place, and readDone releases the
    // writer once the reads are done.
    std::latch written(1), readDone(1);
    std::jthread writer([&] {
        manager.writer()->write([&](wx::Database& db) {
            wx::insert(db, mutation(u"uncommitted"_s));
            written.count_down();
            readDone.wait(); // holds the write open while the main thread reads
        });
    });
    written.wait();
    // While the other thread's write is open, the listing shows only the committed entry.
    EXPECT_EQ(outbox.pending(), QList<wx::PendingMutation>{mutation(u"committed"_s)});
    // Inside a write of its own thread, a read uses a reader connection too.
    manager.writer()->read(
        [&](wx::Database& db) { EXPECT_EQ(wx::fetchAll<wx::PendingMutation>(db).size(), 1); });
    readDone.count_down();
    writer.join();
    EXPECT_EQ(outbox.pending().size(), 2);
}

TEST(DatabasePool, WaitsForAnotherConnectionsWriteInsteadOfFailing) {
    // Two managers on one file have a writer connection each: the second waits for the
    // first's lock (busy timeout) rather than failing with "database is locked".
    QTemporaryDir folder;
    const QString path = folder.filePath(u"store.sqlite"_s);
    // Two managers on the same file, each with its own writer connection.
    wx::DatabaseManager first(path), second(path);
    first.writer()->write([](wx::Database& db) {
        db.execute(u"CREATE TABLE counter (value INTEGER NOT NULL)"_s);
        db.execute(u"INSERT INTO counter VALUES (0)"_s);
    });
    constexpr int increments = 100;
    std::atomic<int> failures{0};
    const auto work = [&](wx::DatabaseManager manager) {
        for (int i = 0; i < increments; ++i) {
            try {
                manager.writer()->write([](wx::Database& db) {
                    const auto rows = db.fetchRows(u"SELECT value FROM counter"_s);
                    db.execute(u"UPDATE counter SET value = ?"_s,
                               {*rows[0][0].as<std::int64_t>() + 1});
                });
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
                ++failures;
            }
        }
    };
    { std::jthread a(work, first), b(work, second); }
    EXPECT_EQ(failures, 0);
    const auto rows = first.writer()->read(
        [](wx::Database& db) { return db.fetchRows(u"SELECT value FROM counter"_s); });
    // 200 means every increment from both managers was kept, so their writes never interleaved.
    EXPECT_EQ(rows, (QList<QList<DatabaseValue>>{{2 * increments}}));
}

TEST_P(DatabaseWriterTest, KeepsTheOutboxConsistentWhileTheAppAndTheReplayWriteAtOnce) {
    constexpr int entries = 200;
    const wx::Outbox outbox(manager);
    std::atomic<bool> queuing{true};
    std::atomic<int> sent{0}, failures{0};
    std::jthread replay([&] {
        // What a replay does: recover, list, take, send (delete), over and over.
        while (queuing || !outbox.pending().isEmpty()) {
            try {
                outbox.recoverInFlight();
                const auto batch = outbox.pending();
                QList<QString> ids;
                for (const auto& m : batch)
                    ids.push_back(m.id);
                outbox.markInFlight(ids);
                for (const QString& id : ids) {
                    outbox.markDone(id);
                    ++sent;
                }
            } catch (...) {
                ++failures;
            }
        }
    });
    for (int i = 0; i < entries; ++i)
        outbox.enqueue(mutation(u"m%1"_s.arg(i, 4, 10, QChar(u'0'))));
    queuing = false;
    replay.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(sent, entries);
    // markDone removes each row, so a consistent run leaves the table empty with exactly 200
    // sends.
    EXPECT_TRUE(allRows(manager).isEmpty());
}

} // namespace
