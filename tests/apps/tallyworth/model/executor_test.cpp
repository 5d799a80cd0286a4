// Sending one queued punch as a batch of one event.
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
using tallyworth::PunchEvent;
using tallyworth::TimeMutationExecutor;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;
using wx::WXError;

namespace {

wx::PendingMutation entryOf(const PunchEvent& event, QString entity = u"punch"_s) {
    return {u"M-"_s + event.eventId,
            std::move(entity),
            event.eventId,
            u"api/attendance/punch-batch"_s,
            u"POST"_s,
            wx::JSONCoding::encoder().encode(event),
            event.eventId,
            std::nullopt,
            std::chrono::system_clock::now(),
            0,
            wx::PendingMutation::State::pending};
}

PunchEvent clockInNow(qint64 project) {
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), u"in"_s,
            wx::secondsSince1970(std::chrono::system_clock::now()), project, u"Docs"_s};
}

class Executor : public ::testing::Test {
protected:
    void SetUp() override {
        modeltest::clearSharedCookies();
        // The batch needs the service session: sign in through the same client.
        wxtest::run(client->send(tallyworth::LoginRequest(server.users().first().email,
                                                          server.users().first().password)));
        project = wxtest::run(client->send(tallyworth::ProjectsRequest{})).projects.first().id;
    }

    WXError errorOf(const wx::PendingMutation& entry) {
        try {
            wxtest::run(executor.execute(entry));
        } catch (const WXError& error) {
            return error;
        }
        ADD_FAILURE() << "no WXError";
        return WXError::offline();
    }

    TestServer server;
    std::shared_ptr<wx::HTTPClient> client = modeltest::makeClient(server.baseURL());
    TimeMutationExecutor executor{client};
    qint64 project = 0;
};

} // namespace

TEST_F(Executor, AppliesAPunchOnceAndTakesADuplicateAsSent) {
    const PunchEvent event = clockInNow(project);
    wxtest::run(executor.execute(entryOf(event)));
    wxtest::run(executor.execute(entryOf(event))); // sent again after an interruption
    EXPECT_EQ(modeltest::appliedEventIds(server), QStringList{event.eventId});
    const auto requests = server.requests();
    ASSERT_EQ(modeltest::countRequests(server, u"api/attendance/punch-batch"_s), 2);
    EXPECT_EQ(requests.last().idempotencyKey, event.eventId);
}

TEST_F(Executor, RefusesEntriesThatAreNoPunch) {
    wx::PendingMutation capitalised = entryOf(clockInNow(project), u"Punch"_s);
    EXPECT_EQ(errorOf(capitalised), WXError::badRequest(u"Unknown outbox entity Punch"_s));
    wx::PendingMutation empty = entryOf(clockInNow(project));
    empty.payload.reset();
    EXPECT_EQ(errorOf(empty), WXError::badRequest(u"Unknown outbox entity punch"_s));

    wx::PendingMutation unreadable = entryOf(clockInNow(project));
    unreadable.payload = QByteArray(R"({"event_id":"x"})");
    EXPECT_THROW(wxtest::run(executor.execute(unreadable)), wx::json::DecodingError);
    EXPECT_EQ(modeltest::countRequests(server, u"api/attendance/punch-batch"_s), 0);
}

TEST_F(Executor, ReadsOnlyTheFirstResultOfTheAnswer) {
    struct Case {
        QByteArray answer;
        std::optional<WXError> error;
    };
    const std::vector<Case> cases = {
        {R"({"results":[{"event_id":"a","status":"duplicate"}]})", std::nullopt},
        {R"({"results":[{"event_id":"a","status":"applied"},{"event_id":"b","status":"rejected"}]})",
         std::nullopt},
        {R"({"results":[{"event_id":"a","status":"rejected"}]})",
         WXError::http(400, R"({"error":"Rejected"})")},
        {R"({"results":[{"event_id":"a","status":"Applied","error":"Too late."}]})",
         WXError::http(400, R"({"error":"Too late."})")},
        {R"({"results":[]})", WXError::decoding(u"Empty batch result"_s)},
    };
    for (const Case& c : cases) {
        server.planFault(PlannedFault::answer(u"api/attendance/punch-batch"_s, 200, c.answer));
        const wx::PendingMutation entry = entryOf(clockInNow(project));
        if (c.error)
            EXPECT_EQ(errorOf(entry), *c.error) << c.answer.toStdString();
        else
            EXPECT_NO_THROW(wxtest::run(executor.execute(entry))) << c.answer.toStdString();
    }
}

TEST_F(Executor, ReportsAServiceThatCannotBeReachedAsOffline) {
    server.stop();
    EXPECT_EQ(errorOf(entryOf(clockInNow(project))), WXError::offline());
}

TEST_F(Executor, ReportsTheServicesRejectionWithItsReason) {
    PunchEvent event = clockInNow(project);
    event.projectId = 987654; // not one of the user's projects
    const WXError error = errorOf(entryOf(event));
    ASSERT_TRUE(error.is<WXError::Http>());
    EXPECT_EQ(error.as<WXError::Http>()->status, 400);
    EXPECT_EQ(error.as<WXError::Http>()->body, QByteArray(R"({"error":"Unknown project."})"));
}
