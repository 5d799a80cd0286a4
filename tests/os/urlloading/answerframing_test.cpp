// Raw answers as servers and proxies write them: each is either read exactly or refused,
// and its connection carries the next request to the same origin only when the answer
// was read whole and allows it. A connection whose answer's end is in doubt would hand
// the rest of that answer to the next request as its own.
#include "sessionfixture.h"

using namespace Qt::Literals::StringLiterals;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;
using Ending = ScriptedReply::Ending;
using Code = os::URLError::Code;

namespace {

// Whether /next is expected on the connection that carried the framed answer, or on another one.
enum class Next { sameConnection, freshConnection };

// One raw answer and what the client must make of it; status and next are checked only as the row
// sets them.
struct Row {
    const char* name;
    QByteArray answer; // status line, head and body, as written
    Ending ending; // whether the server closes once it has written the answer
    std::optional<QByteArray> body; // none: refused as cannotParseResponse
    int status;
    Next next;
};

// By default the server keeps the connection open and the answer is a 200.
Row read(const char* name, QByteArray answer, QByteArray body, Next next, Ending ending = Ending::complete,
         int status = 200) {
    return Row{name, std::move(answer), ending, std::move(body), status, next};
}

// Refused, on a connection that the server leaves open: only the client can close it.
Row refused(const char* name, QByteArray answer) {
    // The status is 0, since it goes unchecked for a refused row. Because the server keeps the
    // connection, /next arriving on a new one shows that the client dropped it.
    return Row{name, std::move(answer), Ending::complete, std::nullopt, 0, Next::freshConnection};
}

// Each field brings its own CRLF; the added one ends the head. For example, ok(hello, "hello") is
// "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello".
QByteArray ok(const QByteArray& fields, const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\n" + fields + "\r\n" + body;
}

// Transfer-Encoding comes first, ahead of any other fields given.
QByteArray chunked(const QByteArray& fields, const QByteArray& chunks) {
    return ok("Transfer-Encoding: chunked\r\n" + fields, chunks);
}

// An interim answer whose head holds one field of the given size.
QByteArray earlyHints(qsizetype fieldBytes) {
    // earlyHints(20) gives one Link field of 20 'l' bytes. Each earlyHints(40 * 1024) is under 64
    // KB alone, but two of them together come to over 80 KB.
    return "HTTP/1.1 103 Early Hints\r\nLink: " + QByteArray(fieldBytes, 'l') + "\r\n\r\n";
}

// Matches the five bytes of "hello".
const QByteArray hello = "Content-Length: 5\r\n";

QList<Row> rows() {
    using enum Next;
    // Hex 14 is a chunk of 20 bytes. Under a Content-Length of 5, the two framings end the body at
    // different bytes.
    const QByteArray twentyBytes = "14\r\n" + QByteArray(20, 'x') + "\r\n0\r\n\r\n";
    // The same interim head is used twice, so only the sum over the interim heads can cross the
    // limit.
    const QByteArray interim100Fields = "HTTP/1.1 103 Early Hints\r\n" + wxtest::manyHeaderFields(60) + "\r\n";
    return {
        // Framings that real servers and proxies send.
        read("a Content-Length body", ok(hello, "hello"), "hello", sameConnection),
        read("chunks with extensions and a trailer",
             chunked({}, "3;note=x\r\nhel\r\n2 ; a=\"b\"\r\nlo\r\n0\r\nX-Trailer: t\r\n\r\n"), "hello",
             sameConnection),
        read("chunked in other letter case", ok("Transfer-Encoding: Chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"), "hello",
             sameConnection),
        read("a chunk size with leading zeros", chunked({}, "0000000000000005\r\nhello\r\n0\r\n\r\n"), "hello",
             sameConnection),
        read("HTTP/1.0, closed after its length", "HTTP/1.0 200 OK\r\n" + hello + "\r\nhello", "hello",
             freshConnection, Ending::closeAfterAnswer),
        read("HTTP/1.0 kept alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n" + hello + "\r\nhello", "hello",
             sameConnection),
        read("100 before the answer", "HTTP/1.1 100 Continue\r\n\r\n" + ok(hello, "hello"), "hello", sameConnection),
        read("103 before the answer", earlyHints(20) + ok(hello, "hello"), "hello", sameConnection),
        read("204 kept alive", "HTTP/1.1 204 No Content\r\n\r\n", "", sameConnection, Ending::complete, 204),
        read("304 kept alive", "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n", "", sameConnection,
             Ending::complete, 304),
        read("lines ended by a bare line feed", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", "hello",
             sameConnection),
        read("chunks with bare line feeds", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n0\n\n", "hello",
             sameConnection),
        read("a body until the close", ok("Connection: close\r\n", "hello"), "hello", freshConnection,
             Ending::closeAfterAnswer),
        read("a body until the close, unannounced", ok({}, "hello"), "hello", freshConnection,
             Ending::closeAfterAnswer),
        read("tabs and bytes past ASCII in a value", ok("X-Note: caf\xe9\tcr\xe8me\r\n" + hello, "hello"), "hello",
             sameConnection),
        read("a status line without a reason", "HTTP/1.1 200\r\n" + hello + "\r\nhello", "hello", sameConnection),
        // "close" wins wherever it stands, over any keep-alive.
        read("close before a keep-alive", ok("Connection: close\r\nConnection: keep-alive\r\n" + hello, "hello"),
             "hello", freshConnection),
        read("close in a list", "HTTP/1.0 200 OK\r\nConnection: keep-alive, close\r\n" + hello + "\r\nhello",
             "hello", freshConnection),
        read("an empty list element before chunked", ok("Transfer-Encoding: , chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"),
             "hello", sameConnection),

        // No body, whatever codings the head names; framing fields in doubt cost the connection.
        read("a 304 naming codings", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", "",
             sameConnection, Ending::complete, 304),
        read("a 204 with Transfer-Encoding and Content-Length",
             "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n" + hello + "\r\n", "", freshConnection,
             Ending::complete, 204),
        read("an HTTP/1.0 304 naming a coding, kept alive",
             "HTTP/1.0 304 Not Modified\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n", "",
             freshConnection, Ending::complete, 304),

        // The body's end in doubt.
        refused("Transfer-Encoding with Content-Length", ok(hello + "Transfer-Encoding: chunked\r\n", twentyBytes)),
        refused("Content-Length after Transfer-Encoding", ok("Transfer-Encoding: chunked\r\n" + hello, twentyBytes)),
        refused("gzip, chunked", ok("Transfer-Encoding: gzip, chunked\r\n", "5\r\nhello\r\n0\r\n\r\n")),
        refused("chunked, identity", ok("Transfer-Encoding: chunked, identity\r\n", "5\r\nhello\r\n0\r\n\r\n")),
        refused("gzip alone", ok("Transfer-Encoding: gzip\r\n", "hello")),
        refused("chunked twice", chunked("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n")),
        refused("Transfer-Encoding in HTTP/1.0",
                "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
        refused("a chunk size 0x5", chunked({}, "0x5\r\nhello\r\n0\r\n\r\n")),
        refused("a chunk size +5", chunked({}, "+5\r\nhello\r\n0\r\n\r\n")),
        refused("a chunk size -0", chunked({}, "-0\r\n\r\n5\r\nhello\r\n0\r\n\r\n")),
        refused("a chunk size after a space", chunked({}, " 5\r\nhello\r\n0\r\n\r\n")),
        refused("a chunk size followed by other than an extension", chunked({}, "5 x\r\nhello\r\n0\r\n\r\n")),
        refused("an empty chunk size", chunked({}, "\r\nhello\r\n0\r\n\r\n")),
        refused("a chunk size past 64 bits", chunked({}, "10000000000000005\r\nhello\r\n0\r\n\r\n")),

        // The head's grammar.
        refused("a space before the colon", ok("Content-Length : 5\r\n", "hello")),
        refused("a field name with a space", ok("X Note: 1\r\n" + hello, "hello")),
        refused("a folded line holding a colon", ok("X-Note: a\r\n X-Injected: 1\r\n" + hello, "hello")),
        refused("a blank before the first field", ok(" X-Note: a\r\n" + hello, "hello")),
        refused("a control byte in a value", ok("X-Note: a\x01z\r\n" + hello, "hello")),
        refused("a NUL in a value", ok(QByteArray("X-Note: a\0z\r\n", 13) + hello, "hello")),
        refused("a bare carriage return in a value", ok("X-Note: a\rX-Injected: 1\r\n" + hello, "hello")),
        refused("a status below 100", "HTTP/1.1 099 Low\r\nContent-Length: 0\r\n\r\n"),
        refused("a status above 599", "HTTP/1.1 600 High\r\nContent-Length: 0\r\n\r\n"),
        refused("a 101 that no request asked for",
                "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n"),
        refused("HTTP/1.2", "HTTP/1.2 200 OK\r\n" + hello + "\r\nhello"),
        refused("HTTP/2", "HTTP/2 200 OK\r\n" + hello + "\r\nhello"),
        refused("interim answers past 100 fields together", interim100Fields + interim100Fields + ok(hello, "hello")),
        refused("interim answers past 64 KB together", earlyHints(40 * 1024) + earlyHints(40 * 1024) + ok(hello, "hello")),
    };
}

class AnswerFramingTest : public SessionFixture, public ::testing::WithParamInterface<const char*> {};

} // namespace

// Each row is one framed request followed by a plain /next, so any bytes of the framed answer left
// on the connection would show up as /next's body.
TEST_P(AnswerFramingTest, AnAnswerIsReadExactlyOrRefusedAndItsConnectionKeptOnlyWhenItMayBe) {
    const QString method = QString::fromLatin1(GetParam());
    for (const Row& row : rows()) {
        // Only /framed gets the row's raw bytes; any other target gets a plain 200 "next".
        server.setScript([&](const RecordedRequest& sent) {
            if (sent.target == "/next")
                return ScriptedReply{200, {}, "next"};
            ScriptedReply reply;
            reply.rawHead = row.answer;
            reply.ending = row.ending;
            return reply;
        });
        auto framed = request(u"/framed"_s, method);
        // A body is sent with POST, so the framing is also checked when the request carries one.
        if (method == u"POST")
            framed.httpBody = R"({"punches":[]})";
        std::optional<os::URLSession::DataResult> result;
        std::optional<Code> failure;
        try {
            result = load(framed);
        } catch (const os::URLError& error) {
            failure = error.code();
        }
        if (row.body) {
            EXPECT_EQ(failure, std::nullopt) << row.name;
            // With no result this compares 0 against the expected status, so a missing answer
            // fails the row.
            EXPECT_EQ(result ? http(*result).statusCode() : 0, row.status) << row.name;
            EXPECT_EQ(result ? result->data : QByteArray(), *row.body) << row.name;
        } else {
            EXPECT_EQ(failure, Code::cannotParseResponse) << row.name;
        }
        // The last request recorded so far is the framed one.
        const int framedOn = server.requests().back().connection;

        EXPECT_EQ(load(request(u"/next"_s)).data, "next") << row.name;
        const RecordedRequest& next = server.requests().back();
        EXPECT_EQ(next.target, "/next") << row.name;
        // Compares the two booleans, so sameConnection needs the same connection id and
        // freshConnection needs a different one.
        EXPECT_EQ(next.connection == framedOn, row.next == Next::sameConnection) << row.name;
    }
}

// Every row runs once for GET and once for POST, named after the method.
INSTANTIATE_TEST_SUITE_P(EveryMethod, AnswerFramingTest, ::testing::Values("GET", "POST"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
