#include "os/urlloading/httpcookiestorage.h"

#include "os/keychain/keychaincookiestore.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace os {

namespace {

bool isExpired(const HTTPCookie& cookie, const QDateTime& now) {
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

QList<HTTPCookie> unexpired(QList<HTTPCookie> cookies) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    cookies.removeIf([&](const HTTPCookie& cookie) { return isExpired(cookie, now); });
    return cookies;
}

// The directory of the URL's path, without its last slash ("/api/login" gives "/api").
QString defaultPath(const QUrl& url) {
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    if (!path.startsWith(u'/') || lastSlash <= 0)
        return QStringLiteral("/");
    return path.left(lastSlash);
}

// The shared store keeps its persistent cookies in the keychain.
class KeychainPersistence final : public HTTPCookiePersistence {
public:
    QList<HTTPCookie> loadAll() override { return store_.loadAll(); }
    void saveAll(const QList<HTTPCookie>& cookies) override { store_.saveAll(cookies); }

private:
    KeychainCookieStore store_;
};

} // namespace

// Saves once when the outermost change ends: replacing a cookie deletes it first, and
// that intermediate state is never written.
class HTTPCookieStorage::ChangeScope {
public:
    explicit ChangeScope(HTTPCookieStorage& storage) : storage_(storage) { ++storage_.openChanges_; }
    ~ChangeScope() {
        if (--storage_.openChanges_ == 0)
            storage_.savePersistentCookies();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    HTTPCookieStorage& storage_;
};

HTTPCookieStorage::HTTPCookieStorage(QObject* parent) : QNetworkCookieJar(parent) {}

HTTPCookieStorage::~HTTPCookieStorage() = default;

HTTPCookieStorage& HTTPCookieStorage::shared() {
    static HTTPCookieStorage* const instance = [] {
        auto* storage = new HTTPCookieStorage(QCoreApplication::instance());
        storage->setPersistence(std::make_unique<KeychainPersistence>());
        return storage;
    }();
    return *instance;
}

QList<HTTPCookie> HTTPCookieStorage::cookies() const {
    return unexpired(allCookies());
}

bool HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    ChangeScope change(*this);
    return QNetworkCookieJar::deleteCookie(cookie);
}

bool HTTPCookieStorage::setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) {
    ChangeScope change(*this);
    QList<QNetworkCookie> cookies = cookieList;
    for (QNetworkCookie& cookie : cookies)
        if (cookie.path().isEmpty())
            cookie.setPath(defaultPath(url));
    return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
}

bool HTTPCookieStorage::insertCookie(const QNetworkCookie& cookie) {
    ChangeScope change(*this);
    return QNetworkCookieJar::insertCookie(cookie);
}

bool HTTPCookieStorage::updateCookie(const QNetworkCookie& cookie) {
    ChangeScope change(*this);
    return QNetworkCookieJar::updateCookie(cookie);
}

void HTTPCookieStorage::setPersistence(std::unique_ptr<HTTPCookiePersistence> persistence) {
    ChangeScope change(*this);
    persistence_ = std::move(persistence);
    saved_ = unexpired(persistence_->loadAll());
    saved_.removeIf([](const HTTPCookie& cookie) { return cookie.isSessionCookie(); });
    const QList<HTTPCookie> held = allCookies();
    for (const HTTPCookie& kept : std::as_const(saved_)) {
        const bool replaced = std::any_of(held.cbegin(), held.cend(),
                                          [&](const HTTPCookie& c) { return c.hasSameIdentifier(kept); });
        if (!replaced)
            QNetworkCookieJar::insertCookie(kept);
    }
}

void HTTPCookieStorage::savePersistentCookies() {
    if (!persistence_)
        return;
    QList<HTTPCookie> persistent = cookies();
    persistent.removeIf([](const HTTPCookie& cookie) { return cookie.isSessionCookie(); });
    if (persistent == saved_)
        return;
    persistence_->saveAll(persistent);
    saved_ = std::move(persistent);
}

} // namespace os
