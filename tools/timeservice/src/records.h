#pragma once

#include "timeservice/seeduser.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// What the service keeps, in the shapes its answers need.
namespace timeservice {

struct User {
    std::int64_t id = 0;
    QString email;
    QString name;
    QString org;
    QString role;
    bool isManager = false;
};

struct Project {
    std::int64_t id = 0;
    std::optional<QString> projectCode;
    QString name;
    std::optional<QString> status;
};

// Instants are seconds since 1970; workDate is the local calendar day of the clock-in.
struct Punch {
    std::int64_t id = 0;
    QString workDate;
    double clockIn = 0;
    std::optional<double> clockOut;
    std::optional<std::int64_t> totalMinutes;
    QString status;
    std::optional<std::int64_t> projectId;
    std::optional<QString> task;
};

} // namespace timeservice
