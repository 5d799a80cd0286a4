#pragma once

#include "os/keychain/keychaincookiestore.h"

#include <QCoro/QCoroTask>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTimer>

#include <chrono>
#include <memory>

namespace os {

using HTTPCookie = QNetworkCookie;
class PersistenceWorker;

// Where persistent cookies outlive the process; session cookies never reach it. A
// persistence keeps cookie values as secrets: never as clear text on disk. Its calls may
// block; the cookie store makes them on a thread of its own, one at a time.
class HTTPCookiePersistence {
public:
    virtual ~HTTPCookiePersistence() = default;
    virtual QList<HTTPCookie> loadAll() = 0;
    // Replaces everything kept with cookies. Failures are the persistence's own business:
    // it reports them and must not throw.
    virtual void saveAll(const QList<HTTPCookie>& cookies) = 0;
};

// How long a cookie store waits for its persistence.
struct CookiePersistenceBounds {
    // How long requests wait for the kept cookies before they go without them.
    std::chrono::milliseconds load{std::chrono::seconds(30)};
    // How long the store's end waits for the last saves to reach the persistence.
    std::chrono::milliseconds flush{std::chrono::seconds(3)};
};

// Persistence in one keychain item: what the shared store uses.
class KeychainCookiePersistence final : public HTTPCookiePersistence {
public:
    explicit KeychainCookiePersistence(KeychainCookieStore store);
    QList<HTTPCookie> loadAll() override;
    void saveAll(const QList<HTTPCookie>& cookies) override;

private:
    KeychainCookieStore store_;
};

// The cookie store of a URL session. It takes the cookies that servers set, sends them
// back by the domain and path rules of cookies (a cookie without Path belongs to the
// directory of the URL that set it), and hands persistent cookies to its persistence
// after every change. Without a persistence every cookie lives in memory only.
//
// The persistence works off the store's thread: the kept cookies arrive some time after
// setPersistence, and URLSession waits for them (keptCookiesReady) before it sends.
class HTTPCookieStorage : public QNetworkCookieJar {
    Q_OBJECT

public:
    using PersistenceBounds = CookiePersistenceBounds;

    explicit HTTPCookieStorage(QObject* parent = nullptr);
    ~HTTPCookieStorage() override;

    // The store of URLSession::shared(), keeping its persistent cookies in the keychain.
    // Made on first use; call it on the main thread.
    static HTTPCookieStorage& shared();

    // Every cookie held that has not expired.
    QList<HTTPCookie> cookies() const;
    // Deletes the cookie with the same name, domain and path; true when one was held.
    bool deleteCookie(const HTTPCookie& cookie) override;

    // Starts loading the persistent cookies kept by persistence and returns. They are
    // added when they arrive: a cookie held by then wins over a kept one with the same
    // name, domain and path, and one deleted meanwhile stays deleted. From then on every
    // change is saved there, in order. Call it once.
    void setPersistence(std::unique_ptr<HTTPCookiePersistence> persistence, PersistenceBounds bounds = {});
    // Resumes once the kept cookies are in (at once without a persistence), or once the
    // load bound has passed.
    QCoro::Task<void> keptCookiesReady();
    // Blocks until every change so far has been handed to the persistence, at most bound;
    // true when it has.
    bool waitForPersistence(std::chrono::milliseconds bound);

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override;
    bool insertCookie(const QNetworkCookie& cookie) override;
    bool updateCookie(const QNetworkCookie& cookie) override;

Q_SIGNALS:
    void keptCookiesSettled();

private:
    class ChangeScope;
    void savePersistentCookies();
    void addKeptCookies(QList<HTTPCookie> kept);
    void settle();

    std::unique_ptr<PersistenceWorker> persistence_;
    bool loading_ = false;
    bool settled_ = true;
    QTimer loadBound_;
    // Deleted while the kept cookies were loading: not brought back by them.
    QList<HTTPCookie> deletedWhileLoading_;
    QList<HTTPCookie> saved_;
    int openChanges_ = 0;
};

} // namespace os
