/*
 * Checks wx::SyncEngine replaying an outbox held in an in-memory database through a
 * ScriptedExecutor. Each test queues PendingMutation rows and scripts per-id answers, where an
 * answer fails the send by throwing. It then runs replayAll and checks three things: the ids that
 * were sent, the rows left in pending_mutation, and the outcomes broadcast to OutcomeLog
 * consumers. Accepted entries leave the table, rejected ones become failed with one more attempt,
 * and an offline or notNow answer ends the replay and puts entries back to pending. SQL triggers
 * force store failures. The executor's gate parks a chosen entry mid-send so a test can probe
 * concurrent calls and cancellation.
 */
#include "wexfield/core/cancellation.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/store/databaseerror.h"
#include "wexfield/sync/syncengine.h"
#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using wx::PendingMutation;
using wx::ReplayOutcome;
using wx::WXError;
using State = PendingMutation::State;

namespace {

// Answers each entry as the test scripted it (accepting by default), and can hold an
// entry until the test lets it go.
class ScriptedExecutor : public wx::MutationExecutor {
public:
    // makeStream yields a stream and the continuation that feeds it. The private constructor
    // splits that pair into gate_ and opener_.
    ScriptedExecutor() : ScriptedExecutor(wx::AsyncStream<bool>::makeStream()) {}

    // The id is recorded first, so sent lists every call, including sends that are held or fail.
    // erase removes the id from held, so resending the same entry is not parked again. waiting
    // names the parked entry until the gate opens. After that the scripted answer runs if there is
    // one; with no answer the send simply returns, which the engine takes as acceptance.
    QCoro::Task<void> execute(PendingMutation mutation) override {
        sent.append(mutation.id);
        if (held.erase(mutation.id) != 0) { // held once
            waiting = mutation.id;
            co_await gate_.next();
            waiting.clear();
        }
        if (const auto answer = answers.find(mutation.id); answer != answers.end())
            answer->second();
    }

    // Yields true into the gate, waking the execute call parked on it.
    void release() { opener_.yield(true); }

    std::map<QString, std::function<void()>> answers; // throws the scripted failure
    // Ids to park at the gate on their first send.
    std::set<QString> held;
    QList<QString> sent;
    QString waiting;

private:
    explicit ScriptedExecutor(std::pair<wx::AsyncStream<bool>, wx::AsyncStream<bool>::Continuation> gate)
        : gate_(std::move(gate.first))
        , opener_(std::move(gate.second)) {}

    wx::AsyncStream<bool> gate_;
    wx::AsyncStream<bool>::Continuation opener_;
};

// The state text and attempts of one stored row, compared as a whole.
struct Row {
    QString state;
    std::int64_t attempts;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.state.toStdString() << "/" << row.attempts;
}

// What a replay reported, in a form tests can compare.
struct Seen {
    std::string kind; // "applied", "rejected" or "deferred"
    QString id;
    std::optional<WXError> error;
    // Taken from the outcome's mutation, which the tests show is the entry as planned, before the
    // replay updated it.
    State plannedState;
    std::int64_t plannedAttempts;
};

// Applied and Deferred are tried first. Any other outcome is dereferenced as Rejected, the only
// case that carries an error.
Seen seenOf(const ReplayOutcome& outcome) {
    if (const auto* applied = outcome.as<ReplayOutcome::Applied>())
        return {"applied", applied->mutation.id, std::nullopt, applied->mutation.state, applied->mutation.attempts};
    if (const auto* deferred = outcome.as<ReplayOutcome::Deferred>())
        return {"deferred", deferred->mutation.id, std::nullopt, deferred->mutation.state, deferred->mutation.attempts};
    const auto& rejected = *outcome.as<ReplayOutcome::Rejected>();
    return {"rejected", rejected.mutation.id, rejected.error, rejected.mutation.state, rejected.mutation.attempts};
}

// Follows one outcome stream until the test ends its consumer.
class OutcomeLog {
public:
    // The state is shared with the follow coroutine, so the coroutine's writes stay valid whatever
    // the order in which the log and the task end.
    explicit OutcomeLog(wx::AsyncStream<ReplayOutcome> stream) : state_(std::make_shared<State>()) {
        follow(std::move(stream), state_->stop.get_token(), state_);
    }
    ~OutcomeLog() { endConsumer(); }

    // Waits for at least count outcomes and gives all that arrived.
    std::vector<Seen> atLeast(std::size_t count) const {
        // Returns everything seen so far, which can be more than count; callers assert the exact
        // size to catch extra outcomes.
        EXPECT_TRUE(wxtest::waitUntil([&] { return state_->seen.size() >= count; }));
        return state_->seen;
    }
    std::size_t count() const { return state_->seen.size(); }

    // Cancels the consuming task, as a consumer going away does.
    void endConsumer() {
        // Stopping the token makes follow's pending next give nullopt. Waiting for finished
        // ensures the coroutine has left its loop before this returns.
        state_->stop.request_stop();
        EXPECT_TRUE(wxtest::waitUntil([&] { return state_->finished; }));
    }

private:
    struct State {
        std::vector<Seen> seen;
        std::stop_source stop;
        bool finished = false;
    };

    // Loops while the stream yields outcomes. A stopped token or an ended stream gives nullopt,
    // and the loop then marks the log finished.
    static QCoro::Task<void> follow(wx::AsyncStream<ReplayOutcome> stream, std::stop_token token,
                                    std::shared_ptr<State> state) {
        while (auto outcome = co_await stream.next(token))
            state->seen.push_back(seenOf(*outcome));
        state->finished = true;
    }

    std::shared_ptr<State> state_;
};

class SyncEngineTest : public testing::Test {
protected:
    // createdAt is 1,700,000,000 seconds plus createdAtSeconds, so that argument sets the age
    // order. For example, arguments 1, 2 and 3 give three entries one second apart. The entry is
    // stored through the outbox and also returned.
    PendingMutation queue(const char* id, const char* entityID, int createdAtSeconds, State state = State::pending,
                          std::int64_t attempts = 0) {
        PendingMutation m;
        m.id = QString::fromLatin1(id);
        m.entity = u"punch"_s;
        m.entityID = QString::fromLatin1(entityID);
        m.endpoint = u"api/attendance/punch-batch"_s;
        m.method = u"POST"_s;
        m.payload = QByteArray("{}");
        m.idempotencyKey = m.id + u"-key"_s;
        m.createdAt = wx::Date(std::chrono::seconds(1'700'000'000 + createdAtSeconds));
        m.attempts = attempts;
        m.state = state;
        outbox.enqueue(m);
        return m;
    }

    // Every row of the outbox by id, whatever its state.
    std::map<QString, Row> rows() {
        // Reads the raw columns, so the state shows as its stored text such as "failed". An id
        // missing from the map means its row was deleted.
        std::map<QString, Row> result;
        database.writer()->read([&](wx::Database& db) {
            for (const auto& row : db.fetchRows(u"SELECT id, state, attempts FROM pending_mutation"_s))
                result[*row[0].as<QString>()] = Row{*row[1].as<QString>(), *row[2].as<std::int64_t>()};
        });
        return result;
    }

    void executeOnDatabase(const QString& sql) {
        database.writer()->write([&](wx::Database& db) { db.execute(sql); });
    }

    // Members are initialised in this order, and each of the later ones is built from an earlier
    // one. The final 5 is the attempt limit: failed entries with 5 attempts are skipped.
    wx::DatabaseManager database = wx::DatabaseManager::inMemory();
    wx::Outbox outbox{database};
    std::shared_ptr<ScriptedExecutor> executor = std::make_shared<ScriptedExecutor>();
    std::shared_ptr<wx::SyncEngine> engine = wx::SyncEngine::create(outbox, executor, 5);
};

} // namespace

TEST_F(SyncEngineTest, EmptyOutboxSendsNothing) {
    // An empty outbox never reaches the executor.
    wxtest::run(engine->replayAll());
    EXPECT_TRUE(executor->sent.isEmpty());
}

// One batch of distinct records, each answered differently; the replay goes on past
// rejections and records each result.
TEST_F(SyncEngineTest, RecordsEachAnswerAndBroadcastsItToEveryStream) {
    // Both logs are registered before the replay, so each must receive all four outcomes.
    OutcomeLog first(engine->outcomeStream());
    OutcomeLog second(engine->outcomeStream());
    queue("a", "1", 1);
    queue("b", "2", 2, State::failed, 2);
    queue("c", "3", 3);
    queue("d", "4", 4);
    // b is rejected with HTTP 409. c throws a plain exception and d throws CancellationError, and
    // both come out as transport errors carrying the exception text or the name
    // "CancellationError". None of the three stops the replay.
    executor->answers[u"b"_s] = [] { throw WXError::http(409, QByteArray("taken")); };
    executor->answers[u"c"_s] = [] { throw std::runtime_error("disk on fire"); };
    executor->answers[u"d"_s] = [] { throw wx::CancellationError(); };

    wxtest::run(engine->replayAll());

    EXPECT_EQ(executor->sent, (QList<QString>{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    // a is absent because it was applied. b goes from 2 attempts to 3, and c and d go from 0 to 1.
    EXPECT_EQ(rows(), (std::map<QString, Row>{{u"b"_s, {u"failed"_s, 3}},
                                              {u"c"_s, {u"failed"_s, 1}},
                                              {u"d"_s, {u"failed"_s, 1}}}));
    for (const auto* log : {&first, &second}) {
        const auto seen = log->atLeast(4);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0].kind, "applied");
        EXPECT_EQ(seen[0].id, u"a"_s);
        EXPECT_EQ(seen[1].kind, "rejected");
        EXPECT_EQ(seen[1].error, WXError::http(409, QByteArray("taken")));
        // The entry as planned, not as the replay left it.
        EXPECT_EQ(seen[1].plannedState, State::failed);
        EXPECT_EQ(seen[1].plannedAttempts, 2);
        EXPECT_EQ(seen[2].kind, "rejected");
        EXPECT_EQ(seen[2].error, WXError::transport(u"disk on fire"_s));
        EXPECT_EQ(seen[3].kind, "rejected");
        EXPECT_EQ(seen[3].error, WXError::transport(u"CancellationError"_s));
    }
}

// The executor's two ways of saying "not now": no network, or not to be sent at this
// moment. Either holds the entry back with its attempts unchanged.
namespace {

// A hold-back error with a name that is used to name each test instance.
struct HoldBack {
    const char* name;
    WXError error;
};

void PrintTo(const HoldBack& holdBack, std::ostream* out) {
    *out << holdBack.name;
}

class SyncEngineHoldBackTest : public SyncEngineTest, public testing::WithParamInterface<HoldBack> {};

} // namespace

TEST_P(SyncEngineHoldBackTest, MidBatchStopsAndReturnsTheRestToPending) {
    // a is applied and b is rejected (failed, attempts 1). c is failed with 1 attempt but due
    // under the limit of 5, and it throws the hold-back error. The replay rethrows that error, c
    // returns to pending with its attempts still 1, and d is never sent but is reset to pending.
    OutcomeLog log(engine->outcomeStream());
    queue("a", "1", 1);
    queue("b", "2", 2);
    queue("c", "3", 3, State::failed, 1);
    queue("d", "4", 4);
    const WXError holdBack = GetParam().error;
    executor->answers[u"b"_s] = [] { throw WXError::http(409, std::nullopt); };
    executor->answers[u"c"_s] = [holdBack] { throw holdBack; };

    EXPECT_THROW(
        {
            try {
                // The error is compared with the parameter and then rethrown, so EXPECT_THROW
                // still sees a WXError.
                wxtest::run(engine->replayAll());
            } catch (const WXError& error) {
                EXPECT_EQ(error, holdBack);
                throw;
            }
        },
        WXError);

    EXPECT_EQ(executor->sent, (QList<QString>{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(rows(), (std::map<QString, Row>{{u"b"_s, {u"failed"_s, 1}},
                                              {u"c"_s, {u"pending"_s, 1}},
                                              {u"d"_s, {u"pending"_s, 0}}}));
    const auto seen = log.atLeast(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, "applied");
    EXPECT_EQ(seen[1].kind, "rejected");
    // The entry the replay stopped at is told apart from a rejection; the rest of the
    // batch was never tried and is not reported.
    EXPECT_EQ(seen[2].kind, "deferred");
    EXPECT_EQ(seen[2].id, u"c"_s);
    EXPECT_EQ(seen[2].plannedAttempts, 1);
}

TEST_P(SyncEngineHoldBackTest, InOneBatchLeavesTheLaterBatchesUnstarted) {
    // a1 and a2 share the record "record", so a2 falls in a second batch; b1 is another record and
    // joins a1 in the first. Holding back at b1 ends the replay before the second batch, leaving
    // b1 and a2 pending with 0 attempts.
    queue("a1", "record", 1);
    queue("b1", "other", 2);
    queue("a2", "record", 3);
    const WXError holdBack = GetParam().error;
    executor->answers[u"b1"_s] = [holdBack] { throw holdBack; };

    EXPECT_THROW(wxtest::run(engine->replayAll()), WXError);

    EXPECT_EQ(executor->sent, (QList<QString>{u"a1"_s, u"b1"_s}));
    EXPECT_EQ(rows(), (std::map<QString, Row>{{u"b1"_s, {u"pending"_s, 0}}, {u"a2"_s, {u"pending"_s, 0}}}));

    executor->answers.clear();
    // b1 is sent a second time, then a2, and every row is deleted.
    wxtest::run(engine->replayAll()); // sending is possible again: the rest goes, in order
    EXPECT_EQ(executor->sent, (QList<QString>{u"a1"_s, u"b1"_s, u"b1"_s, u"a2"_s}));
    EXPECT_TRUE(rows().empty());
}

INSTANTIATE_TEST_SUITE_P(NotNow, SyncEngineHoldBackTest,
                         testing::Values(HoldBack{"Offline", WXError::offline()},
                                         HoldBack{"NotNow", WXError::notNow()}),
                         [](const testing::TestParamInfo<HoldBack>& info) {
                             return std::string(info.param.name);
                         });

// stuck was left in flight and is sent again. tired has failed 5 times, reaching the limit of 5,
// so it is skipped and left as it was. retry, at 4 attempts, is sent and accepted.
TEST_F(SyncEngineTest, SendsEntriesLeftInFlightAndSkipsThoseOutOfAttempts) {
    queue("stuck", "1", 1, State::inFlight, 1);
    queue("tired", "2", 2, State::failed, 5);
    queue("retry", "3", 3, State::failed, 4);

    wxtest::run(engine->replayAll());

    EXPECT_EQ(executor->sent, (QList<QString>{u"stuck"_s, u"retry"_s}));
    EXPECT_EQ(rows(), (std::map<QString, Row>{{u"tired"_s, {u"failed"_s, 5}}}));
}

TEST_F(SyncEngineTest, AFilteredReplaySendsOnlyTheDueEntriesAndLeavesTheOthersAsTheyAre) {
    queue("mine", "1", 1);
    queue("theirs", "2", 2);
    queue("mine-later", "3", 3, State::inFlight);
    queue("theirs-stuck", "4", 4, State::inFlight);

    // The filter picks ids starting with "mine". mine-later goes even though it was in flight.
    wxtest::run(engine->replayAll([](const PendingMutation& entry) { return entry.id.startsWith(u"mine"_s); }));

    EXPECT_EQ(executor->sent, (QList<QString>{u"mine"_s, u"mine-later"_s}));
    // Left in flight by an ended run, the other entries are waiting again all the same.
    EXPECT_EQ(rows(), (std::map<QString, Row>{{u"theirs"_s, {u"pending"_s, 0}},
                                              {u"theirs-stuck"_s, {u"pending"_s, 0}}}));
}

TEST_F(SyncEngineTest, ACallWhileReplayingReturnsAtOnceAndChangesNothing) {
    // a is parked at the gate, so the first replay is suspended mid-send.
    queue("a", "1", 1);
    queue("b", "2", 2);
    executor->held = {u"a"_s};

    auto first = engine->replayAll();
    ASSERT_EQ(executor->waiting, u"a"_s);
    const auto during = rows();
    // Both rows are already in flight with 0 attempts, so the whole plan is marked before the
    // first send.
    EXPECT_EQ(during, (std::map<QString, Row>{{u"a"_s, {u"inFlight"_s, 0}}, {u"b"_s, {u"inFlight"_s, 0}}}));

    // This second call returns without sending anything or changing any row.
    wxtest::run(engine->replayAll());
    EXPECT_EQ(executor->sent, QList<QString>{u"a"_s});
    EXPECT_EQ(rows(), during);

    // Opening the gate lets a finish and b follow; both are accepted and deleted.
    executor->release();
    wxtest::run(std::move(first));
    EXPECT_EQ(executor->sent, (QList<QString>{u"a"_s, u"b"_s}));
    EXPECT_TRUE(rows().empty());

    queue("c", "3", 3); // a finished replay lets the next one run
    wxtest::run(engine->replayAll());
    EXPECT_TRUE(rows().empty());
}

TEST_F(SyncEngineTest, CancellationStopsBeforeTheNextBatch) {
    // The two entries share a record, so they sit in separate batches. The stop is requested while
    // a1 is parked. a1 still completes and is deleted, but the replay throws CancellationError
    // before a2's batch, and a2 is back to pending with 0 attempts.
    queue("a1", "record", 1);
    queue("a2", "record", 2);
    executor->held = {u"a1"_s};
    std::stop_source stop;

    auto replay = engine->replayAll(stop.get_token());
    ASSERT_EQ(executor->waiting, u"a1"_s);
    stop.request_stop();
    executor->release();

    EXPECT_THROW(wxtest::run(std::move(replay)), wx::CancellationError);
    EXPECT_EQ(executor->sent, QList<QString>{u"a1"_s});
    EXPECT_EQ(rows(), (std::map<QString, Row>{{u"a2"_s, {u"pending"_s, 0}}}));

    wxtest::run(engine->replayAll()); // the engine is free again
    EXPECT_TRUE(rows().empty());
}

TEST_F(SyncEngineTest, AnAcceptedEntryThatCannotBeDeletedIsRejectedAndKeptForLater) {
    OutcomeLog log(engine->outcomeStream());
    queue("a", "1", 1);
    // The trigger aborts every delete, so an accepted entry cannot be removed.
    executeOnDatabase(u"CREATE TRIGGER keep BEFORE DELETE ON pending_mutation "
                      "BEGIN SELECT RAISE(ABORT, 'deleting is refused'); END"_s);

    wxtest::run(engine->replayAll());

    // The failed delete becomes a rejection with a transport error that carries the trigger's
    // message, and a is marked failed with 1 attempt.
    EXPECT_EQ(rows(), (std::map<QString, Row>{{u"a"_s, {u"failed"_s, 1}}}));
    const auto seen = log.atLeast(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "rejected");
    ASSERT_TRUE(seen[0].error && seen[0].error->is<WXError::Transport>());
    EXPECT_TRUE(seen[0].error->as<WXError::Transport>()->description.contains(u"deleting is refused"_s));
}

TEST_F(SyncEngineTest, AnOutboxFailureEndsTheReplayWithItsError) {
    queue("a", "1", 1);
    queue("b", "2", 2);
    executor->answers[u"a"_s] = [] { throw WXError::http(500, std::nullopt); };
    // a's HTTP 500 makes the engine mark it failed, and the trigger aborts that update. The
    // DatabaseError then ends the replay before b is sent.
    executeOnDatabase(u"CREATE TRIGGER nofail BEFORE UPDATE ON pending_mutation WHEN NEW.state = 'failed' "
                      "BEGIN SELECT RAISE(ABORT, 'marking is refused'); END"_s);

    EXPECT_THROW(wxtest::run(engine->replayAll()), wx::DatabaseError);

    EXPECT_EQ(executor->sent, QList<QString>{u"a"_s});
    // Left in flight until the next replay recovers them.
    EXPECT_EQ(rows(), (std::map<QString, Row>{{u"a"_s, {u"inFlight"_s, 0}}, {u"b"_s, {u"inFlight"_s, 0}}}));
}

TEST_F(SyncEngineTest, AStreamWhoseConsumerEndedIsUnregisteredAndOthersGoOn) {
    // Two consumers are registered; ending one must unregister only that stream.
    OutcomeLog staying(engine->outcomeStream());
    OutcomeLog leaving(engine->outcomeStream());
    ASSERT_EQ(engine->outcomeStreamCount(), 2u);

    leaving.endConsumer();
    // Waits until the count falls to 1. The remaining log then gets the next outcome and the ended
    // one gets none.
    EXPECT_TRUE(wxtest::waitUntil([&] { return engine->outcomeStreamCount() == 1; }));

    queue("a", "1", 1);
    wxtest::run(engine->replayAll());
    EXPECT_EQ(staying.atLeast(1).size(), 1u);
    EXPECT_EQ(leaving.count(), 0u);
}

TEST_F(SyncEngineTest, ADroppedStreamIsUnregisteredAndAStreamOutlivingTheEngineEnds) {
    {
        // A stream destroyed unread still counts as registered until the engine drops it, which is
        // why the test waits for the count to reach 0.
        auto dropped = engine->outcomeStream();
    }
    EXPECT_TRUE(wxtest::waitUntil([&] { return engine->outcomeStreamCount() == 0; }));

    OutcomeLog orphan(engine->outcomeStream());
    // Resetting the engine while a consumer is still reading must not leave endConsumer waiting
    // forever.
    engine.reset();
    orphan.endConsumer(); // ends at once whether or not the engine is there
}
