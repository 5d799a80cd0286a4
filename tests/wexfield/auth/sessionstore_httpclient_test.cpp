/*
 * Runs the HTTP client against a local server, with a SessionStore as its source of credentials.
 * It checks that a 401 leads to one refresh and a resend, that concurrent 401s share one refresh,
 * and that a failed refresh ends the request unauthorized and expires the session. It also checks
 * that without a session no bearer is sent. The refresh handler waits on a Gate, so a test can see
 * that it started before letting it finish. start() launches each request and records its outcome
 * in a shared Call that the test polls.
 */
#include "loopbackserver.h"
#include "gate.h"
#include "sessionevents.h"

#include "wexfield/auth/keychainstore.h"
#include "wexfield/auth/sessionstore.h"

#include "wexfield/core/wxerror.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/net/urlsessiontransport.h"
#include "wexfield/net/wxrequest.h"
#include "wxtest/async.h"
#include "wxtest/secretservice.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using wx::Session;
using wx::SessionEvent;
using wx::SessionStore;
using wx::WXError;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;

namespace {

// Response body type, which reads only the id field.
struct Me {
    QString id;
    static constexpr auto fields() { return std::tuple{wx::field("id", &Me::id)}; }
};

// Needs authentication, as every request does by default.
struct MeRequest : wx::WXRequestDefaults {
    using Response = Me;
    QString path() const { return u"api/me"_s; }
    wx::HTTPMethod method() const { return wx::HTTPMethod::get; }
};

Session session() {
    return {{u"u1"_s, u"ada@example.com"_s, u"Ada"_s}, {{u"o1"_s, u"Acme"_s, u"acme"_s, {}}}, u"o1"_s,
            u"bearer-1"_s, u"refresh-1"_s, std::nullopt};
}

struct Call {
    bool done = false;
    std::optional<Me> answer;
    std::exception_ptr error;
};

// Takes shared pointers by value so that the client and the call stay alive in the coroutine frame
// while it is suspended. Any exception is kept for the test to inspect.
QCoro::Task<void> fetch(std::shared_ptr<wx::HTTPClient> client, std::shared_ptr<Call> call) {
    try {
        call->answer = co_await client->send(MeRequest{});
    } catch (...) {
        call->error = std::current_exception();
    }
    call->done = true;
}

} // namespace

// A service that accepts only the refreshed token: every request it has not seen
// refreshed yet gets one 401.
class SessionStoreAsCredentialsTest : public wxtest::SecretServiceTest {
protected:
    std::shared_ptr<wx::KeychainStore> keychain = std::make_shared<wx::KeychainStore>(u"dev.wexfield.tests"_s, std::nullopt);
    authtest::Gate gate;
    int handlerCalls = 0;
    bool refreshFails = false;
    // The handler counts its calls before waiting, so a test can tell that the refresh started
    // while holding it at the gate. On success only the bearer changes.
    std::shared_ptr<SessionStore> store = SessionStore::create(keychain, [this](Session current) -> QCoro::Task<Session> {
        ++handlerCalls;
        co_await qCoro(&gate, &authtest::Gate::opened);
        if (refreshFails)
            throw std::runtime_error("refresh token revoked");
        current.bearerToken = u"bearer-2"_s;
        co_return current;
    });
    // Only bearer-2 is accepted; any other header, or none, gets a 401.
    wxtest::LoopbackServer server{[](const RecordedRequest& request) {
        if (request.header("Authorization") == "Bearer bearer-2")
            return ScriptedReply{200, {{"Content-Type", "application/json"}}, R"({"id":"u1"})"};
        return ScriptedReply{401, {}, R"({"error":"expired"})"};
    }};
    // Members are initialised in declaration order, so cookies, urlSession, store and server all
    // exist before client is built from them.
    os::HTTPCookieStorage cookies;
    os::URLSession urlSession{cookies};
    std::shared_ptr<wx::HTTPClient> client = std::make_shared<wx::HTTPClient>(
        wx::AppIdentity{u"time"_s, u"dev.wexfield.tests"_s, u"Tests"_s, server.url(u"/"_s), u"dev.wexfield.suite"_s,
                        std::nullopt},
        std::make_shared<wx::URLSessionTransport>(urlSession), store, wx::RetryPolicy::default_());

    QList<QByteArray> authorizationsSent() const {
        QList<QByteArray> sent;
        for (const RecordedRequest& request : server.requests())
            sent.append(request.header("Authorization").value_or("(none)"));
        return sent;
    }

    std::shared_ptr<Call> start() {
        auto call = std::make_shared<Call>();
        // The task is not awaited; the test follows the request through call.
        fetch(client, call);
        return call;
    }
};

TEST_F(SessionStoreAsCredentialsTest, A401IsAnsweredByOneRefreshAndTheRequestSentAgain) {
    store->signIn(session());
    const auto call = start();
    // By now the request has had its 401 and the refresh is held at the gate.
    ASSERT_TRUE(wxtest::waitUntil([&] { return handlerCalls == 1; }));
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return call->done; }));
    ASSERT_FALSE(call->error);
    EXPECT_EQ(call->answer->id, u"u1"_s);
    // Exactly two sends: the first with the old bearer, and the resend with the refreshed one.
    EXPECT_EQ(authorizationsSent(), (QList<QByteArray>{"Bearer bearer-1", "Bearer bearer-2"}));
    // The refreshed session is the one a restart finds.
    EXPECT_EQ(SessionStore::create(keychain)->bootstrap()->bearerToken, u"bearer-2"_s);
}

TEST_F(SessionStoreAsCredentialsTest, RequestsThatMeetA401TogetherShareOneRefresh) {
    store->signIn(session());
    const QList<std::shared_ptr<Call>> calls{start(), start(), start()};
    // Every request has had its 401 before the refresh may end.
    ASSERT_TRUE(wxtest::waitUntil([&] { return server.requests().size() == 3; }));
    ASSERT_TRUE(wxtest::waitUntil([&] { return handlerCalls == 1; }));
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return std::ranges::all_of(calls, [](auto& c) { return c->done; }); }));
    // Still one handler run after all three requests finished, and each was resent with bearer-2.
    EXPECT_EQ(handlerCalls, 1);
    for (const auto& call : calls)
        EXPECT_FALSE(call->error);
    EXPECT_EQ(authorizationsSent().count("Bearer bearer-2"), 3);
}

TEST_F(SessionStoreAsCredentialsTest, AFailedRefreshEndsTheRequestUnauthorizedAndExpiresTheSession) {
    store->signIn(session());
    auto events = store->events();
    refreshFails = true;
    const auto call = start();
    ASSERT_TRUE(wxtest::waitUntil([&] { return handlerCalls == 1; }));
    gate.open();
    ASSERT_TRUE(wxtest::waitUntil([&] { return call->done; }));
    try {
        std::rethrow_exception(call->error);
    } catch (const WXError& error) {
        EXPECT_EQ(error, WXError::unauthorized());
    } catch (...) {
        ADD_FAILURE() << "not a WXError";
    }
    // There is no resend after the failed refresh.
    EXPECT_EQ(authorizationsSent(), QList<QByteArray>{"Bearer bearer-1"});
    store->signOut();
    // The first event on the stream is expired, so the failed refresh announced it before
    // signOut's event.
    EXPECT_EQ(authtest::nextEvent(events), SessionEvent::expired());
}

TEST_F(SessionStoreAsCredentialsTest, WithoutASessionNoBearerIsSentAndTheRequestIsUnauthorized) {
    const auto call = start();
    ASSERT_TRUE(wxtest::waitUntil([&] { return call->done; }));
    // With no session there is nothing to refresh, so the 401 never reaches the handler.
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_EQ(authorizationsSent(), QList<QByteArray>{"(none)"});
    EXPECT_THROW(std::rethrow_exception(call->error), WXError);
}

