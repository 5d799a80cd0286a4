#pragma once

#include "wxtest/async.h"

#include "wexfield/net/httpclient.h"

#include <gtest/gtest.h>

#include <QList>

#include <exception>
#include <ostream>

namespace wx {
inline void PrintTo(const WXError& error, std::ostream* out) {
    *out << error.description().toStdString();
}
} // namespace wx

// Fakes at the seams of the HTTP client, and a request whose every part a test sets.
namespace nettest {

using namespace Qt::Literals::StringLiterals;

// One scripted outcome of a perform: an HTTP answer, or an error thrown instead.
struct ScriptedAnswer {
    std::int64_t status = 200;
    QByteArray body;
    os::HTTPHeaderFields headers;
    std::exception_ptr error;

    static ScriptedAnswer throwing(std::exception_ptr error) {
        ScriptedAnswer answer;
        answer.error = std::move(error);
        return answer;
    }
};

// Answers each perform with the next scripted answer (the last one repeats) and keeps
// every URL request it was handed.
class ScriptedTransport : public wx::Transport {
public:
    using Answer = ScriptedAnswer;

    explicit ScriptedTransport(QList<Answer> script = {Answer{}}) : script_(std::move(script)) {}

    QCoro::Task<Result> perform(os::URLRequest request, std::stop_token token) override {
        sent.push_back(request);
        tokens.push_back(token);
        const Answer answer = script_.size() > 1 ? script_.takeFirst() : script_.front();
        if (answer.error)
            std::rethrow_exception(answer.error);
        co_return Result{answer.body, os::HTTPURLResponse(request.url, answer.status, answer.headers)};
    }

    QList<os::URLRequest> sent;
    QList<std::stop_token> tokens;

private:
    QList<Answer> script_;
};

// Hands out "token-<n>" where n counts the successful refreshes from 1, and counts calls.
class CountingProvider : public wx::AuthCredentialsProviding {
public:
    explicit CountingProvider(bool refreshFails = false) : refreshFails_(refreshFails) {}

    QCoro::Task<std::optional<QString>> currentBearer() override {
        ++bearerCalls;
        co_return u"token-"_s + QString::number(generation_);
    }
    QCoro::Task<void> refreshCredentials() override {
        ++refreshCalls;
        if (refreshFails_)
            throw std::runtime_error("the refresh failed");
        ++generation_;
        co_return;
    }

    int bearerCalls = 0;
    int refreshCalls = 0;

private:
    bool refreshFails_;
    int generation_ = 1;
};

inline QCoro::Task<void> recordWait(std::shared_ptr<QList<double>> waits, double seconds) {
    waits->push_back(seconds);
    co_return;
}

// A sleeper that returns at once and keeps the waits it was asked for.
inline wx::HTTPClient::Sleeper recordingSleeper(std::shared_ptr<QList<double>> waits) {
    return [waits](double seconds, std::stop_token) { return recordWait(waits, seconds); };
}

// A small record of the wire: its hoursWorked travels as hours_worked.
struct Entry {
    QString name;
    double hoursWorked = 0;
    static constexpr auto fields() {
        return std::tuple{wx::field("name", &Entry::name), wx::field("hoursWorked", &Entry::hoursWorked)};
    }
    bool operator==(const Entry&) const = default;
};

template <class ResponseType = wx::EmptyResponse> struct Probe {
    using Response = ResponseType;
    QString path_ = u"api/me"_s;
    wx::HTTPMethod method_ = wx::HTTPMethod::get;
    QList<wx::URLQueryItem> query_;
    QMap<QString, QString> headers_;
    std::optional<wx::AnyEncodable> body_;
    std::optional<QByteArray> rawBody_;
    bool requiresAuth_ = true;
    std::optional<QString> idempotencyKey_;

    QString path() const { return path_; }
    wx::HTTPMethod method() const { return method_; }
    QList<wx::URLQueryItem> query() const { return query_; }
    QMap<QString, QString> headers() const { return headers_; }
    std::optional<wx::AnyEncodable> body() const { return body_; }
    std::optional<QByteArray> rawBody() const { return rawBody_; }
    bool requiresAuth() const { return requiresAuth_; }
    std::optional<QString> idempotencyKey() const { return idempotencyKey_; }
};

inline wx::AppIdentity identity(QUrl baseURL = QUrl(u"https://time.example.com/"_s)) {
    return {u"time"_s, u"com.example.tallyworth"_s, u"Tallyworth"_s, std::move(baseURL),
            u"group.com.example.suite"_s, std::nullopt};
}

// The client over a scripted transport with a recording sleeper.
struct ScriptedClient {
    std::shared_ptr<ScriptedTransport> transport;
    std::shared_ptr<CountingProvider> provider;
    std::shared_ptr<QList<double>> waits = std::make_shared<QList<double>>();
    std::shared_ptr<wx::HTTPClient> client;

    explicit ScriptedClient(QList<ScriptedAnswer> script = {ScriptedAnswer{}},
                            std::shared_ptr<CountingProvider> credentials = nullptr,
                            wx::RetryPolicy policy = wx::RetryPolicy::default_(),
                            wx::AppIdentity app = identity())
        : transport(std::make_shared<ScriptedTransport>(std::move(script)))
        , provider(std::move(credentials))
        , client(std::make_shared<wx::HTTPClient>(std::move(app), transport, provider, std::move(policy),
                                                  recordingSleeper(waits))) {}

    template <class R> QByteArray sendRaw(R request, std::stop_token token = {}) {
        return wxtest::run(client->sendRaw(std::move(request), std::move(token)));
    }
    // The URL request of a successful call.
    template <class R> os::URLRequest built(R request) {
        sendRaw(std::move(request));
        return transport->sent.back();
    }
};

// The WXError that action ends with.
template <class Action> std::optional<wx::WXError> wxErrorOf(Action action) {
    try {
        action();
    } catch (const wx::WXError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace nettest
