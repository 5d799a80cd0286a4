/*
 * Checks the punch screen's two text formatters against tables of inputs and expected texts: the
 * running clock from a count of seconds, and the booked total from whole minutes, covering signs,
 * non-finite values and values at the ends of their ranges.
 */
#include "tallyworth/ui/punchformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using tallyworth::ui::bookedTotalText;
using tallyworth::ui::workedClockText;

TEST(PunchFormat, TheClockShowsWholeSecondsAsHoursMinutesSeconds) {
    // Fractions are cut, so 59.9 shows 59; -0.5 cuts to zero and shows no sign; 1e19, past the
    // signed 64-bit range, shows dashes just as NaN does.
    const std::pair<double, QString> cases[] = {
        {0, u"00:00:00"_s},         {59.9, u"00:00:59"_s},       {3661, u"01:01:01"_s},
        {360000, u"100:00:00"_s},   {-0.5, u"00:00:00"_s},       {-61, u"-00:01:01"_s},
        {std::nan(""), u"--:--:--"_s},
        {std::numeric_limits<double>::infinity(), u"--:--:--"_s},
        {-std::numeric_limits<double>::infinity(), u"--:--:--"_s},
        {1e19, u"--:--:--"_s},
        {-1e18, u"-277777777777777:46:40"_s},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(workedClockText(seconds), text) << seconds;
}

TEST(PunchFormat, TheBookedTotalShowsHoursAndTwoDigitMinutes) {
    const std::pair<qint64, QString> cases[] = {
        {0, u"0:00"_s},   {59, u"0:59"_s},   {60, u"1:00"_s},
        {125, u"2:05"_s}, {1440, u"24:00"_s}, {-5, u"-0:05"_s},
        {std::numeric_limits<qint64>::min(), u"-153722867280912930:08"_s},
    };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(bookedTotalText(minutes), text) << minutes;
}
