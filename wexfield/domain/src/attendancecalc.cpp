#include "wexfield/domain/attendancecalc.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace wx::AttendanceCalc {

namespace {

// Ascending by instant; punches at the same instant keep their given order.
QList<Punch> inTimeOrder(QList<Punch> punches) {
    std::stable_sort(punches.begin(), punches.end(),
                     [](const Punch& a, const Punch& b) { return a.at < b.at; });
    return punches;
}

// Floating seconds from `from` to `to`. Far-apart instants would overflow the clock's
// integer ticks, so they are subtracted as floating seconds instead.
double secondsBetween(Date from, Date to) {
    using Seconds = std::chrono::duration<double>;
    Date::rep ticks = 0;
    if (!__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(),
                                &ticks))
        return Seconds(Date::duration(ticks)).count();
    return Seconds(to.time_since_epoch()).count() - Seconds(from.time_since_epoch()).count();
}

double nonNegativeSecondsBetween(Date from, Date to) {
    return std::max(0.0, secondsBetween(from, to));
}

// minutes × 60 in 64-bit integers; a product that does not fit saturates, which keeps
// the comparison right because no two instants are that far apart.
double thresholdSeconds(std::int64_t minutes) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(minutes, std::int64_t(60), &product))
        product = minutes > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
    return static_cast<double>(product);
}

} // namespace

AttendanceStatus status(const AttendanceDay& day) {
    if (day.isHoliday)
        return AttendanceStatus::holiday;
    if (day.isWeekOff)
        return AttendanceStatus::weekOff;
    if (!day.punches.isEmpty())
        return AttendanceStatus::present;
    if (day.hasApprovedLeave)
        return AttendanceStatus::leave;
    return AttendanceStatus::absent;
}

double workedSeconds(const QList<Punch>& punches, std::optional<Date> now) {
    double total = 0;
    std::optional<Date> openIn;
    for (const Punch& punch : inTimeOrder(punches)) {
        if (punch.direction == Punch::Direction::in) {
            if (!openIn)
                openIn = punch.at;
        } else if (openIn) {
            total += nonNegativeSecondsBetween(*openIn, punch.at);
            openIn.reset();
        }
    }
    if (openIn && now)
        total += nonNegativeSecondsBetween(*openIn, *now);
    return total;
}

bool isClockedIn(const QList<Punch>& punches) {
    if (punches.isEmpty())
        return false;
    return inTimeOrder(punches).constLast().direction == Punch::Direction::in;
}

bool isLate(Date firstIn, Date shiftStart, std::int64_t graceMinutes) {
    return secondsBetween(shiftStart, firstIn) > thresholdSeconds(graceMinutes);
}

bool isEarlyOut(Date lastOut, Date shiftEnd, std::int64_t toleranceMinutes) {
    return secondsBetween(lastOut, shiftEnd) > thresholdSeconds(toleranceMinutes);
}

} // namespace wx::AttendanceCalc
