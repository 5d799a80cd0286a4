/*
 * Makes punch events and the outbox entries that carry them, for tests that seed the app's queue
 * or compare against it.
 */
#include "queuedpunch.h"

#include "wexfield/core/date.h"
#include "wexfield/core/jsoncoding.h"

#include <QUuid>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace modeltest {

namespace {

QString freshId() {
    // An upper-case UUID without braces, so each call gives a different event id.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

tallyworth::PunchEvent clockInNow(std::int64_t project) {
    return {freshId(), u"in"_s, wx::secondsSince1970(std::chrono::system_clock::now()), project,
            u"Docs"_s};
}

tallyworth::PunchEvent clockOutAt(double at) {
    return {freshId(), u"out"_s, at, std::nullopt, std::nullopt};
}

wx::PendingMutation queuedEntry(const tallyworth::PunchEvent& event, QString entity) {
    // The entry's own id is the event id with an M- prefix, so event AB gives M-AB. It is stamped
    // with the current time and starts out pending.
    return {u"M-"_s + event.eventId,
            std::move(entity),
            event.eventId,
            u"api/attendance/punch-batch"_s,
            u"POST"_s,
            wx::JSONCoding::encoder().encode(event),
            event.eventId,
            std::nullopt,
            std::chrono::system_clock::now(),
            0,
            wx::PendingMutation::State::pending};
}

} // namespace modeltest
