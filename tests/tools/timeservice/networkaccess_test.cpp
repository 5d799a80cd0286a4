/*
 * Drives the time service through QNetworkAccessManager instead of raw sockets, so cookie storage,
 * connection reuse and Qt's handling of broken answers are checked as a real client meets them.
 * The call helper sends one request and spins the event loop until its reply finishes, and signIn
 * uses it to post the demo credentials. Because every call in a test goes through the same
 * manager, a cookie set by one call is sent by the next.
 */
#include "servicefixture.h"

#include "wxtest/async.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>

#include <memory>

// The service as Qt's own URL loading meets it: cookies, kept-alive connections, faults.
class NetworkAccessTest : public ServiceTest {
protected:
    // A fresh manager for each test, so its cookie jar and kept-alive connections carry across the
    // calls of one test and start empty in the next.
    QNetworkAccessManager manager;

    std::unique_ptr<QNetworkReply> call(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        QNetworkRequest request(server.baseURL().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // Five seconds without traffic aborts the reply with an error, well inside waitUntil's
        // default ten, so a stalled exchange finishes as a network error instead of hanging the
        // wait.
        request.setTransferTimeout(5000);
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
        // EXPECT rather than ASSERT: a reply that never finishes fails the test but is still
        // handed back, and its status then reads 0.
        EXPECT_TRUE(wxtest::waitUntil([&] { return reply->isFinished(); }));
        return reply;
    }
    static int status(const QNetworkReply& reply) {
        // The attribute is empty when no HTTP answer was parsed, and toInt turns that into 0,
        // which the fault test checks for.
        return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    void signIn() {
        const auto reply = call("POST", u"api/login"_s, dump({{"email", demo.email.toStdString()},
                                                              {"password", demo.password.toStdString()}}));
        ASSERT_EQ(status(*reply), 200);
    }
};

TEST_F(NetworkAccessTest, TheSessionCookieIsKeptAndSentBack) {
    EXPECT_EQ(status(*call("GET", u"api/me"_s)), 401);
    signIn();
    const QList<QNetworkCookie> cookies = manager.cookieJar()->cookiesForUrl(server.baseURL());
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_EQ(cookies[0].name(), "tw_session");
    EXPECT_TRUE(cookies[0].isHttpOnly());
    EXPECT_FALSE(cookies[0].isSessionCookie()) << "it outlives the app";
    EXPECT_EQ(cookies[0].domain(), u"127.0.0.1"_s);

    // Many calls over kept-alive connections.
    for (int i = 0; i < 5; ++i) {
        const auto me = call("GET", u"api/me"_s);
        EXPECT_EQ(status(*me), 200);
        // The body is wrapped in a reply value so the fixture's own JSON reader can parse it.
        EXPECT_EQ(json({200, {}, me->readAll(), {}})["user"]["name"], "Dana Demo");
    }
    EXPECT_EQ(status(*call("POST", u"api/logout"_s)), 200);
    // The jar only drops the cookie if the logout answer expires it.
    EXPECT_TRUE(manager.cookieJar()->cookiesForUrl(server.baseURL()).isEmpty()) << "the expired cookie is gone";
    EXPECT_EQ(status(*call("GET", u"api/me"_s)), 401);
}

TEST_F(NetworkAccessTest, FaultsReachTheClientAsNetworkErrors) {
    signIn();
    const auto ok = call("GET", u"api/me"_s); // a connection to reuse
    ASSERT_EQ(status(*ok), 200);

    // Qt sends a request again by itself when a connection closes without a valid answer;
    // enough planned faults make the failure reach the caller.
    server.planFault(PlannedFault::drop(u"api/me"_s, 10));
    const auto dropped = call("GET", u"api/me"_s);
    // Status 0 because the connection closed before any answer was read.
    EXPECT_EQ(status(*dropped), 0);
    EXPECT_EQ(dropped->error(), QNetworkReply::RemoteHostClosedError) << dropped->errorString().toStdString();
    server.clearFaults();

    server.planFault(PlannedFault::garbage(u"api/me"_s, 10));
    const auto garbled = call("GET", u"api/me"_s);
    EXPECT_EQ(status(*garbled), 0);
    EXPECT_NE(garbled->error(), QNetworkReply::NoError);
    server.clearFaults();

    server.planFault(PlannedFault::answer(u"api/me"_s, 503, R"({"error":"busy"})"));
    const auto busy = call("GET", u"api/me"_s);
    EXPECT_EQ(status(*busy), 503);
    EXPECT_EQ(busy->readAll(), R"({"error":"busy"})");
    // Without clearFaults, this call is expected to be served normally, so the planned 503 covers
    // one call only.
    EXPECT_EQ(status(*call("GET", u"api/me"_s)), 200);
}
