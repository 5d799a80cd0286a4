#pragma once

#include "wexfield/sync/mutationexecutor.h"

#include <exception>
#include <functional>
#include <memory>

namespace wx {
class HTTPClient;
}

namespace tallyworth {

// Sends one queued punch to the time service as a batch of one event. Returns when the
// result naming the punch's event says the service has it (applied or a duplicate).
// Only the service's verdict on the punch rejects it: that result saying "rejected"
// (WXError::http 400 with the service's error body), or a 4xx refusal of the batch with
// the service's own error body (thrown unchanged). Everything else is no verdict and holds
// the punch back without using up an attempt: WXError::offline when the exchange did not
// reach the service (no network, time-outs, an answer that is not the service's JSON),
// WXError::notNow when the service answered without judging the punch (a lost session,
// 404, 5xx and 429 after the client's retries, no result for the event).
class TimeMutationExecutor : public wx::MutationExecutor {
public:
    // Told how each exchange with the service ended: none when it answered, else the
    // client's failure (whether it reached the service, whether it refused the session).
    using ExchangeObserver = std::function<void(const std::exception_ptr& failure)>;

    explicit TimeMutationExecutor(std::shared_ptr<wx::HTTPClient> client,
                                  ExchangeObserver observeExchange = {});

    QCoro::Task<void> execute(wx::PendingMutation mutation) override;

private:
    std::shared_ptr<wx::HTTPClient> client_;
    ExchangeObserver observeExchange_;
};

} // namespace tallyworth
