#pragma once

#include "wexfield/core/wxerror.h"

#include <QString>

#include <optional>

namespace tallyworth {

// The service's own refusal of a request, told apart from everything between the client
// and the service: a 4xx status whose body is the service's {"error": text}. 401 (the
// session is gone), 408 and 429 (try later) are not a verdict on the request itself, nor
// is a 4xx with another body (a proxy's or a captive portal's page). Gives the service's
// text, or none.
std::optional<QString> serviceRefusal(const wx::WXError& error);

} // namespace tallyworth
