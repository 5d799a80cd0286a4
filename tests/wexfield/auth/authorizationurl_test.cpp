/*
 * Checks AuthWebFlow::authorizationURL, which builds the browser URL from an authorization
 * endpoint, client id, redirect URI, scopes, state and PKCE values. The base URL's own query is
 * replaced and its fragment kept. Seven items are written in a fixed order, with each value
 * encoded so it decodes back unchanged. An invalid base yields no URL.
 */
#include "wexfield/auth/authwebflow.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using wx::AuthWebFlow;
using wx::PKCE;

namespace {
// A fixed code verifier, so the derived code challenge is the same in every run.
const PKCE referencePKCE(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s);
}

TEST(AuthorizationURL, CarriesTheSevenItemsInOrderInsteadOfTheBaseQuery) {
    const auto url = AuthWebFlow::authorizationURL(QUrl(u"https://auth.example.com/oauth/authorize?prompt=login#top"_s),
                                                   u"tallyworth-desktop"_s, u"x-wexfield:/oauth/callback"_s,
                                                   {u"openid"_s, u"profile"_s}, u"state-1"_s, referencePKCE);
    ASSERT_TRUE(url);
    // prompt=login from the base is dropped while #top stays, and the scopes are joined by a space
    // sent as %20.
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              u"https://auth.example.com/oauth/authorize?response_type=code&client_id=tallyworth-desktop"
              u"&redirect_uri=x-wexfield:/oauth/callback&scope=openid%20profile&state=state-1"
              u"&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256#top"_s);
}

TEST(AuthorizationURL, ValuesAreEncodedSoThatEachReadsBackUnchanged) {
    struct Case {
        QList<QString> scopes;
        QString state;
        QString encodedScope;
        QString encodedState;
    };
    // Each case gives the expected encoded scope and state. Scopes join with %20, and &, =, + and
    // non-ASCII letters are percent-encoded, so they are not read as separators or spaces.
    const Case cases[] = {
        {{}, u"plain"_s, u""_s, u"plain"_s},
        {{u"a"_s}, u"a&b=c+d"_s, u"a"_s, u"a%26b%3Dc%2Bd"_s},
        {{u"read:all"_s, u"write"_s, u"x y"_s}, u"é #%"_s, u"read:all%20write%20x%20y"_s, u"%C3%A9%20%23%25"_s},
    };
    for (const Case& c : cases) {
        // The redirect URI carries its own query, which must survive as a single value.
        const auto url = AuthWebFlow::authorizationURL(QUrl(u"https://a.example/auth"_s), u"id"_s,
                                                       u"https://app.example/cb?x=1"_s, c.scopes, c.state, referencePKCE);
        ASSERT_TRUE(url);
        const QString query = url->query(QUrl::FullyEncoded);
        // The trailing & shows that another item follows state, which confirms the order of scope,
        // state and then the challenge items.
        EXPECT_TRUE(query.contains(u"&scope="_s + c.encodedScope + u"&state="_s + c.encodedState + u"&"_s))
            << query.toStdString();
        const QUrlQuery items(*url);
        const QList<std::pair<QString, QString>> expected{
            {u"response_type"_s, u"code"_s},
            {u"client_id"_s, u"id"_s},
            {u"redirect_uri"_s, u"https://app.example/cb?x=1"_s},
            {u"scope"_s, QStringList(c.scopes).join(u' ')},
            {u"state"_s, c.state},
            {u"code_challenge"_s, referencePKCE.codeChallenge()},
            {u"code_challenge_method"_s, u"S256"_s}};
        EXPECT_EQ(items.queryItems(QUrl::FullyDecoded), expected);
    }
}

// An empty URL and a host containing a space, parsed in strict mode, are both invalid and yield no
// URL.
TEST(AuthorizationURL, AnInvalidBaseGivesNone) {
    EXPECT_FALSE(AuthWebFlow::authorizationURL(QUrl(), u"id"_s, u"cb"_s, {}, u"s"_s, referencePKCE));
    EXPECT_FALSE(AuthWebFlow::authorizationURL(QUrl(u"http://exa mple.com/"_s, QUrl::StrictMode), u"id"_s, u"cb"_s, {},
                                               u"s"_s, referencePKCE));
}
