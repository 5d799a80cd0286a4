#pragma once

#include "os/urlloading/urlerror.h"

class QAbstractSocket;

namespace os {

// Why a secure connection could not be made. A certificate that no trusted authority
// issued, one made for another host, an expired one and one not yet valid each have a
// code of their own, so that a user behind an inspecting proxy or with a wrong clock can
// tell what happened. Other handshake failures (no common protocol version, an alert)
// are secureConnectionFailed. Nothing here accepts a certificate that failed.
URLError secureConnectionFailure(const QAbstractSocket& socket);

} // namespace os
