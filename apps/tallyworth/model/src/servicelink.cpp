/*
 * Tracks whether the service is reachable from each exchange's error, and emits reachableChanged
 * only when the judgement from serviceAnswered differs from the stored one.
 */
#include "tallyworth/model/servicelink.h"

#include "tallyworth/model/serviceanswer.h"

namespace tallyworth {

ServiceLink::ServiceLink(std::shared_ptr<wx::HTTPClient> client, QObject* parent)
    : QObject(parent)
    , client_(std::move(client)) {
    Q_ASSERT(client_);
}

void ServiceLink::noteExchange(const std::exception_ptr& error) {
    const std::optional<bool> reached = serviceAnswered(error);
    // An error that leaves reachability undecided keeps the current state.
    if (!reached || *reached == reachable_)
        return;
    reachable_ = *reached;
    Q_EMIT reachableChanged();
}

} // namespace tallyworth
