// The shared cookie store's keychain work against a Secret Service that never answers
// (with-silent-secret-service.sh): the owning thread keeps running, requests go once the
// load bound has passed, and the store's end returns after the flush bound.
#include "os/keychain/keychaincookiestore.h"
#include "os/urlloading/httpcookiestorage.h"
#include "os/urlloading/urlsession.h"
#include "loopbackserver.h"
#include "wxtest/async.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray callsTaken() {
    QFile log(qEnvironmentVariable("WX_SILENT_SERVICE_LOG"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

class SilentSecretService : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString missing = qEnvironmentVariable("WX_SECRET_SERVICE_UNAVAILABLE"); !missing.isEmpty())
            GTEST_SKIP() << "no private D-Bus session: " << missing.toStdString();
        if (qEnvironmentVariable("WX_SILENT_SECRET_SERVICE") != u"1"_s)
            GTEST_SKIP() << "needs the silent service of with-silent-secret-service.sh; run it through ctest";
    }
};

} // namespace

TEST_F(SilentSecretService, SignInCookiesFlowWhileTheKeychainHangs) {
    wxtest::LoopbackServer server;
    server.setScript([](const wxtest::RecordedRequest&) {
        return wxtest::ScriptedReply{200, {{"Set-Cookie", "tw_session=abc; Max-Age=3600"}}, {}};
    });
    {
        os::HTTPCookieStorage cookies;
        os::URLSession session(cookies);
        cookies.setPersistence(
            std::make_unique<os::KeychainCookiePersistence>(os::KeychainCookieStore(u"dev.wexfield.tests.silent"_s, u"c"_s)),
            {std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
        // The event loop turns while the keychain holds the load.
        ASSERT_TRUE(wxtest::waitUntil([] { return !callsTaken().isEmpty(); }));

        os::URLRequest login;
        login.url = server.url(u"/login"_s);
        login.httpMethod = u"POST"_s;
        wxtest::run(session.data(login));
        EXPECT_EQ(cookies.cookies().size(), 1);
        EXPECT_FALSE(cookies.waitForPersistence(std::chrono::milliseconds(10)));
    }
    EXPECT_FALSE(callsTaken().isEmpty());
}
