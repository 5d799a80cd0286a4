#pragma once

#include "service.h"
#include "testhooks.h"

#include <QAbstractHttpServer>

#include <memory>

namespace timeservice {

// Takes requests off Qt HttpServer's connections, hands them to the service (or to the
// test hooks) and writes the answers itself, so that a fault can also delay an answer,
// drop the connection or write bytes that are not HTTP.
class HttpFront : public QAbstractHttpServer {
public:
    // hooks may be null: the program then has no test paths and plans no faults.
    HttpFront(TimeService& service, std::unique_ptr<TestHooks> hooks, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Answer serve(const Call& call);
    void act(QTcpSocket* socket, const Fault& fault, const std::optional<Answer>& handled, bool closeAfter);

    TimeService& service_;
    std::unique_ptr<TestHooks> hooks_;
};

} // namespace timeservice
