#include "wexfield/sync/syncengine.h"

#include "wexfield/core/cancellation.h"
#include "wexfield/core/outcome.h"
#include "wexfield/sync/syncplanner.h"

#include <QCoreApplication>

#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

// Any other failure of an entry counts as one of transport.
WXError asWXError(const std::exception_ptr& error) {
    if (std::optional<WXError> wxError = wxErrorOf(error))
        return std::move(*wxError);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& other) {
        return WXError::transport(QString::fromUtf8(other.what()));
    } catch (...) {
        return WXError::transport(u"unknown error"_s);
    }
}

// Clears a flag however the coroutine that set it ends.
class FlagReset {
public:
    explicit FlagReset(bool& flag) : flag_(flag) {}
    ~FlagReset() { flag_ = false; }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    bool& flag_;
};

// The executor's "not now": no verdict on the entry, so it waits without using an attempt.
bool holdsBack(const WXError& failure) {
    return failure.is<WXError::Offline>() || failure.is<WXError::NotNow>();
}

QList<QString> idsOf(const QList<PendingMutation>& batch) {
    QList<QString> ids;
    ids.reserve(batch.size());
    for (const auto& entry : batch)
        ids.append(entry.id);
    return ids;
}

} // namespace

std::shared_ptr<SyncEngine> SyncEngine::create(Outbox outbox, std::shared_ptr<MutationExecutor> executor,
                                               std::int64_t maxAttempts) {
    return std::make_shared<SyncEngine>(Passkey{}, std::move(outbox), std::move(executor), maxAttempts);
}

SyncEngine::SyncEngine(Passkey, Outbox outbox, std::shared_ptr<MutationExecutor> executor,
                       std::int64_t maxAttempts)
    : outbox_(std::move(outbox))
    , executor_(std::move(executor))
    , maxAttempts_(maxAttempts) {}

QCoro::Task<void> SyncEngine::replayAll(std::stop_token token) {
    return replayAll(EntryFilter(), std::move(token));
}

QCoro::Task<void> SyncEngine::replayAll(EntryFilter isDue, std::stop_token token) {
    if (replaying_)
        co_return;
    const auto self = shared_from_this(); // alive while the replay waits for the executor
    replaying_ = true;
    const FlagReset resetReplaying(replaying_);

    outbox_.recoverInFlight();
    QList<PendingMutation> entries = outbox_.pending();
    if (isDue)
        entries.removeIf([&](const PendingMutation& entry) { return !isDue(entry); });
    const auto plan = SyncPlanner::plan(entries, maxAttempts_);
    for (const auto& batch : plan.batches) {
        checkCancellation(token);
        outbox_.markInFlight(idsOf(batch));
        for (const auto& entry : batch)
            co_await send(entry);
    }
}

// Sending, deleting and reporting an entry form one unit: when deleting fails after the
// service took the entry, it is rejected and sent again later under its idempotency key.
QCoro::Task<void> SyncEngine::send(PendingMutation entry) {
    Completion sent = co_await attempt(executor_->execute(entry));
    if (!sent.error) {
        try {
            outbox_.markDone(entry.id);
        } catch (...) {
            sent.error = std::current_exception();
        }
    }
    const std::optional<WXError> failure =
        sent.error ? std::optional(asWXError(sent.error)) : std::nullopt;
    if (!failure) {
        broadcast(ReplayOutcome::applied(std::move(entry)));
        co_return;
    }
    if (holdsBack(*failure)) {
        outbox_.recoverInFlight();
        broadcast(ReplayOutcome::deferred(std::move(entry)));
        throw *failure;
    }
    outbox_.markFailed(entry.id);
    broadcast(ReplayOutcome::rejected(std::move(entry), std::move(*failure)));
}

void SyncEngine::broadcast(const ReplayOutcome& outcome) {
    for (const auto& [id, continuation] : outcomes_)
        continuation.yield(outcome);
}

AsyncStream<ReplayOutcome> SyncEngine::outcomeStream() {
    return AsyncStream<ReplayOutcome>([this](AsyncStream<ReplayOutcome>::Continuation continuation) {
        const QUuid id = QUuid::createUuid();
        outcomes_.emplace(id, continuation);
        // The stream may end on any thread, even inside one of the engine's own calls:
        // unregister later, on the main thread, if the engine is still there.
        continuation.setOnTermination([engine = weak_from_this(), id](StreamTermination) {
            auto* app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app,
                [engine, id] {
                    if (const auto alive = engine.lock())
                        alive->outcomes_.erase(id);
                },
                Qt::QueuedConnection);
        });
    });
}

} // namespace wx
