// Replaying queued punches through the real sync engine, executor and client, with the
// outbox in an SQLite file, against the stand-in service's planned faults. Only the
// service's verdict on a punch fails it; every other failure stops the replay and leaves
// the punch pending with its attempts untouched, to be sent by a later replay. The replay
// stops as offline only when the service was not reached.
#include "queuedpunch.h"
#include "servicelog.h"
#include "testclient.h"

#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/timemutationexecutor.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/wxerror.h"
#include "wexfield/store/outbox.h"
#include "wexfield/sync/syncengine.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using modeltest::clockInNow;
using modeltest::queuedEntry;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;
using wx::PendingMutation;
using wx::ReplayOutcome;
using wx::WXError;

namespace {

// Faults built by answer and the request counts in the tests match this path.
const QString batchPath = u"api/attendance/punch-batch"_s;

// Holds the outbox state and attempt count of one queued entry; the defaulted equality lets
// EXPECT_EQ compare whole rows, and PrintTo shows a mismatch as the state's raw text, a slash and
// the attempts.
struct Row {
    PendingMutation::State state;
    std::int64_t attempts;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << wx::rawText(row.state).toStdString() << "/" << row.attempts;
}

// The value nothing means no outcome was read from the stream.
enum class Seen { applied, rejected, deferred, nothing };

// The nothing case leaves the switch and reaches the final return, so a value outside the
// enumerators also prints as nothing.
const char* nameOf(Seen seen) {
    switch (seen) {
    case Seen::applied:
        return "applied";
    case Seen::rejected:
        return "rejected";
    case Seen::deferred:
        return "deferred";
    case Seen::nothing:
        break;
    }
    return "nothing";
}

void PrintTo(Seen seen, std::ostream* out) {
    *out << nameOf(seen);
}

// Any outcome that is neither Applied nor Rejected counts as deferred, so seenOf never returns
// nothing; only Replay's default holds that value.
Seen seenOf(const ReplayOutcome& outcome) {
    if (outcome.is<ReplayOutcome::Applied>())
        return Seen::applied;
    return outcome.is<ReplayOutcome::Rejected>() ? Seen::rejected : Seen::deferred;
}

// Wraps the stream's next() in a task, so wxtest::run can wait on it with a time-out.
QCoro::Task<std::optional<ReplayOutcome>> nextOf(wx::AsyncStream<ReplayOutcome>& outcomes) {
    co_return co_await outcomes.next();
}

// Member order matters: the database needs the folder, the outbox needs the database, the client
// needs the server and the timeout, and the engine needs the outbox and the client.
class QueuedDelivery : public ::testing::Test {
protected:
    // Shared cookies are cleared first so no session carries over from an earlier test; then the
    // first seeded user signs in, and the id of the first project becomes the project the punches
    // use.
    void SetUp() override {
        modeltest::clearSharedCookies();
        const auto& user = server.users().first();
        wxtest::run(client->send(tallyworth::LoginRequest(user.email, user.password)));
        project = wxtest::run(client->send(tallyworth::ProjectsRequest{})).projects.first().id;
    }

    // Replays the outbox once: whether the replay stopped, with which error (offline when
    // the service was not reached, notNow when it answered without a verdict), and what
    // it reported for the one queued punch.
    struct Replay {
        std::optional<WXError> stoppedBy;
        bool stopped() const { return stoppedBy.has_value(); }
        Seen seen = Seen::nothing;
    };
    // The outcome stream is taken before replayAll starts, so the outcome broadcast during the
    // replay reaches it; a WXError thrown by replayAll is kept in stoppedBy and does not fail the
    // test.
    Replay replay() {
        Replay result;
        auto outcomes = engine->outcomeStream();
        try {
            wxtest::run(engine->replayAll());
        } catch (const WXError& error) {
            result.stoppedBy = error;
        }
        // Every outcome is broadcast before the replay returns: it waits in the stream.
        if (const std::optional<ReplayOutcome> outcome =
                wxtest::run(nextOf(outcomes), std::chrono::seconds(5)))
            result.seen = seenOf(*outcome);
        return result;
    }
    // Looks up the entry by id in outbox.pending(), which also lists failed entries; nullopt means
    // the entry has left the outbox, as it does once applied.
    std::optional<Row> rowOf(const PendingMutation& entry) {
        for (const PendingMutation& each : outbox.pending())
            if (each.id == entry.id)
                return Row{each.state, each.attempts};
        return std::nullopt;
    }

    TestServer server;
    QTemporaryDir folder;
    wx::DatabaseManager database{folder.filePath(u"tallyworth.sqlite"_s)};
    wx::Outbox outbox{database};
    // Shared with the client built from it, so a case can change the time-out by writing through
    // the pointer without rebuilding the client.
    std::shared_ptr<double> timeout = std::make_shared<double>(60);
    std::shared_ptr<wx::HTTPClient> client = modeltest::makeClient(server.baseURL(), timeout);
    std::shared_ptr<wx::SyncEngine> engine = wx::SyncEngine::create(
        outbox, std::make_shared<tallyworth::TimeMutationExecutor>(client), 5);
    qint64 project = 0;
};

// The times parameter, 10 by default, sets how many requests to the batch path get this answer.
PlannedFault answer(int status, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers = {},
                    int times = 10) {
    PlannedFault fault = PlannedFault::answer(batchPath, status, std::move(body), times);
    fault.headers = std::move(headers);
    return fault;
}

} // namespace

// A case counts as a verdict only when its expected row is failed with one attempt; the replay
// must then finish without stopping and report a rejection, while every other case must stop with
// its heldBy error, report a deferral and leave the row at pending with zero attempts.
TEST_F(QueuedDelivery, OnlyTheServicesVerdictFailsAPunch) {
    const Row pending{PendingMutation::State::pending, 0};
    const Row failed{PendingMutation::State::failed, 1};
    const WXError unreached = WXError::offline();
    const WXError noVerdict = WXError::notNow();
    // The 3000 ms delay outlasts the 0.3 time-out the loop sets for any fault with a delay, so the
    // client gives up before the answer comes.
    PlannedFault silent = PlannedFault::delay(batchPath, 3000);
    silent.action = PlannedFault::Action::answer; // and then not applied
    PlannedFault redirectLoop = answer(302, {}, {{"Location", "/api/attendance/punch-batch"}}, 100);
    redirectLoop.path.clear(); // the redirected GET too
    struct Case {
        const char* name;
        std::optional<PlannedFault> fault;
        std::optional<std::int64_t> projectId; // the punch's project, when not the user's own
        Row row;
        // How the replay stops when the punch is held back.
        std::optional<WXError> heldBy;
    };
    // Refusals by the service are verdicts; every other case is held back, as offline where no
    // usable answer came and as notNow where an HTTP answer came without a verdict for this punch.
    const QList<Case> cases = {
        {"a captive portal's page with 200",
         answer(200, "<html><body>Accept the terms</body></html>", {{"Content-Type", "text/html"}}),
         {},
         pending,
         unreached},
        {"an empty 200", answer(200, {}), {}, pending, unreached},
        {"a cut JSON body", answer(200, R"({"results":[{"event_id":")"), {}, pending, unreached},
        {"bytes that are not HTTP", PlannedFault::garbage(batchPath, 10), {}, pending, unreached},
        {"a burst of 503", answer(503, R"({"error":"busy"})", {{"Retry-After", "0"}}), {}, pending,
         unreached},
        {"429 after every retry", answer(429, {}, {{"Retry-After", "0"}}), {}, pending, noVerdict},
        {"500 with the service's error body",
         answer(500, R"({"error":"Internal error."})"),
         {},
         pending,
         noVerdict},
        {"a redirect loop", redirectLoop, {}, pending, noVerdict},
        {"a redirect of the POST",
         // Qt may follow it within the origin when the body was not yet all sent: every
         // answer redirects, so the chain ends at the redirect limit either way.
         answer(307, {}, {{"Location", "/api/attendance/punch-batch"}}, 100),
         {},
         pending,
         noVerdict},
        {"a lost session", answer(401, R"({"error":"Not signed in."})"), {}, pending, noVerdict},
        {"a page that is not the service's", answer(404, "<html>Not Found</html>"), {}, pending,
         noVerdict},
        {"a proxy's refusal page", answer(403, "<html>Forbidden by policy</html>"), {}, pending,
         noVerdict},
        {"an answer for another event",
         answer(200, R"({"results":[{"event_id":"another","status":"applied","punch_id":1}]})"),
         {},
         pending,
         noVerdict},
        {"a connection dropped unanswered", PlannedFault::drop(batchPath, 10), {}, pending,
         unreached},
        {"an answer later than the time-out", silent, {}, pending, unreached},
        {"the service's rejection of the punch", std::nullopt, 987654, failed, std::nullopt},
        {"the service's 4xx refusal of the batch",
         answer(422, R"({"error":"The Idempotency-Key was already used for another request."})"),
         {},
         failed,
         std::nullopt},
        {"the service's 400 refusal",
         answer(400, R"({"error":"\"punches\" must be an array."})"),
         {},
         failed,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier requests are cleared so that countRequests sees only this case's posts.
        server.clearRequests();
        if (c.fault)
            server.planFault(*c.fault);
        *timeout = c.fault && c.fault->delayMs > 0 ? 0.3 : 60;
        // The punch goes to the user's own project unless the case names another, as the rejection
        // case does with 987654, which the service refuses with no fault planned.
        const PendingMutation entry = queuedEntry(clockInNow(c.projectId.value_or(project)));
        outbox.enqueue(entry);
        const Replay result = replay();
        // Faults are cleared right after the replay, so the next case starts without them.
        server.clearFaults();

        const bool verdict = c.row == failed;
        EXPECT_EQ(rowOf(entry), c.row);
        EXPECT_EQ(result.stoppedBy, c.heldBy);
        EXPECT_EQ(result.stopped(), !verdict);
        EXPECT_EQ(result.seen, verdict ? Seen::rejected : Seen::deferred);
        if (c.fault && c.fault->action == PlannedFault::Action::drop) {
            EXPECT_EQ(modeltest::countRequests(server, batchPath), 1)
                << "a dropped POST is not sent again";
        }
        // Empties the outbox, failed rows included, so the next replay sends only the next case's
        // punch.
        outbox.purgeAll();
    }
    *timeout = 60;
    // No case got a punch applied, whether the punch was held back or refused.
    EXPECT_TRUE(modeltest::appliedEventIds(server).isEmpty());
}

// The portal page is planned for up to 1000 requests, so all seven replays meet it; each replay
// stops as offline without counting an attempt, and once the fault is cleared a single replay
// applies the punch and removes it from the outbox.
TEST_F(QueuedDelivery, ACaptivePortalNeverUsesUpAPunchsAttempts) {
    server.planFault(
        answer(200, "<html>Hotel Wi-Fi</html>", {{"Content-Type", "text/html"}}, 1000));
    const PendingMutation entry = queuedEntry(clockInNow(project));
    outbox.enqueue(entry);
    for (int round = 0; round < 7; ++round) {
        const Replay result = replay();
        EXPECT_EQ(result.stoppedBy, WXError::offline());
        EXPECT_EQ(result.seen, Seen::deferred);
    }
    EXPECT_EQ(rowOf(entry), (Row{PendingMutation::State::pending, 0}));

    server.clearFaults(); // the real service is reachable again
    const Replay result = replay();
    EXPECT_FALSE(result.stopped());
    EXPECT_EQ(result.seen, Seen::applied);
    EXPECT_EQ(rowOf(entry), std::nullopt);
    EXPECT_EQ(modeltest::appliedEventIds(server), QStringList{entry.entityID});
}

TEST_F(QueuedDelivery, APunchWhoseAnswerWasLostIsAppliedOnceByTheNextReplay) {
    PlannedFault lost = PlannedFault::drop(batchPath, 10);
    // With applyFirst set, the test expects the first replay to post once and defer the punch, and
    // the second replay to leave exactly one applied event and one work session for it.
    lost.applyFirst = true;
    server.planFault(lost);
    const PendingMutation entry = queuedEntry(clockInNow(project));
    outbox.enqueue(entry);
    EXPECT_EQ(replay().seen, Seen::deferred);
    server.clearFaults();
    // The count is one, so the dropped post was not resent within the first replay.
    EXPECT_EQ(modeltest::countRequests(server, batchPath), 1);
    EXPECT_EQ(rowOf(entry), (Row{PendingMutation::State::pending, 0}));

    EXPECT_EQ(replay().seen, Seen::applied);
    EXPECT_EQ(rowOf(entry), std::nullopt);
    EXPECT_EQ(modeltest::appliedEventIds(server), QStringList{entry.entityID});
    EXPECT_EQ(modeltest::workSessionCount(server), 1);
}
