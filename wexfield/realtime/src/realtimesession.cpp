#include "wexfield/realtime/realtimesession.h"

#include "wexfield/core/wxerror.h"
#include "wexfield/realtime/openingdeadline.h"
#include "wexfield/realtime/websocketerror.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <coroutine>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

bool isOpening(const QWebSocket& socket) {
    const auto state = socket.state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

// Resumes the caller from the event loop once the socket is no longer opening: open,
// closed or destroyed. A message sent while the handshake runs would be lost.
class OpeningFinished {
public:
    explicit OpeningFinished(QWebSocket* socket)
        : socket_(socket) {}

    bool await_ready() const { return !socket_ || !isOpening(*socket_); }

    void await_suspend(std::coroutine_handle<> caller) {
        receiver_ = std::make_unique<QObject>();
        auto resumeOnce = [caller, resumed = std::make_shared<bool>(false)] {
            if (!std::exchange(*resumed, true))
                QTimer::singleShot(0, [caller] { caller.resume(); });
        };
        QObject::connect(socket_, &QWebSocket::connected, receiver_.get(), resumeOnce);
        QObject::connect(socket_, &QWebSocket::disconnected, receiver_.get(), resumeOnce);
        QObject::connect(socket_, &QObject::destroyed, receiver_.get(), resumeOnce);
    }

    void await_resume() const {}

private:
    QPointer<QWebSocket> socket_;
    std::unique_ptr<QObject> receiver_;
};

// The token goes out as a plain-text header: refuse to send it unencrypted beyond this
// machine.
bool isEncryptedOrLoopback(const QUrl& url) {
    if (url.scheme() == u"wss"_s)
        return true;
    const QString host = url.host();
    QHostAddress address;
    if (address.setAddress(host))
        return address.isLoopback();
    return host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0;
}

// A line break in the token would end the header and start another one.
bool fitsInHeader(const QString& token) {
    return std::none_of(token.cbegin(), token.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

WebSocketError sendFailure(const QWebSocket* socket) {
    if (socket && socket->error() != QAbstractSocket::UnknownSocketError)
        return WebSocketError(socket->error(), socket->errorString());
    return WebSocketError(QAbstractSocket::OperationError,
                          u"The socket closed before the message was sent"_s);
}

} // namespace

RealtimeSession::RealtimeSession(QUrl url, TokenProvider tokenProvider)
    : url_(std::move(url))
    , tokenProvider_(std::move(tokenProvider)) {}

RealtimeSession::~RealtimeSession() {
    if (task_)
        retire(std::move(task_));
    if (eventContinuation_)
        eventContinuation_->finish();
}

AsyncStream<RealtimeEvent> RealtimeSession::events() {
    auto [stream, continuation] = AsyncStream<RealtimeEvent>::makeStream();
    if (eventContinuation_)
        eventContinuation_->finish();
    eventContinuation_ = std::move(continuation);
    return std::move(stream);
}

QCoro::Task<void> RealtimeSession::connect() {
    if (state_ == State::connecting || state_ == State::connected)
        co_return;
    if (!isEncryptedOrLoopback(url_))
        throw WXError::badRequest(u"A realtime socket beyond loopback must use wss"_s);
    const State before = state_;
    const auto attempt = ++stateChanges_;
    state_ = State::connecting;
    const auto restoreState = [this, attempt, before] {
        if (stateChanges_ == attempt && state_ == State::connecting)
            state_ = before;
    };

    const QPointer<QObject> alive(&context_);
    // A copy, so that the provider outlives a session destroyed while it runs.
    const TokenProvider provider = tokenProvider_;
    QString token;
    try {
        token = co_await provider();
    } catch (...) {
        if (alive)
            restoreState();
        throw;
    }
    if (!alive)
        co_return;
    if (!fitsInHeader(token)) {
        restoreState();
        throw WXError::badRequest(u"The bearer token contains a control character"_s);
    }

    // What is stored is a dropped socket, or one that an overlapping connect() opened.
    if (task_)
        retire(std::move(task_));
    task_ = std::make_unique<QWebSocket>();
    QWebSocket* socket = task_.get();
    state_ = State::connected;
    yield(RealtimeEvent::connected());
    listen(socket);
    const QNetworkRequest request = openingRequest(url_, token);
    socket->open(request);
    abortUnlessOpenWithin(*socket, std::chrono::milliseconds(request.transferTimeout()));
}

QCoro::Task<void> RealtimeSession::send(QByteArray update) {
    if (!task_ || state_ != State::connected)
        throw WXError::offline();
    const QPointer<QWebSocket> socket = task_.get();
    co_await OpeningFinished(socket);
    // The session may be gone by now; only the socket is used from here on.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        throw sendFailure(socket);
    if (socket->sendBinaryMessage(update) != update.size())
        throw sendFailure(socket);
}

void RealtimeSession::disconnect() {
    ++stateChanges_;
    if (task_)
        retire(std::move(task_));
    state_ = State::disconnected;
    yield(RealtimeEvent::disconnected());
}

QNetworkRequest RealtimeSession::openingRequest(const QUrl& url, const QString& token) {
    QNetworkRequest request(url);
    request.setTransferTimeout(int(std::chrono::milliseconds(openingTimeout).count()));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

// Binary messages become updates, text messages are ignored, the end of the socket
// is a drop.
void RealtimeSession::listen(QWebSocket* socket) {
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, &context_,
                     [this](const QByteArray& bytes) { yield(RealtimeEvent::update(bytes)); });
    QObject::connect(socket, &QWebSocket::disconnected, &context_,
                     [this, socket] { handleDrop(socket); });
}

void RealtimeSession::stopListening(QWebSocket* socket) {
    QObject::disconnect(socket, nullptr, &context_, nullptr);
}

// The failed socket stays stored until the next connect() replaces it.
void RealtimeSession::handleDrop(QWebSocket* socket) {
    stopListening(socket);
    if (socket != task_.get())
        return;
    state_ = State::disconnected;
    yield(RealtimeEvent::disconnected());
}

// Lets go of a socket: nothing it does is reported any more. An open one is closed as
// going away and kept until its closing handshake is over; one still opening has no
// channel for a close frame yet and is cut.
void RealtimeSession::retire(Socket socket) {
    stopListening(socket.get());
    if (isOpening(*socket))
        socket->abort();
    else if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    deleteClosedSockets();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        closing_.push_back(std::move(socket));
}

void RealtimeSession::deleteClosedSockets() {
    std::erase_if(closing_,
                  [](const Socket& s) { return s->state() == QAbstractSocket::UnconnectedState; });
}

void RealtimeSession::yield(RealtimeEvent event) {
    if (eventContinuation_)
        eventContinuation_->yield(std::move(event));
}

} // namespace wx
