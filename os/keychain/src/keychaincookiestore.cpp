#include "os/keychain/keychaincookiestore.h"

#include "os/keychain/secitem.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace os {
namespace {

Q_LOGGING_CATEGORY(keychainLog, "os.keychain")

SecItemQuery itemQuery(const QString& service, const QString& account) {
    SecItemQuery query;
    query.service = service;
    query.account = account;
    return query;
}

// One cookie per line, each line the base64 of the cookie's Set-Cookie form, so that no
// byte of a value can split or join lines.
QByteArray encode(const QList<QNetworkCookie>& cookies) {
    QByteArrayList lines;
    for (const QNetworkCookie& cookie : cookies)
        lines.append(cookie.toRawForm(QNetworkCookie::Full).toBase64());
    return lines.join('\n');
}

QList<QNetworkCookie> decode(const QByteArray& data) {
    QList<QNetworkCookie> cookies;
    for (const QByteArray& line : data.split('\n')) {
        const auto raw = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
        if (raw)
            cookies.append(QNetworkCookie::parseCookies(*raw));
    }
    return cookies;
}

// A missing Secret Service is said once, in words; other failures with their status.
void reportFailure(const char* what, OSStatus status) {
    if (status == errSecNotAvailable) {
        static std::atomic_bool told = false;
        if (!told.exchange(true))
            qCWarning(keychainLog).noquote()
                << "No keychain (Secret Service) is running: sign-in cookies will not be kept across restarts.";
        return;
    }
    qCWarning(keychainLog) << what << "keychain status" << status;
}

} // namespace

KeychainCookieStore::KeychainCookieStore()
    : KeychainCookieStore(QCoreApplication::applicationName() + u".HTTPCookieStorage"_s, u"persistentCookies"_s) {}

KeychainCookieStore::KeychainCookieStore(QString service, QString account)
    : service_(std::move(service)), account_(std::move(account)) {}

QList<QNetworkCookie> KeychainCookieStore::loadAll() const {
    SecItemQuery read = itemQuery(service_, account_);
    read.returnData = true;
    read.matchLimit = SecMatchLimit::one;
    std::optional<QByteArray> data;
    const OSStatus status = SecItemCopyMatching(read, &data);
    if (status != errSecSuccess) {
        if (status != errSecItemNotFound)
            reportFailure("cannot read the kept cookies,", status);
        return {};
    }
    return decode(data.value_or(QByteArray()));
}

void KeychainCookieStore::saveAll(const QList<QNetworkCookie>& cookies) const {
    const OSStatus removed = SecItemDelete(itemQuery(service_, account_));
    if (removed != errSecSuccess && removed != errSecItemNotFound) {
        reportFailure("cannot replace the kept cookies,", removed);
        return;
    }
    if (cookies.isEmpty())
        return;
    SecItemQuery write = itemQuery(service_, account_);
    write.valueData = encode(cookies);
    write.accessible = SecAttrAccessible::afterFirstUnlockThisDeviceOnly;
    if (const OSStatus added = SecItemAdd(write); added != errSecSuccess)
        reportFailure("cannot keep the cookies,", added);
}

} // namespace os
