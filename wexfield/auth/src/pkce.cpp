/*
 * Derives the PKCE values. The verifier is base64url text, and the challenge is the base64url form
 * of the SHA-256 digest of the verifier's UTF-8 bytes.
 */
#include "wexfield/auth/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace wx {
namespace {

// Base64 with "-" and "_" for "+" and "/", and no padding.
QString base64url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomVerifier() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    // The 8 words give 32 bytes, which become 43 characters once the padding is dropped. The byte
    // order of the words does not matter, since every byte is random.
    return base64url(QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words))));
}

} // namespace

PKCE::PKCE() : PKCE(randomVerifier()) {}

PKCE::PKCE(QString verifier)
    : codeVerifier_(std::move(verifier))
    , codeChallenge_(base64url(QCryptographicHash::hash(codeVerifier_.toUtf8(), QCryptographicHash::Sha256))) {}

} // namespace wx
