/*
 * Checks the PKCE pair: a given verifier is kept as it is and its challenge matches a reference
 * value. A fresh verifier is 43 base64url characters and differs each time, and rebuilding from a
 * verifier gives an equal pair.
 */
#include "wexfield/auth/pkce.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using wx::PKCE;

TEST(PKCE, TheChallengeOfTheReferenceVerifierIsTheReferenceChallenge) {
    // RFC 7636, Appendix B.
    const PKCE pkce(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s);
    EXPECT_EQ(pkce.codeVerifier(), u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s);
    EXPECT_EQ(pkce.codeChallenge(), u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
    EXPECT_EQ(PKCE::challengeMethod, "S256"_L1);
}

TEST(PKCE, AFreshVerifierIs43Base64urlCharactersAndNeverRepeats) {
    static const QRegularExpression base64url(u"^[A-Za-z0-9_-]{43}$"_s);
    const PKCE first;
    const PKCE second;
    for (const PKCE& pkce : {first, second}) {
        EXPECT_TRUE(base64url.match(pkce.codeVerifier()).hasMatch()) << pkce.codeVerifier().toStdString();
        EXPECT_TRUE(base64url.match(pkce.codeChallenge()).hasMatch()) << pkce.codeChallenge().toStdString();
        // Constructing from the verifier must give an equal object, so the challenge depends on
        // the verifier alone.
        EXPECT_EQ(PKCE(pkce.codeVerifier()), pkce);
    }
    EXPECT_NE(first.codeVerifier(), second.codeVerifier());
    EXPECT_NE(first, second);
}

TEST(PKCE, AGivenVerifierIsKeptEvenWhenItIsNoValidVerifier) {
    // The challenge is the digest of the UTF-8 bytes, whatever they are.
    const PKCE pkce(u"é"_s);
    EXPECT_EQ(pkce.codeVerifier(), u"é"_s);
    // 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest.
    EXPECT_EQ(pkce.codeChallenge().size(), 43);
    // A precomposed é and an e followed by a combining accent look alike but have different UTF-8
    // bytes. Their challenges must differ, so no normalisation happens before hashing.
    EXPECT_NE(pkce.codeChallenge(), PKCE(u"e\u0301"_s).codeChallenge());
}
