// Requests that must not reach the server twice: when a connection closes before the
// answer, the server may already have acted on the request, so it is not sent again.
#include "sessionfixture.h"

using namespace Qt::Literals::StringLiterals;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;

using AtMostOnce = SessionFixture;

// Every case gets a connection that closes before the answer. Each must fail with
// networkConnectionLost after exactly one request reaches the server, including the PUT and DELETE
// that carry an idempotency key.
TEST_F(AtMostOnce, ARequestThatIsNotIdempotentIsNotSentAgainWhenItsAnswerIsLost) {
    struct Case {
        const char* name;
        QString method;
        std::optional<QString> idempotencyKey;
        std::optional<QByteArray> body;
    };
    const QList<Case> cases = {
        {"a POST with a body", u"POST"_s, std::nullopt, R"({"project_id":1})"},
        {"a POST without a body", u"POST"_s, std::nullopt, std::nullopt},
        {"a POST larger than one read", u"POST"_s, std::nullopt, QByteArray(200'000, 'x')},
        {"a PATCH", u"PATCH"_s, std::nullopt, R"({"a":1})"},
        {"another verb", u"LOCK"_s, std::nullopt, std::nullopt},
        {"a PUT with an idempotency key", u"PUT"_s, u"K-1"_s, R"({"a":1})"},
        {"a DELETE with an idempotency key", u"DELETE"_s, u"K-2"_s, std::nullopt},
    };
    // This script closes every connection before any answer.
    server.setScript([](const RecordedRequest&) {
        return ScriptedReply::endingWith(ScriptedReply::Ending::closeBeforeAnswer);
    });
    for (const Case& c : cases) {
        auto r = request(u"/api/attendance/clock-in"_s, c.method);
        if (c.idempotencyKey)
            r.setValue(*c.idempotencyKey, u"Idempotency-Key"_s);
        r.httpBody = c.body;
        // The count is taken per case because the server's request list grows across cases.
        const qsizetype before = server.requests().size();
        EXPECT_EQ(failureOf(session.data(r)), os::URLError::Code::networkConnectionLost) << c.name;
        ASSERT_EQ(server.requests().size(), before + 1) << c.name;
        // A case without a body expects an empty recorded body; the others expect their whole
        // body, the 200000-byte one included.
        EXPECT_EQ(server.requests().back().body, c.body.value_or(QByteArray())) << c.name;
    }
}

// The 100000-byte body comes back echoed with the "echo:" prefix, and the server saw
// Content-Length 100000 and the Content-Type that was set.
TEST_F(AtMostOnce, ARequestSentOnceIsStillSentWholeAndAnswered) {
    server.setScript([](const RecordedRequest& r) {
        return ScriptedReply{201, {}, "echo:" + r.body};
    });
    auto r = request(u"/api/login"_s, u"POST"_s);
    r.setValue(u"application/json"_s, u"Content-Type"_s);
    r.httpBody = QByteArray(100'000, 'b');
    const auto result = load(r);
    EXPECT_EQ(http(result).statusCode(), 201);
    EXPECT_EQ(result.data, "echo:" + *r.httpBody);
    const RecordedRequest& sent = server.requests().back();
    EXPECT_EQ(sent.header("Content-Length"), "100000");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // The connection stays usable for the next one.
    EXPECT_EQ(http(load(request(u"/api/me"_s))).statusCode(), 201);
}

// The 307 on /api/login points to the same server; for a POST, the caller gets the 307 itself and
// the server records only one request.
TEST_F(AtMostOnce, ARedirectOfAPostIsTheAnswerNotASecondRequest) {
    server.setScript([&](const RecordedRequest& r) {
        if (r.target == "/api/login")
            return ScriptedReply{307, {{"Location", server.url(u"/elsewhere"_s).toEncoded()}}, ""};
        return ScriptedReply{200, {}, "{}"};
    });
    auto r = request(u"/api/login"_s, u"POST"_s);
    r.httpBody = R"({"email":"a@b"})";
    EXPECT_EQ(http(load(r)).statusCode(), 307);
    EXPECT_EQ(server.requests().size(), 1);
}
