#pragma once

#include <QTcpServer>

namespace timeservice {

// How long a connection may take: to send a whole header from its first byte (or from
// the connection's start), to send a whole body from the end of its header, and to stay
// idle between an answer and the next request.
struct ConnectionTimeouts {
    int headerMs = 5000;
    int idleMs = 30000;
    int bodyMs = 5000;
};

// The listening socket of the service. Every connection's bytes pass a RequestFraming
// before Qt HttpServer reads them; a request past its bounds is answered with its 4xx
// at once and the connection closed, without the excess being kept. A connection past
// its time-outs is closed, so half-sent requests cannot hold every descriptor. Open
// connections stay below the descriptor limit with room to spare for the database and
// the program: at the bound, accepting pauses until one closes.
class GuardedListener : public QTcpServer {
public:
    explicit GuardedListener(ConnectionTimeouts timeouts, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void countClosed();

    const ConnectionTimeouts timeouts_;
    const int mostConnections_;
    int openConnections_ = 0;
};

} // namespace timeservice
