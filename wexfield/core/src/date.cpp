/*
 * Converts instants to and from fixed ISO 8601 text, a space-separated database text, and seconds
 * counted from 1970 or from 2001-01-01 UTC. Formatting splits the instant into UTC civil fields
 * and zero-pads them. Parsing walks the text with a digit cursor, reads an optional fraction and
 * zone, then validates and assembles the instant in makeDate. All text output is UTC with
 * millisecond precision. Parsing returns nullopt on any malformed or out-of-range text rather than
 * throwing.
 */
#include "wexfield/core/date.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono;

namespace wx {

namespace {

// Seconds from 1970 to the 2001 reference date, used to shift between the two epochs.
constexpr double referenceDateSeconds = 978307200.0; // 2001-01-01T00:00:00Z

// The civil fields of a date in UTC, milliseconds truncated toward the past.
struct Civil {
    int year;
    unsigned month, day;
    long hours, minutes, seconds, millis;
};

Civil civil(Date date) {
    // Flooring rather than truncating keeps the fields right before 1970: an instant 1 ms before
    // the epoch gives 1969-12-31 23:59:59.999.
    const auto ms = floor<milliseconds>(date);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    const hh_mm_ss time{ms - day};
    return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), long(time.hours().count()),
            long(time.minutes().count()), long(time.seconds().count()),
            long(time.subseconds().count())};
}

QString pad(long value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

// A small cursor over ASCII date text.
class Reader {
public:
    explicit Reader(QStringView text) : text_(text) {}

    bool digits(int count, int& out) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            // Refuses non-ASCII digits that isDigit accepts, because subtracting '0' from their
            // code would not give a value from 0 to 9.
            if (pos_ >= text_.size() || !text_[pos_].isDigit() || text_[pos_].unicode() > 127)
                return false;
            value = value * 10 + (text_[pos_++].unicode() - '0');
        }
        out = value;
        return true;
    }
    bool literal(char16_t c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool peekDigit() const { return pos_ < text_.size() && text_[pos_].unicode() >= '0' && text_[pos_].unicode() <= '9'; }
    bool atEnd() const { return pos_ == text_.size(); }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

std::optional<Date> makeDate(int y, int mo, int d, int h, int mi, int s, nanoseconds fraction,
                             minutes offset) {
    const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    // year_month_day::ok rejects impossible days such as February 30; the time fields are checked
    // here, so a leap second of 60 is refused.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // Whole seconds first: the clock's nanoseconds cover only about 1678 to 2262.
    const sys_seconds whole = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - offset;
    // Refuses instants at or beyond the clock's limits before the cast to the clock's duration,
    // which would otherwise overflow.
    if (whole <= floor<seconds>(Date::min()) || whole >= floor<seconds>(Date::max()))
        return std::nullopt;
    return time_point_cast<Date::duration>(whole) + duration_cast<Date::duration>(fraction);
}

// Reads a fraction of the second after the '.', up to nanoseconds.
bool readFraction(Reader& r, nanoseconds& out) {
    long long value = 0;
    int count = 0;
    // Consumes every digit but keeps only the first nine, so extra precision is truncated; the
    // value is then scaled up, so .5 gives 500000000 ns.
    while (r.peekDigit()) {
        int digit = 0;
        r.digits(1, digit);
        if (count < 9) {
            value = value * 10 + digit;
            ++count;
        }
    }
    if (count == 0)
        return false;
    for (int i = count; i < 9; ++i)
        value *= 10;
    out = nanoseconds{value};
    return true;
}

bool readZone(Reader& r, minutes& offset) {
    if (r.literal(u'Z'))
        return true;
    int sign = 0;
    if (r.literal(u'+'))
        sign = 1;
    else if (r.literal(u'-'))
        sign = -1;
    else
        return false;
    int h = 0, m = 0;
    if (!r.digits(2, h))
        return false;
    // The colon is optional, so both +05:30 and +0530 give 330 minutes.
    r.literal(u':');
    if (!r.digits(2, m) || h > 23 || m > 59)
        return false;
    offset = minutes{sign * (h * 60 + m)};
    return true;
}

} // namespace

QString ISO8601Format::format(Date date) const {
    const Civil c = civil(date);
    QString text = pad(c.year, 4) + u'-' + pad(c.month, 2) + u'-' + pad(c.day, 2) + u'T'
        + pad(c.hours, 2) + u':' + pad(c.minutes, 2) + u':' + pad(c.seconds, 2);
    // Only milliseconds are written; any finer part of the instant is dropped.
    if (fractionalSeconds)
        text += u'.' + pad(c.millis, 3);
    return text + u'Z';
}

std::optional<Date> ISO8601Format::parse(QStringView text) const {
    Reader r(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!r.digits(4, y) || !r.literal(u'-') || !r.digits(2, mo) || !r.literal(u'-')
        || !r.digits(2, d) || !r.literal(u'T') || !r.digits(2, h) || !r.literal(u':')
        || !r.digits(2, mi) || !r.literal(u':') || !r.digits(2, s))
        return std::nullopt;
    nanoseconds fraction{0};
    const bool hasFraction = r.literal(u'.');
    // The fraction must be present exactly when this format expects it, so each format instance
    // accepts only its own shape.
    if (hasFraction != fractionalSeconds)
        return std::nullopt;
    if (hasFraction && !readFraction(r, fraction))
        return std::nullopt;
    minutes offset{0};
    if (!readZone(r, offset) || !r.atEnd())
        return std::nullopt;
    return makeDate(y, mo, d, h, mi, s, fraction, offset);
}

QString formatDatabaseDate(Date date) {
    const Civil c = civil(date);
    return pad(c.year, 4) + u'-' + pad(c.month, 2) + u'-' + pad(c.day, 2) + u' ' + pad(c.hours, 2)
        + u':' + pad(c.minutes, 2) + u':' + pad(c.seconds, 2) + u'.' + pad(c.millis, 3);
}

std::optional<Date> parseDatabaseDate(QStringView text) {
    Reader r(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!r.digits(4, y) || !r.literal(u'-') || !r.digits(2, mo) || !r.literal(u'-')
        || !r.digits(2, d) || !r.literal(u' ') || !r.digits(2, h) || !r.literal(u':')
        || !r.digits(2, mi) || !r.literal(u':') || !r.digits(2, s))
        return std::nullopt;
    nanoseconds fraction{0};
    // Unlike the ISO parse, the fraction here is optional and the text carries no zone; it is read
    // as UTC.
    if (r.literal(u'.') && !readFraction(r, fraction))
        return std::nullopt;
    if (!r.atEnd())
        return std::nullopt;
    return makeDate(y, mo, d, h, mi, s, fraction, minutes{0});
}

double secondsSince1970(Date date) {
    return duration<double>(date.time_since_epoch()).count();
}

Date dateFromSecondsSince1970(double seconds) {
    // The clock counts nanoseconds in 64 bits (about 292 years either side of 1970);
    // converting a value outside that range, or NaN, would be undefined.
    constexpr double limit = 9.0e9;
    // NaN maps to the 1970 epoch, and infinities clamp to the limit.
    if (std::isnan(seconds))
        seconds = 0;
    seconds = std::clamp(seconds, -limit, limit);
    // Rounded to the microsecond: a double holds no more for today's dates.
    return Date{round<microseconds>(duration<double>(seconds))};
}

double secondsSinceReferenceDate(Date date) {
    return secondsSince1970(date) - referenceDateSeconds;
}

// Shifts reference-date seconds to 1970 seconds, so 0 gives the instant 978307200 seconds after
// 1970.
Date dateFromSecondsSinceReferenceDate(double seconds) {
    return dateFromSecondsSince1970(seconds + referenceDateSeconds);
}

} // namespace wx
