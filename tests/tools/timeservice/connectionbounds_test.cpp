// A connection cannot hold the service: one that does not finish its header or its body,
// or sits idle between requests, is closed; half-sent requests past the descriptor limit
// do not stop other clients; a large batch does not stop them either.
#include "servicefixture.h"

#include "timeservice/testing/plainhttp.h"
#include "wxtest/async.h"

#include <QDir>
#include <QTcpSocket>

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const QByteArray headStart = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
// A whole head whose body never comes.
const QByteArray headWithoutBody =
    "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n";

std::unique_ptr<QTcpSocket> connectedTo(quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    socket->waitForConnected(5000);
    return socket;
}

// The sockets a process holds open.
int openSockets(qint64 processId) {
    const QString folder = u"/proc/%1/fd"_s.arg(processId);
    int sockets = 0;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        if (::readlink(qPrintable(folder + u'/' + name), target, sizeof target - 1) > 0
            && std::string_view(target).starts_with("socket:"))
            ++sockets;
    }
    return sockets;
}

// Whether the service closes the connection within a generous bound (an answer on the
// way is read and dropped).
bool closedByService(QTcpSocket& socket) {
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        socket.readAll();
    return socket.state() != QAbstractSocket::ConnectedState;
}

class ConnectionBoundsTest : public ::testing::Test {
protected:
    TestServer server{{timeservice::testing::demoUser()}, TestServer::Hooks::on,
                      TestServer::Limits{.headerTimeoutMs = 300, .bodyTimeoutMs = 300, .idleTimeoutMs = 300}};
};

} // namespace

TEST_F(ConnectionBoundsTest, AConnectionWithoutAWholeRequestIsClosed) {
    struct Case {
        const char* name;
        QByteArray sent;
    };
    const QList<Case> cases = {
        {"nothing sent", {}},
        {"half a request line", "GET /api/m"},
        {"a header without its end", headStart},
        {"a whole header, then not the body it announced", headWithoutBody},
        {"a whole header and part of its body", headWithoutBody + "{\"email\":"},
    };
    for (const Case& c : cases) {
        const auto socket = connectedTo(server.port());
        ASSERT_EQ(socket->state(), QAbstractSocket::ConnectedState) << c.name;
        socket->write(c.sent);
        socket->waitForBytesWritten(1000);
        EXPECT_TRUE(closedByService(*socket)) << c.name;
    }
}

TEST_F(ConnectionBoundsTest, AConnectionIdleAfterItsAnswerIsClosed) {
    const auto socket = connectedTo(server.port());
    socket->write(headStart + "\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket->waitForReadyRead(5000))
        answer += socket->readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 401")) << answer.toStdString();
    EXPECT_TRUE(closedByService(*socket));
}

// Past the descriptor limit the service stops accepting; the stalled requests are closed
// at their time-out, and the next client is served then.
TEST(ConnectionLimits, StalledRequestsPastTheDescriptorLimitDoNotStopOthers) {
    struct Case {
        const char* name;
        QByteArray sent;
        int openFiles; // 32 fewer connections
        int stalled;
        // Long enough that the stalled requests still hold the bound when it is checked.
        int timeoutMs;
    };
    const QList<Case> cases = {
        {"half-sent heads", headStart, 64, 150, 500},
        {"whole heads whose body never comes", headWithoutBody, 128, 100, 2000},
    };
    for (const Case& c : cases) {
        TestServer server{{timeservice::testing::demoUser()}, TestServer::Hooks::on,
                          TestServer::Limits{.headerTimeoutMs = c.timeoutMs, .bodyTimeoutMs = c.timeoutMs,
                                             .idleTimeoutMs = c.timeoutMs, .openFiles = c.openFiles}};
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        for (int i = 0; i < c.stalled; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, server.port());
            socket->write(c.sent);
            socket->waitForBytesWritten(20);
            stalled.push_back(std::move(socket));
        }
        // The service is at its bound of connections (or within its own three sockets,
        // listener and signal pair, of it) before the next client asks.
        const int bound = c.openFiles - 32;
        ASSERT_TRUE(wxtest::waitUntil([&] { return openSockets(server.processId()) > bound; })) << c.name;
        EXPECT_EQ(server.send("GET", u"api/me"_s).status, 401) << c.name;
        EXPECT_TRUE(server.isRunning()) << c.name;
    }
}

// Another client is served while a large batch is taken in (how soon is the batch
// benchmark's matter). A sanitizer build on two busy cores can take longer over the batch
// than the harness's usual limit of an exchange, so these exchanges get a wider one.
TEST_F(ServiceTest, ALargeBatchDoesNotStopOtherClients) {
    constexpr int exchangeLimitMs = 120000;
    using timeservice::testing::sendPlain;
    const QByteArray cookie = server.signIn(demo);
    Json punches = Json::array();
    for (int i = 0; i < 10000; ++i)
        punches.push_back({{"event_id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F-" + std::to_string(i)}, {"direction", "out"}, {"at", 1765900000 + i}});
    const QByteArray batch = dump({{"punches", punches}});

    std::atomic<bool> batchDone = false;
    PlainReply batchReply;
    std::thread sender([&] {
        batchReply = sendPlain(server.port(), "POST", u"api/attendance/punch-batch"_s, batch,
                               {{"Cookie", cookie}}, exchangeLimitMs);
        batchDone = true;
    });
    int served = 0;
    int others = 0;
    do {
        ++others;
        served += sendPlain(server.port(), "GET", u"api/me"_s, {}, {}, exchangeLimitMs).status == 401;
    } while (!batchDone);
    sender.join();
    EXPECT_EQ(served, others);
    ASSERT_EQ(batchReply.status, 200) << error(batchReply);
    EXPECT_EQ(json(batchReply)["results"].size(), 10000u);
}
