/*
 * Tests KeychainCookieStore and the shared HTTPCookieStorage against the private Secret Service,
 * skipping through SecretServiceTest when that service is absent. The fixture's store keeps one
 * keychain item under a fixed service and account. Tests save cookies and read them back, then
 * check the keychain through SecItemCopyMatching, the files under HOME, or warnings caught by a Qt
 * message handler installed for a few calls. Helpers lock the service, delete its default keyring,
 * or install a prompter that always fails, so the count of prompts and the single logged warning
 * can be checked.
 */
#include "os/keychain/keychaincookiestore.h"
#include "os/keychain/keyringmessage.h"
#include "os/keychain/secitem.h"
#include "os/urlloading/httpcookiestorage.h"
#include "wxtest/async.h"
#include "wxtest/secretservice.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using os::KeychainCookieStore;

namespace {

// Builds a cookie under path /api that expires 30 days from each call by default; passing
// std::nullopt gives a session cookie with no expiry. The expiry is cut to whole seconds in UTC,
// so comparing a saved cookie with the one loaded back does not hinge on sub-second parts.
QNetworkCookie cookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                      std::optional<QDateTime> expires = QDateTime::currentDateTimeUtc().addDays(30)) {
    QNetworkCookie c(name, value);
    c.setDomain(domain);
    c.setPath(u"/api"_s);
    if (expires)
        c.setExpirationDate(QDateTime::fromSecsSinceEpoch(expires->toSecsSinceEpoch(), Qt::UTC));
    return c;
}

// Sorted, so checks do not depend on the order the storage returns cookies in.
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
    // Hidden files and subfolders are searched too; a file that cannot be opened is skipped rather
    // than failing the search.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}

} // namespace

// Each test gets a new store object for one service and account.
class KeychainCookieStoreTest : public wxtest::SecretServiceTest {
protected:
    KeychainCookieStore store{u"dev.wexfield.tests.cookies"_s, u"persistentCookies"_s};
};

TEST_F(KeychainCookieStoreTest, CookiesReadBackWithEveryAttribute) {
    QNetworkCookie secure = cookie("session", "a=b/c+d", u".example.com"_s);
    secure.setSecure(true);
    secure.setHttpOnly(true);
    secure.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
    // Covers a Secure, HttpOnly, SameSite=Strict cookie whose value holds '=', '/' and '+', a
    // cookie for an IP host and one with an empty value; loadAll must return an equal list in the
    // same order.
    const QList<QNetworkCookie> cookies{secure, cookie("host", "1", u"127.0.0.1"_s), cookie("empty", "", u"a.test"_s)};
    store.saveAll(cookies);
    EXPECT_EQ(store.loadAll(), cookies);
    // Same service but another account sees nothing, so items are keyed by both.
    EXPECT_EQ(KeychainCookieStore(store.service(), u"other"_s).loadAll(), QList<QNetworkCookie>{});
}

TEST_F(KeychainCookieStoreTest, SavingNoCookiesRemovesTheItem) {
    store.saveAll({cookie("a", "1", u"a.test"_s)});
    // Saving an empty list must leave no item at all, not an item holding an empty list.
    store.saveAll({});
    os::SecItemQuery query;
    query.service = store.service();
    query.account = store.account();
    // A null out pointer asks only whether a matching item exists.
    EXPECT_EQ(os::SecItemCopyMatching(query, nullptr), os::errSecItemNotFound);
    EXPECT_TRUE(store.loadAll().isEmpty());
}

TEST_F(KeychainCookieStoreTest, NoCookieValueReachesTheDiskInClearText) {
    // A random value, so finding it on disk can only come from this run.
    const QByteArray value = "only-in-the-keyring-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QNetworkCookie secret = cookie("session", value, u"a.test"_s);
    store.saveAll({secret});
    ASSERT_EQ(store.loadAll(), QList<QNetworkCookie>{secret});
    const QString home = qEnvironmentVariable("HOME");
    // The clear-text search below only means something if the keyring really wrote files under
    // XDG_DATA_HOME.
    ASSERT_FALSE(filesHolding(qEnvironmentVariable("XDG_DATA_HOME") + u"/keyrings"_s, "").isEmpty())
        << "the keyring wrote nothing to look at";
    EXPECT_EQ(filesHolding(home, value), QStringList{});
    // Also searched for: the cookie's full raw form in base64.
    EXPECT_EQ(filesHolding(home, secret.toRawForm(QNetworkCookie::Full).toBase64()), QStringList{});
}

TEST_F(KeychainCookieStoreTest, ALockedKeyringNeitherThrowsNorGivesCookies) {
    // Once the keyring is locked, saving must not throw and loading gives an empty list, not the
    // cookie saved before the lock.
    store.saveAll({cookie("a", "1", u"a.test"_s)});
    ASSERT_TRUE(wxtest::lockSecretService());
    EXPECT_NO_THROW(store.saveAll({cookie("b", "2", u"a.test"_s)}));
    EXPECT_TRUE(store.loadAll().isEmpty());
}

// The shared store of this process is made in this test, after the keychain was seeded:
// what a run before this one kept is there at start.
TEST_F(KeychainCookieStoreTest, TheSharedCookieStoreKeepsPersistentCookiesAcrossRuns) {
    const KeychainCookieStore sharedItem;
    // The default-constructed store addresses the item the shared storage persists to, so this
    // cookie stands for one kept by an earlier run.
    sharedItem.saveAll({cookie("fromLastRun", "1", u"a.test"_s)});

    os::HTTPCookieStorage& shared = os::HTTPCookieStorage::shared();
    // Waits until the shared storage has loaded its kept cookies before reading them.
    wxtest::run(shared.keptCookiesReady());
    EXPECT_EQ(names(shared.cookies()), QList<QByteArray>{"fromLastRun"});

    shared.insertCookie(cookie("persistent", "2", u"a.test"_s));
    // A cookie with no expiry is session-only and must not be persisted, so only fromLastRun and
    // persistent are expected in the item.
    shared.insertCookie(cookie("sessionOnly", "3", u"a.test"_s, std::nullopt));
    // Persistence runs asynchronously; wait up to 10 seconds before reading the item.
    ASSERT_TRUE(shared.waitForPersistence(std::chrono::seconds(10)));
    EXPECT_EQ(names(sharedItem.loadAll()), (QList<QByteArray>{"fromLastRun", "persistent"}));
    shared.deleteCookie(cookie("fromLastRun", "1", u"a.test"_s));
    ASSERT_TRUE(shared.waitForPersistence(std::chrono::seconds(10)));
    EXPECT_EQ(names(sharedItem.loadAll()), QList<QByteArray>{"persistent"});
}

namespace {

// Puts a prompter on the private bus that counts its starts and fails, as one without a
// display does; returns the file that counts them. The bus reads its service files again
// before this returns.
QString installCountingPrompter() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString log = data + u"/prompts"_s;
    const QString script = data + u"/prompter.sh"_s;
    // The session bus starts services from .service files under XDG_DATA_HOME/dbus-1/services, so
    // the file written below makes it run the script whenever a prompter is asked for.
    QDir().mkpath(data + u"/dbus-1/services"_s);
    QFile program(script);
    EXPECT_TRUE(program.open(QIODevice::WriteOnly));
    // Each start appends one "asked" line and exits 1, so every start is counted and none
    // succeeds.
    program.write("#!/bin/sh\necho asked >> '" + log.toUtf8() + "'\nexit 1\n");
    program.close();
    // Without the execute bit the bus could not start the script.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile service(data + u"/dbus-1/services/org.gnome.keyring.SystemPrompter.service"_s);
    EXPECT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=" + script.toUtf8() + "\n");
    service.close();
    QProcess reload;
    // ReloadConfig makes the bus rescan its service folders so the new file is seen; waits up to
    // 30 seconds for the reply.
    reload.start(u"dbus-send"_s, {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s,
                                  u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.ReloadConfig"_s});
    EXPECT_TRUE(reload.waitForFinished(30'000) && reload.exitCode() == 0) << reload.readAllStandardError().toStdString();
    return log;
}

qsizetype promptsCounted(const QString& log) {
    QFile file(log);
    // A missing log means the prompter never started, so the count is 0.
    return file.open(QIODevice::ReadOnly) ? file.readAll().count("asked") : 0;
}

QStringList keychainWarnings;

void collectKeychainWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only os.keychain warnings are kept, so other Qt warnings cannot change the count.
    if (type == QtWarningMsg && context.category == QByteArrayView("os.keychain"))
        keychainWarnings.append(message);
}

} // namespace

TEST_F(KeychainCookieStoreTest, AFailedUnlockPromptIsAskedOnceInARunAndTheMessageSaysTheKeyringIsLocked) {
    const QString prompts = installCountingPrompter();
    store.saveAll({cookie("a", "1", u"a.test"_s)});
    // While unlocked, saving must not start the prompter.
    ASSERT_EQ(promptsCounted(prompts), 0) << "an unlocked keyring asks nothing";
    ASSERT_TRUE(wxtest::lockSecretService());

    keychainWarnings.clear();
    // The collector is installed only around the calls under test; the previous handler is put
    // back before the checks.
    const QtMessageHandler previous = qInstallMessageHandler(collectKeychainWarning);
    EXPECT_TRUE(store.loadAll().isEmpty());
    const KeychainCookieStore copy = store; // the persistence holds a copy
    // Calls through the copy and the original together must still prompt only once, so the record
    // of a failed unlock is not held per object.
    copy.saveAll({cookie("b", "2", u"a.test"_s)});
    store.saveAll({cookie("c", "3", u"a.test"_s)});
    EXPECT_TRUE(copy.loadAll().isEmpty());
    qInstallMessageHandler(previous);

    EXPECT_EQ(promptsCounted(prompts), 1) << "the prompt came once";
    ASSERT_EQ(keychainWarnings.size(), 1) << keychainWarnings.join(u'\n').toStdString();
    EXPECT_TRUE(keychainWarnings.front().startsWith(u"The keyring is locked and was not unlocked"_s))
        << keychainWarnings.front().toStdString();
    // A locked keyring must not be reported as the no-keychain case.
    EXPECT_FALSE(keychainWarnings.front().contains(u"No keychain"_s));
}

// The message names what happened: a service that runs without a default keyring is not
// "no keychain". It is also the app's KeyringMessage, which its windows show.
TEST_F(KeychainCookieStoreTest, AServiceWithoutADefaultKeyringIsSaidToRunWithoutOne) {
    // Removes the keyring behind the alias "default", leaving the service running without one.
    ASSERT_TRUE(wxtest::deleteDefaultKeyring());

    keychainWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectKeychainWarning);
    store.saveAll({cookie("a", "1", u"a.test"_s)});
    // Two saves, yet exactly one warning is expected.
    store.saveAll({cookie("b", "2", u"a.test"_s)});
    qInstallMessageHandler(previous);

    ASSERT_EQ(keychainWarnings.size(), 1) << keychainWarnings.join(u'\n').toStdString();
    EXPECT_TRUE(keychainWarnings.front().startsWith(u"The keychain (Secret Service) runs but has no default keyring: "_s))
        << keychainWarnings.front().toStdString();
    EXPECT_TRUE(keychainWarnings.front().contains(u"sign-in cookies will not be kept across restarts"_s));
    // The shared KeyringMessage holds the same text as the logged warning.
    EXPECT_EQ(os::KeyringMessage::shared().text(), keychainWarnings.front());
}
