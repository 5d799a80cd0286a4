#pragma once

#include <QTcpServer>

namespace timeservice {

// The listening socket of the service. Every connection's bytes pass a RequestFraming
// before Qt HttpServer reads them; a request past its bounds is answered with its 4xx
// at once and the connection closed, without the excess being kept.
class GuardedListener : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace timeservice
