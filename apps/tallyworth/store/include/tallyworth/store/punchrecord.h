#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/record.h"

#include <QString>

namespace tallyworth {

// The local copy of one punch that the time service confirmed: one row of "punch" per
// service punch and direction.
struct PunchRecord {
    // The service punch's id in decimal, "-", then the direction's raw text: "42-in".
    QString eventId;
    // The raw text of the punch direction: "in" or "out".
    QString direction;
    wx::Date at{};

    static constexpr const char* databaseTableName = "punch";

    static constexpr auto fields() {
        return std::tuple{wx::field("eventId", &PunchRecord::eventId),
                          wx::field("direction", &PunchRecord::direction),
                          wx::field("at", &PunchRecord::at)};
    }
};

} // namespace tallyworth
