#pragma once

#include "os/urlloading/urlrequest.h"

namespace os {

// Whether the request must reach the wire at most once: a method that is not idempotent
// (POST, PATCH, any other verb outside GET, HEAD, OPTIONS, TRACE, PUT and DELETE) or a
// request carrying an Idempotency-Key, whose re-sends are its sender's decision.
bool isSentAtMostOnce(const URLRequest& request);

} // namespace os
