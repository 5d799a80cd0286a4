#include "os/keychain/keychaincookiestore.h"
#include "os/keychain/secitem.h"
#include "os/urlloading/httpcookiestorage.h"
#include "wxtest/async.h"
#include "wxtest/secretservice.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using os::KeychainCookieStore;

namespace {

QNetworkCookie cookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                      std::optional<QDateTime> expires = QDateTime::currentDateTimeUtc().addDays(30)) {
    QNetworkCookie c(name, value);
    c.setDomain(domain);
    c.setPath(u"/api"_s);
    if (expires)
        c.setExpirationDate(QDateTime::fromSecsSinceEpoch(expires->toSecsSinceEpoch(), Qt::UTC));
    return c;
}

QList<QByteArray> names(const QList<QNetworkCookie>& cookies) {
    QList<QByteArray> result;
    for (const QNetworkCookie& c : cookies)
        result.append(c.name());
    std::sort(result.begin(), result.end());
    return result;
}

// Every file under folder that holds needle.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}

} // namespace

class KeychainCookieStoreTest : public wxtest::SecretServiceTest {
protected:
    KeychainCookieStore store{u"dev.wexfield.tests.cookies"_s, u"persistentCookies"_s};
};

TEST_F(KeychainCookieStoreTest, CookiesReadBackWithEveryAttribute) {
    QNetworkCookie secure = cookie("session", "a=b/c+d", u".example.com"_s);
    secure.setSecure(true);
    secure.setHttpOnly(true);
    secure.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
    const QList<QNetworkCookie> cookies{secure, cookie("host", "1", u"127.0.0.1"_s), cookie("empty", "", u"a.test"_s)};
    store.saveAll(cookies);
    EXPECT_EQ(store.loadAll(), cookies);
    EXPECT_EQ(KeychainCookieStore(store.service(), u"other"_s).loadAll(), QList<QNetworkCookie>{});
}

TEST_F(KeychainCookieStoreTest, SavingNoCookiesRemovesTheItem) {
    store.saveAll({cookie("a", "1", u"a.test"_s)});
    store.saveAll({});
    os::SecItemQuery query;
    query.service = store.service();
    query.account = store.account();
    EXPECT_EQ(os::SecItemCopyMatching(query, nullptr), os::errSecItemNotFound);
    EXPECT_TRUE(store.loadAll().isEmpty());
}

TEST_F(KeychainCookieStoreTest, NoCookieValueReachesTheDiskInClearText) {
    const QByteArray value = "only-in-the-keyring-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QNetworkCookie secret = cookie("session", value, u"a.test"_s);
    store.saveAll({secret});
    ASSERT_EQ(store.loadAll(), QList<QNetworkCookie>{secret});
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(filesHolding(qEnvironmentVariable("XDG_DATA_HOME") + u"/keyrings"_s, "").isEmpty())
        << "the keyring wrote nothing to look at";
    EXPECT_EQ(filesHolding(home, value), QStringList{});
    EXPECT_EQ(filesHolding(home, secret.toRawForm(QNetworkCookie::Full).toBase64()), QStringList{});
}

TEST_F(KeychainCookieStoreTest, ALockedKeyringNeitherThrowsNorGivesCookies) {
    store.saveAll({cookie("a", "1", u"a.test"_s)});
    ASSERT_TRUE(wxtest::lockSecretService());
    EXPECT_NO_THROW(store.saveAll({cookie("b", "2", u"a.test"_s)}));
    EXPECT_TRUE(store.loadAll().isEmpty());
}

// The shared store of this process is made in this test, after the keychain was seeded:
// what a run before this one kept is there at start.
TEST_F(KeychainCookieStoreTest, TheSharedCookieStoreKeepsPersistentCookiesAcrossRuns) {
    const KeychainCookieStore sharedItem;
    sharedItem.saveAll({cookie("fromLastRun", "1", u"a.test"_s)});

    os::HTTPCookieStorage& shared = os::HTTPCookieStorage::shared();
    wxtest::run(shared.keptCookiesReady());
    EXPECT_EQ(names(shared.cookies()), QList<QByteArray>{"fromLastRun"});

    shared.insertCookie(cookie("persistent", "2", u"a.test"_s));
    shared.insertCookie(cookie("sessionOnly", "3", u"a.test"_s, std::nullopt));
    ASSERT_TRUE(shared.waitForPersistence(std::chrono::seconds(10)));
    EXPECT_EQ(names(sharedItem.loadAll()), (QList<QByteArray>{"fromLastRun", "persistent"}));
    shared.deleteCookie(cookie("fromLastRun", "1", u"a.test"_s));
    ASSERT_TRUE(shared.waitForPersistence(std::chrono::seconds(10)));
    EXPECT_EQ(names(sharedItem.loadAll()), QList<QByteArray>{"persistent"});
}
