/*
 * Table tests for DeepLinkRoute::fromURL against a fixed web domain. The tables cover scheme links
 * whose host is the product, per-segment percent decoding, and web links whose product is the
 * labels in front of the domain. They also cover hosts refused as outside the domain, letter-case
 * rules, the built-in domain from the build settings, and equality. expectRoutes runs each table,
 * and route builds the expected values.
 */
#include "wexfield/core/buildsettings.h"
#include "wexfield/platform/deeplinkroute.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using wx::DeepLinkRoute;

namespace {

const QString domain = u"wexfield.example"_s;

// A nullopt expected value means the link must give no route.
struct Case {
    const char* link;
    std::optional<DeepLinkRoute> expected;
};

// Checks presence first and compares fields only when both sides exist, so a presence mismatch is
// reported once without reading an empty optional. SCOPED_TRACE attaches the link to every
// failure.
void expectRoutes(const std::vector<Case>& cases) {
    for (const auto& [link, expected] : cases) {
        SCOPED_TRACE(link);
        // Converting from UTF-8 lets raw non-ASCII bytes in a table link reach fromURL as real
        // characters, as the unescaped é case needs.
        const auto route = DeepLinkRoute::fromURL(QString::fromUtf8(link), domain);
        EXPECT_EQ(route.has_value(), expected.has_value());
        if (route && expected) {
            EXPECT_EQ(route->product, expected->product);
            EXPECT_EQ(route->entity, expected->entity);
            EXPECT_EQ(route->identifier, expected->identifier);
        }
    }
}

DeepLinkRoute route(const QString& product, const QString& entity,
                    std::optional<QString> id = std::nullopt) {
    return DeepLinkRoute(product, entity, std::move(id));
}

} // namespace

// The host is the product, the first non-empty path segment is the entity and the second is the
// identifier. Empty segments are skipped, and later segments, query, fragment, user and port are
// ignored. A link without a host or without an entity segment gives no route, and the host keeps
// its letter case.
TEST(DeepLinkRoute, SchemeLinksNameTheProductByTheirHost) {
    expectRoutes({
        {"quiltmoor://time/punch/42", route(u"time"_s, u"punch"_s, u"42"_s)},
        {"quiltmoor://time/punch", route(u"time"_s, u"punch"_s)},
        {"quiltmoor://time/punch/42/edit", route(u"time"_s, u"punch"_s, u"42"_s)},
        {"quiltmoor://time/punch/42?tab=notes#top", route(u"time"_s, u"punch"_s, u"42"_s)},
        {"quiltmoor://time//punch//42", route(u"time"_s, u"punch"_s, u"42"_s)},
        {"quiltmoor://Time/Punch", route(u"Time"_s, u"Punch"_s)},
        {"quiltmoor://ann@time:8080/punch", route(u"time"_s, u"punch"_s)},
        {"quiltmoor://time", std::nullopt},
        {"quiltmoor://time/", std::nullopt},
        {"quiltmoor://time//", std::nullopt},
        {"quiltmoor://time?entity=punch", std::nullopt},
        {"quiltmoor:/punch/42", std::nullopt},
        {"quiltmoor:punch/42", std::nullopt},
        {"quiltmoor:///punch/42", std::nullopt},
    });
}

// Segments are split first and decoded after, so %2F inside a segment becomes a slash in the value
// instead of a separator. A segment that decodes to just a slash is skipped. A well-formed escape
// that is not valid UTF-8, like %FF, is kept as written. A broken escape, a raw space or a raw
// non-ASCII character refuses the whole link.
TEST(DeepLinkRoute, PathSegmentsAreDecodedOneByOne) {
    expectRoutes({
        {"quiltmoor://time/punch%20card/4%2F2", route(u"time"_s, u"punch card"_s, u"4/2"_s)},
        {"quiltmoor://time/caf%C3%A9/%E2%9C%93", route(u"time"_s, u"café"_s, u"✓"_s)},
        {"quiltmoor://time/%2F/punch", route(u"time"_s, u"punch"_s)},
        {"quiltmoor://time/raw%FF", route(u"time"_s, u"raw%FF"_s)},
        {"quiltmoor://time/a:b@c/x;y=1", route(u"time"_s, u"a:b@c"_s, u"x;y=1"_s)},
        {"quiltmoor://time/%ZZ", std::nullopt},
        {"quiltmoor://time/50%", std::nullopt},
        {"quiltmoor://time/punch card", std::nullopt},
        {"quiltmoor://time/caf\xC3\xA9", std::nullopt},
    });
}

// The product is everything in front of the domain, dots included, as in eu.time. Any scheme, a
// port and a scheme-relative link all work. Text with neither a scheme nor a leading //, or a link
// with no entity segment, gives no route.
TEST(DeepLinkRoute, WebLinksNameTheProductByTheLabelsBeforeTheDomain) {
    expectRoutes({
        {"https://time.wexfield.example/punch/42", route(u"time"_s, u"punch"_s, u"42"_s)},
        {"https://eu.time.wexfield.example/punch", route(u"eu.time"_s, u"punch"_s)},
        {"https://time-clock2.wexfield.example/punch", route(u"time-clock2"_s, u"punch"_s)},
        {"https://time.wexfield.example:8443/punch", route(u"time"_s, u"punch"_s)},
        {"http://time.wexfield.example/punch", route(u"time"_s, u"punch"_s)},
        {"ftp://time.wexfield.example/punch", route(u"time"_s, u"punch"_s)},
        {"//time.wexfield.example/punch/7", route(u"time"_s, u"punch"_s, u"7"_s)},
        {"https://TIME.wexfield.example/punch", route(u"TIME"_s, u"punch"_s)},
        {"https://time.wexfield.example", std::nullopt},
        {"https://time.wexfield.example/", std::nullopt},
        {"time.wexfield.example/punch", std::nullopt},
        {"mailto:time@wexfield.example", std::nullopt},
    });
}

// The host must end in a dot plus the domain and have at least one label before it. Empty labels,
// underscores and a leading hyphen are refused. Userinfo, fragment, query, backslash and escape
// tricks that leave the domain text outside the real host fail. So do a trailing dot, an IPv6
// literal, a port over 65535 or with letters, and a line break.
TEST(DeepLinkRoute, HostsOutsideTheDomainGiveNoRoute) {
    expectRoutes({
        {"https://wexfield.example/punch", std::nullopt},
        {"https://.wexfield.example/punch", std::nullopt},
        {"https://.time.wexfield.example/punch", std::nullopt},
        {"https://time..wexfield.example/punch", std::nullopt},
        {"https://-time.wexfield.example/punch", std::nullopt},
        {"https://time_clock.wexfield.example/punch", std::nullopt},
        {"https://time.other.example/punch", std::nullopt},
        {"https://timewexfield.example/punch", std::nullopt},
        {"https://time.evilwexfield.example/punch", std::nullopt},
        {"https://time.wexfield.examplex/punch", std::nullopt},
        {"https://time.wexfield.example.evil.test/punch", std::nullopt},
        {"https://time.wexfield.example./punch", std::nullopt},
        {"https://wexfield.example@evil.test/punch", std::nullopt},
        {"https://time.wexfield.example@evil.test/punch", std::nullopt},
        {"https://evil.test#.wexfield.example/punch", std::nullopt},
        {"https://evil.test?.wexfield.example/punch", std::nullopt},
        {"https://evil.test\\.wexfield.example/punch", std::nullopt},
        {"https://evil.test%2F.wexfield.example/punch", std::nullopt},
        {"https://evil.test%2Ewexfield.example/punch", std::nullopt},
        {"https://evil.test!.wexfield.example/punch", std::nullopt},
        {"https://evil.test:443.wexfield.example/punch", std::nullopt},
        {"https://[::1].wexfield.example/punch", std::nullopt},
        {"https://time.wexfield.example:99999/punch", std::nullopt},
        {"https://time.wexfield.example:8x/punch", std::nullopt},
        {"https://time.wexfield.example\n/punch", std::nullopt},
    });
}

// Only the lowercase quiltmoor scheme reads as a scheme link. Any other spelling, like HTTPS, is
// read as a web link, which is why Quiltmoor with a web host still gives a route. The domain must
// match letter for letter, while the product keeps its case.
TEST(DeepLinkRoute, SchemeHostAndDomainCompareWithTheirLetterCase) {
    expectRoutes({
        {"QUILTMOOR://time/punch/42", std::nullopt},
        {"Quiltmoor://time/punch/42", std::nullopt},
        {"Quiltmoor://time.wexfield.example/punch/42", route(u"time"_s, u"punch"_s, u"42"_s)},
        {"https://time.WEXFIELD.EXAMPLE/punch", std::nullopt},
        {"https://time.Wexfield.example/punch", std::nullopt},
        {"HTTPS://time.wexfield.example/punch", route(u"time"_s, u"punch"_s)},
    });
}

// Without a domain argument fromURL uses wx::buildsettings::webDomain. A given domain replaces it
// completely, so the built-in domain then gives nothing.
TEST(DeepLinkRoute, TheBuiltInDomainIsTheBuildSetting) {
    const QString builtIn = QString::fromUtf8(wx::buildsettings::webDomain);
    EXPECT_EQ(DeepLinkRoute::fromURL(u"https://time."_s + builtIn + u"/punch/1"_s),
              route(u"time"_s, u"punch"_s, u"1"_s));
    EXPECT_EQ(DeepLinkRoute::fromURL(u"https://time.elsewhere.invalid/punch/1"_s), std::nullopt);
    EXPECT_EQ(DeepLinkRoute::fromURL(u"https://time."_s + builtIn + u"/punch/1"_s,
                                     u"elsewhere.invalid"_s),
              std::nullopt);
}

// Equality treats canonically equivalent text as equal, so a precomposed ë matches e followed by a
// combining diaeresis. A missing identifier differs from an empty one, so presence itself is
// compared.
TEST(DeepLinkRoute, EqualityComparesEveryFieldAndTheIdentifiersPresence) {
    const QString link = u"quiltmoor://time/punch/42"_s;
    EXPECT_EQ(DeepLinkRoute::fromURL(link, domain), DeepLinkRoute::fromURL(link, domain));
    EXPECT_EQ(route(u"time"_s, u"Zo\u00EB"_s), route(u"time"_s, u"Zoe\u0308"_s));
    const DeepLinkRoute base = route(u"time"_s, u"punch"_s, u"42"_s);
    for (const DeepLinkRoute& other :
         {route(u"desk"_s, u"punch"_s, u"42"_s), route(u"time"_s, u"shift"_s, u"42"_s),
          route(u"time"_s, u"punch"_s, u"43"_s), route(u"time"_s, u"punch"_s)}) {
        EXPECT_NE(base, other);
    }
    EXPECT_NE(route(u"time"_s, u"punch"_s), route(u"time"_s, u"punch"_s, u""_s));
}

// The fields are public and writable, and a changed route compares equal to one built with the new
// values.
TEST(DeepLinkRoute, FieldsCanBeChanged) {
    DeepLinkRoute r = route(u"time"_s, u"punch"_s);
    r.identifier = u"9"_s;
    r.entity = u"shift"_s;
    EXPECT_EQ(r, route(u"time"_s, u"shift"_s, u"9"_s));
}
