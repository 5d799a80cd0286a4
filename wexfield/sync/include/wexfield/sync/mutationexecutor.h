#pragma once

#include "wexfield/store/pendingmutation.h"

#include <QCoro/QCoroTask>

namespace wx {

// Sends one queued write to the service; the app supplies it. Returning means the
// service took the write. Two errors hold the entry back: WXError::offline() (the network
// is gone, or the write could not be delivered for any reason that is not the service's
// refusal of it) and WXError::notNow() (the app may not send it at this moment, e.g. its
// author signed out); the replay stops and the entry waits, without counting an attempt.
// Any other error is a rejection and counts one. The executor decides which failures are
// the service's verdict.
class MutationExecutor {
public:
    virtual ~MutationExecutor() = default;

    virtual QCoro::Task<void> execute(PendingMutation mutation) = 0;
};

} // namespace wx
