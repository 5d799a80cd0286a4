/*
 * Hashes passwords with PBKDF2 over SHA-256, using a fresh 16-byte random salt and a 32-byte
 * digest. Verifying re-derives with the stored salt and iteration count. Session tokens are 32
 * random bytes, and their SHA-256 digest is what gets stored.
 */
#include "credentials.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace timeservice {

namespace {

constexpr int saltBytes = 16;
constexpr int digestBytes = 32;
constexpr int tokenBytes = 32;

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              digestBytes);
}

} // namespace

PasswordHash hashPassword(const QString& password, int iterations) {
    PasswordHash hash{randomBytes(saltBytes), {}, iterations};
    hash.digest = derive(password, hash.salt, iterations);
    return hash;
}

bool verifyPassword(const QString& password, const PasswordHash& hash) {
    const QByteArray candidate = derive(password, hash.salt, hash.iterations);
    // An empty derivation is refused, so it never matches even an empty stored digest.
    if (candidate.size() != hash.digest.size() || candidate.isEmpty())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < candidate.size(); ++i)
        difference |= static_cast<unsigned char>(candidate[i] ^ hash.digest[i]);
    return difference == 0;
}

QByteArray newSessionToken() {
    // 32 bytes give 43 URL-safe base64 characters once the padding is left off.
    return randomBytes(tokenBytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray sessionTokenDigest(const QByteArray& token) {
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

} // namespace timeservice
