/*
 * Exercises the app's time-service requests end to end against a TestServer on loopback. Each test
 * builds one or more Device values, each with its own cookie store, URL session and HTTP client
 * aimed at the server's base URL, and signs in. It then sends requests and compares their
 * responses, or the WXError they throw, field by field. Faults are planned on the server with
 * PlannedFault before a send and cleared afterwards, and the server's request log is read back to
 * count how often a path was really hit. send blocks on the client's coroutine through
 * wxtest::run, and failure turns a thrown WXError into a value so its status and service text can
 * be compared.
 */
#include "tallyworth/api/timerequests.h"

#include "timeservice/testing/testserver.h"
#include "wxtest/async.h"

#include "os/urlloading/httpcookiestorage.h"
#include "os/urlloading/urlsession.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/wxerror.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/net/urlsessiontransport.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace tallyworth;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;

namespace {

// The app's requests through the real client, URL session and cookie store against the
// stand-in service on loopback. Each client has a cookie store of its own, like a
// separate device.
class TimeServiceClientTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so cookies exists before session, which is
    // constructed from it.
    struct Device {
        os::HTTPCookieStorage cookies;
        os::URLSession session{cookies};
        std::shared_ptr<wx::HTTPClient> client;
    };

    TestServer server;
    // Initialised after server because server is declared just above. The tests sign in with this
    // first seeded user's email and password.
    const timeservice::SeedUser demo = server.users().first();

    // Each call makes a fresh device with an empty cookie store, so a second call behaves like
    // another machine that holds no session.
    std::unique_ptr<Device> device() {
        auto made = std::make_unique<Device>();
        // The identity carries the server's base URL, which is how this client's requests reach
        // this fixture's server.
        const wx::AppIdentity identity{u"time"_s, u"test.tallyworth"_s, u"Tallyworth"_s, server.baseURL(),
                                       u"group.test.tallyworth"_s, std::nullopt};
        // Retries without waiting: the waits are the client's own business.
        made->client = std::make_shared<wx::HTTPClient>(
            identity, std::make_shared<wx::URLSessionTransport>(made->session), nullptr, wx::RetryPolicy::default_(),
            [](double, std::stop_token) -> QCoro::Task<void> { co_return; });
        return made;
    }

    // Runs the request's coroutine to completion and returns its decoded response; a WXError
    // thrown by the client propagates to the caller.
    template <wx::WXRequest R> typename R::Response send(Device& on, R request) {
        return wxtest::run(on.client->send(std::move(request)));
    }

    // The error a request ends with; fails the test when it succeeds.
    template <wx::WXRequest R> wx::WXError failure(Device& on, R request) {
        try {
            send(on, std::move(request));
        } catch (const wx::WXError& error) {
            return error;
        }
        // Reached only when send returned normally; cancelled() is returned just to give the
        // function a value, since the test is already marked failed.
        ADD_FAILURE() << "the request succeeded";
        return wx::WXError::cancelled();
    }

    // Decodes the JSON body of an HTTP error as ServerErrorBody and returns its error field. Any
    // other error yields a marker text, so the comparison fails and shows the description.
    static QString serviceErrorText(const wx::WXError& error) {
        const auto* http = error.as<wx::WXError::Http>();
        if (!http || !http->body)
            return u"<not an HTTP error with a body: %1>"_s.arg(error.description());
        return wx::JSONCoding::decoder().decode<ServerErrorBody>(*http->body).error;
    }

    // Gives -1 for errors that are not HTTP, so a comparison with 401 or 503 fails instead of
    // dereferencing null.
    static std::int64_t status(const wx::WXError& error) {
        const auto* http = error.as<wx::WXError::Http>();
        return http ? http->status : -1;
    }

    void signIn(Device& on) { send(on, LoginRequest(demo.email, demo.password)); }

    // A fresh UUID on each call gives every event its own event id, which the batch tests rely on
    // to tell a resent event from a new one.
    static PunchEvent clockInEvent(std::int64_t projectId) {
        return {QUuid::createUuid().toString(QUuid::WithoutBraces), u"in"_s, 1714986000.25, projectId, u"Ops"_s};
    }
};

// Signed out, the me request fails with 401 and the service's own text. After login the session
// lives only in this device's cookie store, and logout empties it.
TEST_F(TimeServiceClientTest, SignInKeepsTheSessionInTheCookieStore) {
    const auto laptop = device();
    const wx::WXError signedOut = failure(*laptop, MeRequest());
    EXPECT_EQ(status(signedOut), 401) << "no credentials refresh, no unauthorized";
    EXPECT_EQ(serviceErrorText(signedOut), u"Not signed in."_s);

    const LoginResponse login = send(*laptop, LoginRequest(demo.email, demo.password));
    EXPECT_TRUE(login.ok);
    const TimeUser expected{u"demo@tallyworth.test"_s, u"Dana Demo"_s, u"Tallyworth Demo"_s, u"Engineer"_s, false};
    EXPECT_EQ(login.user, expected);
    const auto cookies = laptop->cookies.cookies();
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_TRUE(cookies[0].isHttpOnly());
    EXPECT_FALSE(cookies[0].isSessionCookie());

    EXPECT_EQ(send(*laptop, MeRequest()).user, expected);
    // device() here is a new temporary device whose empty cookie store carries no session.
    EXPECT_EQ(status(failure(*device(), MeRequest())), 401) << "another cookie store has no session";

    const wx::WXError wrong = failure(*device(), LoginRequest(demo.email, u"not the password"_s));
    EXPECT_EQ(status(wrong), 401);
    EXPECT_EQ(serviceErrorText(wrong), u"Wrong e-mail or password."_s);

    send(*laptop, LogoutRequest());
    // Logout removes the cookie from the store, so the next me request is unauthorized again.
    EXPECT_TRUE(laptop->cookies.cookies().isEmpty());
    EXPECT_EQ(status(failure(*laptop, MeRequest())), 401);
}

// A clock-in opens one punch, a second clock-in is refused with 409, and clock-out closes the same
// punch id with a clockOut no earlier than its clockIn.
TEST_F(TimeServiceClientTest, ClockingInAndOutOnline) {
    const auto laptop = device();
    signIn(*laptop);
    const QList<TimeProject> projects = send(*laptop, ProjectsRequest()).projects;
    ASSERT_EQ(projects.size(), 3);
    EXPECT_EQ(projects[0].projectCode, u"OPS"_s);
    // The third seeded project has no code, so the optional decodes as nullopt.
    EXPECT_EQ(projects[2].projectCode, std::nullopt);
    // There is no punch today before the first clock-in.
    EXPECT_FALSE(send(*laptop, TodayRequest()).punch);

    const ServerPunch open = send(*laptop, ClockInRequest(projects[1].id, u"Write docs"_s)).punch;
    EXPECT_EQ(open.status, u"open"_s);
    EXPECT_EQ(open.projectId, projects[1].id);
    EXPECT_EQ(open.task, u"Write docs"_s);
    const TodayResponse running = send(*laptop, TodayRequest());
    EXPECT_EQ(running.punch, open);
    EXPECT_EQ(running.sessions, 1);

    const wx::WXError twice = failure(*laptop, ClockInRequest(projects[1].id, u"Again"_s));
    EXPECT_EQ(status(twice), 409);
    EXPECT_EQ(serviceErrorText(twice), u"Already clocked in."_s);

    const ServerPunch closed = send(*laptop, ClockOutRequest()).punch;
    EXPECT_EQ(closed.id, open.id);
    EXPECT_EQ(closed.status, u"closed"_s);
    ASSERT_TRUE(closed.clockOut);
    EXPECT_GE(*closed.clockOut, closed.clockIn);
    EXPECT_EQ(serviceErrorText(failure(*laptop, ClockOutRequest())), u"Not clocked in."_s);
    EXPECT_EQ(send(*laptop, TodayRequest()).punch, closed);
}

// Three batch sends use two idempotency keys. A batch resent with the same key gets the kept
// answer, and a new key still reports a repeated event as a duplicate.
TEST_F(TimeServiceClientTest, ABatchSentTwiceIsAppliedOnce) {
    const auto laptop = device();
    signIn(*laptop);
    const PunchEvent in = clockInEvent(send(*laptop, ProjectsRequest()).projects[0].id);

    const BatchResponse first = send(*laptop, PunchBatchRequest({in}));
    ASSERT_EQ(first.results.size(), 1);
    EXPECT_EQ(first.results[0].eventId, in.eventId);
    EXPECT_EQ(first.results[0].status, u"applied"_s);
    const BatchResponse again = send(*laptop, PunchBatchRequest({in}));
    EXPECT_EQ(again.results[0].status, u"applied"_s) << "the first answer, kept under the idempotency key";
    EXPECT_EQ(again.results[0].punchId, first.results[0].punchId);

    const PunchEvent out{QUuid::createUuid().toString(QUuid::WithoutBraces), u"out"_s, in.at + 3600, std::nullopt,
                         std::nullopt};
    // Keyed by its first event, a batch holding the same event again finds it applied.
    const BatchResponse mixed = send(*laptop, PunchBatchRequest({out, in}));
    EXPECT_EQ(mixed.results[0].status, u"applied"_s);
    // Results follow the order of the events sent: out is applied and in is reported as a
    // duplicate.
    EXPECT_EQ(mixed.results[1].status, u"duplicate"_s);

    const auto logged = server.requests();
    int batches = 0;
    for (const auto& request : logged)
        if (request.path == u"api/attendance/punch-batch"_s) {
            ++batches;
            // Every logged batch carried one of the two event ids as its key: the first two
            // carried in's id, and the mixed batch carried out's, its first event.
            EXPECT_TRUE(request.idempotencyKey == in.eventId || request.idempotencyKey == out.eventId);
        }
    // Three sends give exactly three logged batches, so none of them was retried.
    EXPECT_EQ(batches, 3);
}

TEST_F(TimeServiceClientTest, ABatchWhoseAnswerWasLostIsAppliedOnceWhenSentAgain) {
    const auto laptop = device();
    signIn(*laptop);
    const PunchEvent in = clockInEvent(send(*laptop, ProjectsRequest()).projects[0].id);
    // With applyFirst set, the server applies the batch and then drops the answer, so the client
    // sees offline even though the punch was recorded.
    PlannedFault lost = PlannedFault::drop(u"api/attendance/punch-batch"_s);
    lost.applyFirst = true;
    server.planFault(lost);

    EXPECT_EQ(failure(*laptop, PunchBatchRequest({in})), wx::WXError::offline());
    // Resent with the same key, the batch gets the kept answer and no second clock-in is applied.
    const BatchResponse replayed = send(*laptop, PunchBatchRequest({in}));
    EXPECT_EQ(replayed.results[0].status, u"applied"_s);

    // A new event for project 1 is refused inside a normal batch answer, with the text in the
    // result's error field rather than in an HTTP status.
    const BatchResult other = send(*laptop, PunchBatchRequest({clockInEvent(1)})).results[0];
    EXPECT_EQ(other.status, u"rejected"_s) << "one clock-in is open, not two";
    EXPECT_EQ(other.error, u"Already clocked in."_s);
}

// For each write path, the server applies the request and then drops the answer. The log must then
// hold a single request, so the client does not try a write again when its answer is lost.
TEST_F(TimeServiceClientTest, AWriteWhoseAnswerIsLostReachesTheServiceOnce) {
    const auto laptop = device();
    signIn(*laptop);
    const std::int64_t project = send(*laptop, ProjectsRequest()).projects[0].id;
    struct Case {
        QString path;
        std::function<wx::WXError()> send;
    };
    const QList<Case> cases = {
        {u"api/attendance/clock-in"_s, [&] { return failure(*laptop, ClockInRequest(project, u"t"_s)); }},
        {u"api/attendance/clock-out"_s, [&] { return failure(*laptop, ClockOutRequest()); }},
        {u"api/attendance/punch-batch"_s, [&] { return failure(*laptop, PunchBatchRequest({clockInEvent(project)})); }},
        {u"api/logout"_s, [&] { return failure(*laptop, LogoutRequest()); }},
        {u"api/login"_s, [&] { return failure(*laptop, LoginRequest(demo.email, demo.password)); }},
    };
    for (const Case& c : cases) {
        // Clearing the log for each case makes requests().size() count only this case's tries.
        server.clearRequests();
        // Planned for several tries: a second one would show in the log.
        PlannedFault lost = PlannedFault::drop(c.path, 10);
        lost.applyFirst = true;
        server.planFault(lost);
        EXPECT_EQ(c.send(), wx::WXError::offline()) << c.path.toStdString();
        // Cleared before the next case, so the unused tries planned for this path cannot touch the
        // next one.
        server.clearFaults();
        EXPECT_EQ(server.requests().size(), 1) << c.path.toStdString();
    }
    signIn(*laptop); // the lost sign-in's cookie never arrived
    EXPECT_EQ(send(*laptop, TodayRequest()).sessions, 1) << "today's clock-in, once";
}

// A 503 with Retry-After 0 is planned for two answers. A GET and a keyed batch get through on the
// third try, while a clock-out fails on its first.
TEST_F(TimeServiceClientTest, OnlyRetryableRequestsAreTriedAgain) {
    const auto laptop = device();
    signIn(*laptop);
    const std::int64_t project = send(*laptop, ProjectsRequest()).projects[0].id;
    PlannedFault busy = PlannedFault::answer({}, 503, R"({"error":"busy"})", 2);
    busy.headers = {{"Retry-After", "0"}};

    server.planFault(busy);
    EXPECT_EQ(send(*laptop, TodayRequest()).sessions, 0) << "a GET is retried";
    server.planFault(busy);
    EXPECT_EQ(send(*laptop, PunchBatchRequest({clockInEvent(project)})).results[0].status, u"applied"_s)
        << "a keyed batch is retried";
    server.planFault(busy);
    EXPECT_EQ(status(failure(*laptop, ClockOutRequest())), 503) << "a clock-out is sent once";
    // The clock-out used only one of the two planned answers; the leftover fault is cleared here.
    server.clearFaults();

    server.clearRequests();
    // The same 503 answer, now planned ten times, which outlasts the client's retries.
    PlannedFault down = busy;
    down.times = 10;
    server.planFault(down);
    EXPECT_EQ(failure(*laptop, MeRequest()), wx::WXError::retriesExhausted(503));
    // Four requests are logged: the first try plus three more, after which retriesExhausted
    // carries the last status, 503.
    EXPECT_EQ(server.requests().size(), 4);
}

// A 200 body that lacks the record's fields throws a decoding error. The logout body is not
// decoded, so a non-JSON body still succeeds.
TEST_F(TimeServiceClientTest, AnAnswerThatIsNotTheRecordFailsDecoding) {
    const auto laptop = device();
    signIn(*laptop);
    server.planFault(PlannedFault::answer(u"api/attendance/today"_s, 200, R"({"day_minutes":5})"));
    const wx::WXError error = failure(*laptop, TodayRequest());
    EXPECT_TRUE(error.is<wx::WXError::Decoding>()) << error.description().toStdString();
    server.planFault(PlannedFault::answer(u"api/logout"_s, 200, "not json"));
    EXPECT_NO_THROW(send(*laptop, LogoutRequest())) << "a logout answer is not read";
}

// While the server is stopped, connections are refused and reported as offline. After start, the
// same cookie still works and the open punch is still there, so the server kept both across the
// restart.
TEST_F(TimeServiceClientTest, TheSessionAndPunchesOutliveARestartOfTheService) {
    const auto laptop = device();
    signIn(*laptop);
    const ServerPunch open = send(*laptop, ClockInRequest(send(*laptop, ProjectsRequest()).projects[0].id, u"t"_s)).punch;
    ASSERT_EQ(server.stop(), 0);
    EXPECT_EQ(failure(*laptop, MeRequest()), wx::WXError::offline()) << "refused while it is down";
    server.start();
    EXPECT_EQ(send(*laptop, MeRequest()).user.email, demo.email);
    EXPECT_EQ(send(*laptop, TodayRequest()).punch, open);
}

} // namespace
