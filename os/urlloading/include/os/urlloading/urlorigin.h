#pragma once

#include <QUrl>

namespace os {

// Whether two URLs share one origin: the same scheme, host and port, a missing port
// standing for the scheme's default. A redirect is followed only within one origin, so
// https never turns into http and nothing of a request goes to another server.
bool isSameOrigin(const QUrl& a, const QUrl& b);

} // namespace os
