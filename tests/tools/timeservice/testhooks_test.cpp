#include "servicefixture.h"

#include <QElapsedTimer>

TEST_F(ServiceTest, PlannedAnswersReplaceTheNextMatchingRequests) {
    const QByteArray cookie = server.signIn(demo);
    // Answers the next two requests on this path with 503, the given body and the extra header.
    PlannedFault busy = PlannedFault::answer(u"api/attendance/today"_s, 503, R"({"error":"busy"})", 2);
    busy.headers = {{"Retry-After", "0"}};
    server.planFault(busy);

    EXPECT_EQ(get(u"api/me"_s, cookie).status, 200) << "other paths are not touched";
    for (int i = 0; i < 2; ++i) {
        const PlainReply reply = get(u"api/attendance/today"_s, cookie);
        EXPECT_EQ(reply.status, 503);
        EXPECT_EQ(reply.body, R"({"error":"busy"})");
        EXPECT_EQ(reply.header("Retry-After"), "0");
    }
    EXPECT_EQ(get(u"api/attendance/today"_s, cookie).status, 200) << "only the next two";

    // Without a path a fault takes any request; a method narrows it.
    PlannedFault postsOnly = PlannedFault::answer({}, 500);
    // The empty path matches any path, so only the method narrows the fault to POSTs.
    postsOnly.method = u"POST"_s;
    server.planFault(postsOnly);
    EXPECT_EQ(get(u"api/projects"_s, cookie).status, 200);
    EXPECT_EQ(post(u"api/attendance/clock-out"_s, "{}", cookie).status, 500);
    // A fault planned for five uses is removed by clearFaults before any request reaches it.
    server.planFault(PlannedFault::answer({}, 502, {}, 5));
    server.clearFaults();
    EXPECT_EQ(get(u"api/me"_s, cookie).status, 200);
}

TEST_F(ServiceTest, DroppedAndGarbledAnswers) {
    const QByteArray cookie = server.signIn(demo);
    // A dropped answer reaches the client as status 0 with no bytes received.
    server.planFault(PlannedFault::drop(u"api/me"_s));
    const PlainReply dropped = get(u"api/me"_s, cookie);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_TRUE(dropped.received.isEmpty());

    // A garbled answer delivers bytes that do not start an HTTP status line; these also read as
    // status 0.
    server.planFault(PlannedFault::garbage(u"api/me"_s));
    const PlainReply garbled = get(u"api/me"_s, cookie);
    EXPECT_EQ(garbled.status, 0);
    EXPECT_FALSE(garbled.received.isEmpty());
    EXPECT_FALSE(garbled.received.startsWith("HTTP/"));

    EXPECT_EQ(get(u"api/me"_s, cookie).status, 200);
}

// With applyFirst set, the service carries out the clock-in and only then drops the answer, so the
// client sees status 0 while the punch is stored.
TEST_F(ServiceTest, AnAnswerLostAfterTheServiceAppliedIt) {
    const QByteArray cookie = server.signIn(demo);
    PlannedFault lost = PlannedFault::drop(u"api/attendance/clock-in"_s);
    lost.applyFirst = true;
    server.planFault(lost);
    EXPECT_EQ(post(u"api/attendance/clock-in"_s, dump({{"project_id", projectId(cookie)}, {"task", "t"}}), cookie).status,
              0);
    EXPECT_EQ(json(get(u"api/attendance/today"_s, cookie))["punch"]["status"], "open");
}

TEST_F(ServiceTest, DelayedAnswersComeLate) {
    const QByteArray cookie = server.signIn(demo);
    server.planFault(PlannedFault::delay(u"api/me"_s, 300));
    QElapsedTimer clock;
    clock.start();
    const PlainReply reply = get(u"api/me"_s, cookie);
    // The elapsed time is at least the planned 300 ms delay.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(json(reply)["user"]["email"], "demo@tallyworth.test");

    // A client that gives up first does not disturb the service.
    server.planFault(PlannedFault::delay(u"api/me"_s, 400));
    EXPECT_EQ(server.send("GET", u"api/me"_s, {}, {{"Cookie", cookie}}).status, 200);
    server.planFault(PlannedFault::delay(u"api/projects"_s, 400));
    // sendPlain with its 50 ms limit gives up before the 400 ms delay ends and reports status 0;
    // the next call shows the service still answers.
    EXPECT_EQ(timeservice::testing::sendPlain(server.port(), "GET", u"api/projects"_s, {}, {{"Cookie", cookie}}, 50)
                  .status,
              0);
    EXPECT_EQ(get(u"api/me"_s, cookie).status, 200);
}

// The log starts empty. It then holds the sign-in with its body left empty, so no password is
// kept, and the batch call with its Idempotency-Key and body.
TEST_F(ServiceTest, TheRequestLogKeepsKeysAndBodiesButNoPasswords) {
    server.clearRequests();
    const QByteArray cookie = server.signIn(demo);
    post(u"api/attendance/punch-batch"_s, R"({"punches":[]})", cookie, {{"Idempotency-Key", "k-1"}});
    const auto logged = server.requests();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].method, u"POST"_s);
    EXPECT_EQ(logged[0].path, u"api/login"_s);
    EXPECT_TRUE(logged[0].body.isEmpty());
    // idempotencyKey tests false when the request carried no key header.
    EXPECT_FALSE(logged[0].idempotencyKey);
    EXPECT_EQ(logged[1].path, u"api/attendance/punch-batch"_s);
    EXPECT_EQ(logged[1].idempotencyKey, u"k-1"_s);
    EXPECT_EQ(logged[1].body, R"({"punches":[]})");
    server.clearRequests();
    EXPECT_TRUE(server.requests().isEmpty());
}

// Refused with 400: an unknown action, status 99, zero times, a header value that is not a string,
// a body that is not an object, and a body that is not JSON. An unknown test path gets 404.
TEST_F(ServiceTest, FaultsAreChecked) {
    for (const QByteArray& bad : {QByteArray(R"({"action":"explode"})"), QByteArray(R"({"status":99})"),
                                  QByteArray(R"({"times":0})"), QByteArray(R"({"headers":{"A":1}})"),
                                  QByteArray("[1]"), QByteArray("nope")})
        EXPECT_EQ(server.send("POST", u"test/faults"_s, bad).status, 400) << bad.toStdString();
    EXPECT_EQ(server.send("GET", u"test/nothing"_s).status, 404);
}

// With Hooks::off, the test paths answer 404 like any unknown path, while the api paths still work
// and refuse an unsigned call with 401.
TEST(TimeServiceHooks, AreAbsentWithoutTheTestFlag) {
    TestServer server({timeservice::testing::demoUser()}, TestServer::Hooks::off);
    EXPECT_EQ(server.send("POST", u"test/faults"_s, R"({"status":503})").status, 404);
    EXPECT_EQ(server.send("GET", u"test/requests"_s).status, 404);
    EXPECT_EQ(server.send("GET", u"api/me"_s).status, 401);
}
