#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timerecords.h"
#include "tallyworth/model/knownday.h"

#include "wexfield/core/date.h"

#include <QDate>
#include <QtGlobal>

#include <optional>

namespace tallyworth {

// Today as the model knows it, computed from plain values: no I/O, no signals.
// The service's last answer and what the punches queued since add to it (the known day),
// and the signed-in user's last punch not yet confirmed, which overrides the open punch
// for whether the user is clocked in and which session is open.
// The known day's figures belong to one date: a punch counted on a later one starts that
// day from what carries over (the open session), not from the earlier day's figures.
class TodayState {
public:
    const KnownDay& known() const { return day_; }
    // The date the known day's figures belong to.
    QDate date() const { return date_; }
    void setKnown(KnownDay day, QDate date) {
        day_ = std::move(day);
        date_ = date;
    }

    // The service's open punch as last known.
    const std::optional<ServerPunch>& openPunch() const { return day_.openPunch; }
    // The open session as shown: after a punch not yet confirmed, the clock-in that opened
    // one (a punch with no id and no work date yet) or none; else the service's open punch.
    std::optional<ServerPunch> shownOpenPunch() const;
    // The last punch still to be sent, whatever its direction.
    const std::optional<PunchEvent>& lastQueuedPunch() const { return lastQueuedPunch_; }
    // That punch when it is a clock-in.
    const std::optional<PunchEvent>& queuedOpenEvent() const { return queuedOpenEvent_; }
    // The service's booked minutes.
    qint64 dayMinutes() const { return day_.dayMinutes; }
    // The service's sessions and those the punches queued since opened.
    qint64 sessionCount() const { return day_.sessions + day_.queuedSessions; }

    // The service's answer on today, the given date (its last punch, open or closed); the
    // punches queued since are counted again from none.
    void takeAnswer(const std::optional<ServerPunch>& lastPunch, qint64 dayMinutes,
                    qint64 sessions, QDate date);
    // The service's answer on one punch (an online punch): open, it is the open punch.
    void takePunch(const ServerPunch& punch);
    void setOpenPunch(std::optional<ServerPunch> punch) { day_.openPunch = std::move(punch); }
    // The latest moment the service stamped on the user's punches, if any is known.
    std::optional<double> latestServiceStamp() const { return day_.latestServiceStamp; }
    // Counts a punch queued after the service's last answer, in the order queued, on the
    // day of date.
    void countQueued(const PunchEvent& punch, QDate date);
    void setLastQueuedPunch(std::optional<PunchEvent> event);

    // The last punch still to be sent decides; without one, the service's open punch.
    bool isClockedIn() const;
    // Seconds worked today at now: the booked minutes, the sessions queued punches closed,
    // and the running part of the open session.
    double workedToday(wx::Date now) const;

private:
    KnownDay day_;
    QDate date_;
    std::optional<PunchEvent> lastQueuedPunch_;
    std::optional<PunchEvent> queuedOpenEvent_;
};

} // namespace tallyworth
