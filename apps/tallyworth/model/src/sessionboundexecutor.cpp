/*
 * Gates another mutation executor: each mutation reaches the wrapped sender only when mayBeSent
 * approves it.
 */
#include "tallyworth/model/sessionboundexecutor.h"

#include "wexfield/core/wxerror.h"

namespace tallyworth {

SessionBoundExecutor::SessionBoundExecutor(std::shared_ptr<wx::MutationExecutor> sender,
                                           MayBeSent mayBeSent)
    : sender_(std::move(sender))
    , mayBeSent_(std::move(mayBeSent)) {}

QCoro::Task<void> SessionBoundExecutor::execute(wx::PendingMutation mutation) {
    // A refused mutation throws notNow and is never passed on.
    if (!mayBeSent_(mutation))
        throw wx::WXError::notNow();
    co_await sender_->execute(std::move(mutation));
}

} // namespace tallyworth
