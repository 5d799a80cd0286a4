/*
 * Lists the possible verdicts for one person's day and pairs each case with its text through
 * TextEnumCases, where each spelling, such as weekOff, matches the case name exactly.
 */
#pragma once

#include "wexfield/core/textenum.h"

namespace wx {

// The verdict on one day of one person.
enum class AttendanceStatus { present, absent, leave, holiday, weekOff };

template <> struct TextEnumCases<AttendanceStatus> {
    static constexpr std::array cases{
        std::pair{AttendanceStatus::present, std::string_view("present")},
        std::pair{AttendanceStatus::absent, std::string_view("absent")},
        std::pair{AttendanceStatus::leave, std::string_view("leave")},
        std::pair{AttendanceStatus::holiday, std::string_view("holiday")},
        std::pair{AttendanceStatus::weekOff, std::string_view("weekOff")}};
};

} // namespace wx
