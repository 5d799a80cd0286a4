/*
 * Tests the single-instance URL hand-off over a local socket inside an isolated desktop. A
 * forwarder process delivers URLs or an activation request to the listener, and stale, foreign or
 * malformed connections must be rejected. received collects every urlReceived signal so each test
 * can check what arrived.
 */
#include "os/webauth/urlhandoff.h"
#include "wxtest/async.h"
#include "wxtest/isolateddesktop.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using os::URLHandoff;

namespace {

// A socket file that nobody listens on, as a crashed instance leaves behind.
void leaveStaleSocket(const QString& path) {
    // Binds a socket file without listening and closes it, so the file stays behind but connecting
    // to it fails.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // Copies at most one byte less than sun_path, so the zeroed address keeps its terminating NUL.
    std::memcpy(address.sun_path, name.constData(), std::min<std::size_t>(name.size(), sizeof(address.sun_path) - 1));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

} // namespace

class URLHandoffTest : public ::testing::Test {
protected:
    wxtest::IsolatedDesktop desktop;
    URLHandoff handoff{desktop.handoffServerName()};
    QList<QUrl> received;

    void SetUp() override {
        QObject::connect(&handoff, &URLHandoff::urlReceived, [this](const QUrl& url) { received.append(url); });
    }
};

TEST_F(URLHandoffTest, ASecondInstanceForwardsItsURLToTheRunningOneAndExits) {
    ASSERT_TRUE(handoff.listen());
    const QUrl callback(u"x-wexfield-test://oauth/callback?code=a%2Bb&state=s%20t"_s);
    QProcess secondInstance;
    const auto forwarder = wxtest::IsolatedDesktop::forwarder(handoff.serverName());
    // --verbose is no absolute URL and is dropped by the forwarder; the percent-encoded query must
    // arrive unchanged.
    secondInstance.start(forwarder.executable, forwarder.arguments + QStringList{u"--verbose"_s, callback.toString()});
    // Waits up to 30 seconds for the child, which must connect, hand over the URL and exit.
    ASSERT_TRUE(wxtest::waitUntil([&] { return secondInstance.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(secondInstance.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(secondInstance.exitCode(), 0);
    EXPECT_EQ(received, QList<QUrl>{callback});
}

TEST_F(URLHandoffTest, ASecondInstanceWithoutURLsAsksTheRunningOneForAWindow) {
    int activations = 0;
    QObject::connect(&handoff, &URLHandoff::activationRequested, [&] { ++activations; });
    ASSERT_TRUE(handoff.listen());
    QProcess secondInstance;
    const auto forwarder = wxtest::IsolatedDesktop::forwarder(handoff.serverName());
    secondInstance.start(forwarder.executable, forwarder.arguments);
    ASSERT_TRUE(wxtest::waitUntil([&] { return secondInstance.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(secondInstance.exitCode(), 0);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(URLHandoffTest, ForwardingFailsWithoutARunningInstance) {
    EXPECT_FALSE(URLHandoff::forwardToRunningInstance(handoff.serverName(), {QUrl(u"x-test://a"_s)}));
    // An empty URL list fails the same way, since there is no instance to ask for a window.
    EXPECT_FALSE(URLHandoff::forwardToRunningInstance(handoff.serverName(), {}));
}

TEST_F(URLHandoffTest, OnlyTheUserCanReachTheSocket) {
    ASSERT_TRUE(handoff.listen());
    const QFileInfo socket(handoff.serverName());
    ASSERT_TRUE(socket.exists());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                        | QFile::ExeOther;
    // Linux requires write permission on a socket file to connect, so with no group or other bits
    // only the owner can connect.
    EXPECT_FALSE(socket.permissions() & others);
}

TEST_F(URLHandoffTest, AStaleSocketIsTakenOverButALiveInstanceIsNot) {
    leaveStaleSocket(handoff.serverName());
    // listen replaces the stale file and binds afresh; a repeated listen on the same object still
    // succeeds.
    ASSERT_TRUE(handoff.listen());
    EXPECT_TRUE(handoff.listen());
    URLHandoff another(handoff.serverName());
    // A second object finds a live listener on the name and must back off without taking it over.
    EXPECT_FALSE(another.listen());
    EXPECT_TRUE(handoff.isListening());
}

TEST_F(URLHandoffTest, AMalformedOrEndlessLineEndsTheConnectionWithoutAURL) {
    ASSERT_TRUE(handoff.listen());
    // One line that is no URL, and 70 KiB with no newline at all; each must get the client
    // disconnected.
    for (const QByteArray& garbage : {QByteArray("not a url\n"), QByteArray(70 * 1024, 'x')}) {
        QLocalSocket client;
        client.connectToServer(handoff.serverName());
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(garbage);
        EXPECT_TRUE(wxtest::waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
    }
    EXPECT_TRUE(received.isEmpty());
}

TEST(URLHandoff, ArgumentsThatAreAbsoluteURLsAreForwarded) {
    const QStringList arguments{u"/usr/bin/app"_s, u"--flag"_s, u"relative/path"_s, u"x-app://cb?code=1"_s,
                                u"https://example.com/a b"_s, u"http://[::1"_s};
    // Only absolute, valid URLs survive. Paths and flags have no scheme, the space is
    // percent-encoded, and the unclosed IPv6 host is invalid.
    EXPECT_EQ(URLHandoff::urlsInArguments(arguments),
              (QList<QUrl>{QUrl(u"x-app://cb?code=1"_s), QUrl(u"https://example.com/a%20b"_s)}));
}
