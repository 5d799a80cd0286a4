#pragma once

#include <QLatin1StringView>
#include <QString>

namespace wx {

// A proof key for the authorization-code flow: a random code verifier, kept by the
// client, and its S256 code challenge, sent with the authorization request.
class PKCE {
public:
    static constexpr QLatin1StringView challengeMethod{"S256"};

    // A fresh verifier: 32 bytes from the system's secure random generator, base64url.
    PKCE();
    // The challenge of verifier, which is kept as given.
    explicit PKCE(QString verifier);

    const QString& codeVerifier() const { return codeVerifier_; }
    const QString& codeChallenge() const { return codeChallenge_; }

    friend bool operator==(const PKCE&, const PKCE&) = default;

private:
    QString codeVerifier_;
    QString codeChallenge_;
};

} // namespace wx
