#include "servicefixture.h"

#include <QFile>
#include <QTcpSocket>

#include <optional>

namespace {

constexpr qint64 MB = 1024 * 1024;

// The program's resident memory in bytes.
qint64 residentBytes(qint64 pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// A client that writes head, then piece after piece (up to `most` bytes in all), until
// the service answers or closes; then reads until the connection ends.
struct HostileClient {
    QByteArray head;
    QByteArray piece = {};
    qint64 most = 0;

    // The status of the answer (0: none) and the answer as read.
    std::pair<int, QByteArray> run(quint16 port) const {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return {0, {}};
        socket.write(head);
        for (qint64 sent = head.size();
             sent < most && socket.state() == QAbstractSocket::ConnectedState;) {
            if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(0))
                break;
            sent += socket.write(piece);
            socket.waitForBytesWritten(1000);
        }
        QByteArray answer = socket.readAll();
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        const QList<QByteArray> statusLine = answer.left(answer.indexOf('\r')).split(' ');
        return {statusLine.value(0).startsWith("HTTP/1.1") ? statusLine.value(1).toInt() : 0,
                answer};
    }
};

} // namespace

// Each request is refused with its status without the service keeping what it sent, and
// another client is served meanwhile.
TEST_F(ServiceTest, ARequestPastItsBoundsIsRefusedWhileOthersAreServed) {
    struct Case {
        const char* name;
        HostileClient client;
        int status;
    };
    const QByteArray getMe = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QByteArray post = "POST /api/attendance/punch-batch HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    QByteArray thousandFields;
    for (int i = 0; i < 1000; ++i)
        thousandFields += "X-Field-" + QByteArray::number(i) + ": v\r\n";
    const QList<Case> cases = {
        {"a 100 KB request line",
         {"GET /" + QByteArray(100 * 1024, 'a') + " HTTP/1.1\r\n\r\n"},
         414},
        {"1000 header fields", {getMe + thousandFields + "\r\n"}, 431},
        {"a 1 MB cookie", {getMe + "Cookie: tw_session=" + QByteArray(MB, 'c') + "\r\n\r\n"}, 431},
        {"an endless header field",
         {getMe + "X-Endless: ", QByteArray(16 * 1024, 'e'), 64 * MB},
         431},
        {"endless header fields",
         {getMe, "X-More: " + QByteArray(100, 'm') + "\r\n", 64 * MB},
         431},
        {"a 100 MB body",
         {post + "Content-Length: 104857600\r\n\r\n", QByteArray(64 * 1024, 'b'), 100 * MB},
         413},
        {"a length past 64 bits", {post + "Content-Length: 99999999999999999999999\r\n\r\n"}, 413},
        {"an endless chunked body",
         {post + "Transfer-Encoding: chunked\r\n\r\n",
          "4000\r\n" + QByteArray(0x4000, 'b') + "\r\n", 64 * MB},
         411},
    };
    const qint64 before = residentBytes(server.processId());
    for (const Case& c : cases) {
        // A client in the middle of a request of its own, finished while the other is refused.
        QTcpSocket waiting;
        waiting.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(waiting.waitForConnected(5000));
        waiting.write("GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        waiting.waitForBytesWritten(1000);

        const auto [status, answer] = c.client.run(server.port());
        EXPECT_EQ(status, c.status) << c.name << ": " << answer.left(200).toStdString();
        EXPECT_TRUE(answer.contains(R"({"error":")")) << c.name;

        waiting.write("\r\n");
        QByteArray served;
        while (!served.contains("\r\n\r\n") && waiting.waitForReadyRead(5000))
            served += waiting.readAll();
        EXPECT_TRUE(served.startsWith("HTTP/1.1 401")) << c.name << ": " << served.toStdString();
        EXPECT_EQ(get(u"api/me"_s).status, 401) << c.name;
    }
    EXPECT_LT(residentBytes(server.processId()) - before, 64 * MB);
}
