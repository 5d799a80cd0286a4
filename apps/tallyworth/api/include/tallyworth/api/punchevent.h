#pragma once

#include "wexfield/core/record.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tallyworth {

// A punch stamped on the device: sent in punch batches, queued in the outbox and kept
// as the queued clock-in. `direction` stays plain text ("in" or "out") and is not
// checked when read; `at` is floating seconds since 1970.
struct PunchEvent {
    QString eventId;
    QString direction;
    double at = 0;
    std::optional<std::int64_t> projectId;
    std::optional<QString> task;

    static constexpr auto fields() {
        return std::tuple{wx::field("eventId", &PunchEvent::eventId), wx::field("direction", &PunchEvent::direction),
                          wx::field("at", &PunchEvent::at), wx::field("projectId", &PunchEvent::projectId),
                          wx::field("task", &PunchEvent::task)};
    }
    friend bool operator==(const PunchEvent& a, const PunchEvent& b) { return wx::fieldsEqual(a, b); }
};

} // namespace tallyworth
