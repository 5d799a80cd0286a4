#include "tallyworth/model/replayloop.h"

#include "modellog.h"
#include "tallyworth/model/errortext.h"
#include "tallyworth/model/punchqueue.h"
#include "tallyworth/model/queueview.h"
#include "tallyworth/model/servicelink.h"
#include "tallyworth/model/sessionboundexecutor.h"
#include "tallyworth/model/timemutationexecutor.h"

#include "wexfield/core/outcome.h"
#include "wexfield/sync/syncengine.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

// The service's refusal of a punch is final: sent again later it could only land at a
// moment where it no longer belongs (a clock-in after the session it overlapped closed).
// Failures that are not a verdict leave an entry pending and use no attempt.
constexpr int maxReplayAttempts = 1;

} // namespace

ReplayLoop::ReplayLoop(const wx::DatabaseManager& database, const PunchQueue& queue,
                       QueueView& view, SessionKeeper& session, ServiceLink& link,
                       ReadToday readToday, QObject* parent)
    : QObject(parent)
    , outbox_(database)
    , queue_(queue)
    , view_(view)
    , session_(session)
    , link_(link)
    , readToday_(std::move(readToday)) {
    // A punch goes out only while the pass that planned it still serves the person who
    // stamped it; the engine may outlive the loop by one send.
    const QPointer<ReplayLoop> self(this);
    auto mayBeSent = [self](const wx::PendingMutation&) {
        return self && self->sending_ && self->sending_->stillCurrent();
    };
    auto noteExchange = [self](const std::exception_ptr& failure) {
        if (self)
            self->lastExchange_ = failure;
    };
    engine_ = wx::SyncEngine::create(
        outbox_,
        std::make_shared<SessionBoundExecutor>(
            std::make_shared<TimeMutationExecutor>(link_.sharedClient(), std::move(noteExchange)),
            std::move(mayBeSent)),
        maxReplayAttempts);
    observeOutcomes(this, engine_->outcomeStream(), stop_.get_token());
}

ReplayLoop::~ReplayLoop() {
    stop_.request_stop();
}

void ReplayLoop::recoverLeftInFlight() {
    try {
        outbox_.recoverInFlight();
    } catch (...) {
        modelLog().failure(u"Could not recover replays left in flight"_s, std::current_exception());
    }
}

bool ReplayLoop::hasDuePunches() const {
    const std::optional<QString> owner = session_.owner();
    try {
        return owner && queue_.hasDue(*owner);
    } catch (...) {
        modelLog().failure(u"Could not read the due punches"_s, std::current_exception());
        return false;
    }
}

QCoro::Task<void> ReplayLoop::run() {
    wanted_ = true;
    if (replaying_)
        co_return;
    const QPointer<ReplayLoop> self(this);
    replaying_ = true;
    PassEnd end = PassEnd::idle;
    while (wanted_) {
        wanted_ = false;
        requestedDuringPass_ = false;
        end = co_await pass();
        if (!self)
            co_return;
        // What came in meanwhile is the retry timer's: another pass now would add its
        // own time-out to the one this pass just waited out.
        if (end == PassEnd::stoppedShort)
            wanted_ = false;
        // Punches queued while it sent were not planned: they go out behind it.
        else if (end == PassEnd::sent && hasDuePunches())
            wanted_ = true;
    }
    replaying_ = false;
    // A punch pressed meanwhile still asks once: the service may be back since the pass began.
    if (end == PassEnd::stoppedShort && requestedDuringPass_)
        askWhetherServiceIsBack();
}

void ReplayLoop::request() {
    if (replaying_)
        requestedDuringPass_ = true;
    if (replaying_ || !retry_.isScheduled())
        run();
    else
        askWhetherServiceIsBack();
}

void ReplayLoop::serviceAnswered() {
    if (hasDuePunches())
        run();
}

// The same cost whatever the length of the queue: one exchange, and no pass unless the
// service answers. Unanswered, the retry timer keeps its wait.
QCoro::Task<void> ReplayLoop::askWhetherServiceIsBack() {
    if (asking_)
        co_return;
    const QPointer<ReplayLoop> self(this);
    asking_ = true;
    const bool answered = co_await readToday_();
    if (!self)
        co_return;
    asking_ = false;
    if (answered)
        serviceAnswered();
}

QCoro::Task<ReplayLoop::PassEnd> ReplayLoop::pass() {
    const QPointer<ReplayLoop> self(this);
    const SessionTicket session = session_.ticket();
    const std::optional<QString>& owner = session.owner();
    if (!session_.isReady() || !owner)
        co_return PassEnd::idle;
    Q_EMIT queueChanged();
    QSet<QString> due;
    try {
        due = queue_.dueIdsOf(*owner);
    } catch (...) {
        modelLog().failure(u"Could not read the due punches"_s, std::current_exception());
        co_return PassEnd::idle;
    }
    if (due.isEmpty()) {
        retry_.reset();
        co_return PassEnd::idle;
    }
    const qint64 refusedBefore = refusedCountOf(*owner);
    // Kept before anything goes out: once the service has it, the last punch stands for
    // the state until the service confirms it, also after a restart.
    view_.keepLastWaiting(*owner);
    sending_ = session;
    lastExchange_.reset();
    // Only the signed-in user's punches are planned; what it throws (the replay stopped
    // short) is read from the outbox afterwards.
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    wx::SyncEngine::EntryFilter isDue = [due](const wx::PendingMutation& entry) {
        return due.contains(entry.id);
    };
    QCoro::Task<void> replayAll = engine_->replayAll(std::move(isDue));
    const wx::Completion replay = co_await wx::attempt(std::move(replayAll));
    if (!self)
        co_return PassEnd::idle;
    sending_.reset();
    // Read from the service's own answer, not from how the replay stopped: a punch held
    // back by an answer without a verdict says nothing of the network. The session the
    // service refused ends here, its punches kept for its owner's next sign-in.
    if (lastExchange_) {
        link_.noteExchange(*lastExchange_);
        session_.endIfRefused(session, *lastExchange_);
    }
    if (!session.stillCurrent())
        co_return PassEnd::idle;
    Q_EMIT queueChanged();
    if (const qint64 refused = refusedCountOf(*owner) - refusedBefore; refused > 0)
        Q_EMIT punchesRefused(refused);
    if (replay.error)
        retry_.schedule();
    else
        retry_.reset();
    co_await readToday_();
    co_return replay.error ? PassEnd::stoppedShort : PassEnd::sent;
}

qint64 ReplayLoop::refusedCountOf(const QString& owner) const {
    try {
        return queue_.summaryOf(owner).refused;
    } catch (...) {
        modelLog().failure(u"Could not read the queued punches"_s, std::current_exception());
        return 0;
    }
}

void ReplayLoop::setRetryBackoff(std::chrono::milliseconds first,
                                 std::chrono::milliseconds longest) {
    retry_.setBackoff(first, longest);
}

void ReplayLoop::retryLater() {
    if (!retry_.isScheduled())
        retry_.schedule();
}

void ReplayLoop::recordOutcome(const wx::ReplayOutcome& outcome) {
    const auto* rejected = outcome.as<wx::ReplayOutcome::Rejected>();
    if (!rejected)
        return;
    try {
        queue_.recordRejection(rejected->mutation.id,
                               serviceErrorText(std::make_exception_ptr(rejected->error)));
    } catch (...) {
        // The refusal's text is for the record only.
        modelLog().failure(u"Could not record a refusal"_s, std::current_exception());
    }
}

QCoro::Task<void> ReplayLoop::observeOutcomes(QPointer<ReplayLoop> loop,
                                              wx::AsyncStream<wx::ReplayOutcome> outcomes,
                                              std::stop_token stop) {
    while (true) {
        std::optional<wx::ReplayOutcome> outcome = co_await outcomes.next(stop);
        if (!outcome || !loop)
            co_return;
        loop->recordOutcome(*outcome);
    }
}

} // namespace tallyworth
