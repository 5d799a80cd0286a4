#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

namespace wx {

// An instant, kept at the system clock's precision (finer than a microsecond).
using Date = std::chrono::system_clock::time_point;

// ISO-8601 date-time text in UTC: 2024-05-06T07:08:09.123Z, or without the fraction.
// Parsing accepts "Z" or a numeric offset (+hh:mm, +hhmm).
struct ISO8601Format {
    bool fractionalSeconds;

    QString format(Date date) const;
    // A fractional format needs a fraction of the second; the other refuses one.
    std::optional<Date> parse(QStringView text) const;
};

// The database's date text: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, whatever the machine's zone.
QString formatDatabaseDate(Date date);
std::optional<Date> parseDatabaseDate(QStringView text);

// Floating seconds since 1970-01-01 00:00:00 UTC, as the time service writes instants.
double secondsSince1970(Date date);
Date dateFromSecondsSince1970(double seconds);

// Seconds since 2001-01-01 00:00:00 UTC, the default JSON form of a date.
double secondsSinceReferenceDate(Date date);
Date dateFromSecondsSinceReferenceDate(double seconds);

} // namespace wx
