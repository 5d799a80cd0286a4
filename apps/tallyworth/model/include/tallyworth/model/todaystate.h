#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timerecords.h"

#include "wexfield/core/date.h"

#include <QtGlobal>

#include <optional>

namespace tallyworth {

// Today as the model knows it, computed from plain values: no I/O, no signals.
// The service's open punch and booked totals, and the signed-in user's last punch still
// to be sent, which overrides the open punch for whether the user is clocked in.
class TodayState {
public:
    const std::optional<ServerPunch>& openPunch() const { return openPunch_; }
    // The last punch still to be sent, whatever its direction.
    const std::optional<PunchEvent>& lastQueuedPunch() const { return lastQueuedPunch_; }
    // That punch when it is a clock-in.
    const std::optional<PunchEvent>& queuedOpenEvent() const { return queuedOpenEvent_; }
    qint64 dayMinutes() const { return dayMinutes_; }
    qint64 sessionCount() const { return sessionCount_; }

    void setOpenPunch(std::optional<ServerPunch> punch) { openPunch_ = std::move(punch); }
    void setLastQueuedPunch(std::optional<PunchEvent> event);
    void setDayMinutes(qint64 minutes) { dayMinutes_ = minutes; }
    void setSessionCount(qint64 count) { sessionCount_ = count; }

    // The last punch still to be sent decides; without one, the service's open punch.
    bool isClockedIn() const;
    // Seconds worked today at now: the booked minutes plus the running part of the open
    // or queued session, which a queued clock-out ends where it was stamped.
    double workedToday(wx::Date now) const;

private:
    std::optional<ServerPunch> openPunch_;
    std::optional<PunchEvent> lastQueuedPunch_;
    std::optional<PunchEvent> queuedOpenEvent_;
    qint64 dayMinutes_ = 0;
    qint64 sessionCount_ = 0;
};

} // namespace tallyworth
