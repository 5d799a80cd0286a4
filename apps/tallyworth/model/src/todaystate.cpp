#include "tallyworth/model/todaystate.h"

#include "wexfield/core/record.h"
#include "wexfield/domain/punch.h"

namespace tallyworth {

void TodayState::setLastQueuedPunch(std::optional<PunchEvent> event) {
    const bool clockIn = event && event->direction == wx::rawText(wx::Punch::Direction::in);
    queuedOpenEvent_ = clockIn ? event : std::nullopt;
    lastQueuedPunch_ = std::move(event);
}

bool TodayState::isClockedIn() const {
    if (lastQueuedPunch_)
        return queuedOpenEvent_.has_value();
    return openPunch_.has_value();
}

double TodayState::workedToday(wx::Date now) const {
    // In floating point: a huge minute count must not overflow.
    const double base = double(dayMinutes_) * 60.0;
    std::optional<double> start;
    if (openPunch_)
        start = openPunch_->clockIn;
    else if (queuedOpenEvent_)
        start = queuedOpenEvent_->at;
    if (!start)
        return base;
    const bool queuedOut = lastQueuedPunch_ && !queuedOpenEvent_;
    const double end = queuedOut ? lastQueuedPunch_->at : wx::secondsSince1970(now);
    const double elapsed = end - *start;
    return elapsed >= 0 ? base + elapsed : base;
}

} // namespace tallyworth
