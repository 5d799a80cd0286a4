#pragma once

#include "tallyworth/api/timerecords.h"

#include "wexfield/core/record.h"

#include <QtGlobal>

#include <optional>

namespace tallyworth {

// What the model knows of one person's day, and keeps between runs: the service's last
// answer (its open punch, booked minutes and session count), and what the punches queued
// since add to it: whether there were any, the sessions they opened, the seconds worked
// in the sessions their clock-outs closed, and the start of the session they left open.
// Beside it, the latest moment the service stamped on this person's punches: a punch
// queued later is never stamped before it.
struct KnownDay {
    std::optional<ServerPunch> openPunch;
    qint64 dayMinutes = 0;
    qint64 sessions = 0;
    bool queuedAny = false;
    qint64 queuedSessions = 0;
    double queuedClosedSeconds = 0;
    std::optional<double> queuedOpenSince;
    std::optional<double> latestServiceStamp;

    static constexpr auto fields() {
        return std::tuple{wx::field("openPunch", &KnownDay::openPunch),
                          wx::field("dayMinutes", &KnownDay::dayMinutes),
                          wx::field("sessions", &KnownDay::sessions),
                          wx::field("queuedAny", &KnownDay::queuedAny),
                          wx::field("queuedSessions", &KnownDay::queuedSessions),
                          wx::field("queuedClosedSeconds", &KnownDay::queuedClosedSeconds),
                          wx::field("queuedOpenSince", &KnownDay::queuedOpenSince),
                          wx::field("latestServiceStamp", &KnownDay::latestServiceStamp)};
    }
    friend bool operator==(const KnownDay& a, const KnownDay& b) { return wx::fieldsEqual(a, b); }

    // What carries over to a new day: the open session, the service's or a queued one.
    // The booked minutes and the counts were the earlier day's.
    KnownDay carriedToNextDay() const {
        KnownDay carried;
        carried.openPunch = openPunch;
        carried.queuedAny = queuedAny;
        carried.queuedOpenSince = queuedOpenSince;
        carried.latestServiceStamp = latestServiceStamp;
        return carried;
    }
};

} // namespace tallyworth
