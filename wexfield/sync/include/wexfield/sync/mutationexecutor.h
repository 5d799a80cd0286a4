#pragma once

#include "wexfield/store/pendingmutation.h"

#include <QCoro/QCoroTask>

namespace wx {

// Sends one queued write to the service; the app supplies it. Returning means the
// service took the write. Throwing WXError::offline() means the network is gone: the
// replay stops and the entry waits, without counting an attempt. Any other error is a
// rejection and counts one.
class MutationExecutor {
public:
    virtual ~MutationExecutor() = default;

    virtual QCoro::Task<void> execute(PendingMutation mutation) = 0;
};

} // namespace wx
