/*
 * Tests abortUnlessOpenWithin. Against a silent server the socket must be dropped once the
 * deadline passes. Against a WebSocket server the deadline timer, the socket's only direct QTimer
 * child, must stop as soon as the socket connects.
 */
#include "loopbackserver.h"

#include "wexfield/realtime/openingdeadline.h"
#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace std::chrono_literals;
using realtimetest::LoopbackServer;
using realtimetest::RefusingServer;

// The silent server accepts the TCP connection but never completes the handshake, so only the
// deadline can end it. A count of one shows exactly one attempt was made.
TEST(OpeningDeadline, GivesUpOnAPeerThatNeverAnswersTheHandshake) {
    RefusingServer silent(RefusingServer::Mode::silent);
    QWebSocket socket;
    bool dropped = false;
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { dropped = true; });
    socket.open(silent.url());
    wx::abortUnlessOpenWithin(socket, 100ms);
    ASSERT_TRUE(wxtest::waitUntil([&] { return dropped; }));
    EXPECT_EQ(silent.connections, 1);
}

TEST(OpeningDeadline, StopsOnceTheSocketIsOpen) {
    LoopbackServer server;
    QWebSocket socket;
    socket.open(server.url());
    wx::abortUnlessOpenWithin(socket, 10s);
    // Relies on the deadline being a QTimer parented directly by the socket, found before and
    // after the connection opens.
    const auto deadlines = socket.findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(deadlines.size(), 1);
    EXPECT_TRUE(deadlines.front()->isActive());
    ASSERT_TRUE(
        wxtest::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_FALSE(deadlines.front()->isActive());
}
