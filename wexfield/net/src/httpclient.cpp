/*
 * Runs every service call: sendDescribed builds one URL request from the description, then loops
 * over transport tries and returns the body of the first 2xx answer. A 401 on an authenticated
 * request triggers one credential refresh and a rebuilt request. A retryable status on a retryable
 * request waits the policy's delay through the sleeper, then resends the same request. Every other
 * status becomes WXError::http.
 */
#include "wexfield/net/httpclient.h"

#include "wexfield/net/requesturl.h"

#include "wexfield/core/cancellation.h"
#include "wexfield/core/outcome.h"
#include "wexfield/core/uuidtext.h"
#include "wexfield/core/wxlog.h"

#include <QRandomGenerator>

#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

// Uniform over the closed range: 2^53 + 1 equally likely points from lower to upper.
double uniformJitter(double lower, double upper) {
    // A draw in [0, 2^53] divided by 2^53 gives a fraction in [0, 1] with both ends reachable, and
    // every draw is exact as a double.
    constexpr quint64 steps = quint64(1) << 53;
    const quint64 draw = QRandomGenerator::system()->bounded(steps + 1);
    return lower + (upper - lower) * (double(draw) / double(steps));
}

// An empty body becomes none, so an error carries no body rather than an empty one.
std::optional<QByteArray> bodyOrNone(QByteArray body) {
    if (body.isEmpty())
        return std::nullopt;
    return body;
}

} // namespace

// A null sleeper falls back to defaultSleeper, so sleeper_ is callable whatever the caller passed.
HTTPClient::HTTPClient(AppIdentity identity, std::shared_ptr<Transport> transport,
                       std::shared_ptr<AuthCredentialsProviding> credentials, RetryPolicy retryPolicy,
                       Sleeper sleeper)
    : identity_(std::move(identity))
    , transport_(std::move(transport))
    , credentials_(std::move(credentials))
    , retryPolicy_(std::move(retryPolicy))
    , decoder_(JSONCoding::decoder())
    , encoder_(JSONCoding::encoder())
    , sleeper_(sleeper ? std::move(sleeper) : Sleeper(defaultSleeper)) {}

QCoro::Task<void> HTTPClient::defaultSleeper(double seconds, std::stop_token token) {
    using std::chrono::nanoseconds;
    // Whole nanoseconds as an unsigned 64-bit count; the clamps keep the conversion
    // defined for values the client never passes.
    const double count = std::floor(seconds * 1e9);
    // Example: 0.25 s gives 250000000 ns; a negative or not-a-number value fails count > 0 and
    // waits 0.
    const nanoseconds duration = !(count > 0) ? nanoseconds(0)
        : count >= double(nanoseconds::max().count()) ? nanoseconds::max()
                                                       : nanoseconds(nanoseconds::rep(count));
    co_await cancellableSleep(duration, std::move(token));
}

// Caller headers are set after Accept and the request id, and before Idempotency-Key,
// Authorization and Content-Type.
QCoro::Task<os::URLRequest> HTTPClient::buildURLRequest(RequestDescription request) {
    os::URLRequest urlRequest;
    urlRequest.url = requestURL(identity_.baseURL, request.path, request.query);
    urlRequest.timeoutInterval = requestTimeoutInterval;
    urlRequest.httpMethod = rawText(request.method);
    urlRequest.setValue(u"application/json"_s, u"Accept"_s);
    urlRequest.setValue(newUUIDText(), requestIDHeader.toString());
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        urlRequest.setValue(it.value(), it.key());
    if (request.idempotencyKey)
        urlRequest.setValue(*request.idempotencyKey, u"Idempotency-Key"_s);
    // Without a provider, or when it gives no token, no Authorization header goes out.
    if (request.requiresAuth && credentials_) {
        if (const std::optional<QString> token = co_await credentials_->currentBearer())
            urlRequest.setValue(u"Bearer "_s + *token, u"Authorization"_s);
    }
    // A raw body wins over an encodable one when both are set.
    if (request.rawBody) {
        urlRequest.setValue(u"application/json"_s, u"Content-Type"_s);
        urlRequest.httpBody = *request.rawBody;
    } else if (request.body) {
        urlRequest.setValue(u"application/json"_s, u"Content-Type"_s);
        try {
            urlRequest.httpBody = encoder_.encode(*request.body);
        } catch (const json::EncodingError& error) {
            // An encoding failure ends the call before anything is sent.
            throw WXError::badRequest(u"Unencodable body: "_s + error.description());
        }
    }
    co_return urlRequest;
}

QCoro::Task<QByteArray> HTTPClient::sendDescribed(RequestDescription request, std::stop_token token) {
    // Holds the client across suspensions when a shared_ptr owns it; otherwise the lock is empty.
    const auto keepAlive = weak_from_this().lock();
    os::URLRequest urlRequest = co_await buildURLRequest(request);
    // retries feeds the policy's back-off; refreshed allows one refresh per call.
    std::int64_t retries = 0;
    bool refreshed = false;
    for (;;) {
        checkCancellation(token);
        const Date sentAt = std::chrono::system_clock::now();
        Transport::Result answer = co_await transport_->perform(urlRequest, token);
        // The observer sees every answer, 401s and errors included, before its status is judged.
        if (answerObserver_)
            answerObserver_(answer.response, sentAt, std::chrono::system_clock::now());
        const std::int64_t status = answer.response.statusCode();
        if (status >= 200 && status <= 299)
            co_return std::move(answer.body);

        if (status == 401) {
            // A request sent without credentials gets a 401 as a plain HTTP error with its body.
            if (!request.requiresAuth)
                throw WXError::http(status, bodyOrNone(std::move(answer.body)));
            // A second 401 after the refresh, or having no provider, ends in unauthorized.
            if (refreshed || !credentials_)
                throw WXError::unauthorized();
            const Completion refresh = co_await attempt(credentials_->refreshCredentials());
            if (refresh.error) {
                // Its own error says no more than this, and its text may echo a credential.
                static const Logger log = WXLog::logger(u"net"_s);
                log.warning(u"Could not refresh the credentials"_s);
                throw WXError::unauthorized();
            }
            // Rebuilt so that the fresh bearer goes out, under a new request id.
            urlRequest = co_await buildURLRequest(request);
            refreshed = true;
            continue; // this try does not count against maxAttempts
        }

        // Example with the default policy: a GET answered 503 four times waits after the first
        // three answers (delay for retries 0, 1, 2); the fourth throws retriesExhausted(503). A
        // POST without an idempotency key gets no retry.
        if (request.isRetryable && retryPolicy_.shouldRetry(status)) {
            const std::optional<double> wait = retryPolicy_.delay(
                retries, RetryPolicy::retryAfterSeconds(answer.response), uniformJitter);
            if (!wait)
                throw WXError::retriesExhausted(status);
            // If a stop ends the wait without throwing, the cancellation check at the loop's top
            // ends the call.
            co_await sleeper_(*wait, token);
            ++retries;
            continue; // the same request again, request-id included
        }

        // Every other status, 3xx and 4xx alike, is an HTTP error.
        throw WXError::http(status, bodyOrNone(std::move(answer.body)));
    }
}

} // namespace wx
