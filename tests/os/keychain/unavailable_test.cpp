/*
 * Tests the keychain layer when no session bus can be reached. The suite points
 * DBUS_SESSION_BUS_ADDRESS at a path that does not exist before any test connects. Each SecItem
 * call must then return errSecNotAvailable, and the cookie store must log one warning in words,
 * the same text KeyringMessage shares with the app's windows.
 */
#include "os/keychain/keychaincookiestore.h"
#include "os/keychain/keyringmessage.h"
#include "os/keychain/secitem.h"

#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QStringList>
#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;
using namespace os;

// Points the process at a session bus that does not exist before anything connects.
class NoSecretService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once before the suite's tests, so the first connection attempt sees this address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wexfield-test-bus");
    }
};

TEST_F(NoSecretService, EveryCallReportsThatNoKeychainIsAvailable) {
    SecItemQuery query;
    query.service = u"svc"_s;
    query.account = u"key"_s;
    EXPECT_EQ(SecItemDelete(query), errSecNotAvailable);

    SecItemQuery read = query;
    read.returnData = true;
    std::optional<QByteArray> data;
    EXPECT_EQ(SecItemCopyMatching(read, &data), errSecNotAvailable);
    // On failure the out parameter is left empty.
    EXPECT_FALSE(data);

    SecItemQuery write = query;
    write.valueData = QByteArray("x");
    EXPECT_EQ(SecItemAdd(write), errSecNotAvailable);
}

namespace {

QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg)
        warnings.append(message);
}

} // namespace

TEST_F(NoSecretService, TheCookieStoreSaysOnceInWordsThatCookiesAreNotKept) {
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    os::KeychainCookieStore store(u"svc"_s, u"cookies"_s);
    // Load, save and load again, yet exactly one warning is expected.
    EXPECT_TRUE(store.loadAll().isEmpty());
    store.saveAll({QNetworkCookie("a", "1")});
    store.loadAll();
    qInstallMessageHandler(previous);

    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.front().contains(u"sign-in cookies will not be kept across restarts"_s))
        << warnings.front().toStdString();
    EXPECT_FALSE(warnings.front().contains(u"-25291"_s));
    EXPECT_TRUE(warnings.front().startsWith(u"No keychain (Secret Service) is running: "_s))
        << warnings.front().toStdString();
    // The shared message must hold the same text as the logged warning.
    EXPECT_EQ(KeyringMessage::shared().text(), warnings.front()) << "what the app's windows show";
}
