#pragma once

#include "wexfield/core/asyncstream.h"
#include "wexfield/realtime/realtimeevent.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace wx {

// One bearer-authenticated WebSocket to the service over which opaque binary document
// updates travel both ways. Its operations run on the thread that owns it, one at a
// time between suspension points; the session must outlive the calls made on it.
//
// There is no automatic reconnect: after a drop or disconnect() the session stays
// disconnected until connect() is called again, which fetches a fresh token.
class RealtimeSession {
public:
    enum class State { idle, connecting, connected, disconnected };
    // Supplies the bearer token at each connect; its failure fails that connect.
    using TokenProvider = std::function<QCoro::Task<QString>()>;

    // How long the opening handshake may take before the socket is given up.
    static constexpr std::chrono::seconds openingTimeout{60};

    RealtimeSession(QUrl url, TokenProvider tokenProvider);
    // Closes the session's sockets (going away) and ends its event stream.
    ~RealtimeSession();
    RealtimeSession(const RealtimeSession&) = delete;
    RealtimeSession& operator=(const RealtimeSession&) = delete;

    State currentState() const { return state_; }

    // A new unbounded stream that receives every later event. The stream handed out
    // before ends (after what it buffered): only one stream is fed at a time.
    AsyncStream<RealtimeEvent> events();

    // Fetches a token and opens the socket. Reports `connected` without waiting for the
    // opening handshake; a refused handshake or a lost connection shows up later as
    // `disconnected`. Returns at once while connecting or connected. Throws the token
    // provider's error unchanged (the state then returns to what it was), and
    // WXError::badRequest for a plain-text socket to a host other than loopback or a token
    // that could break the request's header.
    QCoro::Task<void> connect();

    // Sends one binary message, once the socket is open. Throws WXError::offline when
    // there is no open connection, WebSocketError when the socket fails to take it.
    QCoro::Task<void> send(QByteArray update);

    // Closes the socket with 1001 (going away), reports `disconnected` and keeps the
    // event stream open for a later connect().
    void disconnect();

    // The request that opens the socket: the bearer token and the opening time-out.
    static QNetworkRequest openingRequest(const QUrl& url, const QString& token);

private:
    using Socket = std::unique_ptr<QWebSocket>;

    void listen(QWebSocket* socket);
    void stopListening(QWebSocket* socket);
    void handleDrop(QWebSocket* socket);
    void retire(Socket socket);
    void deleteClosedSockets();
    void yield(RealtimeEvent event);

    QUrl url_;
    TokenProvider tokenProvider_;
    Socket task_;
    State state_ = State::idle;
    std::optional<AsyncStreamContinuation<RealtimeEvent>> eventContinuation_;
    // Sockets closed by the session whose closing handshake may still be under way.
    std::vector<Socket> closing_;
    // Counts connect() and disconnect() calls, so a failed token fetch restores the state
    // only when nothing changed it meanwhile.
    std::uint64_t stateChanges_ = 0;
    // Receiver of the socket signals; declared last so that it goes first and no signal
    // reaches a half-destroyed session.
    QObject context_;
};

} // namespace wx
