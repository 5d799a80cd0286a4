// Punching online, the local punch mirror and the offline queue.
#include "tallyworth/model/timestore.h"

#include "modellog.h"
#include "spacetrimming.h"
#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/errortext.h"
#include "tallyworth/store/punchrecord.h"

#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/outcome.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/store/databaserecord.h"

#include <QCoreApplication>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;
using Direction = wx::Punch::Direction;

namespace tallyworth {

namespace {

QString newUUIDText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QCoro::Task<void> TimeStore::clockIn() {
    if (!selectedProjectID_) {
        setLastError(
            QCoreApplication::translate("TimeStore", "Select a project before clocking in."));
        co_return;
    }
    const QString task = trimmingSpaces(task_);
    if (task.isEmpty()) {
        setLastError(QCoreApplication::translate("TimeStore", "Add a task before clocking in."));
        co_return;
    }
    co_await performPunch(ClockInRequest{*selectedProjectID_, task}, Direction::in);
}

QCoro::Task<void> TimeStore::clockOut() {
    co_await performPunch(ClockOutRequest{}, Direction::out);
}

template <class Request>
QCoro::Task<void> TimeStore::performPunch(Request request, Direction direction) {
    const QPointer<TimeStore> self(this);
    const std::optional<QString> owner = ownerKey();
    setBusy(true);
    setLastError(std::nullopt);
    // A new punch never overtakes queued ones: it waits behind them and goes out with them.
    if (hasDuePunches()) {
        queueOffline(direction, owner);
        setBusy(false);
        requestReplay();
        co_return;
    }
    const std::optional<ServerPunch> openBefore = openPunch_;
    wx::Outcome<PunchResponse> answer = co_await wx::attempt(client_->send(std::move(request)));
    if (!self)
        co_return;
    noteExchange(answer.error);

    const std::optional<wx::WXError> error =
        answer.value ? std::nullopt : wx::wxErrorOf(answer.error);
    if (!answer.value && error && *error == wx::WXError::offline()) {
        co_await settleUnanswered(direction, owner, openBefore);
        if (self)
            setBusy(false);
        co_return;
    }
    if (answer.value)
        mirror(answer.value->punch, direction);
    // Signed out (or someone else signed in) meanwhile: the punch ends without a word.
    if (phase_ != Phase::ready || ownerKey() != owner) {
        setBusy(false);
        co_return;
    }
    if (!answer.value && !error) {
        setLastError(textualDescription(answer.error));
        setBusy(false);
        co_return;
    }
    if (!answer.value)
        setLastError(serviceErrorText(answer.error));
    // The open punch, the minutes and the sessions come only from today's status.
    co_await refreshToday();
    if (!self)
        co_return;
    setBusy(false);
}

// The request may have reached the service before the connection went. Today's status
// tells whether it took effect; only when it did not, or when the service cannot be asked
// either, is the punch queued. A queued copy of a punch that did arrive is refused by the
// service (already clocked in, or not clocked in) rather than applied twice, because every
// later punch queues behind it.
QCoro::Task<void> TimeStore::settleUnanswered(Direction direction, std::optional<QString> owner,
                                              std::optional<ServerPunch> openBefore) {
    const QPointer<TimeStore> self(this);
    wx::Outcome<TodayResponse> today = co_await wx::attempt(client_->send(TodayRequest{}));
    if (!self)
        co_return;
    noteExchange(today.error);
    const bool sameSession = phase_ == Phase::ready && ownerKey() == owner;
    if (today.value) {
        const std::optional<ServerPunch> punch = today.value->punch;
        const bool open = punch && punch->status == u"open"_s;
        const bool otherThanBefore = !openBefore || !punch || punch->id != openBefore->id;
        const bool tookEffect =
            direction == Direction::in ? open && otherThanBefore : !open || otherThanBefore;
        if (sameSession)
            applyToday(std::move(*today.value));
        if (tookEffect) {
            if (punch)
                mirror(*punch, direction);
            co_return;
        }
    }
    queueOffline(direction, owner);
    if (today.value)
        requestReplay(); // the service answers again: the punch goes out at once
    else if (!retryTimer_.isActive())
        scheduleRetry();
}

void TimeStore::mirror(const ServerPunch& punch, Direction direction) {
    const wx::Date at = direction == Direction::in ? wx::dateFromSecondsSince1970(punch.clockIn)
                        : punch.clockOut           ? wx::dateFromSecondsSince1970(*punch.clockOut)
                                                   : std::chrono::system_clock::now();
    const QString directionText = wx::rawText(direction);
    const PunchRecord record{QString::number(punch.id) + u'-' + directionText, directionText, at};
    try {
        database_.writer()->write([&](wx::Database& db) { wx::save(db, record); });
    } catch (...) {
        // The mirror is a local record only; a failed save changes nothing the user sees.
        modelLog().failure(u"Could not mirror a punch locally"_s, std::current_exception());
    }
}

void TimeStore::queueOffline(Direction direction, const std::optional<QString>& owner) {
    const QString eventId = newUUIDText();
    const double at = wx::secondsSince1970(std::chrono::system_clock::now());
    std::optional<qint64> projectId;
    std::optional<QString> task;
    if (direction == Direction::in) {
        // Read now, after the failed request: edits made meanwhile are what is queued.
        projectId = selectedProjectID_;
        task = trimmingSpaces(task_);
    }
    PunchEvent event{eventId, wx::rawText(direction), at, projectId, task};
    try {
        const QByteArray payload = wx::JSONCoding::encoder().encode(event);
        punchQueue_.enqueue(wx::PendingMutation{.id = newUUIDText(),
                                                .entity = u"punch"_s,
                                                .entityID = eventId,
                                                .endpoint = u"api/attendance/punch-batch"_s,
                                                .method = u"POST"_s,
                                                .payload = payload,
                                                .idempotencyKey = eventId,
                                                .baseVersion = std::nullopt,
                                                .createdAt = std::chrono::system_clock::now(),
                                                .attempts = 0,
                                                .state = wx::PendingMutation::State::pending},
                            owner);
    } catch (...) {
        setLastError(QCoreApplication::translate("TimeStore", "Could not queue the punch: %1")
                         .arg(textualDescription(std::current_exception())));
        return;
    }
    refreshQueuedCount();
    setLastError(std::nullopt);
}

} // namespace tallyworth
