/*
 * Defines equality for app identities: every text field compares by canonical equivalence through
 * textEqual, while the base URL compares exactly.
 */
#include "wexfield/core/appidentity.h"

#include "wexfield/core/text.h"

namespace wx {

bool operator==(const AppIdentity& a, const AppIdentity& b) {
    return textEqual(a.product, b.product) && textEqual(a.bundleID, b.bundleID)
        && textEqual(a.displayName, b.displayName) && a.baseURL == b.baseURL
        && textEqual(a.appGroupID, b.appGroupID)
        && textEqual(a.keychainAccessGroup, b.keychainAccessGroup);
}

} // namespace wx
