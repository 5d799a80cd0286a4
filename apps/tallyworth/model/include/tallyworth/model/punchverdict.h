#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tallyworth {

// Whether a failed punch request carries the service's judgement of the punch, for a
// punch sent online and for one sent from the queue alike. Only a 400, 409 or 422 whose
// body is the service's own {"error": text} is one; the text is given. Anything else (a
// time-out, a lost connection, 401, 404, 405, 410, 429, 5xx, a proxy's or a portal's
// page, an answer that cannot be read) says nothing about the punch: it stays pending.
std::optional<QString> serviceVerdict(const std::exception_ptr& failure);

} // namespace tallyworth
