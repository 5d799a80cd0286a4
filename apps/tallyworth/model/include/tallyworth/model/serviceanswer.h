#pragma once

#include <exception>
#include <optional>

namespace tallyworth {

// Whether an exchange's end says that the time service answered: true without an error
// or with the service's own refusal (an HTTP status, an expired session); false when it
// was not reached (no connection, a time-out, a transport failure, statuses that never
// stopped asking for a retry) or what answered was not the service (a body that is not
// its JSON); none for a cancelled exchange or a failure on this side.
std::optional<bool> serviceAnswered(const std::exception_ptr& error);

} // namespace tallyworth
