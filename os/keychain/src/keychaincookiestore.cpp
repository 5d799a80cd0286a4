/*
 * Keeps a cookie list in one keychain item through the SecItem calls, one base64 Set-Cookie line
 * per cookie. loadAll reads and decodes the item; saveAll deletes it and then adds a fresh one
 * unless the list is empty. Both first check the refusal that all copies share. reportFailure only
 * logs statuses about the item. Any other status becomes the refusal once: it is logged and handed
 * to KeyringMessage, and from then on both calls return at once.
 */
#include "os/keychain/keychaincookiestore.h"

#include "os/keychain/keyringmessage.h"
#include "os/keychain/secitem.h"

#include <QCoreApplication>
#include <QLoggingCategory>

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

// A line that fails base64 decoding is dropped instead of failing the whole load, so a damaged
// line costs only its own cookies. parseCookies may give several cookies for a line, or none.
QList<QNetworkCookie> decode(const QByteArray& data) {
    QList<QNetworkCookie> cookies;
    for (const QByteArray& line : data.split('\n')) {
        const auto raw = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
        if (raw)
            cookies.append(QNetworkCookie::parseCookies(*raw));
    }
    return cookies;
}

// What the keyring's refusal means for the user, in words.
QString refusalText(OSStatus status) {
    switch (status) {
    case errSecUserCanceled:
        return u"The keyring prompt was declined"_s;
    case errSecInteractionNotAllowed:
        return u"The keyring is locked and was not unlocked"_s;
    case errSecNotAvailable:
        return u"No keychain (Secret Service) is running"_s;
    case errSecNoDefaultKeychain:
        return u"The keychain (Secret Service) runs but has no default keyring"_s;
    default:
        return u"The keyring failed (keychain status %1)"_s.arg(status);
    }
}

// Statuses about the item, not the keyring: the keyring may still be asked.
bool isAboutTheItem(OSStatus status) {
    return status == errSecSuccess || status == errSecItemNotFound || status == errSecDuplicateItem
           || status == errSecParam;
}

} // namespace

KeychainCookieStore::KeychainCookieStore()
    : KeychainCookieStore(QCoreApplication::applicationName() + u".HTTPCookieStorage"_s, u"persistentCookies"_s) {}

KeychainCookieStore::KeychainCookieStore(QString service, QString account)
    : service_(std::move(service)), account_(std::move(account)) {}

bool KeychainCookieStore::mayAsk() const {
    return refusal_->load() == errSecSuccess;
}

void KeychainCookieStore::reportFailure(const char* what, OSStatus status) const {
    if (isAboutTheItem(status)) {
        qCWarning(keychainLog) << what << "keychain status" << status;
        return;
    }
    // Exchanging only from errSecSuccess means that just the first refusal, across copies and
    // threads, is logged and said. Later refusals return silently, and the stored status never
    // changes again.
    OSStatus none = errSecSuccess;
    if (!refusal_->compare_exchange_strong(none, status))
        return;
    const QString message = refusalText(status)
                            + u": sign-in cookies will not be kept across restarts, and the keyring is not "
                              "asked again until the app restarts."_s;
    qCWarning(keychainLog).noquote() << message;
    KeyringMessage::shared().say(message);
}

QList<QNetworkCookie> KeychainCookieStore::loadAll() const {
    if (!mayAsk())
        return {};
    SecItemQuery read = itemQuery(service_, account_);
    read.returnData = true;
    read.matchLimit = SecMatchLimit::one;
    std::optional<QByteArray> data;
    const OSStatus status = SecItemCopyMatching(read, &data);
    // A missing item is the normal first run: no cookies and no log line.
    if (status != errSecSuccess) {
        if (status != errSecItemNotFound)
            reportFailure("cannot read the kept cookies,", status);
        return {};
    }
    // A success without bytes decodes as empty data, which gives no cookies.
    return decode(data.value_or(QByteArray()));
}

void KeychainCookieStore::saveAll(const QList<QNetworkCookie>& cookies) const {
    if (!mayAsk())
        return;
    // The item is deleted and added again because adding over an existing item fails with
    // errSecDuplicateItem. If the add then fails, nothing is kept.
    const OSStatus removed = SecItemDelete(itemQuery(service_, account_));
    if (removed != errSecSuccess && removed != errSecItemNotFound) {
        reportFailure("cannot replace the kept cookies,", removed);
        return;
    }
    // An empty list stops after the delete, which is how an empty save removes the item.
    if (cookies.isEmpty())
        return;
    SecItemQuery write = itemQuery(service_, account_);
    write.valueData = encode(cookies);
    write.accessible = SecAttrAccessible::afterFirstUnlockThisDeviceOnly;
    if (const OSStatus added = SecItemAdd(write); added != errSecSuccess)
        reportFailure("cannot keep the cookies,", added);
}

} // namespace os
