#pragma once

#include "wexfield/domain/punch.h"

#include <QList>

namespace wx {

// What is known about one day of one person.
struct AttendanceDay {
    QList<Punch> punches; // in any order
    bool hasApprovedLeave = false;
    bool isHoliday = false;
    bool isWeekOff = false;

    AttendanceDay() = default;
    AttendanceDay(QList<Punch> punches, bool hasApprovedLeave, bool isHoliday, bool isWeekOff)
        : punches(std::move(punches))
        , hasApprovedLeave(hasApprovedLeave)
        , isHoliday(isHoliday)
        , isWeekOff(isWeekOff) {}

    // Punch lists compare element by element, in order.
    friend bool operator==(const AttendanceDay&, const AttendanceDay&) = default;
};

} // namespace wx
