// Today's status, the projects, the replay of the offline queue and the network follow-up.
#include "tallyworth/model/timestore.h"

#include "outcome.h"
#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/errortext.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/sync/syncengine.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

QCoro::Task<void> TimeStore::refreshProjects() {
    const QPointer<TimeStore> self(this);
    Outcome<ProjectsResponse> answer = co_await attempt(client_->send(ProjectsRequest{}));
    if (!self || !answer.value)
        co_return;
    setProjects(std::move(answer.value->projects));
    if (!selectedProjectID_ && !projects_.isEmpty())
        setSelectedProjectID(projects_.first().id);
    if (const std::optional<QByteArray> data = caches::encodeProjects(projects_))
        profileStore_.set(*data, caches::projectsKey);
}

QCoro::Task<void> TimeStore::refreshToday() {
    const QPointer<TimeStore> self(this);
    Outcome<TodayResponse> answer = co_await attempt(client_->send(TodayRequest{}));
    if (!self)
        co_return;
    if (answer.value) {
        std::optional<ServerPunch> punch = std::move(answer.value->punch);
        setOpenPunch(punch && punch->status == u"open"_s ? std::move(punch) : std::nullopt);
        setDayMinutes(answer.value->dayMinutes);
        setSessions(answer.value->sessions);
        co_return;
    }
    const std::optional<wx::WXError> error = wxErrorOf(answer.error);
    if (error && error->is<wx::WXError::Offline>())
        co_return;
    if (error && error->is<wx::WXError::Unauthorized>())
        setPhase(Phase::signedOut);
    else
        setLastError(textualDescription(answer.error));
}

QCoro::Task<void> TimeStore::refreshProjectsAndToday() {
    const QPointer<TimeStore> self(this);
    co_await refreshProjects();
    if (self)
        co_await refreshToday();
}

QCoro::Task<void> TimeStore::replayQueue() {
    refreshQueuedCount();
    if (queuedCount_ <= 0 && !queuedOpenEvent_)
        co_return;
    const QPointer<TimeStore> self(this);
    // The replay's own failure is dropped: what it left behind is read from the outbox.
    co_await attempt(syncEngine_->replayAll());
    if (!self)
        co_return;
    refreshQueuedCount();
    try {
        if (outbox_.pending().isEmpty()) {
            setQueuedOpenEvent(std::nullopt);
            persistQueueState();
        }
    } catch (...) {
    }
    try {
        const QList<wx::PendingMutation> remaining = outbox_.pending();
        const auto failed =
            std::count_if(remaining.cbegin(), remaining.cend(), [](const wx::PendingMutation& m) {
                return m.state == wx::PendingMutation::State::failed;
            });
        if (failed > 0)
            setLastError(
                QString::number(failed) +
                u" queued punch(es) were rejected by the server \u2014 check your timesheet."_s);
    } catch (...) {
    }
    co_await refreshToday();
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

} // namespace tallyworth
