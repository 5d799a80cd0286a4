#pragma once

#include "os/keychain/osstatus.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <atomic>
#include <memory>

namespace os {

// Where a cookie store keeps its persistent cookies between runs: one keychain item
// (service, account) holding every cookie in its Set-Cookie form. The Secret Service
// keeps the item encrypted; nothing is written anywhere else. Keychain failures are
// logged (without any cookie) and never thrown: a failed load gives no cookies, a failed
// save leaves what was kept before, or nothing. Once the keyring has refused (a prompt
// declined or failed, a locked keyring, none running, no default keyring), the store and
// its copies leave it alone for the rest of the run: every further call could put a
// prompt before the user. That refusal is said once, in words, in the log and as the
// KeyringMessage.
class KeychainCookieStore {
public:
    // The item of this application's shared cookie store.
    KeychainCookieStore();
    KeychainCookieStore(QString service, QString account);

    QList<QNetworkCookie> loadAll() const;
    // Replaces the kept cookies; an empty list removes the item.
    void saveAll(const QList<QNetworkCookie>& cookies) const;

    const QString& service() const { return service_; }
    const QString& account() const { return account_; }

private:
    // Whether the keyring may be asked: not after it refused.
    bool mayAsk() const;
    // Logs a failure; a refusal of the keyring is remembered and said once, in words.
    void reportFailure(const char* what, OSStatus status) const;

    QString service_;
    QString account_;
    // The keyring's refusal, errSecSuccess while there was none; shared by copies.
    std::shared_ptr<std::atomic<OSStatus>> refusal_ =
        std::make_shared<std::atomic<OSStatus>>(errSecSuccess);
};

} // namespace os
