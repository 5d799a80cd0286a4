// https against a server on loopback whose certificates come from an authority made for
// the test and trusted by the session instead of the system's store: a sound certificate
// carries exchanges on a kept connection; a failing one is refused with a code that says
// why, before anything of the request is sent.
#include "testauthority.h"
#include "tlsserver.h"
#include "wxtest/async.h"

#include "os/urlloading/httpurlresponse.h"
#include "os/urlloading/urlerror.h"
#include "os/urlloading/urlsession.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Code = os::URLError::Code;

namespace {

class SecureConnectionTest : public ::testing::Test {
protected:
    // Sockets take the default configuration when they are made: with these authorities
    // set, the system's own are not loaded.
    void SetUp() override {
        QSslConfiguration trusting = systemDefault_;
        trusting.setCaCertificates({authority.certificate()});
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(systemDefault_); }

    os::URLRequest request(const QUrl& url, const QString& method = u"GET"_s) const {
        os::URLRequest r;
        r.url = url;
        r.httpMethod = method;
        r.timeoutInterval = 20;
        return r;
    }

    const QSslConfiguration systemDefault_ = QSslConfiguration::defaultConfiguration();
    const wxtest::TestAuthority authority;
    os::HTTPCookieStorage cookies;
    os::URLSession session{cookies};
};

} // namespace

TEST_F(SecureConnectionTest, AnExchangeWithABodyKeepsItsConnection) {
    wxtest::TLSServer server(authority.issue(u"127.0.0.1"_s), "over a secure connection");
    for (int i = 0; i < 2; ++i) {
        const auto result = wxtest::run(session.data(request(server.url(u"/api/me"_s))));
        const auto* response = dynamic_cast<const os::HTTPURLResponse*>(result.response.get());
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->statusCode(), 200);
        EXPECT_EQ(result.data, "over a secure connection");
    }
    EXPECT_EQ(server.requests(), 2);
    EXPECT_EQ(server.handshakes(), 1) << "the second request went on the kept connection";
}

TEST_F(SecureConnectionTest, AFailingCertificateIsRefusedWithItsOwnCodeBeforeTheRequestIsSent) {
    const wxtest::TestAuthority proxy(u"Inspecting Proxy"_s);
    struct Case {
        const char* name;
        wxtest::ServerIdentity identity;
        Code code;
        QString says;
    };
    const QList<Case> cases = {
        {"issued by an authority the session does not trust (an inspecting proxy)",
         proxy.issue(u"127.0.0.1"_s), Code::serverCertificateHasUnknownRoot, u"authority"_s},
        {"expired (or a clock running late)", authority.issue(u"127.0.0.1"_s, {-48h, -24h}),
         Code::serverCertificateHasBadDate, u"expired"_s},
        {"not yet valid (or a clock running early)", authority.issue(u"127.0.0.1"_s, {24h, 48h}),
         Code::serverCertificateNotYetValid, u"not yet valid"_s},
        {"made for another host", authority.issue(u"other.example"_s),
         Code::serverCertificateUntrusted, u"another host"_s},
    };
    for (const Case& c : cases) {
        wxtest::TLSServer server(c.identity, "never sent");
        os::URLRequest post = request(server.url(u"/api/attendance/clock-in"_s), u"POST"_s);
        post.httpBody = QByteArray(R"({"project_id":1,"task":"secret work"})");
        try {
            wxtest::run(session.data(post));
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const os::URLError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.what();
            EXPECT_TRUE(error.localizedDescription().contains(c.says))
                << c.name << ": " << error.what();
        }
        EXPECT_EQ(server.bytesReceived(), 0) << c.name;
    }
}
