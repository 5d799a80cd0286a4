// Signing out removes every cookie of the time service the app talks to, whatever name it
// reaches the service by, from the cookie store and from the keyring that keeps them
// between runs: without a network, and at the press while the service hangs.
#include "modelworld.h"
#include "servicelog.h"

#include "tallyworth/model/caches.h"

#include "os/keychain/keychaincookiestore.h"
#include "os/urlloading/httpcookiestorage.h"
#include "timeservice/testing/testserver.h"

#include <wxtest/async.h>
#include <wxtest/secretservice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using tallyworth::TimeStore;

namespace {

bool holdsCookieOf(const QList<QNetworkCookie>& cookies, const QString& domain) {
    return std::any_of(cookies.cbegin(), cookies.cend(), [&](const QNetworkCookie& cookie) {
        return cookie.domain() == domain || cookie.domain() == u'.' + domain;
    });
}

class SignOutCookies : public wxtest::SecretServiceTest {};

} // namespace

TEST_F(SignOutCookies, AnOfflineSignOutLeavesNoCookieOfTheServiceByTheNameItWasReachedAt) {
    timeservice::testing::TestServer server;
    // Not the name the app was built with (its web domain is the loopback address).
    const QString name = u"localhost"_s;
    modeltest::ModelWorld world(QUrl(u"http://%1:%2/"_s.arg(name).arg(server.port())));
    os::HTTPCookieStorage& cookies = os::HTTPCookieStorage::shared();
    wxtest::run(cookies.keptCookiesReady());
    QNetworkCookie elsewhere("elsewhere", "1");
    elsewhere.setDomain(u"example.org"_s);
    elsewhere.setPath(u"/"_s);
    elsewhere.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    cookies.insertCookie(elsewhere);

    TimeStore& model = world.open();
    const timeservice::SeedUser& user = server.users().first();
    wxtest::run(model.signIn(user.email, user.password));
    ASSERT_EQ(model.phase(), TimeStore::Phase::ready);
    const os::KeychainCookieStore keyring;
    ASSERT_TRUE(cookies.waitForPersistence(10s));
    ASSERT_TRUE(holdsCookieOf(cookies.cookies(), name));
    ASSERT_TRUE(holdsCookieOf(keyring.loadAll(), name)) << "the session is kept between runs";

    server.stop();
    wxtest::run(model.signOut());

    EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut);
    ASSERT_TRUE(cookies.waitForPersistence(10s));
    EXPECT_FALSE(holdsCookieOf(cookies.cookies(), name));
    EXPECT_FALSE(holdsCookieOf(keyring.loadAll(), name));
    EXPECT_TRUE(holdsCookieOf(cookies.cookies(), u"example.org"_s)) << "another site's stays";
    EXPECT_TRUE(holdsCookieOf(keyring.loadAll(), u"example.org"_s));
}

// The logout hangs; the app quits before its answer. The press alone signed out: the next
// start is signed out with no cookie of the service kept, and the logout that went out
// carried the session, which the service ended.
TEST_F(SignOutCookies, ASignOutIsDoneWhenPressedWhileTheServiceHangs) {
    timeservice::testing::TestServer server;
    const QString host = server.baseURL().host();
    modeltest::ModelWorld world(server.baseURL());
    os::HTTPCookieStorage& cookies = os::HTTPCookieStorage::shared();
    wxtest::run(cookies.keptCookiesReady());
    TimeStore& model = world.open();
    const timeservice::SeedUser& user = server.users().first();
    wxtest::run(model.signIn(user.email, user.password));
    ASSERT_TRUE(cookies.waitForPersistence(10s));
    ASSERT_TRUE(holdsCookieOf(os::KeychainCookieStore().loadAll(), host));
    ASSERT_EQ(modeltest::serviceSessionCount(server), 1);
    world.setTimeout(30);
    server.planFault(timeservice::testing::PlannedFault::delay(u"api/logout"_s, 20000));

    QCoro::Task<void> signingOut = model.signOut();
    EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(model.user(), std::nullopt);
    EXPECT_EQ(world.defaults().data(tallyworth::caches::profileKey), std::nullopt);
    EXPECT_FALSE(holdsCookieOf(cookies.cookies(), host));
    ASSERT_TRUE(modeltest::waitForRequests(server, u"api/logout"_s, 1));
    world.quit();

    ASSERT_TRUE(cookies.waitForPersistence(os::CookiePersistenceBounds{}.flush))
        << "taken by the keyring within the wait at quit";
    EXPECT_FALSE(holdsCookieOf(os::KeychainCookieStore().loadAll(), host));
    EXPECT_EQ(modeltest::serviceSessionCount(server), 0) << "the logout carried the session";
    EXPECT_EQ(world.open().phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(world.model().user(), std::nullopt);

    server.stop(); // the logout fails; nothing changes
    wxtest::run(std::move(signingOut));
    EXPECT_EQ(world.model().phase(), TimeStore::Phase::signedOut);
    EXPECT_FALSE(holdsCookieOf(os::KeychainCookieStore().loadAll(), host));
}
