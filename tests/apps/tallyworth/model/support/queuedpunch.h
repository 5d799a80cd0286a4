#pragma once

#include "tallyworth/api/punchevent.h"
#include "wexfield/store/pendingmutation.h"

#include <QString>

#include <cstdint>

namespace modeltest {

// A clock-in stamped now on the device, with a fresh event id.
tallyworth::PunchEvent clockInNow(std::int64_t project);
// A clock-out stamped at the given second since 1970, with a fresh event id.
tallyworth::PunchEvent clockOutAt(double at);

// The outbox entry the app queues for a punch: the event id is entity id and
// idempotency key.
wx::PendingMutation queuedEntry(const tallyworth::PunchEvent& event,
                                QString entity = QStringLiteral("punch"));

// What the error line says after a replay in which the service refused queued punches,
// after their count.
inline const QString rejectedPunchesText =
    QStringLiteral(" queued punch(es) were rejected by the server \u2014 check your timesheet.");

} // namespace modeltest
