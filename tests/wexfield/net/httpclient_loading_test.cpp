/*
 * Runs the HTTP client over the real URL-session transport against a loopback server, so status
 * handling, request building, cookies, retries, time-outs, dropped connections and cancellation
 * are seen on an actual connection. The fixture owns the cookie storage, the session built on it
 * and the server, and builds a fresh client for each call with the base URL at the server's /v1/
 * path and no credentials provider. Waits go to a recording sleeper unless a test passes another,
 * so retries finish at once while their waits can still be checked.
 */
#include "clientfixture.h"
#include "loopbackserver.h"

#include "wexfield/core/cancellation.h"
#include "wexfield/net/urlsessiontransport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace nettest;
using wx::HTTPMethod;
using wx::WXError;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;
using Ending = ScriptedReply::Ending;

namespace {

// The real transport with a shorter time-out, so that a silent server is given up on
// within the test.
class ShortTimeoutTransport : public wx::Transport {
public:
    // Wraps the real transport and only lowers each request's time-out before passing it on.
    ShortTimeoutTransport(os::URLSession& session, double seconds) : inner_(session), seconds_(seconds) {}
    QCoro::Task<Result> perform(os::URLRequest request, std::stop_token token) override {
        request.timeoutInterval = seconds_;
        return inner_.perform(std::move(request), std::move(token));
    }

private:
    wx::URLSessionTransport inner_;
    double seconds_;
};

class HTTPClientLoadingTest : public ::testing::Test {
protected:
    // Declared before the session, so it exists when the session is built on it and still outlives
    // it.
    os::HTTPCookieStorage cookies;
    os::URLSession session{cookies};
    wxtest::LoopbackServer server;
    std::shared_ptr<QList<double>> waits = std::make_shared<QList<double>>();

    // A new client per call, so retry state and waits start fresh for each case; the waits list
    // itself is shared across calls.
    std::shared_ptr<wx::HTTPClient> client(std::shared_ptr<wx::Transport> transport = nullptr,
                                           wx::HTTPClient::Sleeper sleeper = nullptr) {
        if (!transport)
            transport = std::make_shared<wx::URLSessionTransport>(session);
        return std::make_shared<wx::HTTPClient>(identity(server.url(u"/v1/"_s)), std::move(transport), nullptr,
                                                wx::RetryPolicy::default_(),
                                                sleeper ? std::move(sleeper) : recordingSleeper(waits));
    }
    void answerAlways(ScriptedReply reply) {
        server.setScript([reply](const RecordedRequest&) { return reply; });
    }
    // Gives the WXError the call ends with, or nothing if it succeeds.
    template <class R> std::optional<WXError> failureOf(std::shared_ptr<wx::HTTPClient> c, R request) {
        return wxErrorOf([&] { wxtest::run(c->sendRaw(std::move(request))); });
    }
};

} // namespace

TEST_F(HTTPClientLoadingTest, AnswersReachTheCallerAsValuesOrErrors) {
    // The body uses hours_worked, and the decoder turns it back into hoursWorked.
    answerAlways({200, {{"Content-Type", "application/json"}}, R"({"name":"Docs","hours_worked":7.5})"});
    EXPECT_EQ(wxtest::run(client()->send(Probe<Entry>{})), (Entry{u"Docs"_s, 7.5}));

    struct Case {
        int status;
        wxtest::HeaderList headers;
        QByteArray body;
        HTTPMethod method;
        WXError error;
    };
    // An empty body is reported as absent rather than empty. A 503 on a GET ends as
    // retriesExhausted, while the other statuses come back as http errors carrying the body.
    const QList<Case> cases = {
        {404, {}, "", HTTPMethod::get, WXError::http(404, std::nullopt)},
        {404, {}, R"({"error":"no such thing"})", HTTPMethod::get, WXError::http(404, QByteArray(R"({"error":"no such thing"})"))},
        {401, {{"WWW-Authenticate", "Bearer"}}, "sign in", HTTPMethod::get, WXError::http(401, QByteArray("sign in"))},
        {400, {}, "bad", HTTPMethod::post, WXError::http(400, QByteArray("bad"))},
        {500, {}, "boom", HTTPMethod::post, WXError::http(500, QByteArray("boom"))},
        {503, {}, "busy", HTTPMethod::get, WXError::retriesExhausted(503)},
    };
    for (const Case& c : cases) {
        answerAlways({c.status, c.headers, c.body});
        Probe request;
        request.method_ = c.method;
        request.requiresAuth_ = false;
        EXPECT_EQ(failureOf(client(), request), c.error) << c.status;
    }
    // A 204 with no body decodes as an EmptyResponse without error.
    answerAlways({204, {}, {}});
    EXPECT_NO_THROW(wxtest::run(client()->send(Probe<wx::EmptyResponse>{})));
}

TEST_F(HTTPClientLoadingTest, TheRequestReachesTheServerAsBuilt) {
    Probe request;
    request.path_ = u"api/attendance/clock-in"_s;
    request.method_ = HTTPMethod::post;
    request.query_ = {{u"at"_s, u"now"_s}};
    request.headers_ = {{u"X-Client"_s, u"test"_s}};
    request.idempotencyKey_ = u"key-1"_s;
    request.body_ = Entry{u"Task"_s, 1};
    wxtest::run(client()->sendRaw(request));

    const RecordedRequest& sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    // The request path is appended to the base URL's /v1/ and the query follows it.
    EXPECT_EQ(sent.target, "/v1/api/attendance/clock-in?at=now");
    // The body's key is converted and the whole-number 1 is written as 1.0.
    EXPECT_EQ(sent.body, R"({"name":"Task","hours_worked":1.0})");
    // Headers the transport adds itself are dropped, so only the order of the client's own headers
    // is compared.
    QList<QByteArray> ours = sent.headerNames();
    const QList<QByteArray> order = {"Accept", "X-Request-ID", "X-Client", "Idempotency-Key", "Content-Type"};
    ours.removeIf([&](const QByteArray& name) { return !order.contains(name); });
    EXPECT_EQ(ours, order);
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Idempotency-Key"), "key-1");
    // With no credentials provider no Authorization header is sent, even though the request asks
    // for auth.
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
}

TEST_F(HTTPClientLoadingTest, CookiesSetByTheServerGoBackUntilDeleted) {
    // Only the login answer sets a cookie; every other call gets an empty JSON object.
    server.setScript([](const RecordedRequest& r) {
        if (r.target.endsWith("/api/login"))
            return ScriptedReply{200, {{"Set-Cookie", "session=s3cr3t; Path=/; HttpOnly"}}, "{}"};
        return ScriptedReply{200, {}, "{}"};
    });
    const auto c = client();
    Probe login;
    login.path_ = u"api/login"_s;
    login.method_ = HTTPMethod::post;
    wxtest::run(c->sendRaw(login));
    wxtest::run(c->sendRaw(Probe{}));
    EXPECT_EQ(server.requests().at(0).header("Cookie"), std::nullopt);
    EXPECT_EQ(server.requests().at(1).header("Cookie"), "session=s3cr3t");

    // The session reads this same storage, so deleting here stops the cookie from being sent.
    for (const os::HTTPCookie& cookie : cookies.cookies())
        cookies.deleteCookie(cookie);
    wxtest::run(c->sendRaw(Probe{}));
    EXPECT_EQ(server.requests().at(2).header("Cookie"), std::nullopt);
}

TEST_F(HTTPClientLoadingTest, RetryAfterFromTheServerSetsTheWait) {
    // The server asks for 120 seconds but each recorded wait is 30, so the requested wait is
    // capped; three retries make four requests in all.
    answerAlways({429, {{"Retry-After", "120"}}, "slow down"});
    EXPECT_EQ(failureOf(client(), Probe{}), WXError::retriesExhausted(429));
    EXPECT_EQ(*waits, (QList<double>{30, 30, 30}));
    EXPECT_EQ(server.requests().size(), 4);

    // With the default sleeper a zero wait retries at once.
    int count = 0;
    // The first answer asks for a zero wait and the second succeeds, so two requests prove the
    // real sleeper did not block.
    server.setScript([&](const RecordedRequest&) {
        return ++count == 1 ? ScriptedReply{503, {{"Retry-After", "0"}}, {}} : ScriptedReply{200, {}, "done"};
    });
    EXPECT_EQ(wxtest::run(client(nullptr, wx::HTTPClient::defaultSleeper)->sendRaw(Probe{})), "done");
    EXPECT_EQ(count, 2);
}

// The port is closed, so the connection fails at once; no waits are recorded, so offline is not
// retried.
TEST_F(HTTPClientLoadingTest, NoConnectionIsOfflineAndNotRetried) {
    auto c = std::make_shared<wx::HTTPClient>(
        identity(QUrl(u"http://127.0.0.1:%1/"_s.arg(wxtest::closedLoopbackPort()))),
        std::make_shared<wx::URLSessionTransport>(session), nullptr, wx::RetryPolicy::default_(),
        recordingSleeper(waits));
    EXPECT_EQ(failureOf(c, Probe{}), WXError::offline());
    EXPECT_TRUE(waits->isEmpty());
}

TEST_F(HTTPClientLoadingTest, AServerThatNeverAnswersTimesOutAsOffline) {
    // The server reads the request and never answers; the 0.2 s time-out turns this into offline,
    // and the single request shows it is not retried.
    answerAlways(ScriptedReply::endingWith(Ending::silent));
    EXPECT_EQ(failureOf(client(std::make_shared<ShortTimeoutTransport>(session, 0.2)), Probe{}), WXError::offline());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HTTPClientLoadingTest, AServerThatClosesTheConnectionIsOffline) {
    // Closing either before the answer or partway through the body counts as offline, not as a
    // decoding failure.
    for (Ending ending : {Ending::closeMidBody, Ending::closeBeforeAnswer}) {
        ScriptedReply reply{200, {}, R"({"name":"cut short","hours_worked":1})"};
        reply.ending = ending;
        answerAlways(reply);
        EXPECT_EQ(failureOf(client(), Probe<Entry>{}), WXError::offline()) << int(ending);
    }
}

TEST_F(HTTPClientLoadingTest, AStopWhileWaitingForTheServerIsCancelled) {
    answerAlways(ScriptedReply::endingWith(Ending::silent));
    std::stop_source source;
    auto call = client()->sendRaw(Probe{}, source.get_token());
    // The stop is requested only once the server has the request, so it lands while the call waits
    // for an answer.
    ASSERT_TRUE(wxtest::waitUntil([&] { return server.requests().size() == 1; }));
    source.request_stop();
    EXPECT_EQ(wxErrorOf([&] { wxtest::run(std::move(call)); }), WXError::cancelled());
}

TEST_F(HTTPClientLoadingTest, AnAnswerThatIsNotHTTPIsATransportFailure) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"api"_s));
    QFile file(folder.filePath(u"api/me"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    // The base URL points at a local folder holding api/me, so the transport gets an answer that
    // is not HTTP.
    auto c = std::make_shared<wx::HTTPClient>(identity(QUrl::fromLocalFile(folder.path() + u'/')),
                                              std::make_shared<wx::URLSessionTransport>(session), nullptr,
                                              wx::RetryPolicy::default_());
    EXPECT_EQ(failureOf(c, Probe{}), WXError::transport(u"Non-HTTP response"_s));
}
