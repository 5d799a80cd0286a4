/*
 * Implements the HTTPS test server. Each incoming descriptor becomes a QSslSocket owned by the
 * server, loaded with the identity and put into a server-side handshake. The server counts
 * completed handshakes, decrypted bytes and request heads. Each head gets the same fixed 200
 * answer.
 */
#include "tlsserver.h"

#include <QSslSocket>

#include <memory>
#include <stdexcept>

namespace wxtest {

TLSServer::TLSServer(ServerIdentity identity, QByteArray body)
    : identity_(std::move(identity))
    , body_(std::move(body)) {
    if (!listen(QHostAddress::LocalHost))
        throw std::runtime_error("TLS server: cannot listen");
}

QUrl TLSServer::url(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void TLSServer::incomingConnection(qintptr descriptor) {
    // Parented to the server, so sockets still open are destroyed along with it.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(identity_.certificate);
    socket->setPrivateKey(identity_.key);
    connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes_; });
    auto pending = std::make_shared<QByteArray>();
    connect(socket, &QIODevice::readyRead, this, [this, socket, pending] {
        const QByteArray bytes = socket->readAll();
        // Counted after decryption, so a refused handshake leaves this at 0.
        bytesReceived_ += bytes.size();
        *pending += bytes;
        // Each head that has come whole (the requests carry no body) gets its answer.
        for (qsizetype end; (end = pending->indexOf("\r\n\r\n")) >= 0;) {
            pending->remove(0, end + 4);
            ++requests_;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
        }
    });
    // deleteLater keeps the socket from being destroyed inside its own signal.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

} // namespace wxtest
