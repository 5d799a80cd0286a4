#pragma once

#include "records.h"
#include "store.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace timeservice {

// Why a clock-in may not be booked, in the order the rules look.
enum class ClockInFault { unknownProject, emptyTask, taskTooLong, alreadyClockedIn };

// When a punch may be booked and booking it, whichever way it arrived (online or in a
// batch); callers word a refusal for their own answer. A booked punch remembers the event
// id that sent it, so that the same event is applied once.
class AttendanceRules {
public:
    // In characters (code points); far beyond what a person types as a task.
    static constexpr qsizetype longestTask = 500;

    explicit AttendanceRules(Store& store);

    // The work day an instant belongs to: its local calendar day, as "yyyy-MM-dd".
    static QString workDate(double seconds);

    // A task is kept exactly as sent, but must have a character other than a blank.
    static std::optional<ClockInFault> taskFault(const QString& task);
    // The first rule a clock-in breaks: the project must be the user's, the task sound,
    // and no punch open.
    std::optional<ClockInFault> clockInFault(std::int64_t userId, std::optional<std::int64_t> projectId,
                                             const QString& task);
    // Whether a clock-in at that instant would open a session that overlaps one booked.
    bool overlapsBookedSession(std::int64_t userId, double at);

    // The punch that event already booked, if any.
    std::optional<Punch> bookedBy(std::int64_t userId, const std::optional<QString>& eventId);
    Punch clockIn(std::int64_t userId, double at, std::int64_t projectId, const QString& task,
                  const std::optional<QString>& eventId);
    Punch clockOut(std::int64_t userId, const Punch& open, double at, const std::optional<QString>& eventId);

private:
    Punch remember(std::int64_t userId, const Punch& punch, const std::optional<QString>& eventId);

    Store& store_;
};

} // namespace timeservice
