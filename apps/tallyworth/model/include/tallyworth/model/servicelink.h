#pragma once

#include "wexfield/core/outcome.h"
#include "wexfield/net/httpclient.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <stop_token>

namespace tallyworth {

// Every exchange with the time service, and whether the last one reached it.
class ServiceLink : public QObject {
    Q_OBJECT

public:
    explicit ServiceLink(std::shared_ptr<wx::HTTPClient> client, QObject* parent = nullptr);

    wx::HTTPClient& client() const { return *client_; }
    const std::shared_ptr<wx::HTTPClient>& sharedClient() const { return client_; }
    // False when the last exchange did not reach the service (no connection, a time-out,
    // an answer that is not the service's); true after any answer, refusals included, and
    // at start.
    bool reachable() const { return reachable_; }

    // Sends the request and notes how the exchange ended; never throws.
    template <class Request>
    QCoro::Task<wx::Outcome<typename Request::Response>> ask(Request request,
                                                             std::stop_token stop = {}) {
        const QPointer<ServiceLink> self(this);
        wx::Outcome<typename Request::Response> answer =
            co_await wx::attempt(client_->send(std::move(request), stop));
        if (self)
            noteExchange(answer.error);
        co_return answer;
    }
    // For exchanges made elsewhere (a replay): error is none when the service answered.
    void noteExchange(const std::exception_ptr& error);

Q_SIGNALS:
    void reachableChanged();

private:
    std::shared_ptr<wx::HTTPClient> client_;
    bool reachable_ = true;
};

} // namespace tallyworth
