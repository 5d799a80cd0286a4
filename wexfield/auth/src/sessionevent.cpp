/*
 * Two events are equal when they hold the same case. Two OrgChanged events must also have orgIds
 * that textEqual matches.
 */
#include "wexfield/auth/sessionevent.h"

#include "wexfield/core/text.h"

namespace wx {

bool operator==(const SessionEvent& a, const SessionEvent& b) {
    if (a.value_.index() != b.value_.index())
        return false;
    const auto* left = a.as<SessionEvent::OrgChanged>();
    return !left || textEqual(left->orgId, b.as<SessionEvent::OrgChanged>()->orgId);
}

} // namespace wx
