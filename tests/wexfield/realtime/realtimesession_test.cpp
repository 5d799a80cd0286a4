/*
 * Tests RealtimeSession against the loopback servers. Covered are states and the event stream, the
 * opening request and its bearer token, and sending in both directions. Also covered are refusal
 * while unconnected, repeated connect calls, token failures, disconnect and reconnect, refused
 * handshakes, redirected streams, destruction, and refusal of clear-text remote URLs and
 * header-breaking tokens. SessionFixture provides session, the tokens source whose fetches can be
 * held, released or failed, and listen(), whose log collects connected, disconnected and update
 * events. Tests drive async calls with wxtest::run and poll with waitUntil.
 */
#include "loopbackserver.h"
#include "sessionharness.h"

#include "wexfield/core/wxerror.h"
#include "wexfield/realtime/realtimesession.h"
#include "wexfield/realtime/websocketerror.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <functional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace realtimetest;
using wx::RealtimeSession;
using wx::WXError;
using State = wx::RealtimeSession::State;

namespace {

class RealtimeSessionTest : public SessionFixture {
protected:
    using SessionFixture::makeSession;
    // With no argument the session points at this fixture's LoopbackServer.
    RealtimeSession& makeSession() { return makeSession(server.url()); }

    // The server's side of the newest connection, once its handshake is over.
    LoopbackServer::Connection& serverSide(std::size_t count = 1) {
        // count is 1-based, so serverSide(2) waits for the second accepted socket to finish its
        // handshake. The && keeps the index from being read before enough connections exist. If
        // the wait fails, at() throws for a missing entry instead of reading past the end.
        EXPECT_TRUE(wxtest::waitUntil([&] {
            return server.connections.size() >= count &&
                   server.connections[count - 1]->socket->state() ==
                       QAbstractSocket::ConnectedState;
        }));
        return *server.connections.at(count - 1);
    }

    LoopbackServer server;
};

} // namespace

// Binary messages must arrive in the order sent, including an empty one and one holding zero
// bytes. The text message produces no event, so the log holds five events: connected, three
// updates, then the drop.
TEST_F(RealtimeSessionTest, ReportsConnectedThenUpdatesInArrivalOrderThenTheDrop) {
    makeSession();
    auto& log = listen();
    wxtest::run(session->connect());
    EXPECT_EQ(session->currentState(), State::connected);

    QWebSocket* peer = serverSide().socket;
    peer->sendBinaryMessage("first");
    peer->sendTextMessage(u"text is ignored"_s);
    peer->sendBinaryMessage(QByteArray());
    peer->sendBinaryMessage(QByteArray("\0\xff\0", 3));
    peer->close(QWebSocketProtocol::CloseCodeNormal);

    ASSERT_TRUE(log.waitForCount(5));
    EXPECT_EQ(log.events, (std::vector{connected, update("first"), update(QByteArray()),
                                       update(QByteArray("\0\xff\0", 3)), disconnected}));
    EXPECT_EQ(session->currentState(), State::disconnected);
}

// One session serves all three endings and reconnects each round, so its peer is connection i + 1.
// Events arrive in pairs, connected then disconnected, at positions 2i and 2i + 1.
TEST_F(RealtimeSessionTest, EveryWayThePeerEndsTheConnectionIsADrop) {
    const std::vector<std::pair<const char*, std::function<void(QWebSocket*)>>> endings{
        {"normal close", [](QWebSocket* s) { s->close(QWebSocketProtocol::CloseCodeNormal); }},
        {"close with an application code",
         [](QWebSocket* s) { s->close(QWebSocketProtocol::CloseCode(4001)); }},
        {"connection cut", [](QWebSocket* s) { s->abort(); }},
    };
    makeSession();
    auto& log = listen();
    std::size_t expectedEvents = 0;
    for (std::size_t i = 0; i < endings.size(); ++i) {
        SCOPED_TRACE(endings[i].first);
        wxtest::run(session->connect());
        endings[i].second(serverSide(i + 1).socket);
        expectedEvents += 2;
        ASSERT_TRUE(log.waitForCount(expectedEvents));
        EXPECT_EQ(log.events[expectedEvents - 2], connected);
        EXPECT_EQ(log.events[expectedEvents - 1], disconnected);
        EXPECT_EQ(session->currentState(), State::disconnected);
    }
}

TEST_F(RealtimeSessionTest, TheOpeningRequestCarriesOneBearerHeaderAndTheTimeOut) {
    // openingRequest is static and can be checked without a socket. It sets the URL, a 60 000 ms
    // transfer timeout, and Authorization as its only raw header.
    const QNetworkRequest request = RealtimeSession::openingRequest(server.url(), u"abc.def"_s);
    EXPECT_EQ(request.url(), server.url());
    EXPECT_EQ(request.transferTimeout(), 60'000);
    EXPECT_EQ(request.rawHeaderList(), QList<QByteArray>{"Authorization"});
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer abc.def");

    wxtest::run(makeSession().connect());
    const QNetworkRequest seen = serverSide().request;
    const auto headers = seen.rawHeaderList();
    // The server must see exactly one authorization header in any letter case, carrying the first
    // fetched token.
    EXPECT_EQ(std::count_if(headers.begin(), headers.end(),
                            [](const QByteArray& h) {
                                return h.compare("authorization", Qt::CaseInsensitive) == 0;
                            }),
              1);
    EXPECT_EQ(seen.rawHeader("Authorization"), "Bearer token-1");
    EXPECT_EQ(seen.url().path(), u"/doc/7"_s);
}

TEST_F(RealtimeSessionTest, UpdatesTravelBothWaysUnchanged) {
    QByteArray large(256 * 1024, Qt::Uninitialized);
    // fillRange writes size / 4 words of 32 bits, which covers all 262 144 bytes since that size
    // divides by 4.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(large.data()), large.size() / 4);
    const QList<QByteArray> updates{"hello", QByteArray(), QByteArray("\0\1\2", 3), large};

    makeSession();
    auto& log = listen();
    wxtest::run(session->connect());
    // Sent at once, while the opening handshake may still be under way.
    for (const QByteArray& bytes : updates)
        wxtest::run(session->send(bytes));
    auto& peer = serverSide();
    ASSERT_TRUE(wxtest::waitUntil([&] { return peer.binary.size() == updates.size(); }));
    // The bytes and their order arrive unchanged, and as binary messages only.
    EXPECT_EQ(peer.binary, updates);
    EXPECT_TRUE(peer.text.isEmpty());

    for (const QByteArray& bytes : updates)
        peer.socket->sendBinaryMessage(bytes);
    // Events from index 1 on are the updates, since index 0 is the connected event.
    ASSERT_TRUE(log.waitForCount(1 + updates.size()));
    for (qsizetype i = 0; i < updates.size(); ++i)
        EXPECT_EQ(log.events[1 + i], update(updates[i]));
}

// send fails with WXError in four states: never connected, connecting, after a peer drop, and
// after disconnect. The connecting case also checks that the error is exactly offline.
TEST_F(RealtimeSessionTest, SendingWithoutAnOpenConnectionIsOffline) {
    auto& s = makeSession();
    EXPECT_THROW(wxtest::run(s.send("new session")), WXError);

    // A held fetch waits for release(), which keeps connect() pending and the state at connecting.
    tokens.held = true;
    auto connecting = s.connect();
    EXPECT_EQ(s.currentState(), State::connecting);
    try {
        wxtest::run(s.send("while connecting"));
        ADD_FAILURE() << "send while connecting went through";
    } catch (const WXError& e) {
        EXPECT_EQ(e, WXError::offline());
    }
    tokens.release();
    // The pending connect must be run to its end after the release, or the socket never opens.
    wxtest::run(std::move(connecting));

    serverSide().socket->close();
    ASSERT_TRUE(wxtest::waitUntil([&] { return s.currentState() == State::disconnected; }));
    EXPECT_THROW(wxtest::run(s.send("after a drop")), WXError);

    tokens.held = false;
    wxtest::run(s.connect());
    s.disconnect();
    EXPECT_THROW(wxtest::run(s.send("after disconnect")), WXError);
}

// A second connect while the first awaits its token returns at once, and a connect once connected
// does nothing. The result is one fetch, one socket and a single connected event.
TEST_F(RealtimeSessionTest, ConnectWhileConnectingOrConnectedOpensNoSecondSocket) {
    auto& s = makeSession();
    auto& log = listen();
    tokens.held = true;
    auto first = s.connect();
    wxtest::run(s.connect()); // returns at once while the token is awaited
    EXPECT_EQ(tokens.fetches, 1);
    tokens.release();
    wxtest::run(std::move(first));
    wxtest::run(s.connect());
    EXPECT_EQ(tokens.fetches, 1);

    // A round trip on the socket gives a second socket time to show up.
    auto& peer = serverSide();
    wxtest::run(s.send("ping"));
    ASSERT_TRUE(wxtest::waitUntil([&] { return peer.binary.size() == 1; }));
    EXPECT_EQ(server.connections.size(), 1u);
    EXPECT_EQ(log.events, std::vector{connected});
}

// Runs once from idle and once from disconnected. The failed fetch must rethrow the fetch's own
// exception, restore the earlier state, open no socket and emit no event, and the next connect
// must work. sockets counts the connections so far, so serverSide(++sockets) reaches the one just
// opened.
TEST_F(RealtimeSessionTest, AFailedTokenFetchThrowsItsErrorAndLeavesNothingBehind) {
    auto& s = makeSession();
    auto& log = listen();
    std::size_t sockets = 0;
    for (const State before : {State::idle, State::disconnected}) {
        SCOPED_TRACE(before == State::idle ? "from idle" : "from disconnected");
        const std::size_t eventsBefore = log.events.size();
        tokens.held = true;
        auto connecting = s.connect();
        tokens.fail(std::make_exception_ptr(std::runtime_error("token service down")));
        try {
            wxtest::run(std::move(connecting));
            ADD_FAILURE() << "the token error was swallowed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "token service down");
        }
        EXPECT_EQ(s.currentState(), before);
        EXPECT_EQ(server.connections.size(), sockets);

        // The session can be connected again right away.
        tokens.held = false;
        wxtest::run(s.connect());
        EXPECT_EQ(s.currentState(), State::connected);
        serverSide(++sockets).socket->close();
        ASSERT_TRUE(log.waitForCount(eventsBefore + 2));
        // Exactly two new events, so the failed attempt added none.
        EXPECT_EQ(log.events.size(), eventsBefore + 2);
        EXPECT_EQ(log.events[eventsBefore], connected);
        EXPECT_EQ(log.events[eventsBefore + 1], disconnected);
    }
}

// Disconnect during the fetch only reports disconnected. The pending connect still opens its
// socket once the token is released, so the log reads disconnected, then connected.
TEST_F(RealtimeSessionTest, DisconnectDuringTheTokenFetchDoesNotStopTheConnect) {
    auto& s = makeSession();
    auto& log = listen();
    tokens.held = true;
    auto connecting = s.connect();
    s.disconnect();
    EXPECT_EQ(s.currentState(), State::disconnected);
    tokens.release();
    wxtest::run(std::move(connecting));
    EXPECT_EQ(s.currentState(), State::connected);
    serverSide();
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.events, (std::vector{disconnected, connected}));
}

// Disconnect closes with 1001, the going-away code, while the event stream stays open across it.
// The reconnect fetches a fresh token and its events continue in the same log.
TEST_F(RealtimeSessionTest, DisconnectClosesAsGoingAwayAndTheStreamCarriesTheReconnect) {
    auto& s = makeSession();
    auto& log = listen();
    wxtest::run(s.connect());
    auto& firstPeer = serverSide();
    wxtest::run(s.send("opened")); // a close frame needs a finished opening handshake
    s.disconnect();
    EXPECT_EQ(s.currentState(), State::disconnected);
    ASSERT_TRUE(wxtest::waitUntil([&] { return firstPeer.closeCode.has_value(); }));
    EXPECT_EQ(firstPeer.closeCode, 1001);

    wxtest::run(s.connect());
    auto& secondPeer = serverSide(2);
    EXPECT_EQ(secondPeer.request.rawHeader("Authorization"), "Bearer token-2");
    secondPeer.socket->sendBinaryMessage("after reconnect");
    // The closed socket reports no second drop: the reconnect follows straight on.
    ASSERT_TRUE(log.waitForCount(4));
    EXPECT_EQ(log.events,
              (std::vector{connected, disconnected, connected, update("after reconnect")}));
    EXPECT_FALSE(log.ended);
}

// With no socket yet, disconnect emits one disconnected event and does nothing else: no token
// fetch and no connection.
TEST_F(RealtimeSessionTest, DisconnectOfANeverConnectedSessionOnlyReports) {
    auto& s = makeSession();
    auto& log = listen();
    s.disconnect();
    EXPECT_EQ(s.currentState(), State::disconnected);
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.events, std::vector{disconnected});
    EXPECT_EQ(tokens.fetches, 0);
    EXPECT_TRUE(server.connections.empty());
}

// After the peer closes, connect fetches a second token, opens a second connection, and sends go
// out on the new one.
TEST_F(RealtimeSessionTest, AfterADropConnectOpensANewSocketWithAFreshToken) {
    auto& s = makeSession();
    auto& log = listen();
    wxtest::run(s.connect());
    serverSide().socket->close(QWebSocketProtocol::CloseCodeAbnormalDisconnection);
    ASSERT_TRUE(log.waitForCount(2));

    wxtest::run(s.connect());
    EXPECT_EQ(tokens.fetches, 2);
    auto& peer = serverSide(2);
    EXPECT_EQ(peer.request.rawHeader("Authorization"), "Bearer token-2");
    wxtest::run(s.send("on the new socket"));
    ASSERT_TRUE(wxtest::waitUntil([&] { return peer.binary.size() == 1; }));
    EXPECT_EQ(peer.binary.front(), "on the new socket");
}

// connect() still completes with state connected against a server that answers 401. The refusal
// then surfaces as a WebSocketError from the pending send and as an ordinary drop in the log,
// after a single TCP connection.
TEST_F(RealtimeSessionTest, ARefusedHandshakeIsReportedAsADropAndFailsAPendingSend) {
    RefusingServer refusing(RefusingServer::Mode::unauthorized);
    auto& s = makeSession(refusing.url());
    auto& log = listen();
    wxtest::run(s.connect());
    EXPECT_EQ(s.currentState(), State::connected);
    EXPECT_THROW(wxtest::run(s.send("too early")), wx::WebSocketError);
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.events, (std::vector{connected, disconnected}));
    EXPECT_EQ(s.currentState(), State::disconnected);
    EXPECT_EQ(refusing.connections, 1);
}

// A second listen() ends the first stream and routes every later event to the new one, so the
// first keeps only connected.
TEST_F(RealtimeSessionTest, AnotherEventsCallRedirectsEveryLaterEvent) {
    makeSession();
    auto& first = listen();
    wxtest::run(session->connect());
    ASSERT_TRUE(first.waitForCount(1));
    auto& second = listen();
    ASSERT_TRUE(wxtest::waitUntil([&] { return first.ended; }));

    serverSide().socket->sendBinaryMessage("later");
    ASSERT_TRUE(second.waitForCount(1));
    EXPECT_EQ(second.events, std::vector{update("later")});
    EXPECT_EQ(first.events, std::vector{connected});
}

// An update that arrives with no stream is lost, not kept for a later one. The round trip gives it
// time to arrive before listen() is called.
TEST_F(RealtimeSessionTest, EventsWithoutAStreamAreDropped) {
    wxtest::run(makeSession().connect());
    auto& peer = serverSide();
    peer.socket->sendBinaryMessage("nobody listens");
    wxtest::run(session->send("round trip"));
    ASSERT_TRUE(wxtest::waitUntil([&] { return peer.binary.size() == 1; }));

    auto& log = listen();
    peer.socket->sendBinaryMessage("heard");
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.events, std::vector{update("heard")});
}

TEST_F(RealtimeSessionTest, DestroyingTheSessionClosesItsSocketAndEndsTheStream) {
    makeSession();
    auto& log = listen();
    wxtest::run(session->connect());
    auto& peer = serverSide();
    wxtest::run(session->send("opened"));
    // Destroying the session closes its socket with 1001 and ends the stream without adding a
    // disconnected event.
    session.reset();
    ASSERT_TRUE(wxtest::waitUntil([&] { return peer.closeCode.has_value(); }));
    EXPECT_EQ(peer.closeCode, 1001);
    ASSERT_TRUE(wxtest::waitUntil([&] { return log.ended; }));
    EXPECT_EQ(log.events, std::vector{connected});
}

// ws to a non-loopback host, and the http scheme, are refused with a BadRequest WXError before any
// token is fetched. The session stays idle.
TEST_F(RealtimeSessionTest, RefusesToSendTheTokenUnencryptedBeyondLoopback) {
    for (const QString& url :
         {u"ws://192.0.2.10/doc"_s, u"ws://example.com/doc"_s, u"http://example.com/doc"_s}) {
        SCOPED_TRACE(url.toStdString());
        auto& s = makeSession(QUrl(url));
        try {
            wxtest::run(s.connect());
            ADD_FAILURE() << "connected in clear";
        } catch (const WXError& e) {
            EXPECT_TRUE(e.is<WXError::BadRequest>());
        }
        EXPECT_EQ(s.currentState(), State::idle);
    }
    EXPECT_EQ(tokens.fetches, 0);
}

TEST_F(RealtimeSessionTest, ATokenThatWouldBreakTheHeaderIsRefused) {
    // Each token holds a CR, an LF or a NUL. The _s literal keeps the embedded NUL, because its
    // length counts it.
    for (const QString& token : {u"abc\r\nX-Injected: 1"_s, u"abc\ndef"_s, QString(u"abc\0"_s)}) {
        // Each round builds a new session whose token source returns the text as is. connect must
        // throw WXError, stay idle, emit nothing and open no connection.
        session.emplace(server.url(), [token]() -> QCoro::Task<QString> { co_return token; });
        auto& log = listen();
        EXPECT_THROW(wxtest::run(session->connect()), WXError);
        EXPECT_EQ(session->currentState(), State::idle);
        EXPECT_TRUE(log.events.empty());
    }
    EXPECT_TRUE(server.connections.empty());
}
