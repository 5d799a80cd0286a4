#pragma once

#include "wexfield/core/appidentity.h"
#include "wexfield/core/date.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/wxerror.h"
#include "wexfield/net/authcredentialsproviding.h"
#include "wexfield/net/emptyresponse.h"
#include "wexfield/net/requestdescription.h"
#include "wexfield/net/retrypolicy.h"
#include "wexfield/net/transport.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stop_token>

namespace wx {

// The one way to the service: builds the URL request, sends it through the transport,
// retries retryable statuses with back-off, refreshes credentials once after a 401,
// maps every other answer to a WXError and decodes the body. Hold it in a
// std::shared_ptr and call it on the main thread; its fields never change but for the
// answer observer, set once, and calls may overlap. A stop on a call's token is tested
// before every try and ends a wait early.
class HTTPClient : public std::enable_shared_from_this<HTTPClient> {
public:
    // Waits the given seconds between tries; a stop on the token ends it early.
    using Sleeper = std::function<QCoro::Task<void>(double seconds, std::stop_token token)>;

    // Sees every HTTP answer the transport brings, with the device's moments the try was
    // sent and answered: what a caller learns from the header (the server's Date).
    using AnswerObserver = std::function<void(const os::HTTPURLResponse& response, Date sentAt, Date receivedAt)>;

    static constexpr QStringView requestIDHeader = u"X-Request-ID";
    static constexpr double requestTimeoutInterval = 60;

    HTTPClient(AppIdentity identity, std::shared_ptr<Transport> transport,
               std::shared_ptr<AuthCredentialsProviding> credentials, RetryPolicy retryPolicy,
               Sleeper sleeper = defaultSleeper);

    // Sleeps seconds (whole nanoseconds, the fraction dropped); throws CancellationError
    // at once when a stop is requested on token.
    static QCoro::Task<void> defaultSleeper(double seconds, std::stop_token token);

    // Whom it speaks for and to: the service's base URL among it.
    const AppIdentity& identity() const { return identity_; }

    // Set once, on the main thread, before the calls it should see; null stops it.
    void observeAnswers(AnswerObserver observer) { answerObserver_ = std::move(observer); }

    // The answer decoded as the request's response type; an EmptyResponse accepts any body.
    template <WXRequest R>
    QCoro::Task<typename R::Response> send(R request, std::stop_token token = {}) {
        const auto keepAlive = weak_from_this().lock();
        const QByteArray body = co_await sendRaw(std::move(request), std::move(token));
        if constexpr (std::is_same_v<typename R::Response, EmptyResponse>) {
            co_return EmptyResponse{};
        } else {
            try {
                co_return decoder_.decode<typename R::Response>(body);
            } catch (const json::DecodingError& error) {
                throw WXError::decoding(error.description());
            }
        }
    }

    // The body bytes of the accepted answer.
    template <WXRequest R> QCoro::Task<QByteArray> sendRaw(R request, std::stop_token token = {}) {
        return sendDescribed(RequestDescription::of(request), std::move(token));
    }

private:
    QCoro::Task<QByteArray> sendDescribed(RequestDescription request, std::stop_token token);
    QCoro::Task<os::URLRequest> buildURLRequest(RequestDescription request);

    const AppIdentity identity_;
    const std::shared_ptr<Transport> transport_;
    const std::shared_ptr<AuthCredentialsProviding> credentials_;
    const RetryPolicy retryPolicy_;
    const JSONDecoder decoder_;
    const JSONEncoder encoder_;
    const Sleeper sleeper_;
    AnswerObserver answerObserver_;
};

} // namespace wx
