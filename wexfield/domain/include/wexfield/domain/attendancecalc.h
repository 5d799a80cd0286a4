#pragma once

#include "wexfield/core/date.h"
#include "wexfield/domain/attendanceday.h"
#include "wexfield/domain/attendancestatus.h"
#include "wexfield/domain/punch.h"

#include <QList>

#include <cstdint>
#include <optional>

// Pure attendance rules: no clock is read, nothing fails, arguments are left as given.
namespace wx::AttendanceCalc {

// Holiday, then week off, then any punch, then approved leave; otherwise absent.
AttendanceStatus status(const AttendanceDay& day);

// Sum of closed in-out intervals in time order (earliest of consecutive ins counts,
// unmatched outs are ignored); an interval still open runs to now when given.
double workedSeconds(const QList<Punch>& punches, std::optional<Date> now);

// Whether the last punch in time order is an in.
bool isClockedIn(const QList<Punch>& punches);

// Whether firstIn is strictly more than graceMinutes after shiftStart.
bool isLate(Date firstIn, Date shiftStart, std::int64_t graceMinutes);

// Whether lastOut is strictly more than toleranceMinutes before shiftEnd.
bool isEarlyOut(Date lastOut, Date shiftEnd, std::int64_t toleranceMinutes);

} // namespace wx::AttendanceCalc
