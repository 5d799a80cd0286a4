/*
 * Tests WXError's value equality, its description text and its construction from an os::URLError.
 * Equality compares the case first and then its values, so the same values under different cases
 * never match. Text values are compared after Unicode normalization, so canonically equivalent
 * spellings of the same text are equal. Each failing equality case prints both descriptions, which
 * is why description is covered here too.
 */
#include "os/urlloading/urlerror.h"
#include "wexfield/core/wxerror.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using os::URLError;
using wx::WXError;

TEST(WXErrorEquality, ComparesCaseAndValues) {
    struct Case {
        WXError a, b;
        bool equal;
    };
    // An absent HTTP body and an empty one are different values, so http(500, nil) does not equal
    // http(500, ""); a missing last status likewise differs from any number.
    const std::vector<Case> cases = {
        {WXError::http(500, std::nullopt), WXError::http(500, std::nullopt), true},
        {WXError::http(500, std::nullopt), WXError::http(500, QByteArray("")), false},
        {WXError::http(500, QByteArray("x")), WXError::http(500, QByteArray("x")), true},
        {WXError::http(500, QByteArray("x")), WXError::http(500, QByteArray("y")), false},
        {WXError::http(500, std::nullopt), WXError::http(501, std::nullopt), false},
        {WXError::retriesExhausted(std::nullopt), WXError::retriesExhausted(std::nullopt), true},
        {WXError::retriesExhausted(503), WXError::retriesExhausted(502), false},
        {WXError::retriesExhausted(503), WXError::retriesExhausted(std::nullopt), false},
        {WXError::transport(u"a"_s), WXError::transport(u"b"_s), false},
        // A precomposed and a decomposed letter are the same text.
        {WXError::transport(u"caf\u00e9"_s), WXError::transport(u"cafe\u0301"_s), true},
        {WXError::decoding(u"\u00e9"_s), WXError::decoding(u"e\u0301"_s), true},
        {WXError::badRequest(u"\u00e9"_s), WXError::badRequest(u"e\u0301"_s), true},
        {WXError::transport(u"\u00e9"_s), WXError::transport(u"e"_s), false},
        {WXError::transport(u"\u00e9"_s), WXError::decoding(u"e\u0301"_s), false},
        {WXError::decoding(u"a"_s), WXError::badRequest(u"a"_s), false},
        {WXError::offline(), WXError::offline(), true},
        {WXError::offline(), WXError::unauthorized(), false},
        {WXError::offline(), WXError::cancelled(), false},
        {WXError::notNow(), WXError::notNow(), true},
        {WXError::notNow(), WXError::offline(), false},
    };
    // Both orders are not checked, so each pair is listed only once.
    for (const auto& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.description().toStdString() << " vs " << c.b.description().toStdString();
}

TEST(WXErrorText, NamesTheCaseAndItsLabelledValues) {
    // An absent body prints as nil, the same marker retriesExhausted uses for a missing status.
    EXPECT_EQ(WXError::http(500, std::nullopt).description(), u"http(status: 500, body: nil)"_s);
    // The body's contents are never printed, only its size: "abc" gives 3 bytes.
    EXPECT_EQ(WXError::http(404, QByteArray("abc")).description(), u"http(status: 404, body: 3 bytes)"_s);
    EXPECT_EQ(WXError::decoding(u"bad"_s).description(), u"decoding(description: \"bad\")"_s);
    EXPECT_EQ(WXError::badRequest(u"no url"_s).description(), u"badRequest(description: \"no url\")"_s);
    EXPECT_EQ(WXError::retriesExhausted(503).description(), u"retriesExhausted(lastStatus: 503)"_s);
    EXPECT_EQ(WXError::retriesExhausted(std::nullopt).description(), u"retriesExhausted(lastStatus: nil)"_s);
    EXPECT_EQ(WXError::transport(u"x"_s).description(), u"transport(description: \"x\")"_s);
    EXPECT_EQ(WXError::offline().description(), u"offline"_s);
    EXPECT_EQ(WXError::notNow().description(), u"notNow"_s);
    EXPECT_EQ(WXError::unauthorized().description(), u"unauthorized"_s);
    EXPECT_EQ(WXError::cancelled().description(), u"cancelled"_s);
    // what() gives the same text as description, as a C string.
    EXPECT_STREQ(WXError::offline().what(), "offline");
}

TEST(WXErrorFromURLError, MapsConnectivityToOfflineAndTheRestToTransport) {
    using C = URLError::Code;
    // Losing or never having a connection, an unreachable or unknown host and a time-out all count
    // as offline.
    for (C code : {C::notConnectedToInternet, C::networkConnectionLost, C::dataNotAllowed,
                   C::internationalRoamingOff, C::cannotConnectToHost, C::cannotFindHost, C::timedOut})
        EXPECT_EQ(WXError(URLError(code)), WXError::offline()) << int(code);

    EXPECT_EQ(WXError(URLError(C::cancelled)), WXError::cancelled());

    // Any other URL error keeps its localized text inside a transport error.
    for (C code : {C::badServerResponse, C::secureConnectionFailed, C::badURL, C::unknown}) {
        const URLError error(code);
        EXPECT_EQ(WXError(error), WXError::transport(error.localizedDescription())) << int(code);
    }
}
