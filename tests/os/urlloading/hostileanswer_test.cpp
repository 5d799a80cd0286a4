/*
 * Drives the URL session against a scripted loopback server whose answers go past limits: bodies
 * far larger than the answer cap, oversized or endless heads, and answers that trickle or stall.
 * For GET and for POST, each case runs alongside a normal request on the same session, and the
 * test measures elapsed time, peak resident memory from /proc/self/statm, bytes the server
 * streamed, and whether any cookie was stored. Further tests check a body of exactly
 * maximumAnswerBytes, redirects across and within an origin, a redirect loop, and redirects whose
 * connection closes. A table of URL pairs pins down os::isSameOrigin.
 */
#include "sessionfixture.h"

#include "os/urlloading/urlorigin.h"

#include <QElapsedTimer>
#include <QFile>

#include <memory>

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
    // This is Linux-specific; when the file cannot be opened the result is 0.
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second statm field is the resident page count, which is turned into bytes with the page
    // size; a missing field reads as 0.
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

constexpr qint64 MB = 1024 * 1024;

// This builds one chunked-encoding chunk whose size line is in hex: chunk(64 * 1024) starts with
// "10000\r\n", followed by 65536 'x' bytes and a closing CRLF.
QByteArray chunk(qint64 size) {
    return QByteArray::number(size, 16) + "\r\n" + QByteArray(size, 'x') + "\r\n";
}

// A head that starts and never ends: the status line, then pieces without end.
ScriptedReply endlessHead(QByteArray start, QByteArray piece, qint64 pieces = -1) {
    ScriptedReply reply;
    reply.rawHead = "HTTP/1.1 200 OK\r\n" + start;
    reply.stream = Stream{std::move(piece), pieces};
    return reply;
}

// What is written of an answer, then nothing more on an open connection.
ScriptedReply heldAfter(QByteArray head) {
    // Only the raw head is set and there is no stream, so the server sends these bytes and then
    // nothing more.
    ScriptedReply reply;
    reply.rawHead = std::move(head);
    return reply;
}

struct HostileCase {
    const char* name;
    ScriptedReply reply;
    // The time-out is in seconds; the test multiplies it by 1000 to get milliseconds.
    double timeoutInterval;
    // A case passes when the failure code is any one of those listed here.
    QList<Code> codes; // any of them
};

// Every answer runs as fast as the socket takes it, except where the case is slowness.
QList<HostileCase> hostileCases() {
    // The big-header cases start with a Set-Cookie field, so the test can check that no cookie
    // from a refused answer was stored.
    const QByteArray cookie = "Set-Cookie: tw_session=";
    // Worked sizes: 1600 pieces of 64 KiB are 104857600 bytes, which matches the announced
    // Content-Length; 2000 bytes at one every 10 ms take 20 s, far past the 0.3 s time-out; 256
    // pieces of 64 KiB make a 16 MiB field.
    return {
        {"endless chunked body",
         ScriptedReply::raw("Transfer-Encoding: chunked\r\n", {}, Stream{chunk(64 * 1024)}),
         5,
         {Code::cannotParseResponse}},
        {"100 MB announced",
         ScriptedReply::raw("Content-Length: 104857600\r\n", {}, Stream{QByteArray(64 * 1024, 'x'), 1600}),
         5,
         {Code::cannotParseResponse}},
        {"100 MB until the connection closes",
         ScriptedReply::raw("Connection: close\r\n", {}, Stream{QByteArray(64 * 1024, 'x'), 1600}),
         5,
         {Code::cannotParseResponse}},
        {"a byte every 10 ms",
         ScriptedReply::raw("Content-Length: 2000\r\n", {}, Stream{"x", 2000, 10ms}),
         0.3,
         {Code::timedOut}},
        {"a held header", heldAfter("HTTP/1.1 200 OK\r\nContent-"), 0.3, {Code::timedOut}},
        {"a held body", heldAfter("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":"), 0.3,
         {Code::timedOut}},
        {"1000 header fields",
         ScriptedReply::raw(wxtest::manyHeaderFields(1000) + "Content-Length: 2\r\n", "{}"),
         5,
         {Code::cannotParseResponse}},
        {"a 200 KB cookie",
         ScriptedReply::raw(cookie + QByteArray(200 * 1024, 'c') + "\r\nContent-Length: 2\r\n", "{}"),
         5,
         {Code::cannotParseResponse}},
        {"a 1 MB cookie",
         ScriptedReply::raw(cookie + QByteArray(MB, 'c') + "\r\nContent-Length: 2\r\n", "{}"),
         5,
         {Code::cannotParseResponse}},
        {"endless header fields", endlessHead({}, "X-More: " + QByteArray(100, 'm') + "\r\n"), 5,
         {Code::cannotParseResponse}},
        {"a 16 MB header field", endlessHead(cookie, QByteArray(64 * 1024, 'c'), 256), 5,
         {Code::cannotParseResponse}},
    };
}

// Ended is shared between track and the test; done is set after either a result or a URLError, so
// the wait below can end on both.
struct Ended {
    bool done = false;
    std::optional<Code> failure;
    QByteArray data;
};

// Only os::URLError is caught: any other exception leaves done false, and the wait then runs out.
QCoro::Task<void> track(QCoro::Task<os::URLSession::DataResult> loading, std::shared_ptr<Ended> ended) {
    try {
        ended->data = (co_await std::move(loading)).data;
    } catch (const os::URLError& error) {
        ended->failure = error.code();
    }
    ended->done = true;
}

class HostileAnswerTest : public SessionFixture, public ::testing::WithParamInterface<const char*> {};
using AnswerCapTest = SessionFixture;
using RedirectTest = SessionFixture;

} // namespace

// Each answer ends in its failure within the request's time-out (and a second), without
// the client taking in more than a few megabytes of it, and the same client serves
// another request meanwhile.
TEST_P(HostileAnswerTest, AnAnswerPastItsBoundsFailsWithoutHoldingTheClient) {
    // The parameter names the HTTP method, so each case is run once as a GET and once as a POST.
    const QString method = QString::fromLatin1(GetParam());
    for (const HostileCase& c : hostileCases()) {
        // The script captures the case by reference for this loop turn. Requests to /other get a
        // normal reply and every other request gets the hostile one.
        server.setScript([&](const RecordedRequest& sent) {
            return sent.target == "/other" ? ScriptedReply{200, {}, "served"} : c.reply;
        });
        auto hostile = request(u"/api/attendance/punch-batch"_s, method);
        if (method == u"POST")
            hostile.httpBody = R"({"punches":[]})";
        hostile.timeoutInterval = c.timeoutInterval;
        // Memory and the streamed-byte count are taken before each case, because the server's
        // total keeps growing across cases.
        const qint64 before = residentBytes();
        const qint64 streamedBefore = server.bytesStreamed();
        QElapsedTimer clock;
        clock.start();

        auto first = std::make_shared<Ended>();
        auto second = std::make_shared<Ended>();
        // Both loads start before the wait, so /other is served while the hostile answer is still
        // in progress.
        auto firstLoading = track(session.data(hostile), first);
        auto secondLoading = track(session.data(request(u"/other"_s)), second);
        qint64 peak = 0;
        // The wait bound is the time-out plus 5 s, for example 5300 ms for 0.3 s. Each poll
        // records the peak resident memory.
        const bool ended = wxtest::waitUntil(
            [&] {
                peak = std::max(peak, residentBytes());
                return first->done && second->done;
            },
            std::chrono::milliseconds(qint64(c.timeoutInterval * 1000) + 5000));
        ASSERT_TRUE(ended) << c.name;

        // The elapsed time must stay under the time-out plus 1 s: 1300 ms for a 0.3 s case and
        // 6000 ms for a 5 s case.
        EXPECT_LT(clock.elapsed(), qint64(c.timeoutInterval * 1000) + 1000) << c.name;
        // The failure has to be present and be one of the listed codes; the message prints the
        // code as an int, or 0 when there was none.
        EXPECT_TRUE(first->failure && c.codes.contains(*first->failure))
            << c.name << ": " << (first->failure ? int(*first->failure) : 0);
        EXPECT_EQ(second->failure, std::nullopt) << c.name;
        EXPECT_EQ(second->data, "served") << c.name;
        // The 64 MB bounds lie below the 100 MB that the large-body cases would send if they were
        // read to the end.
        EXPECT_LT(peak - before, 64 * MB) << c.name;
        EXPECT_LT(server.bytesStreamed() - streamedBefore, 64 * MB) << c.name;
        EXPECT_TRUE(cookies.cookies().isEmpty()) << c.name;
    }
}

// The name generator uses the method string, so the two instances are named GET and POST.
INSTANTIATE_TEST_SUITE_P(EveryMethod, HostileAnswerTest, ::testing::Values("GET", "POST"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(AnswerCapTest, AnAnswerUpToTheCapIsTakenWhole) {
    // A body of exactly maximumAnswerBytes has to come back whole.
    const QByteArray body(os::URLSession::maximumAnswerBytes, 'x');
    server.setScript([&](const RecordedRequest&) { return ScriptedReply{200, {}, body}; });
    EXPECT_EQ(load(request(u"/"_s)).data, body);
}

TEST_F(RedirectTest, ARedirectToAnotherOriginIsRefusedAndSendsNothingThere) {
    // A second loopback server stands for another origin; it must never see a request.
    wxtest::LoopbackServer elsewhere;
    server.setScript([&](const RecordedRequest&) {
        return ScriptedReply{307, {{"Location", elsewhere.url(u"/collect"_s).toEncoded()}}, {}};
    });
    // The cookie is set for the first server, so it would travel with a redirect that was
    // followed.
    cookies.setCookiesFromUrl({QNetworkCookie("tw_session", "secret")}, server.url());

    auto me = request(u"/api/me"_s);
    me.setValue(u"Bearer token"_s, u"Authorization"_s);
    // A GET redirected to another origin fails with badServerResponse.
    EXPECT_EQ(failureOf(session.data(me)), Code::badServerResponse);

    // A request sent at most once never goes a second time: its redirect is the answer.
    auto login = request(u"/api/auth/login"_s, u"POST"_s);
    login.httpBody = R"({"email":"a@example.com","password":"hunter2"})";
    login.setValue(u"key-1"_s, u"Idempotency-Key"_s);
    EXPECT_EQ(http(load(login)).statusCode(), 307);

    // The two requests are /api/me and the login; the other server received nothing.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(RedirectTest, ARedirectWithinTheOriginIsFollowedWithTheRequest) {
    // Any target not ending in "-again" is redirected to itself plus "-again": /api/me goes to
    // /api/me-again, which then answers 200.
    server.setScript([&](const RecordedRequest& sent) {
        if (!sent.target.endsWith("-again"))
            return ScriptedReply{307, {{"Location", sent.target + "-again"}}, {}};
        return ScriptedReply{200, {}, "done"};
    });
    cookies.setCookiesFromUrl({QNetworkCookie("tw_session", "kept")}, server.url());
    auto me = request(u"/api/me"_s);
    me.setValue(u"Bearer token"_s, u"Authorization"_s);
    EXPECT_EQ(load(me).data, "done");

    ASSERT_EQ(server.requests().size(), 2);
    const RecordedRequest& again = server.requests().back();
    EXPECT_EQ(again.target, "/api/me-again");
    // The redirected request within the origin still carries both the cookie and the Authorization
    // header.
    EXPECT_EQ(again.header("Cookie"), "tw_session=kept");
    EXPECT_EQ(again.header("Authorization"), "Bearer token");
}

TEST_F(RedirectTest, ARedirectLoopEndsAfterAFewTurns) {
    // Every request is redirected back to /again, so the redirects never end.
    server.setScript([](const RecordedRequest&) {
        return ScriptedReply{302, {{"Location", "/again"}}, {}};
    });
    EXPECT_EQ(failureOf(session.data(request(u"/again"_s))), Code::httpTooManyRedirects);
    // The request and ten redirects. Nothing more goes out once the caller has its
    // failure: a request after it is the next one the server sees.
    EXPECT_EQ(server.requests().size(), 11);
    // A new script answers normally. The request after the failure being the twelfth, with target
    // /after, shows that no redirect was still in flight.
    server.setScript([](const RecordedRequest&) { return ScriptedReply{200, {}, "after"}; });
    EXPECT_EQ(load(request(u"/after"_s)).data, "after");
    ASSERT_EQ(server.requests().size(), 12);
    EXPECT_EQ(server.requests().back().target, "/after");
}

// The redirect's answer ends with its connection: the request it sends goes on another
// one, which that end leaves alone.
TEST_F(RedirectTest, ARedirectWhoseConnectionClosesAtItsEndIsFollowedOnAFreshOne) {
    // These are four redirect framings: an explicit close with zero length, zero length without a
    // close, no length so that "moved" runs until the close, and HTTP/1.0 without a length. The
    // server closes after each one.
    const QList<QByteArray> redirects = {
        "HTTP/1.1 302 Found\r\nLocation: /here\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: /here\r\n\r\nmoved",
        "HTTP/1.0 302 Found\r\nLocation: /here\r\n\r\n",
    };
    for (const QByteArray& redirect : redirects) {
        // The script captures redirect by reference; it is valid for this loop turn only.
        server.setScript([&](const RecordedRequest& sent) {
            if (sent.target != "/moved")
                return ScriptedReply{200, {}, "here"};
            ScriptedReply reply;
            reply.rawHead = redirect;
            reply.ending = ScriptedReply::Ending::closeAfterAnswer;
            return reply;
        });
        // /moved is answered with the raw redirect, and following it must yield the "here" body
        // from /here.
        EXPECT_EQ(load(request(u"/moved"_s)).data, "here") << redirect.toStdString();
    }
}

// These cases check that host case does not matter, that the default ports 443 for https and 80
// for http match an explicit port, and that a different scheme, port or host, a host that only
// starts with the same name, or an empty URL does not match.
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
