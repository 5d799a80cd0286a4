#pragma once

#include <QHostAddress>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <optional>
#include <vector>

namespace realtimetest {

// A WebSocket server on loopback that records what each client sent and can answer,
// close or cut any connection.
class LoopbackServer {
public:
    // Held through unique_ptr so its address stays fixed when the vector grows, because the signal
    // handlers keep a reference to it.
    struct Connection {
        QWebSocket* socket = nullptr; // owned by the LoopbackServer
        QNetworkRequest request;
        QList<QByteArray> binary;
        QStringList text;
        // Filled from the socket's close code in the disconnected handler. Until then it is
        // nullopt, which marks the connection as still live.
        std::optional<int> closeCode; // set when the connection has ended
    };

    LoopbackServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
            // Drains every pending socket, since one newConnection signal may stand for several
            // clients.
            while (QWebSocket* socket = server_.nextPendingConnection()) {
                auto& c = *connections.emplace_back(std::make_unique<Connection>());
                c.socket = socket;
                c.request = socket->request();
                // The socket is the context object, so these connections go away together with the
                // socket.
                QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                 [&c](const QByteArray& bytes) { c.binary.append(bytes); });
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [&c](const QString& text) { c.text.append(text); });
                QObject::connect(socket, &QWebSocket::disconnected, socket,
                                 [&c] { c.closeCode = int(c.socket->closeCode()); });
            }
        });
    }

    // Signals are cut before each delete, so no handler writes into a Connection while its socket
    // is being torn down.
    ~LoopbackServer() {
        for (const auto& c : connections) {
            QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
            delete c->socket;
        }
    }

    // The path is fixed; the session tests check that the server sees /doc/7.
    QUrl url() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/doc/7").arg(server_.serverPort()));
    }

private:
    // NonSecureMode serves plain ws without TLS, which matches the ws URL from url().
    QWebSocketServer server_{QStringLiteral("loopback"), QWebSocketServer::NonSecureMode};

public:
    std::vector<std::unique_ptr<Connection>> connections;
};

// Answers every opening handshake with 401, as a service does for a bad token; or,
// when silent, accepts the connection and never answers.
class RefusingServer {
public:
    enum class Mode { unauthorized, silent };

    explicit RefusingServer(Mode mode) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, mode] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                ++connections;
                // A silent server leaves the accepted socket open but never reads it or answers,
                // so the client's handshake never completes.
                if (mode == Mode::silent)
                    continue;
                QObject::connect(client, &QTcpSocket::readyRead, client, [client] {
                    // The request is read and discarded, and the reply is the same whatever it
                    // says.
                    client->readAll();
                    // A 401 with an empty body and Connection: close. disconnectFromHost closes
                    // only after the pending reply is written.
                    client->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: "
                                  "close\r\n\r\n");
                    client->disconnectFromHost();
                });
            }
        });
    }

    QUrl url() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server_.serverPort()));
    }

    // Counts accepted TCP connections in both modes.
    int connections = 0;

private:
    QTcpServer server_;
};

} // namespace realtimetest
