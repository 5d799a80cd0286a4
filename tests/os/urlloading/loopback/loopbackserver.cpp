/*
 * Implements the scripted loopback HTTP server. Each accepted connection gets its own read buffer
 * and number. On readyRead, complete requests are cut off the buffer, recorded and handed to
 * answer. answer asks the script for a reply and then writes it, ends the connection early, or
 * hands off to startStream. startStream chains further writes on bytesWritten and a single-shot
 * timer. The two free helpers build a block of header fields and find an unused loopback port.
 */
#include "loopbackserver.h"

#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace wxtest {

std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const {
    // Linear scan in sent order, so when a name repeats, the first field wins.
    for (const auto& [field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

QList<QByteArray> RecordedRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto& field : headers)
        names.push_back(field.first);
    return names;
}

LoopbackServer::LoopbackServer(Script script) : script_(std::move(script)) {
    if (!server_.listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot listen on 127.0.0.1");
    // The loop drains every pending connection, since one newConnection signal may stand for
    // several.
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Shared with the lambda so partial bytes outlive each readyRead call and belong to
            // this socket alone.
            auto buffer = std::make_shared<QByteArray>();
            // Pre-increment numbers connections from 1: the first accepted socket gets 1.
            const int connection = ++connections_;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, connection] {
                *buffer += socket->readAll();
                // Every complete request in the buffer, in order.
                for (;;) {
                    // Without the blank line the head is still partial, so the bytes stay buffered
                    // until the next readyRead.
                    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    // Splitting on LF alone leaves a CR on each line; the trims below strip it.
                    const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
                    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
                    RecordedRequest request;
                    request.connection = connection;
                    request.method = requestLine.value(0);
                    request.target = requestLine.value(1);
                    // Index 0 is the request line; every later line is split at its first colon
                    // into name and value.
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        const qsizetype colon = lines[i].indexOf(':');
                        request.headers.push_back(
                            {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
                    }
                    // A missing Content-Length means no body. Example: a head ending at offset 50
                    // with Content-Length 7 needs 50+4+7 = 61 buffered bytes before the request
                    // counts as whole.
                    const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
                    if (buffer->size() < headEnd + 4 + length)
                        return;
                    request.body = buffer->mid(headEnd + 4, length);
                    // Removes the consumed request so that a pipelined one behind it is parsed on
                    // the next pass of the loop.
                    buffer->remove(0, headEnd + 4 + length);
                    requests_.push_back(request);
                    answer(socket, request);
                }
            });
        }
    });
}

void LoopbackServer::answer(QTcpSocket* socket, const RecordedRequest& request) {
    // With no script set, the reply is the default: 200, no headers, empty body, complete ending.
    const ScriptedReply reply = script_ ? script_(request) : ScriptedReply{};
    using Ending = ScriptedReply::Ending;
    if (reply.ending == Ending::silent)
        return;
    if (reply.ending == Ending::closeBeforeAnswer) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray head;
    if (reply.rawHead) {
        head = *reply.rawHead;
    } else {
        // The generated head always carries a Content-Length taken from the body; scripted headers
        // are appended after it unchanged.
        head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
    }
    if (reply.ending == Ending::closeMidBody) {
        // Example: a 1000-byte body sends its head announcing 1000 bytes, but only 500 body bytes
        // go out before the close.
        socket->write(head + reply.body.left(reply.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    socket->write(head + reply.body);
    if (reply.ending == Ending::closeAfterAnswer) {
        socket->disconnectFromHost();
        return;
    }
    // A stream starts only after a complete answer, and the connection then stays open.
    if (reply.stream)
        startStream(socket, *reply.stream);
}

void LoopbackServer::startStream(QTcpSocket* socket, const ScriptedReply::Stream& stream) {
    struct State {
        ScriptedReply::Stream stream;
        bool scheduled = false; // the next piece waits for its pause
    };
    // The bytesWritten handler and its timers share this state, so the piece count and the
    // scheduled flag survive across calls.
    auto state = std::make_shared<State>(State{stream});
    // The head went first; each piece follows once everything before it has left.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, state] {
        // Waits until the socket buffer is empty and no timer is pending, which keeps at most one
        // piece in flight. A piece count of 0 means the stream is done.
        if (socket->bytesToWrite() > 0 || state->scheduled || state->stream.pieces == 0)
            return;
        state->scheduled = true;
        // The timer uses the socket as its context, so it is dropped if the socket is destroyed
        // first.
        QTimer::singleShot(state->stream.pause, socket, [this, socket, state] {
            state->scheduled = false;
            if (state->stream.pieces == 0 || socket->state() != QAbstractSocket::ConnectedState)
                return;
            // A negative count such as -1 is never decremented, so that stream never ends.
            if (state->stream.pieces > 0)
                --state->stream.pieces;
            // The write leads to another bytesWritten, which schedules the next piece.
            bytesStreamed_ += socket->write(state->stream.piece);
        });
    });
}

QUrl LoopbackServer::url(const QString& pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(pathAndQuery));
}

// Example: count 2 gives "X-Field-0: value\r\nX-Field-1: value\r\n"; count 0 gives an empty array.
QByteArray manyHeaderFields(int count) {
    QByteArray fields;
    for (int i = 0; i < count; ++i)
        fields += "X-Field-" + QByteArray::number(i) + ": value\r\n";
    return fields;
}

quint16 closedLoopbackPort() {
    // Lets the system choose a free loopback port; the port is released when the listener is
    // destroyed.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed when probe goes
}

} // namespace wxtest
