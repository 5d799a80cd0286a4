#include "tallyworth/model/punchdesk.h"

#include "modellog.h"
#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/errortext.h"
#include "tallyworth/model/punchqueue.h"
#include "tallyworth/model/replayloop.h"
#include "tallyworth/model/serviceanswer.h"
#include "tallyworth/model/serviceclock.h"
#include "tallyworth/model/servicelink.h"
#include "tallyworth/model/todaystate.h"
#include "tallyworth/store/punchrecord.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/outcome.h"
#include "wexfield/core/uuidtext.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/store/databaserecord.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using Direction = wx::Punch::Direction;

namespace tallyworth {

PunchDesk::PunchDesk(Parts parts, QObject* parent)
    : QObject(parent)
    , parts_(std::move(parts)) {}

// Its event id goes with the online request too, so that the service knows a queued copy
// of a punch it already applied.
PunchDesk::PressedPunch PunchDesk::press(Direction direction,
                                         std::optional<ClockInForm> form) const {
    return {direction, wx::newUUIDText(), parts_.clock.now(), std::move(form)};
}

PunchDesk::PressedPunch PunchDesk::pressClockIn(ClockInForm form) const {
    return press(Direction::in, std::move(form));
}

PunchDesk::PressedPunch PunchDesk::pressClockOut() const {
    return press(Direction::out, std::nullopt);
}

QCoro::Task<PunchDesk::Result> PunchDesk::punch(PressedPunch pressed) {
    const QPointer<PunchDesk> self(this);
    const SessionTicket session = parts_.session.ticket();
    const Direction direction = pressed.direction;
    // A new punch never overtakes queued ones: it waits behind them and goes out with them.
    if (parts_.replay.hasDuePunches()) {
        queue(eventOf(pressed), session.owner());
        parts_.replay.request();
        co_return Result{};
    }
    const std::optional<ServerPunch> openBefore = parts_.today.openPunch();
    // The punch sent is the one noted in flight and, without a verdict, the one queued.
    const PunchEvent sent = eventOf(pressed);
    notePunchInFlight(sent, session.owner());
    const wx::Date sentAt = std::chrono::system_clock::now();
    QCoro::Task<wx::Outcome<PunchResponse>> request = send(pressed);
    wx::Outcome<PunchResponse> answer = co_await std::move(request);
    // The desk gone meanwhile (the app quit): the punch in flight is queued at the next start.
    if (!self)
        co_return Result{};
    if (answer.value)
        learnServiceTime(answer.value->punch, direction, sentAt);

    // No verdict on the punch: kept as a punch taken offline would be.
    const std::optional<QString> verdict =
        answer.value ? std::nullopt : serviceVerdict(answer.error);
    if (!answer.value && !verdict) {
        co_await settleUnanswered(pressed, sent, session, openBefore);
        co_return Result{};
    }
    const bool sameSession = session.stillCurrent();
    if (answer.value) {
        recordPunchLocally(answer.value->punch, direction);
        // Kept before the punch stops being in flight, so that an app ended right now
        // starts again on the state the service holds.
        if (sameSession)
            parts_.takePunch(answer.value->punch);
    }
    clearPunchInFlight();
    // Signed out (or someone else signed in) meanwhile: the punch ends without a word.
    if (!sameSession)
        co_return Result{Result::End::sessionEnded, std::nullopt};
    co_return Result{Result::End::answered, verdict};
}

QCoro::Task<wx::Outcome<PunchResponse>> PunchDesk::send(const PressedPunch& pressed) {
    if (pressed.form)
        return parts_.link.ask(
            ClockInRequest{pressed.form->projectId, pressed.form->task, pressed.eventId});
    return parts_.link.ask(ClockOutRequest{pressed.eventId});
}

// The request may have reached the service before its answer went missing. Today's status
// tells whether it took effect; only when it did not, or when the service cannot be asked
// either, is the punch queued. A queued copy of a punch that did arrive is answered as a
// duplicate, because it carries the same event id.
QCoro::Task<void> PunchDesk::settleUnanswered(PressedPunch pressed, PunchEvent sent,
                                              SessionTicket session,
                                              std::optional<ServerPunch> openBefore) {
    const QPointer<PunchDesk> self(this);
    wx::Outcome<TodayResponse> today = co_await parts_.link.ask(TodayRequest{});
    if (!self)
        co_return;
    const bool sameSession = session.stillCurrent();
    // Each outcome is kept before the punch stops being in flight: an app ended in between
    // queues it once more at its next start, which the service answers as a duplicate.
    if (today.value) {
        const std::optional<ServerPunch>& punch = today.value->punch;
        const bool open = punch && punch->status == u"open"_s;
        const bool otherThanBefore = !openBefore || !punch || punch->id != openBefore->id;
        const bool tookEffect =
            pressed.direction == Direction::in ? open && otherThanBefore : !open || otherThanBefore;
        if (sameSession)
            parts_.takeToday(*today.value);
        if (tookEffect) {
            if (punch)
                recordPunchLocally(*punch, pressed.direction);
            clearPunchInFlight();
            co_return;
        }
    }
    queue(sent, session.owner());
    clearPunchInFlight();
    // The session is gone: the punch waits for its owner's next sign-in.
    if (parts_.session.endIfRefused(session, today.error))
        co_return;
    if (today.value)
        parts_.replay.serviceAnswered(); // the service answers again: the punch goes out at once
    else
        parts_.replay.retryLater();
}

// The service stamps an online punch on its own clock while it handles the request.
void PunchDesk::learnServiceTime(const ServerPunch& punch, Direction direction, wx::Date sentAt) {
    const wx::Date receivedAt = std::chrono::system_clock::now();
    if (direction == Direction::in)
        parts_.clock.learn(punch.clockIn, sentAt, receivedAt);
    // A clock-out at the clock-in may have been moved there by the service.
    else if (punch.clockOut && *punch.clockOut > punch.clockIn)
        parts_.clock.learn(*punch.clockOut, sentAt, receivedAt);
}

void PunchDesk::recordPunchLocally(const ServerPunch& punch, Direction direction) {
    const wx::Date at = direction == Direction::in ? wx::dateFromSecondsSince1970(punch.clockIn)
                        : punch.clockOut           ? wx::dateFromSecondsSince1970(*punch.clockOut)
                                                   : std::chrono::system_clock::now();
    const QString directionText = wx::rawText(direction);
    const PunchRecord record{QString::number(punch.id) + u'-' + directionText, directionText, at};
    try {
        parts_.database.writer()->write([&](wx::Database& db) { wx::save(db, record); });
    } catch (...) {
        // The record is for this device only; a failed save changes nothing the user sees.
        modelLog().failure(u"Could not record a punch locally"_s, std::current_exception());
    }
}

// The punch as it is queued. Never before the punch it follows (a clock-out before the
// clock-in it closes): the offset learnt may have moved since that one was stamped.
PunchEvent PunchDesk::eventOf(const PressedPunch& pressed) const {
    double at = pressed.at;
    // Nor before a moment the service stamped itself (the end of a session closed online):
    // the offset learnt is only as good as half an exchange.
    if (const std::optional<double> stamped = parts_.today.latestServiceStamp())
        at = std::max(at, *stamped);
    if (const std::optional<PunchEvent>& last = parts_.today.lastQueuedPunch())
        at = std::max(at, last->at);
    else if (const std::optional<ServerPunch>& open = parts_.today.openPunch())
        at = std::max(at, open->clockIn);
    const std::optional<ClockInForm>& form = pressed.form;
    return PunchEvent{pressed.eventId, wx::rawText(pressed.direction), at,
                      form ? std::optional(form->projectId) : std::nullopt,
                      form ? std::optional(form->task) : std::nullopt};
}

// Written before an online punch is sent and removed once its outcome is known: a punch
// whose app ended meanwhile (killed, or quit) has no verdict, and is queued at the next
// start like any punch without one.
void PunchDesk::notePunchInFlight(const PunchEvent& event, const std::optional<QString>& owner) {
    const std::optional<QByteArray> data =
        owner ? caches::encodeOwnedPunch({*owner, event}) : std::nullopt;
    if (data)
        parts_.defaults.set(*data, caches::punchInFlightKey);
}

void PunchDesk::clearPunchInFlight() {
    parts_.defaults.removeObject(caches::punchInFlightKey);
}

void PunchDesk::queueLeftInFlight() {
    const std::optional<QByteArray> data = parts_.defaults.data(caches::punchInFlightKey);
    if (!data)
        return;
    if (const std::optional<caches::OwnedPunch> punch = caches::decodeOwnedPunch(*data)) {
        try {
            // Ended between queuing it and clearing this note: it is queued already.
            if (!parts_.queue.holdsEvent(punch->value.eventId))
                enqueue(punch->value, punch->owner);
        } catch (...) {
            modelLog().failure(u"Could not queue a punch left in flight"_s,
                               std::current_exception());
            return;
        }
    }
    clearPunchInFlight();
}

void PunchDesk::queue(const PunchEvent& event, const std::optional<QString>& owner) {
    try {
        enqueue(event, owner);
    } catch (...) {
        Q_EMIT queueFailed(QCoreApplication::translate("TimeStore", "Could not queue the punch: %1")
                               .arg(textualDescription(std::current_exception())));
        return;
    }
    Q_EMIT queued(event, owner);
}

void PunchDesk::enqueue(const PunchEvent& event, const std::optional<QString>& owner) const {
    const QByteArray payload = wx::JSONCoding::encoder().encode(event);
    parts_.queue.enqueue(wx::PendingMutation{.id = wx::newUUIDText(),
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
