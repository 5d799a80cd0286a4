// Punching online, the local record of each punch the service took, and the offline queue.
#include "tallyworth/model/timestore.h"

#include "modellog.h"
#include "spacetrimming.h"
#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/errortext.h"
#include "tallyworth/model/serviceanswer.h"
#include "tallyworth/store/punchrecord.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/outcome.h"
#include "wexfield/core/uuidtext.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/store/databaserecord.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using Direction = wx::Punch::Direction;

namespace tallyworth {

QCoro::Task<void> TimeStore::clockIn() {
    if (!selectedProjectID()) {
        setLastError(
            QCoreApplication::translate("TimeStore", "Select a project before clocking in."));
        co_return;
    }
    const QString task = trimmingSpaces(task_);
    if (task.isEmpty()) {
        setLastError(QCoreApplication::translate("TimeStore", "Add a task before clocking in."));
        co_return;
    }
    const PressedPunch pressed = press(Direction::in);
    co_await performPunch(ClockInRequest{*selectedProjectID(), task, pressed.eventId}, pressed);
}

QCoro::Task<void> TimeStore::clockOut() {
    const PressedPunch pressed = press(Direction::out);
    co_await performPunch(ClockOutRequest{pressed.eventId}, pressed);
}

// The punch is stamped when it is asked for, before any request: a punch that ends up
// queued carries the moment it was pressed, on the service's clock as far as it is known.
// Its event id goes with the online request too, so that the service knows a queued copy
// of a punch it already applied.
TimeStore::PressedPunch TimeStore::press(Direction direction) const {
    return {direction, wx::newUUIDText(), serviceClock_.now()};
}

template <class Request>
QCoro::Task<void> TimeStore::performPunch(Request request, PressedPunch pressed) {
    const QPointer<TimeStore> self(this);
    const SessionTicket session = sessionTicket();
    const std::optional<QString>& owner = session.owner();
    const Direction direction = pressed.direction;
    setBusy(true);
    setLastError(std::nullopt);
    // A new punch never overtakes queued ones: it waits behind them and goes out with them.
    if (hasDuePunches()) {
        queueOffline(pressed, owner);
        setBusy(false);
        requestReplay();
        co_return;
    }
    const std::optional<ServerPunch> openBefore = openPunch();
    notePunchInFlight(eventOf(pressed), owner);
    const wx::Date sentAt = std::chrono::system_clock::now();
    wx::Outcome<PunchResponse> answer = co_await wx::attempt(client_->send(std::move(request)));
    // The model gone meanwhile (the app quit): the punch in flight is queued at the next start.
    if (!self)
        co_return;
    noteExchange(answer.error);
    if (answer.value)
        learnServiceTime(answer.value->punch, direction, sentAt);

    // No verdict on the punch: kept as a punch taken offline would be.
    const std::optional<QString> verdict =
        answer.value ? std::nullopt : serviceVerdict(answer.error);
    if (!answer.value && !verdict) {
        co_await settleUnanswered(pressed, session, openBefore);
        if (self)
            setBusy(false);
        co_return;
    }
    const bool sameSession = session.stillCurrent();
    if (answer.value) {
        recordPunchLocally(answer.value->punch, direction);
        // Kept before the punch stops being in flight, so that an app ended right now
        // starts again on the state the service holds.
        if (sameSession)
            setOpenPunch(answer.value->punch.status == u"open"_s
                             ? std::optional(answer.value->punch)
                             : std::nullopt);
    }
    profileStore_.removeObject(caches::punchInFlightKey);
    // Signed out (or someone else signed in) meanwhile: the punch ends without a word.
    if (!sameSession) {
        setBusy(false);
        co_return;
    }
    if (verdict)
        setLastError(*verdict);
    // The minutes and the sessions come from today's status, which has the last word on
    // the open punch too.
    co_await refreshToday();
    if (!self)
        co_return;
    setBusy(false);
}

// The request may have reached the service before its answer went missing. Today's status
// tells whether it took effect; only when it did not, or when the service cannot be asked
// either, is the punch queued. A queued copy of a punch that did arrive is answered as a
// duplicate, because it carries the same event id.
QCoro::Task<void> TimeStore::settleUnanswered(PressedPunch pressed, SessionTicket session,
                                              std::optional<ServerPunch> openBefore) {
    const QPointer<TimeStore> self(this);
    wx::Outcome<TodayResponse> today = co_await wx::attempt(client_->send(TodayRequest{}));
    if (!self)
        co_return;
    noteExchange(today.error);
    const std::optional<QString>& owner = session.owner();
    const bool sameSession = session.stillCurrent();
    // Each outcome is kept before the punch stops being in flight: an app ended in between
    // queues it once more at its next start, which the service answers as a duplicate.
    if (today.value) {
        const std::optional<ServerPunch> punch = today.value->punch;
        const bool open = punch && punch->status == u"open"_s;
        const bool otherThanBefore = !openBefore || !punch || punch->id != openBefore->id;
        const bool tookEffect =
            pressed.direction == Direction::in ? open && otherThanBefore : !open || otherThanBefore;
        if (sameSession)
            applyToday(std::move(*today.value));
        if (tookEffect) {
            if (punch)
                recordPunchLocally(*punch, pressed.direction);
            profileStore_.removeObject(caches::punchInFlightKey);
            co_return;
        }
    }
    queueOffline(pressed, owner);
    profileStore_.removeObject(caches::punchInFlightKey);
    // The session is gone: the punch waits for its owner's next sign-in.
    const std::optional<wx::WXError> error =
        today.value ? std::nullopt : wx::wxErrorOf(today.error);
    const wx::WXError::Http* http = error ? error->as<wx::WXError::Http>() : nullptr;
    if (sameSession &&
        ((error && error->is<wx::WXError::Unauthorized>()) || (http && http->status == 401))) {
        setPhase(Phase::signedOut);
        co_return;
    }
    if (today.value)
        requestReplay(); // the service answers again: the punch goes out at once
    else if (!retry_.isScheduled())
        retry_.schedule();
}

// The service stamps an online punch on its own clock while it handles the request.
void TimeStore::learnServiceTime(const ServerPunch& punch, Direction direction, wx::Date sentAt) {
    const wx::Date receivedAt = std::chrono::system_clock::now();
    if (direction == Direction::in)
        serviceClock_.learn(punch.clockIn, sentAt, receivedAt);
    // A clock-out at the clock-in may have been moved there by the service.
    else if (punch.clockOut && *punch.clockOut > punch.clockIn)
        serviceClock_.learn(*punch.clockOut, sentAt, receivedAt);
}

void TimeStore::recordPunchLocally(const ServerPunch& punch, Direction direction) {
    const wx::Date at = direction == Direction::in ? wx::dateFromSecondsSince1970(punch.clockIn)
                        : punch.clockOut           ? wx::dateFromSecondsSince1970(*punch.clockOut)
                                                   : std::chrono::system_clock::now();
    const QString directionText = wx::rawText(direction);
    const PunchRecord record{QString::number(punch.id) + u'-' + directionText, directionText, at};
    try {
        database_.writer()->write([&](wx::Database& db) { wx::save(db, record); });
    } catch (...) {
        // The record is for this device only; a failed save changes nothing the user sees.
        modelLog().failure(u"Could not record a punch locally"_s, std::current_exception());
    }
}

// The punch as it is queued. Never before the punch it follows (a clock-out before the
// clock-in it closes): the offset learnt may have moved since that one was stamped.
PunchEvent TimeStore::eventOf(const PressedPunch& pressed) const {
    double at = pressed.at;
    if (const std::optional<PunchEvent>& last = today_.lastQueuedPunch())
        at = std::max(at, last->at);
    else if (openPunch())
        at = std::max(at, openPunch()->clockIn);
    std::optional<qint64> projectId;
    std::optional<QString> task;
    if (pressed.direction == Direction::in) {
        // Read when queued, after a failed request: edits made meanwhile are what is queued.
        projectId = selectedProjectID();
        task = trimmingSpaces(task_);
    }
    return PunchEvent{pressed.eventId, wx::rawText(pressed.direction), at, projectId, task};
}

// Written before an online punch is sent and removed once its outcome is known: a punch
// whose app ended meanwhile (killed, or quit) has no verdict, and is queued at the next
// start like any punch without one.
void TimeStore::notePunchInFlight(const PunchEvent& event, const std::optional<QString>& owner) {
    const std::optional<QByteArray> data =
        owner ? caches::encodePunchInFlight({*owner, event}) : std::nullopt;
    if (data)
        profileStore_.set(*data, caches::punchInFlightKey);
}

void TimeStore::queuePunchLeftInFlight() {
    const std::optional<QByteArray> data = profileStore_.data(caches::punchInFlightKey);
    if (!data)
        return;
    if (const std::optional<caches::PunchInFlight> punch = caches::decodePunchInFlight(*data)) {
        try {
            enqueue(punch->value, punch->owner);
        } catch (...) {
            modelLog().failure(u"Could not queue a punch left in flight"_s,
                               std::current_exception());
            return;
        }
    }
    profileStore_.removeObject(caches::punchInFlightKey);
}

void TimeStore::queueOffline(const PressedPunch& pressed, const std::optional<QString>& owner) {
    try {
        enqueue(eventOf(pressed), owner);
    } catch (...) {
        setLastError(QCoreApplication::translate("TimeStore", "Could not queue the punch: %1")
                         .arg(textualDescription(std::current_exception())));
        return;
    }
    refreshQueuedCount();
    setLastError(std::nullopt);
}

void TimeStore::enqueue(const PunchEvent& event, const std::optional<QString>& owner) const {
    const QByteArray payload = wx::JSONCoding::encoder().encode(event);
    punchQueue_.enqueue(wx::PendingMutation{.id = wx::newUUIDText(),
                                            .entity = u"punch"_s,
                                            .entityID = event.eventId,
                                            .endpoint = u"api/attendance/punch-batch"_s,
                                            .method = u"POST"_s,
                                            .payload = payload,
                                            .idempotencyKey = event.eventId,
                                            .baseVersion = std::nullopt,
                                            .createdAt = std::chrono::system_clock::now(),
                                            .attempts = 0,
                                            .state = wx::PendingMutation::State::pending},
                        owner);
}

} // namespace tallyworth
