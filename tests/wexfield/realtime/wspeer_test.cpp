/*
 * Runs the realtime session against a separate WebSocket peer process and checks the handshake's
 * bearer header, binary exchange both ways, closes and cuts started by the peer, a refused
 * handshake and a disconnect started by the client. The fixture skips the test when the peer
 * cannot run, waits for the peer's listening report and only then builds the session on its URL.
 * Tests drive the peer with JSON commands and read its reports by kind and index. Teardown ends
 * the session first, so every event log drains, and stops the peer last.
 */
#include "sessionharness.h"
#include "wspeer.h"

#include "wexfield/realtime/realtimesession.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;
using namespace realtimetest;
using State = wx::RealtimeSession::State;

namespace {

// The command travels as a JSON line, so the bytes go base64-encoded, and Latin-1 is enough
// because base64 output is ASCII.
QJsonObject sendBinary(const QByteArray& bytes) {
    return {{u"do"_s, u"binary"_s}, {u"data"_s, QString::fromLatin1(bytes.toBase64())}};
}
QJsonObject closeWith(int code) {
    return {{u"do"_s, u"close"_s}, {u"code"_s, code}};
}
// Undoes the base64 encoding the peer applies to the frame it received.
QByteArray bytesOf(const QJsonObject& report) {
    return QByteArray::fromBase64(report.value(u"data").toString().toLatin1());
}

// The realtime session against a WebSocket implementation written elsewhere.
class RealtimeSessionWithWsPeer : public SessionFixture {
protected:
    void SetUp() override {
        // After the skip, session and peer stay empty, so the resets in TearDown have nothing to
        // do.
        if (const auto reason = WsPeer::unavailableReason())
            GTEST_SKIP() << "WebSocket peer test skipped: " << reason->toStdString();
        peer.emplace();
        // The URL needs the port from the listening report, so the session can only be built after
        // it arrives.
        ASSERT_TRUE(peer->waitUntilListening()) << "the ws peer did not start";
        makeSession(peer->url());
    }

    void TearDown() override {
        // The base teardown resets the session and waits for every log to end while the peer is
        // still running; the peer process is stopped only after that.
        SessionFixture::TearDown();
        peer.reset();
    }

    std::optional<WsPeer> peer;
};

} // namespace

TEST_F(RealtimeSessionWithWsPeer, ConnectsWithOneBearerHeaderAndExchangesUpdates) {
    auto& log = listen();
    wxtest::run(session->connect());
    const auto connection = peer->awaitReport(u"connection", 0);
    ASSERT_TRUE(connection);
    // Exactly one Authorization value is allowed, and it must come from the first token fetch.
    EXPECT_EQ(connection->value(u"authorization").toArray(), QJsonArray{u"Bearer token-1"_s});
    EXPECT_EQ(connection->value(u"path").toString(), u"/doc"_s);

    // An empty message and bytes that are not valid UTF-8, one of them NUL, check that payloads
    // pass through unchanged.
    const QList<QByteArray> outgoing{"to the peer", QByteArray(), QByteArray("\0\x80\xff", 3)};
    for (const QByteArray& bytes : outgoing)
        wxtest::run(session->send(bytes));
    // The peer reports frames in the order they arrive, so the i-th binary report must match
    // outgoing[i].
    for (qsizetype i = 0; i < outgoing.size(); ++i) {
        const auto received = peer->awaitReport(u"binary", std::size_t(i));
        ASSERT_TRUE(received);
        EXPECT_EQ(bytesOf(*received), outgoing[i]);
    }
    // None of the sends may arrive as a text frame.
    EXPECT_EQ(peer->count(u"text"), 0u);

    ASSERT_TRUE(peer->command(sendBinary("from the peer")));
    ASSERT_TRUE(peer->command({{u"do"_s, u"text"_s}, {u"data"_s, u"ignored"_s}}));
    ASSERT_TRUE(peer->command(sendBinary(QByteArray())));
    ASSERT_TRUE(peer->command(closeWith(1000)));
    // Four events are expected: connected, the two binary updates and disconnected; the text frame
    // adds nothing.
    ASSERT_TRUE(log.waitForCount(4));
    EXPECT_EQ(log.events, (std::vector{connected, update("from the peer"),
                                       update(QByteArray()), disconnected}));
    EXPECT_EQ(session->currentState(), State::disconnected);
}

TEST_F(RealtimeSessionWithWsPeer, APeerCloseOrCutIsADropAndConnectStartsAfresh) {
    auto& log = listen();
    // Two ways the peer can end the link: a close frame with an application code, or a cut with no
    // close frame at all.
    const std::vector<std::pair<const char*, QJsonObject>> endings{
        {"close with an application code", closeWith(4000)},
        {"connection cut", {{u"do"_s, u"terminate"_s}}},
    };
    // Each round reconnects the same session, so round i expects the i-th connection report and
    // token i+1, and every round adds two events; after round 1 the log holds 4.
    for (std::size_t i = 0; i < endings.size(); ++i) {
        SCOPED_TRACE(endings[i].first);
        wxtest::run(session->connect());
        const auto connection = peer->awaitReport(u"connection", i);
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->value(u"authorization").toArray(),
                  QJsonArray{u"Bearer token-%1"_s.arg(i + 1)});
        ASSERT_TRUE(peer->command(endings[i].second));
        ASSERT_TRUE(log.waitForCount(2 * (i + 1)));
        EXPECT_EQ(log.events[2 * i], connected);
        EXPECT_EQ(log.events[2 * i + 1], disconnected);
    }
}

TEST_F(RealtimeSessionWithWsPeer, ARefusedHandshakeIsADrop) {
    // The refusal is set before connect. The session still logs connected then disconnected, but
    // the peer never records a connection.
    ASSERT_TRUE(peer->command({{u"do"_s, u"refuse"_s}, {u"value"_s, true}}));
    auto& log = listen();
    wxtest::run(session->connect());
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.events, (std::vector{connected, disconnected}));
    EXPECT_EQ(session->currentState(), State::disconnected);
    EXPECT_EQ(peer->count(u"connection"), 0u);
}

TEST_F(RealtimeSessionWithWsPeer, DisconnectClosesAsGoingAwayAndReconnectUsesAFreshToken) {
    auto& log = listen();
    wxtest::run(session->connect());
    wxtest::run(session->send("opened")); // a close frame needs a finished opening handshake
    ASSERT_TRUE(peer->awaitReport(u"binary", 0));
    // The peer must see close code 1001, which means going away.
    session->disconnect();
    const auto closed = peer->awaitReport(u"close", 0);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value(u"code").toInt(), 1001);

    // Each connect fetches a fresh token, so this one must carry token-2.
    wxtest::run(session->connect());
    const auto again = peer->awaitReport(u"connection", 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value(u"authorization").toArray(), QJsonArray{u"Bearer token-2"_s});
    wxtest::run(session->send("after reconnect"));
    const auto received = peer->awaitReport(u"binary", 1);
    ASSERT_TRUE(received);
    EXPECT_EQ(bytesOf(*received), "after reconnect");
    // The second connection is still open at this point, so the log ends with connected.
    EXPECT_EQ(log.events, (std::vector{connected, disconnected, connected}));
}
