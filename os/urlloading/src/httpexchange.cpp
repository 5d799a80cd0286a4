/*
 * Runs one HTTP/1.1 request over a raw TCP or TLS socket, either taken from the ConnectionPool or
 * freshly opened, and feeds the received bytes to AnswerReader. start() arms the overall deadline
 * and sends. readyRead goes through read(); a closed or failed socket goes through
 * connectionEnded(), which may re-send once on a fresh connection. answered() stores Set-Cookie
 * fields, hands the socket back to the pool only after a clean answer, and then either follows a
 * same-origin redirect or finishes. end() records the outcome once, releases the socket and emits
 * ended() queued, after which takeAnswer() gives the answer or throws.
 */
#include "httpexchange.h"

#include "connectionpool.h"
#include "deadline.h"
#include "tlsfailure.h"

#include "os/urlloading/httpcookiestorage.h"
#include "os/urlloading/urlorigin.h"

#include <QNetworkCookie>
#include <QTcpSocket>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

using namespace Qt::Literals::StringLiterals;

namespace os {

namespace {

// The socket holds at most this much unread; the rest waits in the kernel.
constexpr qint64 socketReadBufferBytes = 256 * 1024;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Fields whose framing of the message is this exchange's own.
bool isFramingField(const QString& name) {
    return name.compare(u"Host", Qt::CaseInsensitive) == 0
        || name.compare(u"Content-Length", Qt::CaseInsensitive) == 0
        || name.compare(u"Transfer-Encoding", Qt::CaseInsensitive) == 0
        || name.compare(u"Connection", Qt::CaseInsensitive) == 0;
}

// The first case-insensitive match wins. A missing field gives an empty array, which answered()
// treats as having no Location.
QByteArray fieldValue(const AnswerReader::Fields& fields, QByteArrayView name) {
    for (const auto& [field, value] : fields)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Socket errors not listed here, such as RemoteHostClosedError, become networkConnectionLost.
URLError connectionFailure(const QAbstractSocket& socket) {
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return URLError(URLError::Code::cannotConnectToHost);
    case QAbstractSocket::HostNotFoundError:
        return URLError(URLError::Code::cannotFindHost);
    case QAbstractSocket::SocketTimeoutError:
        return URLError(URLError::Code::timedOut);
    case QAbstractSocket::SslHandshakeFailedError:
        return secureConnectionFailure(socket);
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return URLError(URLError::Code::secureConnectionFailed);
    case QAbstractSocket::NetworkError:
        return URLError(URLError::Code::notConnectedToInternet);
    default:
        return URLError(URLError::Code::networkConnectionLost);
    }
}

// The default port is 443 for https and 80 otherwise. Without TLS support the throw is caught in
// send(), which ends the exchange.
QAbstractSocket* newSocket(const QUrl& url, QObject* parent) {
    const auto port = quint16(url.port(url.scheme() == u"https" ? 443 : 80));
    if (url.scheme() == u"https") {
#if QT_CONFIG(ssl)
        auto* socket = new QSslSocket(parent);
        socket->setReadBufferSize(socketReadBufferBytes);
        socket->connectToHostEncrypted(url.host(), port);
        return socket;
#else
        throw URLError(URLError::Code::secureConnectionFailed, u"no TLS support"_s);
#endif
    }
    auto* socket = new QTcpSocket(parent);
    socket->setReadBufferSize(socketReadBufferBytes);
    socket->connectToHost(url.host(), port);
    return socket;
}

} // namespace

HTTPExchange::HTTPExchange(ConnectionPool& connections, HTTPCookieStorage& cookies, URLRequest request,
                           bool sentAtMostOnce, qint64 maximumAnswerBytes)
    : connections_(connections)
    , cookies_(cookies)
    , request_(std::move(request))
    , sentAtMostOnce_(sentAtMostOnce)
    , maximumAnswerBytes_(maximumAnswerBytes)
    , origin_(request_.url) {
    deadline_.setSingleShot(true);
    // The timer is started once in start(), so it bounds the request, its redirects and any
    // re-send together.
    connect(&deadline_, &QTimer::timeout, this, [this] { end(URLError(URLError::Code::timedOut)); });
}

HTTPExchange::~HTTPExchange() {
    // Releases without keeping, since a destroyed exchange may have been mid-answer.
    releaseSocket(false);
}

void HTTPExchange::start() {
    // A time-out of zero or less sets no deadline.
    if (request_.timeoutInterval > 0)
        deadline_.start(deadlineMilliseconds(request_.timeoutInterval));
    send(false);
}

void HTTPExchange::cancel() {
    end(URLError(URLError::Code::cancelled));
}

HTTPExchange::Answer HTTPExchange::takeAnswer() {
    // The answer is moved out, so a second call returns an empty Answer.
    if (failure_)
        throw *failure_;
    return std::move(answer_);
}

void HTTPExchange::send(bool onAFreshConnection) {
    // Counted per send, so connectionEnded() can tell whether a read started a redirect.
    ++requestsSent_;
    socket_ = onAFreshConnection ? nullptr : connections_.take(request_.url);
    reusedConnection_ = socket_ != nullptr;
    try {
        // The socket is reparented so that a pooled socket now belongs to this exchange.
        if (socket_)
            socket_->setParent(this);
        else
            socket_ = newSocket(request_.url, this);
    } catch (const URLError& error) {
        end(error);
        return;
    }
    // A fresh reader for every send; for HEAD the reader is told no body follows.
    reader_.emplace(maximumAnswerBytes_, request_.httpMethod == u"HEAD");
    connect(socket_, &QAbstractSocket::readyRead, this, &HTTPExchange::takeIn);
    connect(socket_, &QAbstractSocket::disconnected, this, &HTTPExchange::connectionEnded);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &HTTPExchange::connectionEnded);
    // Written while connecting, the request leaves once the connection stands.
    socket_->write(requestBytes());
    // On a standing connection the request leaves now, not at the event loop's next turn.
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->flush();
}

QByteArray HTTPExchange::requestBytes() const {
    const QUrl& url = request_.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray bytes = request_.httpMethod.toLatin1() + ' ' + target + " HTTP/1.1\r\n";
    // The authority keeps an explicit port ("h:8080") but drops any user info.
    bytes += "Host: " + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    bool cookieGiven = false;
    // Framing fields supplied by the caller are dropped for this exchange's own. A caller-supplied
    // Cookie field suppresses the jar's cookies.
    for (const auto& [name, value] : request_.allHTTPHeaderFields.fields()) {
        if (isFramingField(name))
            continue;
        cookieGiven = cookieGiven || name.compare(u"Cookie", Qt::CaseInsensitive) == 0;
        bytes += name.toUtf8() + ": " + value.toUtf8() + "\r\n";
    }
    if (!cookieGiven) {
        QByteArray cookie;
        // Joined as "a=1; b=2", names and values only.
        for (const QNetworkCookie& kept : cookies_.cookiesForUrl(url))
            cookie += (cookie.isEmpty() ? "" : "; ") + kept.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!cookie.isEmpty())
            bytes += "Cookie: " + cookie + "\r\n";
    }
    // Methods that carry content announce an empty one.
    const QString& method = request_.httpMethod;
    // A POST without a body sends "Content-Length: 0". A GET with a body sends that body's length.
    if (request_.httpBody || method == u"POST" || method == u"PUT" || method == u"PATCH")
        bytes += "Content-Length: " + QByteArray::number(request_.httpBody.value_or(QByteArray()).size()) + "\r\n";
    bytes += "\r\n";
    if (request_.httpBody)
        bytes += *request_.httpBody;
    return bytes;
}

void HTTPExchange::takeIn() {
    read(ConnectionState::open);
}

// Everything unread is handed to the reader at once. The reader's bound errors end the exchange.
void HTTPExchange::read(ConnectionState connection) {
    if (ended_ || !socket_)
        return;
    const QByteArray bytes = socket_->readAll();
    try {
        // Bytes past the answer were never asked for: that connection is not kept.
        unaskedBytes_ = reader_->take(bytes) < bytes.size();
        if (reader_->isComplete())
            answered(connection);
    } catch (const URLError& error) {
        end(error);
    }
}

void HTTPExchange::connectionEnded() {
    if (ended_ || !socket_)
        return;
    const int sent = requestsSent_;
    // Reads any bytes left before the close, since a server may send its last bytes and close at
    // once.
    read(ConnectionState::ended);
    // The answer read last may have ended the exchange, or sent a redirect on another
    // connection, which has not ended.
    if (ended_ || requestsSent_ != sent)
        return;
    const QAbstractSocket::SocketError error = socket_->error();
    // A kept connection that the server closed before answering: an idempotent request
    // goes again on a fresh one.
    if (reusedConnection_ && !reader_->hasTakenAnything() && !sentAtMostOnce_) {
        // The re-send goes on a fresh connection, so reusedConnection_ becomes false and at most
        // one re-send happens.
        releaseSocket(false);
        send(true);
        return;
    }
    // No bytes and a real socket error end with that error mapped. A plain close is left to the
    // reader's takeClose() to judge.
    if (!reader_->hasTakenAnything() && error != QAbstractSocket::RemoteHostClosedError
        && error != QAbstractSocket::UnknownSocketError) {
        end(connectionFailure(*socket_));
        return;
    }
    try {
        reader_->takeClose();
        answered(ConnectionState::ended);
    } catch (const URLError& failure) {
        end(failure);
    }
}

void HTTPExchange::answered(ConnectionState connection) {
    const int status = reader_->status();
    const AnswerReader::Fields fields = reader_->fields();
    QList<QNetworkCookie> received;
    // Stored before any redirect, so the next request's requestBytes() already carries them.
    for (const auto& [name, value] : fields)
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            received += QNetworkCookie::parseCookies(value);
    if (!received.isEmpty())
        cookies_.setCookiesFromUrl(received, request_.url);

    QByteArray body = reader_->takeBody();
    // Kept only if it still stands, the reader allows keep-alive, and nothing was sent past the
    // answer or waits unread. It is released before the redirect, so send(false) may take this
    // same socket back from the pool.
    releaseSocket(connection == ConnectionState::open && reader_->keepsConnection() && !unaskedBytes_
                  && socket_->bytesAvailable() == 0);

    const QByteArray location = fieldValue(fields, "Location");
    // A non-redirect status, a missing Location, or a request sent at most once makes this answer
    // final.
    if (!isRedirect(status) || location.isEmpty() || sentAtMostOnce_) {
        answer_ = Answer{request_.url, status, fields, std::move(body)};
        end(std::nullopt);
        return;
    }
    const QUrl target = request_.url.resolved(QUrl::fromEncoded(location));
    if (!isSameOrigin(origin_, target)) {
        end(URLError(URLError::Code::badServerResponse, u"refused a redirect to another origin"_s));
        return;
    }
    // Ten redirects are followed; the eleventh fails.
    if (++redirects_ > maximumRedirects) {
        end(URLError(URLError::Code::httpTooManyRedirects));
        return;
    }
    request_.url = target;
    // Only 303 switches to a bodiless GET. 301, 302, 307 and 308 resend the same method and body.
    if (status == 303 && request_.httpMethod != u"HEAD") {
        request_.httpMethod = u"GET"_s;
        request_.httpBody.reset();
    }
    send(false);
}

void HTTPExchange::end(std::optional<URLError> failure) {
    // The first end wins; later calls, such as a timer firing after the answer, are ignored.
    if (ended_)
        return;
    ended_ = true;
    failure_ = std::move(failure);
    deadline_.stop();
    releaseSocket(false);
    // Queued: the waiting coroutine resumes and ends this exchange, which must not happen
    // inside one of its own handlers.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT ended(); }, Qt::QueuedConnection);
}

void HTTPExchange::releaseSocket(bool keep) {
    QAbstractSocket* const socket = std::exchange(socket_, nullptr);
    if (!socket)
        return;
    // Cut first, so the abort's signals do not re-enter connectionEnded().
    socket->disconnect(this);
    if (keep) {
        connections_.keep(request_.url, socket);
        return;
    }
    socket->abort();
    socket->deleteLater();
}

} // namespace os
