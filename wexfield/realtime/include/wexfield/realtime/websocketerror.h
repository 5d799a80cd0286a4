#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>

#include <exception>

namespace wx {

// A failure reported by the WebSocket itself; the kit passes it on without mapping it.
class WebSocketError : public std::exception {
public:
    WebSocketError(QAbstractSocket::SocketError code, QString description);

    QAbstractSocket::SocketError code() const { return code_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QAbstractSocket::SocketError code_;
    QString description_;
    QByteArray what_;
};

} // namespace wx
