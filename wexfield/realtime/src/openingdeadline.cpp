/*
 * Arms a single-shot timer, owned by the socket, that aborts a socket still not open when it
 * fires; connecting or disconnecting stops it.
 */
#include "wexfield/realtime/openingdeadline.h"

#include <QTimer>
#include <QWebSocket>

namespace wx {

void abortUnlessOpenWithin(QWebSocket& socket, std::chrono::milliseconds limit) {
    if (limit.count() <= 0)
        return;
    // Owned by the socket, so it goes when the socket goes.
    auto* deadline = new QTimer(&socket);
    deadline->setSingleShot(true);
    // The check at expiry leaves an already open socket alone.
    QObject::connect(deadline, &QTimer::timeout, &socket, [&socket] {
        if (socket.state() != QAbstractSocket::ConnectedState)
            socket.abort();
    });
    QObject::connect(&socket, &QWebSocket::connected, deadline, &QTimer::stop);
    QObject::connect(&socket, &QWebSocket::disconnected, deadline, &QTimer::stop);
    deadline->start(limit);
}

} // namespace wx
