/*
 * Tests the Session value. It covers its JSON form with snake_case keys, the optional refresh
 * token and expiry left out when absent, expiry dates at millisecond precision, which inputs make
 * the decode fail, how activeOrg picks an organisation, and field-by-field equality, including
 * that of SessionEvent. The helpers build a fixed two-organisation session and a minimal JSON
 * text. Later tests extend that text by inserting keys just before its closing brace.
 */
#include "wexfield/auth/session.h"
#include "wexfield/auth/sessionevent.h"

#include "wexfield/core/json/codingerror.h"
#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono;
using wx::Organization;
using wx::Session;
using wx::SessionEvent;

namespace {

Organization org(const QString& id, const QString& name = u"Acme"_s) {
    // Every organisation gets the same slug and roles, so only id and name tell them apart.
    return {id, name, u"acme"_s, {u"admin"_s, u"member"_s}};
}

Session session() {
    return {{u"u1"_s, u"ada@example.com"_s, u"Ada"_s}, {org(u"o1"_s), org(u"o2"_s, u"Beta"_s)}, u"o2"_s,
            u"bearer-1"_s, std::nullopt, std::nullopt};
}

Session decode(const QByteArray& text) {
    return wx::JSONCoding::decoder().decode<Session>(text);
}

// The smallest text that decodes: organizations is empty, and there is no refresh token or expiry.
const QByteArray minimalJSON = R"({"user":{"id":"u1","email":"ada@example.com","display_name":"Ada"},)"
                               R"("organizations":[],"active_org_id":"o1","bearer_token":"t"})";

} // namespace

TEST(SessionCoding, WritesSnakeCaseKeysAndLeavesOutAbsentTokenAndExpiry) {
    const QByteArray text = wx::JSONCoding::encoder().encode(session());
    EXPECT_EQ(text, QByteArray(R"({"user":{"id":"u1","email":"ada@example.com","display_name":"Ada"},)"
                               R"("organizations":[{"id":"o1","name":"Acme","slug":"acme","roles":["admin","member"]},)"
                               R"({"id":"o2","name":"Beta","slug":"acme","roles":["admin","member"]}],)"
                               R"("active_org_id":"o2","bearer_token":"bearer-1"})"));
    EXPECT_EQ(decode(text), session());
}

TEST(SessionCoding, RefreshTokenAndExpiryRoundTripAtMillisecondPrecision) {
    Session onTheMillisecond = session();
    onTheMillisecond.refreshToken = u"refresh"_s;
    onTheMillisecond.expiresAt = wx::Date{sys_days{2025y / 1 / 2} + 3h + 4min + 5s + 678ms};
    const QByteArray text = wx::JSONCoding::encoder().encode(onTheMillisecond);
    // The expiry is written as UTC ISO 8601 with three fractional digits and a Z suffix.
    EXPECT_TRUE(text.contains(R"("refresh_token":"refresh","expires_at":"2025-01-02T03:04:05.678Z")"));
    EXPECT_EQ(decode(text), onTheMillisecond);

    Session finer = onTheMillisecond;
    // 250 microseconds is below the written precision, so the round trip drops it: the decoded
    // session equals the millisecond one, not the finer one.
    finer.expiresAt = *finer.expiresAt + 250us;
    const Session back = decode(wx::JSONCoding::encoder().encode(finer));
    EXPECT_NE(back, finer);
    EXPECT_EQ(back, onTheMillisecond);
}

TEST(SessionCoding, NullOrMissingOptionalsReadAsNone) {
    QByteArray withNulls = minimalJSON;
    // Inserting at size()-1 puts the keys before the closing brace. Explicit nulls must read the
    // same as missing keys, and the unknown extra key must be ignored.
    withNulls.insert(withNulls.size() - 1, R"(,"refresh_token":null,"expires_at":null,"extra":1)");
    for (const QByteArray& text : {minimalJSON, withNulls}) {
        const Session read = decode(text);
        EXPECT_FALSE(read.refreshToken);
        EXPECT_FALSE(read.expiresAt);
        EXPECT_EQ(read.bearerToken, u"t"_s);
    }
}

TEST(SessionCoding, ExpiryReadsWithOrWithoutFractionButNoOtherForm) {
    const auto withExpiry = [](const char* text) {
        QByteArray json = minimalJSON;
        json.insert(json.size() - 1, QByteArray(R"(,"expires_at":")") + text + "\"");
        return json;
    };
    EXPECT_EQ(decode(withExpiry("2025-01-02T03:04:05Z")).expiresAt, wx::Date{sys_days{2025y / 1 / 2} + 3h + 4min + 5s});
    // A single fractional digit reads as tenths: .5 gives 500 ms.
    EXPECT_EQ(decode(withExpiry("2025-01-02T03:04:05.5Z")).expiresAt,
              wx::Date{sys_days{2025y / 1 / 2} + 3h + 4min + 5s + 500ms});
    try {
        // A space instead of T and no Z is not an accepted form, so decoding throws with the
        // offending text in its message.
        decode(withExpiry("2025-01-02 03:04:05"));
        FAIL() << "a database date text must not read as an expiry";
    } catch (const wx::json::DecodingError& error) {
        EXPECT_TRUE(error.description().contains(u"Unrecognized date format: 2025-01-02 03:04:05"_s))
            << error.description().toStdString();
    }
}

TEST(SessionCoding, AMissingRequiredKeyFailsTheWholeRead) {
    struct Case {
        const char* removed;
        QByteArray text;
    };
    // Each case drops one required key, at top level or nested in user or in an organisation.
    // Roles has no default, and organizations may be empty but not absent.
    const Case cases[] = {
        {"bearer_token", R"({"user":{"id":"u","email":"e","display_name":"d"},"organizations":[],"active_org_id":"o"})"},
        {"active_org_id", R"({"user":{"id":"u","email":"e","display_name":"d"},"organizations":[],"bearer_token":"t"})"},
        {"display_name", R"({"user":{"id":"u","email":"e"},"organizations":[],"active_org_id":"o","bearer_token":"t"})"},
        {"roles", R"({"user":{"id":"u","email":"e","display_name":"d"},"organizations":[{"id":"o","name":"n","slug":"s"}],)"
                  R"("active_org_id":"o","bearer_token":"t"})"},
        {"organizations", R"({"user":{"id":"u","email":"e","display_name":"d"},"active_org_id":"o","bearer_token":"t"})"},
    };
    for (const Case& c : cases)
        EXPECT_THROW(decode(c.text), wx::json::DecodingError) << c.removed;
    // A key of the wrong type also fails the read, here bearer_token as a number.
    EXPECT_THROW(decode(R"({"user":{"id":"u","email":"e","display_name":"d"},"organizations":[],)"
                        R"("active_org_id":"o","bearer_token":7})"),
                 wx::json::DecodingError);
}

TEST(Session, ActiveOrgIsTheFirstOrganisationWithTheActiveId) {
    Session s = session();
    EXPECT_EQ(s.activeOrg(), org(u"o2"_s, u"Beta"_s));
    // A second organisation with the same id comes later in the list, and activeOrg still returns
    // the first match.
    s.organizations.append(org(u"o2"_s, u"Second o2"_s));
    EXPECT_EQ(s.activeOrg()->name, u"Beta"_s);
    s.activeOrgId = u"missing"_s;
    EXPECT_FALSE(s.activeOrg());
    // An id that matches nothing, or an empty list, gives none.
    s.organizations.clear();
    s.activeOrgId = u"o1"_s;
    EXPECT_FALSE(s.activeOrg());
}

TEST(Session, EqualityComparesEveryFieldAndTheOrderOfLists) {
    const Session base = session();
    Session reordered = base;
    std::swap(reordered.organizations[0], reordered.organizations[1]);
    Session otherRoles = base;
    otherRoles.organizations[0].roles = {u"member"_s, u"admin"_s};
    Session withToken = base;
    withToken.refreshToken = u"r"_s;
    Session withExpiry = base;
    // A default-constructed Date is still a present expiry, so it differs from none.
    withExpiry.expiresAt = wx::Date{};
    Session otherCase = base;
    // The email is compared case-sensitively.
    otherCase.user.email = u"Ada@example.com"_s;
    for (const Session& other : {reordered, otherRoles, withToken, withExpiry, otherCase})
        EXPECT_NE(other, base);
    EXPECT_EQ(Session(base), base);
}

TEST(SessionEvent, OrgChangedIsEqualOnlyWithTheSameId) {
    EXPECT_EQ(SessionEvent::orgChanged(u"a"_s), SessionEvent::orgChanged(u"a"_s));
    EXPECT_NE(SessionEvent::orgChanged(u"a"_s), SessionEvent::orgChanged(u"b"_s));
    EXPECT_NE(SessionEvent::orgChanged(u"a"_s), SessionEvent::signedIn());
    EXPECT_EQ(SessionEvent::expired(), SessionEvent::expired());
    EXPECT_NE(SessionEvent::signedIn(), SessionEvent::signedOut());
}
