#pragma once

#include <chrono>

class QWebSocket;

namespace wx {

// Aborts socket when its opening handshake has not finished within limit, so that a
// peer that accepts the connection and then stays silent is reported as a drop.
// Call it right after opening the socket; a limit of zero or less sets no deadline.
void abortUnlessOpenWithin(QWebSocket& socket, std::chrono::milliseconds limit);

} // namespace wx
