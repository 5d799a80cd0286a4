#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timerecords.h"
#include "tallyworth/api/timeresponses.h"
#include "tallyworth/model/sessionkeeper.h"

#include "wexfield/core/date.h"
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
    // A punch as it was asked for: what, its event id, and when on the service's clock.
    struct PressedPunch {
        wx::Punch::Direction direction;
        QString eventId;
        double at = 0;
    };
    // What a queued clock-in carries, read when it is queued.
    struct Draft {
        std::optional<qint64> projectId;
        QString task;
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
        std::function<Draft()> draft;
    };

    explicit PunchDesk(Parts parts, QObject* parent = nullptr);

    // Stamps a punch before any request: one that ends up queued carries the moment it
    // was pressed, on the service's clock as far as it is known.
    PressedPunch press(wx::Punch::Direction direction) const;
    // Sends a ClockInRequest or ClockOutRequest carrying pressed's event id.
    template <class Request> QCoro::Task<Result> punch(Request request, PressedPunch pressed);
    // Queues the punch an app ended while sending; called once at start.
    void queueLeftInFlight();

Q_SIGNALS:
    // The service's answer for the signed-in user: its open punch (none when closed).
    void openPunchAnswered(const std::optional<ServerPunch>& punch);
    // Today's status read while settling a punch without an answer.
    void todayAnswered(const TodayResponse& today);
    // A punch was queued (as it was queued) for its owner.
    void queued(const PunchEvent& punch, const std::optional<QString>& owner);
    // A punch could not be queued: the text says why.
    void queueFailed(const QString& text);

private:
    QCoro::Task<void> settleUnanswered(PressedPunch pressed, SessionTicket session,
                                       std::optional<ServerPunch> openBefore);
    void learnServiceTime(const ServerPunch& punch, wx::Punch::Direction direction,
                          wx::Date sentAt);
    void recordPunchLocally(const ServerPunch& punch, wx::Punch::Direction direction);
    PunchEvent eventOf(const PressedPunch& pressed) const;
    void notePunchInFlight(const PunchEvent& event, const std::optional<QString>& owner);
    void clearPunchInFlight();
    void queue(const PressedPunch& pressed, const std::optional<QString>& owner);
    // Throws when the outbox cannot take it.
    void enqueue(const PunchEvent& event, const std::optional<QString>& owner) const;

    Parts parts_;
};

} // namespace tallyworth
