/*
 * Tests os::URLSession against the scripted loopback server. Cases cover statuses and bodies, what
 * goes out on the wire, resends on a kept connection the server closes, and header lookup on
 * responses. Others cover failures mapped to URLError codes, cancellation through a stop token,
 * requests refused before sending, data URLs and the shared session. Each test sets the server
 * script, loads through the fixture, and checks the recorded requests or the result.
 */
#include "sessionfixture.h"

#include <thread>

using namespace Qt::Literals::StringLiterals;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;
using Code = os::URLError::Code;
using Ending = ScriptedReply::Ending;

namespace {

class URLSessionTest : public SessionFixture {};

} // namespace

TEST_F(URLSessionTest, EveryHTTPStatusIsAnAnswerWithItsBody) {
    struct Case {
        int status;
        wxtest::HeaderList headers;
        QByteArray body;
    };
    const QList<Case> cases = {
        {200, {}, R"({"ok":true})"},
        {204, {}, ""},
        {400, {}, "bad"},
        {401, {{"WWW-Authenticate", "Bearer"}}, "who are you"},
        {403, {}, "no"},
        {404, {}, ""},
        {407, {}, "proxy"},
        {409, {}, "conflict"},
        {429, {{"Retry-After", "3"}}, "slow down"},
        {500, {}, "boom"},
        {501, {}, ""},
        {503, {}, "later"},
        {599, {}, "odd"},
    };
    for (const Case& c : cases) {
        // Aggregate order is status, headers, body; the lambda reads the current case by reference
        // when the request arrives.
        server.setScript([&](const RecordedRequest&) { return ScriptedReply{c.status, c.headers, c.body}; });
        const auto result = load(request(u"/api/x"_s));
        EXPECT_EQ(http(result).statusCode(), c.status);
        EXPECT_EQ(result.data, c.body) << c.status;
        // The response URL must be the one requested, path included.
        EXPECT_EQ(http(result).url(), server.url(u"/api/x"_s));
    }
}

TEST_F(URLSessionTest, SendsMethodHeaderFieldsInOrderAndBody) {
    auto r = request(u"/api/items?x=1"_s, u"PATCH"_s);
    r.setValue(u"application/json"_s, u"Accept"_s);
    r.setValue(u"id-1"_s, u"X-Request-ID"_s);
    r.setValue(u"text/plain"_s, u"accept"_s); // replaces Accept where it stands
    r.setValue(u"application/json"_s, u"Content-Type"_s);
    r.httpBody = R"({"a":1})";
    load(r);

    const RecordedRequest& sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "PATCH");
    EXPECT_EQ(sent.target, "/api/items?x=1");
    EXPECT_EQ(sent.body, R"({"a":1})");
    QList<QByteArray> ours;
    // The session may add fields of its own, so only the three set here are kept, in the order
    // they were received.
    for (const QByteArray& name : sent.headerNames())
        if (name == "accept" || name == "X-Request-ID" || name == "Content-Type")
            ours.push_back(name);
    EXPECT_EQ(ours, (QList<QByteArray>{"accept", "X-Request-ID", "Content-Type"}));
    // The lookup ignores case and finds the value from the last setValue.
    EXPECT_EQ(sent.header("Accept"), "text/plain");
}

TEST_F(URLSessionTest, ARequestWithoutBodyHasNoContentType) {
    struct Case {
        QString method;
        std::optional<QByteArray> contentLength;
    };
    // Methods that carry content announce an empty one.
    const QList<Case> cases = {{u"GET"_s, std::nullopt}, {u"DELETE"_s, std::nullopt},
                               {u"POST"_s, "0"},         {u"PUT"_s, "0"}};
    for (const Case& c : cases) {
        // Requests pile up on the one server, so back() is the request made in this case.
        load(request(u"/api/logout"_s, c.method));
        const RecordedRequest& sent = server.requests().back();
        EXPECT_EQ(sent.method, c.method.toLatin1());
        EXPECT_EQ(sent.header("Content-Type"), std::nullopt) << c.method.toStdString();
        EXPECT_EQ(sent.header("Content-Length"), c.contentLength) << c.method.toStdString();
    }
}

// A kept connection that the server closes as the next request arrives: a GET goes again
// on a fresh connection, a POST (which the server may have acted on) is lost.
TEST_F(URLSessionTest, AKeptConnectionClosedUnderARequestResendsOnlyWhatIsIdempotent) {
    struct Case {
        QString method;
        std::optional<Code> failure;
        int sent; // requests that reached the server after the first
    };
    const QList<Case> cases = {{u"GET"_s, std::nullopt, 2}, {u"POST"_s, Code::networkConnectionLost, 1}};
    for (const Case& c : cases) {
        // seen is fresh in each case, so only the first /next of each case is answered with a
        // close.
        int seen = 0;
        server.setScript([&](const RecordedRequest& sent) {
            if (sent.target == "/next" && seen++ == 0)
                return ScriptedReply::endingWith(Ending::closeBeforeAnswer);
            return ScriptedReply{200, {}, sent.target};
        });
        // The first load leaves a kept connection for the next request to reuse.
        EXPECT_EQ(load(request(u"/first"_s)).data, "/first");
        const qsizetype before = server.requests().size();
        if (c.failure)
            EXPECT_EQ(failureOf(session.data(request(u"/next"_s, c.method))), *c.failure);
        else
            EXPECT_EQ(load(request(u"/next"_s, c.method)).data, "/next");
        // For GET, the closed attempt plus its resend reach the server, 2 in all; for POST, only
        // the lost attempt, 1.
        EXPECT_EQ(server.requests().size() - before, c.sent) << c.method.toStdString();
    }
}

TEST_F(URLSessionTest, ResponseHeaderFieldsAreFoundWithoutRegardToCase) {
    server.setScript([](const RecordedRequest&) {
        // The two fields differing only in case come back joined with a comma and a space.
        return ScriptedReply{200, {{"X-Trace", "a"}, {"x-trace", "b"}, {"Retry-After", "7"}}, "{}"};
    });
    const auto result = load(request(u"/"_s));
    EXPECT_EQ(http(result).value(u"retry-after"), u"7"_s);
    EXPECT_EQ(http(result).value(u"X-TRACE"), u"a, b"_s);
    EXPECT_EQ(http(result).value(u"X-Missing"), std::nullopt);
}

TEST_F(URLSessionTest, ABrokenExchangeFailsWithItsURLError) {
    struct Case {
        const char* name;
        Ending ending;
        Code code;
    };
    const QList<Case> cases = {
        {"closed before answering", Ending::closeBeforeAnswer, Code::networkConnectionLost},
        {"closed in the middle of the body", Ending::closeMidBody, Code::networkConnectionLost},
    };
    for (const Case& c : cases) {
        server.setScript([&](const RecordedRequest&) {
            // With closeMidBody, 500 of the 1000 announced bytes arrive before the close.
            return ScriptedReply{200, {}, QByteArray(1000, 'x'), c.ending};
        });
        EXPECT_EQ(failureOf(session.data(request(u"/"_s))), c.code) << c.name;
    }
}

TEST_F(URLSessionTest, ARefusedConnectionCannotConnectToHost) {
    os::URLRequest r;
    // The port had a listener a moment ago and has none now, so the connection is refused.
    r.url = QUrl(u"http://127.0.0.1:%1/api/me"_s.arg(wxtest::closedLoopbackPort()));
    EXPECT_EQ(failureOf(session.data(r)), Code::cannotConnectToHost);
}

TEST_F(URLSessionTest, ASilentServerTimesOutAfterTheRequestsTimeoutInterval) {
    server.setScript([](const RecordedRequest&) { return ScriptedReply::endingWith(Ending::silent); });
    auto r = request(u"/"_s);
    // In seconds: the load fails after 0.2 s of silence.
    r.timeoutInterval = 0.2;
    EXPECT_EQ(failureOf(session.data(r)), Code::timedOut);
}

TEST_F(URLSessionTest, AStopAbortsTheLoadAsCancelledNotAsATimeOut) {
    server.setScript([](const RecordedRequest&) { return ScriptedReply::endingWith(Ending::silent); });
    std::stop_source source;
    auto loading = session.data(request(u"/"_s), source.get_token());
    // Waits until the server records the request, so the stop lands mid-exchange rather than
    // before sending.
    ASSERT_TRUE(wxtest::waitUntil([&] { return server.requests().size() == 1; }));
    // The stop is requested from another thread, which is joined before the result is awaited.
    std::thread([&] { source.request_stop(); }).join();
    EXPECT_EQ(failureOf(std::move(loading)), Code::cancelled);
}

TEST_F(URLSessionTest, AnAlreadyStoppedTokenSendsNothing) {
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(failureOf(session.data(request(u"/"_s), source.get_token())), Code::cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(URLSessionTest, RequestsThatCannotBeSentFailWithoutReachingTheServer) {
    struct Case {
        const char* name;
        QUrl url;
        os::HTTPHeaderFields::Field field;
        Code code;
    };
    const QUrl good = server.url(u"/"_s);
    const os::HTTPHeaderFields::Field note{u"X-Note"_s, u"v"_s};
    const QList<Case> cases = {
        {"no URL", QUrl(), note, Code::badURL},
        {"no scheme", QUrl(u"/api/me"_s), note, Code::badURL},
        {"a line break in a field value", good, {u"X-Note"_s, u"v\r\nX-Injected: 1"_s}, Code::badURL},
        {"a NUL in a field value", good, {u"X-Note"_s, u"v\0w"_s}, Code::badURL},
        {"a colon in a field name", good, {u"X-Injected: 1\r\nX-Note"_s, u"v"_s}, Code::badURL},
        {"a space in a field name", good, {u"X Note"_s, u"v"_s}, Code::badURL},
        {"an empty field name", good, {u""_s, u"v"_s}, Code::badURL},
        {"an unsupported scheme", QUrl(u"gopher://127.0.0.1/x"_s), note, Code::unsupportedURL},
    };
    for (const Case& c : cases) {
        os::URLRequest r;
        r.url = c.url;
        // setValue takes the value first, then the name.
        r.setValue(c.field.value, c.field.name);
        EXPECT_EQ(failureOf(session.data(r)), c.code) << c.name;
    }
    // Checked once after all cases: none of them may have reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(URLSessionTest, AnAnswerThatIsNotHTTPIsAPlainURLResponse) {
    os::URLRequest r;
    // %7B%7D is the percent-encoded form of {}.
    r.url = QUrl(u"data:application/json,%7B%7D"_s);
    const auto result = load(r);
    EXPECT_EQ(result.data, "{}");
    ASSERT_NE(result.response, nullptr);
    EXPECT_EQ(dynamic_cast<const os::HTTPURLResponse*>(result.response.get()), nullptr);
}

TEST(URLSessionShared, LoadsThroughTheSharedCookieStorage) {
    // Each call to shared() returns the same instance.
    EXPECT_EQ(&os::URLSession::shared(), &os::URLSession::shared());
    EXPECT_EQ(&os::URLSession::shared().httpCookieStorage(), &os::HTTPCookieStorage::shared());
}
