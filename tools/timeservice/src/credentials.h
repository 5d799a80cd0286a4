#pragma once

#include <QByteArray>
#include <QString>

// Secrets at rest: passwords are kept as salted PBKDF2 digests and session tokens as
// SHA-256 digests, so the data file never holds either in clear.
namespace timeservice {

struct PasswordHash {
    QByteArray salt;
    QByteArray digest;
    int iterations = 0;
};

PasswordHash hashPassword(const QString& password, int iterations);
// Compares in constant time.
bool verifyPassword(const QString& password, const PasswordHash& hash);

// A fresh random session token, safe in a cookie value.
QByteArray newSessionToken();
QByteArray sessionTokenDigest(const QByteArray& token);

} // namespace timeservice
