#pragma once

#include "testauthority.h"

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

namespace wxtest {

// An HTTPS server on 127.0.0.1 with one certificate. It answers every GET with the same
// body and keeps the connection, and counts what it took: handshakes completed and every
// byte that came through them.
class TLSServer : public QTcpServer {
public:
    TLSServer(ServerIdentity identity, QByteArray body);

    // https://127.0.0.1:<port> followed by path.
    QUrl url(const QString& path = QStringLiteral("/")) const;
    int handshakes() const { return handshakes_; }
    int requests() const { return requests_; }
    qint64 bytesReceived() const { return bytesReceived_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    const ServerIdentity identity_;
    const QByteArray body_;
    int handshakes_ = 0;
    int requests_ = 0;
    qint64 bytesReceived_ = 0;
};

} // namespace wxtest
