/*
 * Decides whether a punch may be booked and books it through the shared Store, which holds all the
 * state; the class keeps only a reference to it. A caller checks clockInFault (and
 * overlapsBookedSession) before clockIn, and passes the still open punch to clockOut. Both booking
 * paths go through remember, which records the event id against the booked punch. bookedBy then
 * returns that punch when the same event arrives again, so it is not booked twice.
 */
#include "attendancerules.h"

#include <QDateTime>

namespace timeservice {

AttendanceRules::AttendanceRules(Store& store) : store_(store) {}

QString AttendanceRules::workDate(double seconds) {
    // Seconds become whole milliseconds (1.5 s gives 1500 ms), and fromMSecsSinceEpoch yields
    // local time, so the date is the local calendar day.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0)).date().toString(Qt::ISODate);
}

std::optional<ClockInFault> AttendanceRules::taskFault(const QString& task) {
    if (task.trimmed().isEmpty())
        return ClockInFault::emptyTask;
    // Counts code points, so a character stored as a surrogate pair counts once: 500 pass, 501
    // fail.
    if (QStringView(task).toUcs4().size() > longestTask)
        return ClockInFault::taskTooLong;
    return std::nullopt;
}

std::optional<ClockInFault> AttendanceRules::clockInFault(std::int64_t userId,
                                                          std::optional<std::int64_t> projectId,
                                                          const QString& task) {
    // A missing project id is reported as unknownProject too. The order of the checks decides
    // which single fault a caller sees.
    if (!projectId || !store_.hasProject(userId, *projectId))
        return ClockInFault::unknownProject;
    if (const auto fault = taskFault(task))
        return fault;
    if (store_.openPunch(userId))
        return ClockInFault::alreadyClockedIn;
    return std::nullopt;
}

bool AttendanceRules::overlapsBookedSession(std::int64_t userId, double at) {
    const auto end = store_.latestSessionEnd(userId);
    // With no session ended there is no overlap; an instant equal to the latest end does not
    // overlap either.
    return end && at < *end;
}

std::optional<Punch> AttendanceRules::bookedBy(std::int64_t userId, const std::optional<QString>& eventId) {
    if (!eventId)
        return std::nullopt;
    if (const auto punchId = store_.appliedEventPunch(userId, *eventId))
        return store_.punch(*punchId);
    return std::nullopt;
}

Punch AttendanceRules::clockIn(std::int64_t userId, double at, std::int64_t projectId, const QString& task,
                               const std::optional<QString>& eventId) {
    return remember(userId, store_.openNewPunch(userId, workDate(at), at, projectId, task), eventId);
}

Punch AttendanceRules::clockOut(std::int64_t userId, const Punch& open, double at,
                                const std::optional<QString>& eventId) {
    return remember(userId, store_.closePunch(open, at), eventId);
}

Punch AttendanceRules::remember(std::int64_t userId, const Punch& punch, const std::optional<QString>& eventId) {
    // Without an event id nothing is recorded, so a repeat of such a call books again.
    if (eventId)
        store_.recordAppliedEvent(userId, *eventId, punch.id);
    return punch;
}

} // namespace timeservice
