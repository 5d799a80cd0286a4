#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timerecords.h"
#include "tallyworth/api/timeresponses.h"
#include "tallyworth/model/sessionkeeper.h"

#include "wexfield/core/date.h"
#include "wexfield/core/outcome.h"
#include "wexfield/domain/punch.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace os {
class UserDefaults;
}

namespace wx {
class DatabaseManager;
}

namespace tallyworth {

class PunchQueue;
class ReplayLoop;
class ServiceClock;
class ServiceLink;
class TodayState;

// Performs a punch, and keeps it as a punch taken offline when the service judged nothing.
// Stamped at its press, sent with its event id and recorded locally once the service
// booked it.
class PunchDesk : public QObject {
    Q_OBJECT

public:
    // What the form held at a clock-in's press: the project and the task as sent (trimmed).
    struct ClockInForm {
        qint64 projectId = 0;
        QString task;
    };
    // A punch as it was asked for: what, its event id, when on the service's clock, and
    // for a clock-in the form at the press. An edit made while it runs is for the next one.
    struct PressedPunch {
        wx::Punch::Direction direction;
        QString eventId;
        double at = 0;
        std::optional<ClockInForm> form;
    };
    // How a punch ended: kept (queued, or found booked in today's status), answered by the
    // service (booked, or refused with its verdict), or answered after the session that
    // sent it ended.
    struct Result {
        enum class End { kept, answered, sessionEnded };
        End end = End::kept;
        std::optional<QString> verdict;
    };
    // What the desk works with; the model owns them all.
    struct Parts {
        ServiceLink& link;
        SessionKeeper& session;
        ReplayLoop& replay;
        const PunchQueue& queue;
        ServiceClock& clock;
        os::UserDefaults& defaults;
        const wx::DatabaseManager& database;
        const TodayState& today;
        // Take the service's word for the signed-in user (a punch's answer, or today's
        // status read while settling a punch) and keep it for the next run before
        // returning: the desk forgets the punch in flight only after that.
        std::function<void(const ServerPunch&)> takePunch;
        std::function<void(const TodayResponse&)> takeToday;
    };

    explicit PunchDesk(Parts parts, QObject* parent = nullptr);

    // Stamp a punch before any request: one that ends up queued carries the moment it
    // was pressed, on the service's clock as far as it is known.
    PressedPunch pressClockIn(ClockInForm form) const;
    PressedPunch pressClockOut() const;
    // Sends the pressed punch as a ClockInRequest or ClockOutRequest with its event id,
    // or queues it behind the punches still to be sent.
    QCoro::Task<Result> punch(PressedPunch pressed);
    // Queues the punch an app ended while sending; called once at start.
    void queueLeftInFlight();

Q_SIGNALS:
    // A punch was queued (as it was queued) for its owner.
    void queued(const PunchEvent& punch, const std::optional<QString>& owner);
    // A punch could not be queued: the text says why.
    void queueFailed(const QString& text);

private:
    PressedPunch press(wx::Punch::Direction direction, std::optional<ClockInForm> form) const;
    QCoro::Task<wx::Outcome<PunchResponse>> send(const PressedPunch& pressed);
    QCoro::Task<void> settleUnanswered(PressedPunch pressed, PunchEvent sent,
                                       SessionTicket session,
                                       std::optional<ServerPunch> openBefore);
    void learnServiceTime(const ServerPunch& punch, wx::Punch::Direction direction,
                          wx::Date sentAt);
    void recordPunchLocally(const ServerPunch& punch, wx::Punch::Direction direction);
    PunchEvent eventOf(const PressedPunch& pressed) const;
    void notePunchInFlight(const PunchEvent& event, const std::optional<QString>& owner);
    void clearPunchInFlight();
    void queue(const PunchEvent& event, const std::optional<QString>& owner);
    // Throws when the outbox cannot take it.
    void enqueue(const PunchEvent& event, const std::optional<QString>& owner) const;

    Parts parts_;
};

} // namespace tallyworth
