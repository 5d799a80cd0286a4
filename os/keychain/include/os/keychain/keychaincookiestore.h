#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

namespace os {

// Where a cookie store keeps its persistent cookies between runs: one keychain item
// (service, account) holding every cookie in its Set-Cookie form. The Secret Service
// keeps the item encrypted; nothing is written anywhere else. Keychain failures are
// logged (without any cookie) and never thrown: a failed load gives no cookies, a failed
// save leaves what was kept before, or nothing.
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
    QString service_;
    QString account_;
};

} // namespace os
