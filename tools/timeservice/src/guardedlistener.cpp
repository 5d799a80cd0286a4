#include "guardedlistener.h"

#include "answerwriting.h"
#include "requestframing.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace timeservice {

namespace {

// After a refusal the client may still be sending; what it sends is read and dropped
// for a while so that closing does not reset the connection before the client has read
// the answer.
constexpr int lingerMs = 2000;
// A client that writes fast has megabytes under way in the kernel's buffers before it
// reads the answer; a reset after too few of them would take the answer with it.
constexpr qint64 lingerBytes = 64 * 1024 * 1024;
// Qt's own number of connections accepted and not yet taken.
constexpr int pendingBound = 30;
// Descriptors kept free of connections: the database's files, the program's own.
constexpr int reservedDescriptors = 32;

int connectionBound() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 100000;
    return int(std::clamp<rlim_t>(limit.rlim_cur, 2 * reservedDescriptors, 1000000)) - reservedDescriptors;
}

QString refusalText(int status) {
    switch (status) {
    case 414:
        return u"The request line is too long."_s;
    case 431:
        return u"The request header is too large."_s;
    case 413:
        return u"The request body is too large."_s;
    default:
        return u"The request needs a Content-Length."_s;
    }
}

void refuse(QTcpSocket* socket, int status) {
    // Qt HttpServer reads no more of this connection.
    QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    socket->skip(socket->bytesAvailable());
    writeAnswer(socket, errorAnswer(status, refusalText(status)), false);

    auto dropped = std::make_shared<qint64>(0);
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, dropped] {
        *dropped += socket->skip(socket->bytesAvailable());
        if (*dropped > lingerBytes)
            socket->abort();
    });
    // Once the answer is out, the client reads the end of the connection after it.
    QObject::connect(socket, &QIODevice::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    QTimer::singleShot(lingerMs, socket, [socket] { socket->abort(); });
}

// Arms the connection's one timer: the header time-out once a request begins (or the
// connection opens), the body time-out once its header is whole and its body has not all
// come, the idle time-out once an answer is out and nothing more has come, none while a
// request's answer is made.
void watchTimeouts(QTcpSocket* socket, const std::shared_ptr<RequestFraming>& framing,
                   ConnectionTimeouts timeouts) {
    enum class Counting { header, body, idle, nothing };
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    timer->start(timeouts.headerMs);
    // What the running timer counts: more bytes of the same part do not restart it.
    auto counting = std::make_shared<Counting>(Counting::header);
    const auto count = [timer, counting](Counting part, int ms) {
        if (*counting != part)
            timer->start(ms);
        *counting = part;
    };
    QObject::connect(socket, &QIODevice::readyRead, timer, [timer, framing, timeouts, counting, count] {
        if (framing->isInHeader()) {
            count(Counting::header, timeouts.headerMs);
        } else if (framing->isInBody()) {
            count(Counting::body, timeouts.bodyMs);
        } else {
            timer->stop();
            *counting = Counting::nothing;
        }
    });
    QObject::connect(socket, &QIODevice::bytesWritten, timer, [socket, framing, timeouts, count] {
        if (socket->bytesToWrite() == 0 && framing->isBetweenRequests())
            count(Counting::idle, timeouts.idleMs);
    });
}

} // namespace

GuardedListener::GuardedListener(ConnectionTimeouts timeouts, QObject* parent)
    : QTcpServer(parent), timeouts_(timeouts), mostConnections_(connectionBound()) {
    // Qt stops accepting for good when accept() fails (descriptors taken elsewhere);
    // they come back as time-outs close connections.
    connect(this, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(100, this, [this] { resumeAccepting(); });
    });
}

void GuardedListener::countClosed() {
    if (--openConnections_ < mostConnections_ && maxPendingConnections() == 0) {
        setMaxPendingConnections(pendingBound);
        resumeAccepting();
    }
}

void GuardedListener::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // At most one request within bounds waits in memory.
    socket->setReadBufferSize(RequestFraming::maximumRequestLine +
                              RequestFraming::maximumHeaderBytes +
                              RequestFraming::maximumBodyBytes);
    auto framing = std::make_shared<RequestFraming>();
    // Connected before Qt HttpServer's reader, so each new byte is seen before Qt takes it.
    connect(socket, &QIODevice::readyRead, socket, [socket, framing] {
        if (const auto refusal = framing->take(socket->peek(socket->bytesAvailable())))
            refuse(socket, *refusal);
    });
    watchTimeouts(socket, framing, timeouts_);
    connect(socket, &QObject::destroyed, this, &GuardedListener::countClosed);
    // Qt accepts in a loop until it has this many pending, whatever pauseAccepting says.
    if (++openConnections_ >= mostConnections_)
        setMaxPendingConnections(0);
    addPendingConnection(socket);
}

} // namespace timeservice
