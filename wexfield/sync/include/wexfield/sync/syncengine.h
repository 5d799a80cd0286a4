#pragma once

#include "wexfield/core/asyncstream.h"
#include "wexfield/store/outbox.h"
#include "wexfield/sync/mutationexecutor.h"
#include "wexfield/sync/replayoutcome.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>

namespace wx {

// Replays the outbox through the app's executor. An actor: it lives on the main thread
// and its operations run there; callers hold it in a std::shared_ptr (see create()).
class SyncEngine : public std::enable_shared_from_this<SyncEngine> {
    struct Passkey {};

public:
    // maxAttempts: failed entries with this many attempts are no longer sent (the app
    // passes 1: a punch the service rejected is not sent again).
    static std::shared_ptr<SyncEngine> create(Outbox outbox, std::shared_ptr<MutationExecutor> executor,
                                              std::int64_t maxAttempts);
    SyncEngine(Passkey, Outbox outbox, std::shared_ptr<MutationExecutor> executor, std::int64_t maxAttempts);

    // Returns entries left in flight to pending, plans the pending and failed ones and
    // sends them batch by batch, one entry at a time: a sent entry is deleted, a rejected
    // one marked failed with one more attempt. Returns at once when a replay is running.
    // Throws the executor's WXError::offline() or WXError::notNow() as it came (the
    // interrupted entries return to pending; the entry it stopped at is broadcast as
    // deferred), CancellationError when token is stopped (checked before each batch), and
    // the database layer's errors.
    QCoro::Task<void> replayAll(std::stop_token token = {});
    // The same, for the entries that isDue accepts only; the others are neither sent nor
    // changed (an app replays the writes of the signed-in person alone).
    using EntryFilter = std::function<bool(const PendingMutation&)>;
    QCoro::Task<void> replayAll(EntryFilter isDue, std::stop_token token = {});

    // A new stream of the outcomes of replays from now on, for this caller alone. The
    // engine never finishes it; ending it from the consumer's side unregisters it soon
    // after.
    AsyncStream<ReplayOutcome> outcomeStream();

    // The outcome streams still registered (for tests).
    std::size_t outcomeStreamCount() const { return outcomes_.size(); }

private:
    QCoro::Task<void> send(PendingMutation entry);
    void broadcast(const ReplayOutcome& outcome);

    const Outbox outbox_;
    const std::shared_ptr<MutationExecutor> executor_;
    const std::int64_t maxAttempts_;
    bool replaying_ = false;
    std::map<QUuid, AsyncStream<ReplayOutcome>::Continuation> outcomes_;
};

} // namespace wx
