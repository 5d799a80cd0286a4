#pragma once

#include "wexfield/core/record.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tallyworth {

// The signed-in user as the time service describes it.
struct TimeUser {
    QString email;
    QString name;
    QString org;
    QString role;
    bool isManager = false;

    static constexpr auto fields() {
        return std::tuple{wx::field("email", &TimeUser::email), wx::field("name", &TimeUser::name),
                          wx::field("org", &TimeUser::org), wx::field("role", &TimeUser::role),
                          wx::field("isManager", &TimeUser::isManager)};
    }
    friend bool operator==(const TimeUser& a, const TimeUser& b) { return wx::fieldsEqual(a, b); }
};

// A project a punch can be booked on; `id` is its identity.
struct TimeProject {
    std::int64_t id = 0;
    std::optional<QString> projectCode;
    QString name;
    std::optional<QString> status;

    static constexpr auto fields() {
        return std::tuple{wx::field("id", &TimeProject::id), wx::field("projectCode", &TimeProject::projectCode),
                          wx::field("name", &TimeProject::name), wx::field("status", &TimeProject::status)};
    }
    friend bool operator==(const TimeProject& a, const TimeProject& b) { return wx::fieldsEqual(a, b); }
};

// One work session as the service records it; status "open" marks the running one.
// Instants are floating seconds since 1970.
struct ServerPunch {
    std::int64_t id = 0;
    QString workDate;
    double clockIn = 0;
    std::optional<double> clockOut;
    std::optional<std::int64_t> breakMinutes;
    std::optional<std::int64_t> totalMinutes;
    QString status;
    std::optional<std::int64_t> projectId;
    std::optional<QString> task;

    static constexpr auto fields() {
        return std::tuple{wx::field("id", &ServerPunch::id),
                          wx::field("workDate", &ServerPunch::workDate),
                          wx::field("clockIn", &ServerPunch::clockIn),
                          wx::field("clockOut", &ServerPunch::clockOut),
                          wx::field("breakMinutes", &ServerPunch::breakMinutes),
                          wx::field("totalMinutes", &ServerPunch::totalMinutes),
                          wx::field("status", &ServerPunch::status),
                          wx::field("projectId", &ServerPunch::projectId),
                          wx::field("task", &ServerPunch::task)};
    }
    friend bool operator==(const ServerPunch& a, const ServerPunch& b) { return wx::fieldsEqual(a, b); }
};

// The service's verdict on one event of a punch batch.
struct BatchResult {
    QString eventId;
    QString status;
    std::optional<std::int64_t> punchId;
    std::optional<QString> error;

    static constexpr auto fields() {
        return std::tuple{wx::field("eventId", &BatchResult::eventId), wx::field("status", &BatchResult::status),
                          wx::field("punchId", &BatchResult::punchId), wx::field("error", &BatchResult::error)};
    }
};

// The JSON body the service sends with an error status.
struct ServerErrorBody {
    QString error;

    static constexpr auto fields() { return std::tuple{wx::field("error", &ServerErrorBody::error)}; }
};

// The body of a clock-in; the body of a clock-out holds the event id alone. The punch's
// event id makes a resent or queued copy of the same punch known to the service.
struct ClockInBody {
    std::int64_t projectId = 0;
    QString task;
    std::optional<QString> eventId;

    static constexpr auto fields() {
        return std::tuple{wx::field("projectId", &ClockInBody::projectId), wx::field("task", &ClockInBody::task),
                          wx::field("eventId", &ClockInBody::eventId)};
    }
};

struct ClockOutBody {
    std::optional<QString> eventId;

    static constexpr auto fields() { return std::tuple{wx::field("eventId", &ClockOutBody::eventId)}; }
};

} // namespace tallyworth
