#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <memory>

namespace os {

using HTTPCookie = QNetworkCookie;

// Where persistent cookies outlive the process; session cookies never reach it. A
// persistence keeps cookie values as secrets: never as clear text on disk.
class HTTPCookiePersistence {
public:
    virtual ~HTTPCookiePersistence() = default;
    virtual QList<HTTPCookie> loadAll() = 0;
    // Replaces everything kept with cookies. Failures are the persistence's own business:
    // it reports them and must not throw.
    virtual void saveAll(const QList<HTTPCookie>& cookies) = 0;
};

// The cookie store of a URL session. It takes the cookies that servers set, sends them
// back by the domain and path rules of cookies (a cookie without Path belongs to the
// directory of the URL that set it), and hands persistent cookies to its persistence
// after every change. Without a persistence every cookie lives in memory only.
class HTTPCookieStorage : public QNetworkCookieJar {
public:
    explicit HTTPCookieStorage(QObject* parent = nullptr);
    ~HTTPCookieStorage() override;

    // The store of URLSession::shared(), keeping its persistent cookies in the keychain.
    // Made on first use; call it on the main thread.
    static HTTPCookieStorage& shared();

    // Every cookie held that has not expired.
    QList<HTTPCookie> cookies() const;
    // Deletes the cookie with the same name, domain and path; true when one was held.
    bool deleteCookie(const HTTPCookie& cookie) override;

    // Adds the persistent cookies kept by persistence (a cookie held now wins over a
    // kept one with the same name, domain and path), then saves every change there.
    void setPersistence(std::unique_ptr<HTTPCookiePersistence> persistence);

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override;
    bool insertCookie(const QNetworkCookie& cookie) override;
    bool updateCookie(const QNetworkCookie& cookie) override;

private:
    class ChangeScope;
    void savePersistentCookies();

    std::unique_ptr<HTTPCookiePersistence> persistence_;
    QList<HTTPCookie> saved_;
    int openChanges_ = 0;
};

} // namespace os
