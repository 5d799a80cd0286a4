#pragma once

#include "tallyworth/model/timestore.h"

#include <memory>

namespace wx {
class HTTPClient;
}

namespace tallyworth {

// The model of the running app: the database "tallyworth.sqlite" in the "Tallyworth"
// folder of the XDG data location (in memory, with an error text, when that fails), the
// given client and the application's own user-defaults store.
std::unique_ptr<TimeStore> makeLiveTimeStore(std::shared_ptr<wx::HTTPClient> client);

} // namespace tallyworth
