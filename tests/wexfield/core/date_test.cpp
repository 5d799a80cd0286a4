/*
 * Tests the date helpers: ISO 8601 formatting and parsing through the two JSONCoding formats, the
 * database text form, and conversion to and from seconds since 1970. Formatting always writes UTC
 * and cuts extra precision down to milliseconds. Parsing returns an empty optional for anything
 * outside the exact accepted shape or range.
 */
#include "wexfield/core/date.h"
#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono;
using wx::Date;

namespace {
// Builds a UTC instant from calendar fields, with no time zone involved.
Date at(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms}};
}
} // namespace

TEST(ISO8601, FormatsInUTCWithAndWithoutFraction) {
    // Adding 45 ms and 999 µs formats as .045, not .046, so the fraction is truncated. The plain
    // format drops the fraction entirely.
    const Date date = at(2024, 3, 9, 7, 5, 2, 45) + microseconds{999};
    EXPECT_EQ(wx::JSONCoding::iso8601Fractional.format(date), u"2024-03-09T07:05:02.045Z"_s);
    EXPECT_EQ(wx::JSONCoding::iso8601.format(date), u"2024-03-09T07:05:02Z"_s);
}

TEST(ISO8601, ParsesWhatEachFormatAccepts) {
    struct Case {
        QString text;
        bool fractional;
        std::optional<Date> expected;
    };
    const Date base = at(2024, 3, 9, 7, 5, 2, 0);
    // The fractional format requires a fraction and accepts one to six digits, so .5 gives 500 ms.
    // The plain format refuses any fraction. Offsets with or without a colon are turned into UTC:
    // 09:05+02:00 and 02:05-0500 both become 07:05Z. A missing zone, an impossible day, hour 24,
    // trailing text and an empty string are all refused.
    const std::vector<Case> cases = {
        {u"2024-03-09T07:05:02.045Z"_s, true, base + milliseconds{45}},
        {u"2024-03-09T07:05:02.5Z"_s, true, base + milliseconds{500}},
        {u"2024-03-09T07:05:02.123456Z"_s, true, base + microseconds{123456}},
        {u"2024-03-09T07:05:02Z"_s, true, std::nullopt},
        {u"2024-03-09T07:05:02Z"_s, false, base},
        {u"2024-03-09T09:05:02+02:00"_s, false, base},
        {u"2024-03-09T02:05:02-0500"_s, false, base},
        {u"2024-03-09T07:05:02.045Z"_s, false, std::nullopt},
        {u"2024-03-09"_s, false, std::nullopt},
        {u"2024-02-30T00:00:00Z"_s, false, std::nullopt},
        {u"2024-03-09T24:00:00Z"_s, false, std::nullopt},
        {u"2024-03-09T07:05:02"_s, false, std::nullopt},
        {u"2024-03-09T07:05:02Zjunk"_s, false, std::nullopt},
        {u"２０２４-03-09T07:05:02Z"_s, false, std::nullopt}, // full-width digits
        {u""_s, false, std::nullopt},
        {u"6253-01-02T03:04:05Z"_s, false, std::nullopt}, // beyond the clock's range
        {u"1600-01-02T03:04:05Z"_s, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const wx::ISO8601Format format{c.fractional};
        EXPECT_EQ(format.parse(c.text), c.expected) << c.text.toStdString() << " fractional=" << c.fractional;
    }
}

TEST(DatabaseDate, IsUTCTextWithMillisecondsWhateverTheTimeZone) {
    const char* previous = std::getenv("TZ");
    // Switching the process to a non-UTC zone shows that database text ignores the local zone. The
    // previous TZ is restored below so later tests keep their own zone.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    // The extra 700 µs is dropped rather than rounded, which would otherwise carry the value into
    // the year 2000.
    const Date date = at(1999, 12, 31, 23, 59, 59, 999) + microseconds{700};
    EXPECT_EQ(wx::formatDatabaseDate(date), u"1999-12-31 23:59:59.999"_s);
    EXPECT_EQ(wx::parseDatabaseDate(u"1999-12-31 23:59:59.999"_s), at(1999, 12, 31, 23, 59, 59, 999));
    // Only the space separator is accepted, and year 9999 is also refused.
    EXPECT_EQ(wx::parseDatabaseDate(u"1999-12-31T23:59:59.999"_s), std::nullopt);
    EXPECT_EQ(wx::parseDatabaseDate(u"9999-12-31 23:59:59.999"_s), std::nullopt);
    if (previous)
        setenv("TZ", previous, 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DatabaseDate, TextSortsInTimeOrder) {
    const Date a = at(2024, 1, 1, 9, 0, 0, 5);
    const Date b = at(2024, 1, 1, 10, 0, 0, 0);
    // Zero-padded, fixed-width text compares in time order: 09:00:00.005 sorts before
    // 10:00:00.000.
    EXPECT_LT(wx::formatDatabaseDate(a), wx::formatDatabaseDate(b));
}

TEST(SecondsSince1970, ConvertsBothWaysAndClampsWhatCannotBeRepresented) {
    const Date date = at(2024, 3, 9, 7, 5, 2, 250);
    // 1709967902.25 is 2024-03-09T07:05:02.25Z, with the fraction kept exactly.
    EXPECT_DOUBLE_EQ(wx::secondsSince1970(date), 1709967902.25);
    EXPECT_EQ(wx::dateFromSecondsSince1970(1709967902.25), date);
    // NaN maps to a default Date, and 1e300 is clamped to a late instant rather than overflowing.
    EXPECT_EQ(wx::dateFromSecondsSince1970(std::nan("")), Date{});
    EXPECT_GT(wx::dateFromSecondsSince1970(1e300), at(2200, 1, 1, 0, 0, 0, 0));
}
