#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace wxtest {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request as the server read it off the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query
    HeaderList headers; // in the order sent
    QByteArray body;
    int connection = 0; // which connection it came on, counted from 1 as they were accepted

    // The first field of that name (names compare without regard to case).
    std::optional<QByteArray> header(QByteArrayView name) const;
    QList<QByteArray> headerNames() const;
};

// What the server does with one request.
struct ScriptedReply {
    enum class Ending {
        complete,
        silent, // reads the request and never answers
        closeBeforeAnswer,
        closeMidBody, // sends the head and half the body, then closes
        closeAfterAnswer,
    };
    // Written after the head and body: piece after piece, the next one only when the
    // last has left for the client (so the server holds one piece at most), with a
    // pause after each.
    struct Stream {
        QByteArray piece;
        qint64 pieces = -1; // -1: without end
        std::chrono::milliseconds pause{0};
    };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    Ending ending = Ending::complete;
    // When set, written instead of the head made of status, headers and body length.
    std::optional<QByteArray> rawHead = std::nullopt;
    std::optional<Stream> stream = std::nullopt;

    static ScriptedReply endingWith(Ending ending) {
        ScriptedReply reply;
        reply.ending = ending;
        return reply;
    }
    // A 200 answer whose head holds exactly `fields` (each ending with CRLF), then body
    // and stream.
    static ScriptedReply raw(const QByteArray& fields, QByteArray body = {}, std::optional<Stream> stream = {}) {
        ScriptedReply reply;
        reply.rawHead = "HTTP/1.1 200 OK\r\n" + fields + "\r\n";
        reply.body = std::move(body);
        reply.stream = std::move(stream);
        return reply;
    }
};

// An HTTP/1.1 server on 127.0.0.1 that answers every request by a script and records what
// it read. Connections stay open between requests. It lives on the thread that made it.
class LoopbackServer : public QObject {
public:
    using Script = std::function<ScriptedReply(const RecordedRequest&)>;

    explicit LoopbackServer(Script script = {});

    void setScript(Script script) { script_ = std::move(script); }
    // http://127.0.0.1:<port> followed by pathAndQuery.
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;
    const QList<RecordedRequest>& requests() const { return requests_; }
    // Bytes of every stream written so far.
    qint64 bytesStreamed() const { return bytesStreamed_; }

private:
    void answer(QTcpSocket* socket, const RecordedRequest& request);
    void startStream(QTcpSocket* socket, const ScriptedReply::Stream& stream);

    QTcpServer server_;
    Script script_;
    QList<RecordedRequest> requests_;
    int connections_ = 0;
    qint64 bytesStreamed_ = 0;
};

// count header fields "X-Field-<i>: value", each ending with CRLF.
QByteArray manyHeaderFields(int count);

// A port on 127.0.0.1 where nothing listens.
quint16 closedLoopbackPort();

} // namespace wxtest
