#pragma once

#include "tallyworth/api/timerecords.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tallyworth {

// Answer of "api/login". `ok` must be present; its value is not consulted.
struct LoginResponse {
    bool ok = false;
    TimeUser user;

    static constexpr auto fields() {
        return std::tuple{wx::field("ok", &LoginResponse::ok), wx::field("user", &LoginResponse::user)};
    }
};

struct MeResponse {
    TimeUser user;

    static constexpr auto fields() { return std::tuple{wx::field("user", &MeResponse::user)}; }
};

struct ProjectsResponse {
    QList<TimeProject> projects;

    static constexpr auto fields() { return std::tuple{wx::field("projects", &ProjectsResponse::projects)}; }
};

// Today's status: the day's punch (if any), minutes booked and sessions.
struct TodayResponse {
    std::optional<ServerPunch> punch;
    std::int64_t dayMinutes = 0;
    std::int64_t sessions = 0;
    std::optional<bool> late;

    static constexpr auto fields() {
        return std::tuple{wx::field("punch", &TodayResponse::punch), wx::field("dayMinutes", &TodayResponse::dayMinutes),
                          wx::field("sessions", &TodayResponse::sessions), wx::field("late", &TodayResponse::late)};
    }
};

// Answer of clock-in and clock-out.
struct PunchResponse {
    ServerPunch punch;

    static constexpr auto fields() { return std::tuple{wx::field("punch", &PunchResponse::punch)}; }
};

// Answer of a punch batch, one result per event.
struct BatchResponse {
    QList<BatchResult> results;

    static constexpr auto fields() { return std::tuple{wx::field("results", &BatchResponse::results)}; }
};

} // namespace tallyworth
