// Sending one queued punch as a batch of one event.
#include "queuedpunch.h"
#include "servicelog.h"
#include "testclient.h"

#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/timemutationexecutor.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/wxerror.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QUuid>

using namespace Qt::Literals::StringLiterals;
using modeltest::clockInNow;
using modeltest::queuedEntry;
using tallyworth::PunchEvent;
using tallyworth::TimeMutationExecutor;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;
using wx::WXError;

namespace {

class Executor : public ::testing::Test {
protected:
    // Clears modeltest's shared cookies so no session from an earlier test lingers, then signs in
    // through the same client the executor sends with.
    void SetUp() override {
        modeltest::clearSharedCookies();
        // The batch needs the service session: sign in through the same client.
        wxtest::run(client->send(tallyworth::LoginRequest(server.users().first().email,
                                                          server.users().first().password)));
        project = wxtest::run(client->send(tallyworth::ProjectsRequest{})).projects.first().id;
    }

    // Returns the WXError that execute throws; exceptions of other types propagate and fail the
    // test.
    WXError errorOf(const wx::PendingMutation& entry) {
        try {
            wxtest::run(executor.execute(entry));
        } catch (const WXError& error) {
            return error;
        }
        ADD_FAILURE() << "no WXError";
        return WXError::cancelled();
    }

    // Declaration order matters: server must exist before client reads its base URL, and client
    // before executor is built from it.
    TestServer server;
    std::shared_ptr<wx::HTTPClient> client = modeltest::makeClient(server.baseURL());
    TimeMutationExecutor executor{client};
    // Holds 0 only until SetUp sets it to the first seeded project's id.
    qint64 project = 0;
};

} // namespace

// The executor sends the entry's event as a one-event batch keyed by its event id. A duplicate
// answer counts as delivered, so no error is thrown.
TEST_F(Executor, AppliesAPunchOnceAndTakesADuplicateAsSent) {
    const PunchEvent in = clockInNow(project);
    wxtest::run(executor.execute(queuedEntry(in)));
    EXPECT_EQ(modeltest::appliedEventIds(server), QStringList{in.eventId});

    // The clock-out reached the service before under another key (in a batch of an earlier
    // run), so the executor's own key is new to the service and it answers "duplicate".
    const PunchEvent out = modeltest::clockOutAt(in.at + 1);
    // Sent straight to the server with a session cookie from server.signIn and a random key, so
    // the service records the clock-out before the executor sends it.
    const auto earlier = server.send(
        "POST", u"api/attendance/punch-batch"_s, R"({"punches":[)" + wx::JSONCoding::encoder().encode(out) + "]}",
        {{"Cookie", server.signIn(server.users().first())},
         {"Content-Type", "application/json"},
         {"Idempotency-Key", QUuid::createUuid().toByteArray(QUuid::WithoutBraces)}});
    ASSERT_TRUE(earlier.body.contains(R"("applied")")) << earlier.body.toStdString();

    wxtest::run(executor.execute(queuedEntry(out)));
    EXPECT_EQ(modeltest::appliedEventIds(server), (QStringList{in.eventId, out.eventId}));
    // The in and the out form one work session, not two.
    EXPECT_EQ(modeltest::workSessionCount(server), 1);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().idempotencyKey, out.eventId);
}

// Only the result that names the punch's event speaks for it; an answer without one is
// garbled and leaves the punch for later, never deletes it.
TEST_F(Executor, TakesOnlyTheResultNamingItsEvent) {
    struct Case {
        const char* name;
        QByteArray results; // "%own" stands for the punch's event id
        std::optional<WXError> error;
    };
    // An own applied or duplicate result passes. An own rejection becomes HTTP 400 carrying its
    // text, or Rejected when it has none. No own result, or an own status not spelt exactly, gives
    // notNow.
    const std::vector<Case> cases = {
        {"its own duplicate", R"([{"event_id":"%own","status":"duplicate"}])", std::nullopt},
        {"another event rejected first", R"([{"event_id":"x","status":"rejected"},{"event_id":"%own","status":"applied"}])",
         std::nullopt},
        {"its own rejection without text", R"([{"event_id":"%own","status":"rejected"}])",
         WXError::http(400, R"({"error":"Rejected"})")},
        {"its own rejection after another's success",
         R"([{"event_id":"x","status":"applied"},{"event_id":"%own","status":"rejected","error":"Too late."}])",
         WXError::http(400, R"({"error":"Too late."})")},
        // The service answered, without a verdict on the punch: held back, not offline.
        {"only another event's success", R"([{"event_id":"x","status":"applied"}])", WXError::notNow()},
        {"its own, with an unknown status", R"([{"event_id":"%own","status":"Applied"}])", WXError::notNow()},
        {"no result at all", R"([])", WXError::notNow()},
    };
    // Each case gets a fresh event. The planned 200 answer holds the case's results, with %own
    // replaced by the entry's entityID, which carries the punch's event id.
    for (const Case& c : cases) {
        const wx::PendingMutation entry = queuedEntry(clockInNow(project));
        QByteArray answer = R"({"results":)" + c.results + "}";
        answer.replace("%own", entry.entityID.toUtf8());
        server.planFault(PlannedFault::answer(u"api/attendance/punch-batch"_s, 200, answer));
        if (c.error)
            EXPECT_EQ(errorOf(entry), *c.error) << c.name;
        else
            EXPECT_NO_THROW(wxtest::run(executor.execute(entry))) << c.name;
    }
}

// The entity must be exactly lower-case punch and have a payload; otherwise badRequest names the
// entity. A payload missing event fields throws the JSON DecodingError before anything is sent, as
// the zero batch count shows.
TEST_F(Executor, RefusesEntriesThatAreNoPunch) {
    wx::PendingMutation capitalised = queuedEntry(clockInNow(project), u"Punch"_s);
    EXPECT_EQ(errorOf(capitalised), WXError::badRequest(u"Unknown outbox entity Punch"_s));
    wx::PendingMutation empty = queuedEntry(clockInNow(project));
    empty.payload.reset();
    EXPECT_EQ(errorOf(empty), WXError::badRequest(u"Unknown outbox entity punch"_s));

    wx::PendingMutation unreadable = queuedEntry(clockInNow(project));
    unreadable.payload = QByteArray(R"({"event_id":"x"})");
    EXPECT_THROW(wxtest::run(executor.execute(unreadable)), wx::json::DecodingError);
    EXPECT_EQ(modeltest::countRequests(server, u"api/attendance/punch-batch"_s), 0);
}

// With the server stopped, the connection is refused and the executor reports offline.
TEST_F(Executor, ReportsAServiceThatCannotBeReachedAsOffline) {
    server.stop();
    EXPECT_EQ(errorOf(queuedEntry(clockInNow(project))), WXError::offline());
}

// An unknown project is rejected inside the batch answer, and the executor turns that into an HTTP
// 400 whose body holds the service's reason as its error field.
TEST_F(Executor, ReportsTheServicesRejectionWithItsReason) {
    PunchEvent event = clockInNow(project);
    event.projectId = 987654; // not one of the user's projects
    const WXError error = errorOf(queuedEntry(event));
    ASSERT_TRUE(error.is<WXError::Http>());
    EXPECT_EQ(error.as<WXError::Http>()->status, 400);
    EXPECT_EQ(error.as<WXError::Http>()->body, QByteArray(R"({"error":"Unknown project."})"));
}
