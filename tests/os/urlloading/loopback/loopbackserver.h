#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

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
    };
    int status = 200;
    HeaderList headers;
    QByteArray body;
    Ending ending = Ending::complete;

    static ScriptedReply endingWith(Ending ending) {
        ScriptedReply reply;
        reply.ending = ending;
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

private:
    void answer(QTcpSocket* socket, const RecordedRequest& request);

    QTcpServer server_;
    Script script_;
    QList<RecordedRequest> requests_;
};

// A port on 127.0.0.1 where nothing listens.
quint16 closedLoopbackPort();

} // namespace wxtest
