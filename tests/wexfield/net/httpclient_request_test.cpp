/*
 * Checks how the HTTP client builds the URLRequest it hands to the transport: the URL from the
 * base plus path and query, the method, the timeout, a new request ID on each build, the header
 * order and the rules for replacing headers, bearer tokens and bodies. Most tests read the built
 * request through scripted.built and compare it field by field. The failure tests check that an
 * unusable base or an unencodable body is reported as badRequest before anything reaches the
 * transport.
 */
#include "clientfixture.h"

#include <QRegularExpression>

#include <cmath>

using namespace nettest;
using wx::HTTPMethod;
using wx::URLQueryItem;
using Field = os::HTTPHeaderFields::Field;

namespace {

// Request IDs must be uppercase hex in the 8-4-4-4-12 UUID layout, matched against the whole
// string.
const QRegularExpression uuidText(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);

// The request ID changes on every build, so it is removed before a header list is compared
// exactly; the name match here is case-sensitive.
QList<Field> withoutRequestID(QList<Field> fields) {
    fields.removeIf([](const Field& f) { return f.name == wx::HTTPClient::requestIDHeader; });
    return fields;
}

} // namespace

TEST(HTTPClientRequest, URLIsTheBaseWithThePathAppendedAndTheQueryInPlaceOfTheBasesOwn) {
    struct Case {
        const char* base;
        QString path;
        QList<URLQueryItem> query;
        const char* url;
    };
    // A trailing slash on the base makes no difference. The base's own query survives only when
    // the request has none, so tenant=7 is dropped once since is given. An item without a value is
    // written as a bare name (a), an empty value keeps its = (c=), and an empty nameless item
    // still leaves its separator (?&a=1).
    const QList<Case> cases = {
        {"https://time.example.com/base/", u"api/me"_s, {}, "https://time.example.com/base/api/me"},
        {"https://time.example.com/base", u"api/me"_s, {}, "https://time.example.com/base/api/me"},
        {"https://time.example.com", u"api/me"_s, {}, "https://time.example.com/api/me"},
        {"https://time.example.com/", u"api/attendance/today"_s, {}, "https://time.example.com/api/attendance/today"},
        {"http://127.0.0.1:8080/v1/", u"api/me"_s, {}, "http://127.0.0.1:8080/v1/api/me"},
        {"https://h.example/base?tenant=7", u"api/me"_s, {}, "https://h.example/base/api/me?tenant=7"},
        {"https://h.example/base?tenant=7", u"api/me"_s, {{u"since"_s, u"2024-01-02"_s}},
         "https://h.example/base/api/me?since=2024-01-02"},
        {"https://h.example/", u"api/x"_s, {{u"b"_s, u"1"_s}, {u"a"_s, std::nullopt}, {u"c"_s, u""_s}},
         "https://h.example/api/x?b=1&a&c="},
        {"https://h.example/", u"api/x"_s, {{u""_s, std::nullopt}, {u"a"_s, u"1"_s}}, "https://h.example/api/x?&a=1"},
        // A value can never start another item.
        {"https://h.example/", u"api/x"_s, {{u"q"_s, u"a b&c=d+e#f"_s}, {u"n&m"_s, u"é"_s}},
         "https://h.example/api/x?q=a%20b%26c%3Dd%2Be%23f&n%26m=%C3%A9"},
        // What a path may not hold is encoded; "/" stays a separator.
        {"https://h.example/", u"api/my file?x#y"_s, {}, "https://h.example/api/my%20file%3Fx%23y"},
        {"https://h.example/", u"api/café/100%"_s, {}, "https://h.example/api/caf%C3%A9/100%25"},
        {"https://h.example/", u"api/a:b@c;d=e"_s, {}, "https://h.example/api/a:b@c;d=e"},
    };
    // Paths are percent-encoded as UTF-8 (é becomes %C3%A9, % becomes %25), with ? and # encoded
    // so they cannot end the path while : @ ; = stay literal; in the query, space, & = + and # are
    // encoded inside names and values.
    for (const Case& c : cases) {
        ScriptedClient scripted({{}}, nullptr, wx::RetryPolicy::default_(), identity(QUrl(QString::fromUtf8(c.base))));
        Probe request;
        request.path_ = c.path;
        request.query_ = c.query;
        EXPECT_EQ(scripted.built(request).url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.url))
            << c.base << " + " << c.path.toStdString();
    }
}

TEST(HTTPClientRequest, ABaseThatGivesNoURLFailsWithoutSending) {
    // An empty QUrl and a port above 65535 both fail as badRequest naming the request's path, here
    // api/me, before anything is sent.
    for (const QUrl& base : {QUrl(), QUrl(u"https://h.example:99999/"_s)}) {
        ScriptedClient scripted({{}}, nullptr, wx::RetryPolicy::default_(), identity(base));
        EXPECT_EQ(wxErrorOf([&] { scripted.sendRaw(Probe{}); }),
                  wx::WXError::badRequest(u"Unresolvable path api/me"_s));
        EXPECT_TRUE(scripted.transport->sent.isEmpty());
    }
}

TEST(HTTPClientRequest, MethodTimeoutAndAFreshRequestIDOnEveryBuild) {
    ScriptedClient scripted;
    // Each method goes out as its raw text with a 60-second timeout; every build also goes through
    // the transport, whose sent list the second loop reads.
    for (HTTPMethod method : {HTTPMethod::get, HTTPMethod::post, HTTPMethod::put, HTTPMethod::patch, HTTPMethod::delete_}) {
        Probe request;
        request.method_ = method;
        const os::URLRequest built = scripted.built(request);
        EXPECT_EQ(built.httpMethod, wx::rawText(method));
        EXPECT_EQ(built.timeoutInterval, 60);
    }
    QSet<QString> ids;
    for (const os::URLRequest& sent : scripted.transport->sent) {
        const QString id = sent.value(wx::HTTPClient::requestIDHeader).value_or(QString());
        EXPECT_TRUE(uuidText.match(id).hasMatch()) << id.toStdString();
        ids.insert(id);
    }
    // Equal sizes mean no two of the five builds shared a request ID.
    EXPECT_EQ(ids.size(), scripted.transport->sent.size());
}

TEST(HTTPClientRequest, HeadersAreSetInOrderAndALaterOneReplacesAnEarlierOne) {
    struct Case {
        const char* name;
        QMap<QString, QString> headers;
        std::optional<QString> idempotencyKey;
        bool requiresAuth;
        bool withProvider;
        bool withBody;
        QList<Field> expected; // the request-id header left out
    };
    // Expected order: Accept first, the request ID second, then the request's own headers in QMap
    // key order (X-A before X-B), then idempotency key, bearer and content type. A later header
    // replaces an earlier one of the same name in any letter case, keeping the earlier slot but
    // the later spelling, as accept shows.
    const QList<Case> cases = {
        {"plain", {}, std::nullopt, true, false, false, {{u"Accept"_s, u"application/json"_s}}},
        {"own headers after the first two",
         {{u"X-B"_s, u"2"_s}, {u"X-A"_s, u"1"_s}},
         std::nullopt, false, false, false,
         {{u"Accept"_s, u"application/json"_s}, {u"X-A"_s, u"1"_s}, {u"X-B"_s, u"2"_s}}},
        {"own Accept replaces the default", {{u"accept"_s, u"text/plain"_s}}, std::nullopt, true, false, false,
         {{u"accept"_s, u"text/plain"_s}}},
        {"idempotency key, bearer and content type win over own headers",
         {{u"Idempotency-Key"_s, u"mine"_s}, {u"Authorization"_s, u"Basic x"_s}, {u"Content-Type"_s, u"text/xml"_s}},
         u"key-1"_s, true, true, true,
         {{u"Accept"_s, u"application/json"_s},
          {u"Authorization"_s, u"Bearer token-1"_s},
          {u"Content-Type"_s, u"application/json"_s},
          {u"Idempotency-Key"_s, u"key-1"_s}}},
        {"an empty idempotency key is sent", {}, u""_s, true, false, false,
         {{u"Accept"_s, u"application/json"_s}, {u"Idempotency-Key"_s, u""_s}}},
        {"no bearer without authentication", {{u"Authorization"_s, u"Basic x"_s}}, std::nullopt, false, true, false,
         {{u"Accept"_s, u"application/json"_s}, {u"Authorization"_s, u"Basic x"_s}}},
        {"own content type stays without a body", {{u"Content-Type"_s, u"text/xml"_s}}, std::nullopt, true, false, false,
         {{u"Accept"_s, u"application/json"_s}, {u"Content-Type"_s, u"text/xml"_s}}},
    };
    for (const Case& c : cases) {
        ScriptedClient scripted({{}}, c.withProvider ? std::make_shared<CountingProvider>() : nullptr);
        Probe request;
        request.method_ = HTTPMethod::post;
        request.headers_ = c.headers;
        request.idempotencyKey_ = c.idempotencyKey;
        request.requiresAuth_ = c.requiresAuth;
        if (c.withBody)
            request.rawBody_ = "{}";
        const os::URLRequest built = scripted.built(request);
        EXPECT_EQ(withoutRequestID(built.allHTTPHeaderFields.fields()), c.expected) << c.name;
        // Whatever gets replaced, the request ID stays in the second slot.
        EXPECT_EQ(built.allHTTPHeaderFields.fields().at(1).name, wx::HTTPClient::requestIDHeader) << c.name;
        if (scripted.provider) {
            EXPECT_EQ(scripted.provider->bearerCalls, c.requiresAuth ? 1 : 0) << c.name;
        }
    }
}

TEST(HTTPClientRequest, OwnHeadersMayReplaceTheRequestID) {
    ScriptedClient scripted;
    Probe request;
    // The lower-case name still replaces the generated request ID, because header names match
    // regardless of case.
    request.headers_ = {{u"x-request-id"_s, u"mine"_s}};
    EXPECT_EQ(scripted.built(request).value(wx::HTTPClient::requestIDHeader), u"mine"_s);
}

TEST(HTTPClientRequest, AnEmptyBearerIsSentAndNoneSendsNoAuthorization) {
    // Returns a fixed bearer: an empty string still yields "Bearer ", while no bearer leaves
    // Authorization out.
    class FixedProvider : public wx::AuthCredentialsProviding {
    public:
        explicit FixedProvider(std::optional<QString> token) : token_(std::move(token)) {}
        QCoro::Task<std::optional<QString>> currentBearer() override { co_return token_; }
        QCoro::Task<void> refreshCredentials() override { co_return; }

    private:
        std::optional<QString> token_;
    };
    for (const auto& [token, header] : QList<std::pair<std::optional<QString>, std::optional<QString>>>{
             {u""_s, u"Bearer "_s}, {std::nullopt, std::nullopt}, {u"abc"_s, u"Bearer abc"_s}}) {
        auto transport = std::make_shared<ScriptedTransport>();
        auto client = std::make_shared<wx::HTTPClient>(identity(), transport, std::make_shared<FixedProvider>(token),
                                                       wx::RetryPolicy::default_());
        wxtest::run(client->sendRaw(Probe{}));
        EXPECT_EQ(transport->sent.back().value(u"Authorization"), header);
    }
}

TEST(HTTPClientRequest, BodyRules) {
    const QByteArray encoded = R"({"name":"Write docs","hours_worked":1.5})";
    struct Case {
        const char* name;
        std::optional<wx::AnyEncodable> body;
        std::optional<QByteArray> rawBody;
        std::optional<QByteArray> sent;
    };
    // The wire coding writes Entry's second member as hours_worked. A raw body wins over body and
    // is sent byte for byte, even when empty, and Content-Type application/json is set exactly
    // when some body is sent.
    const QList<Case> cases = {
        {"body encoded with the wire coding", Entry{u"Write docs"_s, 1.5}, std::nullopt, encoded},
        {"raw body sent unchanged, body ignored", Entry{u"x"_s, 2}, QByteArray("[1, 2]"), QByteArray("[1, 2]")},
        {"an empty raw body is still a body", std::nullopt, QByteArray(""), QByteArray("")},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ScriptedClient scripted;
        Probe request;
        request.method_ = HTTPMethod::post;
        request.body_ = c.body;
        request.rawBody_ = c.rawBody;
        const os::URLRequest built = scripted.built(request);
        EXPECT_EQ(built.httpBody, c.sent) << c.name;
        EXPECT_EQ(built.value(u"Content-Type"), c.sent ? std::optional(u"application/json"_s) : std::nullopt) << c.name;
    }
}

TEST(HTTPClientRequest, ABodyThatCannotBeEncodedFailsWithoutSending) {
    ScriptedClient scripted;
    Probe request;
    request.method_ = HTTPMethod::post;
    // NaN has no JSON form, so encoding fails with a BadRequest whose description starts with
    // "Unencodable body: ", and nothing is sent.
    request.body_ = Entry{u"x"_s, std::nan("")};
    const auto error = wxErrorOf([&] { scripted.sendRaw(request); });
    ASSERT_TRUE(error && error->is<wx::WXError::BadRequest>());
    EXPECT_TRUE(error->as<wx::WXError::BadRequest>()->description.startsWith(u"Unencodable body: "_s))
        << error->description().toStdString();
    EXPECT_TRUE(scripted.transport->sent.isEmpty());
}
