#pragma once

#include "wexfield/sync/mutationexecutor.h"

#include <memory>

namespace wx {
class HTTPClient;
}

namespace tallyworth {

// Sends one queued punch to the time service as a batch of one event. Returns when the
// service has the punch (applied or a duplicate); throws otherwise, WXError::offline
// when the network is gone.
class TimeMutationExecutor : public wx::MutationExecutor {
public:
    explicit TimeMutationExecutor(std::shared_ptr<wx::HTTPClient> client);

    QCoro::Task<void> execute(wx::PendingMutation mutation) override;

private:
    std::shared_ptr<wx::HTTPClient> client_;
};

} // namespace tallyworth
