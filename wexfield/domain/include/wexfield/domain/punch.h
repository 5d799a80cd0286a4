/*
 * Defines one punch record with its field table and the text forms of its direction. fields pairs
 * each member with a name, so generic record code can walk the members one by one, and equality
 * goes through fieldsEqual over that table. Direction is spelled in and out.
 */
#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/record.h"
#include "wexfield/core/textenum.h"

#include <QString>

#include <optional>
#include <utility>

namespace wx {

// One clock-in or clock-out at an instant, independent of any service.
struct Punch {
    enum class Direction { in, out };

    QString eventID;
    Direction direction = Direction::in;
    Date at;
    std::optional<double> latitude;  // degrees
    std::optional<double> longitude; // degrees

    // Needed by the JSON decoder, which fills the fields one by one.
    Punch() = default;
    Punch(QString eventID, Direction direction, Date at,
          std::optional<double> latitude = std::nullopt,
          std::optional<double> longitude = std::nullopt)
        : eventID(std::move(eventID))
        , direction(direction)
        , at(at)
        , latitude(latitude)
        , longitude(longitude) {}

    // A member left out of this tuple is not seen by fieldsEqual or by any other code that walks
    // the table.
    static constexpr auto fields() {
        return std::tuple{field("eventID", &Punch::eventID), field("direction", &Punch::direction),
                          field("at", &Punch::at), field("latitude", &Punch::latitude),
                          field("longitude", &Punch::longitude)};
    }
    friend bool operator==(const Punch& a, const Punch& b) { return fieldsEqual(a, b); }
};

template <> struct TextEnumCases<Punch::Direction> {
    static constexpr std::array cases{std::pair{Punch::Direction::in, std::string_view("in")},
                                      std::pair{Punch::Direction::out, std::string_view("out")}};
};

} // namespace wx
