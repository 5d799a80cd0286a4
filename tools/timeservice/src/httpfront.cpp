/*
 * Turns each Qt HttpServer request into a Call, serves it through the TimeService and writes the
 * answer itself. When test hooks exist, hook paths go to the hooks. Any other call may be
 * intercepted by a planned Fault, optionally after a delay. The fault can answer with its own
 * status, pass the real answer, drop the connection or write bytes that are not HTTP. Served
 * answers get a Date header from the service's clock, and an exception inside the service becomes
 * a 500.
 */
#include "httpfront.h"

#include "answerwriting.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QLocale>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace timeservice {

namespace {

QString methodText(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get: return u"GET"_s;
    case QHttpServerRequest::Method::Put: return u"PUT"_s;
    case QHttpServerRequest::Method::Delete: return u"DELETE"_s;
    case QHttpServerRequest::Method::Post: return u"POST"_s;
    case QHttpServerRequest::Method::Head: return u"HEAD"_s;
    case QHttpServerRequest::Method::Options: return u"OPTIONS"_s;
    case QHttpServerRequest::Method::Patch: return u"PATCH"_s;
    case QHttpServerRequest::Method::Connect: return u"CONNECT"_s;
    case QHttpServerRequest::Method::Trace: return u"TRACE"_s;
    // Methods without a case reach the service as the text "UNKNOWN".
    default: return u"UNKNOWN"_s;
    }
}

Call toCall(const QHttpServerRequest& request) {
    Call call{methodText(request.method()), request.url().path(), {}, request.body()};
    if (call.path.startsWith(u'/'))
        call.path.remove(0, 1);
    for (const auto& [name, value] : request.headers())
        call.headers.append({name, value});
    return call;
}

// An HTTP date (IMF-fixdate) of the service's clock, whole seconds.
QByteArray httpDate(double secondsSince1970) {
    // Fractions are floored, so 12.9 s gives second 12. The C locale keeps English day and month
    // names whatever the system locale is.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(qint64(std::floor(secondsSince1970)), Qt::UTC);
    return QLocale::c().toString(moment, u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s).toLatin1();
}

} // namespace

HttpFront::HttpFront(TimeService& service, std::unique_ptr<TestHooks> hooks, QObject* parent)
    : QAbstractHttpServer(parent), service_(service), hooks_(std::move(hooks)) {}

bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const Call call = toCall(request);
    // Only a header whose whole value is "close", in any case, asks for the connection to be
    // closed; a list such as "keep-alive, close" does not.
    const bool closeAfter = call.header("Connection").value_or(QByteArray()).compare("close", Qt::CaseInsensitive) == 0;
    if (hooks_ && TestHooks::isHookPath(call.path)) {
        writeAnswer(socket, hooks_->handle(call), closeAfter);
        return true;
    }
    const std::optional<Fault> fault = hooks_ ? hooks_->intercept(call) : std::nullopt;
    if (!fault) {
        writeAnswer(socket, serve(call), closeAfter);
        return true;
    }
    std::optional<Answer> handled;
    // With applyFirst the service handles the call even though the fault may replace or drop its
    // answer, so its effects still happen. A pass fault needs the real answer to write.
    if (fault->applyFirst || fault->action == FaultAction::pass)
        handled = serve(call);
    if (fault->delayMs == 0) {
        act(socket, *fault, handled, closeAfter);
        return true;
    }
    // The client may give up while the answer waits; the socket is then gone.
    QTimer::singleShot(fault->delayMs, this, [this, target = QPointer<QTcpSocket>(socket), fault = *fault,
                                              handled = std::move(handled), closeAfter] {
        if (target && target->state() == QAbstractSocket::ConnectedState)
            act(target, fault, handled, closeAfter);
    });
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    writeAnswer(socket, errorAnswer(404, u"Not found."_s), false);
}

Answer HttpFront::serve(const Call& call) {
    try {
        Answer answer = service_.handle(call);
        // Only served answers get a Date; hook answers, fault answers and the 500 below do not.
        answer.headers.append({"Date", httpDate(service_.now())});
        return answer;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "timeservice: %s %s failed: %s\n", qPrintable(call.method), qPrintable(call.path),
                     error.what());
        // The exception text goes to stderr only; the client sees a generic message.
        return errorAnswer(500, u"Internal error."_s);
    }
}

void HttpFront::act(QTcpSocket* socket, const Fault& fault, const std::optional<Answer>& handled, bool closeAfter) {
    switch (fault.action) {
    case FaultAction::answer: {
        Answer planned{fault.status, fault.headers, fault.body};
        writeAnswer(socket, planned, closeAfter);
        break;
    }
    case FaultAction::pass:
        // handled is always set here, because a pass fault is served above.
        writeAnswer(socket, *handled, closeAfter);
        break;
    case FaultAction::drop:
        // disconnectFromHost waits until pending bytes are written before closing.
        socket->disconnectFromHost();
        break;
    case FaultAction::garbage:
        socket->write("\x01\x02 this is not HTTP \xff\r\n\r\n");
        socket->disconnectFromHost();
        break;
    }
}

} // namespace timeservice
