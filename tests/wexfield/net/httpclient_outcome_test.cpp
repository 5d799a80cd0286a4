/*
 * Checks how the HTTP client turns scripted transport answers into the result of a call: a body, a
 * WXError, or a foreign exception passed through unchanged. Each test builds a ScriptedClient and
 * reads back what it recorded: the requests and stop tokens the transport received, the provider's
 * bearer and refresh counts, and the waits the client asked for between tries. The outcome table
 * pins the result, send count and refresh count for each status, method and provider. The other
 * tests cover back-off, Retry-After, request identity across retries, decoding, cancellation and
 * the client's lifetime.
 */
#include "clientfixture.h"

#include "wexfield/core/cancellation.h"

#include <QElapsedTimer>

#include <variant>

using namespace nettest;
using namespace std::chrono_literals;
using wx::HTTPMethod;
using wx::WXError;
using Answer = ScriptedAnswer;

// GCC 12 warns about members left to their defaults in designated initializers, which
// is what the outcome table is written with.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

Answer status(std::int64_t code, QByteArray body = {}, os::HTTPHeaderFields headers = {}) {
    return Answer{code, std::move(body), std::move(headers), nullptr};
}

enum class Provider { none, refreshing, failing };

// none gives the client no provider, so a 401 has nothing to refresh with; failing passes true,
// which the table's rows expect to make the one refresh fail, ending in unauthorized after a
// single send.
std::shared_ptr<CountingProvider> provider(Provider kind) {
    if (kind == Provider::none)
        return nullptr;
    return std::make_shared<CountingProvider>(kind == Provider::failing);
}

// Only maxAttempts differs from the default policy, so back-off and the retryable statuses stay as
// they are.
wx::RetryPolicy attempts(std::int64_t maxAttempts) {
    wx::RetryPolicy policy = wx::RetryPolicy::default_();
    policy.maxAttempts = maxAttempts;
    return policy;
}

// Requests stop on source when it is asked to wait.
wx::HTTPClient::Sleeper stoppingSleeper(std::shared_ptr<std::stop_source> source) {
    return [source](double, std::stop_token) -> QCoro::Task<void> {
        // The stop is requested synchronously when the client calls the sleeper, so it is already
        // in place once the returned task, which waits for nothing, completes.
        source->request_stop();
        // A capture-free coroutine takes the source as a parameter, so its frame owns a copy and
        // does not depend on the sleeper lambda staying alive.
        return [](std::shared_ptr<std::stop_source>) -> QCoro::Task<void> { co_return; }(source);
    };
}

} // namespace

TEST(HTTPClientOutcome, EveryAnswerEndsTheCallAsTheTableSays) {
    using Outcome = std::variant<QByteArray, WXError>;
    // One row: the scripted answers, the client's setup and how the call must end. The defaults
    // describe an authenticated GET with no provider and up to four attempts that ends with an
    // empty body after one send and no refresh, so a row names only what differs.
    struct Case {
        const char* name;
        QList<Answer> script;
        Provider credentials = Provider::none;
        bool requiresAuth = true;
        HTTPMethod method = HTTPMethod::get;
        std::optional<QString> idempotencyKey = std::nullopt;
        std::int64_t maxAttempts = 4;
        Outcome outcome = QByteArray();
        int tries = 1;
        int refreshes = 0;
    };
    // Worked rows: with a refreshing provider, 401 then 200 sends twice and refreshes once. A
    // second 401 after that refresh is not refreshed again. With four attempts, {401, 503} sends
    // five times, because the try answered by 401 does not use up an attempt. maxAttempts 0 still
    // sends once. A POST 500 is returned unretried unless it has an idempotency key, and PATCH 503
    // is not retried while PUT 503 is. A single 503 for ever serves all four tries.
    const QList<Case> cases = {
        {.name = "transport error", .script = {Answer::throwing(std::make_exception_ptr(WXError::offline()))},
         .outcome = WXError::offline()},
        {.name = "200", .script = {status(200, "abc")}, .outcome = QByteArray("abc")},
        {.name = "299", .script = {status(299, "z")}, .outcome = QByteArray("z")},
        {.name = "401, refresh, 200", .script = {status(401), status(200, "ok")}, .credentials = Provider::refreshing,
         .outcome = QByteArray("ok"), .tries = 2, .refreshes = 1},
        {.name = "401 without provider", .script = {status(401, "no")}, .outcome = WXError::unauthorized()},
        {.name = "401, refresh fails", .script = {status(401)}, .credentials = Provider::failing,
         .outcome = WXError::unauthorized(), .refreshes = 1},
        {.name = "401 after a refresh", .script = {status(401)}, .credentials = Provider::refreshing,
         .outcome = WXError::unauthorized(), .tries = 2, .refreshes = 1},
        {.name = "401 without authentication", .script = {status(401, "who")}, .credentials = Provider::refreshing,
         .requiresAuth = false, .outcome = WXError::http(401, QByteArray("who"))},
        {.name = "401 without authentication, empty", .script = {status(401)}, .requiresAuth = false,
         .outcome = WXError::http(401, std::nullopt)},
        {.name = "503 then 200", .script = {status(503), status(200, "ok")}, .outcome = QByteArray("ok"), .tries = 2},
        {.name = "503 for ever", .script = {status(503, "busy")}, .outcome = WXError::retriesExhausted(503), .tries = 4},
        {.name = "every retryable status", .script = {status(429), status(500), status(502), status(504)},
         .outcome = WXError::retriesExhausted(504), .tries = 4},
        {.name = "500 for a POST", .script = {status(500, "boom")}, .method = HTTPMethod::post,
         .outcome = WXError::http(500, QByteArray("boom"))},
        {.name = "500 for a POST with a key", .script = {status(500), status(201, "made")}, .method = HTTPMethod::post,
         .idempotencyKey = u"k"_s, .outcome = QByteArray("made"), .tries = 2},
        {.name = "503 for a PATCH", .script = {status(503)}, .method = HTTPMethod::patch,
         .outcome = WXError::http(503, std::nullopt)},
        {.name = "503 for a PUT", .script = {status(503)}, .method = HTTPMethod::put,
         .outcome = WXError::retriesExhausted(503), .tries = 4},
        {.name = "404, empty", .script = {status(404)}, .outcome = WXError::http(404, std::nullopt)},
        {.name = "404 with a body", .script = {status(404, "gone")}, .outcome = WXError::http(404, QByteArray("gone"))},
        {.name = "501 is not retried", .script = {status(501)}, .outcome = WXError::http(501, std::nullopt)},
        {.name = "1xx", .script = {status(101)}, .outcome = WXError::http(101, std::nullopt)},
        {.name = "3xx", .script = {status(304)}, .outcome = WXError::http(304, std::nullopt)},
        {.name = "400", .script = {status(400, "bad")}, .outcome = WXError::http(400, QByteArray("bad"))},
        {.name = "one attempt", .script = {status(503)}, .maxAttempts = 1, .outcome = WXError::retriesExhausted(503)},
        {.name = "no attempts still tries once", .script = {status(503)}, .maxAttempts = 0,
         .outcome = WXError::retriesExhausted(503)},
        {.name = "refresh between retries", .script = {status(503), status(401), status(503), status(200, "ok")},
         .credentials = Provider::refreshing, .outcome = QByteArray("ok"), .tries = 4, .refreshes = 1},
        {.name = "the refreshed try is not counted", .script = {status(401), status(503)},
         .credentials = Provider::refreshing, .outcome = WXError::retriesExhausted(503), .tries = 5, .refreshes = 1},
    };
    for (const Case& c : cases) {
        ScriptedClient scripted(c.script, provider(c.credentials), attempts(c.maxAttempts));
        Probe request;
        request.method_ = c.method;
        request.requiresAuth_ = c.requiresAuth;
        request.idempotencyKey_ = c.idempotencyKey;
        // Starts as an empty body and is overwritten by the result or by a caught WXError; any
        // other exception escapes the loop and fails the test.
        Outcome outcome;
        try {
            outcome = scripted.sendRaw(request);
        } catch (const WXError& error) {
            outcome = error;
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(scripted.transport->sent.size(), c.tries) << c.name;
        // Refresh and bearer counts are checked only when the row has a provider; a request
        // without authentication must not ask it for a bearer, even when its 401 could have been
        // refreshed.
        if (scripted.provider) {
            EXPECT_EQ(scripted.provider->refreshCalls, c.refreshes) << c.name;
            if (!c.requiresAuth) {
                EXPECT_EQ(scripted.provider->bearerCalls, 0) << c.name;
            }
        }
    }
}

TEST(HTTPClientOutcome, ATransportErrorThatIsNoWXErrorPassesUnchanged) {
    // A transport failure that is not a WXError must reach the caller with its own type and
    // message rather than being converted.
    ScriptedClient scripted({Answer::throwing(std::make_exception_ptr(std::logic_error("disk on fire")))});
    try {
        scripted.sendRaw(Probe{});
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "disk on fire");
    }
}

TEST(HTTPClientRetry, BackOffWaitsAreDrawnFromADoublingRange) {
    // The default policy gives a lasting 503 four sends and so three waits, each drawn from zero
    // up to a cap that starts at 0.5 seconds and doubles: 0.5, 1, 2.
    ScriptedClient scripted({status(503)});
    EXPECT_THROW(scripted.sendRaw(Probe{}), WXError);
    ASSERT_EQ(scripted.waits->size(), 3);
    const double caps[] = {0.5, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(scripted.waits->at(i), 0) << i;
        EXPECT_LE(scripted.waits->at(i), caps[i]) << i;
    }
}

TEST(HTTPClientRetry, BackOffWaitsAreRandom) {
    // With this policy the test expects twenty waits, each within [0, 1]; a fixed back-off would
    // give one distinct value, so more than one shows the waits are random.
    wx::RetryPolicy policy{21, 1, 1, {503}};
    ScriptedClient scripted({status(503)}, nullptr, policy);
    EXPECT_THROW(scripted.sendRaw(Probe{}), WXError);
    ASSERT_EQ(scripted.waits->size(), 20);
    const QSet<double> distinct(scripted.waits->cbegin(), scripted.waits->cend());
    EXPECT_GT(distinct.size(), 1);
    for (double wait : *scripted.waits) {
        EXPECT_GE(wait, 0);
        EXPECT_LE(wait, 1);
    }
}

TEST(HTTPClientRetry, RetryAfterSetsTheWaitUpToTheCap) {
    struct Case {
        QString retryAfter;
        double wait;
    };
    // Retry-After sets the single wait: 120 is cut to the 30-second cap, surrounding spaces are
    // ignored so " 2.5 " gives 2.5, a negative value gives no wait, and inf is capped like 120.
    const QList<Case> cases = {{u"120"_s, 30}, {u"0"_s, 0}, {u" 2.5 "_s, 2.5}, {u"-1"_s, 0}, {u"inf"_s, 30}};
    for (const Case& c : cases) {
        ScriptedClient scripted({status(429, {}, {{u"Retry-After"_s, c.retryAfter}}), status(200)});
        scripted.sendRaw(Probe{});
        EXPECT_EQ(*scripted.waits, QList<double>{c.wait}) << c.retryAfter.toStdString();
    }
}

TEST(HTTPClientRetry, ARetrySendsTheSameRequestAndARefreshBuildsANewOne) {
    // Sequence 503, 401, 200: the retry after 503 resends the first build, keeping its request ID
    // and first bearer, while the refresh after 401 makes the client build again with a new
    // request ID and a second bearer lookup that returns the provider's second token.
    ScriptedClient scripted({status(503), status(401), status(200)}, std::make_shared<CountingProvider>());
    scripted.sendRaw(Probe{});
    const auto& sent = scripted.transport->sent;
    ASSERT_EQ(sent.size(), 3);
    const auto id = [&](int i) { return sent[i].value(wx::HTTPClient::requestIDHeader); };
    const auto bearer = [&](int i) { return sent[i].value(u"Authorization"); };
    EXPECT_EQ(id(0), id(1));
    EXPECT_EQ(bearer(1), u"Bearer token-1"_s);
    EXPECT_NE(id(2), id(1));
    EXPECT_EQ(bearer(2), u"Bearer token-2"_s);
    EXPECT_EQ(scripted.provider->bearerCalls, 2);
}

TEST(HTTPClientDecoding, TheAnswerIsDecodedAsTheResponseType) {
    // The extra key is ignored and hours_worked fills Entry's second member.
    ScriptedClient scripted({status(200, R"({"name":"Docs","hours_worked":2,"extra":true})")});
    EXPECT_EQ(wxtest::run(scripted.client->send(Probe<Entry>{})), (Entry{u"Docs"_s, 2}));
}

TEST(HTTPClientDecoding, AnEmptyResponseAcceptsAnyBodyAndOtherTypesNeedJSON) {
    // An EmptyResponse call succeeds whatever the 204 body holds, even non-JSON text, while an
    // Entry call fails with a described Decoding error for an empty body, non-JSON text, or a name
    // given as a number.
    for (const QByteArray& body : {QByteArray(), QByteArray("not json"), QByteArray("{}")}) {
        ScriptedClient scripted({status(204, body)});
        EXPECT_NO_THROW(wxtest::run(scripted.client->send(Probe<wx::EmptyResponse>{}))) << body.toStdString();
    }
    for (const QByteArray& body : {QByteArray(), QByteArray("not json"), QByteArray(R"({"name":1,"hours_worked":2})")}) {
        ScriptedClient scripted({status(200, body)});
        const auto error = wxErrorOf([&] { wxtest::run(scripted.client->send(Probe<Entry>{})); });
        ASSERT_TRUE(error && error->is<WXError::Decoding>()) << body.toStdString();
        EXPECT_FALSE(error->as<WXError::Decoding>()->description.isEmpty());
    }
}

TEST(HTTPClientDecoding, SendPassesTheErrorsOfSendRaw) {
    ScriptedClient scripted({status(404, "gone")});
    EXPECT_EQ(wxErrorOf([&] { wxtest::run(scripted.client->send(Probe<Entry>{})); }),
              WXError::http(404, QByteArray("gone")));
}

TEST(HTTPClientCancellation, AStoppedCallSendsNothing) {
    ScriptedClient scripted;
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(scripted.sendRaw(Probe{}, source.get_token()), wx::CancellationError);
    EXPECT_TRUE(scripted.transport->sent.isEmpty());
}

TEST(HTTPClientCancellation, TheTransportGetsTheCallersToken) {
    ScriptedClient scripted;
    std::stop_source source;
    scripted.sendRaw(Probe{}, source.get_token());
    EXPECT_EQ(scripted.transport->tokens.back(), source.get_token());
}

TEST(HTTPClientCancellation, AStopDuringAWaitEndsTheCallBeforeTheNextTry) {
    // The shared source lets the sleeper stop the very token the call runs with: after the first
    // 503 the client waits, the wait stops the token, and the call must throw CancellationError
    // instead of sending again.
    auto source = std::make_shared<std::stop_source>();
    auto transport = std::make_shared<ScriptedTransport>(QList<Answer>{status(503)});
    auto client = std::make_shared<wx::HTTPClient>(identity(), transport, nullptr, wx::RetryPolicy::default_(),
                                                   stoppingSleeper(source));
    EXPECT_THROW(wxtest::run(client->sendRaw(Probe{}, source->get_token())), wx::CancellationError);
    EXPECT_EQ(transport->sent.size(), 1);
}

TEST(HTTPClientCancellation, AStopDuringARefreshEndsTheCallBeforeTheNextTry) {
    class StoppingProvider : public CountingProvider {
    public:
        explicit StoppingProvider(std::stop_source source) : source_(std::move(source)) {}
        // The copied stop_source shares its stop state with the test's, so stopping here during
        // the refresh after the 401 must keep the client from sending the rebuilt request.
        QCoro::Task<void> refreshCredentials() override {
            source_.request_stop();
            co_return;
        }

    private:
        std::stop_source source_;
    };
    std::stop_source source;
    ScriptedClient scripted({status(401)}, std::make_shared<StoppingProvider>(source));
    EXPECT_THROW(scripted.sendRaw(Probe{}, source.get_token()), wx::CancellationError);
    EXPECT_EQ(scripted.transport->sent.size(), 1);
}

TEST(HTTPClientCancellation, TheDefaultSleeperWakesOnAStopWithCancellationError) {
    // Retry-After 30 makes the default sleeper wait the full 30-second cap, so ending within 5
    // seconds shows the stop woke it.
    auto transport = std::make_shared<ScriptedTransport>(QList<Answer>{status(503, {}, {{u"Retry-After"_s, u"30"_s}})});
    auto client = std::make_shared<wx::HTTPClient>(identity(), transport, nullptr, wx::RetryPolicy::default_());
    std::stop_source source;
    bool cancelled = false;
    bool done = false;
    // Capture-free coroutine lambda: the client, token and flag pointers are parameters copied
    // into the coroutine frame, so they stay usable while the call is suspended.
    auto call = [](std::shared_ptr<wx::HTTPClient> client, std::stop_token token, bool* cancelled,
                   bool* done) -> QCoro::Task<void> {
        try {
            co_await client->sendRaw(Probe{}, token);
        } catch (const wx::CancellationError&) {
            *cancelled = true;
        }
        *done = true;
    };
    auto task = call(client, source.get_token(), &cancelled, &done);
    // Waiting for the first send puts the stop below inside the back-off wait rather than before
    // the call starts.
    ASSERT_TRUE(wxtest::waitUntil([&] { return transport->sent.size() == 1; }));
    QElapsedTimer clock;
    clock.start();
    source.request_stop();
    ASSERT_TRUE(wxtest::waitUntil([&] { return done; }));
    EXPECT_TRUE(cancelled);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(transport->sent.size(), 1);
}

TEST(HTTPClientSleeper, TheDefaultSleeperWaitsTheGivenSecondsAndNothingForLessThanZero) {
    QElapsedTimer clock;
    clock.start();
    wxtest::run(wx::HTTPClient::defaultSleeper(0.03, {}));
    EXPECT_GE(clock.elapsed(), 29);
    // Nothing to wait for: the sleep is over at the event loop's next turn, which waits
    // for no time to pass.
    for (double nothing : {0.0, -1.0, std::nan("")}) {
        auto sleeping = wx::HTTPClient::defaultSleeper(nothing, {});
        QCoreApplication::processEvents();
        // NaN, which fails every comparison, must be handled like zero and a negative duration.
        EXPECT_TRUE(sleeping.isReady()) << nothing;
    }
}

TEST(HTTPClientLifetime, APendingCallKeepsTheClientAlive) {
    class SlowTransport : public wx::Transport {
    public:
        QCoro::Task<Result> perform(os::URLRequest request, std::stop_token) override {
            co_await wx::cancellableSleep(5ms, {});
            co_return Result{R"({"name":"n","hours_worked":1})", os::HTTPURLResponse(request.url, 200, {})};
        }
    };
    auto client = std::make_shared<wx::HTTPClient>(identity(), std::make_shared<SlowTransport>(), nullptr,
                                                   wx::RetryPolicy::default_());
    auto pending = client->send(Probe<Entry>{});
    // The test drops its only reference; the call must still finish and decode, so the pending
    // call keeps the client alive itself.
    client.reset();
    EXPECT_EQ(wxtest::run(std::move(pending)), (Entry{u"n"_s, 1}));
}
