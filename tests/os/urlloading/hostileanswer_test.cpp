#include "sessionfixture.h"

#include "os/urlloading/urlorigin.h"

#include <QFile>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;
using Code = os::URLError::Code;
using Stream = ScriptedReply::Stream;
using namespace std::chrono_literals;

namespace {

// The process's resident memory in bytes.
qint64 residentBytes() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

constexpr qint64 MB = 1024 * 1024;

QByteArray chunk(qint64 size) {
    return QByteArray::number(size, 16) + "\r\n" + QByteArray(size, 'x') + "\r\n";
}

class HostileAnswerTest : public SessionFixture {};

} // namespace

// Each answer ends in its failure within the request's time-out, without the client
// taking in more than a few megabytes of it.
TEST_F(HostileAnswerTest, AnAnswerPastItsBoundsFailsWithoutBeingTakenIn) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        double timeoutInterval;
        QList<Code> codes; // any of them
    };
    const QByteArray cookie = "Set-Cookie: tw_session=";
    const QList<Case> cases = {
        {"endless chunked body",
         ScriptedReply::raw("Transfer-Encoding: chunked\r\n", {}, Stream{chunk(64 * 1024)}),
         60,
         {Code::cannotParseResponse}},
        {"100 MB announced",
         ScriptedReply::raw("Content-Length: 104857600\r\n", {},
                            Stream{QByteArray(64 * 1024, 'x'), 1600}),
         60,
         {Code::cannotParseResponse}},
        {"100 MB until the connection closes",
         ScriptedReply::raw("Connection: close\r\n", {}, Stream{QByteArray(64 * 1024, 'x'), 1600}),
         60,
         {Code::cannotParseResponse}},
        {"a byte every 10 ms",
         ScriptedReply::raw("Content-Length: 2000\r\n", {}, Stream{"x", 2000, 10ms}),
         0.3,
         {Code::timedOut}},
        {"1000 header fields",
         ScriptedReply::raw(wxtest::manyHeaderFields(1000) + "Content-Length: 2\r\n", "{}"),
         60,
         {Code::cannotParseResponse}},
        {"a 200 KB cookie",
         ScriptedReply::raw(cookie + QByteArray(200 * 1024, 'c') + "\r\nContent-Length: 2\r\n",
                            "{}"),
         60,
         {Code::cannotParseResponse}},
        // Qt takes seconds to read a header this large; the time-out ends the wait.
        {"a 1 MB cookie",
         ScriptedReply::raw(cookie + QByteArray(MB, 'c') + "\r\nContent-Length: 2\r\n", "{}"),
         1,
         {Code::cannotParseResponse, Code::timedOut}},
    };
    for (const Case& c : cases) {
        server.setScript([&](const RecordedRequest&) { return c.reply; });
        auto r = request(u"/api/me"_s);
        r.timeoutInterval = c.timeoutInterval;
        const qint64 before = residentBytes();
        const qint64 streamedBefore = server.bytesStreamed();
        const Code code = failureOf(session.data(r));
        EXPECT_TRUE(c.codes.contains(code)) << c.name << ": " << int(code);
        EXPECT_LT(residentBytes() - before, 64 * MB) << c.name;
        EXPECT_LT(server.bytesStreamed() - streamedBefore, 64 * MB) << c.name;
        EXPECT_TRUE(cookies.cookies().isEmpty()) << c.name;
    }
}

TEST_F(HostileAnswerTest, AnAnswerUpToTheCapIsTakenWhole) {
    const QByteArray body(os::URLSession::maximumAnswerBytes, 'x');
    server.setScript([&](const RecordedRequest&) { return ScriptedReply{200, {}, body}; });
    EXPECT_EQ(load(request(u"/"_s)).data, body);
}

TEST_F(HostileAnswerTest, ARedirectToAnotherOriginIsRefusedAndSendsNothingThere) {
    wxtest::LoopbackServer elsewhere;
    server.setScript([&](const RecordedRequest&) {
        return ScriptedReply{307, {{"Location", elsewhere.url(u"/collect"_s).toEncoded()}}, {}};
    });
    cookies.setCookiesFromUrl({QNetworkCookie("tw_session", "secret")}, server.url());

    auto me = request(u"/api/me"_s);
    me.setValue(u"Bearer token"_s, u"Authorization"_s);
    EXPECT_EQ(failureOf(session.data(me)), Code::badServerResponse);

    // A request sent at most once never goes a second time: its redirect is the answer.
    auto login = request(u"/api/auth/login"_s, u"POST"_s);
    login.httpBody = R"({"email":"a@example.com","password":"hunter2"})";
    login.setValue(u"key-1"_s, u"Idempotency-Key"_s);
    EXPECT_EQ(http(load(login)).statusCode(), 307);

    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(HostileAnswerTest, ARedirectWithinTheOriginIsFollowedWithTheRequest) {
    server.setScript([&](const RecordedRequest& sent) {
        if (!sent.target.endsWith("-again"))
            return ScriptedReply{307, {{"Location", sent.target + "-again"}}, {}};
        return ScriptedReply{200, {}, "done"};
    });
    cookies.setCookiesFromUrl({QNetworkCookie("tw_session", "kept")}, server.url());
    auto me = request(u"/api/me"_s);
    me.setValue(u"Bearer token"_s, u"Authorization"_s);
    EXPECT_EQ(load(me).data, "done");

    // Qt at times sends a GET twice by itself; the last request is the redirected one.
    ASSERT_GE(server.requests().size(), 2);
    const RecordedRequest& again = server.requests().back();
    EXPECT_EQ(again.target, "/api/me-again");
    EXPECT_EQ(again.header("Cookie"), "tw_session=kept");
    EXPECT_EQ(again.header("Authorization"), "Bearer token");
}

TEST_F(HostileAnswerTest, ARedirectLoopEndsAfterAFewTurns) {
    server.setScript([](const RecordedRequest&) {
        return ScriptedReply{302, {{"Location", "/again"}}, {}};
    });
    EXPECT_EQ(failureOf(session.data(request(u"/again"_s))), Code::httpTooManyRedirects);
    // Ten redirects; Qt may send one of them again on a fresh connection.
    EXPECT_LE(server.requests().size(), 20);
}

TEST(URLOrigin, OneOriginIsOneSchemeHostAndPort) {
    struct Case {
        const char* from;
        const char* to;
        bool same;
    };
    const QList<Case> cases = {
        {"https://time.example.com/api/me", "https://time.example.com/api/other?x=1", true},
        {"https://time.example.com/api/me", "https://TIME.example.com:443/api/me", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
        {"http://127.0.0.1/a", "http://127.0.0.1:80/b", true},
        {"https://time.example.com/api/me", "http://time.example.com/api/me", false},
        {"http://time.example.com/api/me", "https://time.example.com/api/me", false},
        {"https://time.example.com/api/me", "https://time.example.com:8443/api/me", false},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
        {"https://time.example.com/", "https://evil.example.com/", false},
        {"https://time.example.com/", "https://time.example.com.evil.net/", false},
        {"https://time.example.com/", "ftp://time.example.com/", false},
        {"https://time.example.com/", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            os::isSameOrigin(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
            c.same)
            << c.from << " -> " << c.to;
}
