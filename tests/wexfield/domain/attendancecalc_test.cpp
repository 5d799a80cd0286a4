/*
 * Tests AttendanceCalc's day status, worked time, clock-in state and late and early-out
 * thresholds. Helpers build punches at hours of one fixed day, so each case reads as clock times.
 * Worked time and clock-in state both sort punches by time before reading them, and the cases show
 * that ties keep their listed order. The threshold tests include grace values and instants at the
 * ends of the clock's range, where a careless sum would overflow.
 */
#include "wexfield/domain/attendancecalc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono;
using wx::AttendanceDay;
using wx::AttendanceStatus;
using wx::Date;
using wx::Punch;
namespace calc = wx::AttendanceCalc;

namespace {

// Every instant falls on the same day, so cases differ only by time of day.
Date at(int hour, int minute = 0, int second = 0) {
    return Date{sys_days{2024y / 5 / 6} + hours(hour) + minutes(minute) + seconds(second)};
}

// Punches share a default ID; the calculations never look at it here.
Punch in(int hour, int minute = 0, QString id = u"in"_s) {
    return Punch(std::move(id), Punch::Direction::in, at(hour, minute));
}
Punch out(int hour, int minute = 0, QString id = u"out"_s) {
    return Punch(std::move(id), Punch::Direction::out, at(hour, minute));
}

} // namespace

// AttendanceDay's flags are, in order, approved leave, holiday and week off, as the case names
// show. Holiday beats week off, both beat punches, punches beat approved leave, and a day with
// none of these is absent.
TEST(AttendanceCalcStatus, TheFirstApplicableRuleDecides) {
    const QList<Punch> worked{in(9), out(17)};
    struct Case {
        const char* name;
        AttendanceDay day;
        AttendanceStatus expected;
    };
    // A lone out punch still makes the day present, so presence is judged by any punch, not by a
    // completed shift.
    const Case cases[] = {
        {"holiday and week off", AttendanceDay({}, false, true, true), AttendanceStatus::holiday},
        {"holiday with punches", AttendanceDay(worked, true, true, false),
         AttendanceStatus::holiday},
        {"week off with punches", AttendanceDay(worked, true, false, true),
         AttendanceStatus::weekOff},
        {"punches and approved leave", AttendanceDay(worked, true, false, false),
         AttendanceStatus::present},
        {"only an out punch", AttendanceDay({out(17)}, false, false, false),
         AttendanceStatus::present},
        {"approved leave", AttendanceDay({}, true, false, false), AttendanceStatus::leave},
        {"nothing", AttendanceDay({}, false, false, false), AttendanceStatus::absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calc::status(c.day), c.expected);
    }
}

TEST(AttendanceCalcWorkedSeconds, PairsInsWithOutsInTimeOrder) {
    struct Case {
        const char* name;
        QList<Punch> punches;
        std::optional<Date> now;
        double expected;
    };
    // Punches are sorted by time; an in opens a shift only when none is open, and an out closes it
    // only when one is open. So in 8, in 9, out 10 counts from 8 and gives 7200, while a leading
    // or trailing out adds nothing. An open shift runs to now only when now is given and later
    // than the in.
    const Case cases[] = {
        {"no punches", {}, at(12), 0},
        {"no punches, no now", {}, std::nullopt, 0},
        {"one shift", {in(9), out(17)}, std::nullopt, 28'800},
        {"leading out ignored", {out(8), in(9), out(10)}, std::nullopt, 3600},
        {"second in ignored", {in(8), in(9), out(10)}, std::nullopt, 7200},
        {"trailing out ignored", {in(8), out(9), out(10)}, std::nullopt, 3600},
        {"two shifts", {in(8), out(12), in(13), out(17)}, at(23), 28'800},
        {"open in runs to now", {in(9)}, at(10), 3600},
        {"open in without now", {in(9)}, std::nullopt, 0},
        {"now before the open in", {in(9)}, at(8), 0},
        {"open in after a shift", {in(8), out(9), in(10)}, at(10, 30), 5400},
        {"in then out at the same time", {in(10), out(10)}, at(11), 0},
        {"out then in at the same time", {out(10), in(10)}, std::nullopt, 0},
        {"out then in at the same time, with now", {out(10), in(10)}, at(11), 3600},
        {"several days are summed",
         {in(9), out(10), Punch(u"d2"_s, Punch::Direction::in, at(9) + days(1)),
          Punch(u"d2"_s, Punch::Direction::out, at(11) + days(1))},
         std::nullopt,
         3 * 3600},
    };
    // In "out then in at the same time, with now", the stable sort keeps the out first, so it is
    // ignored and the in at 10 runs to 11 for 3600.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calc::workedSeconds(c.punches, c.now), c.expected);
    }
}

// Worked time is a double, so sub-second spans are kept: 1500 ms gives 1.5 and 250 ms of an open
// shift gives 0.25.
TEST(AttendanceCalcWorkedSeconds, KeepsFractionsOfASecond) {
    const Punch start(u"a"_s, Punch::Direction::in, at(9));
    const Punch end(u"b"_s, Punch::Direction::out, at(9) + 1500ms);
    EXPECT_DOUBLE_EQ(calc::workedSeconds({start, end}, std::nullopt), 1.5);
    EXPECT_DOUBLE_EQ(calc::workedSeconds({start}, at(9) + 250ms), 0.25);
}

TEST(AttendanceCalcWorkedSeconds, TheGivenOrderDoesNotMatterWhenTimesDiffer) {
    // Sorted, out 7 is ignored, in 8 opens, in 8:30 is ignored, out 10 closes for 2 hours, out 11
    // is ignored and in 12 runs to 17 for 5 hours, 7 hours in all.
    const QList<Punch> punches{out(7), in(8), in(8, 30), out(10), out(11), in(12)};
    const double expected = calc::workedSeconds(punches, at(17));
    ASSERT_EQ(expected, 7 * 3600);
    std::vector<int> order(punches.size());
    std::iota(order.begin(), order.end(), 0);
    int permutations = 0;
    do {
        QList<Punch> shuffled;
        for (int i : order)
            shuffled.append(punches[i]);
        ASSERT_EQ(calc::workedSeconds(shuffled, at(17)), expected);
        ASSERT_TRUE(calc::isClockedIn(shuffled));
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    // Six distinct punches give 6! = 720 orderings, each of which must give the same total and
    // leave the worker clocked in.
    EXPECT_EQ(permutations, 720);
}

TEST(AttendanceCalcIsClockedIn, TheLastPunchInTimeOrderDecides) {
    struct Case {
        const char* name;
        QList<Punch> punches;
        bool expected;
    };
    // Ties in time are broken by listed order, the last listed deciding; in the final case the
    // sort gives in 8, out 9, in 10, out 10, so the latest is an out.
    const Case cases[] = {
        {"no punches", {}, false},
        {"in", {in(9)}, true},
        {"in, in", {in(9), in(10)}, true},
        {"in, out, in", {in(9), out(10), in(11)}, true},
        {"in, out", {in(9), out(10)}, false},
        {"listed out of order", {out(10), in(9)}, false},
        {"same time, in listed last", {out(10), in(10)}, true},
        {"same time, out listed last", {in(10), out(10)}, false},
        {"same latest time after earlier punches", {in(8), in(10), out(10), out(9)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calc::isClockedIn(c.punches), c.expected);
    }
}

TEST(AttendanceCalcThresholds, LateAndEarlyAreStrictlyBeyondTheAllowance) {
    // These extremes check that minutes are turned into a duration without overflowing 64 bits.
    constexpr auto maxMinutes = std::numeric_limits<std::int64_t>::max();
    constexpr auto minMinutes = std::numeric_limits<std::int64_t>::min();
    const Date start = at(9);
    struct Case {
        const char* name;
        Date instant;
        std::int64_t minutes;
        bool expected;
    };
    // Late means strictly after start plus the grace; a negative grace moves the limit earlier, so
    // with -1 the limit is 8:59 and arriving at 8:58:59 is on time.
    const Case lateCases[] = {
        {"exactly at the end of the grace", start + 5min, 5, false},
        {"one second after the grace", start + 5min + 1s, 5, true},
        {"a millisecond after the grace", start + 5min + 1ms, 5, true},
        {"punctual with no grace", start, 0, false},
        {"a nanosecond late with no grace", start + 1ns, 0, true},
        {"early", start - 10min, 0, false},
        {"punctual with a negative grace", start, -1, true},
        {"early enough for a negative grace", start - 61s, -1, false},
        {"largest grace that fits", start + hours(24 * 365 * 200), maxMinutes / 60, false},
        {"grace beyond 64 bits", start + hours(24 * 365 * 200), maxMinutes, false},
        {"negative grace beyond 64 bits", start - hours(24 * 365 * 200), minMinutes, true},
    };
    for (const auto& c : lateCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calc::isLate(c.instant, start, c.minutes), c.expected);
    }

    const Date end = at(17);
    // Early out means strictly before end minus the tolerance; leaving after the shift end is
    // never early, and a tolerance of -1 makes leaving exactly at the end early.
    const Case earlyCases[] = {
        {"exactly at the end of the tolerance", end - 10min, 10, false},
        {"one second beyond the tolerance", end - 10min - 1s, 10, true},
        {"after the shift end, no tolerance", end + 1min, 0, false},
        {"after the shift end, some tolerance", end + 1min, 30, false},
        {"at the shift end, no tolerance", end, 0, false},
        {"at the shift end, negative tolerance", end, -1, true},
        {"tolerance beyond 64 bits", end - hours(24 * 365 * 200), maxMinutes, false},
        {"negative tolerance beyond 64 bits", end + hours(24 * 365 * 200), minMinutes, true},
    };
    for (const auto& c : earlyCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calc::isEarlyOut(c.instant, end, c.minutes), c.expected);
    }
}

// With the earliest and latest possible instants the difference must be computed without integer
// overflow.
TEST(AttendanceCalcThresholds, InstantsAtTheEndsOfTheClockRangeDoNotOverflow) {
    const Date earliest = Date::min();
    const Date latest = Date::max();
    EXPECT_TRUE(calc::isLate(latest, earliest, 0));
    EXPECT_FALSE(calc::isLate(earliest, latest, 0));
    EXPECT_TRUE(calc::isEarlyOut(earliest, latest, 1'000'000));
    const QList<Punch> span{Punch(u"a"_s, Punch::Direction::in, earliest),
                            Punch(u"b"_s, Punch::Direction::out, latest)};
    // The whole clock range is expected as seconds, within one second.
    EXPECT_NEAR(calc::workedSeconds(span, std::nullopt), 2 * 9.223372036854775807e9, 1.0);
    // A now earlier than the open in adds nothing, even at the range's ends.
    EXPECT_EQ(calc::workedSeconds({Punch(u"a"_s, Punch::Direction::in, latest)}, earliest), 0);
}
