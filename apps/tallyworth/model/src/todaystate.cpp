/*
 * Builds today's time clock state by laying the device's queued punches over the service's last
 * answer. takeAnswer rebuilds the day from a service answer and carries over only the latest
 * service stamp. takePunch folds in one confirmed punch. countQueued adds each queued punch's
 * sessions and closed seconds on top. Once setLastQueuedPunch has recorded a queued punch, that
 * punch decides shownOpenPunch, isClockedIn and the open span in workedToday, whatever the service
 * last said.
 */
#include "tallyworth/model/todaystate.h"

#include "wexfield/core/record.h"
#include "wexfield/domain/punch.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

bool isClockIn(const PunchEvent& punch) {
    return punch.direction == wx::rawText(wx::Punch::Direction::in);
}

bool isOpen(const ServerPunch& punch) {
    return punch.status == u"open"_s;
}

// The later of a moment known before and the punch's last stamp.
std::optional<double> laterStamp(std::optional<double> before, const ServerPunch& punch) {
    // The punch's last stamp is its clock-out when that is later: clock-in 100, clock-out 160
    // gives 160.
    const double stamp = punch.clockOut ? std::max(punch.clockIn, *punch.clockOut) : punch.clockIn;
    return before ? std::max(*before, stamp) : stamp;
}

} // namespace

std::optional<ServerPunch> TodayState::shownOpenPunch() const {
    if (!lastQueuedPunch_)
        return day_.openPunch;
    // The newest queued punch is a clock-out, so nothing shows as open, even if the service still
    // reports an open punch.
    if (!queuedOpenEvent_)
        return std::nullopt;
    // Built from the queued clock-in, because the service has not yet confirmed it.
    ServerPunch open;
    open.clockIn = queuedOpenEvent_->at;
    open.status = u"open"_s;
    open.projectId = queuedOpenEvent_->projectId;
    open.task = queuedOpenEvent_->task;
    return open;
}

void TodayState::takeAnswer(const std::optional<ServerPunch>& lastPunch, qint64 dayMinutes,
                            qint64 sessions, QDate date) {
    const std::optional<double> stamp = day_.latestServiceStamp;
    // Wiping the day also clears the queued counts, so queued punches must be counted again after
    // each answer.
    day_ = KnownDay{};
    date_ = date;
    day_.latestServiceStamp = lastPunch ? laterStamp(stamp, *lastPunch) : stamp;
    if (lastPunch && isOpen(*lastPunch))
        day_.openPunch = lastPunch;
    day_.dayMinutes = dayMinutes;
    day_.sessions = sessions;
}

void TodayState::takePunch(const ServerPunch& punch) {
    day_.latestServiceStamp = laterStamp(day_.latestServiceStamp, punch);
    day_.openPunch = isOpen(punch) ? std::optional(punch) : std::nullopt;
}

void TodayState::countQueued(const PunchEvent& punch, QDate date) {
    // Only a later date moves the day on; a punch dated earlier is counted into the current day.
    if (date > date_) {
        if (date_.isValid())
            day_ = day_.carriedToNextDay();
        date_ = date;
    }
    // The open span starts at the last queued clock-in once anything is queued, otherwise at the
    // service's open punch.
    const std::optional<double> since =
        day_.queuedAny ? day_.queuedOpenSince
        : day_.openPunch ? std::optional(day_.openPunch->clockIn)
                         : std::nullopt;
    day_.queuedAny = true;
    if (isClockIn(punch)) {
        ++day_.queuedSessions;
        day_.queuedOpenSince = punch.at;
        return;
    }
    // For example, an open span since 1000 closed at 1600 adds 600 seconds; a clock-out that is
    // not after the start adds nothing.
    if (since && punch.at > *since)
        day_.queuedClosedSeconds += punch.at - *since;
    day_.queuedOpenSince.reset();
}

void TodayState::setLastQueuedPunch(std::optional<PunchEvent> event) {
    queuedOpenEvent_ = event && isClockIn(*event) ? event : std::nullopt;
    lastQueuedPunch_ = std::move(event);
}

bool TodayState::isClockedIn() const {
    if (lastQueuedPunch_)
        return queuedOpenEvent_.has_value();
    return day_.openPunch.has_value();
}

double TodayState::workedToday(wx::Date now) const {
    // In floating point: a huge minute count must not overflow.
    const double base = double(day_.dayMinutes) * 60.0 + day_.queuedClosedSeconds;
    const std::optional<ServerPunch> open = shownOpenPunch();
    if (!open)
        return base;
    const double elapsed = wx::secondsSince1970(now) - open->clockIn;
    // A negative span, such as an open punch stamped after now, adds nothing.
    return elapsed >= 0 ? base + elapsed : base;
}

} // namespace tallyworth
