/*
 * Builds PlannedFault values for the common cases. planned sets the path, the action and the
 * count, and each maker adds its own field. The method is left empty, so any method matches.
 */
#include "timeservice/testing/plannedfault.h"

namespace timeservice::testing {

namespace {

PlannedFault planned(QString path, PlannedFault::Action action, int times) {
    PlannedFault fault;
    fault.path = std::move(path);
    fault.action = action;
    fault.times = times;
    return fault;
}

} // namespace

PlannedFault PlannedFault::answer(QString path, int status, QByteArray body, int times) {
    PlannedFault fault = planned(std::move(path), Action::answer, times);
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

PlannedFault PlannedFault::drop(QString path, int times) { return planned(std::move(path), Action::drop, times); }

PlannedFault PlannedFault::garbage(QString path, int times) { return planned(std::move(path), Action::garbage, times); }

// A pass fault still answers normally; only its delay in milliseconds sets it apart.
PlannedFault PlannedFault::delay(QString path, int delayMs, int times) {
    PlannedFault fault = planned(std::move(path), Action::pass, times);
    fault.delayMs = delayMs;
    return fault;
}

} // namespace timeservice::testing
