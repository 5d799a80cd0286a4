#pragma once

#include "wexfield/sync/mutationexecutor.h"

#include <functional>
#include <memory>

namespace tallyworth {

// Hands a queued punch to the sender only while it may go out under the session that is
// signed in now; otherwise it throws WXError::notNow, which stops the replay and leaves
// the entry waiting, its attempts unchanged (a sign-out during a replay).
class SessionBoundExecutor : public wx::MutationExecutor {
public:
    using MayBeSent = std::function<bool(const wx::PendingMutation&)>;

    SessionBoundExecutor(std::shared_ptr<wx::MutationExecutor> sender, MayBeSent mayBeSent);

    QCoro::Task<void> execute(wx::PendingMutation mutation) override;

private:
    std::shared_ptr<wx::MutationExecutor> sender_;
    MayBeSent mayBeSent_;
};

} // namespace tallyworth
