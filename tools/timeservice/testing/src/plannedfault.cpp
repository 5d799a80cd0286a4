#include "timeservice/testing/plannedfault.h"

namespace timeservice::testing {

PlannedFault PlannedFault::answer(QString path, int status, QByteArray body, int times) {
    PlannedFault fault;
    fault.path = std::move(path);
    fault.status = status;
    fault.body = std::move(body);
    fault.times = times;
    return fault;
}

PlannedFault PlannedFault::drop(QString path, int times) {
    PlannedFault fault;
    fault.path = std::move(path);
    fault.action = Action::drop;
    fault.times = times;
    return fault;
}

PlannedFault PlannedFault::garbage(QString path, int times) {
    PlannedFault fault;
    fault.path = std::move(path);
    fault.action = Action::garbage;
    fault.times = times;
    return fault;
}

PlannedFault PlannedFault::delay(QString path, int delayMs, int times) {
    PlannedFault fault;
    fault.path = std::move(path);
    fault.action = Action::pass;
    fault.delayMs = delayMs;
    fault.times = times;
    return fault;
}

} // namespace timeservice::testing
