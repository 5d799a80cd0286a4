#pragma once

#include "wexfield/sync/mutationexecutor.h"

#include <memory>

namespace wx {
class HTTPClient;
}

namespace tallyworth {

// Sends one queued punch to the time service as a batch of one event. Returns when the
// result naming the punch's event says the service has it (applied or a duplicate).
// Only the service's verdict on the punch rejects it: that result saying "rejected"
// (WXError::http 400 with the service's error body), or a 4xx refusal of the batch with
// the service's own error body (thrown unchanged). Everything else (no network, time-outs,
// 5xx and 429 after the client's retries, a lost session, an answer that is not the
// service's JSON or has no result for the event) is not a verdict: it throws
// WXError::offline, which stops the replay and keeps the punch pending without using up
// an attempt.
class TimeMutationExecutor : public wx::MutationExecutor {
public:
    explicit TimeMutationExecutor(std::shared_ptr<wx::HTTPClient> client);

    QCoro::Task<void> execute(wx::PendingMutation mutation) override;

private:
    std::shared_ptr<wx::HTTPClient> client_;
};

} // namespace tallyworth
