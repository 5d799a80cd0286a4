/*
 * Checks the request layer. HTTPMethod must round-trip its exact text, and a request is retryable
 * by method or idempotency key. WXRequestDefaults must fill in everything a type leaves out,
 * AnyEncodable must encode, and EmptyResponse must accept any bytes. Minimal exposes its method
 * and key as plain fields so one type covers every retryability case. OnlyRequired supplies just
 * path and method, and Body describes its two members through fields() for the JSON encoders.
 */
#include "wexfield/net/anyencodable.h"
#include "wexfield/net/emptyresponse.h"
#include "wexfield/net/wxrequest.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using wx::HTTPMethod;

namespace {

struct Minimal : wx::WXRequestDefaults {
    using Response = wx::EmptyResponse;
    HTTPMethod verb = HTTPMethod::get;
    std::optional<QString> key;
    QString path() const { return u"api/x"_s; }
    HTTPMethod method() const { return verb; }
    std::optional<QString> idempotencyKey() const { return key; }
};

// Supplies only path and method and inherits every other member. The static_assert below proves
// this is enough to meet the WXRequest concept.
struct OnlyRequired : wx::WXRequestDefaults {
    using Response = wx::EmptyResponse;
    QString path() const { return u"api/y"_s; }
    HTTPMethod method() const { return HTTPMethod::post; }
};

struct Body {
    qint64 projectId;
    QString task;
    // Each field pairs a key name with a member pointer. The encoders read the value through this
    // tuple, and the JSON below shows the keys in this order.
    static constexpr auto fields() { return std::tuple{wx::field("projectId", &Body::projectId), wx::field("task", &Body::task)}; }
};

} // namespace

// Parsing is case-sensitive and limited to the known verbs, so lowercase "get" and the unknown
// "OPTIONS" give nullopt.
TEST(HTTPMethod, IsBuiltFromItsExactText) {
    EXPECT_EQ(wx::fromRawText<HTTPMethod>(u"GET"), HTTPMethod::get);
    EXPECT_EQ(wx::fromRawText<HTTPMethod>(u"DELETE"), HTTPMethod::delete_);
    EXPECT_EQ(wx::fromRawText<HTTPMethod>(u"get"), std::nullopt);
    EXPECT_EQ(wx::fromRawText<HTTPMethod>(u"OPTIONS"), std::nullopt);
    EXPECT_EQ(wx::rawText(HTTPMethod::patch), u"PATCH"_s);
}

// GET, PUT and DELETE are retryable on their own, while POST and PATCH need an idempotency key.
// Only the key's presence matters, so an empty key still makes the request retryable.
TEST(WXRequest, RetryableWhenIdempotentOrKeyed) {
    struct Case {
        HTTPMethod method;
        std::optional<QString> key;
        bool retryable;
    };
    const std::vector<Case> cases = {
        {HTTPMethod::get, std::nullopt, true},     {HTTPMethod::put, std::nullopt, true},
        {HTTPMethod::delete_, std::nullopt, true}, {HTTPMethod::post, std::nullopt, false},
        {HTTPMethod::patch, std::nullopt, false},  {HTTPMethod::post, u"k"_s, true},
        {HTTPMethod::post, u""_s, true},           {HTTPMethod::patch, u"k"_s, true},
    };
    for (const auto& c : cases) {
        Minimal request;
        request.verb = c.method;
        request.key = c.key;
        EXPECT_EQ(wx::isRetryable(request), c.retryable) << wx::rawText(c.method).toStdString();
    }
}

TEST(WXRequest, DefaultsOfARequestThatGivesOnlyWhatIsRequired) {
    const OnlyRequired request;
    static_assert(wx::WXRequest<OnlyRequired>);
    EXPECT_TRUE(request.query().isEmpty());
    EXPECT_TRUE(request.headers().isEmpty());
    EXPECT_FALSE(request.body().has_value());
    EXPECT_FALSE(request.rawBody().has_value());
    EXPECT_TRUE(request.requiresAuth());
    EXPECT_FALSE(request.idempotencyKey().has_value());
}

// JSONCoding::encoder writes snake_case keys, so projectId becomes project_id, while a plain
// JSONEncoder keeps the names from fields(). Wrapping in AnyEncodable must change neither output.
TEST(AnyEncodable, EncodesExactlyLikeTheValueItHolds) {
    const Body body{7, u"Write docs"_s};
    const auto encoder = wx::JSONCoding::encoder();
    EXPECT_EQ(encoder.encode(wx::AnyEncodable(body)), encoder.encode(body));
    EXPECT_EQ(encoder.encode(wx::AnyEncodable(body)), QByteArray(R"({"project_id":7,"task":"Write docs"})"));
    EXPECT_EQ(wx::JSONEncoder().encode(wx::AnyEncodable(body)), QByteArray(R"({"projectId":7,"task":"Write docs"})"));
}

// Empty bytes, malformed JSON, an object and an array all decode without throwing, since
// EmptyResponse reads nothing from the body.
TEST(EmptyResponse, DecodesFromAnything) {
    const auto decoder = wx::JSONCoding::decoder();
    for (const QByteArray& input : {QByteArray(), QByteArray("not json {"), QByteArray(R"({"a":1})"), QByteArray("[]")})
        EXPECT_NO_THROW(decoder.decode<wx::EmptyResponse>(input)) << input.toStdString();
}
