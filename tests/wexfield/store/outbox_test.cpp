/*
 * Tests wx::Outbox, which keeps wx::PendingMutation entries in the pending_mutation table reached
 * through a DatabaseManager, on both database kinds. enqueue inserts an entry, and pending lists
 * those in the pending or failed state. markInFlight, markFailed, markDone and recoverInFlight
 * move entries between states, with markDone removing the row. purgeAll empties the table. The
 * tests cover round trips of awkward values, millisecond dates, list order, constraint errors,
 * state moves, and rows that fail to map: these raise SQLITE_MISMATCH and stay in the table.
 */
#include "storetestsupport.h"

#include "wexfield/store/databaseerror.h"
#include "wexfield/store/outbox.h"

#include <sqlite3.h>

using namespace storetest;
using namespace std::chrono;
using State = wx::PendingMutation::State;

namespace {

class OutboxTest : public EachDatabaseKind {
protected:
    // Built on the fixture's manager, so allRows(manager) and manager.writer() see the same table.
    wx::Outbox outbox{manager};

    QList<QString> pendingIds() const {
        QList<QString> ids;
        for (const auto& m : outbox.pending())
            ids.push_back(m.id);
        return ids;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, OutboxTest, ::testing::Values(inMemory, onFile), kindName);

TEST_P(OutboxTest, ListsAnEnqueuedEntryBackAsItWasWritten) {
    const wx::Date whole = at(2024, 5, 6, 7, 8, 9, 123);
    auto full = mutation(u"full"_s, whole);
    full.baseVersion = u"v7"_s;
    full.attempts = 3;
    full.state = State::failed;
    auto noPayload = mutation(u"none"_s, whole);
    noPayload.payload.reset();
    auto emptyPayload = mutation(u"empty"_s, whole);
    emptyPayload.payload = QByteArray();
    auto binary = mutation(u"binary"_s, whole);
    // A payload with a NUL, a 0xff byte and quote characters must come back byte for byte.
    binary.payload = QByteArray("\0\xff\x01 '\"", 6);
    // An id holding quotes and SQL text must be stored and listed exactly as given.
    auto quoted = mutation(u"it's \"quoted\"; DROP TABLE pending_mutation; --"_s, whole);

    for (const auto& m : {full, noPayload, emptyPayload, binary, quoted}) {
        outbox.enqueue(m);
        const auto listed = outbox.pending();
        const auto found =
            std::find_if(listed.begin(), listed.end(), [&](const auto& l) { return l.id == m.id; });
        ASSERT_NE(found, listed.end()) << m.id.toStdString();
        EXPECT_EQ(*found, m) << m.id.toStdString();
        // Checked apart from equality, so that an absent payload stays absent and an empty one
        // stays present.
        EXPECT_EQ(found->payload.has_value(), m.payload.has_value()) << m.id.toStdString();
    }
}

TEST_P(OutboxTest, KeepsDatesToTheMillisecond) {
    const wx::Date whole = at(2024, 5, 6, 7, 8, 9, 123);
    // 999 microseconds past whole come back as whole, so the extra is truncated rather than
    // rounded up.
    outbox.enqueue(mutation(u"a"_s, whole + microseconds{999}));
    const auto listed = outbox.pending();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].createdAt, whole);
}

TEST_P(OutboxTest, ListsPendingAndFailedEntriesByCreationTimeThenId) {
    const wx::Date early = at(2024, 1, 1, 8, 0, 0, 0);
    const wx::Date late = at(2024, 1, 1, 9, 0, 0, 0);
    outbox.enqueue(mutation(u"z-early"_s, early));
    outbox.enqueue(mutation(u"b-late"_s, late));
    outbox.enqueue(mutation(u"a-late"_s, late, State::failed, 7)); // failed whatever its attempts
    outbox.enqueue(mutation(u"B-late"_s, late)); // upper case sorts first, byte by byte
    outbox.enqueue(mutation(u"c-flight"_s, early, State::inFlight));
    outbox.enqueue(mutation(u"d-done"_s, early, State::done));

    // z-early comes first by time. The late entries then sort by id in byte order, B before a
    // before b, and the in-flight and done entries are left out.
    EXPECT_EQ(pendingIds(), (QList<QString>{u"z-early"_s, u"B-late"_s, u"a-late"_s, u"b-late"_s}));
}

TEST_P(OutboxTest, ListsNothingWithoutPendingOrFailedEntries) {
    EXPECT_TRUE(outbox.pending().isEmpty());
    outbox.enqueue(mutation(u"flight"_s, at(2024, 1, 1, 0, 0, 0, 0), State::inFlight));
    outbox.enqueue(mutation(u"done"_s, at(2024, 1, 1, 0, 0, 0, 0), State::done));
    EXPECT_TRUE(outbox.pending().isEmpty());
}

TEST_P(OutboxTest, RefusesADuplicateIdOrKeyAndKeepsTheStoredEntry) {
    struct Case {
        const char* name;
        std::function<void(wx::PendingMutation&)> change;
        int expectedCode;
    };
    const std::vector<Case> cases = {
        {"same id", [](auto& m) { m.idempotencyKey = u"other-key"_s; },
         SQLITE_CONSTRAINT_PRIMARYKEY},
        {"same key", [](auto& m) { m.id = u"other-id"_s; }, SQLITE_CONSTRAINT_UNIQUE},
    };
    const auto stored = mutation(u"one"_s);
    outbox.enqueue(stored);
    for (const auto& c : cases) {
        // The duplicate also differs in date, state and attempts, so the check after it shows
        // nothing of it was written.
        auto duplicate = mutation(u"one"_s, at(2030, 1, 1, 0, 0, 0, 0), State::failed, 4);
        c.change(duplicate);
        try {
            outbox.enqueue(duplicate);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const wx::DatabaseError& error) {
            // Both cases share the primary code SQLITE_CONSTRAINT, and the extended code tells a
            // primary-key clash from a unique-key clash.
            EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT) << c.name;
            EXPECT_EQ(error.extendedResultCode(), c.expectedCode) << c.name;
        }
        EXPECT_EQ(allRows(manager), QList<wx::PendingMutation>{stored}) << c.name;
    }
}

TEST_P(OutboxTest, MovesEntriesThroughTheirStates) {
    const wx::Date t = at(2024, 1, 1, 0, 0, 0, 0);
    for (const auto* id : {"a", "b", "c", "d"})
        outbox.enqueue(mutation(QString::fromLatin1(id), t));
    outbox.enqueue(mutation(u"f"_s, t, State::failed, 2));

    // Moves a, b and the failed f to in flight. An unknown id is ignored.
    outbox.markInFlight({u"a"_s, u"b"_s, u"f"_s, u"missing"_s});
    EXPECT_EQ(pendingIds(), (QList<QString>{u"c"_s, u"d"_s}));

    // markFailed adds one attempt per call, whether the entry was in flight (b) or pending (c).
    outbox.markFailed(u"b"_s);
    outbox.markFailed(u"c"_s);
    outbox.markFailed(u"c"_s);
    outbox.markDone(u"d"_s);
    // Marking an unknown id done or failed changes nothing and does not throw.
    outbox.markDone(u"missing"_s);
    outbox.markFailed(u"missing"_s);
    // Returns the entries still in flight (a and f) to pending with their attempts unchanged. d
    // was removed by markDone.
    outbox.recoverInFlight();

    const QList<wx::PendingMutation> expected = {
        mutation(u"a"_s, t, State::pending, 0), // back from flight, attempts unchanged
        mutation(u"b"_s, t, State::failed, 1),
        mutation(u"c"_s, t, State::failed, 2), // failed twice: two more attempts
        mutation(u"f"_s, t, State::pending, 2),
    };
    EXPECT_EQ(allRows(manager), expected);
}

TEST_P(OutboxTest, RecoveringWithoutEntriesInFlightChangesNothing) {
    const wx::Date t = at(2024, 1, 1, 0, 0, 0, 0);
    const QList<wx::PendingMutation> rows = {mutation(u"a"_s, t),
                                             mutation(u"b"_s, t, State::failed, 3),
                                             mutation(u"c"_s, t, State::done)};
    for (const auto& m : rows)
        outbox.enqueue(m);
    outbox.recoverInFlight();
    EXPECT_EQ(allRows(manager), rows);
}

TEST_P(OutboxTest, PurgesEntriesInEveryState) {
    const wx::Date t = at(2024, 1, 1, 0, 0, 0, 0);
    for (auto state : {State::pending, State::inFlight, State::failed, State::done})
        outbox.enqueue(mutation(wx::rawText(state), t, state));
    outbox.purgeAll();
    EXPECT_TRUE(allRows(manager).isEmpty());
}

TEST_P(OutboxTest, MarkingNoEntriesInFlightDoesNotTouchTheDatabase) {
    // Inside a write the connection is taken: any access from the outbox would fail.
    manager.writer()->write([&](wx::Database&) { EXPECT_NO_THROW(outbox.markInFlight({})); });
}

TEST_P(OutboxTest, FailsToListARowThatDoesNotMapBackAndLeavesItThere) {
    // Each insert names only some columns and puts a value of the wrong kind in attempts or
    // createdAt.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"attempts",
         "INSERT INTO pending_mutation (id, entity, entityID, endpoint, method, idempotencyKey, "
         "createdAt, attempts) VALUES ('bad', 'e', 'e', 'p', 'POST', 'k', '2024-01-01 "
         "00:00:00.000', 'x')"},
        {"date",
         "INSERT INTO pending_mutation (id, entity, entityID, endpoint, method, idempotencyKey, "
         "createdAt) VALUES ('bad', 'e', 'e', 'p', 'POST', 'k', 'yesterday')"},
    };
    for (const auto& [name, insert] : cases) {
        // Clears the previous case's row, so each case holds exactly one bad row.
        outbox.purgeAll();
        manager.writer()->write([&](wx::Database& db) { db.execute(QString::fromLatin1(insert)); });
        try {
            outbox.pending();
            ADD_FAILURE() << name << ": no error";
        } catch (const wx::DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_MISMATCH) << name;
        }
        const auto count = manager.writer()->read([](wx::Database& db) {
            return db.fetchRows(u"SELECT count(*) FROM pending_mutation"_s);
        });
        // Listing failed without deleting anything, so the bad row is still there.
        EXPECT_EQ(count[0][0], wx::DatabaseValue(1)) << name;
    }
}

TEST_P(OutboxTest, CopiesWorkOnTheSameTable) {
    const wx::Outbox copy = outbox;
    // The outbox is built from a temporary copy of the manager and still reaches the same table
    // after that temporary is gone.
    const wx::Outbox fromManagerCopy{wx::DatabaseManager(manager)};
    copy.enqueue(mutation(u"a"_s));
    fromManagerCopy.enqueue(mutation(u"b"_s));
    EXPECT_EQ(pendingIds(), (QList<QString>{u"a"_s, u"b"_s}));
}

TEST(Outbox, MarkingMoreEntriesThanTheDatabaseCanBindFailsAndChangesNothing) {
    const auto manager = wx::DatabaseManager::inMemory();
    const wx::Outbox outbox(manager);
    outbox.enqueue(mutation(u"a"_s));
    QList<QString> ids(250'001, u"x"_s); // above SQLite's largest limit on bound parameters
    ids.front() = u"a"_s;
    // The whole call fails, so "a" is not moved to in flight.
    EXPECT_THROW(outbox.markInFlight(ids), wx::DatabaseError);
    EXPECT_EQ(allRows(manager), QList<wx::PendingMutation>{mutation(u"a"_s)});
}

} // namespace
