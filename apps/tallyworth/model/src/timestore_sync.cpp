// Today's status, the replay of the offline queue and the network follow-up.
#include "tallyworth/model/timestore.h"

#include "modellog.h"
#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/errortext.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/outcome.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/sync/syncengine.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

QCoro::Task<void> TimeStore::refreshProjects() {
    const QPointer<TimeStore> self(this);
    wx::Outcome<ProjectsResponse> answer = co_await wx::attempt(client_->send(ProjectsRequest{}));
    if (self)
        noteExchange(answer.error);
    if (!self || !answer.value)
        co_return;
    catalog_.take(std::move(answer.value->projects));
}

QCoro::Task<void> TimeStore::refreshToday() {
    const QPointer<TimeStore> self(this);
    const bool answered = co_await loadToday();
    if (self && answered)
        noteServiceReached();
}

// Reads today's status into the model; true when the service answered. An answer that
// arrives after a sign-out (or for the person signed in before) is dropped unseen.
QCoro::Task<bool> TimeStore::loadToday() {
    const QPointer<TimeStore> self(this);
    const SessionTicket session = sessionTicket();
    wx::Outcome<TodayResponse> answer = co_await wx::attempt(client_->send(TodayRequest{}));
    if (self)
        noteExchange(answer.error);
    if (!session.stillCurrent())
        co_return false;
    if (answer.value) {
        applyToday(std::move(*answer.value));
        co_return true;
    }
    const std::optional<wx::WXError> error = wx::wxErrorOf(answer.error);
    if (error && error->is<wx::WXError::Offline>())
        co_return false;
    if (error && error->is<wx::WXError::Unauthorized>())
        setPhase(Phase::signedOut);
    else
        setLastError(textualDescription(answer.error));
    co_return false;
}

void TimeStore::applyToday(TodayResponse today) {
    std::optional<ServerPunch> punch = std::move(today.punch);
    setOpenPunch(punch && punch->status == u"open"_s ? std::move(punch) : std::nullopt);
    setDayMinutes(today.dayMinutes);
    setSessionCount(today.sessions);
}

QCoro::Task<void> TimeStore::refreshProjectsAndToday() {
    const QPointer<TimeStore> self(this);
    co_await refreshProjects();
    if (self)
        co_await refreshToday();
}

// The service has just answered: whatever waits for it goes out now.
void TimeStore::noteServiceReached() {
    if (!replaying_ && hasDuePunches())
        requestReplay();
}

void TimeStore::requestReplay() {
    replayQueue();
}

QCoro::Task<void> TimeStore::replayQueue() {
    replayWanted_ = true;
    if (replaying_)
        co_return;
    const QPointer<TimeStore> self(this);
    replaying_ = true;
    while (replayWanted_) {
        replayWanted_ = false;
        const bool stoppedShort = co_await replayPass();
        if (!self)
            co_return;
        // What came in meanwhile is the retry timer's: another pass now would add its
        // own time-out to the one this pass just waited out.
        if (stoppedShort)
            replayWanted_ = false;
    }
    replaying_ = false;
}

QCoro::Task<bool> TimeStore::replayPass() {
    const QPointer<TimeStore> self(this);
    const SessionTicket session = sessionTicket();
    const std::optional<QString>& owner = session.owner();
    if (phase_ != Phase::ready || !owner)
        co_return false;
    refreshQueuedCount();
    QSet<QString> due;
    const qint64 refusedBefore = refusedCount_;
    try {
        due = punchQueue_.dueIdsOf(*owner);
    } catch (...) {
        modelLog().failure(u"Could not read the due punches"_s, std::current_exception());
        co_return false;
    }
    if (due.isEmpty()) {
        retry_.reset();
        co_return false;
    }
    replaySession_ = session;
    // Only the signed-in user's punches are planned; what it throws (the replay stopped
    // short) is read from the outbox afterwards.
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    wx::SyncEngine::EntryFilter isDue = [due](const wx::PendingMutation& entry) {
        return due.contains(entry.id);
    };
    QCoro::Task<void> replayAll = syncEngine_->replayAll(std::move(isDue));
    const wx::Completion replay = co_await wx::attempt(std::move(replayAll));
    if (!self)
        co_return false;
    noteExchange(replay.error);
    replaySession_.reset();
    if (!session.stillCurrent())
        co_return false;
    refreshQueuedCount();
    // Told once per replay, for the punches this one saw refused.
    // The English text keeps "(es)" for every count; a translation picks its plural form.
    if (const qint64 refused = refusedCount_ - refusedBefore; refused > 0)
        setLastError(QCoreApplication::translate(
            "TimeStore",
            "%n queued punch(es) were rejected by the server \u2014 check your timesheet.", nullptr,
            int(refused)));
    if (replay.error)
        retry_.schedule();
    else
        retry_.reset();
    co_await loadToday();
    co_return bool(replay.error);
}

void TimeStore::recordOutcome(const wx::ReplayOutcome& outcome) {
    const auto* rejected = outcome.as<wx::ReplayOutcome::Rejected>();
    if (!rejected)
        return;
    try {
        punchQueue_.recordRejection(rejected->mutation.id,
                                    serviceErrorText(std::make_exception_ptr(rejected->error)));
    } catch (...) {
        // The refusal's text is for the record only.
        modelLog().failure(u"Could not record a refusal"_s, std::current_exception());
    }
}

QCoro::Task<void> TimeStore::followNetworkState(wx::NetworkState state) {
    const bool cameOnline = !networkState_.isOnline() && state.isOnline();
    setNetworkState(std::move(state));
    if (!cameOnline || phase_ != Phase::ready)
        co_return;
    const QPointer<TimeStore> self(this);
    co_await replayQueue();
    if (self && phase_ == Phase::ready)
        co_await refreshProjectsAndToday();
}

QCoro::Task<void> TimeStore::observeReachability(QPointer<TimeStore> model,
                                                 NetworkStates networkStates,
                                                 std::stop_token stop) {
    wx::AsyncStream<wx::NetworkState> states = networkStates();
    while (true) {
        // One state at a time: the next is taken only when the follow-up has ended.
        std::optional<wx::NetworkState> state = co_await states.next(stop);
        if (!state || !model)
            co_return;
        co_await model->followNetworkState(std::move(*state));
    }
}

QCoro::Task<void> TimeStore::observeReplayOutcomes(QPointer<TimeStore> model,
                                                   wx::AsyncStream<wx::ReplayOutcome> outcomes,
                                                   std::stop_token stop) {
    while (true) {
        std::optional<wx::ReplayOutcome> outcome = co_await outcomes.next(stop);
        if (!outcome || !model)
            co_return;
        model->recordOutcome(*outcome);
    }
}

} // namespace tallyworth
