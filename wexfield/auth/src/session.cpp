/*
 * Finds the session's active organisation by comparing ids as text and taking the first match.
 */
#include "wexfield/auth/session.h"

#include "wexfield/core/text.h"

namespace wx {

std::optional<Organization> Session::activeOrg() const {
    for (const Organization& organization : organizations)
        if (textEqual(organization.id, activeOrgId))
            return organization;
    return std::nullopt;
}

} // namespace wx
