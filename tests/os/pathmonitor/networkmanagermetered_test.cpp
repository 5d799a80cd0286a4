/*
 * Checks that NetworkManagerMetered reads NetworkManager's Metered property over the D-Bus
 * connection it is given by name, and reports whether the connection is expensive. Each fixture
 * test starts a private dbus-daemon and connects a reader connection to it. It can also serve a
 * fake NetworkManager object on a second connection. The query runs on another thread while the
 * test thread waits for its answer. With no such service, or no connected bus, the answer is not
 * metered.
 */
#include "os/pathmonitor/networkmanagermetered.h"
#include "wxtest/async.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in for NetworkManager's main object; only the property that is read.
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint Metered READ metered)
public:
    // Exported as the Metered property; the test sets value directly between asks.
    uint metered() const { return value; }
    uint value = 0;
};

// A private message bus for one test, so that the test neither needs nor touches the
// system bus.
class PrivateBus : public testing::Test {
protected:
    void SetUp() override {
        // --print-address=1 writes the bus address to standard output, and --nofork keeps the
        // daemon as this child so that terminate() stops it.
        daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead())
            GTEST_SKIP() << "dbus-daemon is not available";
        // The address is the first line the daemon prints.
        address = QString::fromUtf8(daemon.readLine().trimmed());
        // The reader connection's name is what askMetered hands to NetworkManagerMetered.
        ASSERT_TRUE(QDBusConnection::connectToBus(address, reader).isConnected());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(reader);
        // The service connection exists only if serveNetworkManager ran; both are dropped before
        // the daemon stops.
        QDBusConnection::disconnectFromBus(service);
        daemon.terminate();
        daemon.waitForFinished();
    }

    void serveNetworkManager() {
        auto bus = QDBusConnection::connectToBus(address, service);
        // ExportAllProperties is what makes Metered readable by a property get.
        ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/NetworkManager"_s, &networkManager,
                                       QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(bus.registerService(u"org.freedesktop.NetworkManager"_s));
    }

    // Asks from another thread, as the monitor does, while this thread serves the fake.
    bool askMetered() {
        // The name is copied into the lambda, and a fresh reader is made for every ask.
        auto answer = std::async(std::launch::async,
                                 [name = reader] { return os::NetworkManagerMetered(name).isMetered(); });
        // wait_for with a zero timeout only polls, so waitUntil decides how long to wait.
        EXPECT_TRUE(wxtest::waitUntil(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return answer.get();
    }

    QProcess daemon;
    QString address;
    const QString reader = u"metered-reader"_s;
    const QString service = u"fake-networkmanager"_s;
    FakeNetworkManager networkManager;
};

} // namespace

TEST_F(PrivateBus, ExpensiveWhenNetworkManagerCountsTheConnectionAsMetered) {
    serveNetworkManager();
    // NetworkManager's values: unknown, yes, no, guessed yes, guessed no.
    const std::pair<uint, bool> cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}};
    for (const auto& [metered, expected] : cases) {
        networkManager.value = metered;
        EXPECT_EQ(askMetered(), expected) << "Metered " << metered;
    }
}

// Only the reader connection is on the bus, so nothing answers for NetworkManager.
TEST_F(PrivateBus, NotExpensiveWithoutNetworkManagerOnTheBus) {
    EXPECT_FALSE(askMetered());
}

// No connection by this name was ever made.
TEST(NetworkManagerMetered, NotExpensiveWithoutABus) {
    EXPECT_FALSE(os::NetworkManagerMetered(u"no-such-connection"_s).isMetered());
}

#include "networkmanagermetered_test.moc"
