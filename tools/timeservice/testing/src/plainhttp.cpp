/*
 * Performs one blocking HTTP/1.1 exchange over a fresh loopback connection. sendPlain writes the
 * whole request, then reads until parse finds a complete answer, the peer closes, or the deadline
 * passes. parse runs again on everything received so far and fills the reply only once the head
 * and the full Content-Length body have arrived.
 */
#include "timeservice/testing/plainhttp.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

namespace timeservice::testing {

namespace {

// Splits what arrived into status, headers and a body of Content-Length bytes; false
// while the answer is incomplete.
bool parse(PlainReply& reply) {
    // Nothing counts as an answer until the blank line that ends the head has arrived.
    const qsizetype headEnd = reply.received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    // Splitting on '\n' leaves each '\r' behind; trimmed drops it from names and values.
    const QList<QByteArray> lines = reply.received.first(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/"))
        return false;
    HeaderList headers;
    // Without a Content-Length header the body is taken as empty.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].first(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
        headers.append({name, value});
    }
    const QByteArray rest = reply.received.mid(headEnd + 4);
    if (rest.size() < length)
        return false;
    reply.status = statusLine[1].toInt();
    reply.headers = headers;
    reply.body = rest.first(length);
    return true;
}

} // namespace

QByteArray PlainReply::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

PlainReply sendPlain(quint16 port, const QByteArray& method, const QString& path, const QByteArray& body,
                     const HeaderList& headers, int timeoutMs) {
    // One deadline covers connecting, writing and reading, so timeoutMs bounds the whole exchange.
    const QDeadlineTimer deadline(timeoutMs);
    PlainReply reply;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return reply;
    // Content-Length is always sent, 0 for an empty body, and "Connection: close" asks the server
    // to end the connection after its answer.
    QByteArray request = method + " /" + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                         "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    while (!parse(reply) && !deadline.hasExpired()) {
        // A failed wait means the peer closed or the time ran out. Whatever arrived last is parsed
        // once more, and status stays 0 unless the answer is complete.
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
            reply.received += socket.readAll();
            if (!parse(reply))
                reply.status = 0;
            return reply;
        }
        reply.received += socket.readAll();
    }
    // Reached after parse succeeds, or at the deadline with status still 0.
    return reply;
}

} // namespace timeservice::testing
